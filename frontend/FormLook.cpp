#include "frontend/FormLook.h"

#include "widgets/FormScale.h"
#include "widgets/ListBox.h"

#include <QKeyEvent>

namespace ludora {

QFont TahomaFont(int pixelSize) {
    return widgets::DesignFont(pixelSize);
}

QFont ListFont() {
    QFont font = TahomaFont(21);
    // File names need no shaping; skipping it makes a page of rows paint in
    // about half the time. Scripts that need shaping still get it.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Active, role, colour);
    pal.setColor(QPalette::Inactive, role, colour);
    pal.setColor(QPalette::Disabled, role, colour);
    widget->setPalette(pal);
}

void SetTitleColour(QWidget* box, const QColor& colour) {
    SetColour(box, QPalette::WindowText, colour);
    SetColour(box, QPalette::Text, colour);
}

bool ListBoxKey(widgets::ListBox* list, QKeyEvent* event) {
    const int rows = list->count();
    const int current = list->currentRow();
    auto select = [list](int row) {
        list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        list->ScrollToRow(row);
    };
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        if (rows > 0)
            select(qBound(0, event->key() == Qt::Key_Left ? current - 1 : current + 1, rows - 1));
        return true;
    }
    const QString text = event->text();
    if (text.isEmpty() || !text.at(0).isPrint() ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    for (int step = 1; step <= rows; ++step) {
        const int row = (current + step + rows) % rows;
        if (list->Texts().at(row).startsWith(text.at(0), Qt::CaseInsensitive)) {
            select(row);
            break;
        }
    }
    return true;
}

} // namespace ludora
