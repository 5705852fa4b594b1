/*
 * Checks that CachedGrooveStyle paints scroll bars pixel for pixel as the plain style of the same
 * name does, and that it passes palettes to the wrapped style so its pixmap cache can be reused.
 * Drawn builds one QStyleOptionSlider from a Bar and paints it over a coloured backdrop. The
 * fixture pairs a plain style from QStyleFactory with a CachedGrooveStyle made from the same key,
 * and clears QPixmapCache before each test so no groove survives from an earlier one. Each bar
 * goes through the cached style twice, so both the first paint and the cached one are compared
 * with the plain image. PaletteRecorder sits under a CachedGrooveStyle and records every palette
 * identity it receives, so a test can count how many distinct palettes reached the wrapped style.
 */
#include "tests/support/TestMain.h"
#include "widgets/CachedGrooveStyle.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleFactory>
#include <QProxyStyle>
#include <QSet>
#include <QStyleOptionSlider>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using ludora::widgets::CachedGrooveStyle;

namespace {

// One scroll bar case: a trace label, the orientation, the pixel size, a slider value within the 0
// to 4950 range that Drawn sets, the state flags, and the sub-control shown as hovered or pressed.
struct Bar {
    const char* name;
    Qt::Orientation orientation;
    QSize size;
    int value;
    QStyle::State state;
    QStyle::SubControls active;
};

// Renders one bar with the given style into a fresh image of the bar's size and returns it, so two
// styles' results can be compared with QImage ==. Every option field not taken from bar or palette
// is fixed, so only the style and these inputs can make two images differ.
QImage Drawn(const QStyle& style, const Bar& bar, const QPalette& palette) {
    QStyleOptionSlider option;
    option.palette = palette;
    option.rect = QRect(QPoint(0, 0), bar.size);
    option.orientation = bar.orientation;
    // The orientation is given both as the field and as the State_Horizontal flag, so a style that
    // reads either one sees the same bar.
    option.state = bar.state | (bar.orientation == Qt::Horizontal ? QStyle::State_Horizontal : QStyle::State_None);
    // A bar without State_Enabled, such as the "disabled" case, is drawn from the Disabled colour
    // group; all others use Active.
    option.palette.setCurrentColorGroup(bar.state & QStyle::State_Enabled ? QPalette::Active : QPalette::Disabled);
    option.minimum = 0;
    option.maximum = 4950;
    option.pageStep = 40;
    option.singleStep = 1;
    // Position and value are equal, so the slider is drawn where the value puts it and not at some
    // other drag position.
    option.sliderPosition = option.sliderValue = bar.value;
    option.subControls = QStyle::SC_All;
    option.activeSubControls = bar.active;
    // A backdrop that is not the groove's, so anything left undrawn shows.
    QImage image(bar.size, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 90));
    QPainter painter(&image);
    // No widget is passed, so the style has only the option to go by.
    style.drawComplexControl(QStyle::CC_ScrollBar, &option, &painter);
    return image;
}

class CachedGrooveTest : public ::testing::Test {
protected:
    // Emptying the global pixmap cache makes the first Drawn through m_cached in each test a real
    // first paint, not a hit on a groove left by an earlier test.
    void SetUp() override { QPixmapCache::clear(); }
    // Declared before m_plain and m_cached, so it is initialised first and both styles are built
    // from the name of the application's current style.
    const QString m_key = QApplication::style()->name();
    std::unique_ptr<QStyle> m_plain{QStyleFactory::create(m_key)};
    CachedGrooveStyle m_cached{m_key};
};

// The state of a usable bar in an active window; some cases add MouseOver or Sunken to it.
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
        // The plain style's image is the reference, and the cached style is then drawn twice with
        // the same inputs.
        const QImage expected = Drawn(*m_plain, bar, palette);
        EXPECT_TRUE(Drawn(m_cached, bar, palette) == expected) << "first paint";
        // The second draw of the same bar with the same palette is expected to come from the cache
        // and still match.
        EXPECT_TRUE(Drawn(m_cached, bar, palette) == expected) << "from the cache";
    }
}

// A groove cached for one palette or size must not be reused for another: light, dark, a shorter
// bar, then light again, each compared with the plain style.
TEST_F(CachedGrooveTest, AnotherPaletteOrSizeGetsItsOwnGroove) {
    const Bar tall{"tall", Qt::Vertical, {17, 700}, 100, Enabled, QStyle::SC_None};
    const Bar shorter{"shorter", Qt::Vertical, {17, 400}, 100, Enabled, QStyle::SC_None};
    QPalette dark = QApplication::palette();
    dark.setColor(QPalette::Button, QColor(40, 60, 40));
    dark.setColor(QPalette::Window, QColor(30, 30, 50));
    const QPalette light = QApplication::palette();
    // Guards the test itself: if the two palettes drew alike, a groove wrongly reused across
    // palettes could not be seen.
    ASSERT_FALSE(Drawn(*m_plain, tall, dark) == Drawn(*m_plain, tall, light)) << "the palettes look alike";

    EXPECT_TRUE(Drawn(m_cached, tall, light) == Drawn(*m_plain, tall, light));
    EXPECT_TRUE(Drawn(m_cached, tall, dark) == Drawn(*m_plain, tall, dark));
    EXPECT_TRUE(Drawn(m_cached, shorter, dark) == Drawn(*m_plain, shorter, dark));
    // Light again after dark and the shorter bar, so a light groove replaced by either of those
    // would show here.
    EXPECT_TRUE(Drawn(m_cached, tall, light) == Drawn(*m_plain, tall, light));
}

