// The yardstick of bench_splash: a Qt Widgets program that shows nothing but
// a frameless 404 x 304 window, as the splash is, and ends a second after it
// is painted (the benchmark, done with it once it is mapped, ends it sooner).

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace {

class BareWindow : public QWidget {
public:
    BareWindow() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
        setWindowTitle("BareWindow");
        setFixedSize(404, 304);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        // Not at once: the benchmark still reads the window's owner and title.
        QTimer::singleShot(1000, qApp, &QCoreApplication::quit);
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    BareWindow window;
    window.show();
    return app.exec();
}
