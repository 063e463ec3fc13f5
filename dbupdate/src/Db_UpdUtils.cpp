#include "dbup/Db_UpdUtils.h"

#include "dbup/AttributeRecords.h"
#include "dbup/Catalogue.h"
#include "dbup/Messages.h"
#include "dbup/RunLog.h"
#include <pdx/DataFile.h>
#include <plat/Files.h>
#include <plat/FolderNames.h>
#include <plat/Stream.h>
#include <plat/Text.h>
#include <psql/Query.h>
#include <qarn/L_MsgDlg.h>
#include <qarn/ModelFolder.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <utility>

namespace dbup50 {

namespace fs = std::filesystem;

namespace {

std::uint64_t StatvfsFreeSpace(const fs::path& folder) {
    struct statvfs info {};
    if (statvfs(folder.c_str(), &info) != 0)
        throw plat::EInOutError("Cannot read the free space of " + folder.string());
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

TFreeSpaceProbe& FreeSpaceProbe() {
    static TFreeSpaceProbe probe = StatvfsFreeSpace;
    return probe;
}

const fs::path& ProjectFolder() {
    const TZantorDatabase* running = RunningUpdate();
    if (!running)
        throw plat::Exception("No project update is running");
    return running->Path;
}

// The extensions (with their dot) of the files among entries named stem
// and an extension, letter case ignored.
std::vector<std::string> ExtensionsOf(const std::vector<plat::TFileEntry>& entries,
                                      const std::string& stem) {
    const std::string mask = stem + ".*";
    std::vector<std::string> extensions;
    for (const plat::TFileEntry& entry : entries)
        if (!entry.Directory && plat::MatchesMask(entry.Name, mask))
            extensions.push_back(entry.Name.substr(stem.size()));
    return extensions;
}

// Whether folder has an entry named stem and an extension, letter case
// ignored: looked up in the folder's names as the engine keeps them (a
// folder the run works in keeps its listing up to date without a look).
bool HasEntriesOf(const fs::path& folder, const std::string& stem) {
    const plat::TFolderNames names = plat::FolderNames(folder);
    const std::string mask = stem + ".*";
    return names && std::any_of(names->begin(), names->end(), [&mask](const std::string& name) {
               return plat::MatchesMask(name, mask);
           });
}

// Renames the slot's table to finalName with every companion file. A file
// that already carries the final name (an old table that was not dropped)
// fails the step instead of being taken for the new table. The folder's
// names are looked through for the final name first: only when there are
// entries of it are they and the table's own files listed to see whether
// one of them would be replaced. The table stays closed: the driver lets go
// of the step's tables once it ends, and an open now would read back what
// the close just wrote.
void RenameNewTable(pdx::TTable& slot, const std::string& finalName) {
    slot.Close();
    const fs::path folder = slot.DatabaseName();
    if (HasEntriesOf(folder, finalName)) {
        const std::vector<plat::TFileEntry> taken =
            plat::ListFolder(folder, finalName + ".*", plat::TListDetail::Kinds);
        const std::string stem = StripExtension(slot.TableName());
        for (const std::string& ext :
             ExtensionsOf(plat::ListFolder(folder, stem + ".*", plat::TListDetail::Kinds), stem))
            for (const plat::TFileEntry& entry : taken)
                if (plat::SameFileName(entry.Name, finalName + ext))
                    pdx::RaiseEngineError(pdx::errOSError, "Cannot rename table " +
                                                               slot.TableName() + ": " + finalName +
                                                               ext + " exists");
    }
    ProgressTick();
    slot.RenameTable(finalName);
}

// A row that holds the version already (a rebuilt identity table is given
// it with the row it carries) is left as it is: the new table is then
// written as its rows were posted.
void StampDataVersion(pdx::TTable& dbid, std::int32_t version) {
    dbid.First();
    if (dbid.Eof())
        pdx::RaiseEngineError(pdx::errRecordNotFound, "DBID holds no row");
    if (const pdx::TField stamped = dbid.Fields(4);
        !stamped.IsNull() && stamped.AsInteger() == version)
        return;
    dbid.Edit();
    dbid.Fields(4).SetAsInteger(version);
    dbid.Post();
}

} // namespace

std::string TempTableName(const std::string& name) {
    return ("N" + name).substr(0, 8);
}

std::string StripExtension(const std::string& name) {
    return name.substr(0, name.find('.'));
}

std::unique_ptr<pdx::TTable> OpenExclusiveTable(const std::string& name) {
    auto table = std::make_unique<pdx::TTable>();
    table->SetDatabaseName(ProjectFolder());
    table->SetTableName(name);
    table->SetExclusive(true);
    return table;
}

std::unique_ptr<pdx::TTable> OpenMapTable() {
    auto map = OpenExclusiveTable("MAP");
    // The steps whose lock plan holds MAP walk it once more beside the
    // driver's own open of it.
    map->SetJoinProcessOpen(true);
    return map;
}

pdx::TTable* FindOpenTable(TTableList& tables, const std::string& name) {
    for (const auto& table : tables)
        if (table && plat::SameText(StripExtension(table->TableName()), name))
            return table.get();
    return nullptr;
}

void DropTable(TTableList& tables, const std::string& name) {
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        if (*it && plat::SameText(StripExtension((*it)->TableName()), name)) {
            (*it)->Close();
            (*it)->DeleteTable();
            tables.erase(it);
            break;
        }
    }
    ProgressTick();
}

std::vector<std::string> ListTableFiles(const fs::path& folder, const std::string& tableName) {
    const std::string stem = StripExtension(tableName);
    std::vector<std::string> extensions =
        ExtensionsOf(plat::ListFolder(folder, stem + ".*", plat::TListDetail::Kinds), stem);
    ProgressTick();
    return extensions;
}

// The folder's names are taken once for every table (as the engine keeps
// them: a folder the run works in keeps its listing up to date without a
// look), and only the files of the tables are looked at for their size; an
// entry that is no file counts nothing.
TDiskSpace MeasureDiskSpace(const fs::path& folder, std::span<const std::string> tables) {
    TDiskSpace space;
    const plat::TFolderNames names = plat::FolderNames(folder);
    std::vector<std::string> listed;
    if (!names) // none for a missing folder or one that cannot be read: the
                // listing tells them apart and raises for the second
        for (plat::TFileEntry& entry : plat::ListFolder(folder, "*", plat::TListDetail::Kinds))
            listed.push_back(std::move(entry.Name));
    const std::vector<std::string>& entries = names ? *names : listed;
    std::vector<std::optional<std::uint64_t>> sizes(entries.size());
    for (const std::string& table : tables) {
        const std::string mask = StripExtension(table) + ".*";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!plat::MatchesMask(entries[i], mask))
                continue;
            if (!sizes[i]) {
                struct stat st {};
                const fs::path file = folder / entries[i];
                sizes[i] = ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                               ? static_cast<std::uint64_t>(st.st_size)
                               : 0;
            }
            space.Required += *sizes[i];
        }
    }
    space.Available = FreeSpaceProbe()(folder);
    return space;
}

