#pragma once

#include <QColor>
#include <QtGlobal>

namespace ludora::widgets {

// Stored colour values: 0x00BBGGRR, or 0xFF000000 + a desktop colour index
// (15 = button face, 5 = window, 13 = highlight ...), resolved through the
// desktop's palette at the time of the call. Unknown indices give black.
QColor ColorFromValue(qint32 value);

} // namespace ludora::widgets
