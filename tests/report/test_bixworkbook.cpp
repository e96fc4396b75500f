// The workbook model: sheet names, the range search with its overlap rule,
// values, the used area and the unit conversions.
#include "report/export/bixworkbook.h"

#include <gtest/gtest.h>

namespace {

// Builds small workbooks in memory and checks the state they end up in, without writing a file.
// Sheets come from the workbook, and ranges, rows and columns from the sheet, which creates them
// on request and widens its used area as it does so. All positions count from 0, and a rectangle
// is given as left, top, right, bottom, with both ends included. The range tests use this struct
// for the rectangles added and for those expected to remain.
struct Rect {
    int l, t, r, b;
};

TEST(BixWorkbook, SheetNames)
{
    TBixXLSWorkbook book;
    book.AddSheet();
    book.AddSheet();
    TBixXLSWorksheet* third = book.AddSheet();
    EXPECT_EQ(third->Name(), QStringLiteral("Sheet3"));
    EXPECT_EQ(third->Index(), 2);
    // 40 characters: cut to 31, then trimmed (the 31st is a blank).
    third->SetName(QStringLiteral("abcdefghijklmnopqrstuvwxyz1234 6789ABCDE"));
    EXPECT_EQ(third->Name(), QStringLiteral("abcdefghijklmnopqrstuvwxyz1234"));
    EXPECT_EQ(book.IndexOfSheet(QStringLiteral("Sheet2")), 1);
    // The lookup is case-sensitive and answers -1 for a name it does not find.
    EXPECT_EQ(book.IndexOfSheet(QStringLiteral("sheet2")), -1);
}

// Each case adds rectangles in order and lists the rectangles left.
TEST(BixWorkbook, AddRangeKeepsOneRangePerCell)
{
    // An older range that shares even one cell with a new one goes as a whole; it is not split.
    // The crossing pair meets only in column 1, row 1, yet the first range disappears. In the tall
    // case the range starts at row 0 but has to be found for a new cell in row 4, so a search by
    // top row alone would miss it.
    struct Case {
        const char* name;
        QList<Rect> added;
        QList<Rect> left;
    } cases[] = {
        {"same rectangle twice", {{0, 0, 2, 0}, {0, 0, 2, 0}}, {{0, 0, 2, 0}}},
        {"inner replaces outer", {{0, 0, 2, 1}, {1, 1, 1, 1}}, {{1, 1, 1, 1}}},
        {"crossing pair", {{1, 0, 1, 2}, {0, 1, 2, 1}}, {{0, 1, 2, 1}}},
        {"outer replaces inners",
         {{0, 0, 0, 0}, {1, 1, 1, 1}, {5, 0, 5, 0}, {0, 0, 1, 1}},
         {{5, 0, 5, 0}, {0, 0, 1, 1}}},
        {"tall range found from a lower row", {{0, 0, 0, 5}, {1, 3, 1, 3}, {0, 4, 0, 4}}, {{1, 3, 1, 3}, {0, 4, 0, 4}}},
        {"left of the row's rightmost range still meets it",
         {{4, 0, 6, 0}, {0, 0, 1, 0}, {3, 0, 5, 0}},
         {{0, 0, 1, 0}, {3, 0, 5, 0}}},
        {"kept in order of top row",
         {{0, 3, 0, 3}, {0, 1, 0, 1}, {1, 1, 1, 1}, {0, 2, 0, 2}},
         {{0, 1, 0, 1}, {1, 1, 1, 1}, {0, 2, 0, 2}, {0, 3, 0, 3}}},
    };
    for (const Case& c : cases) {
        TBixXLSWorkbook book;
        TBixXLSWorksheet* s = book.AddSheet();
        QList<TBixXLSRange*> got;
        for (const Rect& r : c.added)
            got.append(s->AddRange(r.l, r.t, r.r, r.b));
        ASSERT_EQ(s->RangeCount(), c.left.size()) << c.name;
        for (int i = 0; i < s->RangeCount(); ++i) {
            const TBixXLSRange* r = s->Range(i);
            EXPECT_EQ(QList<int>({r->Left, r->Top, r->Right, r->Bottom}),
                      QList<int>({c.left[i].l, c.left[i].t, c.left[i].r, c.left[i].b}))
                << c.name << " #" << i;
        }
        // Adding the same rectangle again must return the existing object. The pointers are
        // compared in this case only, since elsewhere they may belong to ranges the sheet has
        // given up; the text must match the case's name above.
        if (QByteArray(c.name) == "same rectangle twice") {
            EXPECT_EQ(got[0], got[1]);
        }
    }
}

// A writer's rows leave the sheet: the rows after them keep their heights,
// and a row before them can be made again.
TEST(BixWorkbook, RowsAfterDroppedRows)
{
    TBixXLSWorkbook book;
    TBixXLSWorksheet* s = book.AddSheet();
    // Rows are made out of order, and each height carries its row number, so a lookup that lands
    // on the wrong row shows up.
    for (const int r : {5, 3, 40, 4})
        s->Rows(r).Height = 100 + r;
    TBixXLSRange* gone = s->AddRange(0, 3, 0, 3);
    gone->SetValue(QStringLiteral("gone"));
    TBixFont bold;
    bold.Bold = true;
    gone->SetFont(bold);
    // Value, font and alignment are all set away from their defaults, so that anything carried
    // over into a later range can be seen.
    gone->HAlign = 3;
    s->AddRange(0, 5, 0, 5)->SetValue(QStringLiteral("kept"));
    // The limit itself stays: rows 3 and 4 go, rows 5 and 40 remain.
    s->DropRowsBefore(5);
    EXPECT_EQ(s->FindRow(3), nullptr);
    EXPECT_EQ(s->FindRow(4), nullptr);
    ASSERT_NE(s->FindRow(5), nullptr);
    EXPECT_EQ(s->FindRow(5)->Height, 105);
    EXPECT_EQ(s->FindRow(40)->Height, 140);
    EXPECT_EQ(s->RowObjCount(), 2);
    s->Rows(2).Height = 7;
    EXPECT_EQ(s->FindRow(2)->Height, 7);
    EXPECT_EQ(s->FindRow(40)->Height, 140);
    // A range left by the dropped rows comes back as a new one.
    ASSERT_EQ(s->RangeCount(), 1);
    EXPECT_EQ(s->Range(0)->Value().toString(), QStringLiteral("kept"));
    const TBixXLSRange* again = s->AddRange(1, 6, 1, 6);
    EXPECT_FALSE(again->Value().isValid());
    EXPECT_EQ(again->FontId(), 0);
    EXPECT_EQ(again->HAlign, 0);
}

TEST(BixWorkbook, TallestRangeShrinksAfterRemoval)
{
    TBixXLSWorkbook book;
    TBixXLSWorksheet* s = book.AddSheet();
    s->AddRange(0, 0, 0, 9);
    EXPECT_EQ(s->TallestRange(), 10);
    // The one-cell range overlaps the ten-row range and removes it, so the tallest height has to
    // be found anew.
    s->AddRange(0, 5, 0, 5);
    EXPECT_EQ(s->TallestRange(), 1);
    EXPECT_EQ(s->LastRow, 9); // the used area never shrinks
}

TEST(BixWorkbook, ValuesAndKinds)
{
    TBixXLSWorkbook book;
    TBixXLSRange* r = book.AddSheet()->AddRange(0, 0, 0, 0);
    r->SetValue(QStringLiteral("a\r\nb\rc"));
    // Only the pair of carriage return and line feed becomes one line feed; a lone carriage return
    // stays.
    EXPECT_EQ(r->Value().toString(), QStringLiteral("a\nb\rc"));
    EXPECT_EQ(r->kind(), TBixXLSRange::Text);
    r->SetValue(QVariant());
    // A cell without a value counts as text, not as a kind of its own.
    EXPECT_EQ(r->kind(), TBixXLSRange::Text);
    r->SetValue(3);
    EXPECT_EQ(r->kind(), TBixXLSRange::Number);
    r->SetValue(2.5);
    EXPECT_EQ(r->kind(), TBixXLSRange::Number);
    r->SetFormulaText(QStringLiteral("A1"));
    // The formula decides the kind even though the number 2.5 was set before it.
    EXPECT_EQ(r->kind(), TBixXLSRange::Formula);
}

TEST(BixWorkbook, SharedStyleValues)
{
    TBixXLSWorkbook book;
    TBixXLSWorksheet* s = book.AddSheet();
    TBixXLSRange* a = s->AddRange(0, 0, 0, 0);
    TBixXLSRange* b = s->AddRange(1, 0, 1, 0);
    EXPECT_EQ(a->Font().Name, QStringLiteral("Arial"));
    EXPECT_EQ(a->Font().Height, 200);
    TBixFont f;
    f.Bold = true;
    a->SetFont(f);
    b->SetFont(f);
    // Equal fonts share one id, so the list holds just the default font and the bold one.
    EXPECT_EQ(a->FontId(), b->FontId());
    EXPECT_EQ(book.Fonts().size(), 2);
    EXPECT_TRUE(b->Font().Bold);
}

TEST(BixWorkbook, UsedAreaAndUnits)
{
    TBixXLSWorkbook book;
    TBixXLSWorksheet* s = book.AddSheet();
    s->AddRange(1, 2, 3, 4);
    // Asking for a column creates it and stretches the used area to it, here from column 3 to
    // column 7.
    s->Cols(7);
    EXPECT_EQ(QList<int>({s->FirstCol, s->FirstRow, s->LastCol, s->LastRow}), QList<int>({1, 2, 7, 4}));
    EXPECT_EQ(&s->Cols(7), &s->ColAt(0));
    EXPECT_EQ(s->ColCount(), 1);
    // Column 3 lies inside the range but was not requested, and FindCol does not create it.
    EXPECT_EQ(s->FindCol(3), nullptr);

    TBixXLSRow& row = s->Rows(9);
    EXPECT_EQ(s->LastRow, 9);
    row.SetHeightPixels(20);
    // One pixel is 15 height units, so 20 pixels give 300.
    EXPECT_EQ(row.Height, 300);
    EXPECT_EQ(row.HeightPixels(), 20);
    EXPECT_EQ(s->DefaultRowHeightPixels(), 19);
    EXPECT_EQ(s->Cols(7).WidthPixels(), 9 * BixAverageCharWidth());
    EXPECT_EQ(s->DefaultColWidthPixels(), 9 * BixAverageCharWidth());

    s->AddPageBreak(5);
    s->AddPageBreak(3);
    s->AddPageBreak(5);
    // A repeated break is ignored, and the order of adding is kept rather than sorted.
    EXPECT_EQ(s->PageBreaks(), QList<int>({5, 3}));
}

} // namespace
