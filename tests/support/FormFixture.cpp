#include "tests/support/FormFixture.h"

#include "shared/ConfigStore.h"
#include "shared/DataSet.h"
#include "shared/Database.h"
#include "shared/DbSchema.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QTimer>

namespace ludora::test {

void MakeDatabase(const QString& path, const std::optional<ConfigRow>& config, const QList<SystemRow>& systems) {
    CreateConfigDatabase(path);
    Database db;
    db.SetDatabaseName(path);
    db.Open();
    DataSet sys(db);
    SetUpSystemsDataSet(sys, ConfigAccess::ReadWrite);
    sys.Open();
    for (const SystemRow& row : systems) {
        sys.Insert();
        sys.FieldByName("DISPLAYNAME").SetAsString(row.displayName);
        sys.FieldByName("ROMEXTENSIONS").SetAsString(row.romExtensions);
        sys.FieldByName("COMMANDLINE").SetAsString(row.commandLine);
        sys.FieldByName("WORKINGDIR").SetAsString(row.workingDir);
        sys.FieldByName("ROMFOLDER").SetAsString(row.romFolder);
        if (row.closeUsingWmClose)
            sys.FieldByName("CLOSE_USING_WM_CLOSE").SetAsInteger(*row.closeUsingWmClose);
        else
            sys.FieldByName("CLOSE_USING_WM_CLOSE").Clear();
        sys.Post();
    }
    if (config) {
        DataSet cfg(db);
        SetUpConfigDataSet(cfg, ConfigAccess::ReadWrite);
        cfg.Open();
        cfg.Insert();
        for (const auto& [column, value] : {std::pair{"WIDTH", config->width}, std::pair{"HEIGHT", config->height}}) {
            if (value)
                cfg.FieldByName(column).SetAsInteger(*value);
            else
                cfg.FieldByName(column).Clear();
        }
        if (config->disableMouseCursor)
            cfg.FieldByName("DISABLE_MOUSE_CURSOR").SetAsInteger(*config->disableMouseCursor);
        cfg.FieldByName("GUI_TITLE_FONT_COLOR").SetAsInteger(config->titleFontColor);
        cfg.FieldByName("GUI_LIST_FONT_COLOR").SetAsInteger(config->listFontColor);
        cfg.FieldByName("GUI_BG_COLOR").SetAsInteger(config->bgColor);
        const std::pair<const char*, std::optional<qint32>> joystick[] = {
            {"JOY_ENTER", config->joyEnter}, {"JOY_ESC", config->joyEsc},     {"JOY_PGUP", config->joyPgUp},
            {"JOY_PGDN", config->joyPgDn},   {"JOY_CLOSE", config->joyClose},
        };
        for (const auto& [column, value] : joystick) {
            if (value)
                cfg.FieldByName(column).SetAsInteger(*value);
        }
        cfg.Post();
    }
    db.Close();
}

MessageCatcher::MessageCatcher() : m_timer(new QTimer) {
    m_timer->setInterval(20);
    QObject::connect(m_timer, &QTimer::timeout, [this] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            messages.append({box->text(), box->windowTitle(), static_cast<int>(box->icon())});
            box->accept();
        }
    });
    m_timer->start();
}

MessageCatcher::~MessageCatcher() {
    delete m_timer;
}

void MakeFiles(const QString& root, const QStringList& names) {
    QDir dir(root);
    for (const QString& name : names) {
        if (name.endsWith('/')) {
            dir.mkpath(name);
            continue;
        }
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            ADD_FAILURE() << "cannot create " << name.toStdString();
    }
}

bool RegionHasColour(const QRect& r, const QColor& colour) {
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y).rgb() == colour.rgb())
                return true;
    return false;
}

} // namespace ludora::test
