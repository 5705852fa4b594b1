#pragma once

#include <QStyledItemDelegate>

namespace ludora {

// Rows of the games list are 25 pixels high whatever the font says. A row is
// drawn as the style draws it, but its text as one elided line: the style's
// general layout measures each text several times over, which made painting
// a page of names cost more than reading the folder. The line sits where the
// style would put it, for any font.
class GameRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace ludora
