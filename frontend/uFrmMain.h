#pragma once

#include "frontend/EmulatorLaunch.h"
#include "frontend/JoystickTick.h"
#include "frontend/ScreenTakeover.h"
#include "frontend/uFileFind.h"
#include "platform/ChildProcess.h"
#include "platform/DXInput.h"
#include "shared/ConfigStore.h"
#include "shared/DataSet.h"
#include "shared/Database.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QGroupBox;
class QKeyEvent;
class QTimer;

namespace ludora {

class GamesListing;
struct ListingSource;

namespace widgets {
class ListBox;
}

namespace dbcontrols {
class DBLookupListBox;
}

// Removes the folder with everything below it, never following links.
bool DeleteFolder(const QString& path);

class TFrmMain : public QWidget {
    Q_OBJECT
public:
    // Later: the constructor does only what nobody can see (scratch folder,
    // database, layout) and TakeOverScreen() the rest, a failed start's
    // message included; so the splash can stay up meanwhile.
    enum class Takeover { Now, Later };

    // exeFolder ends with "/": Temp, and data.fdb unless LUDORA_DATABASE names
    // another database, are looked for there.
    explicit TFrmMain(const QString& exeFolder, QWidget* parent = nullptr, Takeover takeover = Takeover::Now);
    ~TFrmMain() override;

    // Set when start-up failed and the program is to end after one showing.
    bool TerminateRequested() const { return m_terminateRequested; }
    QString ExeFolder() const { return m_exeFolder; }
    // The games listings: which one is pending, whether it has been read.
    const GamesListing& Listing() const { return *m_listing; }

    Database DB;
    DataSet* qrySystems = nullptr;
    DataSet* qryConfig = nullptr;

    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    dbcontrols::DBLookupListBox* lkplstbxSystems = nullptr;
    widgets::ListBox* lstbxRoms = nullptr;

    void TakeOverScreen();
    void FormShow();
    void FormClose();

    void lkplstbxSystemsClick();
    void lkplstbxSystemsKeyDown(QKeyEvent* event);
    void lstbxRomsEnter();
    void lstbxRomsExit();
    void lstbxRomsKeyDown(QKeyEvent* event);
    void lstbxRomsDblClick();

    void CloseEmulator();

    // The joystick, polled by Timer1 every 50 ms for the whole run; its
    // states become keystrokes for whatever window has the focus.
    platform::TDXInput DXInput1;
    QTimer* Timer1 = nullptr;
    void Timer1Timer();

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    // The two halves of the form's creation: what nobody sees (the
    // constructor), and the screen (TakeOverScreen).
    void PrepareUnseen();
    void ChangeScreen();
    // Starts reading the highlighted system's games; they show when ready.
    void RebuildGamesList();
    // The highlighted system's folder and extension list; none without one.
    std::optional<ListingSource> HighlightedSource();
    // Starts reading the current system's folder; false when there is none.
    bool StartGamesListing();
    // Waits for the newest games listing, if any, and shows it: for what
    // reads the games list.
    void CompleteGamesList();
    // Shows listing id, or its error; nothing when it was superseded.
    void ShowGamesListing(quint64 id);

    std::unique_ptr<GamesListing> m_listing;
    bool m_listingStarted = false; // by the move, for the click that follows
    void ApplyColours();

    // The CONFIG row, read once the database is open: the front end only
    // reads, so it cannot change under it. Dropped when the database closes.
    Settings m_settings;

    struct StartMessage {
        QString text;
        QString caption;
        bool defaultError = false;
    };
    std::optional<StartMessage> m_startMessage;
    qint32 m_width = 0;
    qint32 m_height = 0;
    bool m_switchMode = false;
    bool m_prepared = false;

    QString m_exeFolder;
    bool m_terminateRequested = false;
    bool m_shown = false;
    ScreenTakeover m_takeover;
    CloseButtonQuiet m_closeQuiet;
    QElapsedTimer m_clock; // since the form's creation
};

} // namespace ludora
