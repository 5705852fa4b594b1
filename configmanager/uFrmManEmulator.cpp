/*
 * Edits one SYSTEMS row in a modal dialog. The edits and the check box are bound to the dataset
 * handed in, while the ROM extension list is a plain list, filled from the joined field in
 * FormCreate and written back only by OK. TFrmMain puts the row into Edit or Insert beforehand. OK
 * checks the four required edits, writes the extensions and folders into the row, then posts and
 * commits it, and every way out passes through done, which cancels a row that is still pending.
 * The '...' buttons and Known write picked paths or a catalogue entry straight into the row's
 * fields.
 */
#include "configmanager/uFrmManEmulator.h"

#include "configmanager/uBrowseForFolder.h"
#include "configmanager/uFrmKnownEmulators.h"
#include "dbcontrols/DBCheckBox.h"
#include "dbcontrols/DBEdit.h"
#include "dbcontrols/DataSource.h"
#include "shared/ConfigStore.h"
#include "shared/DataSet.h"
#include "shared/DbError.h"
#include "widgets/FormScale.h"
#include "widgets/KeyboardReturn.h"
#include "widgets/MessageBox.h"
#include "widgets/WindowPlacement.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QToolButton>

#include <algorithm>
#include <iterator>

namespace ludora::config {

namespace {

// The proxy compares the dialog's selected filter with this exact text, so it has to stay
// identical to the string given to setNameFilters.
const QString ExecutableFilter = QStringLiteral("Executable Files (*)");
const QString AllFilesFilter = QStringLiteral("All Files (*)");

// Programs carry no extension here, so the executable filter goes by the
// permission bit instead of a name pattern.
class ExecutableProxy : public QSortFilterProxyModel {
public:
    explicit ExecutableProxy(QFileDialog* dialog) : QSortFilterProxyModel(dialog), m_dialog(dialog) {
        // Choosing another filter in the dialog reruns filterAcceptsRow over the listed rows.
        connect(dialog, &QFileDialog::filterSelected, this, [this] { invalidateFilter(); });
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        // With All Files selected, every row is kept.
        if (m_dialog->selectedNameFilter() != ExecutableFilter)
            return true;
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        // If the source is not a file system model, nothing is filtered out.
        if (!files)
            return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        // Folders always stay, so the user can still move through them while only executables are
        // listed.
        return info.isDir() || info.isExecutable();
    }

private:
    // The dialog is this proxy's parent, so the pointer stays valid for as long as the proxy
    // exists.
    QFileDialog* m_dialog;
};

// Blanks and control characters, as the validations count them.
QString TrimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Example: "\t ab c \n" trims to "ab c"; blanks inside are kept, and text made only of blanks
    // becomes empty.
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

// Breaks text at blanks so each line fits width; the check box draws the lines.
QString WordWrapped(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    QString line;
    // Words are added greedily while the line still fits. A word wider than width starts a line of
    // its own and is never broken. Example: if "Close emulator using" fits but adding "WM_CLOSE"
    // does not, the first line ends after "using".
    for (const QString& word : text.split(' ')) {
        const QString candidate = line.isEmpty() ? word : line + ' ' + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(candidate) > width) {
            lines.append(line);
            line = word;
        } else {
            line = candidate;
        }
    }
    lines.append(line);
    return lines.join('\n');
}

QLabel* AddLabel(QWidget* parent, const QString& text, QPoint place) {
    auto* label = new QLabel(text, parent);
    // adjustSize gives the label the size its text needs, since the design fixes only the top-left
    // corner.
    label->move(place);
    label->adjustSize();
    return label;
}

} // namespace

