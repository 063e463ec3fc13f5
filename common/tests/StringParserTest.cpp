#include "qarn/L_StringParser.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qarn;

namespace {

std::vector<std::string> Fields(const TStringParser& parser) {
    std::vector<std::string> fields;
    for (int i = 0; i < parser.Count(); ++i)
        fields.push_back(parser.Fields(i));
    return fields;
}

} // namespace

TEST(StringParser, Split) {
    const struct {
        const char* Text;
        std::vector<std::string> Fields;
    } cases[] = {
        {"a;b;c", {"a", "b", "c"}},
        {"a;;c", {"a", " ", "c"}},
        {";a", {" ", "a"}},
        {"a;b;", {"a", "b;"}},
        {" a ; b ", {" a ", "b"}},
        {"  only\t", {"only"}},
        {";", {";"}},
        {"", {}},
    };
    TStringParser parser;
    for (const auto& c : cases) {
        parser.Split(c.Text, ';');
        EXPECT_EQ(Fields(parser), c.Fields) << c.Text;
    }
    parser.Split("a;b;c", ';');
    EXPECT_EQ(parser.Join('|'), "a|b|c");
    EXPECT_THROW(parser.Fields(3), EStringListError);
    parser.Clear();
    EXPECT_EQ(parser.Join('|'), "");
}

TEST(StringParser, SettingsRoundTrip) {
    TSettingsParser settings;
    settings.SetText("w^100;h^200;bad;x^1^2");
    EXPECT_EQ(settings.GetText(), "w^100;h^200");
    EXPECT_EQ(settings.Names(1), "h");
    EXPECT_EQ(settings.Values(1), "200");

    settings.WriteInteger("w", 5);
    EXPECT_EQ(settings.GetText(), "h^200;w^5");
    settings.WriteInteger("a;b", 1);
    settings.WriteInteger("", 1);
    settings.WriteInteger("a^b", 1);
    EXPECT_EQ(settings.GetText(), "h^200;w^5");

    EXPECT_EQ(settings.ReadInteger("h", 0), 200);
    EXPECT_EQ(settings.ReadInteger("z", 7), 7);
    EXPECT_EQ(settings.ReadInteger("H", 7), 7); // names are compared exactly
    EXPECT_EQ(settings.ReadString("w"), "5");
    EXPECT_EQ(settings.ReadString("z"), "");

    settings.SetText("n^abc");
    EXPECT_EQ(settings.ReadInteger("n", -1), -1);
    EXPECT_TRUE(settings.HasName("n"));
    settings.DeleteName("n");
    EXPECT_FALSE(settings.HasName("n"));
    EXPECT_EQ(settings.Count(), 0);

    TSettingsParser margins;
    margins.SetText("Top^20;Bottom^25;Left^15;Right^15");
    EXPECT_EQ(margins.ReadInteger("Left", 0), 15);
    TSettingsParser copy;
    copy.SetText(margins.GetText());
    EXPECT_EQ(copy.GetText(), "Top^20;Bottom^25;Left^15;Right^15");
}
