// The project-folder dialog without its window: which folders are projects and
// of which version, where the dialog starts, its back history, when OK may be
// pressed and what it does (the read-only check and the caller's callback).
// The identity and open-project tables of a listed folder are opened
// read-only through the engine; nothing inside a temporary folder of any
// deliverable (plat::IsInsideTempFolder) is listed or taken as the start
// folder. VersionRefusal says why a data version cannot be converted; the
// update form asks it when a project is chosen.
#pragma once

#include "qarn/L_FolderChoice.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

inline constexpr const char* SIdentityTable = "DBID.DB";
inline constexpr const char* SOpenRegisterTable = "OPENDB.DB";
inline constexpr const char* SCompressedMarker = "DBID.ZAN";
inline constexpr const char* SUnknownVersion = "(unknown)";

// Shown when a file or folder of the chosen project is read-only.
inline constexpr const char* SReadOnlyProject =
    "3|Open Project|OK|||||Een of meerdere project bestanden zijn alleen lezen! $Zorg ervoor dat "
    "uw lees en schrijf rechten op alle project bestanen$ en folders heeft om project te kunnen "
    "openen.";

// The release name of a data version: "ZT5.05" for 1031, "U1017" for a
// version without a name, "Error" outside 1000 to 2000.
std::string GetVersionLabel(std::int32_t version);

// Why a project of this data version cannot be converted, empty when it can:
// the last 5.0 version can; older ones from the first updatable version on
// when canUpdate answers that the version update takes them; no other. An
// unread version (0) is left to the open, which reports what it finds.
std::string VersionRefusal(std::int32_t version,
                           const std::function<bool(std::int32_t version)>& canUpdate);

struct TFolderItem {
    std::string DisplayName;
    std::filesystem::path Path;
    std::uint8_t Project = 0;    // 1: the folder holds an identity table
    std::uint8_t Compressed = 0; // 1: the project is stored compressed
    std::string VersionLabel = SUnknownVersion;
    std::int32_t Version = 0; // 0 until read
};

struct TIconRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TIconRect&) const = default;
};

// Where a project folder's icon is drawn in the item's icon area: the area
// narrowed to the icon's size, then inset by 4 pixels for a compressed project
// and by 1 otherwise.
TIconRect ProjectIconRect(TIconRect area, int iconWidth, int iconHeight, bool compressed);

// What the dialog's logic asks of its window.
class TSelectDbView {
public:
    virtual ~TSelectDbView() = default;
    // OK, the combo box, the list, the tool buttons, Cancel and the form.
    virtual void SetInputEnabled(bool enabled) = 0;
};

enum class TOkOutcome {
    StayOpen,
    OpenFolder, // an ordinary folder was chosen: show it and select its first item
    Close       // closes with OK; Folder holds the chosen project folder
};

class TL_DatabaseFormModel {
public:
    // The caller's callback: answers whether the chosen folder is taken.
    using TFolderSelected = std::function<bool(const std::filesystem::path& folder)>;
    TFolderSelected OnFolderSelected;

    // The start folder; once the dialog closed with OK, the chosen folder.
    std::filesystem::path Folder;

    struct TStartView {
        std::filesystem::path Folder;
        bool SelectFirstItem = false;
        // The item to select in Folder, when not the first one.
        std::filesystem::path SelectItem;
    };
    // The folder to show first: the start folder, else its nearest existing
    // parent, else the program's folder, else the root ("/" stands for the
    // system drive's root). A start folder that is a project is shown
    // selected in its parent folder, where it can be chosen. A start folder
    // inside a temporary folder is nobody's project folder: the program's
    // folder is shown instead.
    TStartView StartView(const std::filesystem::path& programFolder) const;

    // Only folders are listed, and none of the program's temporary copies.
    static bool AcceptItem(const std::filesystem::path& item, bool folder);
    // Makes or refreshes the item of a listed folder; reads its project
    // version when readVersion (the report view, which shows it).
    TFolderItem& ListItem(const std::filesystem::path& folder, const std::string& displayName,
                          bool readVersion);
    // The item made for folder, null when it has not been listed.
    const TFolderItem* Item(const std::filesystem::path& folder) const;
    void DropFolderItems() { items_.clear(); }
    // Reads the data version from the item's identity table; an unreadable
    // table leaves "(unknown)" and 0.
    static void ReadProjectVersion(TFolderItem& item);

    // OK may be pressed for a project folder not newer than 5.0 (an unread
    // version counts as older).
    bool OkEnabled(const std::filesystem::path& selected) const;
    // OK on the selected item (or a double click on a project folder). For an
    // ordinary folder the caller shows it after putting the current folder
    // on the history.
    TOkOutcome Ok(const std::filesystem::path& selected, TSelectDbView& view);

    void PushHistory(const std::filesystem::path& folder) { history_.Push(folder); }
    std::optional<std::filesystem::path> PopHistory() { return history_.Pop(); }
    bool CanGoBack() const { return !history_.Empty(); }
    // The folder Back returns to, empty when there is none.
    std::string BackHint() const { return history_.Hint(); }

    // Copying, cutting, deleting and renaming a project folder are refused
    // while its open-project register holds a session, and when the register
    // cannot be read (with a message), as the project may then be open.
    static bool CanOperateOn(const std::filesystem::path& item);

private:
    std::map<std::filesystem::path, TFolderItem> items_;
    qarn::TFolderHistory history_;
};

} // namespace morvane
