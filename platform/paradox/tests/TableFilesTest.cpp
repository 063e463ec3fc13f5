// The files beside a table's data file, found from the data file's path
// however it is spelled.
#include "../src/TableFiles.h"

#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

// The folder and the stem are read from the path's text: each spelling
// finds the blob file in the folder, and by the stem, that the path names.
TEST(TableFiles, FolderAndStemAsThePathSpellsThem) {
    TScratchDir dir;
    fs::create_directory(dir / "sub");
    for (const char* name : {"T.DB", "T.MB", "T.x.DB", "T.x.MB", ".T.MB"})
        std::ofstream(dir / name) << "x";
    const std::string folder = dir.Path().string();
    const struct {
        std::string DataFile;
        std::string Blob; // as Find(".MB") answers it
    } cases[] = {
        {folder + "/T.DB", folder + "/T.MB"},
        {folder + "//T.DB", folder + "/T.MB"},
        {folder + "/./T.DB", folder + "/./T.MB"},
        {folder + "/sub/../T.DB", folder + "/sub/../T.MB"},
        {folder + "/T.x.DB", folder + "/T.x.MB"},
        {folder + "/t.db", folder + "/T.MB"},
        {folder + "/.T", folder + "/.T.MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdx::TTableFiles(c.DataFile).Find(".MB").native(), c.Blob) << c.DataFile;
}
