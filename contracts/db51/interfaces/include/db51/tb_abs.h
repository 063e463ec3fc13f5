// The common base of the project's table objects and the path routines that
// every per-model table uses to find a model's folder.
//
// A table object is made by the project's database object and asks it for the
// project folder; a per-model table overrides the model operations, a
// project-level table keeps their defaults. Tables are freed by the database
// object that made them.
#pragma once

#include "db51/db_intf.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace db51 {

class TZtTableAbstract {
public:
    // Database: the project's database object; borrowed.
    explicit TZtTableAbstract(TDataTypesbaseInterface* database) : database_(database) {}
    virtual ~TZtTableAbstract() = default;
    TZtTableAbstract(const TZtTableAbstract&) = delete;
    TZtTableAbstract& operator=(const TZtTableAbstract&) = delete;

    // Creates the table's files.
    virtual void CreateTable() = 0;
    // Opens the table; a Paradox table creates its files when they are missing.
    virtual void OpenTable() = 0;
    virtual void CloseTable() = 0;
    // Writes buffered changes to disk.
    virtual void FlushTable() = 0;
    // Rereads the table.
    virtual void RefreshTable() = 0;
    // Closes the table and deletes its files.
    virtual void DeleteTable() = 0;

    // Per-model operations: a table that keeps nothing per model answers
    // False to OpenMap and ignores the others.
    virtual bool OpenMap(std::int32_t) { return false; }
    virtual void CloseMap(std::int32_t) {}
    virtual void CreateMap(std::int32_t) {}
    virtual void CopyMap(std::int32_t, std::int32_t) {}
    virtual void DeleteMap(std::int32_t) {}

    TDataTypesbaseInterface* Database() const { return database_; }

protected:
    // The working project folder of the database object, with a trailing
    // delimiter (empty while it is disconnected).
    std::filesystem::path ProjectPath() const { return database_->GetProjectPath(); }

private:
    TDataTypesbaseInterface* database_;
};

// --- Model folders (implemented inside the library) -----------------------------

// Path with a trailing path delimiter (an empty path stays empty).
std::filesystem::path IncludeDelimiter(const std::filesystem::path& path);
// "000000FF.MAP" followed by the path delimiter for id 255.
std::string ModelFolderName(std::int32_t mapId);
// The model's folder inside ProjectPath, with a trailing delimiter. A folder
// that exists under another letter case is answered as it is spelt.
std::filesystem::path ModelFolder(const std::filesystem::path& projectPath, std::int32_t mapId);
std::filesystem::path ModelFile(const std::filesystem::path& projectPath,
                                const std::string& fileName, std::int32_t mapId);
// Makes the model folder with every missing parent. Raises plat::Exception
// "Unable to create model folder %s" when it still does not exist.
void ForceModelFolder(const std::filesystem::path& projectPath, std::int32_t mapId);

} // namespace db51
