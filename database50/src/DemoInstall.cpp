#include "db50/DemoInstall.h"

#include "db50/Db50Library.h"
#include "db50/WorkDb.h"

#include <algorithm>
#include <array>
#include <pdx/Errors.h>
#include <plat/Text.h>
#include <qarn/L_Busy.h>
#include <qarn/L_FileUtils.h>
#include <qarn/L_Ini.h>
#include <qarn/L_Input.h>
#include <qarn/L_MsgDlg.h>
#include <qarn/L_Zip.h>

namespace db50 {

namespace fs = std::filesystem;

namespace {

const char* const kCaption = "Install demonstration project";

char LowerAscii(char C) {
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

bool SameIgnoringAsciiCase(const std::string& A, const std::string& B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               return LowerAscii(X) == LowerAscii(Y);
           });
}

} // namespace

bool IsDemonstrationName(const std::string& Name) {
    static const std::array<const char*, 8> names = {
        "Tutorial database",     "Demonstration database", "Tutorial project",
        "Demonstration project", "Voorbeelddatabase",      "Demonstratiedatabase",
        "Demonstratieproject",   "Voorbeeldproject"};
    return std::any_of(names.begin(), names.end(),
                       [&](const char* Known) { return SameIgnoringAsciiCase(Name, Known); });
}

TDemoFolderState InspectDemoFolder(const fs::path& Folder) {
    std::error_code error;
    if (!fs::is_directory(Folder, error))
        return TDemoFolderState::Missing;
    if (fs::is_empty(Folder, error) && !error)
        return TDemoFolderState::Empty;
    std::string name;
    try {
        if (!ReadProjectNameAt(Folder, name))
            return TDemoFolderState::NotEmpty;
    } catch (const pdx::EDBEngineError&) {
        return TDemoFolderState::NotEmpty;
    }
    return IsDemonstrationName(name) ? TDemoFolderState::Demonstration
                                     : TDemoFolderState::OtherProject;
}

fs::path ExpandDemoFolder(const std::string& Answer) {
    std::string text = Answer;
    if (text.size() > 1 && (text.back() == '\\' || text.back() == '/'))
        text.pop_back();
    fs::path full = fs::absolute(fs::path(text)).lexically_normal();
    // lexically_normal keeps a trailing delimiter as an empty last part.
    if (full.has_parent_path() && full.filename().empty())
        full = full.parent_path();
    return full;
}

bool TDemoFolderDialog::Execute(fs::path& Folder) {
    Replacing_ = false;
    for (;;) {
        std::string answer = Folder.string();
        if (!qarn::ShowInputDialog(kCaption,
                                   "Please enter the directory where the demonstration project "
                                   "will be installed. If necessary this directory will be "
                                   "created.",
                                   "Enter directory", "Proceed", "Cancel", true, 1820, answer))
            return false;
        Folder = ExpandDemoFolder(answer);
        if (!EnsureFolder(Folder)) {
            if (OnWarningBeep)
                OnWarningBeep();
            continue;
        }
        if (Accepts(Folder))
            return true;
    }
}

bool TDemoFolderDialog::EnsureFolder(const fs::path& Folder) {
    std::error_code error;
    if (fs::is_directory(Folder, error))
        return true;
    if (qarn::ShowQuestionDialog(kCaption,
                                 "Selected directory does not exist.$Create new directory?",
                                 {"Create", "Cancel"}) != 0)
        return false;
    fs::create_directories(Folder, error);
    return fs::is_directory(Folder, error);
}

bool TDemoFolderDialog::Accepts(const fs::path& Folder) {
    switch (InspectDemoFolder(Folder)) {
    case TDemoFolderState::Empty:
        return true;
    case TDemoFolderState::Demonstration:
        Replacing_ = qarn::ShowQuestionDialog(kCaption,
                                              "A demonstration project already exists in the "
                                              "selected directory.$Replace this project?",
                                              {"Replace", "Cancel"}) == 0;
        return Replacing_;
    case TDemoFolderState::OtherProject:
        qarn::ShowErrorDialog(kCaption, "A project already exists in the selected directory",
                              {"OK"});
        return false;
    case TDemoFolderState::Missing:
    case TDemoFolderState::NotEmpty:
        break;
    }
    qarn::ShowErrorDialog(kCaption, "Selected directory is not empty", {"OK"});
    return false;
}

// --- the work database's operation ------------------------------------------------

namespace {

// Unpacks every entry of ZipFile into Folder with its stored path. Entries
// that would land outside Folder are refused by the zip kit and count as
// failures.
void UnpackDemoArchive(const fs::path& ZipFile, const fs::path& Folder) {
    qarn::TBusyGuard busy;
    qarn::TQARNZipKit kit;
    kit.SetBaseDirectory(Folder);
    kit.OpenArchive(ZipFile);
    kit.Include = {"*.*"};
    kit.ExtractMasked();
    kit.CloseArchive();
    if (!kit.ExtractSuccess)
        throw plat::Exception("The demonstration project could not be unpacked completely from " +
                              ZipFile.string() + ".");
}

} // namespace

bool TZtWorkDatabase::InstallDemoProject(const fs::path& ZipFile, fs::path& Folder) {
    LastError = 0;
    try {
        qarn::TIniFiles ini;
        const std::string stored =
            ini.ReadString("Directories", "Demo", "", qarn::imUserOrInstallation);
        Folder = ExpandDemoFolder(stored.empty() ? (qarn::GetApplicationFolder() / "Demo").string()
                                                 : stored);
        TDemoFolderDialog dialog;
        if (!dialog.Execute(Folder))
            return false;
        ShowStatusText("Installing demonstration project...");
        ini.WriteString("Directories", "Demo", Folder.string(), qarn::imUser);
        // A replaced demonstration project goes entirely, so that no file of
        // the old one is left beside the new one's.
        if (dialog.Replacing()) {
            qarn::DeleteFolderTree(Folder);
            fs::create_directories(Folder);
        }
        UnpackDemoArchive(ZipFile, Folder);
        return true;
    } catch (const std::exception& error) {
        qarn::MessageStrFmt("3|Install demonstration project|OK||%s",
                            {plat::TFormatArg(std::string(error.what()))});
        return false;
    }
}

} // namespace db50
