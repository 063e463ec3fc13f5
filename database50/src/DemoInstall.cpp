/*
 * Installs the demonstration project from a zip file into a folder the user picks.
 * InstallDemoProject starts from the stored folder, or from the data folder's Demo, and runs
 * TDemoFolderDialog until a usable folder is given or the user cancels. The dialog normalises each
 * answer with ExpandDemoFolder and offers to create a missing folder. It accepts the folder only
 * when InspectDemoFolder finds it empty or holding a project with a demonstration name. After a
 * Replace answer the old folder tree is deleted before unpacking, and any std::exception ends the
 * install with a message box and false.
 */
#include "db50/DemoInstall.h"

#include "db50/Db50Library.h"
#include "db50/WorkDb.h"
#include <pdx/Errors.h>
#include <plat/Text.h>
#include <qarn/InstallFolders.h>
#include <qarn/L_Busy.h>
#include <qarn/L_FileUtils.h>
#include <qarn/L_Ini.h>
#include <qarn/L_Input.h>
#include <qarn/L_MsgDlg.h>
#include <qarn/L_Zip.h>

#include <algorithm>
#include <array>

namespace db50 {

namespace fs = std::filesystem;

namespace {

const char* const kCaption = "Install demonstration project";

// Folds only A to Z, leaving every other byte as it is, so the comparison does not depend on the
// locale.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

} // namespace

// Compares against a fixed list of eight names with ASCII case ignored, so "demonstration PROJECT"
// matches.
bool IsDemonstrationName(const std::string& name) {
    static const std::array<const char*, 8> names = {
        "Tutorial database",     "Demonstration database", "Tutorial project",
        "Demonstration project", "Voorbeelddatabase",      "Demonstratiedatabase",
        "Demonstratieproject",   "Voorbeeldproject"};
    return std::any_of(names.begin(), names.end(),
                       [&](const char* known) { return SameIgnoringAsciiCase(name, known); });
}

TDemoFolderState InspectDemoFolder(const fs::path& folder) {
    std::error_code error;
    // A failing check counts as Missing just as a path that is not a directory does.
    if (!fs::is_directory(folder, error))
        return TDemoFolderState::Missing;
    // When is_empty itself fails, error is set and the folder goes on to the project-name check.
    if (fs::is_empty(folder, error) && !error)
        return TDemoFolderState::Empty;
    std::string name;
    // A folder whose project name cannot be read, or whose read raises an engine error, counts as
    // NotEmpty, which Accepts refuses.
    try {
        if (!ReadProjectNameAt(folder, name))
            return TDemoFolderState::NotEmpty;
    } catch (const pdx::EDBEngineError&) {
        return TDemoFolderState::NotEmpty;
    }
    return IsDemonstrationName(name) ? TDemoFolderState::Demonstration
                                     : TDemoFolderState::OtherProject;
}

fs::path ExpandDemoFolder(const std::string& answer) {
    std::string text = answer;
    // A lone separator is kept so that a root answer such as "/" is not emptied.
    if (text.size() > 1 && (text.back() == '\\' || text.back() == '/'))
        text.pop_back();
    // Relative answers resolve against the current directory, so "Demo\" becomes the current
    // directory's Demo.
    fs::path full = fs::absolute(fs::path(text)).lexically_normal();
    // lexically_normal keeps a trailing delimiter as an empty last part.
    if (full.has_parent_path() && full.filename().empty())
        full = full.parent_path();
    return full;
}

bool TDemoFolderDialog::Execute(fs::path& folder) {
    // Reset so that a Replace answer from an earlier Execute is not reported again.
    replacing_ = false;
    for (;;) {
        std::string answer = folder.string();
        // On Cancel, folder keeps the last expanded answer or its value on entry.
        if (!qarn::ShowInputDialog(kCaption,
                                   "Please enter the directory where the demonstration project "
                                   "will be installed. If necessary this directory will be "
                                   "created.",
                                   "Enter directory", "Proceed", "Cancel", true, 1820, answer))
            return false;
        folder = ExpandDemoFolder(answer);
        // A folder that is neither present nor created costs a beep and a new prompt rather than
        // ending the dialog.
        if (!EnsureFolder(folder)) {
            if (OnWarningBeep)
                OnWarningBeep();
            continue;
        }
        if (Accepts(folder))
            return true;
    }
}

bool TDemoFolderDialog::EnsureFolder(const fs::path& folder) {
    std::error_code error;
    if (fs::is_directory(folder, error))
        return true;
    if (qarn::ShowQuestionDialog(kCaption,
                                 "Selected directory does not exist.$Create new directory?",
                                 {"Create", "Cancel"}) != 0)
        return false;
    // The error from creation is not reported; success is judged only by the is_directory check
    // that follows.
    fs::create_directories(folder, error);
    return fs::is_directory(folder, error);
}

bool TDemoFolderDialog::Accepts(const fs::path& folder) {
    switch (InspectDemoFolder(folder)) {
    case TDemoFolderState::Empty:
        return true;
    case TDemoFolderState::Demonstration:
        // The answer is kept for Replacing(), which decides whether the old tree is deleted.
        replacing_ = qarn::ShowQuestionDialog(kCaption,
                                              "A demonstration project already exists in the "
                                              "selected directory.$Replace this project?",
                                              {"Replace", "Cancel"}) == 0;
        return replacing_;
    case TDemoFolderState::OtherProject:
        qarn::ShowErrorDialog(kCaption, "A project already exists in the selected directory",
                              {"OK"});
        return false;
    case TDemoFolderState::Missing:
    // Missing and NotEmpty both end in the not-empty message below.
    case TDemoFolderState::NotEmpty:
        break;
    }
    qarn::ShowErrorDialog(kCaption, "Selected directory is not empty", {"OK"});
    return false;
}

// --- the work database's operation ------------------------------------------------

namespace {

// Unpacks every entry of zipFile into folder with its stored path. Entries
// that would land outside folder are refused by the zip kit and count as
// failures.
void UnpackDemoArchive(const fs::path& zipFile, const fs::path& folder) {
    qarn::TBusyGuard busy;
    qarn::TQARNZipKit kit;
    kit.SetBaseDirectory(folder);
    kit.OpenArchive(zipFile);
    kit.Include = {"*.*"};
    kit.ExtractMasked();
    kit.CloseArchive();
    // The result is read after the archive is closed, so a partial extraction still raises.
    if (!kit.ExtractSuccess)
        throw plat::Exception("The demonstration project could not be unpacked completely from " +
                              zipFile.string() + ".");
}

} // namespace

bool TZtWorkDatabase::InstallDemoProject(const fs::path& zipFile, fs::path& folder) {
    lastError_ = 0;
    try {
        qarn::TIniFiles ini;
        const std::string stored =
            ini.ReadString("Directories", "Demo", "", qarn::imUserOrInstallation);
        folder =
            ExpandDemoFolder(stored.empty() ? (qarn::GetDataFolder() / "Demo").string() : stored);
        TDemoFolderDialog dialog;
        if (!dialog.Execute(folder))
            return false;
        ShowStatusText("Installing demonstration project...");
        // Written before unpacking, so the chosen folder is remembered even when unpacking then
        // fails.
        ini.WriteString("Directories", "Demo", folder.string(), qarn::imUser);
        // A replaced demonstration project goes entirely, so that no file of
        // the old one is left beside the new one's.
        if (dialog.Replacing()) {
            // Recreated straight after, so the unpack target exists again.
            qarn::DeleteFolderTree(folder);
            fs::create_directories(folder);
        }
        UnpackDemoArchive(zipFile, folder);
        return true;
    } catch (const std::exception& error) {
        qarn::MessageStrFmt("3|Install demonstration project|OK||%s",
                            {plat::TFormatArg(std::string(error.what()))});
        return false;
    }
}

} // namespace db50
