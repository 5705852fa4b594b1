#pragma once

#include "shared/KnownEmulators.h"
#include "widgets/FormScale.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QFileDialog;
class QGroupBox;
class QListWidget;
class QPushButton;
class QToolButton;

namespace ludora {
class DataSet;
namespace dbcontrols {
class DataSource;
class DBCheckBox;
class DBEdit;
} // namespace dbcontrols
} // namespace ludora

namespace ludora::config {

// The emulator editor. It edits the current row of the main window's
// dtsSystems in place, which the caller has put in insert or edit state;
// OK posts it, every other way out cancels it. Made anew for each use.
class TFrmManEmulator : public QDialog {
    Q_OBJECT
public:
    TFrmManEmulator(DataSet* systems, QWidget* parent = nullptr);
    ~TFrmManEmulator() override;

    dbcontrols::DataSource* dsSystems = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    dbcontrols::DBEdit* DBEdit1 = nullptr; // DISPLAYNAME
    dbcontrols::DBEdit* DBEdit2 = nullptr; // COMMANDLINE
    dbcontrols::DBEdit* DBEdit3 = nullptr; // WORKINGDIR
    dbcontrols::DBEdit* DBEdit4 = nullptr; // ROMFOLDER
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    dbcontrols::DBCheckBox* DBCheckBox1 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    // "&Known...": fills the command line, masks and close way from a known emulator.
    QPushButton* Button5 = nullptr;
    QFileDialog* OpenDialog1 = nullptr;
    // What "&Known..." lists; this machine's when unset.
    std::function<QList<KnownEmulatorMatch>()> FindKnown;

    void FormCreate();
    void FormClose();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();

    // The entries of a stored extension list: ";" counts as a line break,
    // lines end at CR, LF or CR LF, a final break adds no entry.
    static QStringList SplitExtensionList(const QString& text);
    // Each entry followed by CR and ";", the way readers of both programs expect.
    static QString JoinExtensionList(const QStringList& entries);

    void done(int result) override;
    void setVisible(bool visible) override;

private:
    void BuildControls();
    void PickFolder(const char* fieldName);

    DataSet* m_systems;
    bool m_closed = false;
    bool m_placed = false;
    // The design's geometry made to fit the font the machine has.
    widgets::FormScale m_scale;
};

} // namespace ludora::config