// The palettes the style below is handed, by identity: what its pixmap
// cache keys hold.
class PaletteRecorder : public QProxyStyle {
public:
    // Wraps a fresh instance of the application's style; QProxyStyle takes ownership of the base
    // style passed to it.
    PaletteRecorder() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // cacheKey identifies the palette's shared data, so equal palettes made apart give
        // different keys, as the test asserts before relying on it.
        seen.insert(option->palette.cacheKey());
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        seen.insert(option->palette.cacheKey());
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        seen.insert(option->palette.cacheKey());
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
    // mutable because the draw overrides are const; a set, so each palette identity counts once
    // however often it is drawn.
    mutable QSet<qint64> seen;
};

// What a window made again draws: a frame, a check box, a scroll bar, each
// with a palette of its own.
void DrawWindow(const QStyle& style, const QPalette& palette) {
    QImage image(200, 200, QImage::Format_RGB32);
    QPainter painter(&image);
    QStyleOptionFrame frame;
    frame.palette = palette;
    frame.rect = QRect(0, 0, 100, 40);
    frame.state = QStyle::State_Enabled;
    frame.lineWidth = 1;
    // Each element gets its own option holding a copy of palette, as separate widgets would.
    style.drawPrimitive(QStyle::PE_Frame, &frame, &painter);
    QStyleOptionButton check;
    check.palette = palette;
    check.rect = QRect(0, 50, 100, 20);
    check.state = QStyle::State_Enabled | QStyle::State_On;
    check.text = "check";
    style.drawControl(QStyle::CE_CheckBox, &check, &painter);
    const QImage bar = Drawn(style, {"bar", Qt::Vertical, {17, 150}, 100, Enabled, QStyle::SC_None}, palette);
    // After drawing, the caller's frame option must still hold the very palette it was given,
    // whatever the style used while drawing.
    EXPECT_EQ(frame.palette.cacheKey(), palette.cacheKey()) << "the caller's option was left changed";
}

// Builds a new palette from the application's, with Window and Base set to the given colour and
// white text; every call makes a new palette identity, even for equal colours.
QPalette Coloured(const QColor& window) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, window);
    palette.setColor(QPalette::Text, Qt::white);
    return palette;
}

TEST(CachedGroovePalettes, AWindowMadeAgainWithTheSameColoursDrawsWithThePaletteOfTheFirst) {
    // Kept as a raw pointer so its seen set can be read after drawing through style.
    auto* recorder = new PaletteRecorder;
    CachedGrooveStyle style(recorder);
    std::vector<QPalette> opens;
    // Five palettes with the same colours, as five openings of one window would make.
    for (int open = 0; open < 5; ++open)
        opens.push_back(Coloured(QColor(0x80, 0x80, 0x80)));
    // Precondition: if equal palettes already shared a key, a single seen entry would prove
    // nothing.
    ASSERT_NE(opens[0].cacheKey(), opens[1].cacheKey()) << "equal palettes made apart share an identity already";
    for (const QPalette& palette : opens)
        DrawWindow(style, palette);
    // Across all five openings and all three elements, the wrapped style is expected to see one
    // palette identity.
    EXPECT_EQ(recorder->seen.size(), 1) << "each open's palette keys the style's cache anew";

    // Other colours are another look, drawn with their own palette.
    DrawWindow(style, Coloured(QColor(0x20, 0x40, 0x20)));
    DrawWindow(style, Coloured(QColor(0x20, 0x40, 0x20)));
    // Two more openings in another colour add exactly one identity: 1 + 1 = 2.
    EXPECT_EQ(recorder->seen.size(), 2);
}

// Reusing a palette by its colours must not lose the colour group: each palette is drawn enabled
// and disabled, and must match the plain style.
TEST(CachedGroovePalettes, ElementsLookAsTheStyleDrawsThemWithTheirOwnColourGroup) {
    std::unique_ptr<QStyle> plain{QStyleFactory::create(QApplication::style()->name())};
    CachedGrooveStyle style(QApplication::style()->name());
    QPalette first = Coloured(QColor(0x80, 0x80, 0x80));
    // A distinct Disabled text colour, so drawing from the wrong group changes the pixels.
    first.setColor(QPalette::Disabled, QPalette::Text, QColor(0x50, 0x50, 0x50));
    QPalette again = first;
    again.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80)); // a copy of its own, same colours
    // again matches first in every colour but has Disabled as its current group, so matching on
    // colours alone would treat the two as one.
    again.setCurrentColorGroup(QPalette::Disabled);
    const auto drawn = [](const QStyle& s, const QPalette& palette, QStyle::State state) {
        QImage image(120, 30, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        QStyleOptionButton check;
        check.palette = palette;
        check.rect = image.rect();
        check.state = state | QStyle::State_On;
        check.text = "check";
        s.drawControl(QStyle::CE_CheckBox, &check, &painter);
        return image;
    };
    // State_None lacks State_Enabled, so the second pass draws a disabled check box.
    const QStyle::State states[] = {QStyle::State_Enabled, QStyle::State_None};
    for (QStyle::State state : states) {
        SCOPED_TRACE(int(state));
        EXPECT_TRUE(drawn(style, first, state) == drawn(*plain, first, state));
        EXPECT_TRUE(drawn(style, again, state) == drawn(*plain, again, state));
    }
}

} // namespace

// Runs the tests through RunTestsOnXvfb with a 1024 by 768 screen; the QApplication lives inside
// the callback, so it exists exactly while RUN_ALL_TESTS runs.
int main(int argc, char** argv) {
    return ludora::test::RunTestsOnXvfb(argc, argv, 1024, 768, [&] {
        QApplication app(argc, argv);
        return RUN_ALL_TESTS();
    });
}
