// Copying, moving and deleting models of an open 5.0 project, singly or as a
// list: the model tree in MAP, every per-model table, the model folders, and
// the print files and settings the application keeps per model in the
// project folder. Every model an operation touches carries a short lock in the
// open-model register while the operation changes it.
//
// The operations work on the TModelTables set the work database hands over
// (map table, open-model register, the five per-model tables, the element
// copy with or without results, the flush); the work database's six model
// operations delegate here and take LastError. A model is never moved below
// itself or its own sub-models, and a copy whose new id cannot be locked
// leaves no short lock behind. Deleting a list of models takes each listed
// model's sub-tree with it (refused while any model of them is open), so no
// model is left below a deleted parent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qarn {
class TLongIntListCom;
}

namespace db50 {

class TMapInfo;
class TMapTable;
class TOpenMapTable;
class TZtTableAbstract;

// The tables of the open project that the model operations work on
// (borrowed).
struct TModelTables {
    TMapTable* MapTable = nullptr;
    TOpenMapTable* OpenMapTable = nullptr;
    TZtTableAbstract* CtlTable = nullptr;
    TZtTableAbstract* ElmTable = nullptr;
    TZtTableAbstract* GrpTable = nullptr;
    TZtTableAbstract* MapMethodTable = nullptr;
    TZtTableAbstract* MesTable = nullptr;
    // The element table's copy of a model's items, with their results or
    // without.
    std::function<void(std::int32_t srcMapId, std::int32_t dstMapId, bool withResults)>
        CopyElements;
    // Writes the buffered changes of every table.
    std::function<void()> FlushTables;
};

// The last error of a model operation: a model is missing or in use.
inline constexpr std::uint8_t kModelMissingOrBusy = 2;

// The description a copy gets: "Copy of " and the source's, cut to 45
// characters.
std::string CopyDescription(const std::string& description);

class TModelOperations {
public:
    // The project folder is projectPath; tables must stay valid while the
    // object is used.
    TModelOperations(std::filesystem::path projectPath, TModelTables tables);

    // The id of the copy (placed beside the source, with its sub-models), or
    // -1.
    std::int32_t CopyModel(std::int32_t mapId, bool copyResults);
    // True when every listed model was copied.
    bool CopyModels(qarn::TLongIntListCom* ids, bool copyResults);
    // A model is never moved below itself or one of its own sub-models.
    bool MoveModel(std::int32_t mapId, std::int32_t parentId);
    bool MoveModels(qarn::TLongIntListCom* ids, std::int32_t parentId);
    // Deletes the model with its sub-models.
    bool DeleteModel(std::int32_t mapId);
    // Deletes the listed models only; nothing when one of them is open.
    bool DeleteModels(qarn::TLongIntListCom* ids);

    // 0, or kModelMissingOrBusy after an operation that found a model
    // missing or in use.
    std::uint8_t LastError() const { return lastError_; }

private:
    class TShortLocks;
    class TRegisterUse;

    // Copies source's sub-models below target and then source's own data into
    // target; copied lists every model copied from or made so far, so that a
    // circle in a damaged tree is walked once.
    void CopyTree(std::int32_t source, std::int32_t target, bool copyResults,
                  std::set<std::int32_t>& copied);
    void CopyModelFiles(std::int32_t source, std::int32_t target);
    void DeleteModelData(std::int32_t mapId);
    void DeleteModelFiles(std::int32_t mapId);
    // Adds a copy of mapId (its record changed by change) and answers its id.
    std::int32_t AddCopy(std::int32_t mapId, const std::function<void(TMapInfo&)>& change);
    std::vector<std::int32_t> SubTree(std::int32_t mapId);
    // Whether moving ids below parentId would put a model below itself.
    bool MovesBelowItself(const std::vector<std::int32_t>& ids, std::int32_t parentId);
    std::filesystem::path IniFileName();
    void Flush();

    std::filesystem::path projectPath_;
    TModelTables tables_;
    std::uint8_t lastError_ = 0;
};

} // namespace db50