bool HasDiskSpace(const TDiskSpace& space) {
    return space.Required <= space.Available;
}

TFreeSpaceProbe SetFreeSpaceProbe(TFreeSpaceProbe probe) {
    TFreeSpaceProbe previous = std::move(FreeSpaceProbe());
    FreeSpaceProbe() = probe ? std::move(probe) : TFreeSpaceProbe(StatvfsFreeSpace);
    return previous;
}

namespace {

// Copies a value that is not a blob between fields of one type (null stays
// null), from a table's field or a query's.
template <class TSource> void CopyPlainValue(const TSource& source, pdx::TField destination) {
    if (source.IsNull()) {
        destination.Clear();
        return;
    }
    const pdx::TFieldType type = source.DataType();
    switch (type) {
    case pdx::TFieldType::Alpha:
        destination.SetAsString(source.AsString());
        break;
    case pdx::TFieldType::Short:
    case pdx::TFieldType::Long:
    case pdx::TFieldType::AutoInc:
        destination.SetAsInteger(source.AsInteger());
        break;
    case pdx::TFieldType::Date:
    case pdx::TFieldType::Time:
    case pdx::TFieldType::Timestamp:
        destination.SetAsDateTime(source.AsDateTime());
        break;
    case pdx::TFieldType::Logical:
        destination.SetAsBoolean(source.AsBoolean());
        break;
    case pdx::TFieldType::Bytes:
        // No table of a project has a bytes field; nothing to carry.
        break;
    default:
        destination.SetAsFloat(source.AsFloat());
        break;
    }
}

template <class TSource> void CopyValue(const TSource& source, pdx::TField destination) {
    if (source.DataType() != destination.DataType())
        return;
    if (pdx::IsBlobType(source.DataType()))
        CopyBlobValue(source, destination);
    else
        CopyPlainValue(source, destination);
}

} // namespace

