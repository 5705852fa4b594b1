#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace ludora::platform {

// Texts packed into one buffer: a list of 100,000 names costs two
// allocations, not one per name.
class TextList {
public:
    TextList() = default;
    explicit TextList(const QStringList& texts);

    qsizetype size() const { return static_cast<qsizetype>(m_ends.size()); }
    bool empty() const { return m_ends.empty(); }
    QStringView at(qsizetype i) const {
        const qsizetype begin = i > 0 ? m_ends[i - 1] : 0;
        return QStringView(m_chars).sliced(begin, m_ends[i] - begin);
    }

    void Reserve(qsizetype texts, qsizetype chars);
    void Append(QStringView text);
    // Bytes below 0x80 only.
    void AppendAscii(const char* text, qsizetype length);

    // The texts in the order of rows, each row an index into this list.
    TextList Reordered(const std::vector<quint32>& rows) const;
    // First index holding exactly text, or -1.
    qsizetype IndexOf(QStringView text) const;
    QStringList ToStringList() const;

    friend bool operator==(const TextList& a, const TextList& b) {
        return a.m_ends == b.m_ends && a.m_chars == b.m_chars;
    }

private:
    QString m_chars;
    std::vector<quint32> m_ends; // one past each text's last character
};

} // namespace ludora::platform
