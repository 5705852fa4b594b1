#include "widgets/MessageBox.h"

#include "platform/TerminationSignals.h"
#include "widgets/KeyboardReturn.h"

#include <QMessageBox>

#include <cstdio>

namespace ludora::widgets {

void ShowMessage(const QString& text, const QString& caption) {
    // Once the program is asked to end, nobody is left to press OK.
    if (platform::TerminationSignals::Requested()) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
    // Start-up messages come while the splash, which stays on top, is still up.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    const widgets::KeyboardReturn keyboard;
    box.exec();
}

} // namespace ludora::widgets
