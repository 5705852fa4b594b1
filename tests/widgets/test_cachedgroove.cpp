#include "tests/support/TestMain.h"
#include "widgets/CachedGrooveStyle.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <gtest/gtest.h>

#include <memory>

using ludora::widgets::CachedGrooveStyle;

namespace {

struct Bar {
    const char* name;
    Qt::Orientation orientation;
    QSize size;
    int value;
    QStyle::State state;
    QStyle::SubControls active;
};

QImage Drawn(const QStyle& style, const Bar& bar, const QPalette& palette) {
    QStyleOptionSlider option;
    option.palette = palette;
    option.rect = QRect(QPoint(0, 0), bar.size);
    option.orientation = bar.orientation;
    option.state = bar.state | (bar.orientation == Qt::Horizontal ? QStyle::State_Horizontal : QStyle::State_None);
    option.palette.setCurrentColorGroup(bar.state & QStyle::State_Enabled ? QPalette::Active : QPalette::Disabled);
    option.minimum = 0;
    option.maximum = 4950;
    option.pageStep = 40;
    option.singleStep = 1;
    option.sliderPosition = option.sliderValue = bar.value;
    option.subControls = QStyle::SC_All;
    option.activeSubControls = bar.active;
    // A backdrop that is not the groove's, so anything left undrawn shows.
    QImage image(bar.size, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 90));
    QPainter painter(&image);
    style.drawComplexControl(QStyle::CC_ScrollBar, &option, &painter);
    return image;
}

class CachedGrooveTest : public ::testing::Test {
protected:
    void SetUp() override { QPixmapCache::clear(); }
    const QString m_key = QApplication::style()->name();
    std::unique_ptr<QStyle> m_plain{QStyleFactory::create(m_key)};
    CachedGrooveStyle m_cached{m_key};
};

const QStyle::State Enabled = QStyle::State_Enabled | QStyle::State_Active;

TEST_F(CachedGrooveTest, BarsLookAsTheStyleDrawsThemFromTheFirstPaintOn) {
    const Bar bars[] = {
        {"tall, at the top", Qt::Vertical, {17, 700}, 0, Enabled, QStyle::SC_None},
        {"tall, in the middle", Qt::Vertical, {17, 700}, 2400, Enabled, QStyle::SC_None},
        {"tall, at the bottom", Qt::Vertical, {17, 700}, 4950, Enabled, QStyle::SC_None},
        {"slider hovered", Qt::Vertical, {17, 700}, 800, Enabled | QStyle::State_MouseOver, QStyle::SC_ScrollBarSlider},
        {"slider dragged", Qt::Vertical, {17, 700}, 800, Enabled | QStyle::State_Sunken, QStyle::SC_ScrollBarSlider},
        {"arrow pressed", Qt::Vertical, {17, 300}, 10, Enabled | QStyle::State_Sunken, QStyle::SC_ScrollBarAddLine},
        {"disabled", Qt::Vertical, {17, 300}, 0, QStyle::State_None, QStyle::SC_None},
        {"horizontal", Qt::Horizontal, {600, 17}, 1200, Enabled, QStyle::SC_None},
    };
    const QPalette palette = QApplication::palette();
    for (const Bar& bar : bars) {
        SCOPED_TRACE(bar.name);
        const QImage expected = Drawn(*m_plain, bar, palette);
        EXPECT_TRUE(Drawn(m_cached, bar, palette) == expected) << "first paint";
        EXPECT_TRUE(Drawn(m_cached, bar, palette) == expected) << "from the cache";
    }
}

TEST_F(CachedGrooveTest, AnotherPaletteOrSizeGetsItsOwnGroove) {
    const Bar tall{"tall", Qt::Vertical, {17, 700}, 100, Enabled, QStyle::SC_None};
    const Bar shorter{"shorter", Qt::Vertical, {17, 400}, 100, Enabled, QStyle::SC_None};
    QPalette dark = QApplication::palette();
    dark.setColor(QPalette::Button, QColor(40, 60, 40));
    dark.setColor(QPalette::Window, QColor(30, 30, 50));
    const QPalette light = QApplication::palette();
    ASSERT_FALSE(Drawn(*m_plain, tall, dark) == Drawn(*m_plain, tall, light)) << "the palettes look alike";

    EXPECT_TRUE(Drawn(m_cached, tall, light) == Drawn(*m_plain, tall, light));
    EXPECT_TRUE(Drawn(m_cached, tall, dark) == Drawn(*m_plain, tall, dark));
    EXPECT_TRUE(Drawn(m_cached, shorter, dark) == Drawn(*m_plain, shorter, dark));
    EXPECT_TRUE(Drawn(m_cached, tall, light) == Drawn(*m_plain, tall, light));
}

} // namespace

int main(int argc, char** argv) {
    return ludora::test::RunTestsOnXvfb(argc, argv, 1024, 768, [&] {
        QApplication app(argc, argv);
        return RUN_ALL_TESTS();
    });
}
