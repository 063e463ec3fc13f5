#include "qarn/L_dbsele.h"

#include "pdx/DataFile.h"
#include "pdx/Table.h"
#include "plat/Files.h"
#include "plat/ScopeExit.h"
#include "plat/Text.h"
#include "plat/ui/MessagePresenter.h"
#include "qarn/F_InfoDb.h"
#include "qarn/F_NewDb.h"
#include "qarn/L_Identity.h"
#include "qarn/L_MsgDlg.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <system_error>

namespace qarn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kIdentityTable = "DBID.DB";
constexpr const char* kLockFile = "DBID.lck";
constexpr const char* kErrorText = "[Error - read/write]";
constexpr const char* kDescriptionNotStored =
    "3|Info|OK||The project description was not stored.$%s";

bool IsFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

fs::path WithoutDelimiter(const fs::path& folder) {
    fs::path path = folder;
    while (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    return path;
}

// The identity table of folder, opened read-only or for writing.
void OpenIdentity(pdx::TTable& table, const fs::path& folder, bool readOnly) {
    table.SetDatabaseName(folder);
    table.SetTableName(kIdentityTable);
    table.SetReadOnly(readOnly);
    table.Open();
}

// The ini key of the recent project at index.
std::string RecentKey(int index) {
    return "Filename" + std::to_string(index);
}

// Whether the open-project register of folder holds a session. A register
// that cannot be read may well hold one: that is said, and the project counts
// as in use.
bool RegisterHoldsSession(const fs::path& folder, const std::string& registerTable) {
    if (!CanOpenFile(pdx::FindFileNoCase(folder, registerTable)))
        return false;
    try {
        pdx::TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName(registerTable);
        table.SetReadOnly(true);
        table.Open();
        return table.RecordCount() > 0;
    } catch (const std::exception&) {
        MessageStr(SRegisterUnreadable);
        return true;
    }
}

std::string FieldText(pdx::TTable& table, const char* name) {
    const int index = table.FindFieldIndex(name);
    return index < 0 ? std::string() : plat::Cp1252ToUtf8(table.Fields(index).AsString());
}

} // namespace

// --- TFolderItem ------------------------------------------------------------------

void TFolderItem::Clear() {
    Path.clear();
    Name.clear();
    IsProject = false;
    Compressed = false;
    Version = -1;
    Description = Created = CreatedBy = VersionLabel = kErrorText;
    if (!rules_->UnreadVersionLabel.empty())
        VersionLabel = rules_->UnreadVersionLabel;
    Read = false;
}

void TFolderItem::SetPathByMarkers(const fs::path& path) {
    const fs::path folder = WithoutDelimiter(path);
    if (!plat::SameFileName(folder.string(), Path.string()) || Path.empty())
        Clear();
    Path = folder;
    Name = folder.filename().string();
    if (Read)
        return;
    IsProject = CanOpenFile(pdx::FindFileNoCase(Path, kIdentityTable));
    Compressed = IsProject && !rules_->CompressedMarker.empty() &&
                 CanOpenFile(pdx::FindFileNoCase(Path, rules_->CompressedMarker));
}

void TFolderItem::SetPath(const fs::path& path) {
    const fs::path folder = WithoutDelimiter(path);
    if (!plat::SameFileName(folder.string(), Path.string()) || Path.empty())
        Clear();
    Path = folder;
    Name = folder.filename().string();
    if (!Read)
        ReadIdentity();
}

void TFolderItem::ReadIdentity() {
    Read = true;
    const fs::path file = pdx::FindFileNoCase(Path, kIdentityTable);
    if (file.empty() || !CanOpenFile(file))
        return;
    try {
        pdx::TTable table;
        OpenIdentity(table, Path, true);
        IsProject = true;
        if (table.RecordCount() == 1) {
            table.First();
            const int version = table.FindFieldIndex("DBVRS");
            Version = version < 0 ? 0 : table.Fields(version).AsInteger();
            VersionLabel = rules_->VersionLabel ? rules_->VersionLabel(Version) : std::string();
            Description = FieldText(table, "NAME");
            Created = FieldText(table, "CREADATE");
            CreatedBy = FieldText(table, "CREABY");
            const int type = table.FindFieldIndex("DBTYPE");
            if (type >= 0)
                Compressed = table.Fields(type).AsInteger() != 1;
        }
    } catch (const std::exception&) {
        // An identity table that cannot be read leaves the item as far as it came.
    }
}

std::string TFolderItem::SetDescription(const std::string& text) {
    if (plat::Trim(text).empty())
        return SEnterDescription;
    // A character Windows-1252 has no byte for is stored as '?'; the item
    // then shows what the table holds.
    const std::string stored = plat::Utf8ToCp1252(text);
    try {
        pdx::TTable table;
        OpenIdentity(table, Path, false);
        if (table.RecordCount() < 1)
            return "The project has no identity row.";
        table.First();
        table.Edit();
        table.FieldByName("NAME").SetAsString(stored);
        table.Post();
        table.Close();
    } catch (const std::exception& error) {
        return error.what();
    }
    Description = plat::Cp1252ToUtf8(stored);
    return {};
}

