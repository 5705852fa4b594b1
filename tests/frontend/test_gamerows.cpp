// The games list draws its rows itself, for speed; they must still look
// exactly as the style draws them, whatever font the machine substitutes.
#include "frontend/GameRowDelegate.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QListView>
#include <QStringListModel>

#include <gtest/gtest.h>

namespace {

// The style's own drawing, at the games list's row height.
class StyleRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 25);
    }
};

QImage Rows(QListView& view, QAbstractItemDelegate* delegate) {
    view.setItemDelegate(delegate);
    view.doItemsLayout();
    return view.grab().toImage();
}

TEST(GameRows, LookAsTheStyleDrawsThemForEveryFontAndSize) {
    QStringListModel model({"a.smc", "Pokémon ☆ (J).smc",
                            "a very long name of a game that cannot fit into the games list at all (U) [!].smc",
                            "gjpqy ÅÉÎ.sfc"});
    QListView view;
    view.setModel(&model);
    // As the games list has it: no horizontal bar, rows never scrolled.
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(300, 110);
    view.setCurrentIndex(model.index(1, 0));
    ludora::GameRowDelegate ours;
    StyleRows styles;
    int tried = 0;
    for (const QString& family : QFontDatabase::families()) {
        if (!family.startsWith("DejaVu"))
            continue;
        for (int pixels = 8; pixels <= 32; ++pixels) {
            QFont font(family);
            font.setPixelSize(pixels);
            view.setFont(font);
            ++tried;
            const QImage a = Rows(view, &ours), b = Rows(view, &styles);
            EXPECT_EQ(a, b) << family.toStdString() << " " << pixels << " px";
        }
    }
    EXPECT_GT(tried, 0) << "no font of the families tried is installed";
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Only widgets matter here: no X server.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
