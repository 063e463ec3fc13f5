// The project selection dialog of the database libraries without its window:
// the folder items read from each listed folder's identity table, the recent
// projects kept in the product ini, the start folder, the action states, OK
// and the New, Info, Compress and Decompress actions, which reach the
// project through the caller's callbacks. What differs between the libraries
// (version labels, the ini the recent list lives in, the versions OK refuses,
// what shows that a project is open elsewhere) is given as
// TProjectDialogRules. The Qt window is qarn/ui/L_dbsele.h. With the
// program's own folder dialog it shares the back history and the
// read-only-checked hand-over of the chosen folder (qarn/L_FolderChoice.h)
// and the drawing of project icons (qarn/ui/ProjectItemDelegate.h).
#pragma once

#include "qarn/L_FolderChoice.h"
#include "qarn/L_Ini.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qarn {

class TFormNewDBModel;
class TF_DBInfoModel;

inline constexpr const char* SRecentDatabases = "RecentDatabases";
inline constexpr int kRecentProjectCount = 16;
inline constexpr const char* SProjectReadOnly =
    "3|Open Project|OK|||||One or more project files and/or folders are read only! $Enable read "
    "and write access to all files and$folders in project folder to open.";

struct TProjectDialogRules {
    // The release label of a data version.
    std::string (*VersionLabel)(std::int32_t version) = nullptr;
    // The ini mode of the recent list.
    std::uint8_t RecentIniMode = imUserOrInstallation;
    // OK refuses projects of this version and below with OlderProjectText
    // (standard information message); 0: every project goes to the caller.
    std::int32_t NewestRefusedVersion = 0;
    std::string OlderProjectText;
    // The version label of a folder item that has not been read; empty: the
    // error text every unread text shows.
    std::string UnreadVersionLabel;
    // The information dialog keeps this many first characters of a location
    // that does not fit, shows the version label, and may change the
    // project's description.
    std::size_t LocationHead = 20;
    bool InfoShowsVersion = false;
    bool DescriptionEditable = true;
    // The toolbar shows Large Icons and Details buttons (their actions stay).
    bool ViewStyleButtons = true;
    // New project folders may be named with an apostrophe.
    bool ApostropheInFolderName = false;
    // The listing reads a project's identity table only when the
    // installation ini's Preferences/ShowProjectInfo is 1; otherwise a project
    // is known by its marker files and its type column shows the product name
    // and "Project" instead of the version label.
    bool ListingByShowProjectInfo = false;
    // A project folder holding this file is compressed (listing by markers).
    std::string CompressedMarker;
    // The open-project register: while the selected project's register holds
    // a session, or cannot be read, the folder list refuses to copy, cut,
    // delete or rename it.
    std::string InUseRegister;
    // The same refusal while a session holds the project's lock file.
    bool InUseByLockFile = false;
    // Whether the list refuses anything at all.
    bool ChecksInUse() const { return !InUseRegister.empty() || InUseByLockFile; }
};

// One listed folder as its identity table describes it. Texts are UTF-8.
class TFolderItem {
public:
    explicit TFolderItem(const TProjectDialogRules& rules) : rules_(&rules) {}

    // The folder without a trailing delimiter, and its own name.
    std::filesystem::path Path;
    std::string Name;
    bool IsProject = false;
    bool Compressed = false;
    std::string Description, Created, CreatedBy, VersionLabel;
    std::int32_t Version = -1;
    // The identity table was read for the current Path.
    bool Read = false;

    // Sets path and Name; a path other than the previous one (without regard
    // to case) clears the item first; then reads the identity table once.
    void SetPath(const std::filesystem::path& path);
    // Stores text as the project's name in its identity table, and then takes
    // it as Description; answers why that failed (a blank text is refused),
    // empty when it was stored.
    std::string SetDescription(const std::string& text);
    void Clear();
    // Marks a folder not yet read by its marker files only: IsProject when
    // its identity table can be opened, Compressed when the rules' marker can.
    void SetPathByMarkers(const std::filesystem::path& path);
    const TProjectDialogRules& Rules() const { return *rules_; }

private:
    void ReadIdentity();

    const TProjectDialogRules* rules_;
};

// Whether the file can be opened for reading.
bool CanOpenFile(const std::filesystem::path& file);
// Whether the project's lock file "DBID.lck" can be opened: a session holds
// (or a killed one left) the project.
bool IsLockFileOpenable(const TFolderItem& item);
// Whether a session holds the lock file "DBID.lck" of the project in folder
// now; a lock file that cannot be tested counts as held.
bool IsLockFileHeld(const std::filesystem::path& folder);

// What the dialog's logic asks of its window.
class TDatabaseFormView {
public:
    virtual ~TDatabaseFormView() = default;
    virtual void SetInputEnabled(bool enabled) = 0;
};

