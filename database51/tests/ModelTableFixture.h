// What the per-model table tests share: a project folder of their own, a
// project database with an in-memory item id counter, an in-memory model tree
// and a message presenter that records the warnings.
#pragma once

#include "contracts/db51/Map_Intf.h"
#include "contracts/db51/tb_abs.h"
#include "db51/ModelFolder.h"
#include "db51/TableDatabase.h"
#include "plat/ui/Headless.h"
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace db51::test {

namespace fs = std::filesystem;

// Hands out ids one above the highest given or announced so far.
class TMemoryIdCounter : public TIdCounter {
public:
    std::int32_t GetNextId() override { return ++last_; }
    void UpdateLastId(std::int32_t id) override { last_ = std::max(last_, id); }
    std::int32_t Last() const { return last_; }

private:
    std::int32_t last_ = 0;
};

class TTestDatabase : public TTableDatabase {
public:
    // Reads folder at every call (the fixture sets it up later).
    explicit TTestDatabase(const fs::path& folder) : folder_(folder) {}
    fs::path GetProjectPath() override { return folder_; }
    std::int32_t GetNextId() override { return Ids.GetNextId(); }
    void UpdateLastId(std::int32_t id) override { Ids.UpdateLastId(id); }

    TMemoryIdCounter Ids;

private:
    const fs::path& folder_;
};

// The model tree in memory: only what the per-model tables ask of it.
class TMemoryMapTable : public TMapTableInterface {
public:
    ~TMemoryMapTable() override = default;

    // Lists an entry of the given kind; a model gets its folder.
    void AddEntry(const fs::path& project, std::int32_t mapId, std::uint8_t mapType) {
        auto* info = new TMapInfo();
        info->MapId = mapId;
        info->MapType = mapType;
        maps_.Add(info);
        if (mapType == mtModel)
            ForceModelFolder(project, mapId);
    }

    bool Open() override {
        ++Opens;
        return true;
    }
    void Close() override { ++Closes; }
    TMapInfo* GetMapInfo(std::int32_t mapId) override { return maps_.Find(mapId); }
    int GetMapCount() override { return maps_.Count(); }
    TMapInfo* GetMapAt(int index) override { return maps_.GetItem(index); }

    void Pack() override { Unused(); }
    void Clear() override { Unused(); }
    std::int32_t AddMap(TMapInfo*) override { Unused(); }
    void SaveMapInfo(TMapInfo*) override { Unused(); }
    std::int32_t DuplicateMapInfo(std::int32_t) override { Unused(); }
    void DeleteMap(std::int32_t) override { Unused(); }
    bool HasMaps() override { Unused(); }
    bool MapExists(std::int32_t) override { Unused(); }
    std::int16_t GetMethodId(std::int32_t) override { Unused(); }
    void GetMapFullName(std::int32_t, std::string&) override { Unused(); }
    void SaveGroundInfo(std::int32_t, TGroundInfo*) override { Unused(); }
    TGroundInfo* LoadGroundInfo(std::int32_t) override { Unused(); }
    TMapList* GetMapList() override { Unused(); }

    int Opens = 0;
    int Closes = 0;

private:
    [[noreturn]] static void Unused() { throw std::logic_error("not asked by the model tables"); }

    TMapList maps_{true};
};

// A project folder with model 1 (a model), folder entry 2 and model 3.
class ModelTableTest : public ::testing::Test {
protected:
    static constexpr std::int32_t kModel = 1;
    static constexpr std::int32_t kFolder = 2;
    static constexpr std::int32_t kOtherModel = 3;

    void SetUp() override {
        maps_.AddEntry(dir_, kModel, mtModel);
        maps_.AddEntry(dir_, kFolder, mtFolder);
        maps_.AddEntry(dir_, kOtherModel, mtModel);
    }

    fs::path File(const char* name, std::int32_t mapId = kModel) const {
        return ModelFile(dir_, std::string(name) + ".BTB", mapId);
    }
    // Answers the warnings shown so far that a table file was missing.
    int MissingWarnings() const {
        return static_cast<int>(std::count_if(
            messages_.Shown().begin(), messages_.Shown().end(), [](const auto& request) {
                return request.Kind == plat::ui::TMessageKind::Warning &&
                       request.Text.find("does not exist. An empty table will be created.") !=
                           std::string::npos;
            }));
    }
    // Scripts the OK of count warnings.
    void ExpectWarnings(int count) {
        for (int i = 0; i < count; ++i)
            messages_.Answer(0);
    }

    TScratchDir scratch_{"zt-mt"};
    const fs::path dir_ = scratch_.Path();
    TTestDatabase database_{dir_};
    TMemoryMapTable maps_;
    plat::ui::TScriptedMessagePresenter messages_;
    plat::ui::TScopedMessagePresenter scope_{messages_};
};

} // namespace db51::test
