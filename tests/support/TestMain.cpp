#include "tests/support/TestMain.h"

#include "tests/support/CaseState.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/XvfbServer.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>

namespace ludora::test {

namespace {

// Takes the flag out, so the application object does not see it.
bool TakeFlag(int& argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0) {
            for (int j = i; j < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            return true;
        }
    }
    return false;
}

// Takes "flag=value" out and returns the value, or fallback when absent.
QByteArray TakeValue(int& argc, char** argv, const char* flag, const QByteArray& fallback) {
    const QByteArray prefix = QByteArray(flag) + '=';
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]).startsWith(prefix)) {
            const QByteArray value = QByteArray(argv[i]).mid(prefix.size());
            for (int j = i; j < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            return value;
        }
    }
    return fallback;
}

// The font sets the tests know, by the folder Debian installs each in.
const char* FontFolder(const QByteArray& set) {
    if (set == "dejavu")
        return "/usr/share/fonts/truetype/dejavu";
    if (set == "noto")
        return "/usr/share/fonts/truetype/noto";
    if (set == "liberation")
        return "/usr/share/fonts/truetype/liberation2";
    return nullptr;
}

// The fonts the tests see are one set the set-up installs, not whatever else
// the machine has: fontconfig reads only that folder, with the system's rules
// for standing in one family for another, through a configuration file of
// the process's own runtime folder.
bool PinFonts(const char* folder) {
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    const QString config = runtime + "/fonts.conf";
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
               "  <dir>" +
               QByteArray(folder) +
               "</dir>\n"
               "  <cachedir>" +
               runtime.toHtmlEscaped().toUtf8() +
               "/fontconfig</cachedir>\n"
               "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n"
               "</fontconfig>\n");
    file.close();
    // Inherited by the programs the tests start.
    qputenv("FONTCONFIG_FILE", QFile::encodeName(config));
    return true;
}

} // namespace

int RunTestsOnXvfb(int& argc, char** argv, int width, int height, const std::function<int()>& run) {
    ::testing::InitGoogleTest(&argc, argv);
    const bool onDesktop = TakeFlag(argc, argv, "--desktop");
    const QByteArray fonts = TakeValue(argc, argv, "--fonts", "dejavu");
    const QByteArray dpi = TakeValue(argc, argv, "--dpi", {});
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    const char* folder = FontFolder(fonts);
    if (!folder || !QFileInfo(QString::fromLatin1(folder)).isDir()) {
        std::fprintf(stderr, "Font set \"%s\" is not installed (tools/dev.sh installs dejavu, noto and liberation)\n",
                     fonts.constData());
        return 1;
    }
    EnsureRuntimeDir();
    if (!PinFonts(folder)) {
        std::fprintf(stderr, "Could not write the fonts' configuration\n");
        return 1;
    }
    // Screens' font resolution, as a desktop scaled for a TV sets it.
    if (!dpi.isEmpty())
        qputenv("QT_FONT_DPI", dpi);
    XvfbServer xvfb(width, height);
    if (!xvfb.Running()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    std::optional<DesktopSession> desktop;
    if (onDesktop && !desktop.emplace().Running()) {
        std::fprintf(stderr, "openbox and tint2 did not come up: %s\n", qPrintable(desktop->Failure()));
        return 1;
    }
    WatchCaseState();
    return run();
}

} // namespace ludora::test
