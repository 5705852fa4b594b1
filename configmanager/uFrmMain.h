#pragma once

#include "platform/DXInput.h"
#include "shared/DataSet.h"
#include "shared/Database.h"
#include "widgets/FormScale.h"

#include <QWidget>

#include <exception>

class QGroupBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;

namespace ludora {

class Transaction;

namespace dbcontrols {
class DataSource;
class DBCheckBox;
class DBEdit;
class DBGrid;
class DBNavigator;
} // namespace dbcontrols

namespace widgets {
class ColorBox;
}

namespace config {

// Shown once at the start to a login that may not change the configuration.
inline constexpr const char* ReadOnlyLoginText =
    "This account can only read the configuration: Save, OK and Delete will be refused.";

// The Config Manager's main window. It owns the connection and both editable
// datasets for the whole run; the emulator editor is handed dtsSystems.
class TFrmMain : public QWidget {
    Q_OBJECT
public:
    // exeFolder ends with "/": data.fdb is looked for there unless
    // LUDORA_DATABASE names another database.
    explicit TFrmMain(const QString& exeFolder, QWidget* parent = nullptr);
    ~TFrmMain() override;

    // Set when the database could not be opened and the program is to end.
    bool TerminateRequested() const { return m_terminateRequested; }

    Database DB;
    Transaction& TR;
    DataSet* dtsSystems = nullptr;
    dbcontrols::DataSource* dsSystems = nullptr;
    DataSet* dtsConfig = nullptr;
    dbcontrols::DataSource* dsConfig = nullptr;

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr; // "&Emulators"
    QWidget* TabSheet2 = nullptr; // "&General Config"
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* Label8 = nullptr;

    // "&General Config": the settings row.
    dbcontrols::DBEdit* DBEdit1 = nullptr;  // WIDTH
    dbcontrols::DBEdit* DBEdit2 = nullptr;  // HEIGHT
    dbcontrols::DBEdit* DBEdit3 = nullptr;  // JOY_ENTER
    dbcontrols::DBEdit* DBEdit4 = nullptr;  // JOY_ESC
    dbcontrols::DBEdit* DBEdit5 = nullptr;  // JOY_CLOSE
    dbcontrols::DBEdit* DBEdit6 = nullptr;  // JOY_PGUP
    dbcontrols::DBEdit* DBEdit7 = nullptr;  // JOY_PGDN
    widgets::ColorBox* ColorBox1 = nullptr; // GUI_BG_COLOR
    widgets::ColorBox* ColorBox2 = nullptr; // GUI_TITLE_FONT_COLOR
    widgets::ColorBox* ColorBox3 = nullptr; // GUI_LIST_FONT_COLOR
    dbcontrols::DBCheckBox* DBCheckBox1 = nullptr;
    QPushButton* Button4 = nullptr;

    // Joystick button capture into the focused joystick field.
    QTimer* Timer1 = nullptr;
    platform::TDXInput DXInput1;

    // "&Emulators": the rows of SYSTEMS.
    dbcontrols::DBGrid* DBGrid1 = nullptr;
    dbcontrols::DBNavigator* DBNavigator1 = nullptr;
    QPushButton* Button1 = nullptr; // add
    QPushButton* Button2 = nullptr; // modify
    QPushButton* Button3 = nullptr; // delete

    void FormCreate();
    void FormClose();
    void FormKeyDown(QKeyEvent* event);
    void Button4Click();
    void Timer1Timer();
    void Button1Click();
    void Button2Click();
    void Button3Click();

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildGeneralPage();
    void BuildEmulatorsPage();
    // Runs the editor over the pending row; a posted row is committed at once.
    void RunEmulatorEditor(const QString& caption);

    QString m_exeFolder;
    // The design's geometry made to fit the font the machine has.
    widgets::FormScale m_scale;
    bool m_terminateRequested = false;
    bool m_opened = false;
    bool m_placed = false;
};

} // namespace config
} // namespace ludora
