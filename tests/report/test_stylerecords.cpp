// The styles' records byte for byte, as templates have always stored them:
// per class at a page version that has every field and at an old one that
// lacks the later fields; each read back gives the same bytes again.
#include "pagefixture.h"
#include "report/styles/qelstyles.h"

#include <QBuffer>
#include <functional>

namespace {

// Saves a style's record on a page of a given version and compares it with fixed bytes, then takes
// it through a load and a copy. The makers fill a style with values that mostly differ, so fields
// written in the wrong order change the bytes. A record depends on the version of the page the
// style sits on, so each page gets its Version before its style is attached, saved or loaded. The
// loaded style and the assigned copy sit on pages of their own and must save to the same bytes.
class StyleRecords : public PageFixture {};

QByteArray record(TQelStyle& s)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    s.SaveToStream(b);
    // The bytes are returned by value, so they outlive the local buffer.
    return b.data();
}

struct Case {
    const char* name;
    // Called once per case, so that two versions of one class never share a style object.
    std::function<TQelBandedStyle*()> make; // filled with every field set
    int version;
    // Lower case, because it is compared with the output of QByteArray::toHex.
    const char* hex;
};

TQelBandedStyle* list()
{
    auto* s = new TQELStylerList;
    s->RptHeadStart = 3, s->PageHeadStart = 4, s->RptDtStart = 5, s->PageFootStart = 6, s->RptFootStart = 7;
    // Text outside ASCII, so that the record also fixes the encoding of dataset names.
    s->DetailDataSet = QString::fromUtf8("明细3");
    s->AutoFillEmpty = true;
    // This value and DtCount are the later fields: the version 2 record ends five bytes before the
    // version 8 one, just ahead of them.
    s->DisableFootAtLast = 4;
    s->DtCount = 10;
    return s;
}

TQelBandedStyle* group()
{
    auto* s = new TQELStyleGroup;
    s->RptHeadStart = 3, s->PageHeadStart = 4, s->GroupHeadStart = 5, s->RptDtStart = 6;
    s->GroupFootStart = 7, s->PageFootStart = 8, s->RptFootStart = 9;
    s->DetailDataSet = QStringLiteral("dd");
    s->GroupExpr = QStringLiteral("[a]+1");
    s->GroupField = QStringLiteral("gf");
    // GroupStartNewPage is 5 so that it stands apart from the two flags set to 1. It is the last
    // byte at version 8 and is absent at version 5.
    s->GroupByExpr = 1, s->GroupHeadOnNewPage = 1, s->GroupStartNewPage = 5;
    return s;
}

TQelBandedStyle* cross()
{
    auto* s = new TQELStyleCross;
    s->RptHeadStart = 3, s->PageHeadStart = 4, s->RptDtStart = 5, s->PageFootStart = 6, s->RptFootStart = 7;
    s->ColDataSet = QStringLiteral("c");
    s->RowDataSet = QStringLiteral("r");
    // The area is kept as text and goes into the record in that form.
    s->CrossArea = QStringLiteral("2:1,3:2");
    return s;
}

TQelBandedStyle* masterDetail()
{
    auto* s = new TQELStylerMD;
    s->RptHeadStart = 3, s->PageHeadStart = 4, s->RptMasterStart = 5, s->RptDetailStart = 6;
    s->DetailFootStart = 7, s->PageFootStart = 8, s->RptFootStart = 9;
    s->MasterDataSet = QStringLiteral("m3");
    s->DetailDataSet = QStringLiteral("d3");
    s->MasterKeyField = QStringLiteral("mk");
    s->DetailKeyField = QString::fromUtf8("细键");
    return s;
}

TEST_F(StyleRecords, RecordsKeepTheirBytesAtEveryVersion)
{
    const Case cases[] = {
        {"list", list, 8, "030000000400000005000000060000000700000005000000c3f7cfb83301040a000000"},
        {"list", list, 2, "030000000400000005000000060000000700000005000000c3f7cfb83301"},
        {"group", group, 8,
         "0300000004000000050000000600000007000000080000000900000002000000646401020000006766050000005b615d2b310105"},
        {"group", group, 5,
         "0300000004000000050000000600000007000000080000000900000002000000646401020000006766050000005b615d2b3101"},
        {"cross", cross, 8, "03000000040000000500000006000000070000000100000063010000007207000000323a312c333a32"},
        {"md", masterDetail, 8,
         "03000000040000000500000006000000070000000800000009000000020000006d33020000006433020000006d6b04000000cfb8"
         "bcfc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " v" + std::to_string(c.version));
        TQelReport page;
        buildGrid(page, 12, 3);
        // Set before saving, as the version decides which fields are written.
        page.Version = c.version;
        TQelBandedStyle* style = c.make();
        page.SetStyle(style);
        const QByteArray bytes = record(*style);
        EXPECT_EQ(bytes.toHex(), QByteArray(c.hex));

        TQelReport other;
        buildGrid(other, 12, 3);
        other.Version = c.version;
        // A new style of the same class, so whatever it saves below must have come from the
        // record.
        TQelStyle* back = CreateStyleOfClass(style->ClassType());
        other.SetStyle(back);
        QBuffer in;
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        back->LoadFromStream(in);
        // The loader has to use up the whole record. Bytes left over would mean that it reads
        // fewer fields than were written.
        EXPECT_TRUE(in.atEnd());
        // Compared through a second save, so a field that this version lacks is not checked here.
        EXPECT_EQ(record(*back), bytes);

        // A copy takes every field and names the bands as the table does.
        TQelReport third;
        buildGrid(third, 12, 3);
        third.Version = c.version;
        TQelStyle* copy = CreateStyleOfClass(style->ClassType());
        third.SetStyle(copy);
        copy->Assign(*style);
        EXPECT_EQ(record(*copy), bytes);
        const std::vector<const TQelStyleField*> bands = style->BandFields();
        // An ASSERT, because the loop below indexes both lists by the same number.
        ASSERT_EQ(copy->Bands.size(), bands.size());
        for (size_t i = 0; i < bands.size(); ++i)
            EXPECT_EQ(copy->Bands[i].Name, QString::fromUtf8(bands[i]->Band));
    }
}

} // namespace
