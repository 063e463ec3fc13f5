// Writes the seed inputs of the fuzz targets whose files only the libraries'
// own writers make (5.1 blob tables, element blobs, model information
// records, ground-model files, attribute blocks, result tables) and those of
// the Paradox table target (real tables from the samples, small tables the
// engine writes, journals), so that the committed seeds can be made again:
// zt_fuzz_seeds FOLDER SAMPLES (FOLDER/TARGET/NAME; SAMPLES the folder of the
// sample tables, testing/data/samples).
#include "../platform/paradox/src/Journal.h"
#include "FuzzSupport.h"
#include "contracts/db50/GenInfo.h"
#include "contracts/db51/GenInfo.h"
#include "contracts/db51/GroundInfo.h"
#include "contracts/db51/ModelInfo.h"
#include "contracts/elements/ElemData.h"
#include "contracts/elements/GeoInfo.h"
#include "db51/BlobData.h"
#include "db51/BlobTable.h"
#include "db51/EDStreamer.h"
#include "dbup/Data1019.h"
#include "plat/Stream.h"
#include "plat/Text.h"
#include "plat/ui/Headless.h"
#include "restables/MapResTable.h"
#include "schemas50/Schemas.h"
#include <pdx/TableDefs.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The folder the seeds go to (the program's argument).
fs::path& SeedRoot() {
    static fs::path root;
    return root;
}

void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
    fs::create_directories(SeedRoot() / target);
    std::ofstream(SeedRoot() / target / name, std::ios::binary | std::ios::trunc) << bytes;
}

// Input of several files: each as a 32-bit length and its bytes.
std::string Parts(std::initializer_list<std::string> parts) {
    std::string input;
    for (const std::string& part : parts) {
        const auto length = static_cast<std::uint32_t>(part.size());
        input.append(reinterpret_cast<const char*>(&length), 4);
        input += part;
    }
    return input;
}

std::string FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class TQuietSelectIndexUi : public pdx::TSelectIndexUi {
public:
    void BeginBusy() override {}
    void EndBusy() override {}
    std::string GetStatusText() override { return {}; }
    void SetStatusText(const std::string&) override {}
    void ShowMessage(const std::string&) override {}
};

// The result tables of a model with two receivers, two sources and a group,
// as the format's library writes them: of each table the files of extensions,
// the others given as empty parts.
std::string ResultTables(gridres::TResultFormat format,
                         std::initializer_list<const char*> extensions) {
    const fs::path project = fs::temp_directory_path() / "zt-fuzz-seeds-results";
    const fs::path folder = project / (plat::IntToHex(1, 8) + ".MAP");
    fs::create_directories(folder);
    plat::ui::TScriptedMessagePresenter presenter;
    const plat::ui::TScopedMessagePresenter scope(presenter);
    TQuietSelectIndexUi ui;
    {
        restables::TMapResTable model(project, 1, {format, true}, ui);
        model.Open(false);
        for (std::int32_t receiver = 1; receiver <= 2; ++receiver) {
            for (std::int32_t source = 1; source <= 2; ++source) {
                model.WriteTransmission(receiver, source, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 3);
                model.WriteSourceResult(receiver, source, {40, 41, 42, 43, 44, 45}, -2);
            }
            model.WriteGroupResult(receiver, 7, {50, 51, 52, 53, 54, 55});
        }
        model.Close();
    }
    std::string input(1, format == gridres::TResultFormat::Format50 ? '\0' : '\1');
    for (const char* table : {"TRANS", "RESSD", "RESGD"})
        for (const std::string extension : {".DB", ".VAL", ".PX", ".XG0", ".YG0"})
            input += Parts({std::ranges::find(extensions, extension) != extensions.end()
                                ? FileBytes(folder / (table + extension))
                                : ""});
    fs::remove_all(project);
    return input;
}

