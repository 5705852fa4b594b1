#include "frontend/ScreenTakeover.h"

#include "frontend/ScreenSettings.h"
#include "frontend/uFrmMain.h"
#include "platform/DockPanels.h"

#include <QGuiApplication>

namespace ludora {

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
    m_recorded = platform::DisplayModeRecord::Read();
}

bool ScreenTakeover::RestoreRecorded(const platform::ScreenMode& recorded) {
    const bool switched = platform::DisplayMode::Switch(recorded.width, recorded.height, recorded.refreshHz);
    platform::DockPanels::ShowAll();
    platform::DisplayModeRecord::Remove();
    return switched;
}

bool ScreenTakeover::RestoreRecordedMode() {
    const std::optional<platform::ScreenMode> recorded = platform::DisplayModeRecord::Read();
    return !recorded || RestoreRecorded(*recorded);
}

void ScreenTakeover::Begin(const std::optional<platform::ScreenMode>& switchTo) {
    const platform::ScreenMode saved =
        ModeToGiveBack(m_recorded, {GetScreenWidth(), GetScreenHeight(), GetDisplayFrequency()});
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
