/*
 * Builds four tool buttons with painted glyphs. Every button click and the Home, Left, Right and
 * End keys go through BtnClick, which moves the bound dataset's current row. UpdateButtons enables
 * the buttons from the dataset's Active, Bof and Eof flags. It runs after every move and whenever
 * the dataset sends DataChanged, CurrentChanged or StateChanged. SetDataSource moves those
 * connections to the new dataset, and resizeEvent splits the width among the buttons.
 */
#include "dbcontrols/DBNavigator.h"

#include "dbcontrols/DataSource.h"
#include "shared/DataSet.h"

#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

namespace ludora::dbcontrols {

namespace {

// A triangle pointing left or right, with a bar before it for first and last.
QIcon Glyph(DBNavigator::Button button) {
    // On a 12 by 12 transparent pixmap: for First the tip lands at x 3 and the bar fills x 1 to 3,
    // so the bar touches the tip; Last mirrors this with the tip at 9 and the bar from 9 to 11.
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const bool left = button == DBNavigator::First || button == DBNavigator::Prior;
    const bool bar = button == DBNavigator::First || button == DBNavigator::Last;
    const qreal tipX = left ? 3 : 9;
    const qreal baseX = left ? 9 : 3;
    const QPointF points[] = {{baseX, 1}, {tipX, 6}, {baseX, 11}};
    painter.drawPolygon(points, 3);
    if (bar)
        painter.drawRect(QRectF(left ? 1 : 9, 1, 2, 10));
    // Painting ends before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Indexed by the Button values 0 to 3, as m_buttons is, so the hints must stay in enum order.
    static const char* const hints[] = {"First record", "Prior record", "Next record", "Last record"};
    for (int i = 0; i < int(m_buttons.size()); ++i) {
        auto* button = new QToolButton(this);
        button->setIcon(Glyph(Button(i)));
        button->setToolTip(QString::fromLatin1(hints[i]));
        // Buttons never take the focus, so it stays on the navigator and keyPressEvent receives
        // the arrow keys.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(false);
        // i is captured by value, so each button reports its own Button.
        connect(button, &QToolButton::clicked, this, [this, i] { BtnClick(Button(i)); });
        m_buttons[i] = button;
    }
    // With no dataset bound yet, all four buttons start disabled.
    UpdateButtons();
}

void DBNavigator::SetDataSource(DataSource* source) {
    m_source = source;
    // The dataset is read from the source only here.
    DataSet* dataSet = source ? source->GetDataSet() : nullptr;
    // Every connection from the old dataset is dropped first, so a former dataset no longer drives
    // the buttons. Passing the same dataset again also cannot double the connections.
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    if (m_dataSet) {
        connect(m_dataSet, &DataSet::DataChanged, this, &DBNavigator::UpdateButtons);
        connect(m_dataSet, &DataSet::CurrentChanged, this, &DBNavigator::UpdateButtons);
        connect(m_dataSet, &DataSet::StateChanged, this, &DBNavigator::UpdateButtons);
    }
    UpdateButtons();
}

void DBNavigator::BtnClick(Button button) {
    // Without an open dataset a click does nothing and the enabled state is left as it is.
    if (!m_dataSet || !m_dataSet->Active())
        return;
    switch (button) {
    case First:
        m_dataSet->First();
        break;
    case Prior:
        m_dataSet->Prior();
        break;
    case Next:
        m_dataSet->Next();
        break;
    case Last:
        m_dataSet->Last();
        break;
    }
    // Bof and Eof change without the row changing at either end.
    UpdateButtons();
}

// Where Bof() is true, First and Prior are disabled; where Eof() is true, Next and Last are. A
// closed or missing dataset disables all four.
void DBNavigator::UpdateButtons() {
    const bool active = m_dataSet && m_dataSet->Active();
    const bool up = active && !m_dataSet->Bof();
    const bool down = active && !m_dataSet->Eof();
    m_buttons[First]->setEnabled(up);
    m_buttons[Prior]->setEnabled(up);
    m_buttons[Next]->setEnabled(down);
    m_buttons[Last]->setEnabled(down);
}

void DBNavigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Equal shares of the width; the remainder goes to the first buttons.
    const int count = int(m_buttons.size());
    // Example: a width of 102 gives share 25 and extra 2, so the widths are 26, 26, 25 and 25,
    // starting at x 0, 26, 52 and 77.
    const int share = width() / count;
    const int extra = width() % count;
    int x = 0;
    for (int i = 0; i < count; ++i) {
        const int w = share + (i < extra ? 1 : 0);
        m_buttons[i]->setGeometry(x, 0, w, height());
        x += w;
    }
}

void DBNavigator::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Home:
        BtnClick(First);
        break;
    case Qt::Key_Left:
        BtnClick(Prior);
        break;
    case Qt::Key_Right:
        BtnClick(Next);
        break;
    case Qt::Key_End:
        BtnClick(Last);
        break;
    default:
        // Other keys go to QWidget, which ignores them so the parent can handle them.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace ludora::dbcontrols
