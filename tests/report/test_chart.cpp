// The chart cell: value reading, the largest values, walking a dataset,
// the picture format and its tail, the painter and the settings dialog.
#include "../support/scopedui.h"
#include "pagefixture.h"
#include "pdfwords.h"
#include "platform/ui.h"
#include "report/cells/qelcellkinds.h"
#include "report/cells/qelchart.h"
#include "report/model/qelregistry.h"
#include "report/data/dataset.h"
#include "report/expr/environment.h"
#include "report/model/qelreportparser.h"
#include "report/model/qeldraw.h"
#include "report/model/qelprint.h"
#include "report/model/qelprinter.h"
#include "report/model/qelreport.h"
#include "report/output/qelprintjob.h"
#include "report/output/qelcelldialogs.h"
#include "report/output/qelchartform.h"
#include "report/output/qelui.h"
#include "report/output/qelreportpreview.h"
#include "report/styles/qelstyles.h"
#include "platform/utf8.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Expected results for the number reader. The sign is dropped, so "-5" gives 5. A currency mark,
// grouping commas, spaces and a trailing unit are ignored. A point before the first digit does not
// count, so ".5" gives 5 and not 0.5. A text without digits, or one with a second point as in
// "1.2.3", gives 0.
TEST(ChartValue, ReadsMagnitudes)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {{"¥1,234.50", 1234.5}, {"-5", 5},   {".5", 5},      {"abc", 0},   {"  30 ", 30},
                 {"12.5元", 12.5},     {"", 0},     {"1.2.3", 0},   {"-12.5", 12.5}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(QelChartValue(u8(c.text)), c.value) << c.text;
}

// QelChartTop rewrites both lists in place. With top 2 of 10, 30, 20 it keeps B 30 and C 20 and
// adds the remaining 10 under the other label; an empty other label drops the rest. A top of 0, or
// one equal to the number of points, leaves the row order alone. In the tie case the second A 5 is
// dropped as a repeat, B goes before A, and the rest is A 5 plus C 1, which makes 6.
TEST(ChartTop, LargestFirstThenTheRest)
{
    const struct {
        QStringList labels, values;
        int top;
        const char* other;
        QStringList wantLabels;
        QList<double> wantValues;
    } cases[] = {
        {{"A", "B", "C"}, {"10", "30", "20"}, 2, "其它", {"B", "C", "其它"}, {30, 20, 10}},
        {{"A", "B", "C"}, {"10", "30", "20"}, 2, "", {"B", "C"}, {30, 20}},
        {{"A", "B", "C"}, {"10", "30", "20"}, 3, "其它", {"A", "B", "C"}, {10, 30, 20}},
        {{"A", "B", "C"}, {"10", "30", "20"}, 0, "其它", {"A", "B", "C"}, {10, 30, 20}},
        // Equal values: the later label first; identical pairs once.
        {{"A", "B", "A", "C"}, {"5", "5", "5", "1"}, 1, "其它", {"B", "其它"}, {5, 6}},
        // Values beyond eight digits keep their order.
        {{"A", "B", "C"}, {"900000000", "5", "100000000"}, 1, "", {"A"}, {900000000}},
    };
    for (const auto& c : cases) {
        // Working copies, because the call changes both lists and the table of cases is const.
        QStringList labels, values = c.values;
        for (const QString& l : c.labels)
            labels << u8(l.toUtf8().constData());
        QelChartTop(labels, values, c.top, u8(c.other));
        QStringList want;
        for (const QString& l : c.wantLabels)
            want << u8(l.toUtf8().constData());
        EXPECT_EQ(labels, want);
        // The values come back as text, so they are read with QelChartValue before the comparison.
        // That leaves the number formatting free but not the amounts or their order.
        QList<double> got;
        for (const QString& v : std::as_const(values))
            got << QelChartValue(v);
        EXPECT_EQ(got, c.wantValues);
    }
}

