/*
 * Builds and runs the Config Manager window: a General page whose edits, colour boxes and check
 * box edit the single settings row, and an Emulators page whose grid and buttons edit the SYSTEMS
 * rows through a modal editor. The constructor builds every control and binds it to one of the two
 * datasets, then FormCreate opens the database and leaves the settings row in Edit or Insert for
 * the whole run. Save posts and commits that row and puts it back into Edit, while a 50 ms timer
 * fills the focused joystick edit from pending button presses. An application-wide event filter
 * routes this window's key presses to FormKeyDown, and closing cancels any pending row before
 * closing the connection.
 */
#include "configmanager/uFrmMain.h"

#include "shared/DbError.h"

#include "configmanager/CaptureTick.h"
#include "configmanager/uFrmManEmulator.h"
#include "dbcontrols/DBCheckBox.h"
#include "dbcontrols/DBEdit.h"
#include "dbcontrols/DBGrid.h"
#include "dbcontrols/DBNavigator.h"
#include "dbcontrols/DataSource.h"
#include "shared/ConfigStore.h"
#include "shared/Transaction.h"
#include "widgets/Application.h"
#include "widgets/ColorBox.h"
#include "widgets/FormScale.h"
#include "widgets/KeyboardReturn.h"
#include "widgets/MessageBox.h"
#include "widgets/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <iterator>

