#include "dbup/UpdateTo1014.h"

#include "dbup/Db_UpdUtils.h"
#include "dbup/RunLog.h"
#include <pdx/DataFile.h>
#include <pdx/RowAppend.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace dbup50 {

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kTargetVersion = 1014;

// The road block of method 514. The old form is 1008 bytes: two 4-byte
// values, two single bytes, padding to 16, two 4-byte values, a byte,
// padding to 32, two doubles and, at 48, five tables of 24 doubles. The new
// form keeps all of that, sets byte 10 (padding before) to 0 and adds four
// tables of four doubles at 1008 and a byte at 1136, padded to 1144. The same
// record stored without alignment has these fields at 0, 4, 8, 9, 10, 11,
// 15, 19, 20 and 28, the five tables at 36, the four tables at 996 and the
// byte at 1124.
constexpr std::size_t kOldRoadSize = 1008;
constexpr std::size_t kNewRoadSize = 1144;
constexpr std::size_t kRoadByteSetToZero = 10;
constexpr std::size_t kRoadReadLimit = 1024;

// The calculation specification of method 513: 113 bytes of values,
// padding, and at 116 a 32-bit integer that becomes 5.
constexpr std::size_t kSpecSize = 120;
constexpr std::size_t kSpecKept = 113;
constexpr std::size_t kSpecNewFieldAt = 116;
constexpr std::int32_t kSpecNewFieldValue = 5;
constexpr std::int32_t kSpecMethod = 513;

// Old MEASRMNT positions.
constexpr int kOldMesId = 0;
constexpr int kOldMapId = 1;
constexpr int kOldStart = 2;
constexpr int kOldStop = 3;
constexpr int kOldDesc = 4;
constexpr int kOldFirstBand = 5;
constexpr const char* kOctaveBands[] = {"F31",   "F63",   "F125",  "F250", "F500",
                                        "F1000", "F2000", "F4000", "F8000"};

// The attribute ids linked to a road in a model of method 514.
std::unordered_set<std::int32_t> RoadAttributes(const fs::path& folder) {
    const TLinkedElements roads[] = {{.ElementType = 1400, .SameModel = true, .Method = 514}};
    return std::move(LinkedAttributes(folder, roads)[0]);
}

