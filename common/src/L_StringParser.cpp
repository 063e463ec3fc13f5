#include "qarn/L_StringParser.h"

#include "plat/Text.h"

namespace qarn {

void TStringParser::Split(const std::string& text, char separator) {
    Clear();
    if (text.empty())
        return;
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != separator)
            continue;
        const std::string field = text.substr(start, i - start);
        fields_.Add(field.empty() ? " " : field);
        start = i + 1;
    }
    fields_.Add(plat::Trim(std::string_view(text).substr(start)));
}

std::string TStringParser::Join(char separator) const {
    std::string text;
    for (int i = 0; i < fields_.Count(); ++i) {
        if (i > 0)
            text += separator;
        text += fields_.Get(i);
    }
    return text;
}

// ---------------------------------------------------------------------------

void TSettingsParser::SetText(const std::string& text) {
    Clear();
    TStringParser parts;
    parts.Split(text, kPairSeparator);
    TStringParser fields;
    for (int i = 0; i < parts.Count(); ++i) {
        fields.Split(parts.Fields(i), kValueSeparator);
        if (fields.Count() == 2)
            entries_.Add(parts.Fields(i));
    }
}

std::string TSettingsParser::GetText() const {
    TStringParser parts;
    for (int i = 0; i < entries_.Count(); ++i)
        parts.Add(entries_.Get(i));
    return parts.Join(kPairSeparator);
}

void TSettingsParser::WriteInteger(const std::string& name, std::int32_t value) {
    if (!IsValidName(name))
        return;
    DeleteName(name);
    entries_.Add(name + kValueSeparator + std::to_string(value));
}

std::int32_t TSettingsParser::ReadInteger(const std::string& name,
                                          std::int32_t defaultValue) const {
    const int index = IndexOfName(name);
    std::int32_t value = 0;
    if (index < 0 || !plat::TryStrToInt(Values(index), value))
        return defaultValue;
    return value;
}

std::string TSettingsParser::ReadString(const std::string& name) const {
    const int index = IndexOfName(name);
    return index < 0 ? std::string() : Values(index);
}

void TSettingsParser::DeleteName(const std::string& name) {
    const int index = IndexOfName(name);
    if (index >= 0)
        entries_.Delete(index);
}

int TSettingsParser::IndexOfName(const std::string& name) const {
    for (int i = 0; i < entries_.Count(); ++i)
        if (Names(i) == name)
            return i;
    return -1;
}

bool TSettingsParser::IsValidName(const std::string& name) {
    return !name.empty() && name.find(kValueSeparator) == std::string::npos &&
           name.find(kPairSeparator) == std::string::npos;
}

std::string TSettingsParser::Names(int index) const {
    return EntryField(index, 0);
}

std::string TSettingsParser::Values(int index) const {
    return EntryField(index, 1);
}

std::string TSettingsParser::EntryField(int index, int which) const {
    TStringParser fields;
    fields.Split(entries_.Get(index), kValueSeparator);
    return which < fields.Count() ? fields.Fields(which) : std::string();
}

} // namespace qarn
