/*
 * Tests the integer, double and string edit models through a fixture that binds each edit to a
 * controller whose error hints are recorded, and counts its beeps. Keys pass through KeyChar, and
 * the Type helper applies each accepted answer to the text and reports it back with UserEdited, as
 * the window would. Retype replaces the whole text. Validation is driven through Enter, FocusLost,
 * Exit and the Enter key, and each message is read back from the recorded hints. With several held
 * values the text stays empty until the edit is entered, and on leaving, the typed value is
 * written to every entry.
 */
#include "RecordingHints.h"
#include "qarn/C_Edit.h"
#include "qarn/L_FloatText.h"

#include <gtest/gtest.h>

using namespace qarn;

namespace {

// Types keys one by one at the caret as the window would, keeping what is accepted.
template <class TModel> std::string Type(TModel& edit, const std::u32string& keys) {
    // Each key is offered to KeyChar first, and a refused key is dropped, so mixed input such as
    // "-x1y2" keeps only the accepted characters.
    for (const char32_t key : keys) {
        const TKeyAnswer answer = edit.KeyChar(key);
        if (!answer.Accept)
            continue;
        // The text is rebuilt as wide characters, each byte widened through unsigned char. The
        // selection is then replaced by the answer's character, which can differ from the key
        // typed, as the case-forcing masks show.
        std::u32string text;
        for (const char c : edit.Text())
            text.push_back(static_cast<unsigned char>(c));
        text.replace(edit.SelStart(), edit.SelLength(), 1, answer.Char);
        // The result is reported back as a user edit with the caret just after the inserted
        // character.
        edit.UserEdited(std::string(text.begin(), text.end()), edit.SelStart() + 1);
    }
    return edit.Text();
}

// Replaces the whole text at once with the caret at its end and skips the key checks, so a test
// can put in place an invalid text such as "-" or "12".
template <class TModel> void Retype(TModel& edit, const std::string& text) {
    edit.UserEdited(text, static_cast<int>(text.size()));
}

// Members are built in declaration order, so Hints exists before Controller takes its factory.
// Beeps counts the beeps of every edit bound to the fixture.
struct TFixture : ::testing::Test {
    TRecordingHints Hints;
    TqarnController Controller{Hints.Factory()};
    int Beeps = 0;

    // Every edit under test goes through Bind, so its beeps are counted and its errors reach the
    // recorded hints through the controller.
    template <class TModel> void Bind(TModel& edit) {
        edit.OnBeep = [this] { ++Beeps; };
        edit.SetController(&Controller);
    }
};

} // namespace

using IntegerEdit = TFixture;

TEST_F(IntegerEdit, TypedKeys) {
    struct Case {
        std::string Before;
        char32_t Key;
        bool Accepted;
    };
    // Each case starts from a new edit whose empty string is "a", so typing "a" into empty text is
    // accepted. Appending 0 to 2147483647 is refused because the result would not fit in 32 bits.
    const Case cases[] = {
        {"", U'5', true},
        {"", U'-', true},
        {"-", U'3', true},
        {"", U'x', false},
        {"1", U'.', false},
        {"12", U' ', false},
        {"", U'a', true},            // "a" is the empty text
        {"2147483647", U'0', false}, // out of 32 bits
        {"", 0x1B, false},           // Escape
    };
    for (const Case& c : cases) {
        TIntegerEditModel edit;
        Bind(edit);
        edit.SetEmptyString("a");
        edit.UserEdited(c.Before, static_cast<int>(c.Before.size()));
        // Beeps is read before the key, so the check is exactly one beep per refused key and none
        // per accepted key.
        const int beeps = Beeps;
        EXPECT_EQ(edit.KeyChar(c.Key).Accept, c.Accepted) << c.Before << " + " << int(c.Key);
        EXPECT_EQ(Beeps - beeps, c.Accepted ? 0 : 1) << c.Before;
    }
    TIntegerEditModel edit;
    Bind(edit);
    // A new integer edit shows 0 before any value is set.
    EXPECT_EQ(edit.Text(), "0");
    edit.SelectAll();
    // With everything selected, '-' replaces the text, x and y are refused, and 1 and 2 follow,
    // giving -12.
    EXPECT_EQ(Type(edit, U"-x1y2"), "-12");
    // A paste is all or nothing: a single letter makes "3a" refused as a whole.
    EXPECT_FALSE(edit.AcceptPaste("3a"));
    EXPECT_TRUE(edit.AcceptPaste("34"));
}