template <typename T> void Put(std::string& bytes, std::size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// A road's attribute block of 267 bytes on surface: category 2 at 80 km/h
// in column 1, by shares (mode 0) or given (mode 1).
std::string RoadBlock(std::uint8_t mode, std::int32_t surface) {
    std::string block(267, '\0');
    block[0] = static_cast<char>(mode);
    Put<std::int16_t>(block, 1, 150);
    Put(block, 3, surface);
    Put(block, 7, 1000.0);
    Put<std::int16_t>(block, 15, 10000);
    Put<std::int16_t>(block, 15 + 8 * 2, 5000);
    Put(block, 55 + 32, 500.0);
    Put<std::int16_t>(block, 183 + 2, 80);
    Put<std::int16_t>(block, 183 + 4, 60);
    return block;
}

// An element of itemType with a short information, attributes, links and a
// geometry with as many nodes as nodes says.
std::string ElementBlob(std::uint16_t itemType, int nodes) {
    morvane::TElementData* element = morvane::TElementData::CreateElementData(itemType, 7);
    auto* info = new db51::TElmInfo();
    info->SetShortName("Road 1");
    info->Text = "A road along the school";
    element->SetElmInfo(info);
    auto* attributes = new db51::TAttributesInfo();
    attributes->SetDataSize(24);
    std::memcpy(attributes->Data(), "V1.0", 4);
    attributes->LinkedId1 = 11;
    element->SetAttributesInfo(attributes);
    auto* geometry = new morvane::TGeoInfo();
    for (int i = 0; i < nodes; ++i)
        geometry->AddLPoint({1000 * i, 500 * i, 0, 150});
    element->SetGeoInfo(geometry);
    db51::TElementDataStreamer streamer;
    const std::string bytes = streamer.WriteElement(*element)->Stream->Bytes();
    element->Release();
    return bytes;
}

template <typename TInfo> std::string GroundModel() {
    TInfo info(1);
    info.SetLayer1Valid(true);
    info.SetAllItemsInvalid(false);
    plat::TMemoryStream stream;
    info.SaveToStream(stream);
    return stream.Bytes();
}

// The file of table name in folder with extension, found without regard to
// case; empty when there is none.
std::string TableFile(const fs::path& folder, const std::string& name,
                      const std::string& extension) {
    const auto folded = [](std::string text) {
        std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::toupper(c); });
        return text;
    };
    for (const auto& entry : fs::directory_iterator(folder))
        if (folded(entry.path().filename().string()) == folded(name + extension))
            return FileBytes(entry.path());
    return {};
}

// The files of table name in folder as the table target takes them, the
// first count of them (.DB, .MB, .PX, .XG0, .YG0, .VAL).
std::string TableParts(const fs::path& folder, const std::string& name, std::size_t count = 6) {
    static const char* const kExtensions[] = {".DB", ".MB", ".PX", ".XG0", ".YG0", ".VAL"};
    std::string input;
    for (std::size_t i = 0; i < count; ++i)
        input += Parts({TableFile(folder, name, kExtensions[i])});
    return input;
}

// A table input once for each of stages of the table target (its first byte).
void TableSeeds(const std::string& name, const std::string& files,
                std::initializer_list<fuzzsupport::TTableStage> stages) {
    for (const fuzzsupport::TTableStage stage : stages)
        Seed("paradox_table", name + "-" + std::to_string(static_cast<unsigned>(stage)),
             std::string(1, static_cast<char>(stage)) + files);
}

// The query stage of the table target once for every other field and
// comparison its first byte can pick (the plain query seed picks the first).
void QuerySeeds(const std::string& name, const std::string& files) {
    constexpr auto kStages = static_cast<unsigned>(fuzzsupport::TTableStage::Count);
    constexpr auto kQuery = static_cast<unsigned>(fuzzsupport::TTableStage::Query);
    // Four fields by three comparisons.
    for (unsigned pick = 1; pick < 12; ++pick)
        Seed("paradox_table", name + "-query" + std::to_string(pick),
             std::string(1, static_cast<char>(kQuery + kStages * pick)) + files);
}

