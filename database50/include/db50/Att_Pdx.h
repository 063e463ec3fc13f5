// The attribute blocks and links of a 5.0 project's elements: ATTRIBS (one
// row per attribute record: its bytes), MAPATTR (which record an element of a
// model uses, -1 for none) and LINKS (an element's up to three linked item
// ids, one row per link that is not 0). After a model copy two models share
// attribute records; a change then writes a new record for the changed model.
#pragma once

#include "contracts/db50/Att_Intf.h"
#include "contracts/db50/ElmTopRec.h"
#include "db50/PdxTools.h"
#include "db50/TableBase.h"
#include <pdx/Table.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace repair {
class TParadoxRepair;
}

namespace db50 {

class TAttTable : public TAttTableInterface, public TZtTableBase {
public:
    // Whether a model has a topology row for the element.
    using TRowExists = std::function<bool(std::int32_t mapId, std::int32_t elmId)>;
    // The id an element gets in the project an export writes to.
    using TTranslateId = std::function<std::int32_t(std::int32_t id)>;

    explicit TAttTable(TTableDatabase* database);
    ~TAttTable() override;

    void CreateTable() override;
    // A project without LINKS gets the table first.
    void OpenTable() override;
    bool OpenExclusive() override;
    void CloseTable() override;
    void FlushTable() override;
    void RefreshTable() override;
    void DeleteTable() override;
    bool OpenMap(std::int32_t, int) override { return true; }
    void CloseMap(std::int32_t) override {}
    void CreateMap(std::int32_t) override {}
    // The destination model shares the source model's attribute records.
    void CopyMap(std::int32_t srcMapId, std::int32_t dstMapId) override;
    void DeleteMap(std::int32_t mapId) override;
    void ExportMap(std::int32_t, std::int32_t, std::int32_t, TDataTypesbaseAbstract*) override {}

    // A new block with its links (the caller releases it); null when the
    // element has none. Only rec's MapId and ElmId are used, here and below.
    TAttributesInfo* LoadAttributes(const TElmTopRec& rec);

    // The fields a walk reads by place: ATTRIBID in MAPATTR, INDEX and
    // LINKID in LINKS.
    struct TWalkFields {
        TIntegerFields<1> AttribId{"ATTRIBID"};
        TIntegerFields<2> Link{"INDEX", "LINKID"};
    };
    // Walks of MAPATTR, ATTRIBS and LINKS for reading the attributes of a
    // model's elements in ascending ids.
    struct TWalk {
        TKeyWalk MapAttr;
        TKeyWalk Attribs;
        TKeyWalk Links;
        TWalkFields Fields;
    };
    TWalk KeyWalk() {
        return {TKeyWalk(mapAttrTable_), TKeyWalk(attribsTable_), TKeyWalk(linksTable_), {}};
    }
    // The ATTRIBID of the MAPATTR rows of the elements elmIds (ascending,
    // without repeats) of model mapId into attribIds at the same places,
    // from walk; none for an element without a row.
    void ReadAttribIds(TWalk& walk, std::int32_t mapId, std::span<const std::int32_t> elmIds,
                       std::span<std::optional<std::int32_t>> attribIds);
    // The element's block as LoadAttributes reads it, from walk, attribId
    // what ReadAttribIds read for it.
    TAttributesInfo* LoadAttributes(TWalk& walk, const TElmTopRec& rec,
                                    std::optional<std::int32_t> attribId);
    // Stores info for the element, rewriting its record only when no other
    // element uses it; null marks the element as having no block.
    void SaveAttributes(const TElmTopRec& rec, const TAttributesInfo* info);
    void ReadLinks(const TElmTopRec& rec, TLinkIds& ids);
    void SaveLinks(const TElmTopRec& rec, const TLinkIds& ids);
    // The element's MAPATTR row, its links and the links of the model's other
    // elements to it go; the attribute record stays for Purge.
    void DeleteElementAttributes(const TElmTopRec& rec);
    // A new attribute record under the next free id; answers the id.
    std::int32_t AddAttributes(const TAttributesInfo* info);
    // Removes the attribute record attribId (nothing when it is missing).
    void DeleteAttributes(std::int32_t attribId);
    // Copies the attribute record and links of the element rec into target
    // as those of the element targetRec, link ids passed through
    // OnTranslateId (a link that translates to 0 is not written); answers
    // the id of the attribute record added to target, 0 when the element
    // has none.
    std::int32_t ExportAttributes(const TElmTopRec& rec, const TElmTopRec& targetRec,
                                  TAttTable& target);
    // Deletes MAPATTR rows of elements without topology (needs OnRowExists),
    // then attribute records no MAPATTR row uses.
    void Purge();
    bool Verify(repair::TParadoxRepair& repair);
    bool Regenerate(repair::TParadoxRepair& repair);

    TTranslateId OnTranslateId;
    TRowExists OnRowExists;

private:
    bool FindMapAttr(std::int32_t mapId, std::int32_t elmId);
    bool FindAttribs(std::int32_t attribId);
    // A new block from the current record of attribs (ATTRIBS or a cursor on
    // it) with links.
    TAttributesInfo* NewAttributesInfo(pdx::TTable& attribs, const TLinkIds& links);
    // Takes the link of a LINKS record (its INDEX and LINKID) into ids.
    static void TakeLink(std::int32_t index, std::int32_t linkId, TLinkIds& ids);
    // Writes info's size and bytes into the ATTRIBS row being edited.
    void WriteBlock(const TAttributesInfo* info);
    void SetMapAttr(std::int32_t mapId, std::int32_t elmId, std::int32_t attribId);

    // What the reads use: their fields, each found by name once, and the key
    // they search with.
    struct TReadTools;

    pdx::TTable mapAttrTable_;
    pdx::TTable attribsTable_;
    pdx::TTable linksTable_;
    std::unique_ptr<TReadTools> reads_;
};

} // namespace db50