TFrmManEmulator::TFrmManEmulator(DataSet* systems, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_systems(systems) {
    setFont(widgets::DesignFont(11));
    m_scale = widgets::FormScale::For(font());
    setFixedSize(m_scale.Size(378, 333));
    // The data source has to exist before BuildControls, which binds every edit and the check box
    // to it; FormCreate then reads the row those controls show.
    dsSystems = new dbcontrols::DataSource(systems, this);
    BuildControls();
    FormCreate();
}

TFrmManEmulator::~TFrmManEmulator() = default;

void TFrmManEmulator::setVisible(bool visible) {
    // Placed when first shown, when a window manager can tell its frame.
    if (visible && !m_placed) {
        m_placed = true;
        widgets::CentreOnScreen(this);
    }
    QDialog::setVisible(visible);
}

void TFrmManEmulator::BuildControls() {
    GroupBox1 = new QGroupBox("Emulator Config:", this);
    GroupBox1->setGeometry(m_scale.Rect(0, 0, 377, 297));

    auto edit = [this](const char* field, int top, int width) {
        auto* e = new dbcontrols::DBEdit(GroupBox1);
        e->setGeometry(m_scale.Rect(8, top, width, 21));
        e->SetDataSource(dsSystems, QString::fromLatin1(field));
        return e;
    };
    auto speedButton = [this](int top) {
        auto* b = new QToolButton(GroupBox1);
        b->setText("...");
        b->setAutoRaise(true);
        // NoFocus keeps the '...' buttons out of the tab chain, which runs only through the
        // controls listed in order below.
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(m_scale.Rect(349, top, 23, 22));
        return b;
    };

    AddLabel(GroupBox1, "Display Name (Ex.: Super NES):", m_scale.Point(8, 16));
    DBEdit1 = edit(ColumnOf(&SystemSettings::displayName), 32, 249);
    AddLabel(GroupBox1, "Emulator Command Line (put additional flags after executable name):", m_scale.Point(8, 56));
    DBEdit2 = edit(ColumnOf(&SystemSettings::commandLine), 72, 337);
    SpeedButton3 = speedButton(72);
    AddLabel(GroupBox1, "Emulator Working Directory:", m_scale.Point(8, 96));
    DBEdit3 = edit(ColumnOf(&SystemSettings::workingDir), 112, 337);
    SpeedButton1 = speedButton(112);
    AddLabel(GroupBox1, "ROMs Folder:", m_scale.Point(8, 136));
    DBEdit4 = edit(ColumnOf(&SystemSettings::romFolder), 152, 337);
    SpeedButton2 = speedButton(152);
    AddLabel(GroupBox1, "ROMs Extensions (*.7z is supported by default [GoodMerge]):", m_scale.Point(8, 176));

    ListBox1 = new QListWidget(GroupBox1);
    ListBox1->setGeometry(m_scale.Rect(8, 192, 145, 97));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Sorting stays off so the extensions keep the field's order when OK joins them back.
    ListBox1->setSortingEnabled(false);

    Button1 = new QPushButton("&Add Extension", GroupBox1);
    Button1->setGeometry(m_scale.Rect(160, 192, 113, 25));
    Button2 = new QPushButton("&Delete Extension", GroupBox1);
    Button2->setGeometry(m_scale.Rect(160, 224, 113, 25));

    const QString checkCaption = QStringLiteral("Close emulator using WM_CLOSE (Recommended)");
    DBCheckBox1 = new dbcontrols::DBCheckBox(checkCaption, GroupBox1);
    const QRect checkPlace = m_scale.Rect(160, 264, 209, 25);
    DBCheckBox1->setGeometry(checkPlace);
    // Room left beside the box itself, which a check box does not wrap into.
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, DBCheckBox1) +
                          style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, DBCheckBox1);
    // The caption is wrapped by hand to the width left beside the indicator, less a 2-pixel
    // margin.
    DBCheckBox1->setText(WordWrapped(checkCaption, DBCheckBox1->fontMetrics(), checkPlace.width() - indicator - 2));
    // Two lines of most fonts are a little taller than the design's 25 pixels;
    // the group box has room below.
    const int textHeight = DBCheckBox1->fontMetrics().size(0, DBCheckBox1->text()).height();
    DBCheckBox1->resize(checkPlace.width(), std::max(checkPlace.height(), textHeight));
    DBCheckBox1->SetDataSource(dsSystems, ColumnOf(&SystemSettings::closeUsingWmClose));

    Button3 = new QPushButton("&OK", this);
    Button3->setGeometry(m_scale.Rect(103, 304, 75, 25));
    Button3->setDefault(true);
    Button4 = new QPushButton("&Close", this);
    Button4->setGeometry(m_scale.Rect(199, 304, 75, 25));
    // In the room beside the display name, over the command line it fills.
    Button5 = new QPushButton("&Known...", GroupBox1);
    Button5->setGeometry(m_scale.Rect(297, 30, 75, 23));

    // order and names run in parallel. Chaining consecutive pairs makes Tab go from the display
    // name to the command line, then to Known, then down to Close.
    QWidget* const order[] = {DBEdit1, DBEdit2, Button5,     DBEdit3, DBEdit4, ListBox1,
                              Button1, Button2, DBCheckBox1, Button3, Button4};
    const char* const names[] = {"DBEdit1", "DBEdit2", "Button5",     "DBEdit3", "DBEdit4", "ListBox1",
                                 "Button1", "Button2", "DBCheckBox1", "Button3", "Button4"};
    for (int i = 0; i < int(std::size(order)); ++i) {
        order[i]->setObjectName(names[i]);
        if (i > 0)
            setTabOrder(order[i - 1], order[i]);
    }
    GroupBox1->setObjectName("GroupBox1");
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton2->setObjectName("SpeedButton2");
    SpeedButton3->setObjectName("SpeedButton3");
    // The first field has the focus when the editor shows.
    DBEdit1->setFocus();

    // Qt's own dialog is needed here, because the executable filter works through setProxyModel on
    // its file list.
    OpenDialog1 = new QFileDialog(this, "Select emulator executable file:");
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setNameFilters({ExecutableFilter, AllFilesFilter});
    OpenDialog1->setProxyModel(new ExecutableProxy(OpenDialog1));

    connect(Button1, &QPushButton::clicked, this, &TFrmManEmulator::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFrmManEmulator::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TFrmManEmulator::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TFrmManEmulator::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TFrmManEmulator::Button5Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TFrmManEmulator::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TFrmManEmulator::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TFrmManEmulator::SpeedButton3Click);
}

