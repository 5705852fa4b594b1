#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

#include <memory>

class QGroupBox;
class QKeyEvent;

namespace ludora {

namespace platform {
class TSevenZip;
} // namespace platform

namespace widgets {
class ListBox;
} // namespace widgets

class ExtractionProgress;

// What the picker needs of its opener: the program's folder (ending with
// "/": the 7-Zip library is looked for there, the member goes to its
// "Temp"), and the launch settings of the highlighted system, which cannot
// change while the modal picker is open.
struct PickerSetup {
    QString exeFolder;
    QString commandLine;
    QString workingFolder;
};

// Lists the members of a 7z set and starts the highlighted system's emulator
// with the member chosen, extracted into the scratch folder. It stays open
// for another try until Esc; it is freed when it closes, and the 7-Zip
// library with it.
class TFrmGoodMerge : public QDialog {
    Q_OBJECT
public:
    // Loads the 7-Zip library; throws (platform::SevenZipError) when it
    // cannot, and no window is made.
    TFrmGoodMerge(QWidget* owner, PickerSetup setup);
    ~TFrmGoodMerge() override;

    // The archive to list, read once when the window is shown.
    QString ArchiveFileName;

    // The configured colours in place of the designed ones.
    void SetColours(const QColor& background, const QColor& titleFont, const QColor& listFont);

    QGroupBox* GroupBox1 = nullptr;
    widgets::ListBox* lstbxRoms = nullptr;
    std::unique_ptr<platform::TSevenZip> SevenZip1;

    void FormCreate();
    void FormShow();
    void FormClose();
    void FormKeyDown(QKeyEvent* event);
    void lstbxRomsDblClick();
    void lstbxRomsKeyDown(QKeyEvent* event);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_owner;
    PickerSetup m_setup;
    bool m_shown = false;
    ExtractionProgress* m_progress = nullptr;
};

} // namespace ludora
