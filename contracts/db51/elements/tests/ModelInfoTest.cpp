#include <gtest/gtest.h>
#include <morvane/GenInfo.h>
#include <morvane/ModelInfo.h>
#include <qarn/L_Identity.h>

using namespace morvane;

namespace {

TEST(ModelInfoVariant, HourCountAndIsDefined) {
    const struct {
        int Start, End, Hours;
    } Cases[] = {{20, 7, 12}, {8, 19, 12}, {5, 5, 1}, {24, 7, 8}, {1, 24, 24}, {7, 6, 24}};
    for (const auto& C : Cases) {
        db51::TPeriodDefinition Period;
        Period.ShortName = "D";
        Period.LongName = "Day";
        Period.StartHour = static_cast<std::uint8_t>(C.Start);
        Period.EndHour = static_cast<std::uint8_t>(C.End);
        EXPECT_EQ(HourCount(Period), C.Hours) << C.Start << "-" << C.End;
        EXPECT_TRUE(IsDefined(Period));
    }
    db51::TPeriodDefinition NoShortName;
    NoShortName.LongName = "Day";
    NoShortName.StartHour = 8;
    NoShortName.EndHour = 19;
    EXPECT_FALSE(IsDefined(NoShortName));
}

TEST(ModelInfoVariant, ProgramRecordsStartWithTheLdenPeriodSet) {
    std::unique_ptr<db51::TMapInfo, void (*)(db51::TMapInfo*)> Info(
        CreateMapInfo(), [](db51::TMapInfo* I) { I->Release(); });
    const db51::TPeriodInfo& Periods = Info->PeriodInfo();
    EXPECT_EQ(Periods.Name, "Lden");
    EXPECT_EQ(Periods.Description, "Lden");
    EXPECT_EQ(Periods.CalcType, 0);
    ASSERT_EQ(Periods.Count(), 4);
    EXPECT_EQ(Periods.GetPeriod(1).StartHour, 8);
    EXPECT_EQ(Periods.GetPeriod(3).EndHour, 7);

    db51::TPeriodInfo* Own = CreatePeriodInfo();
    EXPECT_EQ(Own->Name, "Lden");
    EXPECT_EQ(Own->CalcType, 0);
    Own->Release();

    db51::TPeriodInfo Library;
    EXPECT_NE(Library.Name, "Lden") << "the library's records keep their own default";
    EXPECT_EQ(Library.CalcType, 1);
}

TEST(ModelInfoVariant, SettersOfTheProgram) {
    db51::TCalcSpecificationInfo Spec;
    SetCalcOption(Spec, 0);
    EXPECT_EQ(Spec.CalcOption, 1);
    SetCalcOption(Spec, 3);
    EXPECT_EQ(Spec.CalcOption, 3);

    db51::TMapUserInfo User;
    Lock(User, "converting");
    EXPECT_TRUE(User.Locked);
    EXPECT_EQ(User.LockedBy, qarn::Identity().UserName);
    EXPECT_EQ(User.LockReason, "converting");
    EXPECT_GT(User.LockDate, 40000.0);

    db51::TMapInfo Info;
    SetExtent(Info, -150, 200, 10050, 20000);
    EXPECT_EQ(GetExtent(Info), (TGeoLPoint{-150, 200, 10050, 20000}));
    const TGeoPoint Metres = GetExtentMetres(Info);
    EXPECT_DOUBLE_EQ(Metres.X, -1.5);
    EXPECT_DOUBLE_EQ(Metres.M, 100.5);
    SetIdentity(Info, 17, 1538, 2);
    EXPECT_EQ(Info.MapId, 17);
    EXPECT_EQ(Info.MethodId, 1538);
    EXPECT_EQ(Info.MapType, 2);
}

TEST(ViewSettings, DefaultsAssignAndMethod) {
    auto* View = new TMDIinfo;
    EXPECT_EQ(View->RasterBackground.Value2, 1);
    EXPECT_EQ(View->VectorBackground.Value3, 1);
    EXPECT_EQ(View->Value8, -1);
    EXPECT_EQ(View->GetMethodId(), 0);

    db51::TMapInfo Model;
    Model.MethodId = 770;
    auto* Other = new TMDIinfo;
    Other->Caption = "Model 1";
    Other->Values[TMDIinfo::kModelIdValue] = 5;
    Other->MapInfo = &Model;
    Other->RasterBackground.Text = "map.bmp";
    View->Assign(*Other);
    EXPECT_EQ(View->Caption, "Model 1");
    EXPECT_EQ(View->Values[4], 5);
    EXPECT_EQ(View->RasterBackground, Other->RasterBackground);
    EXPECT_EQ(View->GetMethodId(), 770);
    Other->Release();
    View->Release();
}

} // namespace
