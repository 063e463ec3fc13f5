// Makes the demonstration project that the installation ships: a new 5.0
// project with one model, made through the library's project object, packed
// into one zip archive with the project's files at their paths below its root.
//
//     MakeDemoProject ARCHIVE
#include <db50/DataTypesbase.h>
#include <db50/GenInfo.h>
#include <filesystem>
#include <iostream>
#include <qarn/L_Zip.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void CreateProject(const fs::path& Folder) {
    db50::TDataTypesbase project("DEMO");
    if (!project.CreateNewDatabase(Folder, "Demonstration project"))
        throw std::runtime_error("the project could not be created in " + Folder.string());
    db50::TMapInfo model;
    model.MAPTYPE = 2;
    model.DESC = "Demonstration model";
    if (project.AddModel(&model) <= 0)
        throw std::runtime_error("the model could not be added");
    project.Close();
}

void PackFolder(const fs::path& Folder, const fs::path& Archive) {
    fs::remove(Archive);
    qarn::TQARNZipKit kit;
    kit.SetBaseDirectory(Folder);
    kit.SetStoreFlags(13);
    kit.Include = {"*.*"};
    kit.Exclude = {"*.LCK"}; // the engine's own lock file is no part of a project
    kit.OpenArchive(Archive);
    kit.AddMaskedFiles();
    kit.Save();
    kit.CloseArchive();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: MakeDemoProject ARCHIVE\n";
        return 2;
    }
    const fs::path folder =
        fs::temp_directory_path() / ("zt-demo-project-" + std::to_string(::getpid()));
    try {
        fs::remove_all(folder);
        fs::create_directories(folder);
        CreateProject(folder);
        PackFolder(folder, fs::absolute(argv[1]));
        fs::remove_all(folder);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "MakeDemoProject: " << error.what() << "\n";
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        return 1;
    }
}
