// The step from data version 1011 to 1012: a model gets one calculation
// method. A variant that held the data of several methods becomes one new
// variant per method, a version's own method data becomes new variants below
// it, and every row that named a model and a method goes to the model made
// for that pair.
//
// The map-method register is filled from the pairs of model and method of
// the old MAPATTR, OPENMAP and LINKS, in model and method order, before any
// table is copied. A pair of a variant that no attribute link names (only
// the open-model register or an element link) still becomes a model, after
// the variant's pairs that attribute links name. The table copies are in
// src/UpdateTo1012Tables.cpp.
//
// A variant below a version that no attribute link, open-model entry or
// element link names becomes a model of each method its calculation
// specifications name, else of the one method of its version, else of the
// project's only method, else of the method most variants take (a line in
// the run log says which); one that none of these gives a method is left
// out with its rows, and the run log names it. A variant's print files (its id as eight hex
// digits, extension ".P??") follow it: renamed to its first new model's id,
// copied to every further one, never over a file that exists (the run log
// names a file that stays); a failed step moves them back. The run log also
// names the models the step does not carry over (of no known kind, variants
// below no version), the attribute links and element links that find no
// place in their new model, and the periods that cannot be stored.
#pragma once

#include "dbup/Db_upd.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace dbup50 {

// The pairs of old model and calculation method the old tables know, each
// with the new model made for it (none: the pair stays with its old model).
// Entries are ordered by model, then method.
class TMapMethodRegister {
public:
    // What names a pair first: an attribute link, an open-model row, an
    // element link, or nothing (a pair given to a variant nothing names).
    enum class TNamedBy : std::uint8_t { Nothing, AttributeLink, OpenModel, ElementLink };

    struct TEntry {
        std::int32_t MapId = 0;
        std::int32_t MethodId = 0;
        std::optional<std::int32_t> NewMapId;
        TNamedBy NamedBy = TNamedBy::Nothing;
    };

    // The pairs, in any order and with repeats.
    void Fill(std::vector<std::pair<std::int32_t, std::int32_t>> pairs);
    // Marks the known pairs among pairs as named by namedBy, unless they are
    // marked already.
    void MarkNamedBy(std::vector<std::pair<std::int32_t, std::int32_t>> pairs, TNamedBy namedBy);
    const std::vector<TEntry>& Entries() const { return entries_; }
    // The entries of one old model, next to each other.
    std::span<TEntry> EntriesOf(std::int32_t oldMapId);
    TEntry* Find(std::int32_t oldMapId, std::int32_t methodId);

    // The new models that receive the rows of an old model: the new model of
    // each of its entries (the old model for an entry without one), in entry
    // order, each once; the old model alone when it has no entry.
    std::vector<std::int32_t> TargetMaps(std::int32_t oldMapId) const;
    // The model that receives the rows of one pair; -1 when the pair is unknown.
    std::int32_t TargetMap(std::int32_t oldMapId, std::int32_t methodId) const;

private:
    std::vector<TEntry> entries_;
};

// The register of a 1011 project: every pair of model and method that the
// attribute links, the element links and the open-model register name, and
// the pairs given to the variants that none of them names.
TMapMethodRegister ReadMapMethodRegister(TTableList& tables);

void UpdateTo1012(const std::filesystem::path& folder, TTableList& tables);

} // namespace dbup50
