// Receivables and payables by partner: the tree list over the partners'
// balances, its keys and leaf lists, and the ledger with its balance before
// the range, running balance and red filter, on posted bills.
#include "../support/printedtotals.h"
#include "../support/scopedui.h"
#include "arapfixture.h"
#include "common/billwindows.h"
#include "common/commands.h"
#include "common/printrequest.h"
#include "platform/gridfit.h"
#include "platform/stringgrid.h"
#include "query/arapselectfrm.h"
#include "report/output/qelui.h"
#include "shell/mainfrm.h"
#include "statistics/arapfrm.h"
#include "statistics/register.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <functional>

namespace {

using plat::ui::Expect;

class ArAp : public ArApFixture {
protected:
    void TearDown() override
    {
        ClearBillWindows();
        SetPrintFrontEnd({});
        ArApFixture::TearDown();
    }
    // Columns 0, 2, 7 and 8 of each row below the titles.
    static QStringList rows(const TBtypeArApFrm& f)
    {
        QStringList out;
        for (int r = 1; r < f.sg->rowCount(); ++r)
            out << QStringList{f.sg->cell(0, r), f.sg->cell(2, r), f.sg->cell(7, r), f.sg->cell(8, r)}.join('|');
        return out;
    }
    // Code, increase, decrease and balance of each listed row.
    static QStringList rows(const TBtypeArApDetailFrm& f)
    {
        QStringList out;
        for (int r = 1; r < f.sg->rowCount(); ++r)
            out << QStringList{f.sg->cell(2, r), f.sg->cell(8, r), f.sg->cell(9, r), f.sg->cell(10, r)}.join('|');
        return out;
    }
    // The ledger-choice dialog answers with the kind and the dates, or is
    // closed.
    void answerLedgerChoice(bool ok, bool payable = false, const char* begin = "2024-03-01",
                            const char* end = "2024-03-31")
    {
        hooks.onWindow("TARAPSelectFrm", [=, this](QDialog* d) {
            auto* dlg = static_cast<TARAPSelectFrm*>(d);
            dlg->FormShow();
            if (!ok) {
                dlg->reject();
                return int(QDialog::Rejected);
            }
            (payable ? dlg->RbAp : dlg->RbAr)->setChecked(true);
            dlg->DtpBeginDate->setDate(QDate::fromString(begin, Qt::ISODate));
            dlg->DtpEndDate->setDate(QDate::fromString(end, Qt::ISODate));
            dlg->CbxRem->setChecked(false);
            dlg->OkClick();
            return int(QDialog::Accepted);
        });
    }
};

QColor fontColor(const plat::StringGrid& g, int col, int row)
{
    // The row's own colour, else the grid's text colour it shows in.
    const QVariant own = g.model()->index(row - 1, col - 1).data(Qt::ForegroundRole);
    return own.isValid() ? own.value<QColor>() : g.palette().color(QPalette::Text);
}

TEST_F(ArAp, ListSumsSubtreesWithDeletedPartnersAndBrowsesByKeys)
{
    TBtypeArApFrm f;
    f.show();
    EXPECT_EQ(f.windowTitle(), "应收应付查询");
    EXPECT_EQ(f.sg->cell(7, 0), "应收款");
    EXPECT_EQ(f.sg->cell(13, 0), "typeid");
    // 华东 holds the deleted 旧公司's 5.
    EXPECT_EQ(rows(f), QStringList({"1...↘|华东|575|0", "2|丙公司|100|0", "3|丁公司|0|25", "合计||675|25"}));
    EXPECT_EQ(f.LblPath->text(), "当前路径：\\往来单位\\");
    QTest::keyClick(f.sg, Qt::Key_Return); // the folder opens
    EXPECT_EQ(f.CurParId, Folder);
    EXPECT_EQ(rows(f), QStringList({"1|甲公司|120|0", "2|乙公司|450|0", "合计||570|0"}));
    EXPECT_EQ(f.LblPath->text(), "当前路径：\\往来单位\\华东\\");
    QTest::keyClick(f.sg, Qt::Key_Return); // a leaf: nothing
    EXPECT_TRUE(hooks.modalsShown.empty());
    QTest::keyClick(f.sg, Qt::Key_Escape); // up
    EXPECT_EQ(f.CurParId, "00000");
    EXPECT_TRUE(f.isVisible());
    // Sorting by 应收款 keeps the total row last and the folder marked.
    f.SortBy(7);
    EXPECT_EQ(rows(f), QStringList({"1|丁公司|0|25", "2|丙公司|100|0", "3...↘|华东|575|0", "合计||675|25"}));
    QTest::mouseClick(f.btnUp, Qt::LeftButton); // at the root: nothing
    EXPECT_TRUE(f.isVisible());
    std::vector<PrintRequest> printed;
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& r) { printed.push_back(r); });
    QTest::mouseClick(f.btnPrint, Qt::LeftButton);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].key, "BtypeArAp");
    EXPECT_EQ(printed[0].pairs, (std::vector<std::pair<QString, QString>>{{"空", ""}}));
    QTest::keyClick(f.sg, Qt::Key_Escape); // at the root Esc closes
    EXPECT_FALSE(f.isVisible());
}

