#include "MessageBox.h"

#include <QMessageBox>

namespace ludora {

void ShowMessage(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
    // Start-up messages come while the splash, which stays on top, is still up.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

} // namespace ludora
