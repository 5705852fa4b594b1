#include "widgets/InstanceRefusal.h"

#include "platform/InstanceGuard.h"
#include "widgets/SignalShutdown.h"
#include "widgets/MessageBox.h"

#include <QApplication>

namespace ludora::widgets {

QString AlreadyRunningText() {
    return QStringLiteral("Ludora or Config Manager is already running. Please close them before to proceed!");
}

bool AcquireOrRefuse(platform::InstanceGuard& guard, int& argc, char** argv) {
    if (guard.Acquire())
        return true;
    QApplication app(argc, argv);
    // A termination signal closes the box as it closes any other.
    SignalShutdown termination;
    ShowMessage(AlreadyRunningText(), "Error");
    return false;
}

} // namespace ludora::widgets
