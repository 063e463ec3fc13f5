/*
 * Tests the Qt map canvas and the polyline-edit window under one shared QApplication. A dotted
 * not-xor pen drawn twice over the same shapes must give back the original image. The edit window
 * must report clicks on its Intersection option and its Done and Cancel buttons through its
 * callbacks, and must only hide when closed.
 */
#include "appc/ui/MapView.h"

#include "appc/PolyEdit.h"
#include "appc/ui/F_PolyEdit.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A single QApplication per process, created on the first call and shared by every test here.
QApplication& App() {
    static int argc = 1;
    static char name[] = "appcomponents_map_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

TEST(QtMapCanvasTest, InvertingPenDrawnTwiceGivesThePictureBack) {
    App();
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(0, 20, 40, 20, Qt::darkGreen);
    painter.end();
    // An independent copy of the picture before the pen is used, for the final comparison.
    const QImage before = image.copy();

    painter.begin(&image);
    // The canvas draws through the reopened painter, which must be active.
    appc::TQtMapCanvas canvas(painter);
    canvas.SetPen({.Mode = appc::TPenMode::pmNotXor,
                   .Style = appc::TPenStyle::psDot,
                   .Color = appc::clBlack,
                   .Width = 1});
    const std::vector<morvane::TIntPoint> figure{{2, 2}, {30, 35}, {35, 5}};
    canvas.Polygon(figure);
    canvas.Line({0, 10}, {39, 10});
    painter.end();
    EXPECT_NE(image, before);
    // Black inverts: the white background became black under the line.
    EXPECT_EQ(image.pixelColor(0, 10), QColor(Qt::black));

    painter.begin(&image);
    appc::TQtMapCanvas again(painter);
    again.SetPen({.Mode = appc::TPenMode::pmNotXor,
                  .Style = appc::TPenStyle::psDot,
                  .Color = appc::clBlack,
                  .Width = 1});
    // The same figure drawn again with the same inverting pen turns every changed pixel back, so
    // the image must equal the copy.
    again.Polygon(figure);
    again.Line({0, 10}, {39, 10});
    painter.end();
    EXPECT_EQ(image, before);
}

TEST(QtMapCanvasTest, PolyEditWindowReportsItsClicks) {
    App();
    appc::InstallPolyEditWindow();
    appc::TfrmPolyEdit& window = appc::PolyEditWindow();
    std::vector<int> calls;
    // The callbacks record numbers so their order can be checked: 5 and 6 for cancel and done, 11
    // and 12 for the option without and with intersection.
    window.OnFinish = [&calls](bool done) { calls.push_back(done ? 6 : 5); };
    window.OnOption = [&calls](bool intersection) { calls.push_back(intersection ? 12 : 11); };
    window.Place(20, 30);
    window.ShowOption(1);
    window.Show();

    QWidget* widget = nullptr;
    // The window's widget is looked up among the top-level widgets by its title.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowTitle() == QStringLiteral("Polyline edit"))
            widget = top;
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->isVisible());
    EXPECT_EQ(widget->pos(), QPoint(20, 30));
    QRadioButton* intersection = nullptr;
    QPushButton* done = nullptr;
    QPushButton* cancel = nullptr;
    for (QRadioButton* button : widget->findChildren<QRadioButton*>())
        if (button->text() == QStringLiteral("Intersection"))
            intersection = button;
    for (QPushButton* button : widget->findChildren<QPushButton*>())
        (button->text() == QStringLiteral("Done") ? done : cancel) = button;
    ASSERT_TRUE(intersection && done && cancel);
    EXPECT_TRUE(intersection->isVisible());
    EXPECT_FALSE(intersection->isChecked());
    EXPECT_EQ(done->toolTip(), QStringLiteral("Save changes from editing session"));

    intersection->click();
    done->click();
    cancel->click();
    // One call per click, in click order.
    EXPECT_EQ(calls, (std::vector<int>{12, 6, 5}));
    EXPECT_TRUE(window.Intersection());

    // Closing only hides it.
    widget->close();
    EXPECT_FALSE(window.Visible());
    EXPECT_FALSE(widget->isVisible());
    // Freeing the window and clearing the factory leave no edit window for later tests.
    appc::FreePolyEditWindow();
    appc::SetPolyEditViewFactory(nullptr);
}

} // namespace
