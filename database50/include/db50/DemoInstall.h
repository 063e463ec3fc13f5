// Installing the demonstration project: the names that mark a demonstration
// project, what a chosen folder holds, and the dialog loop that asks for the
// folder until one can take the project. TDemoFolderDialog holds the folder
// loop of InstallDemoProject without widgets (tests script its input and
// messages); "Replace" empties the old folder before unpacking. The archive
// the installation ships, bin/Demo50.zip, is made at build time by the
// project builder of testing/ (zt_make_project, target zt_demo_project)
// through this library.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace db50 {

// Whether name (stored text) is one of the demonstration projects' names,
// ignoring the case of A to Z.
bool IsDemonstrationName(const std::string& name);

enum class TDemoFolderState {
    Missing,       // no such folder
    Empty,         // nothing in it
    Demonstration, // a demonstration project
    OtherProject,  // a project of another name
    NotEmpty,      // other files
};

TDemoFolderState InspectDemoFolder(const std::filesystem::path& folder);

// A typed folder answer as a full path: one trailing delimiter removed.
std::filesystem::path ExpandDemoFolder(const std::string& answer);

// Asks for the folder of the demonstration project until the user gives one
// that is empty or holds the demonstration project he agrees to replace.
class TDemoFolderDialog {
public:
    // Proposes folder first and puts the accepted folder into it. False when
    // the user cancelled the input.
    bool Execute(std::filesystem::path& folder);
    // Whether the accepted folder holds a demonstration project that the
    // user chose to replace.
    bool Replacing() const { return replacing_; }

    // Sounded when the folder still does not exist after the question.
    std::function<void()> OnWarningBeep;

private:
    // Whether the folder exists after offering to create it.
    bool EnsureFolder(const std::filesystem::path& folder);
    bool Accepts(const std::filesystem::path& folder);

    bool replacing_ = false;
};

} // namespace db50
