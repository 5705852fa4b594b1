// Scaling a form's designed geometry to the font it really got.
#include "tests/support/TestMain.h"
#include "widgets/FormScale.h"

#include <QApplication>

#include <gtest/gtest.h>

using ludora::widgets::FormScale;

namespace {

// For each scale, including the identity and unequal x and y factors, touching edges keep
// touching, aligned edges stay aligned, equal widths stay equal, and no size drops below the
// design.
TEST(FormScaleTest, ControlsThatTouchedOrLinedUpStillDoAndNothingShrinks) {
    // Two controls that touch, and two that line up.
    const QRect edit(8, 72, 341, 21), button(349, 72, 23, 22), under(349, 112, 23, 22);
    for (const FormScale scale : {FormScale(), FormScale(1.2, 1.0), FormScale(1.146, 1.154), FormScale(1.5, 1.5)}) {
        SCOPED_TRACE(testing::Message() << scale.X() << " x " << scale.Y());
        // The edit's right edge is 8 + 341 - 1 = 348 and the button starts at 349, so after
        // scaling they must still meet with no gap or overlap.
        EXPECT_EQ(scale.Rect(edit).right() + 1, scale.Rect(button).left());
        // button and under share x 349 and width 23, so both must map to the same left edge and
        // width.
        EXPECT_EQ(scale.Rect(button).left(), scale.Rect(under).left());
        EXPECT_EQ(scale.Rect(button).width(), scale.Rect(under).width());
        EXPECT_GE(scale.Rect(edit).width(), edit.width());
        EXPECT_GE(scale.Rect(edit).height(), edit.height());
    }
    EXPECT_EQ(FormScale().Rect(edit), edit) << "the design font keeps the design";
}

TEST(FormScaleTest, FontsNarrowerOrShorterThanTheDesignKeepTheDesign) {
    // A 6 point font is smaller than the design, and For is expected to keep both factors at 1,
    // never below.
    QFont small = ludora::widgets::DesignFont(6);
    const FormScale scale = FormScale::For(small);
    EXPECT_EQ(scale.X(), 1.0);
    EXPECT_EQ(scale.Y(), 1.0);
    // A 22 point font gives factors above 1.5 in both directions.
    const FormScale big = FormScale::For(ludora::widgets::DesignFont(22));
    EXPECT_GT(big.X(), 1.5);
    EXPECT_GT(big.Y(), 1.5);
}

} // namespace

int main(int argc, char** argv) {
    return ludora::test::RunTestsOnXvfb(argc, argv, 1024, 768, [&] {
        QApplication app(argc, argv);
        return RUN_ALL_TESTS();
    });
}
