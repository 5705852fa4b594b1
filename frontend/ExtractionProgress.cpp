/*
 * A strip showing the progress of one member's extraction. Begin resets the member, colours and
 * timers and hides the strip. Report records bytes and percent, and only once the show-after time
 * has passed since Begin does it show the strip and paint it at once, at most once per repaint
 * interval. End hides the strip. paintEvent draws the elided member name, the amount and a bar
 * beneath them.
 */
#include "frontend/ExtractionProgress.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>

namespace ludora {

ExtractionProgress::ExtractionProgress(QWidget* parent) : QWidget(parent) {
    hide();
}

void ExtractionProgress::Begin(const QString& member, const QColor& background, const QColor& text, const QColor& bar) {
    m_member = member;
    m_background = background;
    m_text = text;
    m_bar = bar;
    m_written = 0;
    // The percent stays -1 until a report gives a known size.
    m_percent = -1;
    m_since.start();
    // Invalidated so that the first report after the show-after time paints without waiting for
    // the repaint interval.
    m_lastPaint.invalidate();
    hide();
}

void ExtractionProgress::Report(quint64 written, quint64 size) {
    m_written = written;
    // Example: 250 of 1000 bytes gives 25. The result is capped at 100 if written exceeds size,
    // and a size of 0 gives -1 instead of dividing by zero.
    m_percent = size > 0 ? static_cast<int>(std::min<quint64>(100, written * 100 / size)) : -1;
    if (m_since.elapsed() < m_showAfterMs)
        return;
    if (m_lastPaint.isValid() && m_lastPaint.elapsed() < m_repaintEveryMs)
        return;
    if (!isVisible()) {
        raise();
        show();
    }
    m_lastPaint.start();
    // repaint paints now; update would wait for the event loop, which is not running.
    repaint();
}

void ExtractionProgress::End() {
    hide();
}

void ExtractionProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    const QFontMetrics metrics(font());
    const int margin = 6;
    const QRect textArea(margin, margin, width() - 2 * margin, metrics.height());
    const QString amount = m_percent >= 0 ? QString::number(m_percent) + " %"
                                          : QLocale().formattedDataSize(static_cast<qint64>(m_written));
    painter.setPen(m_text);
    painter.drawText(textArea, Qt::AlignRight | Qt::AlignVCenter, amount);
    // The amount's width plus a margin is kept free, so the elided name stops short of the amount.
    const int amountWidth = metrics.horizontalAdvance(amount) + margin;
    painter.drawText(textArea.adjusted(0, 0, -amountWidth, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(m_member, Qt::ElideMiddle, textArea.width() - amountWidth));
    const QRect track(margin, textArea.bottom() + margin, width() - 2 * margin,
                      std::max(4, height() - textArea.bottom() - 2 * margin));
    painter.setPen(m_text);
    painter.drawRect(track.adjusted(0, 0, -1, -1));
    // The fill sits 2 px inside the frame, and its right edge is pulled in by the unfilled share.
    // Example: a track 104 wide has an inner width of 100, and at 25 % the edge moves in by 75. At
    // 0 % nothing is filled.
    if (m_percent > 0)
        painter.fillRect(track.adjusted(2, 2, -2, -2).adjusted(0, 0, -(track.width() - 4) * (100 - m_percent) / 100, 0),
                         m_bar);
}

} // namespace ludora