TEST_F(IntegerEdit, BoundsOnLeavingAndEnter) {
    TIntegerEditModel edit;
    Bind(edit);
    edit.SetMinValue(1);
    edit.SetMaxValue(10);
    struct Case {
        std::string Text;
        std::string Error;
    };
    const Case cases[] = {
        {"0", "Minimum value is 1"},
        {"11", "Maximum value is 10"},
        {"-", "Not a valid value"},
        {"5", ""},
        {"", ""}, // the empty text is EmptyString
    };
    // Each round enters, sets the text and clears earlier hints, so Last reports only this round's
    // message. It then hides the hint so the next round starts without one. FocusLost and Exit
    // both return true exactly when no error is expected.
    for (const Case& c : cases) {
        edit.Enter();
        Retype(edit, c.Text);
        Hints.Shown.clear();
        EXPECT_EQ(edit.FocusLost(false), c.Error.empty()) << c.Text;
        EXPECT_EQ(Hints.Last(), c.Error) << c.Text;
        EXPECT_EQ(edit.Exit(), c.Error.empty()) << c.Text;
        Controller.HideErrorHint();
    }
    // Enter: an invalid text stays, wholly selected, with its message.
    edit.Enter();
    Retype(edit, "12");
    // Enter on an invalid text is refused and shows the bound message. The text is kept with both
    // of its characters selected, so the next key replaces it.
    EXPECT_FALSE(edit.KeyChar(kKeyEnter).Accept);
    EXPECT_EQ(Hints.Last(), "Maximum value is 10");
    EXPECT_EQ(edit.Text(), "12");
    EXPECT_EQ(edit.SelLength(), 2);
    Retype(edit, "7");
    // A valid text committed by Enter becomes the value.
    edit.KeyChar(kKeyEnter);
    EXPECT_EQ(edit.Value(), 7);
    // Set value ignores values out of bounds unless they are the empty value.
    edit.SetValue(20);
    EXPECT_EQ(edit.Value(), 7);
    // 0 lies below the minimum of 1, yet it is taken because it matches the empty value.
    edit.SetValue(0);
    EXPECT_EQ(edit.Value(), 0);
}

// With the empty value set to -1 and its string to "auto", the value and the shown text stand for
// each other in both directions.
TEST_F(IntegerEdit, EmptyStringStandsForTheEmptyValue) {
    TIntegerEditModel edit;
    Bind(edit);
    edit.SetEmptyValue(-1);
    edit.SetEmptyString("auto");
    edit.SetValue(-1);
    EXPECT_EQ(edit.Text(), "auto");
    edit.SetValue(3);
    EXPECT_EQ(edit.Text(), "3");
    edit.Enter();
    // Leaving with empty text stores the empty value -1 and shows "auto" again.
    Retype(edit, "");
    EXPECT_TRUE(edit.Exit());
    EXPECT_EQ(edit.Value(), -1);
    EXPECT_EQ(edit.Text(), "auto");
}