// Thin wrappers over the shared ludora functions, so the editor splits and joins the field the
// same way the rest of the program does.
QStringList TFrmManEmulator::SplitExtensionList(const QString& text) {
    return ludora::SplitExtensionList(text);
}

QString TFrmManEmulator::JoinExtensionList(const QStringList& entries) {
    return ludora::JoinExtensionList(entries);
}

void TFrmManEmulator::FormCreate() {
    ListBox1->clear();
    // With no dataset, or a closed one, the list is left empty.
    if (!m_systems || !m_systems->Active())
        return;
    ListBox1->addItems(SplitExtensionList(m_systems->FieldByName(ColumnOf(&SystemSettings::romExtensions)).AsString()));
}

void TFrmManEmulator::Button1Click() {
    bool ok = false;
    const widgets::KeyboardReturn keyboard(this);
    const QString text =
        QInputDialog::getText(this, "Insert ROM extension", "Extension:", QLineEdit::Normal, QString(), &ok);
    // A cancelled prompt or empty text adds nothing; an extension already in the list can be added
    // again.
    if (ok && !text.isEmpty())
        ListBox1->addItem(text);
}

void TFrmManEmulator::Button2Click() {
    const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
    // takeItem hands the item back to the caller, so it is deleted here; with no selection nothing
    // happens.
    if (!selected.isEmpty())
        delete ListBox1->takeItem(ListBox1->row(selected.first()));
}

void TFrmManEmulator::Button3Click() {
    struct Required {
        dbcontrols::DBEdit* edit;
        const char* message;
    };
    // Checked in this order: the first field that is blank by TrimBlanks is reported and given
    // focus, and OK stops there with the row still pending.
    const Required required[] = {
        {DBEdit1, "You must specify a Display Name"},
        {DBEdit2, "You must specify an Emulator Command Line"},
        {DBEdit3, "You must specify a Working Directory"},
        {DBEdit4, "You must specify the ROMs Folder"},
    };
    for (const Required& r : required) {
        if (TrimBlanks(r.edit->text()).isEmpty()) {
            widgets::ShowMessage(QString::fromLatin1(r.message), "Message");
            r.edit->setFocus(Qt::OtherFocusReason);
            return;
        }
    }

    try {
        QStringList entries;
        // The list's current order is joined into the extensions field, replacing whatever the
        // field held.
        for (int i = 0; i < ListBox1->count(); ++i)
            entries.append(ListBox1->item(i)->text());
        m_systems->FieldByName(ColumnOf(&SystemSettings::romExtensions)).SetAsString(JoinExtensionList(entries));
        for (dbcontrols::DBEdit* e : {DBEdit3, DBEdit4}) {
            // Both folders are stored ending with '/', and setModified marks the changed text as
            // edited, as typing would, before UpdateRecord. Example: /roms/snes becomes
            // /roms/snes/.
            if (!e->text().endsWith('/')) {
                e->setText(e->text() + '/');
                e->setModified(true);
            }
        }
        // Text still in the edits is taken into the row before PostAndCommit.
        for (dbcontrols::DBEdit* e : {DBEdit1, DBEdit2, DBEdit3, DBEdit4})
            e->UpdateRecord();
        m_systems->PostAndCommit();
    } catch (const std::exception& e) {
        // A failure shows the message and leaves the dialog open with the row pending, so OK can
        // be tried again.
        widgets::ShowMessage(FailureText("Failed to insert/update emulator: ", e), "Error");
        return;
    }
    // accept reaches done, whose FormClose cancels the row only if it is still in Edit or Insert.
    accept();
}

