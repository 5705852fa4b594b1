#include "frontend/ScreenTakeover.h"

#include "frontend/ScreenSettings.h"
#include "platform/DisplayModeRecord.h"
#include "platform/DockPanels.h"

#include <QCursor>
#include <QGuiApplication>

namespace ludora {

qint32 SavedScreenWidth = 0;
qint32 SavedScreenHeight = 0;
qint32 SavedDisplayFrequency = 0;

platform::ScreenMode ModeToGiveBack(const std::optional<platform::ScreenMode>& recorded,
                                    const platform::ScreenMode& current) {
    return recorded ? *recorded : current;
}

platform::ScreenMode SizeWithoutASwitch(const std::optional<platform::ScreenMode>& recorded,
                                        const platform::ScreenMode& current, const platform::ScreenMode& screen) {
    platform::ScreenMode size = ModeToGiveBack(recorded, current);
    if (size.width <= 0 || size.height <= 0) {
        size.width = screen.width;
        size.height = screen.height;
    }
    return size;
}

void ScreenTakeover::ReadRecord() {
    const platform::DisplayModeRecord::Content found = platform::DisplayModeRecord::Inspect();
    m_recordBad = found.state == platform::DisplayModeRecord::State::Bad;
    if (found.state == platform::DisplayModeRecord::State::Valid)
        m_recorded = found.mode;
    else if (m_recordBad)
        m_recorded = platform::DisplayMode::Preferred();
    else
        m_recorded.reset();
}

bool ScreenTakeover::RestoreLeftBehind() {
    if (m_recordBad) {
        // Taken as no record, it would leave the panels hidden and the
        // crashed run's mode recorded as the owner's at the next takeover.
        platform::DockPanels::ShowAll();
        const QString path = platform::DisplayModeRecord::Path();
        const bool setAside = platform::DisplayModeRecord::SetAside();
        const bool switched =
            m_recorded && platform::DisplayMode::Switch(m_recorded->width, m_recorded->height, m_recorded->refreshHz);
        qWarning("Ludora: %s is not a display mode record; %s; %s", qUtf8Printable(path),
                 setAside ? "set aside with .bad added" : "it could not be set aside",
                 switched ? "the preferred mode is set" : "the preferred mode could not be set");
        m_recordBad = false;
        return false;
    }
    if (!m_recorded)
        return true;
    const bool switched = platform::DisplayMode::Switch(m_recorded->width, m_recorded->height, m_recorded->refreshHz);
    platform::DockPanels::ShowAll();
    platform::DisplayModeRecord::Remove();
    return switched;
}

bool ScreenTakeover::RestoreRecordedMode() {
    ScreenTakeover takeover;
    takeover.ReadRecord();
    return takeover.RestoreLeftBehind();
}

void ScreenTakeover::Begin(const std::optional<platform::ScreenMode>& switchTo) {
    // One look at the display: each of the single getters asks it anew.
    const platform::ScreenMode saved =
        ModeToGiveBack(m_recorded, platform::DisplayMode::Current().value_or(platform::ScreenMode{0, 0, 0}));
    SavedScreenWidth = saved.width;
    SavedScreenHeight = saved.height;
    SavedDisplayFrequency = saved.refreshHz;
    // From here on the close gives the screen back, even if a later step fails.
    m_active = true;
    // Also without a switch: the panels hidden below come back with it.
    platform::DisplayModeRecord::Write({SavedScreenWidth, SavedScreenHeight, SavedDisplayFrequency});
    if (switchTo)
        SetDisplayMode(switchTo->width, switchTo->height, SavedDisplayFrequency);
    m_panels.Start();
}

void ScreenTakeover::HideCursor() {
    if (m_cursorHidden)
        return;
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    m_cursorHidden = true;
}

void ScreenTakeover::ShowCursor() {
    if (m_cursorHidden) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorHidden = false;
    }
}

void ScreenTakeover::End() {
    if (!m_active)
        return;
    m_active = false;
    ShowCursor();
    // A panel restarting after the restore is its own again.
    m_panels.Stop();
    SetDisplayMode(SavedScreenWidth, SavedScreenHeight, SavedDisplayFrequency);
    platform::DisplayModeRecord::Remove();
    platform::DockPanels::ShowAll();
}

} // namespace ludora
