#pragma once

#include "platform/DisplayMode.h"
#include "platform/DockPanelWatch.h"

#include <optional>

namespace ludora {

// Screen values saved at takeover and given back at close.
extern qint32 SavedScreenWidth;
extern qint32 SavedScreenHeight;
extern qint32 SavedDisplayFrequency;

// The crash-record rules. A record left behind means the last run never gave
// the screen back: its mode is the owner's, the current one is the crashed
// run's. So the mode saved now and given back at the close is the recorded
// one when there is a record, else the current one.
platform::ScreenMode ModeToGiveBack(const std::optional<platform::ScreenMode>& recorded,
                                    const platform::ScreenMode& current);
// The window's size when the configured size cannot be shown and the mode
// stays: the owner's size, else (a size of 0) what the screen shows.
platform::ScreenMode SizeWithoutASwitch(const std::optional<platform::ScreenMode>& recorded,
                                        const platform::ScreenMode& current, const platform::ScreenMode& screen);

// The front end's hold on the screen: display mode, the desktop's panels and
// the mouse pointer, with the record that lets a later run (or
// `Ludora --restore-display`) give the owner's mode back after a crash.
class ScreenTakeover {
public:
    // Reads what a crashed run left behind; nothing on the screen changes.
    // A bad record tells that a run never gave the screen back, but not the
    // owner's mode: the output's preferred mode stands in for it.
    void ReadRecord();
    const std::optional<platform::ScreenMode>& Recorded() const { return m_recorded; }
    bool RecordBad() const { return m_recordBad; }

    // Gives a crashed run's screen back, as ReadRecord() found it: the
    // recorded mode (or the preferred one), the panels, and the record goes
    // (a bad one is set aside). False when the record was bad or its mode
    // could not be set. The one restore after a crash, for the front end's
    // start and for the cabinet session.
    bool RestoreLeftBehind();
    // The same for a record read now; true when there is none.
    static bool RestoreRecordedMode();

    // Takes the screen: saves the mode to give back (ModeToGiveBack, into
    // the globals SavedScreenWidth and friends), writes the record, switches
    // to switchTo when given and keeps the panels down. From here on End()
    // gives the screen back.
    void Begin(const std::optional<platform::ScreenMode>& switchTo);
    bool Active() const { return m_active; }
    void HideCursor();
    // Shows the pointer again if HideCursor hid it.
    void ShowCursor();
    // Gives the saved mode and the panels back and removes the record. Does
    // nothing unless Begin ran; at most once per Begin.
    void End();

private:
    std::optional<platform::ScreenMode> m_recorded;
    bool m_recordBad = false;
    platform::DockPanelWatch m_panels;
    bool m_active = false;
    bool m_cursorHidden = false;
};

} // namespace ludora