bool CanOpenFile(const fs::path& file) {
    if (file.empty())
        return false;
    std::ifstream stream(file);
    return stream.is_open();
}

bool IsLockFileOpenable(const TFolderItem& item) {
    const fs::path lockFile = pdx::FindFileNoCase(item.Path, kLockFile);
    return CanOpenFile(lockFile);
}

bool IsLockFileHeld(const fs::path& folder) {
    const fs::path lockFile = pdx::FindFileNoCase(folder, kLockFile);
    try {
        return !lockFile.empty() && plat::FileLockHeld(lockFile);
    } catch (const std::exception&) {
        return true;
    }
}

// --- TL_DatabaseFormModel ------------------------------------------------------------

TL_DatabaseFormModel::TL_DatabaseFormModel(TProjectDialogRules rules) : rules_(std::move(rules)) {}

TL_DatabaseFormModel::~TL_DatabaseFormModel() = default;

std::string TL_DatabaseFormModel::Key(const fs::path& folder) {
    return plat::UpperCase(WithoutDelimiter(folder).string());
}

void TL_DatabaseFormModel::LoadRecent() {
    recent_.clear();
    TIniFiles ini;
    if (rules_.ListingByShowProjectInfo)
        showProjectInfo_ =
            ini.ReadInteger("Preferences", "ShowProjectInfo", 0, imInstallation) == 1;
    // By number: the section's keys in the ini's order would put Filename10
    // before Filename2.
    for (int i = 0; i < kRecentProjectCount; ++i) {
        const std::string folder =
            ini.ReadString(SRecentDatabases, RecentKey(i), "", rules_.RecentIniMode);
        if (folder.empty())
            continue;
        auto item = std::make_unique<TFolderItem>(rules_);
        item->SetPath(folder);
        if (item->IsProject)
            recent_.push_back(std::move(item));
    }
}

void TL_DatabaseFormModel::SaveRecent(const fs::path& chosen) {
    TIniFiles ini;
    const std::uint8_t mode = rules_.RecentIniMode;
    std::vector<std::string> folders{WithoutDelimiter(chosen).string()};
    ini.WriteString(SRecentDatabases, RecentKey(0), folders.front(), mode);
    const std::size_t considered = std::min<std::size_t>(recent_.size(), kRecentProjectCount);
    for (std::size_t i = 0; i < considered; ++i) {
        const std::string folder = recent_[i]->Path.string();
        bool known = false;
        for (const std::string& listed : folders)
            known = known || plat::SameFileName(listed, folder);
        if (!known)
            folders.push_back(folder);
    }
    for (int i = 0; i < kRecentProjectCount; ++i)
        ini.WriteString(SRecentDatabases, RecentKey(i),
                        i < static_cast<int>(folders.size()) ? folders[i] : std::string(), mode);
}

void TL_DatabaseFormModel::EnterRecent(const fs::path& shownFolder) {
    history_.Push(shownFolder);
    recentMode_ = true;
}

TL_DatabaseFormModel::TStartView
TL_DatabaseFormModel::StartView(const fs::path& programFolder) const {
    const fs::path root("/");
    if (StartFolder.empty())
        return {root, {}};
    fs::path folder = WithoutDelimiter(fs::absolute(StartFolder).lexically_normal());
    if (IsFolder(folder))
        return {folder.has_parent_path() ? folder.parent_path() : folder, folder};
    for (fs::path parent = folder.parent_path(); parent != folder; parent = folder.parent_path()) {
        folder = parent;
        if (IsFolder(folder))
            return {folder, {}};
    }
    if (!programFolder.empty() && IsFolder(programFolder))
        return {programFolder, {}};
    return {root, {}};
}

TFolderItem& TL_DatabaseFormModel::Item(const fs::path& folder) {
    for (const auto& item : recent_)
        if (recentMode_ && Key(item->Path) == Key(folder))
            return *item;
    auto& item = items_[Key(folder)];
    if (!item)
        item = std::make_unique<TFolderItem>(rules_);
    item->SetPath(folder);
    return *item;
}

TFolderItem& TL_DatabaseFormModel::ListedItem(const fs::path& folder) {
    if (!rules_.ListingByShowProjectInfo || showProjectInfo_)
        return Item(folder);
    auto& item = items_[Key(folder)];
    if (!item)
        item = std::make_unique<TFolderItem>(rules_);
    item->SetPathByMarkers(folder);
    return *item;
}

std::string TL_DatabaseFormModel::TypeText(const TFolderItem& item) const {
    if (!rules_.ListingByShowProjectInfo || showProjectInfo_)
        return item.VersionLabel;
    return Identity().ProductName + " Project";
}