// Row row's value of every field but an autoincrement, from row and the
// field's place: a key of two fields takes the first value four times over,
// so that a copy keyed by the first field alone meets repeated keys; any
// other first field is distinct. Every fifth row leaves the fields after the
// second blank, and a blob is long (kept in the blob file) in every eighth.
void FillRow(pdx::TTable& table, int row) {
    for (int f = 0; f < table.FieldCount(); ++f) {
        pdx::TField field = table.Fields(f);
        if (f > 1 && row % 5 == 4)
            continue;
        const bool pairKey = table.Header().KeyFieldCount == 2;
        const int value = f == 0              ? (pairKey ? row / 4 : row)
                          : f == 1 && pairKey ? row % 4
                                              : (row * 7 + f) % 23;
        switch (field.DataType()) {
        case pdx::TFieldType::Alpha:
            field.SetAsString((row % 2 == 0 ? "name " : "Name ") + std::to_string(value));
            break;
        case pdx::TFieldType::Short:
        case pdx::TFieldType::Long:
            field.SetAsInteger(value - 5);
            break;
        case pdx::TFieldType::Number:
        case pdx::TFieldType::Money:
        case pdx::TFieldType::BCD:
            field.SetAsFloat(value * 1.25 - 3);
            break;
        case pdx::TFieldType::Logical:
            field.SetAsBoolean(value % 2 == 0);
            break;
        case pdx::TFieldType::Date:
        case pdx::TFieldType::Time:
        case pdx::TFieldType::Timestamp:
            field.SetAsDateTime(45000.0 + value + row / 8.0);
            break;
        case pdx::TFieldType::Bytes:
            field.SetAsString(std::string(3, static_cast<char>('a' + value)));
            break;
        case pdx::TFieldType::AutoInc:
            break;
        default: // the blobs
            field.SetAsBlob(std::string(row % 8 == 0 ? 300 : 5, static_cast<char>('A' + value)));
            break;
        }
    }
}

// Table name made by the engine in folder with rows rows.
void FillTable(const fs::path& folder, const std::string& name, int rows) {
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.Open();
    for (int row = 0; row < rows; ++row) {
        table.Append();
        FillRow(table, row);
        table.Post();
    }
}

// A field of every type the engine writes, required ones (a validity file),
// and secondary indexes over several fields, descending and case-insensitive.
void MakeTypesTable(const fs::path& folder, bool keyed) {
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(keyed ? "TYPES" : "HEAP");
    using enum pdx::TFieldType;
    table.FieldDefs() = {{"ID", Long, 0, true},    {"NAME", Alpha, 12, true},
                         {"SHORT", Short},         {"NUMBER", Number},
                         {"MONEY", Money},         {"BCD", BCD, 2},
                         {"LOGICAL", Logical},     {"DATE", Date},
                         {"TIME", Time},           {"STAMP", Timestamp},
                         {"AUTO", AutoInc},        {"BYTES", Bytes, 3},
                         {"MEMO", Memo, 10},       {"BLOB", Blob, 10},
                         {"FMTMEMO", FmtMemo, 10}, {"GRAPHIC", Graphic, 10},
                         {"OLE", OLE, 10}};
    if (keyed)
        table.IndexDefs() = {{"", "ID", pdx::ixPrimary | pdx::ixUnique},
                             {"NAMEUP", "NAME;SHORT", 0},
                             {"DOWN", "NUMBER", pdx::ixDescending},
                             {"FOLDED", "NAME", pdx::ixCaseInsensitive}};
    table.CreateTable();
}

