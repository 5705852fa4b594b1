#include "configmanager/uBrowseForFolder.h"

#include "widgets/KeyboardReturn.h"

#include <QFileDialog>

namespace ludora::config {

QString BrowseForFolder(QWidget* owner, const QString& title) {
    const widgets::KeyboardReturn keyboard(owner);
    // Qt's own dialog: the same everywhere, and tests can drive it.
    return QFileDialog::getExistingDirectory(owner, title, QString(),
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

} // namespace ludora::config
