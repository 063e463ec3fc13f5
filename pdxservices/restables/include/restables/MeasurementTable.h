// The measurement table MEASRMNT of both project formats: the project's field
// measurements, one row each under its id, with a single value, an octave or
// a third-octave spectrum and an optional GPS position. Each library gives
// its own measurement record, which has the same members in both.
#pragma once

#include "plat/Exceptions.h"
#include "plat/Text.h"
#include "restables/TableRebuild.h"
#include <pdx/Table.h>
#include <pdx/TableDefs.h>
#include <repair/ParadoxRepair.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

namespace restables {

extern const std::array<pdx::TFieldDefRec, 46> kMeasurementFieldDefs;
extern const std::array<pdx::TIndexDefRec, 1> kMeasurementIndexDefs;
// The 27 third-octave level columns (25 Hz to 10 kHz) and the nine of them
// that hold the octave bands (31.5 Hz to 8 kHz).
extern const std::array<const char*, 27> kThirdOctaveFields;
extern const std::array<const char*, 9> kOctaveFields;

// A date that cannot be read is answered as 1 January 1900, 18:00.
inline constexpr double kUnreadableMeasurementDate = 2.75;
inline constexpr std::int16_t kNoMeasurementValue = -20000;

// Raises plat::EConvertError for a single value that the 16-bit column
// cannot hold; a value that is not stored passes.
inline void CheckMeasurementValue(std::uint8_t spectrumKind, std::int32_t value) {
    if (spectrumKind == 1 && (value < std::numeric_limits<std::int16_t>::min() ||
                              value > std::numeric_limits<std::int16_t>::max()))
        throw plat::EConvertError(
            plat::Format("Measurement value %d does not fit in the measurement table", {value}));
}

inline std::string CutText(const std::string& text, std::size_t length) {
    return text.substr(0, length);
}

inline char FirstCharacterOf(const std::string& text) {
    return text.empty() ? ' ' : text[0];
}

template <class TRec> class TMeasurementTable {
public:
    // The table "MEASRMNT" in folder.
    explicit TMeasurementTable(const std::filesystem::path& folder) {
        table_.SetDatabaseName(folder);
        table_.SetTableName("MEASRMNT");
    }

    pdx::TTable& Table() { return table_; }

    // Makes the table anew (an existing one is deleted first when the table
    // object is set to exclusive use).
    void CreateTable() {
        if (table_.Exclusive() && pdx::TableExists(table_))
            table_.DeleteTable();
        pdx::CreateTableFromDefs(table_, kMeasurementFieldDefs, kMeasurementIndexDefs);
    }
    // Makes a missing table, then opens it.
    void OpenTable() {
        if (!pdx::TableExists(table_))
            CreateTable();
        table_.Open();
    }
    void CloseTable() { table_.Close(); }
    void FlushTable() {
        if (table_.Active())
            table_.FlushBuffers();
    }
    // Reads what other processes wrote.
    void RefreshTable() {
        if (table_.Active())
            table_.Refresh();
    }
    void DeleteTable() {
        CloseTable();
        if (table_.Exists())
            table_.DeleteTable();
    }

    // Raises plat::EConvertError, storing nothing, for a single value that
    // does not fit the 16-bit column.
    std::int32_t AddMeasurement(const TRec& record) {
        CheckMeasurementValue(record.SpectrumKind, record.Value);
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
                if (e.ErrorCode() != pdx::errKeyViolation)
                    throw;
            }
            ++candidate; // taken meanwhile: try the next
        }
    }

    void DeleteMeasurement(std::int32_t id) {
        if (table_.FindKey({id}))
            table_.Delete();
    }

    bool GetMeasurement(std::int32_t id, TRec& record) {
        if (!table_.FindKey({id})) {
            record = TRec{};
            return false;
        }
        ReadRow(record);
        return true;
    }

    void SaveMeasurement(std::int32_t id, const TRec& record) {
        CheckMeasurementValue(record.SpectrumKind, record.Value);
        if (!table_.FindKey({id}))
            return;
        table_.Edit();
        WriteRow(record);
        table_.Post();
    }

private:
    // Fills the current row (in edit or insert state) from record.
    void WriteRow(const TRec& record) {
        table_.FieldByName("SHNAME").SetAsString(CutText(record.ShortName, 10));
        table_.FieldByName("LGNAME").SetAsString(CutText(record.LongName, 45));
        table_.FieldByName("USER").SetAsString(CutText(record.User, 10));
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

    double ReadDate(const char* field) {
        // A date that cannot be read is answered as the default; the row is left
        // as it is, so that reading never writes.
        try {
            return table_.FieldByName(field).AsDateTime();
        } catch (const plat::Exception&) {
            return kUnreadableMeasurementDate;
        }
    }

    void ReadRow(TRec& record) {
        record.ShortName = CutText(table_.FieldByName("SHNAME").AsString(), 10);
        record.LongName = CutText(table_.FieldByName("LGNAME").AsString(), 45);
        record.User = CutText(table_.FieldByName("USER").AsString(), 10);
        record.Start = ReadDate("START");
        record.Stop = ReadDate("STOP");
        const std::int32_t valueKind = table_.FieldByName("VTYPE").AsInteger();
        record.ValueKind =
            static_cast<std::uint8_t>(valueKind >= 1 && valueKind <= 4 ? valueKind : 0);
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
                record.ThirdOctaves[i] = static_cast<std::int16_t>(
                    table_.FieldByName(kThirdOctaveFields[i]).AsInteger());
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
        record.NorthSouth = FirstCharacterOf(table_.FieldByName("LATNS").AsString());
        record.LonDegrees = static_cast<std::uint8_t>(table_.FieldByName("LONDEG").AsInteger());
        record.LonMinutes = static_cast<std::uint8_t>(table_.FieldByName("LONMIN").AsInteger());
        record.LonSeconds = table_.FieldByName("LONSEC").AsFloat();
        record.EastWest = FirstCharacterOf(table_.FieldByName("LATEW").AsString());
        record.Altitude = table_.FieldByName("ALTITUDE").AsFloat();
    }

public:
    // Enumerates on a table object of its own; a new enumeration ends the
    // one before.
    std::int32_t FirstMeasurement() {
        EndMeasurements();
        enumeration_ = std::make_unique<pdx::TTable>();
        enumeration_->SetDatabaseName(table_.DatabaseName());
        enumeration_->SetTableName(table_.TableName());
        enumeration_->Open();
        enumeration_->First();
        return static_cast<std::int32_t>(enumeration_->RecordCount());
    }

    bool NextMeasurement(std::int32_t& id) {
        if (!enumeration_ || enumeration_->Eof())
            return false;
        id = enumeration_->FieldByName("MESID").AsInteger();
        enumeration_->Next();
        return true;
    }

    void EndMeasurements() { enumeration_.reset(); }

    bool VerifyMeasurements(repair::TParadoxRepair& repair) {
        CloseTable();
        if (!repair.VerifyTableWithReference(table_, kMeasurementFieldDefs, kMeasurementIndexDefs,
                                             false))
            return false;
        restables::RestoreIndexesByRebuild(table_, kMeasurementFieldDefs, kMeasurementIndexDefs);
        return true;
    }

    bool RegenerateMeasurements(repair::TParadoxRepair& repair) {
        const bool wasOpen = table_.Active();
        if (!wasOpen)
            table_.Open();
        const bool done = repair.RegenerateTable(table_);
        if (!wasOpen)
            table_.Close();
        return done;
    }

private:
    pdx::TTable table_;
    std::unique_ptr<pdx::TTable> enumeration_;
};

} // namespace restables