// A level longer than the window: its 合计 row stays whole at the foot of
// the list, above the horizontal scroll bar, each total under its column.
TEST_F(ArAp, TotalRowStaysInViewOnALongLevel)
{
    for (int i = 10; i < 50; ++i)
        tree("b_btype", QString("000%1").arg(i), "00000", 0, QString("新%1公司").arg(i));
    TBtypeArApFrm f;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    plat::StringGrid* g = f.sg;
    const int last = g->rowCount() - 1;
    ASSERT_EQ(last, 44); // the titles, 43 partners
    ASSERT_EQ(g->cell(0, last), "合计");
    const QRect viewG(g->viewport()->mapToGlobal(QPoint()), g->viewport()->size());
    QScrollBar* across = g->horizontalScrollBar();
    const int foot = across->isVisible() ? across->mapToGlobal(QPoint()).y() : viewG.bottom() + 1;
    for (const auto& [col, total] : {std::pair{7, "675"}, std::pair{8, "25"}}) {
        EXPECT_EQ(g->cell(col, last), total);
        const auto [v, at] = GridCellSeen(*g, col, last);
        EXPECT_NE(v, g) << "shown at the foot";
        const QRect r = v->visualRect(v->model()->index(last - 1, col - 1));
        const QRect rG(v->viewport()->mapToGlobal(r.topLeft()), r.size());
        EXPECT_TRUE(viewG.contains(rG)) << col;
        EXPECT_LT(rG.bottom(), foot) << col;
        EXPECT_EQ(GridCellAt(*g, g->mapFromGlobal(rG.center())), std::make_pair(col, last)) << col;
    }
}

// Printed through the print front end with its delivered template: the
// total row holds the window's totals.
TEST_F(ArAp, PrintedTotalRowIsTheWindows)
{
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not installed";
    TBtypeArApFrm f;
    f.resize(1280, 800);
    f.show();
    ScopedUiOf<TQelWidgetsUi> ui;
    const PrintedTotals p =
        printThroughFrontEnd(hooks, path("arap.pdf"), [&] { QTest::mouseClick(f.btnPrint, Qt::LeftButton); });
    expectWindowTotals(p, *f.sg, "BtypeArAp");
}

TEST_F(ArAp, LeafListsAndTheEmptyListClosingOnUp)
{
    TBtypeArApFrm f;
    f.show();
    f.CbSortType->setFocus();
    QTest::keyClick(f.CbSortType, Qt::Key_Down); // 应收应付为0: none
    EXPECT_EQ(f.CbSortType->currentIndex(), 1);
    EXPECT_EQ(rows(f), QStringList({"|||", "|||", "|||", "合计||0|0"}));
    QTest::keyClick(f.CbSortType, Qt::Key_Down); // 应收应付不为0
    EXPECT_EQ(rows(f), QStringList({"1|甲公司|120|0", "2|乙公司|450|0", "3|丙公司|100|0", "4|丁公司|0|25",
                                    "合计||670|25"}));
    EXPECT_EQ(f.CurParId, "00000");
    QTest::keyClick(f.CbSortType, Qt::Key_Up);
    // An empty level: "上层&U" looks the empty parent code up and closes.
    QTest::mouseClick(f.btnUp, Qt::LeftButton);
    EXPECT_FALSE(f.isVisible());
}

