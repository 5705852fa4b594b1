#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace ludora::platform {

// Keeps the desktop's panels down for as long as it watches. Hiding them once
// is not enough: panels restart themselves when the screen size changes, and
// a restarted panel is a new, visible window; others map themselves again
// later. Every panel that shows while watching is hidden through DockPanels,
// so DockPanels::ShowAll gives all of them back.
class DockPanelWatch : public QObject {
    Q_OBJECT
public:
    explicit DockPanelWatch(QObject* parent = nullptr);
    ~DockPanelWatch() override;

    // Hides every panel now and any that shows later. False when there is
    // no X server to watch; the panels are hidden all the same where they
    // can be.
    bool Start();
    // Lets panels show again; those hidden stay hidden until ShowAll.
    void Stop();
    bool Watching() const { return m_connection != nullptr; }

private:
    struct Connection;
    void ReadEvents();

    std::unique_ptr<Connection> m_connection;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace ludora::platform
