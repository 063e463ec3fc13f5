/*
 * Packs a project folder into a zip archive inside that folder, named for the model's day, and
 * shows per-file progress in a progress view. TfrmZipProjectModel holds the chosen folder, checks
 * that it can be archived and runs Archive. Archive drives a TReportingZipKit, and per-file
 * progress and the kit's item failures both flow into a TZipReport, which writes the view's lines
 * and tracks overall success. ProjectZipMasks chooses which files go in for each TZipMode. The
 * dialog is installed from outside through SetZipProjectDialog, and RunZipProjectDialog calls it
 * with a fresh model or shows an error when none is installed.
 */
#include "db51/F_ZipProject.h"

#include "db51/ProjectSelection.h"
#include "pdx/DataFile.h"
#include "pdx/Table.h"
#include "plat/DateTime.h"
#include "plat/Text.h"
#include "plat/ui/MessagePresenter.h"
#include "qarn/L_Busy.h"
#include "qarn/L_Ini.h"
#include "qarn/L_ProjectArchive.h"
#include "qarn/L_Zip.h"
#include "qarn/L_dbsele.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <system_error>

namespace fs = std::filesystem;

namespace db51 {
namespace {

// Strip drive, remove dots, recurse.
constexpr std::uint8_t kZipStoreFlags = 13;
// The zip pack's error of the first class that archiving passes over.
constexpr int kIgnoredZipError = 7;

// One dialog slot for the whole process, created on first use; SetZipProjectDialog replaces it and
// RunZipProjectDialog calls it.
TZipProjectDialog& ZipProjectDialog() {
    static TZipProjectDialog dialog;
    return dialog;
}

// Each character goes through unsigned char, because tolower and toupper need a value in that
// range; both helpers are used for names shown in the view.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Tries to open the project's DBID.DB exclusively, which fails while the table is held open
// elsewhere; any std::exception, including one for a missing table, yields false.
bool CanOpenExclusively(const fs::path& folder) {
    try {
        pdx::TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName("DBID.DB");
        table.SetExclusive(true);
        table.Open();
        table.Close();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The progress window and the dialog's lines for one archiving.
class TZipReport {
public:
    explicit TZipReport(TZipProgressView& view) : view_(view) {}

    // A new file name resets the bar and starts a new lower-case line; later calls for the same
    // file only move the bar. Pending messages are pumped so the window repaints during a long
    // add.
    void ItemProgress(const std::string& fileName, int percent) {
        if (fileName != lastFile_) {
            view_.ResetPosition();
            view_.AddLineStart(Lower(fileName));
            lastFile_ = fileName;
        }
        view_.SetPosition(percent);
        qarn::ProcessPendingMessages();
    }

    // The one zip error that is passed over leaves the report untouched. Any other failure clears
    // Success and rewrites the view's last line with the item's name and a marker.
    void ItemFailure(const std::string& fileName, pzip::TErrorClass errorClass, int errorCode) {
        if (errorClass == pzip::TErrorClass::Zip && errorCode == kIgnoredZipError)
            return;
        Success = false;
        view_.ReplaceLastLine(fileName + "         [Processing error]");
    }

    // Starts true and is only ever set to false; Archive reads it to choose between the success
    // lines and removing the archive.
    bool Success = true;

private:
    TZipProgressView& view_;
    std::string lastFile_;
};

// A kit that reports each failed item to the report.
class TReportingZipKit : public qarn::TQARNZipKit {
public:
    explicit TReportingZipKit(TZipReport& report) : report_(report) {}

protected:
    // The base kit handles the failure first, then the report is told and decides whether the
    // failure counts.
    void ProcessItemFailure(const pzip::TZipItem& item, pzip::TProcessType action,
                            pzip::TErrorClass errorClass, int errorCode) override {
        qarn::TQARNZipKit::ProcessItemFailure(item, action, errorClass, errorCode);
        report_.ItemFailure(item.FileName, errorClass, errorCode);
    }

private:
    TZipReport& report_;
};

} // namespace

// tm_year counts from 1900 and tm_mon from 0, hence the offsets. The fields are zero-padded, so
// day 5 of month index 2 ends in -03-05.zip.
std::string ProjectArchiveName(const std::tm& day) {
    return plat::Format("ZTProj_%.4d-%.2d-%.2d.zip",
                        {day.tm_year + 1900, day.tm_mon + 1, day.tm_mday});
}

// All takes every file; any other mode starts from the listed project file types, and NoResults
// and NoTransmission add excludes for result and transmission files. In every mode, zips matching
// *PROJ* and the archive's own name are excluded so that the archive being written and earlier
// archives stay out.
TZipMasks ProjectZipMasks(TZipMode mode, const std::string& archiveName) {
    TZipMasks masks;
    if (mode == TZipMode::All) {
        masks.Include = {"*.*"};
    } else {
        masks.Include = {"*.DAT", "*.BTB", "*.DB",  "*.MB",  "*.VAL",        "*.XG*",     "*.YG*",
                         "*.PX",  "*.PRN", "*.BGR", "*.EID", "colschem.txt", "zantor.ini"};
        if (mode == TZipMode::NoResults)
            masks.Exclude = {"RES*.*", "*.BGR"};
        else if (mode == TZipMode::NoTransmission)
            masks.Exclude = {"*.BGR", "RES*.*", "TRANS*.*"};
    }
    masks.Exclude.push_back("*PROJ*.zip");
    masks.Exclude.push_back(archiveName);
    return masks;
}

// The archive name is fixed from the day passed in and stays the same for the model's whole life.
// The folder comes from the DatabaseDir setting and may be empty.
TfrmZipProjectModel::TfrmZipProjectModel(const std::tm& today)
    : archiveName_(ProjectArchiveName(today)) {
    Folder =
        qarn::TIniFiles().ReadString("Directories", "DatabaseDir", "", qarn::imUserOrInstallation);
}

// The checks run in order: the folder exists, it holds a DBID.DB in any letter case, and it is
// neither locked nor open elsewhere. The first failing check adds its reason to the caption and
// ZipEnabled stays false; only a folder that passes all three enables zipping.
void TfrmZipProjectModel::CheckFolder() {
    qarn::TBusyGuard busy;
    ZipEnabled = false;
    std::error_code error;
    if (Folder.empty() || !fs::is_directory(Folder, error))
        Caption = BaseCaption + "   " + "[directory does not exist]";
    else if (pdx::FindFileNoCase(Folder, "DBID.DB").empty())
        Caption = BaseCaption + "   " + "[directory does not contain a project]";
    else if (qarn::IsLockFileHeld(Folder) || !CanOpenExclusively(Folder))
        Caption = BaseCaption + "   " + "[project is in use]";
    else {
        Caption = BaseCaption;
        ZipEnabled = true;
    }
}

// OnOpen accepts any folder and OpenAfterCreate is off, so the selection only picks a path, which
// comes back in StartFolder. A cancelled selection keeps Folder but disables zipping.
void TfrmZipProjectModel::SelectFolder() {
    TProjectSelection selection;
    selection.Caption = "Select project";
    selection.StartFolder = Folder;
    selection.OnOpen = [](const fs::path&) { return true; };
    selection.OpenAfterCreate = false;
    if (SelectProject(selection)) {
        Folder = selection.StartFolder;
        CheckFolder();
    } else {
        ZipEnabled = false;
    }
}

// Archives synchronously while the view is open with closing disabled, then shows the view modally
// with the outcome and returns Success; busy_ is true for the whole call.
bool TfrmZipProjectModel::Archive(TZipProgressView& progress) {
    busy_ = true;
    const fs::path folder = Folder;
    const fs::path archive = folder / archiveName_;
    TZipReport report(progress);
    progress.EnableClose(false);
    progress.ShowProgress();
    std::string failure;
    {
        // The lock and busy guards cover only the zip work and end before the result lines are
        // written and the modal view is shown.
        qarn::TLockGuard lock;
        qarn::TBusyGuard busy;
        try {
            std::error_code error;
            // A leftover archive of the same name is removed first; a failed removal is ignored.
            fs::remove(archive, error);
            TReportingZipKit kit(report);
            kit.SetBaseDirectory(folder);
            kit.SetStoreFlags(kZipStoreFlags);
            const TZipMasks masks = ProjectZipMasks(Mode, archiveName_);
            kit.Include = masks.Include;
            kit.Exclude = masks.Exclude;
            kit.OnArchiveProgress = [](int) { qarn::ProcessPendingMessages(); };
            kit.OpenArchive(archive);
            kit.DeleteMasked();
            kit.ApplyMasks(0);
            // The gathered list is kept so that the same files drive the adds and are checked
            // against the saved archive afterwards.
            const std::vector<fs::path> files = kit.GatheredFiles();
            for (const fs::path& file : files) {
                // Progress 0 starts the file's line before AddFile, so a failure reported while
                // adding replaces that line; 100 then fills the bar.
                report.ItemProgress(file.generic_string(), 0);
                kit.AddFile(file);
                report.ItemProgress(file.generic_string(), 100);
            }
            kit.Save();
            kit.CloseArchive();
            // The archive counts only when it holds every file with its size.
            if (report.Success && !qarn::ArchiveHoldsFiles(archive, folder, files))
                report.Success = false;
        } catch (const std::exception& error) {
            // The exception's message is kept and shown in place of the generic in-use text.
            report.Success = false;
            failure = error.what();
        }
    }
    if (report.Success) {
        progress.AddLineDone("Project has been archived to file:");
        // Joining an empty path gives the folder with a trailing separator; the folder is shown in
        // lower case and the archive name in upper case.
        progress.AddLineDone(Lower(fs::path(folder / "").string()) + Upper(archiveName_));
    } else {
        progress.AddLineDone("");
        progress.AddLineDone("ERRORS HAVE OCURRED DURING THE ZIP PROCESS!");
        progress.AddLineDone(failure.empty() ? "One or more files could not be processed - they "
                                               "may be in use by another application."
                                             : failure);
        std::error_code error;
        // A failed run's archive is removed, and any error from the removal is ignored.
        fs::remove(archive, error);
    }
    progress.HideProgress();
    progress.EnableClose(true);
    busy_ = false;
    progress.ShowModal();
    return report.Success;
}

void SetZipProjectDialog(TZipProjectDialog dialog) {
    ZipProjectDialog() = std::move(dialog);
}

void RunZipProjectDialog() {
    // An empty dialog slot means archiving is not offered; the user gets an error message and no
    // model is built.
    if (!ZipProjectDialog()) {
        plat::ui::MessagePresenter().ShowStandardMessage(
            plat::ui::TStandardKind::Error, "Project archive - not available in this version");
        return;
    }
    // The model is built from the local time's calendar fields, which fix the archive name.
    TfrmZipProjectModel form(plat::LocalNow().Fields);
    ZipProjectDialog()(form);
}

} // namespace db51