// A sale of 0.30 with 0.10 received at once, then a receipt of 0.20: the
// customer is at zero and listed as such, not among the balances.
TEST_F(ArAp, APartnerSettledInPartsIsListedAtZero)
{
    const QString Wu = "00004";
    tree("b_btype", Wu, "00000", 0, "戊公司");
    db().exec("update b_btype set soncount=5, sonsum=4 where typeid='00000'");
    const BillSpec sale{"E1", "21", "2024-03-20", Wu, "00001", 0.3, 0.1, nullptr};
    ASSERT_TRUE(PostBill(QString::number(draft(sale)), "21"));
    const BillSpec receipt{"E2", "23", "2024-03-21", Wu, "00001", 0.2, 0, "0000100003"};
    ASSERT_TRUE(PostBill(QString::number(draft(receipt)), "23"));
    TBtypeArApFrm f;
    f.resize(1280, 800);
    f.show();
    f.CbSortType->setFocus();
    QTest::keyClick(f.CbSortType, Qt::Key_Down); // 应收应付为0
    ASSERT_EQ(f.CbSortType->currentText(), "应收应付为0");
    const QStringList zero = rows(f).filter("|戊公司|");
    ASSERT_EQ(zero.size(), 1) << rows(f).join('\n').toStdString();
    EXPECT_TRUE(zero[0].endsWith("|戊公司|0|0")) << zero[0].toStdString();
    QTest::keyClick(f.CbSortType, Qt::Key_Down); // 应收应付不为0
    EXPECT_TRUE(rows(f).filter("戊公司").isEmpty()) << rows(f).join('\n').toStdString();
}

// Older books: a balance stored off the unit reads at its unit, so binary
// residue is listed under 应收应付为0 and not among the balances, while one
// unit is a balance.
TEST_F(ArAp, OlderBooksResidueIsListedAtZero)
{
    const struct {
        const char* id;
        const char* name;
        double ar, ap;
        bool zero;
    } partners[] = {
        {"00004", "戊公司", 0.1 + 0.2 - 0.3, 0, true}, // 5.55e-17
        {"00005", "己公司", 0, 0.00004, true},
        {"00006", "庚公司", 0.0001, 0, false},
        {"00007", "辛公司", 0, 0.00005, false}, // half a unit rounds away from zero
    };
    for (const auto& p : partners) {
        tree("b_btype", p.id, "00000", 0, p.name);
        db().exec("update b_btype set artotal=?, aptotal=? where typeid=?", {p.ar, p.ap, p.id});
    }
    db().exec("update b_btype set soncount=8, sonsum=7 where typeid='00000'");
    ASSERT_EQ(db().scalar("select artotal from b_btype where typeid='00004'").toDouble(), 5.551115123125783e-17);
    TBtypeArApFrm f;
    f.resize(1280, 800);
    f.show();
    f.CbSortType->setFocus();
    QTest::keyClick(f.CbSortType, Qt::Key_Down); // 应收应付为0
    ASSERT_EQ(f.CbSortType->currentText(), "应收应付为0");
    const QStringList zero = rows(f);
    QTest::keyClick(f.CbSortType, Qt::Key_Down); // 应收应付不为0
    ASSERT_EQ(f.CbSortType->currentText(), "应收应付不为0");
    const QStringList nonZero = rows(f);
    for (const auto& p : partners) {
        SCOPED_TRACE(p.name);
        const QString name = "|" + QString::fromUtf8(p.name) + "|";
        EXPECT_EQ(zero.filter(name).size(), p.zero ? 1 : 0) << zero.join('\n').toStdString();
        EXPECT_EQ(nonZero.filter(name).size(), p.zero ? 0 : 1) << nonZero.join('\n').toStdString();
    }
}

TEST_F(ArAp, UpClosesTheListWhenTheParentIsGone)
{
    TBtypeArApFrm f;
    f.show();
    QTest::keyClick(f.sg, Qt::Key_Return);
    ASSERT_EQ(f.CurParId, Folder);
    db().exec("update b_btype set deleted=1 where typeid=?", {Folder});
    QTest::keyClick(f.sg, Qt::Key_Escape); // no message, the window closes
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(hooks.messages.empty());
}

// The width of the column's title edge dragged by the mouse.
void dragTitleEdge(plat::StringGrid* g, int col, int dx)
{
    QHeaderView* h = g->horizontalHeader();
    const int section = col - g->fixedCols();
    const QPoint edge(h->sectionViewportPosition(section) + h->sectionSize(section) - 1, h->height() / 2);
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(h->viewport(), edge + QPoint(dx, 0));
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, edge + QPoint(dx, 0));
}

