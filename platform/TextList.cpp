/*
 * Texts are stored end to end in one QString, and m_ends records where each one ends, so text i
 * runs from the previous end (or 0) up to its own end. Reordered, IndexOf and ToStringList all
 * read through at() over this layout.
 */
#include "platform/TextList.h"

namespace ludora::platform {

TextList::TextList(const QStringList& texts) {
    // Sizes are summed first so that Reserve can allocate both buffers once, before any Append.
    qsizetype chars = 0;
    for (const QString& t : texts)
        chars += t.size();
    Reserve(texts.size(), chars);
    for (const QString& t : texts)
        Append(t);
}

void TextList::Reserve(qsizetype texts, qsizetype chars) {
    m_ends.reserve(static_cast<size_t>(texts));
    m_chars.reserve(chars);
}

void TextList::Append(QStringView text) {
    m_chars.append(text);
    // For example, appending "ab" and then "cde" gives m_chars "abcde" and m_ends {2, 5}.
    m_ends.push_back(static_cast<quint32>(m_chars.size()));
}

void TextList::AppendAscii(const char* text, qsizetype length) {
    m_chars.append(QLatin1String(text, length));
    m_ends.push_back(static_cast<quint32>(m_chars.size()));
}

TextList TextList::Reordered(const std::vector<quint32>& rows) const {
    TextList out;
    out.Reserve(static_cast<qsizetype>(rows.size()), m_chars.size());
    for (quint32 row : rows)
        out.Append(at(row));
    return out;
}

qsizetype TextList::IndexOf(QStringView text) const {
    for (qsizetype i = 0; i < size(); ++i) {
        if (at(i) == text)
            return i;
    }
    return -1;
}

QStringList TextList::ToStringList() const {
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out.append(at(i).toString());
    return out;
}

} // namespace ludora::platform
