#include "frontend/GameRowDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

namespace ludora {

QSize GameRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 25);
}

void GameRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    painter->save();
    painter->setClipRect(opt.rect);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    const bool selected = opt.state & QStyle::State_Selected;
    painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);

    // One line laid out as the style lays out its text, so that its height,
    // and with it the line's place in the row, is the style's to the pixel:
    // a general text draw centres a fractional height and may land one pixel
    // off with some fonts.
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(opt.direction);
    textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
    QTextLayout layout(opt.text, opt.font);
    layout.setTextOption(textOption);
    qreal height = 0;
    const auto layOut = [&] {
        layout.beginLayout();
        QTextLine line = layout.createLine();
        qreal natural = 0;
        if (line.isValid()) {
            line.setLineWidth(textRect.width());
            line.setPosition(QPointF(0, 0));
            height = line.height();
            natural = line.naturalTextWidth();
        }
        layout.endLayout();
        return natural;
    };
    // Elided only when the line itself does not fit, as the style decides.
    if (layOut() > textRect.width()) {
        layout.setText(opt.fontMetrics.elidedText(opt.text, opt.textElideMode, textRect.width()));
        layOut();
    }
    const QRect layoutRect = QStyle::alignedRect(opt.direction, opt.displayAlignment,
                                                 QSize(textRect.width(), int(height)), textRect);
    layout.draw(painter, QPointF(textRect.x(), layoutRect.y()));

    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(opt);
        focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, widget);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        focus.backgroundColor = opt.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    painter->restore();
}

} // namespace ludora