// Two different held values show as empty text in the controller's multi-edit colour. Entering
// shows the first value in the normal window colour.
TEST_F(IntegerEdit, MultiValues) {
    TIntegerEditModel edit;
    Bind(edit);
    edit.MultiValues.Add(3);
    edit.MultiValues.Add(4);
    EXPECT_EQ(edit.Text(), "");
    EXPECT_EQ(edit.Color(), Controller.MultiEditColor);
    edit.Enter();
    EXPECT_EQ(edit.Text(), "3");
    EXPECT_EQ(edit.Color(), clWindow);
    edit.SelectAll();
    Type(edit, U"7");
    // Exit writes the typed 7 to every held entry and marks the entries modified. The multi-edit
    // colour stays because two entries remain.
    EXPECT_TRUE(edit.Exit());
    EXPECT_EQ(edit.MultiValues.Value(0), 7);
    EXPECT_EQ(edit.MultiValues.Value(1), 7);
    EXPECT_TRUE(edit.MultiValues.Entry(0).IsModified());
    EXPECT_EQ(edit.Text(), "7");
    EXPECT_EQ(edit.Color(), Controller.MultiEditColor); // still two items
    edit.SetValue(9);                                   // ignored while multi-values are held
    EXPECT_EQ(edit.Value(), 7);
}

using DoubleEdit = TFixture;

TEST_F(DoubleEdit, BoundsAndRounding) {
    TDoubleEditModel edit;
    Bind(edit);
    edit.SetMinValue(0);
    EXPECT_EQ(edit.MinValue(), 0.0);
    // A maximum equal to the minimum is accepted, here both 0.
    edit.SetMaxValue(0);
    EXPECT_EQ(edit.MaxValue(), 0.0);
    edit.SetMaxValue(100);
    // Asking for five decimals leaves the count at two.
    edit.SetNumberOfDecimals(5);
    EXPECT_EQ(edit.NumberOfDecimals(), 2);
    struct Case {
        std::string Text;
        std::string Error;
    };
    // The bounds allow a margin below the last shown decimal: -0.001 and 100.00004 pass, while
    // -0.01 and 100.01 fail. Messages print the bounds with two decimals, and 1e400 is invalid
    // because it overflows a double.
    const Case cases[] = {
        {"-0.001", ""},
        {"-0.01", "Minimum value is 0.00"},
        {"100.00004", ""},
        {"100.01", "Maximum value is 100.00"},
        {".", "Not a valid value"},
        {"1e400", "Not a valid value"},
        {"", ""},
    };
    for (const Case& c : cases) {
        edit.Enter();
        Retype(edit, c.Text);
        Hints.Shown.clear();
        EXPECT_EQ(edit.FocusLost(false), c.Error.empty()) << c.Text;
        EXPECT_EQ(Hints.Last(), c.Error) << c.Text;
        Controller.HideErrorHint();
        edit.Exit();
    }
    edit.SetMinValue(-5);
    edit.Enter();
    Retype(edit, "-5.00009");
    EXPECT_TRUE(edit.FocusLost(false)); // within the tolerance
}

TEST_F(DoubleEdit, DisplayKeysAndText) {
    // The decimal separator is global, so the test sets it first and restores '.' at the end for
    // the tests that follow.
    SetDecimalSeparator('.');
    TDoubleEditModel edit;
    Bind(edit);
    edit.SetValue(2.5);
    EXPECT_EQ(edit.Text(), "2.50");
    edit.SetNumberOfDecimals(1);
    EXPECT_EQ(edit.Text(), "2.5");
    // The shown text is rounded to one decimal, while Value keeps every digit of 3.14159.
    edit.SetText("3.14159");
    EXPECT_EQ(edit.Text(), "3.1");
    EXPECT_DOUBLE_EQ(edit.Value(), 3.14159);
    edit.SetEmptyString("none");
    // Setting the text to the empty string gives the value 0.
    edit.SetText("none");
    EXPECT_EQ(edit.Value(), 0.0);
    EXPECT_EQ(edit.Text(), "none");
    edit.Enter();
    Retype(edit, "");
    // The letter a is refused, and the other keys build -1.5.
    EXPECT_EQ(Type(edit, U"-1a.5"), "-1.5");
    SetDecimalSeparator(',');
    Retype(edit, "2");
    // The keypad decimal key yields the separator currently set.
    EXPECT_EQ(edit.KeypadDecimal().Char, U',');
    SetDecimalSeparator('.');
}