// A dataset counting how often it is walked from the start.
class CountingDataSet : public rpt::QelMemDataSet {
public:
    using QelMemDataSet::QelMemDataSet;
    // Counts the rewind and then forwards it, so the base class still moves to the first row.
    void first() override
    {
        ++walks;
        QelMemDataSet::first();
    }
    // Counts calls of first(), not rows. A test that calls first() itself adds to it too, so the
    // tests that check this count leave the rewinding to the chart.
    int walks = 0;
};

// Shared setup for the chart cell tests. The dataset is a member of the fixture and the reports
// are locals of the test bodies, so each report is gone before TearDown clears the registries and
// before the dataset it points to is destroyed.
class ChartCell : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Start from empty registries, whatever an earlier test in the same process left in them.
        QelClearRegistries();
        QelRegisterCellKinds();
        InstallReportParser();
        plat::ui::setTestHooks(&hooks);
        sales.addField(QStringLiteral("name"));
        sales.addField(QStringLiteral("amount"));
        // Row order A, B, C differs from size order B, C, A, so a result shows whether the points
        // were only walked or also ranked. Only the first pair needs its type spelled out; the
        // other braces take theirs from it.
        for (auto [n, v] : {std::pair{"A", 10}, {"B", 30}, {"C", 20}})
            sales.append(QList<rpt::Variant>{rpt::Variant(QString::fromLatin1(n)), rpt::Variant(double(v))});
    }
    void TearDown() override
    {
        // The hooks object dies with the fixture, so its pointer is withdrawn first.
        plat::ui::setTestHooks(nullptr);
        rpt::DetachGlobalParser();
        QelClearRegistries();
    }
    // Turns the top left cell of a 2 by 2 table into a chart over the sales dataset. Nothing is
    // calculated yet. The chart is a cell of the report, so callers must not delete it or use it
    // after the report is gone.
    TQelChart* chartIn(TQelReport& r)
    {
        r.NewTable(2, 2);
        r.Rows[0]->FixedHeight = 120;
        r.DataList().AddDataSet(QStringLiteral("s"), &sales);
        auto* chart = static_cast<TQelChart*>(r.ChangeCellClass(0, 0, TQelChart::StaticClass()));
        // The dataset was added as "s" and is asked for as "S", so the tests that calculate with
        // this setting also rely on the lookup ignoring case.
        chart->DataSetName = QStringLiteral("S");
        chart->LabelExpr = QStringLiteral("s.name");
        chart->ValueExpr = QStringLiteral("s.amount");
        r.AttachParser();
        return chart;
    }
    plat::ui::TestHooks hooks;
    CountingDataSet sales{QStringLiteral("s")};
};

