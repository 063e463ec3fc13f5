// Buildings whose outline does not lie at one ground level and height, in
// models of methods 258, 259 and 1282, become barriers: the outline is closed
// by repeating its first node, its shape becomes a polyline, its 81-byte
// record becomes the 153-byte barrier record (the old data on the side the
// outline's orientation selects) and one link that points at it goes. The
// steps to 1029 and 1031 run it on their new tables; the step to 1031 adds a
// stricter test, a second pass and the list of changed models. Only an
// outline of exactly four nodes becomes a barrier; its closing node is
// numbered after the last one.
//
// A record is converted for the elements that use it, as the attribute-record
// steps convert theirs: an element that stays a building (another method, an
// outline at one level, not four nodes) keeps its building record, elements
// turned with another orientation get records of their own, and users with
// equal results keep sharing one. So pass 2 of the step to 1031 turns only
// buildings whose record was a barrier record before the step.
#pragma once

#include <pdx/Table.h>

#include <cstdint>
#include <set>
#include <string>

namespace dbup50 {

struct TBarrierTables {
    pdx::TTable& MapElm;  // new
    pdx::TTable& Geo;     // new
    pdx::TTable& Pnt;     // new
    pdx::TTable& Attribs; // new
    pdx::TTable& Links;   // new
    pdx::TTable& MapAttr; // the element-to-record links the step keeps
    pdx::TTable& Map;     // old
};

// Pass 1. With convertedModels (the step to 1031) a geometry whose GEO row
// holds another count than 4 is left alone and every converted element adds
// its model.
void ConvertBuildingsToBarriers(const TBarrierTables& tables,
                                std::set<std::int32_t>* convertedModels);
// Pass 2 (the step to 1031): buildings whose record is a barrier record
// already (shared with an element of pass 1) become barriers, their outline
// closed when it is not.
void ConvertRemainingBuildings(const TBarrierTables& tables,
                               std::set<std::int32_t>& convertedModels);

struct TPlanePoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
};
bool IsCounterClockwise(TPlanePoint p0, TPlanePoint p1, TPlanePoint p2);
// The 153-byte barrier record of an 81-byte building record.
std::string ConvertBuildingAttributes(const std::string& record, bool orientation);

} // namespace dbup50
