#include "morvane/F_SelectDB.h"

#include "pdx/DataFile.h"
#include "pdx/Table.h"
#include "plat/Files.h"
#include "qarn/DataVersions.h"
#include "qarn/L_MsgDlg.h"

#include <algorithm>
#include <exception>

namespace morvane {

namespace fs = std::filesystem;

namespace {

bool HasFile(const fs::path& folder, const char* name) {
    return !pdx::FindFileNoCase(folder, name).empty();
}

// Opens a table of folder read-only through the engine.
void OpenReadOnly(pdx::TTable& table, const fs::path& folder, const char* name) {
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.SetReadOnly(true);
    table.Open();
}

bool IsFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

} // namespace

std::string GetVersionLabel(std::int32_t version) {
    static const std::map<std::int32_t, const char*> labels = {
        {1011, "ZT1.1"},  {1012, "ZT2.0"},  {1015, "ZT2.2"},  {1016, "ZT2.3"},  {1018, "ZT3.0"},
        {1019, "ZT3.1"},  {1020, "ZT3.2"},  {1022, "ZT4.00"}, {1023, "ZT4.04"}, {1029, "ZT5.0"},
        {1030, "ZT5.04"}, {1031, "ZT5.05"}, {1032, "ZT5.1"},
    };
    if (const auto found = labels.find(version); found != labels.end())
        return found->second;
    if (version < 1000 || version > 2000)
        return "Error";
    return "U" + std::to_string(version);
}

std::string VersionRefusal(std::int32_t version,
                           const std::function<bool(std::int32_t version)>& canUpdate) {
    if (version == 0 || version == qarn::kLastDataVersion50)
        return {};
    const std::string refused = "Project versie " + GetVersionLabel(version) + " (data versie " +
                                std::to_string(version) + ") kan niet worden omgezet naar V5.22.";
    if (version < qarn::kFirstUpdatableDataVersion || version > qarn::kLastDataVersion50)
        return refused;
    if (!canUpdate || !canUpdate(version))
        return refused + " De bijwerkmodule ondersteunt deze versie niet.";
    return {};
}

TIconRect ProjectIconRect(TIconRect area, int iconWidth, int iconHeight, bool compressed) {
    area.Width = std::min(area.Width, iconWidth);
    area.Height = std::min(area.Height, iconHeight);
    const int inset = compressed ? 4 : 1;
    return {area.Left + inset, area.Top + inset, std::max(0, area.Width - 2 * inset),
            std::max(0, area.Height - 2 * inset)};
}

TL_DatabaseFormModel::TStartView
TL_DatabaseFormModel::StartView(const fs::path& programFolder) const {
    const fs::path root = fs::path("/");
    if (Folder.empty())
        return {root, true, {}};
    fs::path folder = Folder.lexically_normal();
    if (plat::IsInsideTempFolder(folder))
        folder.clear();
    if (!folder.empty() && !folder.has_filename())
        folder = folder.parent_path();
    if (!folder.empty() && IsFolder(folder)) {
        folder = fs::absolute(folder);
        // Inside a project nothing can be chosen: it is shown in its parent.
        if (HasFile(folder, SIdentityTable) && folder.has_parent_path() &&
            folder.parent_path() != folder)
            return {folder.parent_path(), false, folder};
        return {folder, false, {}};
    }
    // Walk up to the nearest folder that still exists. A path with no parent
    // left (a folder of another system's drive) gives the program's folder.
    for (fs::path parent = folder.parent_path(); !parent.empty() && parent != folder;
         parent = folder.parent_path()) {
        folder = parent;
        if (IsFolder(folder))
            return {fs::absolute(folder), true, {}};
    }
    if (!programFolder.empty() && IsFolder(programFolder))
        return {programFolder, true, {}};
    return {root, true, {}};
}

bool TL_DatabaseFormModel::AcceptItem(const fs::path& item, bool folder) {
    return folder && !plat::IsInsideTempFolder(item);
}

TFolderItem& TL_DatabaseFormModel::ListItem(const fs::path& folder, const std::string& displayName,
                                            bool readVersion) {
    TFolderItem& item = items_[folder];
    item.DisplayName = displayName;
    item.Path = folder;
    item.Project = IsFolder(folder) && HasFile(folder, SIdentityTable) ? 1 : 0;
    item.Compressed = item.Project && HasFile(folder, SCompressedMarker) ? 1 : 0;
    if (item.Project && readVersion)
        ReadProjectVersion(item);
    return item;
}

const TFolderItem* TL_DatabaseFormModel::Item(const fs::path& folder) const {
    const auto found = items_.find(folder);
    return found == items_.end() ? nullptr : &found->second;
}

void TL_DatabaseFormModel::ReadProjectVersion(TFolderItem& item) {
    item.VersionLabel = SUnknownVersion;
    item.Version = 0;
    try {
        pdx::TTable table;
        OpenReadOnly(table, item.Path, SIdentityTable);
        if (table.RecordCount() != 1)
            return;
        table.First();
        const std::int32_t version = table.Fields(4).AsInteger();
        item.Version = version;
        item.VersionLabel = GetVersionLabel(version).substr(0, 10);
    } catch (const std::exception&) {
        // An unreadable identity table only means that the version is not known.
        item.VersionLabel = SUnknownVersion;
        item.Version = 0;
    }
}

bool TL_DatabaseFormModel::OkEnabled(const fs::path& selected) const {
    const TFolderItem* item = Item(selected);
    return item && item->Project && item->Version <= qarn::kLastDataVersion50;
}

TOkOutcome TL_DatabaseFormModel::Ok(const fs::path& selected, TSelectDbView& view) {
    if (selected.empty())
        return TOkOutcome::StayOpen;
    const TFolderItem* item = Item(selected);
    if (!item)
        item = &ListItem(selected, selected.filename().string(), false);
    if (!item->Project)
        return IsFolder(selected) ? TOkOutcome::OpenFolder : TOkOutcome::StayOpen;
    if (item->Version > qarn::kLastDataVersion50)
        return TOkOutcome::StayOpen;
    const fs::path folder = item->Path;

    if (!OnFolderSelected) {
        Folder = folder;
        return TOkOutcome::Close;
    }
    const bool taken = qarn::OfferProjectFolder(
        folder, SReadOnlyProject, [&view](bool enabled) { view.SetInputEnabled(enabled); },
        OnFolderSelected);
    if (!taken)
        return TOkOutcome::StayOpen;
    Folder = folder;
    return TOkOutcome::Close;
}

bool TL_DatabaseFormModel::CanOperateOn(const fs::path& item) {
    if (!IsFolder(item) || !HasFile(item, SIdentityTable) || !HasFile(item, SOpenRegisterTable))
        return true;
    try {
        pdx::TTable table;
        OpenReadOnly(table, item, SOpenRegisterTable);
        return table.RecordCount() < 1;
    } catch (const std::exception&) {
        // A register that cannot be read may well hold a session: the
        // project is taken to be in use.
        qarn::MessageStr(qarn::SRegisterUnreadable);
        return false;
    }
}

} // namespace morvane
