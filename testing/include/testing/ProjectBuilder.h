// Builds realistic 5.0 projects through the 5.0 database library itself, as a
// user's project comes from Windows: top entries, folders and models under
// several calculation methods, nested groups, one item of every 5.0 item type
// (containers with their kids), links, categories, control values,
// measurements, print files and the loose files beside the tables, with
// mixed letter case. The builder answers what it stored, so that a test can
// look for every value after a conversion.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testing {

// How much a project holds. Large puts 100,000 items of 10 nodes each
// (1,000,000 nodes) into one of its models.
enum class TProjectSize { Tiny, Small, Large };

struct TBuiltGroup {
    std::int32_t Id = 0;
    std::int32_t ParentId = 0;
    std::string Name;
};

struct TBuiltItem {
    std::int32_t Id = 0;
    std::uint16_t Type = 0;
    std::string ShortName;
    std::string Text;
    std::int32_t GroupId = 0;
    int KidCount = 0;
    int NodeCount = 0;
    // The first node's position.
    std::int32_t X = 0;
    std::int32_t Y = 0;
    // Ids of the items it links to (0: no link).
    std::array<std::int32_t, 3> Links{};
};

struct TBuiltControlValue {
    std::int32_t CategoryId = 0;
    std::string Category;
    std::int32_t GroupId = 0;
    std::int32_t ItemId = 0;
    std::array<std::int32_t, 5> Levels{};
};

// An entry of the model tree: MapType 0 a top entry, 1 a folder, 2 a model.
struct TBuiltEntry {
    std::int32_t MapId = 0;
    std::int32_t ParentId = 0;
    std::uint8_t MapType = 0;
    std::int16_t MethodId = 0;
    std::string Name;
    // Names of the model's road surfaces, in their order.
    std::vector<std::string> RoadSurfaces;
    std::vector<TBuiltGroup> Groups;
    std::vector<TBuiltItem> Items;
    std::vector<std::string> Categories;
    std::vector<TBuiltControlValue> ControlValues;
};

struct TBuiltProject {
    std::filesystem::path Folder;
    std::string Description;
    std::vector<TBuiltEntry> Entries;
    std::vector<std::string> Measurements;
    // Loose files beside the tables, as named in the folder.
    std::vector<std::string> ExtraFiles;
    std::vector<std::string> PrintFiles;

    const TBuiltEntry* Find(const std::string& name) const;
    std::size_t ItemCount() const;
};

// Loads ZTS_DB50.so and ZTS_DEFS50.so from LibraryFolder; every project is
// made through them.
class TProjectBuilder {
public:
    explicit TProjectBuilder(const std::filesystem::path& libraryFolder);
    ~TProjectBuilder();
    TProjectBuilder(const TProjectBuilder&) = delete;
    TProjectBuilder& operator=(const TProjectBuilder&) = delete;

    // Makes a new project in folder (which must not hold a project yet).
    // Raises plat::Exception when the library refuses a step.
    TBuiltProject Build(const std::filesystem::path& folder, TProjectSize size,
                        const std::string& description = "Geluidkaart Gemeente Noord");

    // Stores the closed project in folder compressed, through the library.
    // Raises plat::Exception when the library refuses.
    void Compress(const std::filesystem::path& folder);

    // The item types the 5.0 definitions know, in code order.
    const std::vector<std::uint16_t>& ItemTypes() const;

    // Items of the big model of a large project (100,000 unless set; at
    // least 1), for benchmarks that grow the project.
    void SetBigModelItems(int count);

    struct TLibraries;

private:
    std::unique_ptr<TLibraries> libraries_;
    int bigModelItems_ = 0;
};

} // namespace testing
