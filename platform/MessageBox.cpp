#include "MessageBox.h"

#include <QMessageBox>

namespace ludora {

void ShowMessage(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
    box.exec();
}

} // namespace ludora
