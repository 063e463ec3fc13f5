// The program's client layer over the 5.0 database library: the binding of
// the library, the database wrapper over its project object, which loads a
// model's elements into the 5.0 element cache when it opens the model, the
// element-table wrapper that answers elements from that cache, and the
// clipboard wrapper.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace db50 {
class TCtlTableInterface;
class TDataTypesbaseInterface;
class TElementData;
struct TElmTopRec;
class TElmTableInterface;
class TGrpTableInterface;
class TMapMethodTableInterface;
class TMapTableInterface;
class TTopTableInterface;
class TZtClipboardInterface;
} // namespace db50

namespace plat::ui {
class TUiHost;
}
namespace qarn {
class TLongIntListCom;
}

namespace morvane::v50 {

class TStatusLineIntf;
class TElementData50List;

// The exports of the 5.0 library, looked up under its own symbol version.
struct TDb50Exports {
    db50::TDataTypesbaseInterface* (*GetZantorDatabase)() = nullptr;
    db50::TZtClipboardInterface* (*GetClipboardDatabase)() = nullptr;
    void (*SetStatusLine)(TStatusLineIntf* statusLine) = nullptr;
    void (*SetApplication)(plat::ui::TUiHost* application) = nullptr;
};

// Loads "ZTS_DB50.so" from folder (once; it stays loaded until the process
// ends) and answers its exports. Raises plat::Exception when the library or
// one of its exports is missing.
const TDb50Exports& LoadDatabase50(const std::filesystem::path& folder);
// The exports of the library loaded so far; null before LoadDatabase50.
const TDb50Exports* LoadedDatabase50();

// The clipboard as the program uses it.
class IClipboard {
public:
    virtual ~IClipboard() = default;
    virtual void CopyItems(std::int32_t mapId, qarn::TLongIntListCom* items) = 0;
    // A new list of the pasted items' ids.
    virtual qarn::TLongIntListCom* PasteItems(std::int32_t mapId, std::int32_t groupId,
                                              std::int32_t offset, qarn::TLongIntListCom* deleted,
                                              std::uint8_t groupMode, bool newIds) = 0;
    virtual bool GetHasItems() = 0;
    virtual std::int32_t GetSourceMapId() = 0;
    virtual bool GetSecondFlag() = 0;
};

// The library's clipboard object, with the project as its target; released
// when the wrapper ends.
class TClipboardWrapper : public IClipboard {
public:
    TClipboardWrapper(const TDb50Exports& exports, db50::TDataTypesbaseInterface* database);
    ~TClipboardWrapper() override;
    TClipboardWrapper(const TClipboardWrapper&) = delete;
    TClipboardWrapper& operator=(const TClipboardWrapper&) = delete;

    void CopyItems(std::int32_t mapId, qarn::TLongIntListCom* items) override;
    qarn::TLongIntListCom* PasteItems(std::int32_t mapId, std::int32_t groupId, std::int32_t offset,
                                      qarn::TLongIntListCom* deleted, std::uint8_t groupMode,
                                      bool newIds) override;
    bool GetHasItems() override;
    std::int32_t GetSourceMapId() override;
    bool GetSecondFlag() override;

private:
    db50::TZtClipboardInterface* clipboard_;
};

using TElmTableChanged = std::function<void(db50::TElmTableInterface*)>;

class TElmTableWrapper {
public:
    explicit TElmTableWrapper(TElmTableChanged& tableChanged);

    void SetTable(db50::TElmTableInterface* table) { table_ = table; }
    db50::TElmTableInterface* GetTable() { return table_; }
    db50::TTopTableInterface* GetTopTable();
    // The cached element or kid; else the element (for a kid its parent) read
    // into the cache. Null for id or model 0 and for what the library cannot
    // load.
    db50::TElementData* LoadElement(std::int32_t mapId, std::int32_t elmId);
    // As LoadElement for record, the row the table's model read gave last:
    // the element of the row itself comes from the read's walk.
    void LoadModelRow(const db50::TElmTopRec& record);
    // A new list of the model's cached elements; the caller releases the list.
    TElementData50List* GetModelItems(std::int32_t mapId);

private:
    // LoadElement with load (mapId, loadId) reading the element that is not
    // cached yet.
    template <class TLoad>
    db50::TElementData* Load(std::int32_t mapId, std::int32_t elmId, TLoad load);

    db50::TElmTableInterface* table_ = nullptr;
};

// Loads every stored element of the model into the cache, stepping a
// progress "Ophalen model items..." on statusLine.
void LoadModelElements(TElmTableWrapper& elements, TStatusLineIntf& statusLine, std::int32_t mapId);

class TDataTypesbaseWrapper {
public:
    // Owns the library's project object database (released by Release);
    // exports serve the clipboard object, statusLine is the 5.0 status line.
    TDataTypesbaseWrapper(db50::TDataTypesbaseInterface* database, const TDb50Exports& exports,
                          TStatusLineIntf* statusLine);
    ~TDataTypesbaseWrapper();
    TDataTypesbaseWrapper(const TDataTypesbaseWrapper&) = delete;
    TDataTypesbaseWrapper& operator=(const TDataTypesbaseWrapper&) = delete;

    // Releases the project object, then frees the wrapper.
    void Release();

    db50::TCtlTableInterface* GetCtlTable();
    db50::TGrpTableInterface* GetGrpTable();
    db50::TMapTableInterface* GetMapTable();
    db50::TMapMethodTableInterface* GetMapMethodTable();
    // Null while the library has no element table.
    TElmTableWrapper* GetElmTable();
    std::filesystem::path GetProjectPath();
    std::string GetDescription();
    std::int32_t GetDatabaseType();
    bool Open(const std::filesystem::path& path);
    void Close();
    // Opens the model and loads all its elements into the cache.
    bool OpenModel(std::int32_t mapId, std::int32_t mode);
    // Closes the model and drops its elements from the cache.
    bool CloseModel(std::int32_t mapId);
    std::shared_ptr<IClipboard> Clipboard() const { return clipboard_; }
    db50::TDataTypesbaseInterface* Database() const { return database_; }

private:
    db50::TDataTypesbaseInterface* database_;
    TStatusLineIntf* statusLine_;
    std::unique_ptr<TElmTableWrapper> elmTable_;
    TElmTableChanged tableChanged_;
    std::shared_ptr<IClipboard> clipboard_;
};

} // namespace morvane::v50

namespace morvane {

// The program's 5.0 database wrapper; null until the library is bound.
extern v50::TDataTypesbaseWrapper* Database50;

// Binds the 5.0 library of folder: a new project object, Database50 over it,
// then the library's status line and application.
void BindDatabase50(const std::filesystem::path& folder, v50::TStatusLineIntf* statusLine,
                    plat::ui::TUiHost* application);
// Undoes BindDatabase50: Database50 and its project object are released, and
// the library (kept loaded) lets go of the status line and the application.
void UnbindDatabase50();

} // namespace morvane
