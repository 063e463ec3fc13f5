// Local SQL on a small project-shaped folder built with the engine: the
// statements the system runs, with their expected rows.
#include <ScratchDir.h>
#include <pdx/Table.h>
#include <psql/Query.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace pdx;
using psql::TQuery;

namespace {

// Creates table name in folder with the given fields and indexes, then inserts one record per row.
// Values fill fields by position, so a row shorter than the field list, like {2} in KINDS, leaves
// its later fields blank.
void Create(const std::filesystem::path& folder, const std::string& name,
            std::vector<TFieldDef> fields, std::vector<TIndexDef> indexes,
            const std::vector<std::vector<TKeyValue>>& rows) {
    TTable t;
    t.SetDatabaseName(folder);
    t.SetTableName(name);
    t.FieldDefs() = std::move(fields);
    t.IndexDefs() = std::move(indexes);
    t.CreateTable();
    t.Open();
    for (const auto& row : rows) {
        t.Insert();
        for (std::size_t i = 0; i < row.size(); ++i) {
            const TKeyValue& v = row[i];
            TField f = t.Fields(static_cast<int>(i));
            // Only integer, float and text values are written, and integers are narrowed to 32
            // bits. A value of any other kind leaves its field untouched.
            if (v.GetKind() == TKeyValue::Kind::Integer)
                f.SetAsInteger(static_cast<std::int32_t>(v.Integer()));
            else if (v.GetKind() == TKeyValue::Kind::Float)
                f.SetAsFloat(v.Float());
            else if (v.GetKind() == TKeyValue::Kind::Text)
                f.SetAsString(v.Text());
        }
        t.Post();
    }
}

// MAP (models), MAPELM (elements), MAPATTR (attributes).
void MakeProject(const std::filesystem::path& folder) {
    // MAP rows are inserted as 3, 1, 2, 4, yet the expected answers list them in MAPID order. The
    // memo is declared with size 10, and model three's memo is longer than that; every case
    // expects it back whole.
    Create(folder, "MAP",
           {{"MAPID", TFieldType::Long},
            {"METHODID", TFieldType::Long},
            {"MAPTYPE", TFieldType::Short},
            {"DESC", TFieldType::Alpha, 30},
            {"PARENTID", TFieldType::Long},
            {"MEMO", TFieldType::Memo, 10}},
           {{"MAP", "MAPID", ixPrimary | ixUnique}},
           {{3, 258, 0, "Model three", 0, "memo of three, longer than its leader"},
            {1, 770, 0, "Model one", 0, "m1"},
            {2, 514, 1, "Version of one", 1, "m2"},
            {4, 770, 1, "Version of one too", 1, "m4"}});
    // MAPELMM, on MAPID, is the secondary index the batch-move range uses. Element 12 has GEOID 0
    // and element 14 has ELMTYPE 0, which the GEOID filter and the deletes single out.
    Create(folder, "MAPELM",
           {{"ELMID", TFieldType::Long},
            {"MAPID", TFieldType::Long},
            {"ELMTYPE", TFieldType::Long},
            {"GROUPID", TFieldType::Long},
            {"GEOID", TFieldType::Long}},
           {{"MAPELM", "ELMID", ixPrimary | ixUnique}, {"MAPELMM", "MAPID", 0}},
           {{10, 1, 800, 5, 100},
            {11, 1, 1400, 5, 101},
            {12, 3, 1400, 6, 0},
            {13, 3, 700, 6, 103},
            {14, 2, 0, 7, 104},
            {15, 4, 1000, 7, 105},
            {16, 1, 700, 5, 106}});
    // Element 11 has two attributes (201, 203), while elements 14 and 16 have none, so joins on
    // ELMID can yield several rows or none per element.
    Create(
        folder, "MAPATTR",
        {{"ATTRIBID", TFieldType::Long}, {"ELMID", TFieldType::Long}, {"MAPID", TFieldType::Long}},
        {{"MAPATTR", "ATTRIBID", ixPrimary | ixUnique}, {"MAPATTRE", "ELMID", 0}},
        {{200, 10, 1}, {201, 11, 1}, {202, 12, 3}, {203, 11, 1}, {204, 13, 3}, {205, 15, 4}});
}

// Opens q, joins each row's fields with "|" into one string and closes q. A blank field
// contributes whatever AsString gives for it.
std::vector<std::string> Rows(TQuery& q) {
    std::vector<std::string> rows;
    for (q.Open(); !q.Eof(); q.Next()) {
        std::string row;
        for (int i = 0; i < q.FieldCount(); ++i)
            row += (i ? "|" : "") + q.Fields(i).AsString();
        rows.push_back(row);
    }
    // Closing lets the caller replace the SQL and run the same query again, as the delete steps in
    // the comparison test do.
    q.Close();
    return rows;
}

} // namespace

