/*
 * Checks a TMDIinfo view's defaults, then that Assign copies the caption, the values and the
 * raster background from another view, and that GetMethodId afterwards gives the MethodId of the
 * assigned map info. Both views are made on the heap and freed with Release.
 */
#include <contracts/db51/ModelInfo.h>
#include <contracts/elements/GenInfo.h>

#include <gtest/gtest.h>

using namespace morvane;

namespace {

TEST(ViewSettings, DefaultsAssignAndMethod) {
    auto* view = new TMDIinfo;
    EXPECT_EQ(view->RasterBackground.Value2, 1);
    EXPECT_EQ(view->VectorBackground.Value3, 1);
    EXPECT_EQ(view->Value8, -1);
    EXPECT_EQ(view->GetMethodId(), 0);

    db51::TMapInfo model;
    model.MethodId = 770;
    auto* other = new TMDIinfo;
    other->Caption = "Model 1";
    other->Values[TMDIinfo::kModelIdValue] = 5;
    other->MapInfo = &model;
    other->RasterBackground.Text = "map.bmp";
    view->Assign(*other);
    EXPECT_EQ(view->Caption, "Model 1");
    EXPECT_EQ(view->Values[4], 5);
    EXPECT_EQ(view->RasterBackground, other->RasterBackground);
    EXPECT_EQ(view->GetMethodId(), 770);
    other->Release();
    view->Release();
}

} // namespace
