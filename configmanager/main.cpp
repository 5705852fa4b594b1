#include "Application.h"
#include "InstanceGuard.h"
#include "MessageBox.h"
#include "uFrmMain.h"

int main(int argc, char** argv) {
    ludora::InstanceGuard guard;
    if (!guard.Acquire()) {
        QApplication app(argc, argv);
        ludora::ShowMessage(ludora::InstanceGuard::RefusedText, ludora::InstanceGuard::RefusedCaption);
        return 1;
    }
    ludora::platform::Application app(argc, argv);
    app.setApplicationName("LudoraConfig");
    app.SetTitle("Ludora Config Manager");

    ludora::config::TFrmMain mainForm;
    mainForm.show();
    const int result = app.exec();
    guard.Release();
    return result;
}
