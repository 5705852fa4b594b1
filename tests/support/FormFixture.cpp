/*
 * Test helpers for checking what a shown form looks like. MessageCatcher polls the top-level
 * widgets every 20 ms, records each visible QMessageBox with its text, title, icon and CutCaptions
 * result, then accepts it. CutCaptions walks a window and its visible descendants. For each widget
 * kind, CheckWidget works out the size the text needs and the room the style gives it, and
 * CheckRoom compares the two, then follows the parent chain to see whether any parent clips the
 * aligned text. RegionHasColour looks for a colour in a screen capture.
 */
#include "tests/support/FormFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>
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
    // The timer only fires while an event loop runs, so boxes shown through a modal exec are
    // caught from inside that nested loop.
    m_timer->setInterval(20);
    QObject::connect(m_timer, &QTimer::timeout, [this] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            // The cut captions are taken before accept, while the box is still shown.
            messages.append({box->text(), box->windowTitle(), static_cast<int>(box->icon()), CutCaptions(box)});
            box->accept();
        }
    });
    m_timer->start();
}

MessageCatcher::~MessageCatcher() {
    // m_timer has no parent, so it is deleted here. That also ends the connection to the lambda
    // that captures this.
    delete m_timer;
}

namespace {

QString Describe(const QWidget* w, const QString& text) {
    // Builds a line such as QLabel status "one\ntwo", with line breaks written as \n so each
    // report stays on one line.
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), QString(text).replace('\n', "\\n"));
}

// The text needs `need` and is drawn aligned in `room` (widget coordinates):
// it must fit there, and no parent may cut that place off.
void CheckRoom(QStringList& cut, const QWidget* w, const QString& text, const QSize& need, const QRect& room,
               Qt::Alignment alignment, const QWidget* window) {
    const QString what = Describe(w, text);
    // This is a size check alone. A text of 80 x 16 in a room of 60 x 20 is reported as "needs 80
    // x 16, has 60 x 20" and is not checked for clipping.
    if (need.width() > room.width() || need.height() > room.height()) {
        cut << QStringLiteral("%1 needs %2 x %3, has %4 x %5")
                   .arg(what)
                   .arg(need.width())
                   .arg(need.height())
                   .arg(room.width())
                   .arg(room.height());
        return;
    }
    QRect place = QStyle::alignedRect(w->layoutDirection(), alignment, need, room);
    // place is held in p's coordinates. Each step checks it against p's own rect, then shifts it
    // by p's position into the parent's coordinates, and stops after the window itself has been
    // checked.
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (!p->rect().contains(place)) {
            cut << QStringLiteral("%1 at (%2, %3) %4 x %5 is cut off by %6")
                       .arg(what)
                       .arg(place.x())
                       .arg(place.y())
                       .arg(place.width())
                       .arg(place.height())
                       .arg(Describe(p, {}));
            return;
        }
        if (p == window)
            break;
        place.translate(p->pos());
    }
}

QSize TextSize(const QWidget* w, const QString& text) {
    // TextShowMnemonic measures an ampersand shortcut marker as the underline it becomes, not as a
    // character.
    return w->fontMetrics().size(Qt::TextShowMnemonic, text);
}

void CheckWidget(QStringList& cut, QWidget* w, const QWidget* window) {
    QStyle* style = w->style();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty())
            return;
        const int margin = label->margin();
        const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
        // Wrapped text is measured at the room's width with a height of 1 << 20 (1048576). Only
        // the width limits it, and the needed height comes out of the wrap.
        const QSize need = label->wordWrap() ? label->fontMetrics()
                                                   .boundingRect(QRect(0, 0, room.width(), 1 << 20),
                                                                 Qt::TextWordWrap | Qt::TextShowMnemonic,
                                                                 label->text())
                                                   .size()
                                             : TextSize(label, label->text());
        CheckRoom(cut, label, label->text(), need, room, label->alignment(), window);
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        if (box->title().isEmpty())
            return;
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.textAlignment = box->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        option.features = box->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
        option.lineWidth = 1;
        const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        // The style sizes the title's place to its text; what can cut it is
        // the box's right edge, or a control over it.
        const QRect room(label.topLeft(), QSize(box->width() - label.left(), label.height()));
        CheckRoom(cut, box, box->title(), TextSize(box, box->title()), room, Qt::AlignLeft | Qt::AlignVCenter,
                  window);
        // A control over the title hides part of it.
        for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Only direct children that are not windows, are visible in the box and overlap the
            // title's rect are counted.
            if (child->isVisibleTo(box) && !child->isWindow() && child->geometry().intersects(label))
                cut << QStringLiteral("%1 is covered by %2").arg(Describe(box, box->title()), Describe(child, {}));
        }
    } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
        const int padding = style->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            // The tab's horizontal padding is split between the two sides: with 13 pixels, 6 come
            // off the left and 7 off the right.
            const QRect room = tabs->tabRect(i).adjusted(padding / 2, 0, -(padding - padding / 2), 0);
            CheckRoom(cut, tabs, tabs->tabText(i), TextSize(tabs, tabs->tabText(i)), room, Qt::AlignCenter, window);
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text().isEmpty())
            return;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        QRect room;
        Qt::Alignment alignment = Qt::AlignCenter;
        if (qobject_cast<QCheckBox*>(button)) {
            room = style->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
            alignment = Qt::AlignLeft | Qt::AlignVCenter;
        } else if (qobject_cast<QRadioButton*>(button)) {
            room = style->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
            alignment = Qt::AlignLeft | Qt::AlignVCenter;
        } else if (qobject_cast<QPushButton*>(button)) {
            room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        } else {
            // Other buttons, such as tool buttons, get their rect less the style's default frame
            // width on each side.
            const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
            room = button->rect().adjusted(frame, frame, -frame, -frame);
        }
        CheckRoom(cut, button, button->text(), TextSize(button, button->text()), room, alignment, window);
    }
}

} // namespace

QStringList CutCaptions(QWidget* window) {
    QStringList cut;
    // The window itself is checked as well as its descendants.
    CheckWidget(cut, window, window);
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Hidden widgets and separate windows among the descendants are skipped.
        if (w->isVisibleTo(window) && !w->isWindow())
            CheckWidget(cut, w, window);
    }
    return cut;
}

bool RegionHasColour(const QRect& r, const QColor& colour) {
    // Window 0 grabs the whole desktop, so r is in screen coordinates. The scan stops at the first
    // pixel whose red, green and blue match the colour's; alpha does not count.
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y).rgb() == colour.rgb())
                return true;
    return false;
}

} // namespace ludora::test