bool TL_DatabaseFormModel::InUse(const fs::path& selected) {
    if (selected.empty() || !rules_.ChecksInUse())
        return false;
    const TFolderItem& item = ListedItem(selected);
    if (!item.IsProject)
        return false;
    if (rules_.InUseByLockFile && IsLockFileHeld(item.Path))
        return true;
    return !rules_.InUseRegister.empty() && RegisterHoldsSession(item.Path, rules_.InUseRegister);
}

TDatabaseFormActions TL_DatabaseFormModel::Actions(const fs::path& selected) {
    TDatabaseFormActions actions;
    actions.Back = !history_.Empty();
    actions.BackHint = history_.Hint();
    actions.Up = actions.NewFolder = !recentMode_;
    actions.NewProject = !recentMode_ && OnNewDatabase != nullptr;
    actions.Recent = !recentMode_ && !recent_.empty();
    if (selected.empty())
        return actions;
    const TFolderItem& item = Item(selected);
    const bool packable = !recentMode_ && item.IsProject && item.Version > 0;
    actions.Compress = packable && OnCompress != nullptr && !item.Compressed;
    actions.Decompress = packable && OnDecompress != nullptr && item.Compressed;
    actions.Info = actions.Ok = item.IsProject;
    return actions;
}

TDatabaseOkOutcome TL_DatabaseFormModel::Ok(const fs::path& selected, TDatabaseFormView& view) {
    if (selected.empty())
        return TDatabaseOkOutcome::StayOpen;
    const TFolderItem& item = Item(selected);
    if (!item.IsProject)
        return IsFolder(selected) ? TDatabaseOkOutcome::OpenFolder : TDatabaseOkOutcome::StayOpen;
    if (rules_.NewestRefusedVersion > 0 && item.Version <= rules_.NewestRefusedVersion) {
        plat::ui::MessagePresenter().ShowStandardMessage(plat::ui::TStandardKind::Information,
                                                         rules_.OlderProjectText);
        return TDatabaseOkOutcome::StayOpen;
    }
    const fs::path folder = item.Path;
    if (OnOpen && !OfferProjectFolder(
                      folder, SProjectReadOnly,
                      [&view](bool enabled) { view.SetInputEnabled(enabled); }, OnOpen))
        return TDatabaseOkOutcome::StayOpen;
    StartFolder = folder;
    SaveRecent(folder);
    return TDatabaseOkOutcome::Close;
}

std::optional<fs::path> TL_DatabaseFormModel::NewProject(const fs::path& shownFolder,
                                                         TDatabaseFormView& view) {
    if (!OnNewDatabase || !NewProjectDialog)
        return std::nullopt;
    TFormNewDBModel form;
    form.ParentFolder = shownFolder;
    form.ApostropheAllowed = rules_.ApostropheInFolderName;
    if (!NewProjectDialog(form) || !form.ValidateForm().empty())
        return std::nullopt;
    // The name was checked to be one new folder inside the shown folder.
    const fs::path folder = form.NewFolder();
    if (folder.parent_path() != shownFolder)
        return std::nullopt;
    std::error_code error;
    fs::create_directories(folder, error);
    bool made = false;
    {
        view.SetInputEnabled(false);
        const auto enableInput = plat::OnScopeExit([&view] { view.SetInputEnabled(true); });
        made = OnNewDatabase(folder, form.Description);
    }
    if (!made)
        return std::nullopt;
    items_.erase(Key(folder));
    return folder;
}

bool TL_DatabaseFormModel::RunPacking(const fs::path& selected, TDatabaseFormView& view,
                                      const TFolderEvent& event, bool compressed) {
    if (!event || selected.empty())
        return false;
    TFolderItem& item = Item(selected);
    bool done = false;
    {
        view.SetInputEnabled(false);
        const auto enableInput = plat::OnScopeExit([&view] { view.SetInputEnabled(true); });
        done = event(item.Path);
    }
    if (done)
        item.Compressed = compressed;
    return done;
}

bool TL_DatabaseFormModel::Compress(const fs::path& selected, TDatabaseFormView& view) {
    return RunPacking(selected, view, OnCompress, true);
}

bool TL_DatabaseFormModel::Decompress(const fs::path& selected, TDatabaseFormView& view) {
    return RunPacking(selected, view, OnDecompress, false);
}

bool TL_DatabaseFormModel::Info(const fs::path& selected) {
    if (selected.empty() || !InfoDialog)
        return false;
    TFolderItem& item = Item(selected);
    TF_DBInfoModel form;
    form.ShowItem(item, [](const std::string&) { return true; });
    form.SetEditable(rules_.DescriptionEditable && !item.Compressed && !recentMode_ &&
                     !IsLockFileOpenable(item));
    if (!InfoDialog(form) || !form.Changed())
        return false;
    if (const std::string refused = item.SetDescription(form.Description); !refused.empty()) {
        MessageStrFmt(kDescriptionNotStored, {plat::TFormatArg(refused)});
        return false;
    }
    return true;
}

} // namespace qarn