// Lists fit a column to its longest text on load, up to the cap, and keep a
// width the user dragged through a reload.
TEST_F(ArAp, ColumnsFitTheirTextsAndKeepDraggedWidths)
{
    const QString phone = QStringLiteral("010-12345678 转 8001");
    const QString summary = QStringLiteral("收到甲公司三月份货款及上月尾款合计");
    const QString overlong(400, QChar(0x957F));
    db().exec("update b_btype set tel1=? where typeid=?", {phone, Bing});
    db().exec("update billindex set summary=? where billcode='A1'", {summary});
    db().exec("update billindex set summary=? where billcode='A2'", {overlong});
    TBtypeArApFrm list;
    TBtypeArApDetailFrm ledger(nullptr, "AR", march);
    ledger.BtypeId = Jia;
    const struct {
        const char* name;
        QDialog* window;
        plat::StringGrid* grid;
        int col;
        QString text;
        std::function<void()> reload;
    } cases[] = {
        {"phone in the list", &list, list.sg, 5, phone, [&] { list.LoadLevel(list.CurParId); }},
        {"summary in the ledger", &ledger, ledger.sg, 4, summary, [&] { ledger.LoadList(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.window));
        if (c.window == &ledger) {
            ASSERT_TRUE(ledger.FormShow());
        }
        const int need = QFontMetrics(c.grid->font()).horizontalAdvance(c.text);
        ASSERT_LT(need, plat::kFitWidthCap);
        EXPECT_GE(c.grid->colWidth(c.col), need);
        // The overlong summary stops at the cap.
        if (c.window == &ledger) {
            EXPECT_EQ(c.grid->colWidth(c.col), plat::kFitWidthCap);
        }
        const int fitted = c.grid->colWidth(c.col);
        dragTitleEdge(c.grid, c.col, -40);
        const int dragged = c.grid->colWidth(c.col);
        ASSERT_EQ(dragged, fitted - 40);
        c.reload();
        EXPECT_EQ(c.grid->colWidth(c.col), dragged);
        c.window->hide();
    }
}

TEST_F(ArAp, LedgerOpeningRunningBalanceAndSides)
{
    const struct {
        const char* name;
        QString btype;
        const char* kind;
        const char* opening;
        QStringList rows;
    } cases[] = {
        // 100 now, +30 and -50 in the range, +20 after it.
        {"receivable", Jia, "AR", "120", {"A1|30||150", "A2||50|100"}},
        // The purchase's payable row lowers the receivable ledger.
        {"payable row in AR", Bing, "AR", "100", {"C1||300|-200", "C2|300||100"}},
        {"payable ledger", Bing, "AP", "-100", {"C1|300||200", "C2||300|-100"}},
        // The reversed receipt and its red bill both listed.
        {"red pair", Yi, "AR", "50", {"B1|1000||1050", "B2||600|450", "B3||70|380", "B3|70||450"}},
        // A folder: the rows of its subtree in bill-id order; 旧公司's 5 in
        // the opening.
        {"folder",
         Folder,
         "AR",
         "175",
         {"A1|30||205", "A2||50|155", "B1|1000||1155", "B2||600|555", "B3||70|485", "B3|70||555"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBtypeArApDetailFrm f(nullptr, c.kind, march);
        f.BtypeId = c.btype;
        EXPECT_TRUE(f.FormShow());
        EXPECT_EQ(f.labtotal->text(), c.opening);
        EXPECT_EQ(rows(f), c.rows);
    }
    TBtypeArApDetailFrm f(nullptr, "AR", march);
    f.BtypeId = Folder;
    f.FormShow();
    EXPECT_EQ(f.windowTitle(), "应收账-明细账本查询");
    EXPECT_EQ(f.LabDate->text(), "查询时间：2024-03-01 至 2024-03-31      ");
    EXPECT_EQ(f.sg->cell(7, 0), MainFrm->Etype2Caption);
    EXPECT_EQ(f.sg->cell(16, 0), "billid");
    EXPECT_EQ((QStringList{f.sg->cell(1, 3), f.sg->cell(3, 3), f.sg->cell(4, 3), f.sg->cell(5, 3), f.sg->cell(6, 3)}),
              (QStringList{"2024-03-07", "销售单", "摘要B1", "乙公司", "李四"}));
    EXPECT_EQ(f.RowBillId(5), billIds["B3"]);
    EXPECT_EQ(f.RowBillType(6), "23");
    EXPECT_EQ(fontColor(*f.sg, 10, 5), QColor(Qt::red));
    EXPECT_EQ(fontColor(*f.sg, 10, 4), QColor(Qt::black));
    // 丁's fixed-asset purchase was paid at once: no payable row.
    hooks.expect(Expect::notice("该时间段内没有明细单据！"));
    TBtypeArApDetailFrm ap(nullptr, "AP", march);
    ap.BtypeId = Ding;
    EXPECT_FALSE(ap.FormShow());
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(ap.labtotal->text(), "25");
    EXPECT_EQ(ap.windowTitle(), "应付款-明细账本查询");
}

TEST_F(ArAp, RedFilterHidesTheRedPairAndKeepsTheOpening)
{
    TBtypeArApDetailFrm f(nullptr, "AR", march);
    f.BtypeId = Yi;
    f.FormShow();
    f.show();
    f.CbSearchType->setFocus();
    QTest::keyClick(f.CbSearchType, Qt::Key_Down); // 不显示红冲单据
    EXPECT_EQ(f.labtotal->text(), "50");
    EXPECT_EQ(rows(f), QStringList({"B1|1000||1050", "B2||600|450"}));
}

TEST_F(ArAp, LedgerOfAnEmptyRangeSaysSo)
{
    march.beginDate = "2024-05-01";
    march.endDate = "2024-05-31";
    hooks.expect(Expect::notice("该时间段内没有明细单据！"));
    TBtypeArApDetailFrm f(nullptr, "AR", march);
    f.BtypeId = Jia;
    EXPECT_FALSE(f.FormShow());
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(f.labtotal->text(), "120");
    EXPECT_EQ(f.sg->cell(2, 1), "");
}

TEST_F(ArAp, LedgerOpensBillsAndPrintsItsPairs)
{
    std::vector<QString> opened;
    RegisterBillWindow("21", [&](const QString& id, TBillFormMode mode) {
        opened.push_back(id + ":" + QString::number(int(mode)));
    });
    std::vector<PrintRequest> printed;
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& r) { printed.push_back(r); });
    TBtypeArApDetailFrm f(nullptr, "AR", march);
    f.BtypeId = Jia;
    f.labbtype->setText("甲公司      ");
    f.FormShow();
    f.show();
    const QPoint at = f.sg->visualRect(f.sg->model()->index(0, 1)).center();
    QTest::mouseClick(f.sg->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(f.sg->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], billIds["A1"] + ":" + QString::number(int(bfmView)));
    QTest::mouseClick(f.btnPrint, Qt::LeftButton);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].key, "BtypeArApDetail");
    using P = std::pair<QString, QString>;
    EXPECT_EQ(printed[0].pairs, (std::vector<P>{{"查询时间", "查询时间：2024-03-01 至 2024-03-31      "},
                                                {"单位名称", "甲公司"},
                                                {"此前余量", "120"},
                                                {"报表标题", "应收账-明细账本查询"}}));
}