TEST(Query, StatementsAndTheirRows) {
    TScratchDir folder;
    MakeProject(folder.Path());
    // Sql holds the statement as separate lines, which the query takes as one statement.
    struct Case {
        std::vector<std::string> Sql;
        std::vector<std::string> Rows;
    } cases[] = {
        {{"SELECT * FROM MAP", "WHERE (MAPTYPE=0)"},
         {"1|770|0|Model one|0|m1", "3|258|0|Model three|0|memo of three, longer than its leader"}},
        {{"SELECT * FROM \"MAPELM\" WHERE", "(ELMTYPE = 800)"}, {"10|1|800|5|100"}},
        {{"SELECT D1.ATTRIBID FROM \"MAPELM\" D, \"MAPATTR\" D1 WHERE", "(D.ELMID = D1.ELMID) AND",
          "(D.ELMTYPE = 1400)"},
         {"201", "203", "202"}},
        {{"SELECT D1.ATTRIBID FROM \"MAPELM\" D, \"MAPATTR\" D1, \"MAP\" D2 WHERE",
          "(D.ELMID = D1.ELMID) AND (D2.MAPID = D1.MAPID) AND (D2.METHODID = 258) AND",
          "(D.ELMTYPE = 1400)"},
         {"202"}},
        {{"SELECT MAPID FROM \"MAP\" WHERE", "(METHODID = 770) OR (METHODID = 258)"},
         {"1", "3", "4"}},
        {{"SELECT DISTINCT ELMID FROM MAPELM", "WHERE (ELMTYPE = 700)"}, {"13", "16"}},
        {{"SELECT DISTINCT D1.ATTRIBID", "FROM MAPELM D0, MAPATTR D1",
          "WHERE (D0.ELMTYPE = 1400) AND", "      (D0.ELMID = D1.ELMID)"},
         {"201", "203", "202"}},
        {{"SELECT DISTINCT D.MAPID, D.\"DESC\", D.MEMO FROM MAP D, MAPELM E",
          "WHERE D.MAPID = E.MAPID", "ORDER BY D.MAPID DESC"},
         {"4|Version of one too|m4", "3|Model three|memo of three, longer than its leader",
          "2|Version of one|m2", "1|Model one|m1"}},
        {{"SELECT E.ELMID FROM MAP D, MAPELM E WHERE (D.MAPID = E.MAPID) AND",
          "(E.ELMTYPE >= 800) AND (E.GEOID <> 0) AND (D.MAPTYPE = 0)"},
         {"10", "11"}},
        {{"SELECT * FROM MAP WHERE PARENTID = :parentid"},
         {"2|514|1|Version of one|1|m2", "4|770|1|Version of one too|1|m4"}},
    };
    // Example: for ELMTYPE 1400 the matching elements are 11 and then 12. Element 11 joins
    // attributes 201 and 203, and element 12 joins 202, giving 201, 203, 202. With ORDER BY
    // D.MAPID DESC, DISTINCT folds the several elements of map 1 into one row, giving 4, 3, 2, 1.
    for (const Case& c : cases) {
        // Names the failing case by its first SQL line.
        SCOPED_TRACE(c.Sql.front());
        TQuery q;
        q.SetDatabaseName(folder.Path());
        q.SQL() = c.Sql;
        // Every case sets the parameter, though only the last statement uses :parentid. The value
        // 1 picks maps 2 and 4, whose PARENTID is 1.
        q.SetParam("parentid", 1);
        EXPECT_EQ(Rows(q), c.Rows);
    }
}