void CopyFieldValue(pdx::TField source, pdx::TField destination) {
    // Values whose stored bytes are the value itself go over as those bytes.
    if (!destination.AssignStored(source))
        CopyValue(source, destination);
}

void CopyValues(std::span<TFieldPair> fields, pdx::TTable& old, pdx::TTable& target) {
    for (TFieldPair& field : fields)
        CopyFieldValue(field.Old.In(old), field.New.In(target));
}

void CopyBlobValue(pdx::TField source, pdx::TField destination) {
    if (source.DataType() != destination.DataType() || !pdx::IsBlobType(source.DataType()))
        return;
    // A blob of no bytes reads as null from its field's stored length alone:
    // most rows the steps copy have one, and it needs no reading as a blob.
    if (source.IsNull()) {
        destination.Clear();
        return;
    }
    // Blobs of these tables are small; the engine hands them over whole.
    const std::string value = source.AsBlob();
    if (value.empty())
        destination.Clear();
    else
        destination.SetAsBlob(value);
}

void CopyFieldValue(const psql::TQueryField& source, pdx::TField destination) {
    CopyValue(source, destination);
}

void CopyBlobValue(const psql::TQueryField& source, pdx::TField destination) {
    if (source.DataType() != destination.DataType() || !pdx::IsBlobType(source.DataType()))
        return;
    const std::string value = source.IsNull() ? std::string() : source.AsString();
    if (value.empty())
        destination.Clear();
    else
        destination.SetAsBlob(value);
}

// The field's maxLength + 1 bytes are read in as few reads as the stream
// gives them, stopping once the terminating NUL has arrived; a field the
// stream ends in before its text does raises as a read of the missing byte.
void ReadFixedString(plat::TStream& stream, int maxLength, std::string& text) {
    const auto size = static_cast<std::size_t>(std::max(maxLength, 0)) + 1;
    std::string field(size, '\0');
    std::size_t got = 0;
    std::size_t length = 0; // characters before the first NUL among those read
    while (got < size) {
        const std::int64_t read =
            stream.Read(field.data() + got, static_cast<std::int64_t>(size - got));
        if (read <= 0)
            break;
        got += static_cast<std::size_t>(read);
        while (length < got && field[length] != 0)
            ++length;
        if (length < got)
            break;
    }
    // The text ends at its NUL or after maxLength characters, read with the
    // byte after them.
    if (length == got && got < size) {
        char missing = 0;
        stream.ReadBuffer(&missing, 1);
    }
    text.assign(field.data(), std::min(length, size - 1));
    stream.Seek(static_cast<std::int64_t>(size - got), plat::SeekOrigin::Current);
}

bool SetMapInfoVersion(const fs::path& fileName, std::int32_t version) {
    plat::TFileStream stream(plat::ResolveExisting(fileName).value_or(fileName),
                             plat::fmOpenReadWrite);
    std::string tag;
    ReadFixedString(stream, 10, tag);
    if (tag != "MAPINFO")
        return false;
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(version) >> (8 * i));
    stream.Seek(11, plat::SeekOrigin::Beginning);
    stream.WriteBuffer(bytes, 4);
    return true;
}

fs::path MapInfoFile(const fs::path& folder, std::int32_t mapId) {
    return qarn::ModelFolder(folder, mapId) / "MAPINFO.DAT";
}

