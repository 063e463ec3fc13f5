// The rules of the maker's shell list view without its widgets: the column set
// it is created with, and which file operation a key asks for and whether it
// may run (the view's veto events, the items' own abilities).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qarn {

// What a column of the list view shows.
enum class TShellColumnKind : std::uint8_t { Name, Size, Type, Modified, Attributes };
enum class TShellAlignment : std::uint8_t { Left, Right, Center };

struct TShellColumn {
    TShellColumnKind Kind = TShellColumnKind::Name;
    std::string Caption;
    int Width = 0;
    TShellAlignment Alignment = TShellAlignment::Left;
    bool operator==(const TShellColumn&) const = default;
};

// Captions and type names the view uses.
inline constexpr const char* SShellName = "Name";
inline constexpr const char* SShellSize = "Size";
inline constexpr const char* SShellType = "Type";
inline constexpr const char* SShellModified = "Modified";
inline constexpr const char* SShellAttributes = "Attributes";
inline constexpr const char* SShellFileFolder = "File Folder";
inline constexpr const char* SShellFile = "File";

// The five columns a new list view has.
std::vector<TShellColumn> DefaultShellColumns();

// The attribute letters of an entry, in the shell's order: R read-only, H
// hidden, D folder.
std::string ShellAttributeText(bool readOnly, bool hidden, bool folder);

// One listed item as the view hands it to its item-data event, which may
// change the texts: SubItems are the texts of the columns after the name, in
// the view's column order (none in the icon views).
struct TShellItemData {
    std::filesystem::path Path;
    bool Folder = false;
    std::string DisplayName;
    std::vector<std::string> SubItems;
};

// What the view's key handling asks for.
enum class TShellAction : std::uint8_t {
    None,       // the key is not the view's: the list's own handling goes on
    GoUp,       // to the parent folder
    Open,       // as a double click on the item
    Properties, // the item's properties
    Copy,
    Cut,
    Paste,
    Delete,            // to the trash, after the system's confirmation
    DeletePermanently, // without the trash, after the system's confirmation
    Rename,            // edit the name in place
    Refresh,
    Beep // refused: a warning beep and nothing else
};

enum class TShellKey : std::uint8_t {
    Other,
    Backspace,
    Enter,
    C,
    X,
    V,
    Insert,
    Delete,
    F2,
    F5,
};

struct TShiftState {
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
};

// What the view knows of its items when an operation is asked for.
struct TShellSelection {
    std::vector<std::filesystem::path> Items; // the selected items
    bool ItemsCanCopy = false;                // every selected item can be copied and cut
    bool ItemCanRename = false;               // the focused item allows a new name
    bool FolderAcceptsPaste = false;          // the clipboard holds items the folder can take
};

class TShellKeyHandler {
public:
    // Veto events: an operation on the selected items runs only when the
    // assigned event agrees for every one of them.
    using TCanOperateEvent = std::function<bool(const std::filesystem::path& item)>;
    TCanOperateEvent OnCanCopyItem;
    TCanOperateEvent OnCanCutItem;
    TCanOperateEvent OnCanDeleteItem;
    TCanOperateEvent OnCanRenameItem;

    // The operation a key asks for, before any check.
    static TShellAction Request(TShellKey key, TShiftState shift);
    // Answers request itself when it may run for selection, else Beep.
    TShellAction Check(TShellAction request, const TShellSelection& selection) const;
    // The key's action: nothing while an item name is being edited (the
    // editor has the keys then), else the checked request.
    TShellAction KeyAction(TShellKey key, TShiftState shift, bool editing,
                           const TShellSelection& selection) const;

private:
    static bool AllAgree(const TCanOperateEvent& event, const TShellSelection& selection);
};

} // namespace qarn