// Comparisons on the first table are tested on the stored bytes before SQLite
// sees a row: every kind of column, blank fields, values of another kind than
// the column's, other collations, IN and OR, the first and last keys. The rows
// and their order are those SQLite alone answers.
TEST(Query, ComparisonsOnTheFirstTable) {
    TScratchDir folder;
    // Row 2 sets only ID, so S, N and A are blank. Row 3 stores N as 2^53.
    Create(folder.Path(), "KINDS",
           {{"ID", TFieldType::Long},
            {"S", TFieldType::Short},
            {"N", TFieldType::Number},
            {"A", TFieldType::Alpha, 8}},
           {{"KINDS", "ID", ixPrimary | ixUnique}},
           {{5, 2, 0.0, "one"},
            {1, 2, 2.5, "two"},
            {2},
            {4, 3, -1.0, "5"},
            {3, 1, 9007199254740992.0, "TWO"}});
    // 9007199254740993 is 2^53+1. A double cannot hold it and rounds it to 2^53, so the expected
    // answers (N < it matches row 3, N = it matches nothing) need an exact comparison against the
    // stored 2^53. S = '2' and S = 2.0 match as the number 2, and A = 5 matches the text "5". A >
    // 'o' takes "one" and "two" but not "TWO", since uppercase letters sort below lowercase
    // without NOCASE. Blank row 2 fails every comparison, <> included; only IS NULL finds it.
    struct Case {
        std::string Where;
        std::vector<std::string> Ids;
    } cases[] = {
        {"S = 2", {"1", "5"}},
        {"S > 1 AND S <= 3", {"1", "4", "5"}},
        {"S < 100", {"1", "3", "4", "5"}},
        {"S IS NULL", {"2"}},
        {"S <> 2", {"3", "4"}},
        {"S = '2'", {"1", "5"}},
        {"S = 2.0", {"1", "5"}},
        {"S IN (3, 1)", {"3", "4"}},
        {"(S = 3) OR (A = 'one')", {"4", "5"}},
        {"ID >= 1 AND ID <= 1", {"1"}},
        {"ID > 4", {"5"}},
        {"ID > 4.5", {"5"}},
        {"ID < 1", {}},
        {"ID > :parentid AND ID < 4", {"2", "3"}},
        {"N = 2.5", {"1"}},
        {"N < 3", {"1", "4", "5"}},
        {"N >= 0", {"1", "3", "5"}},
        {"N < 9007199254740993", {"1", "3", "4", "5"}},
        {"N = 9007199254740993", {}},
        {"N > 9007199254740991", {"3"}},
        {"A = 'two'", {"1"}},
        {"A = 'TWO'", {"3"}},
        {"A = 'two' COLLATE NOCASE", {"1", "3"}},
        {"A > 'o'", {"1", "5"}},
        {"A = 5", {"4"}},
        {"A >= ''", {"1", "3", "4", "5"}},
        {"A = NULL", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Where);
        TQuery q;
        q.SetDatabaseName(folder.Path());
        // Each case becomes a single-line SELECT of ID, so results compare as ID lists.
        q.Add("SELECT ID FROM KINDS WHERE " + c.Where);
        q.SetParam("parentid", 1);
        EXPECT_EQ(Rows(q), c.Ids);
    }
    // Field 0 is ID, which row 2 sets; the loop starts at 1 to check only the fields Create left
    // blank.
    TQuery blank;
    blank.SetDatabaseName(folder.Path());
    blank.Add("SELECT * FROM KINDS WHERE ID = 2");
    blank.Open();
    ASSERT_FALSE(blank.Eof());
    for (int i = 1; i < blank.FieldCount(); ++i)
        EXPECT_TRUE(blank.Fields(i).IsNull()) << i;
    blank.Close();
    TQuery remove;
    remove.SetDatabaseName(folder.Path());
    remove.Add("DELETE FROM KINDS WHERE (S = 2) AND (N > 1)");
    // Rows 1 and 5 have S = 2, but only row 1 has N above 1 (2.5 against 0), so one row goes.
    EXPECT_EQ(remove.ExecSQL(), 1);
    // Row 4 meets two of the terms, and is removed once.
    remove.SQL() = {"DELETE FROM KINDS WHERE (S = 3) OR (A = '5') OR (N = 0)"};
    // Row 4 and row 5 (N = 0) remain to match, leaving rows 2 and 3. Blank row 2 matches no term.
    EXPECT_EQ(remove.ExecSQL(), 2);
    remove.SQL() = {"SELECT ID FROM KINDS"};
    EXPECT_EQ(Rows(remove), (std::vector<std::string>{"2", "3"}));
}