void TFrmManEmulator::Button4Click() {
    close();
}

void TFrmManEmulator::Button5Click() {
    const QList<KnownEmulatorMatch> matches =
        FindKnown ? FindKnown() : FindKnownEmulators(KnownEmulatorCatalogue(), EmulatorSearchPlaces::FromEnvironment());
    std::optional<KnownEmulatorMatch> chosen;
    {
        const widgets::KeyboardReturn keyboard(this);
        // The list dialog lives only inside this block, and the chosen match is copied out before
        // the block ends.
        TFrmKnownEmulators list(matches, this);
        if (list.exec() == QDialog::Accepted)
            chosen = list.Chosen();
    }
    if (!chosen)
        return;
    // Written into the row as the pickers do; the edits show it at once.
    m_systems->FieldByName(ColumnOf(&SystemSettings::commandLine)).SetAsString(chosen->commandLine);
    m_systems->FieldByName(ColumnOf(&SystemSettings::closeUsingWmClose))
        .SetAsInteger(chosen->entry.closeUsingWmClose ? 1 : 0);
    // A display name already typed is kept; the entry's name fills it only when it is blank.
    if (TrimBlanks(DBEdit1->text()).isEmpty())
        m_systems->FieldByName(ColumnOf(&SystemSettings::displayName)).SetAsString(chosen->entry.name);
    // The extension list is replaced by the entry's masks, not merged with them.
    ListBox1->clear();
    ListBox1->addItems(chosen->entry.masks);
}

void TFrmManEmulator::done(int result) {
    // Every way out comes here: OK, Close, Esc and the caption bar.
    FormClose();
    QDialog::done(result);
}

void TFrmManEmulator::FormClose() {
    // Later calls return here, so the row is cancelled at most once.
    if (m_closed)
        return;
    m_closed = true;
    // Only a row still in Edit or Insert is cancelled; any other state is left alone.
    if (m_systems && (m_systems->State() == DataSetState::Edit || m_systems->State() == DataSetState::Insert))
        m_systems->Cancel();
}

void TFrmManEmulator::SpeedButton3Click() {
    const widgets::KeyboardReturn keyboard(this);
    // A cancelled dialog or an empty selection leaves the row unchanged.
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
        return;
    const QString path = OpenDialog1->selectedFiles().first();
    // Blanks split the command line into words when it is started.
    const bool blanks = path.contains(' ') || path.contains('\t');
    // Example: /opt/my emu/run is stored as "/opt/my emu/run", and /opt/my emu/ goes into the
    // working directory.
    m_systems->FieldByName(ColumnOf(&SystemSettings::commandLine)).SetAsString(blanks ? '"' + path + '"' : path);
    // absolutePath drops the file name, and the trailing '/' is added here the same way OK adds
    // it.
    QString folder = QFileInfo(path).absolutePath();
    if (!folder.endsWith('/'))
        folder += '/';
    m_systems->FieldByName(ColumnOf(&SystemSettings::workingDir)).SetAsString(folder);
}

void TFrmManEmulator::PickFolder(const char* fieldName) {
    const QString folder = BrowseForFolder(this, "Select Folder:");
    // An empty result means nothing was chosen, so the field keeps its value; the trailing '/' is
    // added only when OK is pressed.
    if (!folder.isEmpty())
        m_systems->FieldByName(QString::fromLatin1(fieldName)).SetAsString(folder);
}

void TFrmManEmulator::SpeedButton1Click() {
    PickFolder(ColumnOf(&SystemSettings::workingDir));
}

void TFrmManEmulator::SpeedButton2Click() {
    PickFolder(ColumnOf(&SystemSettings::romFolder));
}

} // namespace ludora::config
