// The table behind the 5.0 element clipboard: it copies elements (with the
// chain of groups they belong to) out of a model of its target project and
// pastes them into a model of that project. A paste into the model the items
// came from stores them under new ids at a growing offset; a paste into
// another model lets the translation library of the program's folder decide
// which element types carry over and convert them, asks before an existing
// element is replaced, recreates the groups and carries the links between
// the pasted elements over.
//
// The translation library (contracts/db50/TranslateIntf.h, "ZTS_TRNS.so") is
// loaded only from an absolute program folder, one per table, and freed with
// the table; a missing function means that kind of paste stores nothing. The
// replace question is asked through ShowQuestionDialog, so tests script it
// with a message presenter. Tests build stand-in translation libraries
// (database50/tests/trns) into folders of their own and hand the folder to
// the clipboard's constructor.
#pragma once

#include "db50/TableBase.h"
#include "qarn/ReleasePtr.h"
#include <contracts/db50/Att_Intf.h>
#include <contracts/db50/ClipIntf.h>
#include <contracts/db50/ElemData.h>
#include <contracts/db50/GenInfo.h>
#include <contracts/db50/TranslateIntf.h>
#include <contracts/db50/tb_abs.h>
#include <plat/DynLib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

namespace qarn {
class TLongIntListCom;
}

namespace db50 {

class TElmTableInterface;
class TGrpTableInterface;

// The question before an existing element is replaced, with its "to all"
// answers remembered until the next reset.
class TClipboardOverWrite {
public:
    void Reset() { state_ = kAsk; }
    // True: replace the element.
    bool Ask(TElementData& element);

private:
    enum : std::uint8_t { kAsk = 0, kReplaceAll = 1, kReplaceNone = 2 };
    std::uint8_t state_ = kAsk;
};

class TClipboardTable : public TZtTableAbstract, public TZtTableBase {
public:
    // The table belongs to the clipboard object clipboard. Loads the
    // translation library from programFolder (an absolute folder) when it is
    // there; it stays loaded as long as the table.
    TClipboardTable(TTableDatabase* clipboard, const std::filesystem::path& programFolder);
    ~TClipboardTable() override;

    // The table operations of a project table do nothing here.
    void CreateTable() override {}
    void OpenTable() override {}
    bool OpenExclusive() override { return false; }
    void CloseTable() override {}
    void FlushTable() override {}
    void RefreshTable() override {}
    void DeleteTable() override {}
    bool OpenMap(std::int32_t, int) override { return false; }
    void CloseMap(std::int32_t) override {}
    void CreateMap(std::int32_t) override {}
    void CopyMap(std::int32_t, std::int32_t) override {}
    void DeleteMap(std::int32_t) override {}
    void ExportMap(std::int32_t, std::int32_t, std::int32_t, TDataTypesbaseAbstract*) override {}

    // Replaces the clipboard's content by the elements ids of model mapId of
    // the target project (ids without an element are left out).
    void CopyItems(std::int32_t mapId, qarn::TLongIntListCom* ids);
    // The copy; then the copied elements are deleted from the model.
    void CutItems(std::int32_t mapId, qarn::TLongIntListCom* ids);
    // Pastes the clipboard's elements into model mapId of the target
    // project; pasted receives the stored elements' ids, deleted (emptied
    // first) the geometry ids of the elements replaced.
    void PasteItems(std::int32_t mapId, std::int32_t groupId, std::int32_t offset,
                    qarn::TLongIntListCom& deleted, std::uint8_t groupMode, bool newIds,
                    qarn::TLongIntListCom& pasted);

    // The project copied from and pasted into (borrowed); null until set.
    TDataTypesbaseInterface* TargetDatabase = nullptr;
    TClipboardStatus Status;

private:
    using TElementRef = qarn::TReleasePtr<TElementData>;
    using TGroupRef = qarn::TReleasePtr<TGroupInfo>;
    // Old group id -> the id of its copy in the target model.
    using TGroupMap = std::map<std::int32_t, std::int32_t>;
    // One element stored by a paste: the clipboard's element, its id there
    // and the id it was stored under.
    struct TPasted {
        TElementData* Source;
        std::int32_t SourceId;
        std::int32_t NewId;
    };
    // What a paste works with.
    struct TPasteTarget {
        TElmTableInterface& Elements;
        TGrpTableInterface& Groups;
        std::int32_t MapId;
        std::int16_t MethodId;
        bool SameProject; // the project the items came from
    };

    bool TablesReady() const;
    bool IsSourceProject() const;
    void AddGroupChain(TGrpTableInterface& groups, std::int32_t mapId, std::int32_t groupId);
    TElementData* FindItem(std::int32_t id) const;
    const TGroupInfo* FindGroup(std::int32_t id) const;

    void PasteIntoSourceModel(const TPasteTarget& target, std::int32_t groupId, std::int32_t offset,
                              std::uint8_t groupMode, qarn::TLongIntListCom& pasted);
    void PasteIntoOtherModel(const TPasteTarget& target, std::int32_t groupId, std::int32_t offset,
                             qarn::TLongIntListCom& deleted, std::uint8_t groupMode, bool newIds,
                             qarn::TLongIntListCom& pasted);
    TElementRef Translate(const TPasteTarget& target, TElementData& element, bool newIds,
                          std::int32_t offset) const;
    // Stores element in the target model and adds its id to pasted; answers
    // the id.
    std::int32_t Store(const TPasteTarget& target, TElementData& element,
                       qarn::TLongIntListCom& pasted) const;
    // Gives the target model a copy of group sourceId (and, withParents, of
    // its parents first) unless map already has one.
    void PasteGroup(const TPasteTarget& target, std::int32_t sourceId, bool withParents,
                    TGroupMap& map, std::size_t depth) const;
    bool TargetHolds(const TPasteTarget& target, std::int32_t elmId) const;
    // Writes the pasted elements' links, each linked id mapped by relink.
    template <typename Relink>
    void CarryLinks(const TPasteTarget& target, const std::vector<TPasted>& pasted,
                    Relink relink) const;
    void WriteLinks(const TPasteTarget& target, const TPasted& element, const TLinkIds& ids) const;
    void WarnNotCopied(const std::vector<std::int32_t>& notCopied) const;

    std::vector<std::pair<std::int32_t, TElementRef>> items_;
    std::vector<std::pair<std::int32_t, TGroupRef>> groups_;
    TClipboardOverWrite overWrite_;
    plat::TDynLib translationLibrary_;
    TCanTranslateItem canTranslateItem_ = nullptr;
    TTranslateItem translateItem_ = nullptr;
};

} // namespace db50