TEST(Query, FieldsKnowTheirTableTypes) {
    TScratchDir folder;
    MakeProject(folder.Path());
    TQuery q;
    q.SetDatabaseName(folder.Path());
    // DESC is quoted because it is an SQL keyword. TWICE has no table column behind it, yet the
    // query reports it as Long. For MAPID 3 its value is 6.
    q.Add("SELECT D.MAPTYPE, D.\"DESC\", D.MEMO, D.MAPID * 2 AS TWICE FROM MAP D WHERE MAPID = 3");
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("MAPTYPE").DataType(), TFieldType::Short);
    EXPECT_EQ(q.FieldByName("DESC").DataType(), TFieldType::Alpha);
    EXPECT_EQ(q.FieldByName("MEMO").DataType(), TFieldType::Memo);
    EXPECT_EQ(q.FieldByName("TWICE").DataType(), TFieldType::Long);
    EXPECT_EQ(q.FieldByName("TWICE").AsInteger(), 6);
    // MAPID is the primary key, so exactly one row matches.
    q.Next();
    EXPECT_TRUE(q.Eof());
}

// A join on a column no index starts with is answered through an index the
// engine makes in memory: a large join stays fast and its files untouched.
TEST(Query, JoinOnAColumnWithoutAnIndex) {
    TScratchDir folder;
    std::vector<std::vector<TKeyValue>> elements, attributes;
    // Every hundredth element has ELMTYPE 800, 200 in all. Attribute 100000+i points at element i,
    // so the second answer row, for element 100, is 100100.
    for (int i = 0; i < 20000; ++i) {
        elements.push_back({i, i % 7, i % 100 == 0 ? 800 : 1400, 0, 0});
        attributes.push_back({100000 + i, i, i % 7});
    }
    Create(folder.Path(), "MAPELM",
           {{"ELMID", TFieldType::Long},
            {"MAPID", TFieldType::Long},
            {"ELMTYPE", TFieldType::Long},
            {"GROUPID", TFieldType::Long},
            {"GEOID", TFieldType::Long}},
           {{"MAPELM", "ELMID", ixPrimary | ixUnique}}, elements);
    Create(
        folder.Path(), "MAPATTR",
        {{"ATTRIBID", TFieldType::Long}, {"ELMID", TFieldType::Long}, {"MAPID", TFieldType::Long}},
        {{"MAPATTR", "ATTRIBID", ixPrimary | ixUnique}}, attributes);
    TQuery q;
    q.SetDatabaseName(folder.Path());
    q.SQL() = {"SELECT D1.ATTRIBID FROM \"MAPELM\" D, \"MAPATTR\" D1 WHERE",
               "(D.ELMID = D1.ELMID) AND", "(D.ELMTYPE = 800)"};
    auto rows = Rows(q);
    ASSERT_EQ(rows.size(), 200u);
    EXPECT_EQ(rows[1], "100100");
    TTable t;
    t.SetDatabaseName(folder.Path());
    t.SetTableName("MAPATTR");
    t.Open();
    // MAPATTR has no index on ELMID, and after the join it still has its single index definition
    // and no MAPATTR.XG0 file beside it.
    EXPECT_EQ(t.IndexDefinitions().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "MAPATTR.XG0"));
}