void DeleteModelResults(const fs::path& folder, std::int32_t mapId) {
    static constexpr const char* kTables[] = {"resgd", "resgo", "ressd", "resso"};
    static constexpr const char* kExtensions[] = {".db", ".px", ".val", ".xg0", ".yg0", ".mb"};
    const fs::path modelFolder = qarn::ModelFolder(folder, mapId);
    std::error_code ignored;
    for (const char* table : kTables)
        for (const char* extension : kExtensions)
            for (const plat::TFileEntry& entry :
                 plat::ListFolder(modelFolder, std::string(table) + extension))
                if (!entry.Directory)
                    fs::remove(modelFolder / entry.Name, ignored);
}

std::string ReadAttributeBlock(TAttributeTable& attribs) {
    const std::int32_t size = std::max(attribs.Size.In(attribs.Table).AsInteger(), 0);
    std::string block = attribs.Block.In(attribs.Table).AsBlob();
    block.resize(static_cast<std::size_t>(size), '\0');
    return block;
}

void CheckAttributeBlockSize(const std::string& block) {
    if (block.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()))
        pdx::RaiseEngineError(pdx::errInvalidRequest, "An attribute block of " +
                                                          std::to_string(block.size()) +
                                                          " bytes does not fit ATTRSIZE");
}

void WriteAttributeBlock(pdx::TRowEdit& row, int sizeField, int blockField,
                         const std::string& block) {
    CheckAttributeBlockSize(block);
    row.SetBlob(blockField, block);
    row.SetInteger(sizeField, static_cast<std::int32_t>(block.size()));
}

void WriteAttributeBlock(TAttributeTable& attribs, const std::string& block) {
    CheckAttributeBlockSize(block);
    pdx::TTable& table = attribs.Table;
    if (block.empty())
        attribs.Block.In(table).Clear();
    else
        attribs.Block.In(table).SetAsBlob(block);
    attribs.Size.In(table).SetAsInteger(static_cast<std::int32_t>(block.size()));
}

void CarryIdentityRow(pdx::TTable& oldDbid, pdx::TTable& newDbid, std::int32_t version) {
    oldDbid.First();
    if (oldDbid.Eof())
        pdx::RaiseEngineError(pdx::errRecordNotFound, "DBID holds no row");
    newDbid.Append();
    for (int field : {0, 1, 2, 3, 4, 6, 7, 8})
        CopyFieldValue(oldDbid.Fields(field), newDbid.Fields(field));
    newDbid.Fields(5).SetAsInteger(0);
    newDbid.Fields(4).SetAsInteger(version);
    newDbid.Post();
    ProgressTick();
}

std::unique_ptr<pdx::TTable> OpenBeside(const fs::path& folder, const std::string& name) {
    auto table = std::make_unique<pdx::TTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    table->SetJoinProcessOpen(true);
    table->Open();
    return table;
}

namespace {} // namespace

const pdx::TFieldDesc& IntegerField(pdx::TTable& table, std::string_view name) {
    const int index = table.FieldByName(name).Index();
    const pdx::TFieldDesc& field = table.Header().Fields[static_cast<std::size_t>(index)];
    if (field.Type != pdx::TFieldType::Short && field.Type != pdx::TFieldType::Long &&
        field.Type != pdx::TFieldType::AutoInc)
        pdx::RaiseEngineError(pdx::errInvalidRequest, "Field '" + std::string(name) + "' of " +
                                                          table.TableName() + " holds no integers");
    return field;
}

std::vector<std::int32_t> IntegersWhere(pdx::TTable& table, std::string_view field,
                                        std::string_view test,
                                        std::initializer_list<std::int32_t> values) {
    const pdx::TFieldDesc& read = IntegerField(table, field);
    const pdx::TFieldDesc& tested = IntegerField(table, test);
    std::vector<std::int32_t> found;
    ScanWhere(table, tested, values, [&](const std::uint8_t* record) {
        std::int32_t value = 0;
        StoredInteger(read, record, value);
        found.push_back(value);
    });
    return found;
}

