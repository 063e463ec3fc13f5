/*
 * Exercises TMeasurementTable over a record type that has the members the table maps, each test on
 * a fresh table in its own scratch directory. The fixture opens the table when it is built and
 * closes it when it is torn down. Tests reach the underlying pdx table through Table() to insert
 * rows directly or to read single columns. They cover id assignment, which columns each spectrum
 * kind writes, refusal of values a column cannot hold, and lookup, save, delete and enumeration of
 * present and absent ids. They also check the error raised by a table that refuses every row.
 */
#include "restables/MeasurementTable.h"

#include "plat/Exceptions.h"
#include <RefusingTable.h>
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <string>
#include <vector>

namespace {

// A record with the members each library's measurement record has.
struct TMeasurement {
    std::string ShortName;
    std::string LongName;
    std::string User;
    double Start = 0;
    double Stop = 0;
    std::uint8_t ValueKind = 0;
    std::uint8_t SpectrumKind = 0;
    std::int32_t Value = 0;
    // Nine octave bands and 27 third-octave bands; the tests compare them whole after a round
    // trip, and Measurement fills them with consecutive values.
    std::array<std::int16_t, 9> Octaves{};
    std::array<std::int16_t, 27> ThirdOctaves{};
    bool GpsPresent = false;
    std::uint8_t LatDegrees = 0;
    std::uint8_t LatMinutes = 0;
    double LatSeconds = 0;
    char NorthSouth = ' ';
    std::uint8_t LonDegrees = 0;
    std::uint8_t LonMinutes = 0;
    double LonSeconds = 0;
    char EastWest = ' ';
    double Altitude = 0;
};

using TTable = restables::TMeasurementTable<TMeasurement>;

class MeasurementTableTest : public ::testing::Test {
protected:
    // Opening here and closing in the destructor gives every test an open table, so no test calls
    // OpenTable itself.
    MeasurementTableTest() { table_.OpenTable(); }
    ~MeasurementTableTest() override { table_.CloseTable(); }

    // Builds the same record for every test except its spectrum kind. The band values are
    // consecutive: Octaves run 3100 to 3108 and ThirdOctaves 2500 to 2526, so the first octave
    // column reads 3100 and the ninth reads 3108.
    static TMeasurement Measurement(std::uint8_t spectrumKind) {
        TMeasurement record;
        record.ShortName = "M1";
        record.LongName = "Measurement at the gate";
        record.User = "engineer";
        record.Start = 45000.25;
        record.Stop = 45000.5;
        record.ValueKind = 2;
        record.SpectrumKind = spectrumKind;
        record.Value = 5500;
        std::iota(record.Octaves.begin(), record.Octaves.end(), std::int16_t{3100});
        std::iota(record.ThirdOctaves.begin(), record.ThirdOctaves.end(), std::int16_t{2500});
        record.GpsPresent = true;
        record.LatDegrees = 52;
        record.LatMinutes = 5;
        record.LatSeconds = 12.5;
        record.NorthSouth = 'N';
        record.LonDegrees = 4;
        record.LonMinutes = 18;
        record.LonSeconds = 44.25;
        record.EastWest = 'E';
        record.Altitude = 3.5;
        return record;
    }
    // Positions the table on the row keyed by id and reads one column as an integer; a missing row
    // records a failure, but the read still runs on whatever row is current.
    std::int32_t Column(std::int32_t id, const char* field) {
        EXPECT_TRUE(table_.Table().FindKey({id}));
        return table_.Table().FieldByName(field).AsInteger();
    }

    // Declared before table_ so the directory exists before table_ is built from its path; members
    // are constructed in declaration order.
    TScratchDir project_;
    TTable table_{project_.Path()};
};

} // namespace

// After ids 1 and 2 are handed out, a row inserted directly with MESID 7 makes the next id 8, so a
// new id is one past the highest stored id rather than a running count.
TEST_F(MeasurementTableTest, NewIdsFollowTheHighest) {
    EXPECT_EQ(table_.AddMeasurement(Measurement(1)), 1);
    EXPECT_EQ(table_.AddMeasurement(Measurement(1)), 2);
    pdx::TTable& raw = table_.Table();
    raw.Insert();
    raw.FieldByName("MESID").SetAsInteger(7);
    raw.Post();
    EXPECT_EQ(table_.AddMeasurement(Measurement(1)), 8);
}