void Post(pdx::TTable& table) {
    try {
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
}

// The stored bytes of a block field, as many as its size field says and the
// blob holds, at most limit.
std::string ReadBlock(pdx::TField blob, std::int32_t size, std::size_t limit) {
    const std::string bytes = blob.AsBlob();
    const std::size_t wanted = size > 0 ? static_cast<std::size_t>(size) : 0;
    return bytes.substr(0, std::min({wanted, limit, bytes.size()}));
}

void ConvertAttributes(const fs::path& folder, TTableList& tables, pdx::TTable& target) {
    const std::unordered_set<std::int32_t> roads = RoadAttributes(folder);
    pdx::TTable* old = FindOpenTable(tables, "ATTRIBS");
    if (!old)
        return;
    old->SetIndexName("");
    // The rows go over in one append (pdx::TRowAppend) where the fields
    // allow, a road's block changed on the way; else field by field.
    pdx::TRowAppend append(*old, target, pdx::TRowAppend::ByPosition(5));
    if (append.Covers()) {
        const pdx::TFieldDesc id = old->Header().Fields[0];
        append.StandOnEachRecord();
        old->First();
        try {
            append.AppendChanged(
                [](const std::uint8_t*) { return true; },
                [&](const std::uint8_t* record, pdx::TRowEdit& row) {
                    if (!roads.contains(pdx::FieldInteger(id, record)))
                        return;
                    const std::string block = NewRoadBlock(
                        ReadBlock(old->Fields(3), old->Fields(2).AsInteger(), kRoadReadLimit));
                    row.SetInteger(2, static_cast<std::int32_t>(block.size()));
                    row.SetBlob(3, block);
                },
                [] { ProgressTick(); });
        } catch (...) {
            target.Cancel();
            throw;
        }
        return;
    }
    for (old->First(); !old->Eof(); old->Next()) {
        target.Append();
        CopyFieldValue(old->Fields(0), target.Fields(0));
        CopyBlobValue(old->Fields(1), target.Fields(1));
        if (roads.contains(old->Fields(0).AsInteger())) {
            const std::string block =
                NewRoadBlock(ReadBlock(old->Fields(3), old->Fields(2).AsInteger(), kRoadReadLimit));
            target.Fields(2).SetAsInteger(static_cast<std::int32_t>(block.size()));
            target.Fields(3).SetAsBlob(block);
        } else {
            CopyFieldValue(old->Fields(2), target.Fields(2));
            CopyBlobValue(old->Fields(3), target.Fields(3));
        }
        CopyBlobValue(old->Fields(4), target.Fields(4));
        Post(target);
        ProgressTick();
    }
}

void CopyMaps(TTableList& tables, pdx::TTable& target) {
    constexpr int kMethodId = 1;
    constexpr int kMapType = 9;
    constexpr int kLastCopied = 27; // IMPBLOBI
    constexpr int kSize = 28;
    constexpr int kAttrib = 29;
    pdx::TTable* old = FindOpenTable(tables, "MAP");
    if (!old)
        return;
    old->SetIndexName("");
    for (old->First(); !old->Eof(); old->Next()) {
        target.Append();
        for (int i = 0; i <= kLastCopied; ++i)
            CopyFieldValue(old->Fields(i), target.Fields(i));
        const std::int32_t mapType = old->Fields(kMapType).AsInteger();
        const bool model = mapType != 0 && mapType != 1;
        if (model && old->Fields(kMethodId).AsInteger() == kSpecMethod) {
            if (old->Fields(kSize).AsInteger() == static_cast<std::int32_t>(kSpecSize)) {
                target.Fields(kSize).SetAsInteger(static_cast<std::int32_t>(kSpecSize));
                target.Fields(kAttrib).SetAsBlob(
                    NewSpecification513(old->Fields(kAttrib).AsBlob()));
            } else {
                target.Fields(kSize).SetAsInteger(0);
                target.Fields(kAttrib).Clear();
            }
        } else if (model) {
            CopyFieldValue(old->Fields(kSize), target.Fields(kSize));
            CopyBlobValue(old->Fields(kAttrib), target.Fields(kAttrib));
        } else {
            target.Fields(kSize).SetAsInteger(0);
            target.Fields(kAttrib).Clear();
        }
        CopyFieldValue(old->Fields(30), target.Fields(30));
        CopyFieldValue(old->Fields(31), target.Fields(31));
        Post(target);
        ProgressTick();
    }
}

// A measurement leaves its model. The old table keyed measurements by id and
// model, so one id may have been copied to several models: the first row
// (in key order) is kept, the others are noted in the run's log.
void ConvertMeasurements(TTableList& tables, pdx::TTable& target) {
    pdx::TTable* old = FindOpenTable(tables, "MEASRMNT");
    if (!old)
        return;
    old->SetIndexName("");
    std::unordered_map<std::int32_t, std::int32_t> keptModel;
    for (old->First(); !old->Eof(); old->Next()) {
        const std::int32_t mesId = old->Fields(kOldMesId).AsInteger();
        const std::int32_t mapId = old->Fields(kOldMapId).AsInteger();
        const auto [kept, first] = keptModel.try_emplace(mesId, mapId);
        if (!first) {
            NoteInRunLog("Measurement " + std::to_string(mesId) + " of model " +
                         std::to_string(mapId) + " left out: the measurement of model " +
                         std::to_string(kept->second) + " with the same id is kept");
            ProgressTick();
            continue;
        }
        target.Append();
        CopyFieldValue(old->Fields(kOldMesId), target.FieldByName("MESID"));
        CopyFieldValue(old->Fields(kOldDesc), target.FieldByName("LGNAME"));
        CopyFieldValue(old->Fields(kOldStart), target.FieldByName("START"));
        CopyFieldValue(old->Fields(kOldStop), target.FieldByName("STOP"));
        for (const char* name : {"SHNAME", "USER", "LATNS", "LATEW"})
            target.FieldByName(name).SetAsString("");
        for (int i = 0; i < target.FieldCount(); ++i) {
            pdx::TField field = target.Fields(i);
            if (field.DataType() == pdx::TFieldType::Short)
                field.SetAsInteger(0);
            else if (field.DataType() == pdx::TFieldType::Number)
                field.SetAsFloat(0.0);
        }
        for (int i = 0; i < static_cast<int>(std::size(kOctaveBands)); ++i)
            CopyFieldValue(old->Fields(kOldFirstBand + i), target.FieldByName(kOctaveBands[i]));
        Post(target);
        ProgressTick();
    }
}

} // namespace

std::string NewRoadBlock(const std::string& oldBlock) {
    std::string block(kNewRoadSize, '\0');
    std::copy_n(oldBlock.begin(), std::min(oldBlock.size(), kOldRoadSize), block.begin());
    block[kRoadByteSetToZero] = '\0';
    return block;
}

std::string NewSpecification513(const std::string& oldBlock) {
    std::string block(kSpecSize, '\0');
    std::copy_n(oldBlock.begin(), std::min(oldBlock.size(), kSpecKept), block.begin());
    for (std::size_t i = 0; i < 4; ++i)
        block[kSpecNewFieldAt + i] =
            static_cast<char>(static_cast<std::uint32_t>(kSpecNewFieldValue) >> (8 * i));
    return block;
}

void UpdateTo1014(const fs::path& folder, TTableList& tables) {
    TStepPlan plan;
    plan.TargetVersion = kTargetVersion;
    for (const char* name : {"ATTRIBS", "MAP", "MEASRMNT"})
        plan.NewTables.push_back(NewTableAt(name, kTargetVersion));
    plan.DroppedTables = {"ATTRIBS", "MAP", "MEASRMNT"};
    plan.Work = [&folder](TTableList& old, std::span<pdx::TTable* const> slots) {
        ConvertAttributes(folder, old, *slots[0]);
        CopyMaps(old, *slots[1]);
        ConvertMeasurements(old, *slots[2]);
    };
    RunStepFrame(folder, tables, plan);
}

} // namespace dbup50
