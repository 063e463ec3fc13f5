#include "db51/Mes_Pdx.h"

#include "db51/PdxDefs.h"
#include "db51/db_intf.h"
#include "plat/Exceptions.h"
#include "plat/Text.h"
#include "restables/TableRebuild.h"

#include <algorithm>
#include <limits>
#include <repair/ParadoxRepair.h>

namespace db51 {

namespace {

constexpr const char* kTableName = "MEASRMNT";

void CheckValueFits(const TMeasurementRec& record) {
    if (record.SpectrumKind == 1 && (record.Value < std::numeric_limits<std::int16_t>::min() ||
                                     record.Value > std::numeric_limits<std::int16_t>::max()))
        throw plat::EConvertError(plat::Format(
            "Measurement value %d does not fit in the measurement table", {record.Value}));
}

std::string Cut(const std::string& text, std::size_t length) {
    return text.substr(0, length);
}

char FirstCharacter(const std::string& text) {
    return text.empty() ? ' ' : text[0];
}

} // namespace

TMesTable::TMesTable(TDataTypesbaseInterface* database) : TMesTableInterface(database) {
    table_.SetDatabaseName(ProjectPath());
    table_.SetTableName(kTableName);
}

TMesTable::~TMesTable() = default;

void TMesTable::CreateTable() {
    if (table_.Exclusive() && pdx::TableExists(table_))
        table_.DeleteTable();
    pdx::CreateTableFromDefs(table_, kMeasurementFieldDefs, kMeasurementIndexDefs);
}

void TMesTable::OpenTable() {
    if (!pdx::TableExists(table_))
        CreateTable();
    table_.Open();
}

void TMesTable::CloseTable() {
    table_.Close();
}

void TMesTable::FlushTable() {
    if (table_.Active())
        table_.FlushBuffers();
}

void TMesTable::RefreshTable() {
    // Closing and opening again reads what other processes wrote.
    if (!table_.Active())
        return;
    table_.Close();
    table_.Open();
}

void TMesTable::DeleteTable() {
    CloseTable();
    if (table_.Exists())
        table_.DeleteTable();
}

// ---- rows ----------------------------------------------------------------------------------

std::int32_t TMesTable::AddMeasurement(const TMeasurementRec& record) {
    CheckValueFits(record);
    std::int32_t candidate = 1;
    if (!table_.IsEmpty()) {
        table_.Last();
        candidate = std::max(table_.FieldByName("MESID").AsInteger() + 1, 1);
    }
    for (;;) {
        table_.Insert();
        table_.FieldByName("MESID").SetAsInteger(candidate);
        WriteRow(record);
        try {
            table_.Post();
            return candidate;
        } catch (const pdx::EDBEngineError& e) {
            table_.Cancel();
            if (e.Category() != pdx::ecIntegrity)
                throw;
        }
        ++candidate; // taken meanwhile: try the next
    }
}

void TMesTable::DeleteMeasurement(std::int32_t id) {
    if (table_.FindKey({id}))
        table_.Delete();
}

bool TMesTable::GetMeasurement(std::int32_t id, TMeasurementRec& record) {
    if (!table_.FindKey({id})) {
        record = TMeasurementRec{};
        return false;
    }
    ReadRow(record);
    return true;
}

void TMesTable::SaveMeasurement(std::int32_t id, const TMeasurementRec& record) {
    CheckValueFits(record);
    if (!table_.FindKey({id}))
        return;
    table_.Edit();
    WriteRow(record);
    table_.Post();
}

void TMesTable::WriteRow(const TMeasurementRec& record) {
    table_.FieldByName("SHNAME").SetAsString(Cut(record.ShortName, 10));
    table_.FieldByName("LGNAME").SetAsString(Cut(record.LongName, 45));
    table_.FieldByName("USER").SetAsString(Cut(record.User, 10));
    table_.FieldByName("START").SetAsDateTime(record.Start);
    table_.FieldByName("STOP").SetAsDateTime(record.Stop);
    table_.FieldByName("VTYPE").SetAsInteger(
        record.ValueKind >= 1 && record.ValueKind <= 4 ? record.ValueKind : 0);

    const std::uint8_t kind = record.SpectrumKind <= 3 ? record.SpectrumKind : 0;
    table_.FieldByName("SPTYPE").SetAsInteger(kind);
    for (const char* field : kThirdOctaveFields)
        table_.FieldByName(field).SetAsInteger(kNoMeasurementValue);
    table_.FieldByName("VALUE").SetAsInteger(kind == 1 ? record.Value : kNoMeasurementValue);
    if (kind == 2)
        for (std::size_t i = 0; i < kOctaveFields.size(); ++i)
            table_.FieldByName(kOctaveFields[i]).SetAsInteger(record.Octaves[i]);
    if (kind == 3)
        for (std::size_t i = 0; i < kThirdOctaveFields.size(); ++i)
            table_.FieldByName(kThirdOctaveFields[i]).SetAsInteger(record.ThirdOctaves[i]);

    table_.FieldByName("GPSFIL").SetAsInteger(record.GpsPresent ? 1 : 0);
    table_.FieldByName("LATDEG").SetAsInteger(record.LatDegrees);
    table_.FieldByName("LATMIN").SetAsInteger(record.LatMinutes);
    table_.FieldByName("LATSEC").SetAsFloat(record.LatSeconds);
    table_.FieldByName("LATNS").SetAsString(std::string(1, record.NorthSouth));
    table_.FieldByName("LONDEG").SetAsInteger(record.LonDegrees);
    table_.FieldByName("LONMIN").SetAsInteger(record.LonMinutes);
    table_.FieldByName("LONSEC").SetAsFloat(record.LonSeconds);
    table_.FieldByName("LATEW").SetAsString(std::string(1, record.EastWest));
    table_.FieldByName("ALTITUDE").SetAsFloat(record.Altitude);
}

double TMesTable::ReadDate(const char* field) {
    // A date that cannot be read is answered as the default; the row is left
    // as it is, so that reading never writes.
    try {
        return table_.FieldByName(field).AsDateTime();
    } catch (const plat::Exception&) {
        return kUnreadableMeasurementDate;
    }
}

void TMesTable::ReadRow(TMeasurementRec& record) {
    record.ShortName = Cut(table_.FieldByName("SHNAME").AsString(), 10);
    record.LongName = Cut(table_.FieldByName("LGNAME").AsString(), 45);
    record.User = Cut(table_.FieldByName("USER").AsString(), 10);
    record.Start = ReadDate("START");
    record.Stop = ReadDate("STOP");
    const std::int32_t valueKind = table_.FieldByName("VTYPE").AsInteger();
    record.ValueKind = static_cast<std::uint8_t>(valueKind >= 1 && valueKind <= 4 ? valueKind : 0);
    switch (table_.FieldByName("SPTYPE").AsInteger()) {
    case 1:
        record.SpectrumKind = 1;
        record.Value = table_.FieldByName("VALUE").AsInteger();
        break;
    case 2:
        record.SpectrumKind = 2;
        for (std::size_t i = 0; i < kOctaveFields.size(); ++i)
            record.Octaves[i] =
                static_cast<std::int16_t>(table_.FieldByName(kOctaveFields[i]).AsInteger());
        break;
    case 3:
        record.SpectrumKind = 3;
        for (std::size_t i = 0; i < kThirdOctaveFields.size(); ++i)
            record.ThirdOctaves[i] =
                static_cast<std::int16_t>(table_.FieldByName(kThirdOctaveFields[i]).AsInteger());
        break;
    default:
        record.SpectrumKind = 0;
        record.Value = table_.FieldByName("VALUE").AsInteger();
        break;
    }
    record.GpsPresent = table_.FieldByName("GPSFIL").AsInteger() == 1;
    record.LatDegrees = static_cast<std::uint8_t>(table_.FieldByName("LATDEG").AsInteger());
    record.LatMinutes = static_cast<std::uint8_t>(table_.FieldByName("LATMIN").AsInteger());
    record.LatSeconds = table_.FieldByName("LATSEC").AsFloat();
    record.NorthSouth = FirstCharacter(table_.FieldByName("LATNS").AsString());
    record.LonDegrees = static_cast<std::uint8_t>(table_.FieldByName("LONDEG").AsInteger());
    record.LonMinutes = static_cast<std::uint8_t>(table_.FieldByName("LONMIN").AsInteger());
    record.LonSeconds = table_.FieldByName("LONSEC").AsFloat();
    record.EastWest = FirstCharacter(table_.FieldByName("LATEW").AsString());
    record.Altitude = table_.FieldByName("ALTITUDE").AsFloat();
}

// ---- enumeration -------------------------------------------------------------------------------

std::int32_t TMesTable::FirstMeasurement() {
    EndMeasurements();
    enumeration_ = std::make_unique<pdx::TTable>();
    enumeration_->SetDatabaseName(table_.DatabaseName());
    enumeration_->SetTableName(kTableName);
    enumeration_->Open();
    enumeration_->First();
    return static_cast<std::int32_t>(enumeration_->RecordCount());
}

bool TMesTable::NextMeasurement(std::int32_t& id) {
    if (!enumeration_ || enumeration_->Eof())
        return false;
    id = enumeration_->FieldByName("MESID").AsInteger();
    enumeration_->Next();
    return true;
}

void TMesTable::EndMeasurements() {
    enumeration_.reset();
}

// ---- verify and repair ----------------------------------------------------------------------

bool TMesTable::VerifyMeasurements(repair::TParadoxRepair& repair) {
    CloseTable();
    if (!repair.VerifyTableWithReference(table_, kMeasurementFieldDefs, kMeasurementIndexDefs,
                                         false))
        return false;
    restables::RestoreIndexesByRebuild(table_, kMeasurementFieldDefs, kMeasurementIndexDefs);
    return true;
}

bool TMesTable::RegenerateMeasurements(repair::TParadoxRepair& repair) {
    const bool wasOpen = table_.Active();
    if (!wasOpen)
        table_.Open();
    const bool done = repair.RegenerateTable(table_);
    if (!wasOpen)
        table_.Close();
    return done;
}

} // namespace db51
