#pragma once

#include <QString>

class QWidget;

namespace ludora::config {

// Asks for an existing folder; title is shown by the dialog. The empty text
// means nothing was chosen.
QString BrowseForFolder(QWidget* owner, const QString& title);

} // namespace ludora::config
