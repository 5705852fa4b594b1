#include "frontend/uFrmMain.h"

#include "frontend/GameRowDelegate.h"

#include "dbcontrols/DBLookupListBox.h"
#include "frontend/FormLook.h"
#include "frontend/GamesListing.h"
#include "frontend/JoystickTick.h"
#include "frontend/ScreenTakeover.h"
#include "frontend/uFileFind.h"
#include "frontend/uFrmGoodMerge.h"
#include "platform/DisplayMode.h"
#include "platform/FolderTree.h"
#include "platform/SendKeys.h"
#include "platform/WindowManager.h"
#include "shared/ConfigStore.h"
#include "shared/Transaction.h"
#include "widgets/Application.h"
#include "widgets/KeyboardOnShow.h"
#include "widgets/ListBox.h"
#include "widgets/MessageBox.h"
#include "widgets/SystemColors.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <optional>
#include <utility>

namespace ludora {

namespace {

bool IsArchiveName(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf('.');
    if (dot < 0)
        return false;
    // Only ASCII letters are upper-cased, as the comparison expects.
    QString ext = fileName.mid(dot);
    for (QChar& c : ext) {
        if (c >= 'a' && c <= 'z')
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return ext == ".7Z";
}

// Whether some mode of the display can show width x height at all.
bool SizeFitsTheDisplay(qint32 width, qint32 height) {
    if (width <= 0 || height <= 0)
        return false;
    if (const auto largest = platform::DisplayMode::Largest())
        return width <= largest->width && height <= largest->height;
    const QSize screen = QGuiApplication::primaryScreen()->size();
    return width <= screen.width() && height <= screen.height();
}

// The screen's colours as stored; a NULL colour reads as 0, black.
struct Colours {
    QColor background;
    QColor titleFont;
    QColor listFont;
};

Colours ColoursOf(const Settings& settings) {
    return {widgets::ColorFromValue(settings.bgColor.value_or(0)),
            widgets::ColorFromValue(settings.titleFontColor.value_or(0)),
            widgets::ColorFromValue(settings.listFontColor.value_or(0))};
}

} // namespace

bool DeleteFolder(const QString& path) {
    return platform::RemoveFolderTree(path);
}

TFrmMain::TFrmMain(const QString& exeFolder, QWidget* parent, Takeover takeover)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_exeFolder(exeFolder) {
    SetKeyboardHome(this);
    SetEmulatorOutputFile(m_exeFolder + "last-run.log");
    // The front end only reads; several cabinets may share one database.
    DB.DefaultTransaction().SetReadOnly(true);
    BuildControls();
    // The joystick works from the form's creation on, message boxes included.
    DXInput1.Load();
    m_clock.start();
    Timer1 = new QTimer(this);
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(50);
    connect(Timer1, &QTimer::timeout, this, &TFrmMain::Timer1Timer);
    Timer1->start();
    // Outside the event loop the default handler would not see an error.
    try {
        PrepareUnseen();
    } catch (const std::exception& e) {
        m_startMessage = StartMessage{QString::fromUtf8(e.what()), {}, true};
    }
    if (takeover == Takeover::Now)
        TakeOverScreen();
}

void TFrmMain::TakeOverScreen() {
    try {
        ChangeScreen();
    } catch (const std::exception& e) {
        widgets::ShowDefaultError(QString::fromUtf8(e.what()));
    }
}

TFrmMain::~TFrmMain() {
    // The listing thread stops before anything else of the form goes.
    m_listing.reset();
    // The datasets must go before DB, which is destroyed before the QObject children.
    delete qrySystems;
    delete qryConfig;
}

void TFrmMain::BuildControls() {
    m_listing = std::make_unique<GamesListing>();
    // The early read waits for the show, which takes it or reads again.
    connect(m_listing.get(), &GamesListing::Ready, this, [this](quint64 id) {
        if (m_shown)
            ShowGamesListing(id);
    });
    setWindowTitle("Ludora - Quillmere");
    setFont(TahomaFont(11));
    move(0, 0);
    resize(806, 625);
    setAutoFillBackground(true);
    SetColour(this, QPalette::Window, QColor(0x80, 0x80, 0x80));

    qrySystems = new DataSet(DB, this);
    SetUpSystemsDataSet(*qrySystems, ConfigAccess::ReadOnly);
    qryConfig = new DataSet(DB, this);
    SetUpConfigDataSet(*qryConfig, ConfigAccess::ReadOnly);

    GroupBox1 = MakeListGroup(this, "Emulators:", QRect(0, 0, 265, 593));
    lkplstbxSystems = new dbcontrols::DBLookupListBox(GroupBox1);
    StyleList(lkplstbxSystems);
    GroupBox1->layout()->addWidget(lkplstbxSystems);
    lkplstbxSystems->SetDataSet(qrySystems, "DISPLAYNAME");
    lkplstbxSystems->OnKeyDown = [this](QKeyEvent* event) { lkplstbxSystemsKeyDown(event); };
    connect(lkplstbxSystems, &dbcontrols::DBLookupListBox::RecordMoved, this,
            [this] { m_listingStarted = StartGamesListing(); });
    connect(lkplstbxSystems, &dbcontrols::DBLookupListBox::Click, this, &TFrmMain::lkplstbxSystemsClick);

    GroupBox2 = MakeListGroup(this, "Games:", QRect(272, 0, 531, 593));
    lstbxRoms = new widgets::ListBox(GroupBox2);
    StyleList(lstbxRoms);
    lstbxRoms->setItemDelegate(new GameRowDelegate(lstbxRoms));
    GroupBox2->layout()->addWidget(lstbxRoms);
    lstbxRoms->installEventFilter(this);
    connect(lstbxRoms, &QAbstractItemView::doubleClicked, this, [this] { lstbxRomsDblClick(); });

    setTabOrder(lkplstbxSystems, lstbxRoms);
    lkplstbxSystems->setFocus();
}

void TFrmMain::PrepareUnseen() {
    if (m_prepared)
        return;
    m_prepared = true;
    const QString temp = m_exeFolder + "Temp";
    // Mounted from elsewhere, it holds what is not ours to delete.
    const QString apart = platform::MountedApart(temp);
    if (apart.isEmpty()) {
        DeleteFolder(temp);
        QDir().mkdir(temp);
    } else {
        qWarning("Ludora: %s %s; what it holds is left as it is", qUtf8Printable(temp), qUtf8Printable(apart));
    }

    // A record left behind means the last run never gave the screen back:
    // its owner's mode is the one to restore and to size against.
    m_takeover.ReadRecord();

    try {
        DB.SetDatabaseName(Database::ConfigDatabaseName(m_exeFolder));
        DB.Open();
        qrySystems->Open();
        qryConfig->Open();
    } catch (const std::exception& e) {
        m_startMessage = StartMessage{
            QString("Error opening configuration file (DATA.FDB): ") + QString::fromUtf8(e.what()), "Error"};
        return;
    }
    if (qryConfig->IsEmpty()) {
        m_startMessage =
            StartMessage{"Ludora is not configured. Please run the Config Manager to setup options!", "Important!"};
        return;
    }

    m_settings = ReadSettings(*qryConfig);
    qint32 w = m_settings.width.value_or(0);
    qint32 h = m_settings.height.value_or(0);
    // A size no mode can show (or none at all) would leave an invisible or
    // gigantic window: the mode stays and the window takes the screen.
    m_switchMode = SizeFitsTheDisplay(w, h);
    if (!m_switchMode) {
        const QSize screen = QGuiApplication::primaryScreen()->size();
        const platform::ScreenMode current = platform::DisplayMode::Current().value_or(platform::ScreenMode{});
        const platform::ScreenMode size = SizeWithoutASwitch(m_takeover.Recorded(), {current.width, current.height, 0},
                                                             {screen.width(), screen.height(), 0});
        w = size.width;
        h = size.height;
    }
    m_width = w;
    m_height = h;
    resize(w, h);
    GroupBox1->resize(GroupBox1->width(), h - 7);
    GroupBox2->resize(GroupBox2->width(), h - 7);
    GroupBox2->resize(w - 7 - GroupBox1->width(), GroupBox2->height());

    ApplyColours();
    // The first system's games are read while nobody looks; the show takes
    // them only if the folder is still as it was when they were read.
    if (const std::optional<ListingSource> system = HighlightedSource())
        m_listing->StartEarly(*system);
}

void TFrmMain::ChangeScreen() {
    m_takeover.RestoreLeftBehind();
    if (m_startMessage) {
        const StartMessage message = *m_startMessage;
        m_startMessage.reset();
        if (message.defaultError) {
            widgets::ShowDefaultError(message.text);
            return;
        }
        widgets::ShowMessage(message.text, message.caption);
        m_terminateRequested = true;
        return;
    }
    if (m_width <= 0 || m_height <= 0)
        return;

    m_takeover.Begin(m_switchMode ? std::optional<platform::ScreenMode>({m_width, m_height, 0}) : std::nullopt);
    if (m_settings.disableMouseCursor.value_or(0) != 0)
        m_takeover.HideCursor();
}

void TFrmMain::ApplyColours() {
    const Colours colours = ColoursOf(m_settings);
    SetColour(this, QPalette::Window, colours.background);
    ColourListGroup(GroupBox1, lkplstbxSystems, colours.background, colours.titleFont, colours.listFont);
    ColourListGroup(GroupBox2, lstbxRoms, colours.background, colours.titleFont, colours.listFont);
}

void TFrmMain::FormClose() {
    // Closed other than by the close button (a signal, the window's close):
    // an emulator left running would outlive the front end and keep the
    // keyboard. It is ended as the close button ends it, before the screen
    // is given back.
    if (EmulatorProcess.Valid() && EmulatorProcess.GroupAlive())
        CloseEmulator();
    if (!m_takeover.Active())
        return;
    m_takeover.ShowCursor();
    // The screen is given back whatever the database says; its error is
    // shown after that, so a failed commit does not pass unnoticed.
    std::optional<QString> closeError;
    try {
        DB.Close();
    } catch (const std::exception& e) {
        closeError = QString::fromUtf8(e.what());
    }
    // The settings go with the database: the joystick's buttons send no
    // commands any more.
    m_settings = {};
    m_takeover.End();
    if (closeError)
        widgets::ShowDefaultError(*closeError);
}

void TFrmMain::setVisible(bool visible) {
    // A window manager maximizes into the work area that panels reserve; the
    // whole screen is the full-screen state, which it also stacks above panels.
    if (visible && m_takeover.Active() && windowState().testFlag(Qt::WindowMaximized) &&
        platform::WindowManager::Running())
        setWindowState(Qt::WindowFullScreen);
    QWidget::setVisible(visible);
}

void TFrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TFrmMain::closeEvent(QCloseEvent* event) {
    // The listing asked for is still shown, so a closing front end leaves
    // the list and the current folder as the key left them.
    if (m_shown)
        CompleteGamesList();
    FormClose();
    event->accept();
}

void TFrmMain::FormShow() {
    lkplstbxSystems->SetKeyValueFromCurrentRow();
    if (m_listing->TakeEarlyRead(HighlightedSource())) {
        CompleteGamesList();
        return;
    }
    // The window shows with its games.
    RebuildGamesList();
    CompleteGamesList();
}

void TFrmMain::lkplstbxSystemsClick() {
    RebuildGamesList();
}

std::optional<ListingSource> TFrmMain::HighlightedSource() {
    if (!qrySystems->Active() || qrySystems->IsEmpty())
        return std::nullopt;
    const SystemSettings system = ReadSystemSettings(*qrySystems);
    return ListingSource{system.romFolder, system.romExtensions};
}

bool TFrmMain::StartGamesListing() {
    const std::optional<ListingSource> system = HighlightedSource();
    if (!system)
        return false;
    m_listing->Start(*system);
    return true;
}

void TFrmMain::RebuildGamesList() {
    // A move of the systems list started it already, before its repaint.
    if (!std::exchange(m_listingStarted, false))
        StartGamesListing();
}

void TFrmMain::CompleteGamesList() {
    if (const std::optional<quint64> id = m_listing->Pending())
        ShowGamesListing(*id);
}

void TFrmMain::ShowGamesListing(quint64 id) {
    std::optional<RomListWorker::Result> result = m_listing->Take(id);
    if (!result)
        return;
    if (!result->ok) {
        widgets::ShowMessage("Error getting ROMs from " + ReadSystemSettings(*qrySystems).romFolder, "Error");
        return;
    }
    // The folder read becomes the current one only now that its games show.
    result->folder.MakeCurrent();
    lstbxRoms->SetItems(std::move(result->names));
}

void TFrmMain::lkplstbxSystemsKeyDown(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        lstbxRoms->setFocus(Qt::TabFocusReason);
        event->accept();
    }
}

void TFrmMain::lstbxRomsEnter() {
    if (lstbxRoms->count() > 0)
        lstbxRoms->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
}

void TFrmMain::lstbxRomsExit() {
    lstbxRoms->clearSelection();
}

void TFrmMain::lstbxRomsKeyDown(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        lkplstbxSystems->setFocus(Qt::BacktabFocusReason);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        lstbxRomsDblClick();
}

bool TFrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lstbxRoms) {
        // Nothing acts on the games list while it is being replaced.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::FocusIn)
            CompleteGamesList();
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            // A change of the active window is not entering or leaving the list.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
                break;
            if (event->type() == QEvent::FocusIn)
                lstbxRomsEnter();
            else
                lstbxRomsExit();
            break;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                lstbxRomsKeyDown(key);
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFrmMain::lstbxRomsDblClick() {
    // Enter, a double click or a set's picker: one emulator at a time.
    if (EmulatorBusy())
        return;
    CompleteGamesList();
    if (lstbxRoms->count() == 0)
        return;
    const QStringList selected = lstbxRoms->SelectedTexts();
    if (selected.isEmpty())
        return;
    const QString fileName = selected.first();
    const SystemSettings system = ReadSystemSettings(*qrySystems);
    if (IsArchiveName(fileName)) {
        // A failing library throws here, before anything is shown. It is shown
        // here too: an exception must not unwind through the toolkit's frames.
        QPointer<TFrmGoodMerge> picker;
        try {
            picker = new TFrmGoodMerge(this, PickerSetup{m_exeFolder, system.commandLine, system.workingDir});
        } catch (const std::exception& e) {
            widgets::ShowDefaultError(QString::fromUtf8(e.what()));
            return;
        }
        const Colours colours = ColoursOf(m_settings);
        picker->SetColours(colours.background, colours.titleFont, colours.listFont);
        picker->ArchiveFileName = system.romFolder + fileName;
        picker->exec();
        // Freed at once, so the 7-Zip library is let go when the picker closes.
        delete picker;
        widgets::TakeKeyboard(this);
        return;
    }
    LaunchCommand command{system.commandLine, system.romFolder + fileName};
    // The focus stays on the games list; the keyboard is the emulator's
    // once its window shows, and comes back when it closes.
    StartEmulator(command, system.workingDir);
}

void TFrmMain::CloseEmulator() {
    CloseEmulatorProcess(ReadSystemSettings(*qrySystems).closeUsingWmClose == 1);
}

void TFrmMain::Timer1Timer() {
    DXInput1.Poll();
    m_closeQuiet.Filter(DXInput1.PendingStates(), DXInput1.HeldStates(), m_settings.joyClose, EmulatorRunning,
                        m_clock.elapsed());
    const JoystickTickResult tick = JoystickTick(DXInput1.PendingStates(), m_settings, EmulatorRunning);
    for (const platform::Key key : tick.keys)
        platform::SendKeys({key});
    if (tick.close == JoystickCloseAction::CloseEmulator) {
        CloseEmulator();
        // From the end of the close, which may have taken seconds.
        m_closeQuiet.Start(m_clock.elapsed());
    } else if (tick.close == JoystickCloseAction::CloseFrontEnd) {
        close();
    }
}

} // namespace ludora
