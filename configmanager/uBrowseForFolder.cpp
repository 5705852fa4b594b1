#include "uBrowseForFolder.h"

#include <QFileDialog>

namespace ludora::config {

QString BrowseForFolder(QWidget* owner, const QString& title) {
    // Qt's own dialog: the same everywhere, and tests can drive it.
    return QFileDialog::getExistingDirectory(owner, title, QString(),
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

} // namespace ludora::config
