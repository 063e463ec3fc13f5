/*
 * Lists every 5.0 table schema in one fixed array and looks schemas up by table name. Each entry
 * pairs a table name with spans over its field and index records. MEASRMNT takes the measurement
 * table's own definitions, so that table and its schema share one source.
 */
#include "schemas50/Schemas.h"

#include "schemas50/SchemaDefs.h"
#include <restables/MeasurementTable.h>

#include <stdexcept>
#include <string>

namespace db50 {

namespace {

using namespace defs;

// The order here is the order AllSchemas returns; DBID has an empty index span.
constexpr TTableSchema kSchemas[] = {
    {"DBID", kDbidFields, {}},
    {"OPENDB", kOpendbFields, kOpendbIndexes},
    {"OPENMAP", kOpenmapFields, kOpenmapIndexes},
    {"MAP", kMapFields, kMapIndexes},
    {"GROUP", kGroupFields, kGroupIndexes},
    {"CATEGORY", kCategoryFields, kCategoryIndexes},
    {"MAPCAT", kMapcatFields, kMapcatIndexes},
    {"CONTROL", kControlFields, kControlIndexes},
    {"ELEMENT", kElementFields, kElementIndexes},
    {"MAPELM", kMapelmFields, kMapelmIndexes},
    {"GEO", kGeoFields, kGeoIndexes},
    {"PNT", kPntFields, kPntIndexes},
    {"MAPATTR", kMapattrFields, kMapattrIndexes},
    {"ATTRIBS", kAttribsFields, kAttribsIndexes},
    {"LINKS", kLinksFields, kLinksIndexes},
    {"MAPMET", kMapmetFields, kMapmetIndexes},
    {"TRANS", kTransFields, kTransIndexes},
    {"RESSD", kRessdFields, kRessdIndexes},
    {"RESGD", kResgdFields, kResgdIndexes},
    {"PERIOD", kPeriodFields, kPeriodIndexes},
    {"MEASRMNT", restables::kMeasurementFieldDefs, restables::kMeasurementIndexDefs},
    {"IDADM", kIdadmFields, kIdadmIndexes},
};

} // namespace

std::span<const TTableSchema> AllSchemas() {
    return kSchemas;
}

// Compares name exactly, case-sensitively, with each TableName in order; the first match is
// returned, and a miss throws std::out_of_range.
const TTableSchema& SchemaOf(std::string_view name) {
    for (const TTableSchema& schema : kSchemas)
        if (name == schema.TableName)
            return schema;
    throw std::out_of_range("No table schema named " + std::string(name));
}

} // namespace db50
