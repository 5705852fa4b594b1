/*
 * Converts between raw file-name bytes and QString without loss. DecodeFileName walks the bytes
 * with Utf8SequenceLength and copies each valid sequence as UTF-8. A byte that starts no valid
 * sequence becomes U+DC00 plus that byte. EncodeFileName turns such unpaired low surrogates back
 * into single bytes and encodes the rest as UTF-8.
 */
#include "platform/FileNames.h"

namespace ludora::platform {

int Utf8SequenceLength(const unsigned char* p, qsizetype left) {
    if (left <= 0)
        return 0;
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    int len;
    char32_t min;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) {
        // For 0xC3 0xA9: cp starts at 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is at least
        // 0x80, so the length is 2.
        len = 2, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, cp = c & 0x07;
    } else {
        return 0;
    }
    if (left < len)
        return 0;
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not valid text;
    // surrogates especially must stay escaped or they would collide with ours.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

QString DecodeFileName(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    QString out;
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        const int len = Utf8SequenceLength(p + i, n - i);
        if (len == 0) {
            // Only bytes of 0x80 and up reach here, since ASCII always has length 1, so escapes
            // fall in U+DC80 to U+DCFF; e.g. 0xFF becomes U+DCFF.
            out.append(QChar(static_cast<char16_t>(0xDC00 + p[i])));
            ++i;
            continue;
        }
        out.append(QString::fromUtf8(reinterpret_cast<const char*>(p + i), len));
        i += len;
    }
    return out;
}

QByteArray EncodeFileName(const QString& name) {
    QByteArray out;
    out.reserve(name.size());
    const qsizetype n = name.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = name.at(i).unicode();
        // A low surrogate right after a high one is half of a real character and is encoded as
        // UTF-8 together with it.
        const bool escaped = u >= 0xDC80 && u <= 0xDCFF && !(i > 0 && name.at(i - 1).isHighSurrogate());
        if (!escaped)
            continue;
        out.append(name.mid(start, i - start).toUtf8());
        out.append(static_cast<char>(u - 0xDC00));
        start = i + 1;
    }
    out.append(name.mid(start).toUtf8());
    return out;
}

} // namespace ludora::platform
