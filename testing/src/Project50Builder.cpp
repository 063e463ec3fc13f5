#include <qarn/L_Identity.h>
#include <testing/Project50Builder.h>

namespace testing {

namespace {

// The identity number of every project made here.
constexpr std::int32_t kDatabaseId = 4711;

// A project object that only connects to a folder: enough for table objects.
class TFolderProject : public db50::TDataTypesbaseAbstract {
public:
    explicit TFolderProject(const std::filesystem::path& Folder) : TDataTypesbaseAbstract("TEST") {
        Connect(Folder);
    }
    void RegisterTable(pdx::TTable*) override {}
    bool Open(const std::filesystem::path&) override { return true; }
    void Close() override {}
};

} // namespace

TProject50Builder::TProject50Builder(const std::filesystem::path& Folder)
    : folder_(Folder), database_(std::make_unique<TFolderProject>(Folder)),
      maps_(std::make_unique<db50::TMapTable>(database_.get())),
      groups_(std::make_unique<db50::TGrpTable>(database_.get())),
      controls_(std::make_unique<db50::TCtlTable>(database_.get())),
      items_(std::make_unique<db50::TElmTable>(database_.get())),
      methods_(std::make_unique<db50::TMapMethodTable>(database_.get())) {
    qarn::SetProductIdentity("V5.05");
    for (db50::TZtTableAbstract* Table : std::initializer_list<db50::TZtTableAbstract*>{
             maps_.get(), groups_.get(), controls_.get(), items_.get(), methods_.get()}) {
        Table->CreateTable();
        Table->OpenTable();
    }
    items_->MapTable = maps_.get();
    items_->OnAllocateKidIds = [this](std::int32_t MapId, std::int32_t Count) {
        return maps_->ReserveKidIds(MapId, Count);
    };
    items_->OnGetParentGroupId = [this](std::int32_t MapId, std::int32_t GroupId) {
        return groups_->GetParentGroupId(MapId, GroupId);
    };
    controls_->GroupTable = groups_.get();
    controls_->ItemGroupOf = [this](std::int32_t MapId, std::int32_t ElmId) {
        db50::TElmTopRec Row;
        items_->GetTopTable()->ReadElementRow(MapId, ElmId, Row);
        return Row.GroupId;
    };
    controls_->ProjectDatabaseId = [] { return kDatabaseId; };
}

TProject50Builder::~TProject50Builder() {
    methods_.reset();
    items_.reset();
    controls_.reset();
    groups_.reset();
    maps_.reset();
}

std::int32_t TProject50Builder::AddMap(std::uint8_t Type, std::int32_t ParentId,
                                       const std::string& Name, std::int16_t MethodId) {
    db50::TMapInfo Info;
    Info.MAPTYPE = Type;
    Info.PARENTID = ParentId;
    Info.DESC = Name;
    Info.METHODID = MethodId;
    Info.DBASEID = kDatabaseId;
    Info.SetExtent(0, 0, 100000, 100000);
    const std::int32_t Id = maps_->AddMap(&Info);
    if (Type == 2) {
        groups_->CreateMap(Id);
        controls_->CreateMap(Id);
        items_->CreateMap(Id);
        methods_->CreateMap(Id);
    }
    return Id;
}

bool TProject50Builder::OpenModel(std::int32_t MapId) {
    return maps_->OpenMap(MapId, 1) && groups_->OpenMap(MapId, 1) && controls_->OpenMap(MapId, 1) &&
           items_->OpenMap(MapId, 1) && methods_->OpenMap(MapId, 1);
}

void TProject50Builder::CloseModel(std::int32_t MapId) {
    methods_->CloseMap(MapId);
    items_->CloseMap(MapId);
    controls_->CloseMap(MapId);
    groups_->CloseMap(MapId);
    maps_->CloseMap(MapId);
}

std::int32_t TProject50Builder::AddGroup(std::int32_t MapId, db50::TGroupInfo& Group) {
    groups_->AddGroup(MapId, &Group);
    return Group.GroupId;
}

std::int32_t TProject50Builder::SaveItem(db50::TElementData& Item) {
    return items_->SaveElement(&Item);
}

std::int32_t TProject50Builder::AddCategory(std::int32_t MapId, const std::string& Name) {
    const std::int32_t Id = controls_->AddCategory(Name);
    controls_->AddMapCategory(MapId, Id);
    return Id;
}

void TProject50Builder::AddControlValue(const db50::TControlInfo& Value) {
    controls_->AddControlValue(&Value);
}

void TProject50Builder::WriteMethodRecords(db50::TMapMethodInfo& Records) {
    methods_->WriteMethodInfo(&Records);
}

} // namespace testing
