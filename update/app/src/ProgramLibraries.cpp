#include "morvane/ProgramLibraries.h"

#include "morvane/DB_WRAP.h"
#include "morvane/DB_WRAP50.h"
#include "morvane/ElemBuf50.h"
#include "morvane/StatusL50.h"
#include "qarn/L_Ini.h"
#include "qarn/ReleasePtr.h"
#include <contracts/db50/DbIntf.h>
#include <contracts/db50/Exports.h>
#include <plat/DynLib.h>
#include <plat/Exceptions.h>
#include <plat/Files.h>
#include <plat/Stream.h>
#include <plat/ui/MessagePresenter.h>

#include <optional>
#include <system_error>

namespace morvane {

namespace {

TDataTypesbaseWrapper& BoundDatabase51() {
    if (!Database51)
        throw plat::Exception("The 5.1 database library is not bound");
    return *Database51;
}

v50::TDataTypesbaseWrapper& BoundDatabase50() {
    if (!Database50)
        throw plat::Exception("The 5.0 database library is not bound");
    return *Database50;
}

template <typename T> T& Required(T* table, const char* name) {
    if (!table)
        throw plat::Exception(std::string("The old project has no ") + name + " table");
    return *table;
}

// Opens a model for reading.
constexpr std::int32_t kReadModel = 1;

// The version update's log in folder, whatever the letter case of its name;
// empty when there is none.
std::string UpdateLogOf(const std::filesystem::path& folder) {
    const std::optional<std::filesystem::path> log =
        plat::ResolveExisting(folder / db50::kUpdateLogName);
    if (!log)
        return {};
    plat::TMemoryStream bytes;
    bytes.LoadFromFile(*log);
    return bytes.Bytes();
}

} // namespace

bool TOldProject50::Open(const std::filesystem::path& folder) {
    // The version update appends its notes to its log in the project folder:
    // what this open added is this run's.
    const std::string logBefore = UpdateLogOf(folder);
    const bool opened = BoundDatabase50().Open(folder);
    const std::string log = UpdateLogOf(folder);
    const bool appended = log.compare(0, logBefore.size(), logBefore) == 0;
    versionUpdateNotes_ = appended ? log.substr(logBefore.size()) : log;
    return opened;
}

bool TOldProject50::CanUpdateVersion(std::int32_t version) {
    // The 5.0 library loads the version update by this name when it opens an
    // older project; without it no older project can be opened.
    plat::TDynLib library;
    if (!library.Load(libraryFolder_ / "ZTS_DBUP50.DLL"))
        return false;
    const auto canUpdate = library.Function<db50::TCanUpdateVersion>(db50::kCanUpdateVersion);
    return canUpdate && canUpdate(version);
}

std::string TOldProject50::GetDescription() {
    return BoundDatabase50().GetDescription();
}

int TOldProject50::GetDatabaseType() {
    return BoundDatabase50().GetDatabaseType();
}

bool TOldProject50::Close() {
    BoundDatabase50().Close();
    return true;
}

db50::TMapTableInterface& TOldProjectModels50::MapTable() {
    return Required(BoundDatabase50().GetMapTable(), "map");
}

db50::TGrpTableInterface& TOldProjectModels50::GrpTable() {
    return Required(BoundDatabase50().GetGrpTable(), "group");
}

db50::TCtlTableInterface& TOldProjectModels50::CtlTable() {
    return Required(BoundDatabase50().GetCtlTable(), "control value");
}

db50::TMapMethodTableInterface& TOldProjectModels50::MapMethodTable() {
    return Required(BoundDatabase50().GetMapMethodTable(), "method record");
}

std::filesystem::path TOldProjectModels50::ProjectPath() {
    return BoundDatabase50().GetProjectPath();
}

bool TOldProjectModels50::OpenModel(std::int32_t mapId) {
    return BoundDatabase50().OpenModel(mapId, kReadModel);
}

bool TOldProjectModels50::CloseModel(std::int32_t mapId) {
    return BoundDatabase50().CloseModel(mapId);
}

std::vector<db50::TElementData*> TOldProjectModels50::ModelItems(std::int32_t mapId) {
    v50::TElmTableWrapper& elements = Required(BoundDatabase50().GetElmTable(), "element");
    std::vector<db50::TElementData*> items;
    if (const qarn::TReleasePtr<v50::TElementData50List> list{elements.GetModelItems(mapId)}) {
        items.reserve(list->Count());
        for (int i = 0; i < list->Count(); ++i)
            items.push_back(list->GetItem(i));
    }
    return items;
}

void TOldProjectModels50::ReleaseItem(std::int32_t mapId, std::int32_t id) {
    v50::MapsBuffer50().RemoveItem(mapId, id);
}

bool TNewProject51::CreateNewDatabase(const std::filesystem::path& folder,
                                      const std::string& description) {
    return BoundDatabase51().CreateNewDatabase(folder, description);
}

bool TNewProject51::Open(const std::filesystem::path& folder) {
    return BoundDatabase51().Open(folder);
}

bool TNewProject51::Close() {
    return BoundDatabase51().Close();
}

bool TNewProject51::Compress(const std::filesystem::path& folder) {
    return BoundDatabase51().Compress(folder);
}

// The setting is read by programs started from any folder: a relative folder
// is stored as the absolute one it names here, its trailing delimiter kept.
void TNewProject51::RememberProject(const std::filesystem::path& folder) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    qarn::TIniFiles().WriteString("Directories", "DatabaseDir",
                                  (error ? folder : absolute.lexically_normal()).string(),
                                  qarn::imUserOrInstallation);
}

void TProgramConversion::Bind(TStatusLineAbstract& statusLine51, TUpdateRunView& view) {
    converter_ = std::make_unique<TModelConverter>(models_, BoundDatabase51(), statusLine51, view);
}

void TProgramConversion::ConvertModelTree() {
    if (!converter_)
        throw plat::Exception("The model conversion is not bound");
    converter_->ConvertModelTree();
}

std::vector<std::string> TProgramConversion::LeftOut() const {
    return converter_ ? converter_->LeftOut() : std::vector<std::string>{};
}

std::vector<std::string> TProgramConversion::Differences() {
    return converter_ ? converter_->Differences() : std::vector<std::string>{};
}

plat::ui::TMessagePresenter* TLentHost::Presenter() {
    if (plat::ui::TMessagePresenter* presenter = host_.Presenter())
        return presenter;
    return plat::ui::HasMessagePresenter() ? &plat::ui::MessagePresenter() : nullptr;
}

TProgramLibraries::~TProgramLibraries() {
    Unbind();
}

void TProgramLibraries::Bind(TStatusLineAbstract* statusLine51, plat::ui::TUiHost* application,
                             TUpdateRunView& view) {
    bound_ = true;
    lentHost_ = application ? std::make_unique<TLentHost>(*application) : nullptr;
    BindDatabase50(libraryFolder_, StatusLine50, lentHost_.get());
    BindDatabase51(statusLine51, lentHost_.get());
    conversion_.Bind(*statusLine51, view);
}

void TProgramLibraries::Unbind() {
    if (!bound_)
        return;
    bound_ = false;
    UnbindDatabase50();
    UnbindDatabase51();
    lentHost_.reset();
}

} // namespace morvane
