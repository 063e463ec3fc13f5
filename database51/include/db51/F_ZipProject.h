// The project archive dialog (TfrmZipProject) without its window: the
// project folder it archives, the checks that enable "Zip project", the four
// sets of files, and the archiving into "ZTProj_yyyy-mm-dd.zip" inside the
// project folder, reported line by line on the progress window
// (TfrmZipProg), whose operations TZipProgressView names. The archive counts
// as made only when the saved file holds every gathered file with its size
// (qarn::ArchiveHoldsFiles); otherwise it is deleted and the progress window
// says so. The Qt forms are in db51/ui/ProjectDialogs.h.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace db51 {

inline constexpr const char* SZipProjectCaption = "Zip project";
inline constexpr int kZipProjectHelpContext = 1374;

enum class TZipMode { All, Project, NoResults, NoTransmission };

// "ZTProj_" + day as "yyyy-mm-dd" + ".zip".
std::string ProjectArchiveName(const std::tm& day);

struct TZipMasks {
    std::vector<std::string> Include;
    std::vector<std::string> Exclude;
};
// The files mode archives; archives of the project are never archived.
TZipMasks ProjectZipMasks(TZipMode mode, const std::string& archiveName);

// The progress window.
class TZipProgressView {
public:
    virtual ~TZipProgressView() = default;
    // Adds a line and sets the bar to 100.
    virtual void AddLineDone(const std::string& text) = 0;
    // Adds a line and sets the bar to 0.
    virtual void AddLineStart(const std::string& text) = 0;
    virtual void SetPosition(int value) = 0;
    virtual void ResetPosition() = 0;
    // Replaces the last line and resets the bar.
    virtual void ReplaceLastLine(const std::string& text) = 0;
    virtual void EnableClose(bool allowed) = 0;
    // Shows the window without waiting, hides it again.
    virtual void ShowProgress() = 0;
    virtual void HideProgress() = 0;
    // Shows the window modally until the user closes it.
    virtual void ShowModal() = 0;
};

class TfrmZipProjectModel {
public:
    // The project folder starts as the product ini's last database folder;
    // the archive is named after today.
    explicit TfrmZipProjectModel(const std::tm& today);

    std::string BaseCaption = SZipProjectCaption;
    std::string Caption = SZipProjectCaption;
    // The edit's folder.
    std::filesystem::path Folder;
    TZipMode Mode = TZipMode::All;
    bool ZipEnabled = false;
    const std::string& ArchiveName() const { return archiveName_; }
    // The select button is disabled while the archiving runs; the dialog
    // cannot close then.
    bool Busy() const { return busy_; }

    // Enables "Zip project" for a folder that holds a project no session
    // holds (its lock file) and nobody holds exclusively; otherwise the
    // caption says why not.
    void CheckFolder();
    // The project selection dialog, caption "Select project", starting at
    // Folder; the chosen folder is checked, a cancel disables "Zip project".
    void SelectFolder();
    // Archives Folder into its archive; answers whether every file went in.
    // Every outcome is reported on progress, which stays until it is closed.
    bool Archive(TZipProgressView& progress);

private:
    std::string archiveName_;
    bool busy_ = false;
};

// The archive dialog as a window over a model; answers when it closes.
using TZipProjectDialog = std::function<void(TfrmZipProjectModel& form)>;
// Installs the dialog (the Qt form, a script in tests); empty removes it.
void SetZipProjectDialog(TZipProjectDialog dialog);
// Shows the archive dialog for a new model of today; without an installed
// dialog the user is told that archiving is not available.
void RunZipProjectDialog();

} // namespace db51
