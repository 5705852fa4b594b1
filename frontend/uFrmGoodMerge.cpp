#include "frontend/uFrmGoodMerge.h"

#include "frontend/EmulatorLaunch.h"
#include "frontend/ExtractionProgress.h"
#include "frontend/FormLook.h"
#include "platform/SevenZip.h"
#include "platform/TerminationSignals.h"
#include "widgets/ListBox.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QTimer>

#include <malloc.h>

namespace ludora {

namespace {

// Why an extracted member is not handed to the emulator, for the log.
QString WhyNotStarted(const QString& temp, bool extracted, const QString& archive) {
    if (QFileInfo(temp).isSymLink())
        return QString("%1 is a link, not a folder of its own: nothing is written or run through it").arg(temp);
    if (extracted)
        return "what was extracted there was replaced, or is reached through a link: it is not run";
    return QString("it could not be extracted from \"%1\"").arg(archive);
}

} // namespace

TFrmGoodMerge::TFrmGoodMerge(QWidget* owner, PickerSetup setup)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), m_owner(owner), m_setup(std::move(setup)) {
    setWindowTitle("Select ROM");
    setModal(true);
    resize(624, 331);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    setAutoFillBackground(true);
    SetColour(this, QPalette::Window, QColor(0x80, 0x80, 0x80));

    GroupBox1 = MakeListGroup(this, "Select ROM from 7z file:", QRect(0, 0, 617, 305));
    lstbxRoms = new widgets::ListBox(GroupBox1);
    StyleList(lstbxRoms);
    GroupBox1->layout()->addWidget(lstbxRoms);
    lstbxRoms->installEventFilter(this);
    connect(lstbxRoms, &QAbstractItemView::doubleClicked, this, [this] { lstbxRomsDblClick(); });
    lstbxRoms->setFocus();
    // Over the lower part of the list, where the chosen member is seldom.
    m_progress = new ExtractionProgress(GroupBox1);
    m_progress->setFont(lstbxRoms->font());
    const int progressHeight = QFontMetrics(lstbxRoms->font()).height() + 28;
    m_progress->setGeometry(8, GroupBox1->height() - progressHeight - 8, GroupBox1->width() - 16, progressHeight);
    // The application ending closes the picker with the main window.
    owner->installEventFilter(this);

    FormCreate();
}

TFrmGoodMerge::~TFrmGoodMerge() {
    // A large set's names, its list and the library's tables are freed from
    // the middle of the heap, where the allocator would keep them for good,
    // growing with every open; once they are all gone (the list box and the
    // library go after this body), the free pages go back to the system.
    QTimer::singleShot(0, [] { malloc_trim(0); });
}

void TFrmGoodMerge::SetColours(const QColor& background, const QColor& titleFont, const QColor& listFont) {
    ColourListGroup(GroupBox1, lstbxRoms, background, titleFont, listFont);
    SetColour(this, QPalette::Window, background);
}

void TFrmGoodMerge::FormCreate() {
    SevenZip1 = std::make_unique<platform::TSevenZip>(platform::TSevenZip::LibraryCandidates(m_setup.exeFolder));
    SevenZip1->ExtrBaseDir = m_setup.exeFolder + "Temp";
    SevenZip1->ExtractOptions |= platform::TSevenZip::ExtractOverwrite;
    // The extraction holds the GUI thread: a request to end must cut it short.
    SevenZip1->ShouldAbort = [] { return platform::TerminationSignals::Requested(); };
}

void TFrmGoodMerge::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TFrmGoodMerge::FormShow() {
    SevenZip1->SZFileName = ArchiveFileName;
    SevenZip1->List();
    lstbxRoms->SetItems(std::move(SevenZip1->Files));
    SevenZip1->Files.clear();
    if (lstbxRoms->count() > 0)
        lstbxRoms->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
}

void TFrmGoodMerge::closeEvent(QCloseEvent* event) {
    FormClose();
    QDialog::closeEvent(event);
}

void TFrmGoodMerge::FormClose() {
    setAttribute(Qt::WA_DeleteOnClose);
}

void TFrmGoodMerge::FormKeyDown(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        close();
}

void TFrmGoodMerge::lstbxRomsKeyDown(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        lstbxRomsDblClick();
}

bool TFrmGoodMerge::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_owner && event->type() == QEvent::Hide && isVisible())
        close();
    if (watched == lstbxRoms && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The window sees every key before the list does.
        FormKeyDown(key);
        if (key->key() == Qt::Key_Escape)
            return true;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            lstbxRomsKeyDown(key);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmGoodMerge::lstbxRomsDblClick() {
    // Nothing is extracted while an emulator runs: no other may start.
    if (EmulatorBusy() || lstbxRoms->count() == 0)
        return;
    const int row = lstbxRoms->currentRow();
    if (row < 0)
        return;
    const QString entry = lstbxRoms->Text(row);
    SevenZip1->Files = {QString::number(row)};
    // The colours are the opener's, set after this window was made.
    m_progress->Begin(entry, lstbxRoms->palette().color(QPalette::Base), lstbxRoms->palette().color(QPalette::Text),
                      GroupBox1->palette().color(QPalette::WindowText));
    SevenZip1->Progress = [this](quint64 written, quint64 size) { m_progress->Report(written, size); };
    const bool extracted = SevenZip1->Extract(false);
    SevenZip1->Progress = nullptr;
    m_progress->End();
    SevenZip1->Files.clear();
    // Nothing is shown, but a file that is not there (or a run that is
    // ending) is never handed to the emulator; nor is a path that no longer
    // names what was written (Temp swapped for a link meanwhile). The log
    // says why, where the owner looks when a game does not start.
    if (platform::TerminationSignals::Requested())
        return;
    QString folder = SevenZip1->ExtrBaseDir;
    if (!folder.endsWith('/'))
        folder += '/';
    const LaunchCommand command{m_setup.commandLine, folder + entry};
    if (!extracted || !SevenZip1->StillWritten(entry)) {
        LogFailedStart(command, m_setup.workingFolder,
                       WhyNotStarted(SevenZip1->ExtrBaseDir, extracted, ArchiveFileName));
        return;
    }

    // The keyboard is the emulator's once its window shows.
    StartEmulator(command, m_setup.workingFolder);
}

} // namespace ludora
