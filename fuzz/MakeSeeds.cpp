// Writes the seed inputs of the fuzz targets whose files only the libraries'
// own writers make (5.1 blob tables, element blobs, model information
// records, ground-model files, attribute blocks, result tables), so that the committed
// seeds can be made again: zt_fuzz_seeds FOLDER (FOLDER/TARGET/NAME).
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

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: zt_fuzz_seeds FOLDER\n";
        return 2;
    }
    SeedRoot() = argv[1];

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
