#pragma once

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
class TFrmMain;

// Lists the members of a 7z set and starts the highlighted system's emulator
// with the member chosen, extracted into the scratch folder. It stays open
// for another try until Esc; it is freed when it closes, and the 7-Zip
// library with it.
class TFrmGoodMerge : public QDialog {
    Q_OBJECT
public:
    // Loads the 7-Zip library; throws (platform::SevenZipError) when it
    // cannot, and no window is made.
    explicit TFrmGoodMerge(TFrmMain* owner);
    ~TFrmGoodMerge() override;

    // The archive to list, read once when the window is shown.
    QString ArchiveFileName;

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
    TFrmMain* m_owner;
    bool m_shown = false;
    ExtractionProgress* m_progress = nullptr;
};

} // namespace ludora
