#include "tools/testemu/TestEmuWindow.h"

#include "tools/testemu/TestEmuLogWriter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace ludora::testemu {

TestEmuWindow::TestEmuWindow(const QString& game, bool ignoreClose, const QByteArray& logPath)
    : m_ignoreClose(ignoreClose), m_logPath(logPath) {
    setWindowTitle(game);
    auto* label = new QLabel(QStringLiteral("Running: %1").arg(game), this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(36);
    label->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
}

void TestEmuWindow::closeEvent(QCloseEvent* event) {
    if (m_ignoreClose) {
        // Recorded too, so a reader can tell "asked and refused" from "never asked".
        AppendRecord(m_logPath, "refused", QByteArray::number(static_cast<qulonglong>(winId())));
        event->ignore();
        return;
    }
    // Logged before the window goes, so a reader sees the order of closing.
    AppendRecord(m_logPath, "closed", QByteArray::number(static_cast<qulonglong>(winId())));
    event->accept();
}

void TestEmuWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        QApplication::quit();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace ludora::testemu