namespace {

// Whether MAPELM of folder holds a row that the deletion of unplaced
// elements removes; true as well when the table or its fields cannot be
// read so, for the query to meet (and report) what the walk met.
bool HasUnplacedElements(const fs::path& folder) {
    try {
        const auto mapElm = OpenBeside(folder, "MAPELM");
        const pdx::TFieldDesc& type = IntegerField(*mapElm, "ELMTYPE");
        const pdx::TFieldDesc& geometry = IntegerField(*mapElm, "GEOID");
        bool found = false;
        mapElm->First();
        if (!mapElm->Eof())
            mapElm->Scan([&](const std::uint8_t* record) {
                std::int32_t value = 0;
                found = (StoredInteger(type, record, value) && value == 0) ||
                        (StoredInteger(geometry, record, value) && value == 0);
                return !found;
            });
        return found;
    } catch (const pdx::EDBEngineError&) {
        return true;
    }
}

} // namespace

void DeleteUnplacedElements(const fs::path& folder) {
    // Most projects hold no such row: a walk of the stored rows tells so for
    // a fraction of what the query's own walk costs.
    if (!HasUnplacedElements(folder))
        return;
    psql::TQuery query;
    query.SetDatabaseName(folder);
    query.Add("DELETE FROM MAPELM WHERE (ELMTYPE = 0) OR (GEOID = 0)");
    query.ExecSQL();
}

std::vector<std::unordered_set<std::int32_t>>
LinkedAttributes(const fs::path& folder, std::span<const TLinkedElements> cases) {
    // A model and an element as one number (the model 0 where any counts).
    const auto place = [](std::int32_t mapId, std::int32_t elmId) {
        return std::uint64_t{static_cast<std::uint32_t>(mapId)} << 32 |
               static_cast<std::uint32_t>(elmId);
    };
    // For each case: how many rows of MAPELM hold each element it counts,
    // and how many rows of MAP hold each model of its method.
    std::vector<std::unordered_map<std::uint64_t, std::size_t>> elements(cases.size());
    std::vector<std::unordered_map<std::int32_t, std::size_t>> models(cases.size());
    // Every element any case counts: most links name none of them.
    std::unordered_set<std::int32_t> counted;
    {
        const auto mapElm = OpenBeside(folder, "MAPELM");
        const pdx::TFieldDesc& map = IntegerField(*mapElm, "MAPID");
        const pdx::TFieldDesc& elm = IntegerField(*mapElm, "ELMID");
        const pdx::TFieldDesc& type = IntegerField(*mapElm, "ELMTYPE");
        mapElm->First();
        if (!mapElm->Eof())
            mapElm->Scan([&](const std::uint8_t* record) {
                std::int32_t elementType = 0, elmId = 0, mapId = 0;
                if (!StoredInteger(type, record, elementType) ||
                    std::none_of(cases.begin(), cases.end(),
                                 [elementType](const TLinkedElements& which) {
                                     return which.ElementType == elementType;
                                 }) ||
                    !StoredInteger(elm, record, elmId))
                    return true;
                const bool modelRead = StoredInteger(map, record, mapId);
                for (std::size_t c = 0; c < cases.size(); ++c)
                    if (cases[c].ElementType == elementType && (!cases[c].SameModel || modelRead)) {
                        ++elements[c][place(cases[c].SameModel ? mapId : 0, elmId)];
                        counted.insert(elmId);
                    }
                return true;
            });
    }
    if (std::any_of(cases.begin(), cases.end(),
                    [](const TLinkedElements& which) { return which.Method.has_value(); })) {
        const auto map = OpenBeside(folder, "MAP");
        const pdx::TFieldDesc& model = IntegerField(*map, "MAPID");
        const pdx::TFieldDesc& method = IntegerField(*map, "METHODID");
        map->First();
        if (!map->Eof())
            map->Scan([&](const std::uint8_t* record) {
                std::int32_t mapId = 0, methodId = 0;
                if (StoredInteger(model, record, mapId) && StoredInteger(method, record, methodId))
                    for (std::size_t c = 0; c < cases.size(); ++c)
                        if (cases[c].Method == methodId)
                            ++models[c][mapId];
                return true;
            });
    }
    std::vector<std::unordered_set<std::int32_t>> ids(cases.size());
    const auto mapAttr = OpenBeside(folder, "MAPATTR");
    const pdx::TFieldDesc& map = IntegerField(*mapAttr, "MAPID");
    const pdx::TFieldDesc& elm = IntegerField(*mapAttr, "ELMID");
    const pdx::TFieldDesc& attrib = IntegerField(*mapAttr, "ATTRIBID");
    mapAttr->First();
    if (mapAttr->Eof())
        return ids;
    mapAttr->Scan([&](const std::uint8_t* record) {
        // A blank key column joins no row.
        std::int32_t elmId = 0, mapId = 0;
        if (!StoredInteger(elm, record, elmId) || !counted.contains(elmId))
            return true;
        const bool modelRead = StoredInteger(map, record, mapId);
        for (std::size_t c = 0; c < cases.size(); ++c) {
            const TLinkedElements& which = cases[c];
            if ((which.SameModel || which.Method) && !modelRead)
                continue;
            const auto element = elements[c].find(place(which.SameModel ? mapId : 0, elmId));
            if (element == elements[c].end())
                continue;
            std::size_t rows = element->second;
            if (which.Method) {
                const auto model = models[c].find(mapId);
                if (model == models[c].end())
                    continue;
                rows *= model->second;
            }
            std::int32_t id = 0;
            StoredInteger(attrib, record, id);
            ids[c].insert(id);
            for (std::size_t i = 0; i < rows; ++i)
                ProgressTick();
        }
        return true;
    });
    return ids;
}

