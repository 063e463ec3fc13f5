// The model-information file "MAPINFO.DAT" of every model folder from data
// version 1017 on: the writer of its 1017 layout from a row of the 1016 MAP
// table, and the changes of its layout that the steps to 1022, 1025, 1026 and
// 1027 make, each as a function over the file's bytes and over the file.
//
// Every layout change takes a file from the version before its step to the
// step's version and stamps that version itself. It changes nothing in a file
// whose tag is not "MAPINFO" (a foreign file) or that is at the step's version
// already, so that a second run never moves bytes twice. A step therefore
// changes the layout before it stamps the version of the files that it does not
// change: a file stamped first would count as changed already. A changed
// file replaces the old one through "MAPINFO.DAT.new" and a rename. The
// project builder at an older version (testing/ProjectAtVersion.h) makes its
// files with the same writer and changes.
#pragma once

#include <pdx/Table.h>
#include <plat/Exceptions.h>
#include <plat/Stream.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace dbup50 {

inline constexpr char kMapInfoFileName[] = "MAPINFO.DAT";

// A file tagged "MAPINFO" that a layout change cannot take: it is at another
// version than the one the change starts from, or too short for the layout.
class EMapInfoDamaged : public plat::EReadError {
public:
    using plat::EReadError::EReadError;
};

// A calculation specification of a size that the change to 1027 does not know.
class EInvalidArgument : public plat::Exception {
public:
    using plat::Exception::Exception;
};

// Offsets of the layouts the steps meet.
inline constexpr std::size_t kMapInfoVersionOffset = 11;
inline constexpr std::size_t kMemoOffset1017 = 367; // 1017 to 1021
inline constexpr std::size_t kMemoOffset1022 = 381; // 1022 to 1024
inline constexpr std::size_t kMemoOffset1025 = 385; // 1025
inline constexpr std::size_t kMemoOffset1026 = 395; // 1026 on
inline constexpr std::size_t kSizeCalculationLength = 19;
inline constexpr std::size_t kSizeCalculationLength1027 = 125;

// ---- the 1017 layout ----

// Writes text as a field of width + 1 bytes: its characters (at most width),
// then zeros.
void WriteFixedString(plat::TStream& stream, const std::string& text, int width);
// The memo block: the 16-bit length, then the lines joined by CR LF. Raises
// plat::EWriteError when the joined text does not fit the length field.
void WriteMemoText(plat::TStream& stream, const std::vector<std::string>& lines);
// What WriteMapInfo1017 could not read of a row whose length column promised
// it.
struct TMapInfoGaps {
    bool ImportData = false;        // written empty
    bool CalcSpecification = false; // written empty, or the default of 258 and 259
};

// Writes modelFolder/MAPINFO.DAT (replacing a file there) at version 1017 from
// the current row of oldMap, a MAP table of the 1016 layout read by position.
// Import data or a calculation specification that cannot be read whole (or
// whose length column is negative) is written empty; methods 258 and 259 get
// their default record instead. A memo too long for its 16-bit length raises.
TMapInfoGaps WriteMapInfo1017(const std::filesystem::path& modelFolder, pdx::TTable& oldMap);

// ---- layout changes over the bytes of a file; true when Image changed ----

// 1021 -> 1022: the group id and grid setting at 362 give way to 19 bytes of
// model settings at their start values.
bool ExtendMapInfoImage1022(std::string& image);
// 1024 -> 1025: an int32 0 at offset 381.
bool InsertMapInfoFieldImage(std::string& image);
// 1025 -> 1026: the length-prefixed text "Pre ZT5.0" at offset 385.
bool InsertMapInfoVersionTextImage(std::string& image);
// 1026 -> 1027, for models of methods 258, 259 and 1282: a 19-byte
// calculation specification becomes 125 bytes; 0 or 125 bytes stay. Raises
// EInvalidArgument "Unvalid size calculation parameters" for any other size.
// A file whose lengths run past its end is left alone.
bool ConvertSizeCalculationBlock(std::string& image);

// ---- the same over a file, found whatever the letter case of its path ----
// A missing file or one that cannot be opened for reading and writing raises
// plat::EFOpenError; a changed file replaces the old one whole.

bool ExtendMapInfo1022(const std::filesystem::path& fileName);
bool InsertMapInfoField(const std::filesystem::path& fileName);
bool InsertMapInfoVersionText(const std::filesystem::path& fileName);
bool ConvertSizeCalculationFile(const std::filesystem::path& fileName);

// Whether a model of the method methodId keeps its calculation specification in
// the 19-byte record that the step to 1027 extends.
bool HasSizeCalculation(std::int32_t methodId);

} // namespace dbup50
