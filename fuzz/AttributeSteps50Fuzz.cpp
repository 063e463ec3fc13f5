// The attribute records that the version steps to 1028 to 1031 read and
// rewrite: any stored bytes, of any length. The first input byte picks the
// reader; for the period levels the next 20 bytes define the five periods
// (start, stop, calc type, offset), for the scaling the next 8 bytes are the
// line's length; the rest is the record.
#include "FuzzSupport.h"
#include "dbup/BuildingToBarrier.h"
#include "dbup/Data1029.h"
#include "dbup/UpdateTo1028.h"
#include "dbup/UpdateTo1029.h"
#include "dbup/UpdateTo1030.h"
#include "dbup/UpdateTo1031.h"

namespace {

// Traps instead of throwing, so a broken size rule stops the run at once and the fuzzer records
// the input.
void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

// Builds the five periods from 4 bytes each; a period whose 4 bytes the input does not reach keeps
// its value-initialised definition.
dbup50::TPeriod PeriodsFrom(const std::string& bytes) {
    std::array<dbup50::TPeriodDefinition, 5> definitions{};
    for (std::size_t k = 0; k < definitions.size() && 4 * k + 3 < bytes.size(); ++k) {
        dbup50::TPeriodDefinition& d = definitions[k];
        d.ShortName = "P";
        d.LongName = "Period";
        d.StartHour = static_cast<std::uint8_t>(bytes[4 * k]);
        d.StopHour = static_cast<std::uint8_t>(bytes[4 * k + 1]);
        // Mod 4 keeps the calc type in 0 to 3.
        d.CalcType = static_cast<std::uint8_t>(bytes[4 * k + 2] % 4);
        d.Offset = static_cast<std::int8_t>(bytes[4 * k + 3]);
    }
    dbup50::TPeriod periods;
    periods.Assign(definitions);
    return periods;
}

} // namespace

// Empty inputs have no selector byte; returning -1 keeps an input out of the libFuzzer corpus.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 0x8000)
        return -1;
    // The record bytes exclude the selector byte.
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 8) {
    case 0: {
        std::int32_t kids = 0;
        // Each writer grows or sets the record by a fixed amount whatever the input, so the size
        // check holds for garbage as well.
        Require(dbup50::AppendRailwayHeight(input, 7).size() == input.size() + 26);
        Require(dbup50::CopyAttributeRecordWithHeight(input, 7, true).size() == input.size() + 2);
        Require(dbup50::AppendLineSourceSpacing(input, 120.0, kids).size() == input.size() + 8);
        // The kid count written back is always 5.
        Require(kids == 5);
        Require(dbup50::ConvertBuildingRecord1538(input).size() == 73);
        Require(dbup50::TruncateBarrierRecord(input).size() == 24);
        break;
    }
    case 1:
        // The converted road surfaces must be a whole number of records.
        Require(dbup50::ConvertRoadSurfaces(input).size() % dbup50::kRoadSurfaceRecordSize == 0);
        break;
    case 2:
    case 3: {
        // A short input gives fewer defined periods and an empty record.
        dbup50::TPeriod periods = PeriodsFrom(input.substr(0, 20));
        const std::string record = input.size() > 20 ? input.substr(20) : std::string();
        if (data[0] % 8 == 2)
            Require(dbup50::ConvertPointSourceRecord(record, periods).size() == 65);
        else
            Require(dbup50::ConvertLineSourceRecord(record, periods).size() == 58);
        break;
    }
    case 4:
        // The converted record is at least the requested size.
        Require(dbup50::ConvertRoadRecord(input, 265).size() >= 265);
        Require(dbup50::ConvertRoadRecord(input, 409).size() >= 409);
        break;
    case 5: {
        double length = 0;
        // Reads the length by memcpy, which needs no alignment; with fewer than 8 bytes it stays
        // 0.
        if (input.size() >= 8)
            std::memcpy(&length, input.data(), 8);
        const std::string record = input.size() > 8 ? input.substr(8) : std::string();
        // Scaling keeps the record's size.
        Require(dbup50::ScaleLineSourceRecord(record, length).size() == record.size());
        break;
    }
    case 6:
        // Only a record that reads is converted.
        if (const auto road = dbup50::ReadRoadRecord1030(input)) {
            Require(dbup50::ConvertRoadRecord363(*road).size() == 363);
            Require(dbup50::ConvertRoadRecord420(*road).size() == 420);
        }
        break;
    default:
        // The length parity picks the second argument, so both settings are reached.
        Require(dbup50::ConvertBuildingAttributes(input, input.size() % 2 == 0).size() == 153);
        break;
    }
    return 0;
}
