// TStringParser splits a text at a separator into fields and joins them again;
// TSettingsParser keeps named integer settings in one text of name^value
// entries separated by ";", so that several settings fit in one ini value.
#pragma once

#include "qarn/SafeClass.h"

#include <cstdint>
#include <string>

namespace qarn {

class TStringParser {
public:
    // Replaces the fields by those of text. Empty fields become a single blank;
    // the last field loses its surrounding blanks and control characters, and
    // the text's last character never counts as a separator.
    void Split(const std::string& text, char separator);
    std::string Join(char separator) const;
    void Add(const std::string& field) { fields_.Add(field); }
    void Clear() { fields_.Clear(); }
    int Count() const { return fields_.Count(); }
    // Raises EStringListError for an index out of range.
    const std::string& Fields(int index) const { return fields_.Get(index); }

private:
    TZtStringList fields_;
};

class TSettingsParser {
public:
    static constexpr char kPairSeparator = ';';
    static constexpr char kValueSeparator = '^';

    // Keeps every ";"-separated part that splits at "^" into exactly two fields.
    void SetText(const std::string& text);
    std::string GetText() const;

    // Replaces the setting name (moving it to the end); invalid names change nothing.
    void WriteInteger(const std::string& name, std::int32_t value);
    std::int32_t ReadInteger(const std::string& name, std::int32_t defaultValue) const;
    // The value of name; empty when name is absent.
    std::string ReadString(const std::string& name) const;
    bool HasName(const std::string& name) const { return IndexOfName(name) >= 0; }
    void DeleteName(const std::string& name);
    // First entry named exactly as name says, or -1.
    int IndexOfName(const std::string& name) const;
    static bool IsValidName(const std::string& name);

    void Clear() { entries_.Clear(); }
    int Count() const { return entries_.Count(); }
    std::string Names(int index) const;
    std::string Values(int index) const;

private:
    // The field of entry index that which picks (0 name, 1 value); empty when it has no such field.
    std::string EntryField(int index, int which) const;

    TZtStringList entries_;
};

} // namespace qarn
