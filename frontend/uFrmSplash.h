#pragma once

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

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ludora
