#pragma once

#include <QObject>

class QSocketNotifier;

namespace ludora::platform {

// Turns SIGTERM and SIGINT into a Qt signal delivered on the GUI thread, so
// the program can leave through its normal shutdown (screen and panels given
// back) instead of dying where it stands. One instance per process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void TerminationRequested();

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace ludora::platform
