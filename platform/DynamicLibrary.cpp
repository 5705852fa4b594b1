/*
 * Loads a shared library by trying candidate names until one exports every required symbol, and
 * keeps the handle together with the resolved addresses. Open closes any earlier library first.
 * Close and the destructor release the handle, and moves leave the source empty, so only one
 * object closes a given handle.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <utility>

namespace ludora::platform {

DynamicLibrary::~DynamicLibrary() {
    Close();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_symbols(std::move(other.m_symbols)),
      m_lastError(std::move(other.m_lastError)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        Close();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_symbols = std::move(other.m_symbols);
        m_lastError = std::move(other.m_lastError);
    }
    return *this;
}

bool DynamicLibrary::Open(const QStringList& names, const QList<QByteArray>& symbols) {
    Close();
    for (const QString& name : names) {
        void* handle = dlopen(name.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            m_lastError = QString::fromLocal8Bit(dlerror());
            continue;
        }
        QHash<QByteArray, void*> resolved;
        for (const QByteArray& symbol : symbols) {
            // Clears any pending loader error before this lookup.
            dlerror();
            void* address = dlsym(handle, symbol.constData());
            if (!address) {
                m_lastError = QStringLiteral("%1: symbol %2 missing").arg(name, QString::fromLatin1(symbol));
                break;
            }
            resolved.insert(symbol, address);
        }
        // Fewer resolved than requested means the loop broke on a missing symbol; the library is
        // closed and the next name is tried. With no symbols requested, the first library that
        // loads is kept.
        if (resolved.size() == symbols.size()) {
            m_handle = handle;
            m_symbols = std::move(resolved);
            return true;
        }
        dlclose(handle);
    }
    return false;
}

void* DynamicLibrary::FindSymbol(const QByteArray& name) const {
    return m_handle ? dlsym(m_handle, name.constData()) : nullptr;
}

void DynamicLibrary::Close() {
    if (m_handle) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
    // m_lastError is kept, so it still explains the last failed Open.
    m_symbols.clear();
}

} // namespace ludora::platform
