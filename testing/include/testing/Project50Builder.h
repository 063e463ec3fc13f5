// A 5.0 project folder made by the 5.0 library's own table classes, for tests
// of what reads 5.0 projects: the model tree, and per model its groups, items,
// categories, control values and road surfaces.
#pragma once

#include <contracts/db50/GenInfo.h>
#include <db50/Ctl_Pdx.h>
#include <db50/Elm_Pdx.h>
#include <db50/Grp_Pdx.h>
#include <db50/MapMet_Pdx.h>
#include <db50/Map_Pdx.h>
#include <db50/TableDatabase.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace testing {

class TProject50Builder {
public:
    // Creates every table in folder (an existing, empty folder).
    explicit TProject50Builder(const std::filesystem::path& folder);
    ~TProject50Builder();
    TProject50Builder(const TProject50Builder&) = delete;
    TProject50Builder& operator=(const TProject50Builder&) = delete;

    // A new tree entry (0 top-level entry, 1 folder, 2 model); a model gets
    // its per-model tables.
    std::int32_t AddMap(std::uint8_t type, std::int32_t parentId, const std::string& name,
                        std::int16_t methodId = 513);
    // Opens or closes the model in every table.
    bool OpenModel(std::int32_t mapId);
    void CloseModel(std::int32_t mapId);

    // The model must be open for these.
    std::int32_t AddGroup(std::int32_t mapId, db50::TGroupInfo& group);
    // Stores item (of its own model); answers its id.
    std::int32_t SaveItem(db50::TElementData& item);
    std::int32_t AddCategory(std::int32_t mapId, const std::string& name);
    void AddControlValue(const db50::TControlInfo& value);
    void WriteMethodRecords(db50::TMapMethodInfo& records);

    std::filesystem::path Folder() const { return folder_; }
    db50::TMapTable& Maps() { return *maps_; }
    db50::TGrpTable& Groups() { return *groups_; }
    db50::TCtlTable& Controls() { return *controls_; }
    db50::TElmTable& Items() { return *items_; }
    db50::TMapMethodTable& MethodRecords() { return *methods_; }

private:
    std::filesystem::path folder_;
    std::unique_ptr<db50::TFolderTableDatabase> database_;
    std::unique_ptr<db50::TMapTable> maps_;
    std::unique_ptr<db50::TGrpTable> groups_;
    std::unique_ptr<db50::TCtlTable> controls_;
    std::unique_ptr<db50::TElmTable> items_;
    std::unique_ptr<db50::TMapMethodTable> methods_;
};

} // namespace testing
