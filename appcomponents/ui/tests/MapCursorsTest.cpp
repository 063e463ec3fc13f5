/*
 * Checks that no map cursor exists before LoadMapCursors, and that afterwards each id from 1 to
 * kMapCursorCount is a 32x32 bitmap cursor. Id 1 has its hot spot at the corner, id 4 has it at
 * (15, 15), and id 6 has no cursor.
 */
#include "appc/ui/MapCursors.h"

#include <QGuiApplication>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

TEST(MapCursorsTest, FiveCursorsFromTheResources) {
    // QGuiApplication keeps a reference to argc, so argc and argv are statics that outlive it.
    static int argc = 1;
    static char name[] = "appcomponents_cursors_ui_tests";
    static char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);

    EXPECT_FALSE(appc::ScreenCursor(1).has_value());
    appc::LoadMapCursors();
    for (int id = 1; id <= appc::kMapCursorCount; ++id) {
        SCOPED_TRACE(id);
        const std::optional<QCursor> cursor = appc::ScreenCursor(id);
        ASSERT_TRUE(cursor.has_value());
        EXPECT_EQ(cursor->shape(), Qt::BitmapCursor);
        EXPECT_EQ(cursor->pixmap().size(), QSize(32, 32));
    }
    EXPECT_EQ(appc::ScreenCursor(1)->hotSpot(), QPoint(0, 0));
    EXPECT_EQ(appc::ScreenCursor(4)->hotSpot(), QPoint(15, 15));
    EXPECT_FALSE(appc::ScreenCursor(6).has_value());
}

} // namespace