void StampMapInfoFiles(const fs::path& folder, pdx::TTable& map, std::int32_t version,
                       const std::unordered_set<std::int32_t>* stamped) {
    for (map.First(); !map.Eof(); map.Next()) {
        const std::int32_t mapId = map.FieldByName("MAPID").AsInteger();
        if (stamped && stamped->contains(mapId)) {
            ProgressTick();
            continue;
        }
        if (!SetMapInfoVersion(MapInfoFile(folder, mapId), version))
            NoteInRunLog("Model " + std::to_string(mapId) +
                         ": MAPINFO.DAT is no model-information file and is left as it is");
        ProgressTick();
    }
}

TNewTable NewTableAt(const std::string& finalName, std::int32_t version) {
    const TTableLayout* layout = LayoutAt(finalName, version);
    if (!layout)
        throw std::logic_error("No layout of " + finalName + " at data version " +
                               std::to_string(version));
    return {finalName, [layout](pdx::TTable& slot) {
                pdx::CreateTableFromDefs(slot, layout->Fields, layout->Indexes);
                slot.Open();
            }};
}

void RunStepFrame(const fs::path& folder, TTableList& tables, const TStepPlan& plan) {
    // The step ticks once per row it copies: a watch keeps the ticks between rounds cheap.
    const TTickWatch watch;
    ProgressTick();
    std::vector<std::string> rewritten = plan.DroppedTables;
    const TDiskSpace space = MeasureDiskSpace(folder, rewritten);
    if (!HasDiskSpace(space)) {
        qarn::MessageStrFmt(LoadStr(kStrNoDiskSpace),
                            {plat::TFormatArg(static_cast<double>(space.Required) / 1024.0),
                             plat::TFormatArg(static_cast<double>(space.Available) / 1024.0)});
        throw ENotEnoughSpace();
    }

    std::vector<std::unique_ptr<pdx::TTable>> slots;
    std::vector<pdx::TTable*> slotTables;
    // From the first drop on, the new tables hold the only copy of the rows
    // of the tables dropped: a stop waits for the step's end, and a failure
    // keeps every new table, renamed into place or not.
    std::optional<TStopHold> stopHold;
    bool oldTablesDropped = false;
    try {
        for (std::size_t i = 0; i < plan.NewTables.size(); ++i) {
            auto slot = std::make_unique<pdx::TTable>();
            slot->SetDatabaseName(folder);
            slot->SetExclusive(true);
            slotTables.push_back(slot.get());
            slots.push_back(std::move(slot));
        }
        for (std::size_t i = 0; i < plan.NewTables.size(); ++i) {
            slots[i]->SetTableName(TempTableName(plan.NewTables[i].FinalName));
            plan.NewTables[i].Build(*slots[i]);
            if (!slots[i]->Active())
                slots[i]->Open();
        }
        if (plan.Work)
            plan.Work(tables, slotTables);

        // The data version changes last: in the rebuilt identity table, which
        // is renamed into place after every other table, or in the old one
        // after every rename. A step that fails before leaves the project at
        // its version, so the next run does the step again.
        std::size_t dbidSlot = plan.NewTables.size();
        for (std::size_t i = 0; i < plan.NewTables.size(); ++i)
            if (plat::SameText(plan.NewTables[i].FinalName, "DBID"))
                dbidSlot = i;
        pdx::TTable* dbid =
            dbidSlot < slots.size() ? slots[dbidSlot].get() : FindOpenTable(tables, "DBID");
        if (!dbid)
            pdx::RaiseEngineError(pdx::errNoSuchFile, "DBID is not open for the update");
        if (dbidSlot < slots.size())
            StampDataVersion(*dbid, plan.TargetVersion);
        if (plan.StampMapInfo) {
            auto map = OpenMapTable();
            map->Open();
            StampMapInfoFiles(folder, *map, plan.TargetVersion, plan.MapInfoStamped);
        }

        stopHold.emplace();
        for (const std::string& name : plan.DroppedTables) {
            oldTablesDropped = true;
            DropTable(tables, name);
        }
        for (std::size_t i = 0; i < plan.NewTables.size(); ++i)
            if (i != dbidSlot)
                RenameNewTable(*slots[i], plan.NewTables[i].FinalName);
        if (plan.FileMoves)
            plan.FileMoves->Apply();
        if (dbidSlot < slots.size())
            RenameNewTable(*slots[dbidSlot], "DBID");
        else
            StampDataVersion(*dbid, plan.TargetVersion);
        ProgressTick();
        for (auto& slot : slots)
            tables.push_back(std::move(slot));
    } catch (...) {
        if (plan.FileMoves)
            plan.FileMoves->Undo();
        if (oldTablesDropped)
            throw;
        for (auto& slot : slots) {
            if (!slot)
                continue;
            try {
                slot->Close();
                if (slot->Exists())
                    slot->DeleteTable();
            } catch (...) {
                // The step's own failure is what the driver reports.
            }
        }
        throw;
    }
}

