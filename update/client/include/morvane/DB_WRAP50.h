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
    void (*SetStatusLine)(TStatusLineIntf* StatusLine) = nullptr;
    void (*SetApplication)(plat::ui::TUiHost* Application) = nullptr;
};

// Loads "ZTS_DB50.so" from Folder (once; it stays loaded until the process
// ends) and answers its exports. Raises plat::Exception when the library or
// one of its exports is missing.
const TDb50Exports& LoadDatabase50(const std::filesystem::path& Folder);

// The clipboard as the program uses it.
class IClipboard {
public:
    virtual ~IClipboard() = default;
    virtual void CopyItems(std::int32_t MapId, qarn::TLongIntListCom* Items) = 0;
    // A new list of the pasted items' ids.
    virtual qarn::TLongIntListCom* PasteItems(std::int32_t MapId, std::int32_t GroupId,
                                              std::int32_t Offset, qarn::TLongIntListCom* Deleted,
                                              std::uint8_t GroupMode, bool NewIds) = 0;
    virtual bool GetHasItems() = 0;
    virtual std::int32_t GetSourceMapId() = 0;
    virtual bool GetSecondFlag() = 0;
};

// The library's clipboard object, with the project as its target; released
// when the wrapper ends.
class TClipboardWrapper : public IClipboard {
public:
    TClipboardWrapper(const TDb50Exports& Exports, db50::TDataTypesbaseInterface* Database);
    ~TClipboardWrapper() override;
    TClipboardWrapper(const TClipboardWrapper&) = delete;
    TClipboardWrapper& operator=(const TClipboardWrapper&) = delete;

    void CopyItems(std::int32_t MapId, qarn::TLongIntListCom* Items) override;
    qarn::TLongIntListCom* PasteItems(std::int32_t MapId, std::int32_t GroupId, std::int32_t Offset,
                                      qarn::TLongIntListCom* Deleted, std::uint8_t GroupMode,
                                      bool NewIds) override;
    bool GetHasItems() override;
    std::int32_t GetSourceMapId() override;
    bool GetSecondFlag() override;

private:
    db50::TZtClipboardInterface* FClipboard;
};

using TElmTableChanged = std::function<void(db50::TElmTableInterface*)>;

class TElmTableWrapper {
public:
    explicit TElmTableWrapper(TElmTableChanged& TableChanged);

    void SetTable(db50::TElmTableInterface* Table) { FTable = Table; }
    db50::TTopTableInterface* GetTopTable();
    // The cached element or kid; else the element (for a kid its parent) read
    // into the cache. Null for id or model 0 and for what the library cannot
    // load.
    db50::TElementData* LoadElement(std::int32_t MapId, std::int32_t ElmId);
    // A new list of the model's cached elements; the caller releases the list.
    TElementData50List* GetModelItems(std::int32_t MapId);

private:
    db50::TElmTableInterface* FTable = nullptr;
};

// Loads every stored element of the model into the cache, stepping a
// progress "Ophalen model items..." on StatusLine.
void LoadModelElements(TElmTableWrapper& Elements, TStatusLineIntf& StatusLine, std::int32_t MapId);

class TDataTypesbaseWrapper {
public:
    // Database: the library's project object, owned (released by Release).
    // Exports: for the clipboard object. StatusLine: the 5.0 status line.
    TDataTypesbaseWrapper(db50::TDataTypesbaseInterface* Database, const TDb50Exports& Exports,
                          TStatusLineIntf* StatusLine);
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
    bool Open(const std::filesystem::path& Path);
    void Close();
    // Opens the model and loads all its elements into the cache.
    bool OpenModel(std::int32_t MapId, std::int32_t Mode);
    // Closes the model and drops its elements from the cache.
    bool CloseModel(std::int32_t MapId);
    std::shared_ptr<IClipboard> Clipboard() const { return FClipboard; }
    db50::TDataTypesbaseInterface* Database() const { return FDatabase; }

private:
    db50::TDataTypesbaseInterface* FDatabase;
    TStatusLineIntf* FStatusLine;
    std::unique_ptr<TElmTableWrapper> FElmTable;
    TElmTableChanged FTableChanged;
    std::shared_ptr<IClipboard> FClipboard;
};

} // namespace morvane::v50

namespace morvane {

// The program's 5.0 database wrapper; null until the library is bound.
extern v50::TDataTypesbaseWrapper* Database50;

// Binds the 5.0 library of Folder: a new project object, Database50 over it,
// then the library's status line and application.
void BindDatabase50(const std::filesystem::path& Folder, v50::TStatusLineIntf* StatusLine,
                    plat::ui::TUiHost* Application);

} // namespace morvane