TEST_F(DoubleEdit, MultiValuesRoundToTheDecimals) {
    TDoubleEditModel edit;
    Bind(edit);
    // 1.004 and 0.996 both round to 1.00 at two decimals, so they count as one value and the text
    // shows it. Adding 2 makes the values differ, and the text empties.
    edit.MultiValues.Add(1.004);
    edit.MultiValues.Add(0.996);
    EXPECT_EQ(edit.Text(), "1.00"); // equal at two decimals
    edit.MultiValues.Add(2);
    EXPECT_EQ(edit.Text(), "");
    edit.Enter();
    EXPECT_EQ(edit.Text(), "1.00");
    Retype(edit, "4.25");
    // Exit writes 4.25 to all three held entries.
    edit.Exit();
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(edit.MultiValues.Value(i), 4.25);
}

using StringEdit = TFixture;

TEST_F(StringEdit, MasksFilterTypedCharacters) {
    struct Case {
        TSimpleMask Mask;
        std::u32string Keys;
        std::string Result;
    };
    const Case cases[] = {
        {smAnyChar, U"aZ1-.", "aZ1-."}, {smForceUpper, U"aZ1", "AZ1"},
        {smForceLower, U"aZ1", "az1"},  {smAlpha, U"aZ1-", "aZ"},
        {smUpperAlpha, U"aZ1", "AZ"},   {smLowerAlpha, U"aZ1", "az"},
        {smWhole, U"1.2-3", "123"},     {smPositive, U"1.2-3", "1.23"},
        {smDecimal, U"-1.2a", "-1.2"},
    };
    // Each mask gets a new edit. Type keeps the answer's character, so case-forcing masks show
    // converted letters. smWhole takes only digits, smPositive also takes the point, and smDecimal
    // takes the minus sign as well.
    for (const Case& c : cases) {
        TStringEditModel edit;
        Bind(edit);
        edit.SimpleMask = c.Mask;
        EXPECT_EQ(Type(edit, c.Keys), c.Result) << int(c.Mask);
    }
}

TEST_F(StringEdit, MultiValuesAndCommit) {
    TStringEditModel edit;
    Bind(edit);
    edit.SetValue("abc");
    EXPECT_EQ(edit.Text(), "abc");
    edit.MultiValues.Add("x");
    edit.MultiValues.Add("y");
    EXPECT_EQ(edit.Text(), "");
    edit.Enter();
    EXPECT_EQ(edit.Text(), "x");
    edit.Exit(); // unmodified: nothing written
    EXPECT_EQ(edit.MultiValues.Value(1), "y");
    edit.Enter();
    Retype(edit, "z");
    // Enter commits the retyped text to every held entry and to Value.
    edit.KeyChar(kKeyEnter);
    EXPECT_EQ(edit.MultiValues.Value(0), "z");
    EXPECT_EQ(edit.MultiValues.Value(1), "z");
    EXPECT_EQ(edit.Value(), "z");
}

using CustomEdit = TFixture;

// A read-only edit leaves the tab order, takes the controller's read-only colours, validates to 0
// and lets the form check return 0. Once editable, the form check returns 0x8000 and shows the
// minimum message.
TEST_F(CustomEdit, ReadOnlyEditsAreSkippedNeverValidatedAndColoured) {
    TIntegerEditModel edit;
    Bind(edit);
    edit.SetMinValue(5);
    edit.SetReadOnly(true);
    EXPECT_FALSE(edit.TabStop());
    EXPECT_EQ(edit.Color(), Controller.ReadOnlyColor);
    EXPECT_EQ(edit.FontColor(), Controller.ReadOnlyFontColor);
    std::string text;
    EXPECT_EQ(edit.Validate(text), 0); // "0" is below the minimum
    EXPECT_EQ(Controller.ValidateForm(mrOk), 0);
    edit.SetReadOnly(false);
    EXPECT_EQ(edit.Color(), clWindow);
    EXPECT_EQ(Controller.ValidateForm(mrOk), 0x8000);
    EXPECT_EQ(Hints.Last(), "Minimum value is 5");
}

