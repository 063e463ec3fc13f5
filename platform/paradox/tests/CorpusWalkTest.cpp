// Every real table of the shared samples opened and read whole, in every
// index order: run in the sanitizer build, this is where undefined behaviour
// on real (rather than damaged) files shows up.
#include "ScratchDir.h"
#include "TableWalk.h"
#include "TestFiles.h"
#include <pdx/Errors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Every .DB file below folder.
std::vector<std::filesystem::path> TablesBelow(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> tables;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && Lower(entry.path().extension().string()) == ".db")
            tables.push_back(entry.path());
    std::sort(tables.begin(), tables.end());
    return tables;
}

// Copies the table and its companion files (same stem) into folder, so that
// opening it leaves the samples untouched.
void CopyTable(const std::filesystem::path& db, const std::filesystem::path& folder) {
    const std::string stem = Lower(db.stem().string());
    for (const auto& entry : std::filesystem::directory_iterator(db.parent_path()))
        if (entry.is_regular_file() && Lower(entry.path().stem().string()) == stem)
            std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
}

} // namespace

TEST(CorpusWalk, EveryTableReadsWholeInEveryOrder) {
    PDX_REQUIRE_SAMPLE(pdxtest::CorpusDir());
    PDX_REQUIRE_SAMPLES();
    int walked = 0;
    for (const auto& root : {pdxtest::CorpusDir(), pdxtest::ParadoxSamples()}) {
        for (const std::filesystem::path& db : TablesBelow(root)) {
            SCOPED_TRACE(db.string());
            TScratchDir dir;
            CopyTable(db, dir.Path());
            try {
                ztsupport::WalkTable(dir.Path(), db.stem().string());
                ++walked;
            } catch (const pdx::EDBEngineError&) {
                // A table the engine refuses (a lost .MB, a password) is
                // answered with its error; the sanitizers judge the reading.
            }
        }
    }
    EXPECT_GT(walked, 0);
}
