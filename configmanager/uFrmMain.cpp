#include "uFrmMain.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>

namespace ludora::config {

TFrmMain::TFrmMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle("Ludora Config Manager v1.0");
    QFont font("Tahoma");
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(570, 389);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

} // namespace ludora::config