TEST_F(ArAp, ListOpensTheChosenLedgerOfTheRow)
{
    QStringList seen;
    QString lastKind;
    hooks.onWindow("TBtypeArApDetailFrm", [&](QDialog* d) {
        auto* f = static_cast<TBtypeArApDetailFrm*>(d);
        lastKind = f->LedgerKind;
        seen << f->windowTitle() + "|" + f->labbtype->text() + "|" + f->labtotal->text() + "|" +
                QString::number(f->billRows());
        return int(QDialog::Rejected);
    });
    TBtypeArApFrm f;
    f.show();
    f.SelectRow(2); // 丙公司
    answerLedgerChoice(false);
    QTest::mouseClick(f.btnmodify, Qt::LeftButton);
    EXPECT_TRUE(seen.isEmpty());
    answerLedgerChoice(true, true);
    QTest::mouseClick(f.btnmodify, Qt::LeftButton);
    // The folder's ledger covers its subtree.
    f.SelectRow(1);
    answerLedgerChoice(true);
    f.Ledger();
    // The total row opens nothing.
    f.SelectRow(4);
    QTest::mouseClick(f.btnmodify, Qt::LeftButton);
    EXPECT_EQ(seen, QStringList({"应付款-明细账本查询|丙公司      |-100|2", "应收账-明细账本查询|华东      |175|6"}));
    EXPECT_EQ(lastKind, "AR");
}

TEST_F(ArAp, CommandOpensTheListWithoutACondition)
{
    auto* w = new TMainFrm;
    state.reset(w);
    w->LoadSysData();
    w->LoggedIn = true;
    w->IsAdmin = false;
    w->SysSysLog = true;
    w->UserRights = QString(100, '1');
    RegisterStatisticsCommands(w);
    hooks.onWindow("TBtypeArApFrm", [](QDialog*) { return int(QDialog::Rejected); });
    EXPECT_TRUE(RunCommand("应收应付查询"));
    EXPECT_EQ(hooks.modalsShown, std::vector<QString>({"TBtypeArApFrm"}));
    EXPECT_EQ(db().scalar("select summary from syslog order by rowid desc limit 1").toString(), "应收应付查询");
    w->UserRights[38] = '0'; // right 39
    hooks.expect(Expect::notice("没有此项功能的权限!"));
    EXPECT_FALSE(RunCommand("应收应付查询"));
    EXPECT_TRUE(hooks.verify());
    CommandTable::instance().reset();
}

} // namespace