namespace ludora::config {

// TR is bound to DB's default transaction in the initializer list; that works because DB is
// declared before TR, so DB is built first.
TFrmMain::TFrmMain(const QString& exeFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      TR(DB.DefaultTransaction()), m_exeFolder(exeFolder) {
    // Controls and datasets come first, because FormCreate opens the datasets and fills the colour
    // boxes built here.
    BuildControls();
    // Outside the event loop the default handler would not see an error.
    try {
        FormCreate();
    } catch (const std::exception& e) {
        widgets::ShowDefaultError(QString::fromUtf8(e.what()));
    }
}

TFrmMain::~TFrmMain() {
    // Without this the application would keep calling eventFilter on a window that no longer
    // exists.
    qApp->removeEventFilter(this);
    // The datasets must go before DB, which is destroyed before the QObject children.
    delete dtsSystems;
    delete dtsConfig;
}

void TFrmMain::BuildControls() {
    setWindowTitle("Ludora Config Manager v1.0");
    setFont(widgets::DesignFont(11));
    // Every later position and size goes through m_scale, so the whole layout follows the font set
    // just above.
    m_scale = widgets::FormScale::For(font());
    setFixedSize(m_scale.Size(570, 389));

    dtsSystems = new DataSet(DB, this);
    // Both datasets are set up for writing over the same DB; the grid and the edits reach them
    // only through the DataSource wrappers made here.
    SetUpSystemsDataSet(*dtsSystems, ConfigAccess::ReadWrite);
    dsSystems = new dbcontrols::DataSource(dtsSystems, this);

    dtsConfig = new DataSet(DB, this);
    SetUpConfigDataSet(*dtsConfig, ConfigAccess::ReadWrite);
    dsConfig = new dbcontrols::DataSource(dtsConfig, this);

    PageControl1 = new QTabWidget(this);
    PageControl1->setGeometry(m_scale.Rect(0, 0, 570, 361));
    TabSheet2 = new QWidget;
    TabSheet1 = new QWidget;
    PageControl1->addTab(TabSheet2, "&General Config");
    PageControl1->addTab(TabSheet1, "&Emulators");
    PageControl1->setCurrentIndex(0);
    // The pages' client size is known only once the tab bar is laid out.
    const QRect page = PageControl1->widget(0)->geometry();
    GroupBox2 = new QGroupBox(TabSheet2);
    // Each group box fills its page entirely, using the page size measured just above.
    GroupBox2->setGeometry(0, 0, page.width(), page.height());
    GroupBox1 = new QGroupBox(TabSheet1);
    GroupBox1->setGeometry(0, 0, page.width(), page.height());

    Label8 = new QLabel("Ludora - a front end for joystick-driven cabinets", this);
    const QRect status = m_scale.Rect(161, 368, 249, 0);
    // Only x, y and width come from the design; the height is the label's own, since the design
    // gives 0.
    Label8->setGeometry(status.x(), status.y(), status.width(), Label8->sizeHint().height());

    BuildGeneralPage();
    BuildEmulatorsPage();

    PageControl1->setObjectName("PageControl1");
    TabSheet1->setObjectName("TabSheet1");
    TabSheet2->setObjectName("TabSheet2");
    GroupBox1->setObjectName("GroupBox1");
    GroupBox2->setObjectName("GroupBox2");
    Label8->setObjectName("Label8");

    // Only while this window is in front may a press fill a field.
    DXInput1.ActiveOnly = true;
    DXInput1.SetOwnerActive([this] { return isActiveWindow(); });
    DXInput1.Load();
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    // The joystick is looked at twenty times a second, and Timer1Timer polls only while a joystick
    // edit has focus.
    Timer1->setInterval(50);
    connect(Timer1, &QTimer::timeout, this, &TFrmMain::Timer1Timer);
    Timer1->start();

    // Key preview: the window sees every key before the focused control.
    qApp->installEventFilter(this);
}

void TFrmMain::BuildGeneralPage() {
    // The helpers place each control by design coordinates through m_scale; each edit is bound to
    // one column of the settings row through dsConfig.
    auto label = [this](const QString& text, int left, int top) {
        auto* l = new QLabel(text, GroupBox2);
        l->move(m_scale.Point(left, top));
        l->resize(l->sizeHint());
        return l;
    };
    auto edit = [this](const char* field, int top) {
        auto* e = new dbcontrols::DBEdit(GroupBox2);
        e->setGeometry(m_scale.Rect(8, top, 129, 21));
        e->SetDataSource(dsConfig, field);
        return e;
    };
    auto colorBox = [this](int top) {
        auto* box = new widgets::ColorBox(GroupBox2);
        box->setGeometry(m_scale.Rect(184, top, 177, 22));
        return box;
    };

    label("Ludora Interface Width:", 8, 8);
    DBEdit1 = edit(ColumnOf(&Settings::width), 24);
    label("Ludora Interface Height:", 8, 48);
    DBEdit2 = edit(ColumnOf(&Settings::height), 64);
    label("Joystick ENTER Key:", 8, 88);
    DBEdit3 = edit(ColumnOf(&Settings::joyEnter), 104);
    label("Joystick ESC Key:", 8, 128);
    DBEdit4 = edit(ColumnOf(&Settings::joyEsc), 144);
    // This label takes two lines, which is why its edit sits 32 below it instead of the usual 16.
    label("Joystick Ludora/Emulator \n'CLOSE'  Command Key:", 8, 168);
    DBEdit5 = edit(ColumnOf(&Settings::joyClose), 200);
    label("Joystick PGUP Key:", 8, 224);
    DBEdit6 = edit(ColumnOf(&Settings::joyPgUp), 240);
    label("Joystick PGDN Key:", 8, 264);
    DBEdit7 = edit(ColumnOf(&Settings::joyPgDn), 280);

    label("Ludora Window  Background Color:", 184, 8);
    ColorBox1 = colorBox(24);
    label("Ludora Titles Font Color:", 184, 48);
    ColorBox2 = colorBox(64);
    label("Ludora Lists Font Color:", 184, 88);
    ColorBox3 = colorBox(104);

    DBCheckBox1 = new dbcontrols::DBCheckBox("Disable Mouse Cursor", GroupBox2);
    DBCheckBox1->setGeometry(m_scale.Rect(184, 136, 129, 17));
    DBCheckBox1->SetDataSource(dsConfig, ColumnOf(&Settings::disableMouseCursor));

    Button4 = new QPushButton("&Save", GroupBox2);
    Button4->setGeometry(m_scale.Rect(440, 304, 115, 25));
    connect(Button4, &QPushButton::clicked, this, &TFrmMain::Button4Click);

    label("Hint: Leave joystick keys\nempty to disable its features.", 8, 304);
    auto* separator = new QFrame(GroupBox2);
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    // Only the line's position and height are scaled; its width stays 2 pixels, so it remains a
    // thin rule at any font.
    const QRect line = m_scale.Rect(160, 16, 2, 305);
    separator->setGeometry(line.x(), line.y(), 2, line.height());

    QWidget* order[] = {DBEdit1, DBEdit2,   DBEdit3,   DBEdit4,   DBEdit5,     DBEdit6,
                        DBEdit7, ColorBox1, ColorBox2, ColorBox3, DBCheckBox1, Button4};
    const char* names[] = {"DBEdit1", "DBEdit2",   "DBEdit3",   "DBEdit4",   "DBEdit5",     "DBEdit6",
                           "DBEdit7", "ColorBox1", "ColorBox2", "ColorBox3", "DBCheckBox1", "Button4"};
    // order and names run in parallel, so a control added to one needs its name at the same index
    // in the other.
    for (size_t i = 0; i < std::size(order); ++i) {
        order[i]->setObjectName(names[i]);
        // StrongFocus lets every control take focus by Tab and by click, and Timer1Timer goes by
        // the focused control to know which joystick edit to fill.
        order[i]->setFocusPolicy(Qt::StrongFocus);
    }
    // Chaining consecutive pairs makes Tab follow the array order, from the width edit down to
    // Save.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    DBEdit1->setFocus();
}

void TFrmMain::FormCreate() {
    // A failure while opening the database or either dataset is reported and sets the flag main
    // reads to end with 1; m_opened stays false, so FormClose then leaves everything alone.
    try {
        DB.SetDatabaseName(Database::ConfigDatabaseName(m_exeFolder));
        DB.Open();
        dtsSystems->Open();
        dtsConfig->Open();
    } catch (const std::exception& e) {
        widgets::ShowMessage(QString("Error opening configuration file (DATA.FDB): ") + QString::fromUtf8(e.what()),
                             "Error");
        m_terminateRequested = true;
        return;
    }
    m_opened = true;
    // Said once now, rather than learnt from the first refused Save.
    try {
        if (!MayChangeConfig(DB))
            widgets::ShowMessage(ReadOnlyLoginText, "Message");
    } catch (const std::exception&) {
        // A lost connection shows at the first Save, with its own message.
    }

    // The settings live in one row. An existing first row is put into Edit, and an empty table
    // gets a new row filled with NewSettingsRow's defaults. Either way the row stays pending for
    // the session, so the bound edits write straight into it.
    dtsConfig->First();
    if (dtsConfig->RecordCount() > 0) {
        dtsConfig->Edit();
    } else {
        dtsConfig->Insert();
        WriteSettings(*dtsConfig, NewSettingsRow());
    }

    // The colour boxes are not bound to fields; they are loaded here and copied back by
    // Button4Click.
    ColorBox1->SetSelected(dtsConfig->FieldByName(ColumnOf(&Settings::bgColor)).AsInteger());
    ColorBox2->SetSelected(dtsConfig->FieldByName(ColumnOf(&Settings::titleFontColor)).AsInteger());
    ColorBox3->SetSelected(dtsConfig->FieldByName(ColumnOf(&Settings::listFontColor)).AsInteger());
}

void TFrmMain::Button4Click() {
    try {
        // Colours go into the row first, then the edits' text, so a single PostAndCommit carries
        // every change.
        dtsConfig->FieldByName(ColumnOf(&Settings::bgColor)).SetAsInteger(ColorBox1->Selected());
        dtsConfig->FieldByName(ColumnOf(&Settings::titleFontColor)).SetAsInteger(ColorBox2->Selected());
        dtsConfig->FieldByName(ColumnOf(&Settings::listFontColor)).SetAsInteger(ColorBox3->Selected());
        // Text not yet taken over by an edit belongs to what is saved.
        for (dbcontrols::DBEdit* edit : {DBEdit1, DBEdit2, DBEdit3, DBEdit4, DBEdit5, DBEdit6, DBEdit7})
            edit->UpdateRecord();
        dtsConfig->PostAndCommit();
        // After a successful save the row goes back into Edit, so the page stays editable for
        // further changes.
        dtsConfig->Edit();
    } catch (const std::exception& e) {
        // The row stays pending with everything as entered, ready for another try.
        if (dtsConfig->State() == DataSetState::Browse)
            dtsConfig->Edit();
        widgets::ShowMessage(FailureText("Failed to save configuration: ", e), "Error");
        return;
    }
    widgets::ShowMessage("Configuration saved successfully!", "Message");
}

void TFrmMain::Timer1Timer() {
    // Capture runs only on the General page; on the Emulators page nothing is polled.
    if (PageControl1->currentIndex() != 0)
        return;
    // A focused widget that is not a DBEdit, such as a colour box or Save, gets nothing.
    auto* edit = qobject_cast<dbcontrols::DBEdit*>(QApplication::focusWidget());
    // The width and height are no joystick fields.
    if (!edit || edit == DBEdit1 || edit == DBEdit2)
        return;
    // Polling comes only after the checks pass, so presses are not read here while no joystick
    // edit has focus.
    DXInput1.Poll();
    // At most one code is taken per tick. It is written as decimal text into the edit's field, and
    // focus moves on, so the next press fills the next control in tab order. Example: with DBEdit3
    // focused and one button pending, JOY_ENTER gets its code and focus goes to DBEdit4 (JOY_ESC).
    if (const std::optional<int> code = CaptureTick(DXInput1.PendingStates())) {
        // A null field leaves the value unwritten, but focus still moves on.
        if (Field* field = edit->GetField())
            field->SetAsString(QString::number(*code));
        focusNextChild();
    }
}

void TFrmMain::FormClose() {
    // m_opened makes a second close do nothing and skips the work entirely when the open failed.
    if (!m_opened)
        return;
    m_opened = false;
    // Changes not saved with Save are dropped here rather than posted at close.
    if (dtsConfig->State() == DataSetState::Edit || dtsConfig->State() == DataSetState::Insert)
        dtsConfig->Cancel();
    try {
        DB.Close();
    } catch (const DbError& e) {
        // Every change was committed when it was made (or rolled back when
        // that failed): a connection that is gone has nothing left to lose.
        if (!e.ConnectionLost())
            widgets::ShowDefaultError(QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        // A failed commit must not pass unnoticed.
        widgets::ShowDefaultError(QString::fromUtf8(e.what()));
    }
}

void TFrmMain::FormKeyDown(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        close();
}

void TFrmMain::closeEvent(QCloseEvent* event) {
    FormClose();
    // The close is always allowed; FormClose has already dropped the pending row and closed the
    // connection.
    event->accept();
}

bool TFrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Key presses for any widget of this window reach FormKeyDown before that widget sees
        // them; keys in other windows, such as the emulator editor, have a different window() and
        // pass untouched.
        if (widget && widget->window() == this) {
            auto* key = static_cast<QKeyEvent*>(event);
            FormKeyDown(key);
            // Esc is consumed so the focused control does not act on it as well; every other key
            // goes on to its target.
            if (key->key() == Qt::Key_Escape)
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFrmMain::BuildEmulatorsPage() {
    DBGrid1 = new dbcontrols::DBGrid(GroupBox1);
    DBGrid1->setGeometry(m_scale.Rect(8, 8, 545, 249));
    DBGrid1->SetColumns({{ColumnOf(&SystemSettings::displayName), "Display Name:"},
                         {ColumnOf(&SystemSettings::commandLine), "Emulator Command Line:"},
                         {ColumnOf(&SystemSettings::workingDir), "Emulator Working Dir:"},
                         {ColumnOf(&SystemSettings::romExtensions), "ROMs Extensions:"},
                         {ColumnOf(&SystemSettings::romFolder), "ROMs Folder:"}});
    DBGrid1->SetDataSource(dsSystems);
    // One design width per grid column, in the order given to SetColumns; the loop count of 5 has
    // to match both.
    const int widths[] = {120, 180, 140, 110, 140};
    for (int i = 0; i < 5; ++i)
        DBGrid1->setColumnWidth(i, m_scale.Left(widths[i]));
    DBNavigator1 = new dbcontrols::DBNavigator(GroupBox1);
    DBNavigator1->setGeometry(m_scale.Rect(9, 261, 544, 25));
    DBNavigator1->SetDataSource(dsSystems);
    Button1 = new QPushButton("&Add Emulator...", GroupBox1);
    Button1->setGeometry(m_scale.Rect(8, 296, 177, 25));
    Button2 = new QPushButton("&Modify Emulator...", GroupBox1);
    Button2->setGeometry(m_scale.Rect(192, 296, 177, 25));
    Button3 = new QPushButton("&Delete emulator", GroupBox1);
    Button3->setGeometry(m_scale.Rect(376, 296, 177, 25));
    QWidget* const order[] = {DBGrid1, DBNavigator1, Button1, Button2, Button3};
    const char* const names[] = {"DBGrid1", "DBNavigator1", "Button1", "Button2", "Button3"};
    for (int i = 0; i < int(std::size(order)); ++i) {
        order[i]->setObjectName(names[i]);
        if (i > 0)
            setTabOrder(order[i - 1], order[i]);
    }
    // A double-click on the grid opens the editor on the current row, as Modify does.
    connect(DBGrid1, &dbcontrols::DBGrid::DblClick, this, &TFrmMain::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &TFrmMain::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFrmMain::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TFrmMain::Button3Click);
}

void TFrmMain::setVisible(bool visible) {
    // Placed when first shown, when a window manager can tell its frame.
    if (visible && !m_placed) {
        // m_placed limits centring to the first show, so a later hide and show keep the window
        // where the user moved it.
        m_placed = true;
        widgets::CentreOnScreen(this);
    }
    QWidget::setVisible(visible);
}

void TFrmMain::Button1Click() {
    // The new row is made pending and its WM_CLOSE flag set to 1 before the editor opens, so the
    // check box starts checked.
    dtsSystems->Insert();
    dtsSystems->FieldByName(ColumnOf(&SystemSettings::closeUsingWmClose)).SetAsInteger(1);
    RunEmulatorEditor("Add new emulator");
}

void TFrmMain::Button2Click() {
    // An inactive or empty dataset has no row to edit, so the editor is not opened.
    if (!dtsSystems->Active() || dtsSystems->IsEmpty())
        return;
    dtsSystems->Edit();
    // The current row is put into Edit, and the editor either posts it or cancels it.
    RunEmulatorEditor("Modify existing emulator");
}

void TFrmMain::RunEmulatorEditor(const QString& caption) {
    const widgets::KeyboardReturn keyboard(this);
    TFrmManEmulator editor(dtsSystems, this);
    editor.setWindowTitle(caption);
    // The editor's OK saved the row as one unit (posted and committed) or not at all.
    editor.exec();
}

void TFrmMain::Button3Click() {
    if (!dtsSystems->Active() || dtsSystems->IsEmpty())
        return;
    QMessageBox box(QMessageBox::NoIcon, "Confirmation", "Confirm emulator exclusion?",
                    QMessageBox::Yes | QMessageBox::No, this);
    // No is the default button, so Enter alone never deletes.
    box.setDefaultButton(QMessageBox::No);
    const widgets::KeyboardReturn keyboard(this);
    // Any answer but Yes, including closing the box, leaves the row in place.
    if (box.exec() != QMessageBox::Yes)
        return;
    try {
        // A delete reported as failed must not be committed at close.
        dtsSystems->DeleteAndCommit();
    } catch (const std::exception& e) {
        widgets::ShowMessage(FailureText("Failed do delete emulator: ", e), "Error");
    }
}

} // namespace ludora::config
