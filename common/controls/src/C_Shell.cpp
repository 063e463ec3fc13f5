#include "qarn/C_Shell.h"

namespace qarn {

std::vector<TShellColumn> DefaultShellColumns() {
    return {
        {TShellColumnKind::Name, SShellName, 175, TShellAlignment::Left},
        {TShellColumnKind::Size, SShellSize, 75, TShellAlignment::Right},
        {TShellColumnKind::Type, SShellType, 125, TShellAlignment::Left},
        {TShellColumnKind::Modified, SShellModified, 125, TShellAlignment::Left},
        {TShellColumnKind::Attributes, SShellAttributes, 60, TShellAlignment::Left},
    };
}

std::string ShellAttributeText(bool readOnly, bool hidden, bool folder) {
    std::string text;
    if (readOnly)
        text += 'R';
    if (hidden)
        text += 'H';
    if (folder)
        text += 'D';
    return text;
}

TShellAction TShellKeyHandler::Request(TShellKey key, TShiftState shift) {
    switch (key) {
    case TShellKey::Backspace:
        return TShellAction::GoUp;
    case TShellKey::Enter:
        return shift.Alt ? TShellAction::Properties : TShellAction::Open;
    case TShellKey::C:
        return shift.Ctrl ? TShellAction::Copy : TShellAction::None;
    case TShellKey::X:
        return shift.Ctrl ? TShellAction::Cut : TShellAction::None;
    case TShellKey::V:
        return shift.Ctrl ? TShellAction::Paste : TShellAction::None;
    case TShellKey::Insert:
        if (shift.Ctrl)
            return TShellAction::Copy;
        return shift.Shift ? TShellAction::Paste : TShellAction::None;
    case TShellKey::Delete:
        return shift.Shift ? TShellAction::DeletePermanently : TShellAction::Delete;
    case TShellKey::F2:
        return TShellAction::Rename;
    case TShellKey::F5:
        return TShellAction::Refresh;
    case TShellKey::Other:
        break;
    }
    return TShellAction::None;
}

bool TShellKeyHandler::AllAgree(const TCanOperateEvent& event, const TShellSelection& selection) {
    if (!event)
        return true;
    for (const auto& item : selection.Items)
        if (!event(item))
            return false;
    return true;
}

TShellAction TShellKeyHandler::Check(TShellAction request, const TShellSelection& selection) const {
    const bool any = !selection.Items.empty();
    const auto allowIf = [request](bool allowed) { return allowed ? request : TShellAction::Beep; };
    switch (request) {
    case TShellAction::Open:
    case TShellAction::Properties:
        // Nothing to open: the key does nothing, as on an empty folder.
        return any ? request : TShellAction::None;
    case TShellAction::Copy:
        return allowIf(any && selection.ItemsCanCopy && AllAgree(OnCanCopyItem, selection));
    case TShellAction::Cut:
        return allowIf(any && selection.ItemsCanCopy && AllAgree(OnCanCutItem, selection));
    case TShellAction::Paste:
        return allowIf(selection.FolderAcceptsPaste);
    case TShellAction::Delete:
    case TShellAction::DeletePermanently:
        return allowIf(any && AllAgree(OnCanDeleteItem, selection));
    case TShellAction::Rename:
        // Only the focused item is renamed, so only it is asked about.
        return allowIf(any && selection.ItemCanRename &&
                       (!OnCanRenameItem || OnCanRenameItem(selection.Items.front())));
    case TShellAction::None:
    case TShellAction::GoUp:
    case TShellAction::Refresh:
    case TShellAction::Beep:
        break;
    }
    return request;
}

TShellAction TShellKeyHandler::KeyAction(TShellKey key, TShiftState shift, bool editing,
                                         const TShellSelection& selection) const {
    if (editing)
        return TShellAction::None;
    return Check(Request(key, shift), selection);
}

} // namespace qarn
