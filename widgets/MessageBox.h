#pragma once

#include <QString>

namespace ludora::widgets {

// A modal message box with a single OK button and no icon.
void ShowMessage(const QString& text, const QString& caption);

} // namespace ludora::widgets