// The outer table of a join is read once per row for all rows of the inner
// one; a change the program makes between two rows of the answer is seen.
TEST(Query, AJoinsOuterRowShowsAChangeMadeBetweenRows) {
    TScratchDir folder;
    MakeProject(folder.Path());
    // The table is opened apart from the query, so its edits reach the file while the query is
    // still open.
    TTable models;
    models.SetDatabaseName(folder.Path());
    models.SetTableName("MAP");
    models.Open();
    TQuery q;
    q.SetDatabaseName(folder.Path());
    q.SQL() = {"SELECT D.\"DESC\", D.MEMO, E.ELMID FROM MAP D, MAPELM E",
               "WHERE (D.MAPID = E.MAPID) AND (D.MAPID = 1)"};
    std::vector<std::string> rows;
    // Map 1 joins elements 10, 11 and 16. After the first row DESC becomes "Model one, 1" and MEMO
    // is cleared, so the second row reads that text and an empty memo. The third row then reads
    // "Model one, 2".
    for (q.Open(); !q.Eof(); q.Next()) {
        rows.push_back(q.FieldByName("DESC").AsString() + "|" + q.FieldByName("MEMO").AsString() +
                       "|" + q.FieldByName("ELMID").AsString());
        ASSERT_TRUE(models.FindKey({1}));
        models.Edit();
        models.FieldByName("DESC").SetAsString("Model one, " + std::to_string(rows.size()));
        models.FieldByName("MEMO").Clear();
        models.Post();
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"Model one|m1|10", "Model one, 1||11",
                                              "Model one, 2||16"}));
}

TEST(Query, DeleteIsSeenByOpenCursors) {
    TScratchDir folder;
    MakeProject(folder.Path());
    TTable elements;
    elements.SetDatabaseName(folder.Path());
    elements.SetTableName("MAPELM");
    // The table is held open exclusively and kept on element 10, and the query's deletes below
    // still run and show in it.
    elements.SetExclusive(true);
    elements.Open();
    elements.First(); // on element 10
    TQuery q;
    q.SetDatabaseName(folder.Path());
    q.Add("DELETE FROM MAPELM WHERE (ELMTYPE = 0) OR (GEOID = 0)");
    // Element 14 has ELMTYPE 0 and element 12 has GEOID 0, so two rows go. Map 1 then loses 10, 11
    // and 16, leaving 13 and 15 for the reopened scan.
    EXPECT_EQ(q.ExecSQL(), 2);
    q.SQL() = {"DELETE FROM MAPELM WHERE MAPID = 1"};
    EXPECT_EQ(q.ExecSQL(), 3);
    std::vector<int> left;
    for (elements.First(); !elements.Eof(); elements.Next())
        left.push_back(elements.FieldByName("ELMID").AsInteger());
    EXPECT_EQ(left, (std::vector<int>{13, 15}));
}

TEST(Query, BatchMoveCopyAndAppendFromARange) {
    TScratchDir folder;
    MakeProject(folder.Path());
    TTable source, copy, target;
    source.SetDatabaseName(folder.Path());
    source.SetTableName("MAPELM");
    copy.SetDatabaseName(folder.Path());
    copy.SetTableName("ELMCOPY");
    // Copy mode creates ELMCOPY with all 7 rows, but only one of MAPELM's two indexes is defined
    // on it.
    psql::TBatchMove whole(source, copy, psql::TBatchMode::Copy);
    EXPECT_EQ(whole.Execute(), 7);
    EXPECT_EQ(copy.RecordCount(), 7);
    EXPECT_EQ(copy.IndexDefinitions().size(), 1u);

    // GID;ELEM is a composite primary key, and the table starts empty.
    Create(folder.Path(), "GROUPS", {{"GID", TFieldType::Long}, {"ELEM", TFieldType::Long}},
           {{"GROUPS", "GID;ELEM", ixPrimary | ixUnique}}, {});
    target.SetDatabaseName(folder.Path());
    target.SetTableName("GROUPS");
    source.SetIndexName("MAPELMM");
    // The range on MAPELMM keeps MAPID 3, that is elements 12 and 13, both in group 6.
    source.SetRange({3}, {3});
    psql::TBatchMove part(source, target, psql::TBatchMode::Append);
    // Each mapping reads as target=source, so GROUPID fills GID and ELMID fills ELEM.
    part.Mappings() = {"GID=GROUPID", "ELEM=ELMID"};
    EXPECT_EQ(part.Execute(), 2);
    std::vector<std::string> rows;
    for (target.First(); !target.Eof(); target.Next())
        rows.push_back(target.Fields(0).AsString() + "/" + target.Fields(1).AsString());
    EXPECT_EQ(rows, (std::vector<std::string>{"6/12", "6/13"}));
}