TEST_F(CustomEdit, ErrorCodesReachTheControllerWithTheirTexts) {
    // The controller's table: the edit's own errors use the custom code with their text.
    const std::pair<int, std::string> table[] = {
        {256, "The entered value is not within the accepted range"},
        {257, "An invalid number was entered in a numeric field"},
        {258, "A required field was left blank"},
        {259, "An invalid date was entered in a date field"},
        {260, "An invalid time was entered in a time field"},
        {261, "A blank was left in a field or subfield that does not allow blanks"},
        {262, "A partial entry was given in a field or subfield that must either be entirely "
              "empty or entirely full"},
        {oeCustomError, "own"},
    };
    TStringEditModel edit;
    Bind(edit);
    // ShowEntryError turns each code into the controller's text. Only oeCustomError shows the text
    // passed with it.
    for (const auto& [code, text] : table) {
        Controller.ShowEntryError(edit, code, "own");
        EXPECT_EQ(Hints.Last(), text) << code;
    }
    // An empty required edit validates to oeRequiredField, and ValidateField fails and shows that
    // code's text.
    edit.InputRequired = true;
    std::string own;
    EXPECT_EQ(edit.Validate(own), oeRequiredField);
    EXPECT_FALSE(Controller.ValidateField(edit));
    EXPECT_EQ(Hints.Last(), "A required field was left blank");
    TIntegerEditModel number;
    Bind(number);
    number.SetMaxValue(3);
    Retype(number, "4");
    // A bound error comes back as oeCustomError, with its message in the out parameter.
    EXPECT_EQ(number.Validate(own), oeCustomError);
    EXPECT_EQ(own, "Maximum value is 3");
}

TEST_F(CustomEdit, ContextMenuFollowsSelectionAndClipboard) {
    TStringEditModel edit;
    Bind(edit);
    edit.SetValue("abc");
    // Builds one character per menu item: | for a separator, 1 if the item is enabled, 0 if not.
    auto enabled = [&](bool clipboard) {
        std::string states;
        for (const TEditMenuItem& item : edit.ContextMenu(clipboard))
            states += item.Caption == "-" ? '|' : item.Enabled ? '1' : '0';
        return states;
    };
    // Restore | Cut Copy Paste Delete | Select All
    EXPECT_EQ(enabled(false), "0|0000|1");
    edit.SelectAll();
    // With everything selected and text on the clipboard, the four edit commands are on. Select
    // All is off because everything is already selected.
    EXPECT_EQ(enabled(true), "0|1111|0");
    edit.UserEdited("abcd", 4);
    // Changing the text enables Restore. With the caret after "abcd" nothing is selected, so the
    // edit commands are off.
    EXPECT_EQ(enabled(false), "1|0000|1");
    // Restore brings back abc, the text set by SetValue.
    edit.Command(TEditCommand::Restore);
    EXPECT_EQ(edit.Text(), "abc");
    edit.SetReadOnly(true);
    edit.SelectAll();
    // On a read-only edit with a selection, only Copy stays enabled.
    EXPECT_EQ(enabled(true), "0|0100|0");
}

// The controller lives only in the inner scope, and once it is destroyed the edit no longer points
// at it.
TEST(CustomEditLifetime, AnEditOutlivingItsControllerLetsGoOfIt) {
    TStringEditModel edit;
    {
        TRecordingHints hints;
        TqarnController controller(hints.Factory());
        edit.SetController(&controller);
    }
    EXPECT_EQ(edit.Controller(), nullptr);
}
