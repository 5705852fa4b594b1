#pragma once

#include <QWidget>

class QLabel;

namespace ludora {

// Start-up picture shown while the front end gets ready; no logic.
class TFrmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TFrmSplash(QWidget* parent = nullptr);

    QWidget* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;

    // The 400 x 300 picture, as the build drew it (SplashArt.h).
    static QPixmap SplashPicture();
};

} // namespace ludora
