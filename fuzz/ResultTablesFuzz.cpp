// The result tables of one model: the first input byte chooses the format,
// then come the files of TRANS, RESSD and RESGD (.DB, .VAL, .PX, .XG0, .YG0
// each, in that order; an empty part is a missing file). The tables are opened as a
// model opens them (lost index files written again from the rows, a table
// that stays incomplete made anew), every stored row is read back through its
// keys, and one receiver's results are deleted.
#include "FuzzSupport.h"
#include "plat/Text.h"
#include "plat/ui/Headless.h"
#include "restables/MapResTable.h"
#include <TableWalk.h>
#include <pdx/Errors.h>

#include <array>
#include <utility>
#include <vector>

namespace {

using restables::TResultTableKind;

constexpr std::int32_t kMapId = 1;
constexpr std::array<const char*, 5> kExtensions = {".DB", ".VAL", ".PX", ".XG0", ".YG0"};

class TQuietSelectIndexUi : public pdx::TSelectIndexUi {
public:
    void BeginBusy() override {}
    void EndBusy() override {}
    std::string GetStatusText() override { return {}; }
    void SetStatusText(const std::string&) override {}
    void ShowMessage(const std::string&) override {}
};

// The two key fields of every row, in the table's current order.
std::vector<std::pair<std::int32_t, std::int32_t>> Keys(pdx::TTable& table) {
    std::vector<std::pair<std::int32_t, std::int32_t>> keys;
    for (table.First(); !table.Eof(); table.Next())
        keys.emplace_back(static_cast<std::int32_t>(table.Fields(0).AsInteger()),
                          static_cast<std::int32_t>(table.Fields(1).AsInteger()));
    return keys;
}

void ReadEveryRow(restables::TMapResTable& model) {
    std::array<std::int16_t, 9> bands{};
    std::int16_t transCorrection = 0;
    for (const auto& [receiver, source] : Keys(model.Table(TResultTableKind::Trans)))
        model.ReadTransmission(receiver, source, bands, transCorrection);
    qarn::TLevelSet levels{};
    std::int32_t correction = 0;
    for (const auto& [receiver, source] : Keys(model.Table(TResultTableKind::SourceResults)))
        model.ReadSourceResult(receiver, source, levels, correction);
    for (const auto& [receiver, group] : Keys(model.Table(TResultTableKind::GroupResults)))
        model.ReadGroupResult(receiver, group, levels);
    model.TransmissionCount();
}

// Deleted through the engine, so that no store kept from this input stands
// for the next input's files.
void DeleteTables(const std::filesystem::path& folder) {
    for (const TResultTableKind kind : restables::kResultTableKinds)
        ztsupport::DeleteTableIfAny(folder, restables::ResultTableName(kind));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return -1;
    const restables::TResultVariant variant =
        data[0] % 2 == 0 ? restables::TResultVariant{gridres::TResultFormat::Format50, false}
                         : restables::TResultVariant{gridres::TResultFormat::Format51, true};
    const auto parts = fuzzsupport::SplitInput(
        data + 1, size - 1, restables::kResultTableKinds.size() * kExtensions.size());
    const auto& project = fuzzsupport::EmptyFolder();
    const std::filesystem::path folder =
        project / (plat::IntToHex(static_cast<std::uint32_t>(kMapId), 8) + ".MAP");
    std::filesystem::create_directories(folder);
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (!parts[i].Bytes.empty())
            fuzzsupport::WriteFile(folder /
                                       (std::string(restables::ResultTableName(
                                            restables::kResultTableKinds[i / kExtensions.size()])) +
                                        kExtensions[i % kExtensions.size()]),
                                   parts[i].Bytes);
    plat::ui::TScriptedMessagePresenter presenter;
    const plat::ui::TScopedMessagePresenter scope(presenter);
    TQuietSelectIndexUi ui;
    try {
        restables::TMapResTable model(project, kMapId, variant, ui);
        if (model.Open(false)) {
            ReadEveryRow(model);
            model.DeleteReceiverResults(1);
            model.Save();
        }
        model.Close();
    } catch (const plat::Exception&) {
    }
    DeleteTables(folder);
    return 0;
}
