#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace ludora::platform {

// A shared library loaded with dlopen. Either every requested symbol resolves
// or nothing stays loaded, so a half-usable library is never kept.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    // Tries the names in order (plain names go through the loader's search);
    // the first one that loads and exports all symbols is kept.
    bool Open(const QStringList& names, const QList<QByteArray>& symbols);
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }

    // Only symbols requested at Open; nullptr for others.
    void* Symbol(const QByteArray& name) const { return m_symbols.value(name); }
    // A symbol beyond those required at Open, looked up now; nullptr when
    // the library lacks it or none is open.
    void* FindSymbol(const QByteArray& name) const;
    // dlerror() text of the last failed attempt.
    QString LastError() const { return m_lastError; }

private:
    void* m_handle = nullptr;
    QHash<QByteArray, void*> m_symbols;
    QString m_lastError;
};

} // namespace ludora::platform