void TFileMoves::Rename(fs::path from, fs::path to) {
    planned_.push_back({std::move(from), std::move(to), false});
}

void TFileMoves::Copy(fs::path from, fs::path to) {
    planned_.push_back({std::move(from), std::move(to), true});
}

void TFileMoves::Apply() {
    try {
        for (; applied_ < planned_.size(); ++applied_)
            ApplyOne(planned_[applied_]);
    } catch (...) {
        Undo();
        throw;
    }
}

void TFileMoves::ApplyOne(const TMove& move) {
    if (plat::ResolveExisting(move.To))
        throw plat::EFCreateError("Cannot move " + move.From.string() + ": " + move.To.string() +
                                  " exists");
    const bool done = move.KeepSource ? plat::CopyToNewFile(move.From, move.To)
                                      : plat::RenameFile(move.From, move.To);
    if (!done)
        throw plat::EFCreateError("Cannot move " + move.From.string() + " to " + move.To.string() +
                                  ": " + std::strerror(errno));
}

void TFileMoves::Undo() noexcept {
    for (; applied_ > 0; --applied_) {
        const TMove& move = planned_[applied_ - 1];
        std::error_code ignored;
        if (move.KeepSource)
            fs::remove(move.To, ignored);
        else
            plat::RenameFile(move.To, move.From);
    }
}

std::int32_t TCompound_Counter::Add(std::int32_t key) {
    const auto [it, added] = counts_.try_emplace(key, 0);
    return it->second++;
}

std::int32_t TCompound_Counter::GetCount(std::int32_t key) const {
    const auto it = counts_.find(key);
    return it == counts_.end() ? 0 : it->second;
}

} // namespace dbup50
