/*
 * Tests TReportColumns, which spreads report columns over pages a given number of characters wide,
 * and RenderCell, which pads and aligns one cell. Repeated columns start every page, and the
 * columns of a group stay together on one page while they fit. Spare width is shared among the
 * gaps between columns, up to 10 per gap. Row values are given in the order the columns were
 * added.
 */
#include "appc/RepColumns.h"

#include <gtest/gtest.h>

#include <string>

namespace appc {
namespace {

// Alignment 0 is left, 1 is right and 2 is centred, as the Cells cases show.
TRepColumnDef Column(std::string title, std::int32_t width, std::int32_t groupId,
                     std::string groupTitle = "", std::uint8_t alignment = 0, bool repeated = false,
                     std::string shortTitle = "") {
    return {
        std::move(title), std::move(groupTitle), std::move(shortTitle), repeated, alignment, width,
        groupId};
}

std::string Spaces(std::size_t n) {
    return std::string(n, ' ');
}

TEST(RepColumns, PageCountWithoutColumnsOrWithoutWidth) {
    TReportColumns columns;
    EXPECT_EQ(columns.PageCount(), 0);
    columns.SetPageWidth(80);
    EXPECT_EQ(columns.PageCount(), 0);
    columns.SetPageWidth(0);
    columns.AddColumn(Column("A", 100, 1));
    columns.AddColumn(Column("B", 100, 2));
    EXPECT_EQ(columns.PageCount(), 1);
    // Lines of a page without width limit keep one space between columns.
    EXPECT_EQ(columns.TitleLine(1).size(), 201U);
}

TEST(RepColumns, GroupsThatFitShareOnePageWithRepeatedColumnsFirst) {
    TReportColumns columns;
    // Added out of page order: the repeated Id comes first on the page, then group 1's a1 and a2,
    // then group 2's b1.
    columns.AddColumn(Column("a1", 5, 1, "GA"));
    columns.AddColumn(Column("b1", 5, 2, "GB", 2));
    columns.AddColumn(Column("Id", 4, 0, "", 0, true));
    columns.AddColumn(Column("a2", 5, 1, "GA", 1));
    // Widths 19; 21 spare characters over three gaps.
    columns.SetPageWidth(40);
    ASSERT_EQ(columns.PageCount(), 1);
    EXPECT_EQ(columns.TitleLine(1),
              "Id  " + Spaces(7) + "a1   " + Spaces(7) + "   a2" + Spaces(7) + " b1  ");
    // Each group title starts at its group's first column: GA at 4 + 7 = 11, and GB at 35.
    EXPECT_EQ(columns.GroupLine(1), Spaces(11) + "GA" + Spaces(22) + "GB" + Spaces(3));
    // Values follow the order the columns were added: a1 gets "1", b1 gets "22" and Id gets "id",
    // while a2 has no value and stays blank.
    columns.SetRowValues({"1", "22", "id"});
    EXPECT_EQ(columns.RowLine(1),
              "id  " + Spaces(7) + "1    " + Spaces(7) + Spaces(5) + Spaces(7) + " 22  ");

    // One spare character more goes to the second column; wide pages stop at 10.
    columns.SetPageWidth(41);
    EXPECT_EQ(columns.TitleLine(1),
              "Id  " + Spaces(8) + "a1   " + Spaces(7) + "   a2" + Spaces(7) + " b1  ");
    columns.SetPageWidth(200);
    EXPECT_EQ(columns.TitleLine(1),
              "Id  " + Spaces(10) + "a1   " + Spaces(10) + "   a2" + Spaces(10) + " b1  ");
}

TEST(RepColumns, GroupsMoveToNewPagesOrAreSplitColumnByColumn) {
    TReportColumns columns;
    columns.AddColumn(Column("Id", 4, 0, "", 0, true));
    columns.AddColumn(Column("a", 10, 1, "Group A"));
    columns.AddColumn(Column("b", 10, 1, "Group A"));
    columns.AddColumn(Column("c", 10, 2, "Group C"));
    columns.AddColumn(Column("d", 10, 2, "Group C"));
    for (int i = 0; i < 4; ++i)
        columns.AddColumn(Column("w" + std::to_string(i), 10, 3, "Wide"));
    // Id, a and b fill 24 of the 30 characters, so each of the two gaps gets 3.
    columns.SetPageWidth(30);
    // Group A fits page 1; group C moves to page 2 whole; the wide group does
    // not fit a fresh page and is split over pages 3 and 4.
    ASSERT_EQ(columns.PageCount(), 4);
    EXPECT_EQ(columns.TitleLine(1),
              "Id  " + Spaces(3) + "a         " + Spaces(3) + "b" + Spaces(9));
    EXPECT_EQ(columns.TitleLine(2).substr(0, 8), "Id     c");
    EXPECT_EQ(columns.TitleLine(3).substr(0, 8), "Id     w");
    EXPECT_NE(columns.TitleLine(3).find("w1"), std::string::npos);
    EXPECT_NE(columns.TitleLine(4).find("w3"), std::string::npos);
    EXPECT_EQ(columns.GroupLine(3), Spaces(7) + "Wide" + Spaces(19));
    // Page numbers run from 1 to PageCount, so page 5 throws.
    EXPECT_THROW(columns.TitleLine(5), std::exception);
}

TEST(RepColumns, ColumnWiderThanAFreshPageGetsAPageOfItsOwn) {
    TReportColumns columns;
    columns.AddColumn(Column("Id", 4, 0, "", 0, true));
    columns.AddColumn(Column("a", 5, 1));
    columns.AddColumn(Column("Remark", 30, 1));
    columns.AddColumn(Column("b", 5, 1));
    columns.SetPageWidth(20);
    // Remark does not fit even a fresh page, so it takes page 2 alone and b starts page 3.
    ASSERT_EQ(columns.PageCount(), 3);
    columns.SetRowValues({"7", "x", std::string(40, 'r'), "y"});
    // The 11 spare characters over the one gap are cut to 10.
    EXPECT_EQ(columns.RowLine(1), "7   " + Spaces(10) + "x    ");
    // No negative gap: the row is as long as its cells.
    EXPECT_EQ(columns.RowLine(2), "7   " + std::string(30, 'r'));
    EXPECT_EQ(columns.RowLine(3), "7   " + Spaces(10) + "y    ");
}

TEST(RepColumns, SinglePageColumnAndShortTitles) {
    TReportColumns columns;
    columns.AddColumn(Column("Identificatie", 5, 1, "G", 1, false, "Id"));
    columns.SetPageWidth(50);
    ASSERT_EQ(columns.PageCount(), 1);
    // The short title is the one printed, right-aligned like the column, while the group title is
    // left-aligned. With a single column there is no gap, so the line stays 5 wide on a
    // 50-character page.
    EXPECT_EQ(columns.TitleLine(1), "   Id");
    EXPECT_EQ(columns.GroupLine(1), "G    ");
    columns.SetRowValues({});
    EXPECT_EQ(columns.RowLine(1), Spaces(5));
}

TEST(RepColumns, Cells) {
    struct TCase {
        const char* Text;
        std::int32_t Width;
        std::int32_t Gap;
        std::uint8_t Alignment;
        std::string Expected;
    } const cases[] = {
        {"abcdefgh", 3, 0, 1, "abc"}, {"ab", 5, 0, 0, "ab   "},  {"ab", 5, 0, 1, "   ab"},
        {"ab", 5, 0, 2, " ab  "},     {"ab", 4, 2, 0, "  ab  "}, {"ab", 0, 3, 0, "   "},
        {"x", -4, 0, 0, ""},          {"ab", 5, 0, 7, "ab   "},
    };
    // Text is cut to the width from its start even when right-aligned, and the gap goes before the
    // cell. A width of 0 leaves only the gap, a negative width gives an empty cell, and an unknown
    // alignment such as 7 aligns left.
    for (const TCase& c : cases)
        EXPECT_EQ(RenderCell(c.Text, c.Width, c.Gap, c.Alignment), c.Expected) << c.Text;
    // Padding stops the cell at 255 characters, while text that itself fills 300 characters is
    // kept whole.
    EXPECT_EQ(RenderCell("a", 250, 10, 0).size(), 255U);
    EXPECT_EQ(RenderCell(std::string(300, 'a'), 300, 0, 0).size(), 300U);
}

} // namespace
} // namespace appc
