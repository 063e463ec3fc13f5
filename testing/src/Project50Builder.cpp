/*
 * Builds a test project database in a folder. Five tables (maps, groups, controls, items and map
 * methods) sit on one folder database, and small calls add maps, groups, items, categories,
 * control values and method records. The constructor creates and opens every table, then installs
 * callbacks through which the item and control tables reach the map, group and item tables. Maps
 * of type 2 also get storage in the other four tables. Such a map is opened with OpenModel, and
 * CloseModel closes it again table by table in the reverse order.
 */
#include <db50/RecordFactory.h>
#include <qarn/L_Identity.h>
#include <testing/Project50Builder.h>

namespace testing {

namespace {

// The identity number of every project made here.
constexpr std::int32_t kDatabaseId = 4711;

} // namespace

TProject50Builder::TProject50Builder(const std::filesystem::path& folder)
    : folder_(folder), database_(std::make_unique<db50::TFolderTableDatabase>(folder)),
      maps_(std::make_unique<db50::TMapTable>(database_.get())),
      groups_(std::make_unique<db50::TGrpTable>(database_.get())),
      controls_(std::make_unique<db50::TCtlTable>(database_.get())),
      items_(std::make_unique<db50::TElmTable>(database_.get())),
      methods_(std::make_unique<db50::TMapMethodTable>(database_.get())) {
    qarn::SetProductIdentity("V5.05");
    // The tables are listed in the same order that OpenModel opens them, and each one is created
    // before it is opened.
    for (db50::TZtTableAbstract* table : std::initializer_list<db50::TZtTableAbstract*>{
             maps_.get(), groups_.get(), controls_.get(), items_.get(), methods_.get()}) {
        table->CreateTable();
        table->OpenTable();
    }
    items_->MapTable = maps_.get();
    // These lambdas capture this, so they are valid only while the builder and its tables live.
    // Kid ids are reserved through the map table, and parent groups are looked up in the group
    // table.
    items_->OnAllocateKidIds = [this](std::int32_t mapId, std::int32_t count) {
        return maps_->ReserveKidIds(mapId, count);
    };
    items_->OnGetParentGroupId = [this](std::int32_t mapId, std::int32_t groupId) {
        return groups_->GetParentGroupId(mapId, groupId);
    };
    controls_->GroupTable = groups_.get();
    // The control table learns an item's group by reading that item's top row from the item table.
    controls_->ItemGroupOf = [this](std::int32_t mapId, std::int32_t elmId) {
        db50::TElmTopRec row;
        items_->GetTopTable()->ReadElementRow(mapId, elmId, row);
        return row.GroupId;
    };
    controls_->ProjectDatabaseId = [] { return kDatabaseId; };
}

// The body runs before members are destroyed, so each table is released while database_ still
// exists. They go in reverse order of creation, methods first and maps last.
TProject50Builder::~TProject50Builder() {
    methods_.reset();
    items_.reset();
    controls_.reset();
    groups_.reset();
    maps_.reset();
}

std::int32_t TProject50Builder::AddMap(std::uint8_t type, std::int32_t parentId,
                                       const std::string& name, std::int16_t methodId) {
    db50::TMapInfo info;
    db50::FillDefaultPeriods(info.Periods, 0);
    info.MAPTYPE = type;
    info.PARENTID = parentId;
    info.DESC = name;
    info.METHODID = methodId;
    info.DBASEID = kDatabaseId;
    info.SetExtent(0, 0, 100000, 100000);
    const std::int32_t id = maps_->AddMap(&info);
    // Only maps of type 2 get storage in the group, control, item and method tables; other map
    // types live in the map table alone.
    if (type == 2) {
        groups_->CreateMap(id);
        controls_->CreateMap(id);
        items_->CreateMap(id);
        methods_->CreateMap(id);
    }
    return id;
}

bool TProject50Builder::OpenModel(std::int32_t mapId) {
    // The && chain stops at the first table that fails and returns false. The earlier tables stay
    // open and the later ones are not opened.
    return maps_->OpenMap(mapId, 1) && groups_->OpenMap(mapId, 1) && controls_->OpenMap(mapId, 1) &&
           items_->OpenMap(mapId, 1) && methods_->OpenMap(mapId, 1);
}

void TProject50Builder::CloseModel(std::int32_t mapId) {
    methods_->CloseMap(mapId);
    items_->CloseMap(mapId);
    controls_->CloseMap(mapId);
    groups_->CloseMap(mapId);
    maps_->CloseMap(mapId);
}

// Returns whatever GroupId the group holds after the group table's AddGroup, which is why the
// group is taken by non-const reference.
std::int32_t TProject50Builder::AddGroup(std::int32_t mapId, db50::TGroupInfo& group) {
    groups_->AddGroup(mapId, &group);
    return group.GroupId;
}

std::int32_t TProject50Builder::SaveItem(db50::TElementData& item) {
    return items_->SaveElement(&item);
}

std::int32_t TProject50Builder::AddCategory(std::int32_t mapId, const std::string& name) {
    const std::int32_t id = controls_->AddCategory(name);
    controls_->AddMapCategory(mapId, id);
    return id;
}

void TProject50Builder::AddControlValue(const db50::TControlInfo& value) {
    controls_->AddControlValue(&value);
}

void TProject50Builder::WriteMethodRecords(db50::TMapMethodInfo& records) {
    methods_->WriteMethodInfo(&records);
}

} // namespace testing
