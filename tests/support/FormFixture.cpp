#include "tests/support/FormFixture.h"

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
