#include "qarn/C_Shell.h"

#include <gtest/gtest.h>

namespace {

using qarn::TShellAction;
using qarn::TShellKey;
using qarn::TShellKeyHandler;
using qarn::TShellSelection;
using qarn::TShiftState;

constexpr TShiftState kNone{};
constexpr TShiftState kShift{true, false, false};
constexpr TShiftState kCtrl{false, true, false};
constexpr TShiftState kAlt{false, false, true};

TShellSelection OneItem() {
    TShellSelection s;
    s.Items = {"/p/a"};
    s.ItemsCanCopy = true;
    s.ItemCanRename = true;
    s.FolderAcceptsPaste = true;
    return s;
}

TEST(ShellKeys, KeysAskForTheirOperations) {
    struct Case {
        TShellKey Key;
        TShiftState Shift;
        TShellAction Action;
    };
    const Case cases[] = {
        {TShellKey::Backspace, kNone, TShellAction::GoUp},
        {TShellKey::Enter, kNone, TShellAction::Open},
        {TShellKey::Enter, kAlt, TShellAction::Properties},
        {TShellKey::C, kCtrl, TShellAction::Copy},
        {TShellKey::Insert, kCtrl, TShellAction::Copy},
        {TShellKey::X, kCtrl, TShellAction::Cut},
        {TShellKey::V, kCtrl, TShellAction::Paste},
        {TShellKey::Insert, kShift, TShellAction::Paste},
        {TShellKey::Delete, kNone, TShellAction::Delete},
        {TShellKey::Delete, kShift, TShellAction::DeletePermanently},
        {TShellKey::F2, kNone, TShellAction::Rename},
        {TShellKey::F5, kNone, TShellAction::Refresh},
        // Plain letters and a bare Insert belong to the list itself.
        {TShellKey::C, kNone, TShellAction::None},
        {TShellKey::V, kShift, TShellAction::None},
        {TShellKey::Insert, kNone, TShellAction::None},
        {TShellKey::Other, kCtrl, TShellAction::None},
    };
    const TShellKeyHandler handler;
    for (const Case& c : cases)
        EXPECT_EQ(handler.KeyAction(c.Key, c.Shift, false, OneItem()), c.Action)
            << static_cast<int>(c.Key);
}

TEST(ShellKeys, NothingWhileANameIsEdited) {
    const TShellKeyHandler handler;
    for (TShellKey key : {TShellKey::Enter, TShellKey::Delete, TShellKey::Backspace, TShellKey::F2})
        EXPECT_EQ(handler.KeyAction(key, kNone, true, OneItem()), TShellAction::None);
}

TEST(ShellKeys, VetoEventsRefuseWithABeep) {
    TShellKeyHandler handler;
    std::vector<std::filesystem::path> asked;
    handler.OnCanDeleteItem = [&](const std::filesystem::path& item) {
        asked.push_back(item);
        return false;
    };
    handler.OnCanCopyItem = [](const std::filesystem::path&) { return false; };
    handler.OnCanCutItem = [](const std::filesystem::path&) { return true; };
    handler.OnCanRenameItem = [](const std::filesystem::path& item) { return item != "/p/a"; };

    const TShellSelection sel = OneItem();
    EXPECT_EQ(handler.KeyAction(TShellKey::Delete, kNone, false, sel), TShellAction::Beep);
    EXPECT_EQ(handler.KeyAction(TShellKey::Delete, kShift, false, sel), TShellAction::Beep);
    EXPECT_EQ(asked, (std::vector<std::filesystem::path>{"/p/a", "/p/a"}));
    EXPECT_EQ(handler.KeyAction(TShellKey::C, kCtrl, false, sel), TShellAction::Beep);
    EXPECT_EQ(handler.KeyAction(TShellKey::X, kCtrl, false, sel), TShellAction::Cut);
    EXPECT_EQ(handler.KeyAction(TShellKey::F2, kNone, false, sel), TShellAction::Beep);

    // Every selected item must be agreed to.
    handler.OnCanCutItem = [](const std::filesystem::path& item) { return item == "/p/a"; };
    TShellSelection two = sel;
    two.Items.push_back("/p/b");
    EXPECT_EQ(handler.KeyAction(TShellKey::X, kCtrl, false, two), TShellAction::Beep);
}

TEST(ShellKeys, ItemsThatCannotDoItBeep) {
    const TShellKeyHandler handler;
    TShellSelection sel = OneItem();
    sel.ItemCanRename = false;
    sel.ItemsCanCopy = false;
    sel.FolderAcceptsPaste = false;
    EXPECT_EQ(handler.KeyAction(TShellKey::F2, kNone, false, sel), TShellAction::Beep);
    EXPECT_EQ(handler.KeyAction(TShellKey::C, kCtrl, false, sel), TShellAction::Beep);
    EXPECT_EQ(handler.KeyAction(TShellKey::X, kCtrl, false, sel), TShellAction::Beep);
    EXPECT_EQ(handler.KeyAction(TShellKey::V, kCtrl, false, sel), TShellAction::Beep);

    const TShellSelection none;
    EXPECT_EQ(handler.KeyAction(TShellKey::Delete, kNone, false, none), TShellAction::Beep);
    EXPECT_EQ(handler.KeyAction(TShellKey::Enter, kNone, false, none), TShellAction::None);
    EXPECT_EQ(handler.KeyAction(TShellKey::F5, kNone, false, none), TShellAction::Refresh);
}

} // namespace
