// Makes the demonstration project that the installation ships: a new, empty
// 5.0 project made through the library's own tables, packed into one zip
// archive with the project's files at its root.
//
//     MakeDemoProject ARCHIVE
#include <db50/Ctl_Pdx.h>
#include <db50/Elm_Pdx.h>
#include <db50/Grp_Pdx.h>
#include <db50/MapMet_Pdx.h>
#include <db50/Map_Pdx.h>
#include <db50/Mes_Pdx.h>
#include <db50/Opd_Pdx.h>
#include <db50/OpenMap_Pdx.h>
#include <db50/WorkDb.h>
#include <filesystem>
#include <iostream>
#include <qarn/L_Zip.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void CreateProject(const fs::path& Folder) {
    db50::TZtWorkDatabase project("DEMO");
    project.Connect(Folder);
    project.GetIdTable()->CreateTable("Demonstration project");
    db50::TOpenDBTable openDb(&project);
    db50::TCtlTable ctl(&project);
    db50::TElmTable elm(&project);
    db50::TGrpTable grp(&project);
    db50::TMapTable map(&project);
    db50::TMesTable mes(&project);
    db50::TMapMethodTable mapMethod(&project);
    db50::TOpenMapTable openMap(&project);
    for (db50::TZtTableAbstract* table : std::initializer_list<db50::TZtTableAbstract*>{
             &openDb, &ctl, &elm, &grp, &map, &mes, &mapMethod, &openMap}) {
        table->CreateTable();
        table->CloseTable();
    }
    project.Disconnect();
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