// Fields of one type go over as stored, a memo whole; a long field into an
// alpha one goes as its text; a key violation stops the move at its row,
// the rows before it kept and the row cancelled.
TEST(Query, BatchMoveAppendsAsTheFieldsAllow) {
    TScratchDir folder;
    MakeProject(folder.Path());
    TTable source, target;
    source.SetDatabaseName(folder.Path());
    source.SetTableName("MAP");
    const auto readBack = [&] {
        std::vector<std::string> rows;
        for (target.First(); !target.Eof(); target.Next())
            rows.push_back(target.Fields(0).AsString() + "/" + target.Fields(1).AsString() + "/" +
                           target.Fields(2).AsString());
        return rows;
    };
    // Raises marks a move whose Execute must throw a key violation; Rows then holds what the
    // target keeps.
    struct TMove {
        const char* Name;
        std::vector<std::string> Mappings;
        std::vector<std::string> Rows;
        bool Raises;
    };
    // Read in MAPID order, the METHODIDs are 770, 514, 258 and 770. The fourth duplicates key 770,
    // so three rows stay, and they read back in KEY order.
    const std::vector<TMove> moves = {
        {"as stored",
         {"KEY=METHODID", "DESC=DESC", "MEMO=MEMO"},
         {"258/Model three/memo of three, longer than its leader", "514/Version of one/m2",
          "770/Model one/m1"},
         true},
        {"as text", {"KEY=MAPID", "DESC=MAPID", "MEMO=MEMO"}, {}, false},
    };
    for (const TMove& move : moves) {
        SCOPED_TRACE(move.Name);
        // Each move starts from a freshly created, empty MOVED. The Close at the end of the loop
        // releases the table before it is recreated.
        Create(folder.Path(), "MOVED",
               {{"KEY", TFieldType::Long},
                {"DESC", TFieldType::Alpha, 30},
                {"MEMO", TFieldType::Memo, 10}},
               {{"MOVED", "KEY", ixPrimary | ixUnique}}, {});
        target.SetDatabaseName(folder.Path());
        target.SetTableName("MOVED");
        psql::TBatchMove append(source, target, psql::TBatchMode::Append);
        append.Mappings() = move.Mappings;
        if (move.Raises) {
            try {
                append.Execute();
                ADD_FAILURE() << "moved every row";
            } catch (const EDBEngineError& e) {
                EXPECT_EQ(e.ErrorCode(), errKeyViolation);
            }
            // Browse rather than an insert state shows the failing row was cancelled, not left
            // pending.
            EXPECT_EQ(target.State(), TTableState::Browse);
            EXPECT_EQ(readBack(), move.Rows);
        } else {
            // MAPID goes into the alpha DESC as its text, so each row repeats its key, as in
            // "1/1/m1".
            EXPECT_EQ(append.Execute(), 4);
            EXPECT_EQ(readBack(), (std::vector<std::string>{
                                      "1/1/m1", "2/2/m2",
                                      "3/3/memo of three, longer than its leader", "4/4/m4"}));
        }
        target.Close();
    }
}

TEST(Query, ErrorsAreEngineErrors) {
    TScratchDir folder;
    TQuery q;
    q.SetDatabaseName(folder.Path());
    q.Add("SELECT * FROM NOTHERE");
    try {
        q.Open();
        FAIL();
    } catch (const EDBEngineError& e) {
        // A statement on a table missing from the folder reports errNoSuchFile.
        EXPECT_EQ(e.ErrorCode(), errNoSuchFile);
    }
    q.SQL() = {"SELEKT 1"};
    // A statement that does not parse also raises an engine error; its code is not checked.
    EXPECT_THROW(q.Open(), EDBEngineError);
}