TEST_F(MeasurementTableTest, SpectrumKindsRoundTrip) {
    // Every kind is added to the same table, so ids 1 to 4 are used in turn; the shared fields
    // must read back unchanged whatever the kind.
    for (std::uint8_t kind : {0, 1, 2, 3}) {
        const TMeasurement written = Measurement(kind);
        const std::int32_t id = table_.AddMeasurement(written);
        TMeasurement read;
        ASSERT_TRUE(table_.GetMeasurement(id, read));
        EXPECT_EQ(read.SpectrumKind, kind);
        EXPECT_EQ(read.LongName, written.LongName);
        EXPECT_EQ(read.Start, written.Start);
        EXPECT_EQ(read.ValueKind, 2);
        EXPECT_EQ(read.NorthSouth, 'N');
        EXPECT_EQ(read.LonSeconds, 44.25);
        EXPECT_TRUE(read.GpsPresent);
        switch (kind) {
        // Value reads back as -20000 although 5500 was written.
        case 0:
            EXPECT_EQ(read.Value, -20000);
            break;
        // Kind 1 keeps the single value, while the band column F1000 reads -20000.
        case 1:
            EXPECT_EQ(read.Value, 5500);
            EXPECT_EQ(Column(id, "F1000"), -20000);
            break;
        // Kind 2 writes the nine octave bands to F31 through F8000 (3100 through 3108); F25,
        // F10000 and VALUE read -20000.
        case 2:
            EXPECT_EQ(read.Octaves, written.Octaves);
            EXPECT_EQ(Column(id, "F31"), 3100);
            EXPECT_EQ(Column(id, "F8000"), 3108);
            EXPECT_EQ(Column(id, "F25"), -20000);
            EXPECT_EQ(Column(id, "F10000"), -20000);
            EXPECT_EQ(Column(id, "VALUE"), -20000);
            break;
        // Kind 3 keeps all 27 third-octave bands and leaves VALUE at -20000.
        case 3:
            EXPECT_EQ(read.ThirdOctaves, written.ThirdOctaves);
            EXPECT_EQ(Column(id, "VALUE"), -20000);
            break;
        }
    }
}

// A value of 40000 is refused with EConvertError before any row is stored, on add as well as on
// save, and a refused save leaves the stored record as it was.
TEST_F(MeasurementTableTest, ValueOutsideTheColumnIsRefused) {
    TMeasurement record = Measurement(1);
    record.Value = 40000;
    EXPECT_THROW(table_.AddMeasurement(record), plat::EConvertError);
    EXPECT_TRUE(table_.Table().IsEmpty());
    record.SpectrumKind = 2; // the value is not stored with a spectrum
    // Added as kind 2, the out-of-range value is not written, so the add succeeds.
    const std::int32_t id = table_.AddMeasurement(record);
    record.SpectrumKind = 1;
    EXPECT_THROW(table_.SaveMeasurement(id, record), plat::EConvertError);
    TMeasurement read;
    ASSERT_TRUE(table_.GetMeasurement(id, read));
    // Still 2: the failed save changed nothing.
    EXPECT_EQ(read.SpectrumKind, 2);
}

TEST_F(MeasurementTableTest, AbsentSavedDeletedAndEnumerated) {
    TMeasurement record = Measurement(1);
    // The record came in filled by Measurement(1), so the empty LongName and zero Value show that
    // a lookup of an absent id clears it.
    EXPECT_FALSE(table_.GetMeasurement(5, record));
    EXPECT_EQ(record.LongName, "");
    EXPECT_EQ(record.Value, 0);

    const std::int32_t first = table_.AddMeasurement(Measurement(1));
    const std::int32_t second = table_.AddMeasurement(Measurement(1));
    TMeasurement changed = Measurement(1);
    changed.Value = 6100;
    changed.GpsPresent = false;
    table_.SaveMeasurement(second, changed);
    table_.SaveMeasurement(99, changed); // unknown: nothing
    TMeasurement read;
    ASSERT_TRUE(table_.GetMeasurement(second, read));
    EXPECT_EQ(read.Value, 6100);
    EXPECT_FALSE(read.GpsPresent);

    // FirstMeasurement returns the number of measurements, 2 here, and starts an enumeration that
    // NextMeasurement continues, writing each id into its argument (here first, then second) until
    // it returns false; EndMeasurements ends it.
    EXPECT_EQ(table_.FirstMeasurement(), 2);
    std::vector<std::int32_t> ids;
    std::int32_t id = 0;
    while (table_.NextMeasurement(id))
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{first, second}));
    // Once the ids are exhausted, further calls keep returning false.
    EXPECT_FALSE(table_.NextMeasurement(id));
    table_.EndMeasurements();

    // Deleting the unknown id 99 is ignored; after the real delete the count falls to 1.
    table_.DeleteMeasurement(first);
    table_.DeleteMeasurement(99);
    EXPECT_FALSE(table_.GetMeasurement(first, read));
    EXPECT_EQ(table_.FirstMeasurement(), 1);
    table_.EndMeasurements();
}

// CreateRefusingTable builds a table whose rows are refused with errRequiredField. AddMeasurement
// must pass that engine error on rather than retry with another id, and must leave no row behind.
TEST_F(MeasurementTableTest, AWriteRefusedForAnotherReasonThanATakenIdIsNotRetried) {
    TScratchDir other;
    {
        // The raw table lives only in this block, so it is destroyed before the measurement table
        // opens the same files.
        pdx::TTable raw;
        raw.SetDatabaseName(other.Path());
        raw.SetTableName("MEASRMNT");
        CreateRefusingTable(raw, restables::kMeasurementFieldDefs,
                            restables::kMeasurementIndexDefs);
    }
    TTable refusing(other.Path());
    refusing.OpenTable();
    try {
        refusing.AddMeasurement(Measurement(1));
        FAIL() << "a refused row was taken for a taken id";
    } catch (const pdx::EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), pdx::errRequiredField);
    }
    EXPECT_TRUE(refusing.Table().IsEmpty());
    refusing.CloseTable();
}
