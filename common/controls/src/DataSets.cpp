#include "qarn/DataSets.h"

#include "plat/Text.h"
#include <pdx/Format.h>

namespace qarn {

namespace {

bool IsMemo(pdx::TFieldType type) {
    return type == pdx::TFieldType::Memo || type == pdx::TFieldType::FmtMemo;
}

// Binary contents are not text: they are shown by their kind.
template <class TField> std::string TextOf(const TField& field) {
    const pdx::TFieldType type = field.DataType();
    if (field.IsNull())
        return {};
    if ((pdx::IsBlobType(type) && !IsMemo(type)) || type == pdx::TFieldType::Bytes)
        return "(BLOB)";
    return plat::Cp1252ToUtf8(field.AsString());
}

} // namespace

std::string TTableDataSet::DisplayLabel(int field) const {
    return plat::Cp1252ToUtf8(table_.Fields(field).FieldName());
}

std::string TTableDataSet::DisplayText(int field) const {
    return TextOf(table_.Fields(field));
}

void TQueryDataSet::First() {
    query_.Close();
    query_.Open();
}

std::string TQueryDataSet::DisplayLabel(int field) const {
    return plat::Cp1252ToUtf8(query_.Fields(field).FieldName());
}

std::string TQueryDataSet::DisplayText(int field) const {
    return TextOf(query_.Fields(field));
}

} // namespace qarn