// The small tables of the table target: the real tables of the samples as
// the original engine wrote them, a few rows of some of a 5.0 project's
// tables and of every field type as the engine writes them, journals of
// interrupted writes and a file whose header gives a field another width.
// Each is seeded for the stages in which it reaches code that no other seed
// does (a merge of every table in every stage by the edges they reach,
// fuzz_paradox_table -merge=1 -use_counters=0), so that the replay of the
// seeds that starts every run stays short.
void ParadoxTableSeeds(const fs::path& samples) {
    using enum fuzzsupport::TTableStage;
    const fs::path corpus = samples / "paradox-corpus";
    const fs::path pcl = corpus / "teverett+paradoxReader/src/test/resources/examples";
    const fs::path hr = corpus / "delphi-pascal-archive+hr-personal/HR_Personal/source/base";
    const fs::path firstb =
        corpus / "delphi-pascal-archive+database-samples/DataBase_Samples/_my_data";
    const auto every = {Read, Walk, Query, Change, Copy, Keyed};
    TableSeeds("boldness", TableParts(pcl / "PCLDATA", "BOLDNESS", 1), {Copy, Keyed});
    TableSeeds("greys", TableParts(pcl / "PCLDATA", "GREYS", 1), {Copy, Keyed});
    TableSeeds("lpi", TableParts(pcl / "PCLDATA", "LPI", 1), {Read, Walk, Query, Change, Keyed});
    TableSeeds("pagesize", TableParts(pcl / "PCLDATA", "PAGESIZE", 1), {Query, Copy, Keyed});
    TableSeeds("hercules", TableParts(pcl, "HERCULES"), {Read, Walk, Query, Copy, Keyed});
    TableSeeds("grille", TableParts(hr, "grille"), every);
    TableSeeds("m-dispo", TableParts(hr, "m_dispo"), {Walk, Change, Copy});
    TableSeeds("firstb", TableParts(firstb, "Firstb"), every);
    TableSeeds("typsammlung", TableParts(samples / "paradox", "TypSammlung"),
               {Walk, Query, Change, Copy, Keyed});

    const fs::path scratch = fs::temp_directory_path() / "zt-fuzz-seeds-tables";
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    // PNT's rows fill two data blocks and more than a chunk of an order.
    for (const auto& [name, rows] :
         {std::pair{"GEO", 100}, std::pair{"PNT", 700}, std::pair{"GROUP", 12},
          std::pair{"MAPMET", 12}, std::pair{"RESGD", 100}}) {
        const db50::TTableSchema& schema = db50::SchemaOf(name);
        pdx::TTable table;
        table.SetDatabaseName(scratch);
        table.SetTableName(name);
        pdx::CreateTableFromDefs(table, schema.Fields, schema.Indexes);
        FillTable(scratch, name, rows);
    }
    TableSeeds("geo", TableParts(scratch, "GEO"), every);
    TableSeeds("mapmet", TableParts(scratch, "MAPMET"), {Walk, Query, Change, Keyed});
    TableSeeds("resgd", TableParts(scratch, "RESGD"), {Walk, Change});
    // Without the validity file and the secondary indexes.
    TableSeeds("group-primary", TableParts(scratch, "GROUP", 3),
               {Walk, Query, Change, Copy, Keyed});
    TableSeeds("pnt-primary", TableParts(scratch, "PNT", 3), {Walk, Change, Copy});
    MakeTypesTable(scratch, true);
    MakeTypesTable(scratch, false);
    // Two data blocks: the types' records are long.
    FillTable(scratch, "TYPES", 120);
    FillTable(scratch, "HEAP", 120);
    TableSeeds("types", TableParts(scratch, "TYPES"), {Change});
    TableSeeds("heap", TableParts(scratch, "HEAP"), {Read, Query, Copy, Keyed});
    QuerySeeds("heap", TableParts(scratch, "HEAP"));

    // A table whose second field, a long, is given three bytes in the
    // header, its data file cut after the records of its last block.
    {
        std::string db = TableFile(scratch, "PNT", ".DB");
        constexpr std::size_t kFieldTypes = 0x78;
        if (db.size() < 0x800 || db[kFieldTypes + 2] != static_cast<char>(pdx::TFieldType::Long) ||
            db[kFieldTypes + 3] != 4)
            throw std::runtime_error("PNT's header does not list its fields where expected");
        db[kFieldTypes + 3] = 3;
        db.resize(db.size() - 0x200);
        TableSeeds("long-three-bytes", Parts({db}), every);
    }

    // Journals over the Firstb sample: one rolled back (records of the data
    // file and bytes of the primary index, which the input holds
    // overwritten, and the size of a secondary index file, which the input
    // holds grown), one rolled forward (the files it stages given), one
    // naming a file outside the folder.
    const auto file = [&](const char* extension) { return TableFile(firstb, "Firstb", extension); };
    const auto journal = [](const pdx::TJournal& content) {
        const std::vector<std::uint8_t> bytes = pdx::EncodeJournal(content);
        return std::string(bytes.begin(), bytes.end());
    };
    // The 16 bytes at offset of bytes, kept by the journal and overwritten in bytes.
    const auto overwritten = [](std::string& bytes, std::size_t fileNumber, std::size_t offset) {
        if (bytes.size() < offset + 16)
            throw std::runtime_error("A journal's sample file is shorter than expected");
        const std::string kept = bytes.substr(offset, 16);
        bytes.replace(offset, 16, 16, '\x55');
        return pdx::TJournal::TRange{fileNumber, static_cast<std::int64_t>(offset),
                                     std::vector<std::uint8_t>(kept.begin(), kept.end())};
    };
    std::string db = file(".DB"), px = file(".PX"), xg = file(".XG0");
    pdx::TJournal written;
    written.Files = {{"T.DB", static_cast<std::int64_t>(db.size())},
                     {"T.PX", static_cast<std::int64_t>(px.size())},
                     {"T.XG0", static_cast<std::int64_t>(xg.size())}};
    // Past each file's header (its first 16-bit word gives a record's size,
    // the second the header's).
    const auto headerSize = [](const std::string& bytes) {
        return static_cast<std::size_t>(static_cast<std::uint8_t>(bytes[2]) |
                                        static_cast<std::uint8_t>(bytes[3]) << 8);
    };
    written.Ranges = {overwritten(db, 0, headerSize(db) + 6), overwritten(px, 1, 0x20)};
    xg.append(0x800, '\0');
    TableSeeds("journal-rolled-back",
               Parts({db, file(".MB"), px, xg, file(".YG0"), file(".VAL"), journal(written)}),
               {Copy});
    const std::string files = TableParts(firstb, "Firstb");
    pdx::TJournal renames;
    renames.Renames = {{"T.DB.~1", "T.DB"}, {"T.PX.~1", "T.PX"}};
    TableSeeds("journal-rolled-forward",
               files + Parts({journal(renames), file(".DB"), file(".PX")}), {Change});
    pdx::TJournal foreign;
    foreign.Files = {{"../T.DB", static_cast<std::int64_t>(file(".DB").size())}};
    std::string foreignDb = file(".DB");
    foreign.Ranges = {overwritten(foreignDb, 0, 0)};
    TableSeeds("journal-foreign", files + Parts({journal(foreign)}), {Query, Change, Keyed});
    fs::remove_all(scratch);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: zt_fuzz_seeds FOLDER SAMPLES\n";
        return 2;
    }
    SeedRoot() = argv[1];
    ParadoxTableSeeds(argv[2]);

    Seed("element_blob", "one-node", ElementBlob(1, 1));
    Seed("element_blob", "five-nodes", ElementBlob(2, 5));

    {
        db51::TMapInfo info;
        plat::TMemoryStream stream;
        info.SaveToStream(stream);
        Seed("records51", "mapinfo", std::string(1, '\0') + stream.Bytes());
        db51::TExchangeIDList list;
        list.AddPair(1, 101);
        list.AddPair(2, 102);
        plat::TMemoryStream ids;
        list.SaveToStream(ids);
        Seed("records51", "exchange-ids", std::string(1, '\1') + ids.Bytes());
    }

    Seed("ground_model", "format50", std::string(1, '\0') + GroundModel<db50::TGroundInfo>());
    Seed("ground_model", "format51", std::string(1, '\1') + GroundModel<db51::TGroundInfo>());

    Seed("attribute_upgrade", "untagged", std::string(565, '\x05'));
    Seed("attribute_upgrade", "v10", "\x04V1.0" + std::string(602, '\x07'));
    Seed("attribute_upgrade", "v11", "\x04V1.1" + std::string(606, '\x09'));

    {
        dbup50::T1019RoadSurfaceInfo standard;
        dbup50::FillStandardSurfaces(standard);
        const std::string levels(178, '\x10');
        Seed("version_blocks", "standard-surfaces-by-shares",
             Parts({standard.Data(), RoadBlock(0, 3), levels}));
        Seed("version_blocks", "given-intensities-surface-5",
             Parts({standard.Data().substr(0, 639 * 6), RoadBlock(1, 5), levels}));
        Seed("version_blocks", "line-source-72",
             Parts({standard.Data().substr(0, 700), std::string(72, '\x21'), "short levels"}));
    }

    Seed("result_tables", "format50-data", ResultTables(gridres::TResultFormat::Format50, {".DB"}));
    Seed("result_tables", "format51-lost-indexes",
         ResultTables(gridres::TResultFormat::Format51, {".DB", ".VAL"}));
    Seed("result_tables", "format51-whole",
         ResultTables(gridres::TResultFormat::Format51, {".DB", ".VAL", ".PX", ".XG0", ".YG0"}));
    Seed("result_tables", "made-by-open", std::string(1, '\1'));

    {
        const fs::path scratch = fs::temp_directory_path() / "zt-fuzz-seeds";
        fs::create_directories(scratch);
        {
            db51::TBinaryTable table(scratch / "ELEMENTS");
            table.Open();
            for (int i = 0; i < 4; ++i) {
                db51::TBlobData blob;
                const std::string bytes = ElementBlob(1, i + 1);
                blob.Stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
                table.WriteBlob(blob);
            }
            table.DeleteBlob(table.IdAt(1));
        }
        Seed("blob_table", "elements", FileBytes(scratch / "ELEMENTS.BTB"));
        fs::remove_all(scratch);
    }
    return 0;
}
