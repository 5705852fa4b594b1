#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

namespace ludora::testemu {

// One top-level window of the test emulator: the game's name in its title and
// in big letters, so a person watching the demo sees what was started.
class TestEmuWindow : public QWidget {
    Q_OBJECT
public:
    // logPath: where accepted close requests are appended; empty = nowhere.
    TestEmuWindow(const QString& game, bool ignoreClose, const QByteArray& logPath);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_ignoreClose;
    QByteArray m_logPath;
};

} // namespace ludora::testemu
