#include "qarn/F_NewDb.h"

#include <string_view>
#include <system_error>

namespace qarn {

namespace {

bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

} // namespace

bool TFormNewDBModel::FolderNameAccepts(char32_t ch, bool apostropheAllowed) {
    constexpr std::u32string_view kRefused = U"\"'*/:<>?\\|";
    if (ch == U'\'' && apostropheAllowed)
        return true;
    return kRefused.find(ch) == std::u32string_view::npos;
}

std::string TFormNewDBModel::FolderNameError() const {
    if (IsBlank(FolderName))
        return SEnterFolderName;
    std::error_code error;
    // "." and ".." name folders that exist, so they never leave ParentFolder.
    if (std::filesystem::is_directory(NewFolder(), error) || FolderName == "." ||
        FolderName == "..")
        return SFolderExists;
    return {};
}

std::string TFormNewDBModel::DescriptionError() const {
    return IsBlank(Description) ? SEnterDescription : std::string();
}

std::string TFormNewDBModel::ValidateForm() const {
    std::string error = FolderNameError();
    return error.empty() ? DescriptionError() : error;
}

bool TNewDbFieldModel::ValidateText(std::string& error) const {
    error = Check ? Check(Text()) : std::string();
    return error.empty();
}

TKeyAnswer TNewDbFieldModel::FilterChar(char32_t ch) const {
    if (Accepts && !Accepts(ch))
        return {false, ch};
    return TStringEditModel::FilterChar(ch);
}

} // namespace qarn
