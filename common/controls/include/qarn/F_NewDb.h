// The new-project dialog without its window: the folder name and the
// description of a new project, the keys the folder name refuses and the
// checks OK makes. "." and ".." count as existing folders, so that a new
// project never lands outside the folder the dialog shows.
#pragma once

#include "qarn/C_Edit.h"

#include <filesystem>
#include <functional>
#include <string>

namespace qarn {

inline constexpr int kNewProjectFieldLength = 40;
inline constexpr const char* SEnterFolderName = "Please enter a folder name";
inline constexpr const char* SFolderExists = "A folder with this name already exists";
inline constexpr const char* SEnterDescription = "Please enter a project description";

class TFormNewDBModel {
public:
    // The folder the new project folder is made in.
    std::filesystem::path ParentFolder;
    std::string FolderName;
    std::string Description;
    // The folder name may hold an apostrophe.
    bool ApostropheAllowed = false;

    // Characters the folder name refuses (with a beep): " * / : < > ? \ |
    // and, unless apostropheAllowed, the apostrophe.
    static bool FolderNameAccepts(char32_t ch, bool apostropheAllowed = false);
    // The error of each field; empty when it is valid.
    std::string FolderNameError() const;
    std::string DescriptionError() const;
    // The first error of the form; empty when OK may close it.
    std::string ValidateForm() const;
    // ParentFolder / FolderName.
    std::filesystem::path NewFolder() const { return ParentFolder / FolderName; }
};

// A field of the dialog: a string edit whose own check is Check (its error
// text, empty when valid; a refusal is the custom error the controller shows
// as a hint) and whose typed characters Accepts may refuse (with a beep).
class TNewDbFieldModel : public TStringEditModel {
public:
    std::function<std::string(const std::string& text)> Check;
    std::function<bool(char32_t ch)> Accepts;

protected:
    bool ValidateText(std::string& error) const override;
    TKeyAnswer FilterChar(char32_t ch) const override;
};

} // namespace qarn
