#pragma once

#include <QRect>
#include <QWidget>

namespace ludora {

// Start-up picture shown while the front end gets ready; no logic.
//
// One widget that paints its panel, picture and labels itself: a child
// widget shown with it would ask for the accessibility bridge before the
// window is mapped, and that waits on the session bus.
class TFrmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TFrmSplash(QWidget* parent = nullptr);

    // The form's parts, where it paints them: the panel with its two bevels,
    // the picture inside them, and the two labels over the picture.
    const QRect Panel1;
    const QRect Image1;
    const QRect Label1;
    const QRect Label2;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ludora