TEST_F(ChartCell, WalksTheDatasetIntoOneSeries)
{
    TQelReport r;
    TQelChart* chart = chartIn(r);
    // Stand on row B before calculating. From the first row, a walk that merely rewound at its end
    // would look the same as one that restored the position.
    sales.first();
    sales.next();
    chart->Calculate();
    // The first data line holds the labels and the second the values, with a semicolon after each
    // item, the last one included. BuildChart works from these lines.
    EXPECT_EQ(chart->DataLines, QStringList({QStringLiteral("A;B;C;"), QStringLiteral("10;30;20;")}));
    ASSERT_EQ(chart->Series.size(), 1);
    EXPECT_EQ(chart->Series[0].Labels, QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(chart->Series[0].Values, QList<double>({10, 30, 20}));
    EXPECT_EQ(sales.value(0).toText(), QStringLiteral("B")) << "the dataset is back where it was";
    EXPECT_FALSE(sales.controlsDisabled());
    QImage img;
    EXPECT_TRUE(QelDecodeChartMetafile(chart->Picture, img));

    // Only BuildChart runs after this change, so the points must come from the kept data lines: B
    // 30 and C 20 stay, and A's 10 becomes the rest.
    chart->Options.TopCount = 2;
    chart->OtherLabel = u8("其它");
    chart->BuildChart();
    EXPECT_EQ(chart->Series[0].Labels, QStringList({QStringLiteral("B"), QStringLiteral("C"), u8("其它")}));
    EXPECT_EQ(chart->Series[0].Values, QList<double>({30, 20, 10}));

    // Inconsistent data lines keep the previous picture.
    const QByteArray before = chart->Picture;
    // Two labels against one value. The series are emptied although the picture stays, so a filled
    // Picture does not imply a filled Series.
    chart->DataLines = QStringList{QStringLiteral("A;B;"), QStringLiteral("1;")};
    chart->BuildChart();
    EXPECT_TRUE(chart->Series.isEmpty());
    EXPECT_EQ(chart->Picture, before);

    // Several series: one value line per title.
    chart->Options.SingleSeries = 0;
    // The first line now holds the titles x and y, and the lines after it belong to them in order,
    // so y gets 4, 5, 6. TopCount is still 2 from above, yet the three values stay in their order:
    // the limit does not act on several series.
    chart->DataLines = QStringList{QStringLiteral("x;y;"), QStringLiteral("1;2;3;"), QStringLiteral("4;5;6;")};
    chart->BuildChart();
    ASSERT_EQ(chart->Series.size(), 2);
    EXPECT_EQ(chart->Series[1].Title, QStringLiteral("y"));
    EXPECT_EQ(chart->Series[1].Values, QList<double>({4, 5, 6}));
}

// An unknown dataset name and an empty value expression must each stop Calculate before it rewinds
// the dataset. The walk count of 0 shows that, and the empty data lines and picture show that
// nothing was built.
TEST_F(ChartCell, NothingWithoutItsDatasetOrExpressions)
{
    TQelReport r;
    TQelChart* chart = chartIn(r);
    chart->DataSetName = QStringLiteral("none");
    chart->Calculate();
    chart->DataSetName = QStringLiteral("s");
    chart->ValueExpr.clear();
    chart->Calculate();
    EXPECT_TRUE(chart->DataLines.isEmpty());
    EXPECT_TRUE(chart->Picture.isEmpty());
    EXPECT_EQ(sales.walks, 0);
}

TEST_F(ChartCell, PictureKeptByteForByteThroughSaveAndLoad)
{
    TQelReport r;
    TQelChart* chart = chartIn(r);
    chart->Options.ChartType = ctPie;
    chart->Options.TopCount = 7;
    chart->OtherLabel = u8("其它");
    chart->Calculate();
    const QByteArray picture = chart->Picture;
    ASSERT_FALSE(picture.isEmpty());
    const QByteArray bytes = r.SaveToBlob();

    // Opened without the dataset: the same picture, drawn as it was.
    TQelReport again;
    ASSERT_TRUE(again.LoadFromBlob(bytes));
    auto* loaded = dynamic_cast<TQelChart*>(again.CellAt(0, 0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Picture, picture);
    EXPECT_EQ(loaded->Options, chart->Options);
    EXPECT_EQ(loaded->OtherLabel, u8("其它"));
    EXPECT_EQ(loaded->LabelExpr, QStringLiteral("s.name"));
    // This report has no dataset "s", so calculating has to leave the stored picture alone. The
    // second save then has to give the same bytes as the first, which also covers the other saved
    // settings.
    loaded->Calculate();
    EXPECT_EQ(loaded->Picture, picture);
    EXPECT_EQ(again.SaveToBlob(), bytes);

    // Metafile bytes of another shape are kept as they are.
    QByteArray foreign = picture;
    foreign[40] = 'x';
    // Assigned directly and not followed by BuildChart, so the next save has to take the bytes as
    // they stand, although they no longer decode.
    loaded->Picture = foreign;
    QImage img;
    EXPECT_FALSE(QelDecodeChartMetafile(foreign, img));
    const QByteArray third = again.SaveToBlob();
    TQelReport fourth;
    ASSERT_TRUE(fourth.LoadFromBlob(third));
    EXPECT_EQ(dynamic_cast<TQelChart*>(fourth.CellAt(0, 0))->Picture, foreign);
}

TEST(ChartMetafile, DecodesOnlyItsOwnShape)
{
    QImage img(7, 3, QImage::Format_RGB32);
    img.fill(Qt::white);
    // Opposite corners in different colours: a picture that came back flipped, mirrored or with
    // red and blue exchanged would not compare equal.
    img.setPixel(0, 0, qRgb(255, 0, 0));
    img.setPixel(6, 2, qRgb(0, 0, 255));
    const QByteArray wmf = QelChartMetafile(img);
    QImage back;
    ASSERT_TRUE(QelDecodeChartMetafile(wmf, back));
    EXPECT_EQ(back, img);
    // Cut at nothing, at two places further in, and one byte before the end: the decoder has to
    // refuse a shortened picture wherever it stops.
    for (qsizetype cut : {qsizetype(0), qsizetype(21), qsizetype(60), wmf.size() - 1})
        EXPECT_FALSE(QelDecodeChartMetafile(wmf.left(cut), back)) << cut;
    // Surplus bytes are refused as well, so the length has to match exactly.
    EXPECT_FALSE(QelDecodeChartMetafile(wmf + QByteArray(2, '\0'), back));
    QByteArray huge = wmf;
    huge[40 + 28 + 4] = char(0xFF); // width far beyond the pixels held
    EXPECT_FALSE(QelDecodeChartMetafile(huge, back));
    // The image held a good result from the first decode. Being null now shows that a failed
    // decode clears its output, so callers cannot go on with an old picture.
    EXPECT_TRUE(back.isNull());
}

// The bar heights in a column: the run of non-white pixels above the floor.
int inkRun(const QImage& img, int x, int fromY)
{
    // Counts upwards from fromY and stops at the first white pixel, so the result is 0 when fromY
    // itself is white. The row is tested before the pixel is read, which keeps a bar reaching the
    // top edge within the image.
    int h = 0;
    for (int y = fromY; y >= 0 && img.pixelColor(x, y) != Qt::white; --y)
        ++h;
    return h;
}

TEST(ChartPainter, SixTypes)
{
    TQelChartSeries s;
    s.Labels = QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    s.Values = {10, 30, 20};
    TQelChartOptions o;
    // Depth, legend and marks would take room from the plot or draw over it; without them the
    // positions below follow from plain arithmetic.
    o.View3D = 0;
    o.ShowLegend = 0;
    o.ShowMarks = 0;
    const QRect r(0, 0, 312, 212); // plot 300 x 200 from (6, 6)
    // Paints one type onto a fresh white image. The options are captured by reference and only the
    // type changes between calls.
    auto paint = [&](quint8 type) {
        QImage img(r.size(), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        o.ChartType = type;
        QelPaintChart(p, r, {s}, o, QColor(Qt::white));
        return img;
    };
    // Bars: three columns of 100 pixels; the axis runs to 40 over 200.
    const QImage bars = paint(ctBar);
    // The lowest pixel row of the plot: 6 + 200 - 1.
    const int floor = 205;
    // Sampled at the column centres, 6 + 50, 6 + 150 and 6 + 250. On an axis up to 40 over 200
    // pixels, 10 is 50 pixels high, 30 is 150 and 20 is 100. The tolerance of 2 leaves room for
    // outlines and rounding.
    const int heights[] = {inkRun(bars, 56, floor), inkRun(bars, 156, floor), inkRun(bars, 256, floor)};
    EXPECT_NEAR(heights[0], 50, 2);
    EXPECT_NEAR(heights[1], 150, 2);
    EXPECT_NEAR(heights[2], 100, 2);
    const QColor red(0xE0, 0x40, 0x40), blue(0x40, 0x80, 0xE0), yellow(0xF0, 0xC0, 0x20);
    EXPECT_EQ(bars.pixelColor(56, 190), red) << "each point its own colour";
    EXPECT_EQ(bars.pixelColor(156, 100), blue);
    EXPECT_EQ(bars.pixelColor(256, 150), yellow);
    // Row 120 is 85 pixels above the floor, over the top of A's bar of 50.
    EXPECT_EQ(bars.pixelColor(56, 120), Qt::white);
    // Horizontal bars: rows of 66 pixels from the top, lengths 75, 225, 150.
    const QImage hbars = paint(ctHorizBar);
    // Measures a bar from just inside the left edge of the plot to the first white pixel. The axis
    // up to 40 now spans 300 pixels, so 10 is 75 pixels long, and the rows passed in are near the
    // middles of the three bands.
    auto width = [&](int y) {
        int w = 0;
        for (int x = 7; x < r.width() && hbars.pixelColor(x, y) != Qt::white; ++x)
            ++w;
        return w;
    };
    EXPECT_NEAR(width(6 + 33), 75, 3);
    EXPECT_NEAR(width(6 + 100), 225, 3);
    EXPECT_NEAR(width(6 + 166), 150, 3);
    // Line and points: B's point at the top third, none above it.
    for (quint8 type : {quint8(ctLine), quint8(ctPoint)}) {
        const QImage img = paint(type);
        // B's 30 lies 150 pixels above the floor; 20 pixels higher the image must be white again.
        EXPECT_NE(img.pixelColor(156, 205 - 150), Qt::white) << int(type);
        EXPECT_EQ(img.pixelColor(156, 205 - 170), Qt::white) << int(type);
    }
    // Area: filled under the line, empty above.
    const QImage area = paint(ctArea);
    // Row 150 is 55 pixels above the floor, well below B's 150, so it is filled. Row 120 in A's
    // column is 85 above it, over A's 50, so it is empty.
    EXPECT_NE(area.pixelColor(156, 150), Qt::white);
    EXPECT_EQ(area.pixelColor(56, 120), Qt::white);
    // Pie from twelve o'clock clockwise: A 60 degrees, B 180, C 120.
    const QImage pie = paint(ctPie);
    // The centre is (156, 106) and the values sum to 60, so 10 takes 60 degrees. The probes lie at
    // about 22 degrees for A, 90 and 225 for B, which runs from 60 to 240, and 315 for C. The last
    // one is outside the circle.
    EXPECT_EQ(pie.pixelColor(156 + 20, 106 - 50), red);
    EXPECT_EQ(pie.pixelColor(156 + 50, 106), blue);
    EXPECT_EQ(pie.pixelColor(156 - 30, 106 + 30), blue);
    EXPECT_EQ(pie.pixelColor(156 - 40, 106 - 40), yellow);
    EXPECT_EQ(pie.pixelColor(5, 5), Qt::white);
}

// Drives the settings dialog through four edits of one chart, each building on the options left by
// the one before. The walk count tells a plain redraw from a new calculation. Each handler is
// registered before the Edit() it serves, and it has to finish the dialog itself.
TEST_F(ChartCell, DialogOptionsOnlyRebuildWithoutWalking)
{
    ScopedUiOf<TQelWidgetsUi> ui;
    TQelReport r;
    TQelChart* chart = chartIn(r);
    chart->Calculate();
    ASSERT_EQ(sales.walks, 1);
    // Only the type and 3D: the kept data lines are drawn again.
    hooks.onWindow(QStringLiteral("TQELChartForm"), [](QDialog* dlg) {
        auto* form = static_cast<TQELChartForm*>(dlg);
        dlg->show();
        QTest::mouseClick(form->TypeButtons[ctBar], Qt::LeftButton);
        // One click has to end at 0, so this relies on 3D being on in a new chart.
        QTest::mouseClick(form->View3D, Qt::LeftButton);
        QTest::mouseClick(dlg->findChild<QWidget*>(QStringLiteral("OkBtn")), Qt::LeftButton);
        return dlg->result();
    });
    const QByteArray before = chart->Picture;
    chart->Edit();
    EXPECT_EQ(chart->Options.ChartType, ctBar);
    EXPECT_EQ(chart->Options.View3D, 0);
    EXPECT_EQ(sales.walks, 1);
    EXPECT_NE(chart->Picture, before);

    // A new top count and label typed in: still no walk.
    hooks.onWindow(QStringLiteral("TQELChartForm"), [](QDialog* dlg) {
        auto* form = static_cast<TQELChartForm*>(dlg);
        dlg->show();
        // Select the old number so that the typed 2 replaces it instead of being added to its
        // digits.
        form->TopCount->selectAll();
        QTest::keyClicks(form->TopCount, QStringLiteral("2"));
        // keyClicks converts each character to Latin-1 and would lose this label, so the
        // characters are sent as key events that carry their own text.
        for (const QChar c : u8("其它"))
            QTest::sendKeyEvent(QTest::Click, form->OtherLabel, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::mouseClick(dlg->findChild<QWidget*>(QStringLiteral("OkBtn")), Qt::LeftButton);
        return dlg->result();
    });
    chart->Edit();
    EXPECT_EQ(sales.walks, 1);
    EXPECT_EQ(chart->Series[0].Labels, QStringList({QStringLiteral("B"), QStringLiteral("C"), u8("其它")}));

    // A changed expression walks the dataset again.
    hooks.onWindow(QStringLiteral("TQELChartForm"), [](QDialog* dlg) {
        auto* form = static_cast<TQELChartForm*>(dlg);
        dlg->show();
        form->ValueExpr->selectAll();
        QTest::keyClicks(form->ValueExpr, QStringLiteral("s.amount*2"));
        QTest::mouseClick(dlg->findChild<QWidget*>(QStringLiteral("OkBtn")), Qt::LeftButton);
        return dlg->result();
    });
    chart->Edit();
    EXPECT_EQ(sales.walks, 2);
    // The doubled amounts are 20, 60 and 40. The top count of 2 from the previous edit still
    // holds, so 60 and 40 come first and A's 20 is the rest.
    EXPECT_EQ(chart->Series[0].Values, QList<double>({60, 40, 20}));

    // Cancel changes nothing.
    hooks.onWindow(QStringLiteral("TQELChartForm"), [](QDialog* dlg) {
        auto* form = static_cast<TQELChartForm*>(dlg);
        // Changes the form only. The chart must still have the bar type from the first edit after
        // the dialog is rejected.
        QTest::mouseClick(form->TypeButtons[ctPie], Qt::LeftButton);
        dlg->reject();
        return int(QDialog::Rejected);
    });
    chart->Edit();
    EXPECT_EQ(chart->Options.ChartType, ctBar);
}

// Seeds for the page-record and chart-picture fuzz targets.
TEST_F(ChartCell, SeedCorpus)
{
    TQelReport r;
    TQelChart* chart = chartIn(r);
    chart->Calculate();
    // The two variables work independently: one names the folder for the saved report, the other
    // the folder for the pictures. With neither set, the test only calculates the chart and writes
    // nothing.
    const QString pages = qEnvironmentVariable("QEL_SEED_CORPUS");
    if (!pages.isEmpty()) {
        ASSERT_TRUE(QDir().mkpath(pages));
        QFile f(pages + QStringLiteral("/page-chart"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_GT(f.write(r.SaveToBlob()), 0);
    }
    const QString pictures = qEnvironmentVariable("QEL_CHART_SEEDS");
    if (pictures.isEmpty()) return;
    ASSERT_TRUE(QDir().mkpath(pictures));
    QImage small(3, 2, QImage::Format_RGB32);
    small.fill(Qt::red);
    for (const auto& [name, bytes] : {std::pair{"chart.wmf", chart->Picture}, {"small.wmf", QelChartMetafile(small)}}) {
        QFile f(pictures + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_GT(f.write(bytes), 0);
    }
}

// A preview page with the six chart types, saved as a picture when
// QEL_SHOTS_DIR names a folder.
TEST_F(ChartCell, PreviewScreenshot)
{
    const QString shots = qEnvironmentVariable("QEL_SHOTS_DIR");
    if (shots.isEmpty()) GTEST_SKIP() << "QEL_SHOTS_DIR not set";
    QelRegisterStyles();
    TQelReport r;
    // Three columns and five rows: the title, two rows of three charts, a detail row and a foot
    // row.
    r.NewTable(3, 5);
    r.DataList().AddDataSet(QStringLiteral("s"), &sales);
    r.AttachParser();
    r.CellAt(0, 0)->Memo = QStringList{u8("六种图表")};
    for (int t = 0; t < 6; ++t) {
        const int col = t % 3, row = 1 + t / 3;
        r.Rows[row]->FixedHeight = 200;
        // ChangeCellClass takes the column first, while CellAt takes the row first, as in the
        // CellAt(3, 0) used for the detail row below. Swapping them would address other cells.
        auto* chart = static_cast<TQelChart*>(r.ChangeCellClass(col, row, TQelChart::StaticClass()));
        chart->SetCellWidth(225);
        chart->DataSetName = QStringLiteral("s");
        chart->LabelExpr = QStringLiteral("s.name");
        chart->ValueExpr = QStringLiteral("s.amount");
        // Relies on the chart types being numbered 0 to 5 without gaps. Type 5 is drawn without
        // axes and with percent marks.
        chart->Options.ChartType = quint8(t);
        chart->Options.ShowAxes = t < 5;
        chart->Options.MarkStyle = t == 5 ? cmLabelPercent : cmValue;
    }
    r.CellAt(3, 0)->Memo = QStringList{QStringLiteral("'s.name")};
    r.CellAt(3, 1)->Memo = QStringList{QStringLiteral("'s.amount")};
    r.CellAt(4, 0)->Memo = QStringList{u8("表尾")};
    auto* style = new TQELStylerList;
    // Rows 0 to 2, the title and the charts, form the head; row 3 is the detail over "s" and row 4
    // the foot. The band starts are set before InitBands is called.
    style->RptHeadStart = 0;
    style->RptDtStart = 3;
    style->RptFootStart = 4;
    style->DetailDataSet = QStringLiteral("s");
    r.SetStyle(style);
    style->InitBands();
    r.RecalcLines();

    QImage shot;
    hooks.onWindow(QStringLiteral("TQelPreviewForm"), [&](QDialog* dlg) {
        dlg->resize(1280, 800);
        dlg->show();
        // Keeps the event loop running for a while so that the preview can lay out and paint
        // before it is grabbed.
        QTest::qWait(1500);
        shot = dlg->grab().toImage();
        dlg->close();
        return 0;
    });
    // The handler above fills shot through its reference and closes the window during this call,
    // so the image is ready to check on return.
    QelPreviewReport(r);
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(QDir().mkpath(shots));
    EXPECT_TRUE(shot.save(shots + QStringLiteral("/preview-charts.png")));
}

// An empty chart cell, printed: its placeholder text inside its frame.
TEST_F(ChartCell, EmptyChartPrintsItsPlaceholderInsideTheFrame)
{
    if (!pdftotextInstalled()) GTEST_SKIP() << "poppler-utils not installed";
    if (!withoutPrinters()) GTEST_SKIP() << "a printer is installed";
    TQelReport page;
    page.NewTable(2, 2);
    page.Rows[0]->FixedHeight = 80;
    // Neither dataset nor expressions are set and Calculate is not called, so the cell has no
    // picture to draw.
    auto* chart = static_cast<TQelChart*>(page.ChangeCellClass(0, 0, TQelChart::StaticClass()));
    chart->SetCellWidth(145);
    page.RecalcLines();
    // Taken after RecalcLines and converted from pixels to points, the unit in which the word
    // boxes are compared.
    const QRectF frame = pixelsToPoints(QelToQRect(chart->PaintRect()));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    ASSERT_TRUE(printToPdf(page, pdf));

    const QList<PdfWord> words = pdfWords(pdf);
    // Exactly one word: the placeholder must not be broken over two lines, and the other cells
    // must print no text.
    ASSERT_EQ(words.size(), 1);
    EXPECT_EQ(words[0].text, u8("图表对象"));
    EXPECT_TRUE(frame.contains(words[0].box)) << words[0].box.width() << "x" << words[0].box.height() << " in "
                                              << frame.width() << "x" << frame.height();
}

} // namespace