struct TDatabaseFormActions {
    bool Back = false, Up = false, NewFolder = false, NewProject = false, Compress = false,
         Decompress = false, Info = false, Ok = false, Recent = false;
    std::string BackHint;
};

enum class TDatabaseOkOutcome {
    StayOpen,
    // An ordinary folder: push the folder shown on the history, show the
    // chosen one and select its first entry.
    OpenFolder,
    Close // closes with OK; StartFolder holds the chosen project
};

class TL_DatabaseFormModel {
public:
    using TFolderEvent = std::function<bool(const std::filesystem::path& folder)>;
    using TNewDatabaseEvent =
        std::function<bool(const std::filesystem::path& folder, const std::string& description)>;
    // The two small dialogs; each answers as its Execute does.
    using TNewProjectDialog = std::function<bool(TFormNewDBModel& form)>;
    using TInfoDialog = std::function<bool(TF_DBInfoModel& form)>;

    explicit TL_DatabaseFormModel(TProjectDialogRules rules);
    ~TL_DatabaseFormModel();

    // Set by the caller; StartFolder is the chosen project after OK.
    std::filesystem::path StartFolder;
    std::string Caption;
    // The text of the OK button; empty: "OK".
    std::string ActionCaption;
    int HelpContext = 0;
    TFolderEvent OnOpen;
    TNewDatabaseEvent OnNewDatabase;
    TFolderEvent OnCompress;
    TFolderEvent OnDecompress;
    bool OpenAfterCreate = false;
    TNewProjectDialog NewProjectDialog;
    TInfoDialog InfoDialog;

    const TProjectDialogRules& Rules() const { return rules_; }

    // --- Recent projects ----------------------------------------------------
    // Reads the recent list from the ini (Filename0 to Filename15 in that
    // order), keeping the folders that hold a project.
    void LoadRecent();
    const std::vector<std::unique_ptr<TFolderItem>>& Recent() const { return recent_; }
    // Saves the recent list: chosen first, then its first entries that are not
    // chosen, kRecentProjectCount in all; empty values for the rest.
    void SaveRecent(const std::filesystem::path& chosen);
    bool RecentMode() const { return recentMode_; }
    // Pushes the folder shown and shows the recent list.
    void EnterRecent(const std::filesystem::path& shownFolder);
    void LeaveRecent() { recentMode_ = false; }

    // --- The folder list -------------------------------------------------------
    struct TStartView {
        std::filesystem::path Folder;
        // The entry to select; empty: the first one.
        std::filesystem::path Select;
    };
    // StartFolder shown in its parent with its entry selected; a missing
    // StartFolder gives its nearest existing parent, else the program's
    // folder, else the root.
    TStartView StartView(const std::filesystem::path& programFolder) const;
    // The item of a listed folder (or of a recent project), read once.
    TFolderItem& Item(const std::filesystem::path& folder);
    // The item of a folder as the listing shows it: read, or known by its
    // markers only (ListingByShowProjectInfo with ShowProjectInfo not 1).
    TFolderItem& ListedItem(const std::filesystem::path& folder);
    // The type column of a listed project.
    std::string TypeText(const TFolderItem& item) const;
    // Whether the selected project is in use: a session holds its lock file,
    // or its open-project register holds a session or cannot be read (after
    // the message saying so). A plain folder or no selection is not in use.
    bool InUse(const std::filesystem::path& selected);
    // Forgets the items of the folder list (sorting, refreshing).
    void DropItems() { items_.clear(); }
    TFolderHistory& History() { return history_; }

    TDatabaseFormActions Actions(const std::filesystem::path& selected);

    // --- Actions ----------------------------------------------------------------
    TDatabaseOkOutcome Ok(const std::filesystem::path& selected, TDatabaseFormView& view);
    // The new-project dialog over shownFolder; answers the project folder
    // made and handed to OnNewDatabase when that answered True.
    std::optional<std::filesystem::path> NewProject(const std::filesystem::path& shownFolder,
                                                    TDatabaseFormView& view);
    // Compress or decompress the selected project; True when the callback
    // answered True (the item is marked accordingly).
    bool Compress(const std::filesystem::path& selected, TDatabaseFormView& view);
    bool Decompress(const std::filesystem::path& selected, TDatabaseFormView& view);
    // The information dialog; True when the description was changed and
    // stored. A description that could not be stored is reported.
    bool Info(const std::filesystem::path& selected);

private:
    static std::string Key(const std::filesystem::path& folder);
    bool RunPacking(const std::filesystem::path& selected, TDatabaseFormView& view,
                    const TFolderEvent& event, bool compressed);

    TProjectDialogRules rules_;
    std::map<std::string, std::unique_ptr<TFolderItem>> items_;
    std::vector<std::unique_ptr<TFolderItem>> recent_;
    TFolderHistory history_;
    bool recentMode_ = false;
    bool showProjectInfo_ = false;
};

} // namespace qarn
