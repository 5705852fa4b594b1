#pragma once

#include <QByteArray>
#include <QString>

namespace ludora::platform {

// Length of the valid UTF-8 sequence starting at p (1 to 4 bytes), or 0 when
// none starts there: truncated, overlong, a surrogate or beyond Unicode.
int Utf8SequenceLength(const unsigned char* p, qsizetype left);

// File names on Linux are bytes, not text. Names that are valid UTF-8 decode
// as usual; every byte of an invalid sequence becomes the lone surrogate
// U+DC80 + byte, so the name survives the trip through QString (list
// entries, sorting, command lines) and encodes back to the very same bytes.
QString DecodeFileName(const QByteArray& bytes);
QByteArray EncodeFileName(const QString& name);

} // namespace ludora::platform
