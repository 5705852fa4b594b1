#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QString>
#include <QWidget>

namespace ludora {

// What the picker shows while a long extraction holds it: the member and how
// far it has got. The event loop does not run meanwhile, so each report
// paints at once. A short extraction shows nothing, so nothing flashes.
class ExtractionProgress : public QWidget {
    Q_OBJECT
public:
    explicit ExtractionProgress(QWidget* parent);

    // Starts counting for member; hidden until the show-after time has passed.
    void Begin(const QString& member, const QColor& background, const QColor& text, const QColor& bar);
    // Bytes of the member written so far and its size (0 when unknown).
    void Report(quint64 written, quint64 size);
    void End();

    // 0..100, or -1 while the size is unknown.
    int Percent() const { return m_percent; }
    QString Member() const { return m_member; }

    static constexpr int ShowAfterMs = 500;
    // Often enough to look alive, seldom enough not to slow the writing.
    static constexpr int RepaintEveryMs = 100;
    // A fast machine writes a big member before the defaults show anything;
    // tests that must see the progress shorten them.
    void SetTimings(int showAfterMs, int repaintEveryMs) {
        m_showAfterMs = showAfterMs;
        m_repaintEveryMs = repaintEveryMs;
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_member;
    QColor m_background, m_text, m_bar;
    QElapsedTimer m_since;
    QElapsedTimer m_lastPaint;
    quint64 m_written = 0;
    int m_percent = -1;
    int m_showAfterMs = ShowAfterMs;
    int m_repaintEveryMs = RepaintEveryMs;
};

} // namespace ludora
