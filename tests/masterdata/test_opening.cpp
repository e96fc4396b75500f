// Opening stock, opening receivables and payables, opening account amounts,
// the opening balance sheet, and opening the books and undoing it.
#include "../support/fixture.h"
#include "../support/picks.h"
#include "common/amounts.h"
#include "common/billtypes.h"
#include "masterdata/balances.h"
#include "masterdata/opening.h"
#include "masterdata/openingfrm.h"
#include "platform/stringgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

using plat::ui::Expect;

namespace {

class Opening : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        hooks.strictNotices = true;
        // Goods: folder 00001 with two leaves, and a top-level leaf.
        goods("00001", "00000", 2, "G", "文具");
        goods("0000100001", "00001", 0, "G1", "钢笔");
        goods("0000100002", "00001", 0, "G2", "铅笔");
        goods("00002", "00000", 0, "G3", "纸");
        db().exec("update b_ptype set sonsum=2, soncount=2 where typeid='00000'");
        for (const char* k : {"00001", "00002"})
            db().exec("insert into b_ktype(typeid, parid, usercode, fullname) values(?, '00000', ?, ?)", {k, k, k});
        // Partners: folder 00001 with two leaves, and a top-level leaf.
        partner("00001", "00000", 2, "客户");
        partner("0000100001", "00001", 0, "甲");
        partner("0000100002", "00001", 0, "乙");
        partner("00002", "00000", 0, "丙");
        MainFrm->LoadSysData();
    }
    void goods(const QString& id, const QString& par, int sonsum, const QString& code, const QString& name)
    {
        db().exec("insert into b_ptype(typeid, parid, sonsum, soncount, usercode, fullname) values(?,?,?,?,?,?)",
                  {id, par, sonsum, sonsum, code, name});
    }
    void partner(const QString& id, const QString& par, int sonsum, const QString& name)
    {
        db().exec("insert into b_btype(typeid, parid, sonsum, soncount, usercode, fullname) values(?,?,?,?,?,?)",
                  {id, par, sonsum, sonsum, id, name});
    }
    void iniStock(const QString& p, const QString& k, double q, double price)
    {
        db().exec("insert into inigoodsstocks(ptypeid, ktypeid, qty, price, total) values(?,?,?,?,?)",
                  {p, k, q, price, q * price});
    }
    QString value(const QString& sql, const plat::Params& p = {}) { return plat::valueText(db().scalar(sql, p)); }
    double ini(const QString& a) { return db().scalar("select totalini from b_atype where typeid=?", {a}).toDouble(); }
    // Every current value opening the books writes, as text.
    QString current()
    {
        QString out;
        for (const char* sql :
             {"select ptypeid, ktypeid, qty, price, total from goodsstocks order by ptypeid, ktypeid",
              "select typeid, artotal, aptotal from b_btype order by typeid",
              "select typeid, total, totalsum, totalini from b_atype order by typeid",
              "select subname, subvalue from sysdata order by subname", "select * from monthproc order by period"})
            for (const plat::Row r : db().query(sql)) {
                for (int i = 0; i < r.size(); ++i)
                    out += r.str(i) + "|";
                out += "\n";
            }
        return out;
    }
};

TEST_F(Opening, StockEditorFieldsAndSave)
{
    TIniPtypeEditFrm e;
    e.PtypeId = "0000100001";
    e.KtypeId = "00001";
    // 3 × 2.5 on leaving the price.
    e.EdtQty->setText("3");
    e.EdtPrice->setText("2.5");
    e.PriceExit();
    EXPECT_EQ(e.EdtTotal->text(), "7.5");
    e.Save();
    EXPECT_EQ(value("select qty||'/'||price||'/'||total from inigoodsstocks"), "3.0/2.5/7.5");
    // Amount 10 over quantity 3: the price is written with 15 digits, and
    // 3 × that is 10 on the amount unit, so it saves as typed.
    {
        TIniPtypeEditFrm third;
        third.PtypeId = "0000100002";
        third.KtypeId = "00001";
        third.EdtQty->setText("3");
        third.EdtPrice->setText("2.5");
        third.EdtTotal->setText("10");
        third.TotalExit();
        EXPECT_EQ(third.EdtPrice->text(), "3.33333333333333");
        third.Save();
        EXPECT_EQ(third.result(), QDialog::Accepted);
        EXPECT_EQ(value("select qty||'/'||price||'/'||total from inigoodsstocks where ptypeid='0000100002'"),
                  "3.0/3.33333333333333/10.0");
        db().exec("delete from inigoodsstocks where ptypeid='0000100002'");
    }
    TIniPtypeEditFrm f;
    f.PtypeId = "0000100001";
    f.KtypeId = "00001";
    // Off by more than the unit.
    f.EdtQty->setText("3");
    f.EdtPrice->setText("3.3333");
    f.EdtTotal->setText("10");
    hooks.expect(Expect::notice("金额不等于数量乘以单价!"));
    f.Save();
    ASSERT_NE(hooks.last(), nullptr);
    EXPECT_EQ(hooks.last()->caption, "保存失败");
    // A price of 0 or an empty price zeroes price and amount on leaving it.
    f.EdtPrice->setText("");
    f.PriceExit();
    EXPECT_EQ(f.EdtTotal->text(), "0");
    // Leaving an empty quantity writes 0.
    f.EdtQty->setText(" ");
    f.QtyExit();
    EXPECT_EQ(f.EdtQty->text(), "0");

    struct Case {
        const char *q, *p, *t, *refusal;
    } cases[] = {
        {"2", "0", "0", "不允许单价为零!"},
        {"0", "2", "0", "不允许数量为零!"},
        {"0", "0", "5", "请检测输入的数据!"},
        {"2", "3", "7", "金额不等于数量乘以单价!"},
    };
    for (const Case& c : cases) {
        f.EdtQty->setText(c.q);
        f.EdtPrice->setText(c.p);
        f.EdtTotal->setText(c.t);
        hooks.expect(Expect::notice(c.refusal));
        f.Save();
    }
    EXPECT_EQ(value("select qty||'/'||price||'/'||total from inigoodsstocks"), "3.0/2.5/7.5");
    // Saving zeros deletes the existing row; on a pair without a row it
    // inserts a row of zeros.
    for (const char* k : {"00001", "00002"}) {
        TIniPtypeEditFrm z;
        z.PtypeId = "0000100001";
        z.KtypeId = k;
        z.EdtQty->setText("0");
        z.EdtPrice->setText("0");
        z.EdtTotal->setText("0");
        z.Save();
    }
    EXPECT_EQ(value("select group_concat(ktypeid||':'||qty) from inigoodsstocks"), "00002:0.0");
    // Two rows of one pair: the table is broken and the program ends.
    iniStock("0000100002", "00001", 1, 1);
    iniStock("0000100002", "00001", 1, 1);
    TIniPtypeEditFrm b;
    b.PtypeId = "0000100002";
    b.KtypeId = "00001";
    b.EdtQty->setText("2");
    b.EdtPrice->setText("1");
    b.EdtTotal->setText("2");
    hooks.expect(Expect::notice("库存商品出现问题，请联系开发商！"));
    b.Save();
    EXPECT_EQ(hooks.ended, 1);
}

TEST_F(Opening, StockListSumsFoldersAndFiltersWarehouses)
{
    iniStock("0000100001", "00001", 2, 5);
    iniStock("0000100001", "00002", 3, 4);
    iniStock("0000100002", "00001", 1, 7);
    TIniPtypeListFrm l;
    l.FormShow();
    // The folder shows its subtree: 6 units worth 29.
    EXPECT_EQ(l.sg->cell(0, 1), "1...↘");
    EXPECT_EQ(l.sg->cell(10, 1), "6");
    EXPECT_EQ(l.sg->cell(12, 1), "29");
    EXPECT_EQ(l.sg->cell(11, 1), "4.83");
    EXPECT_EQ(l.sg->cell(10, 2), "0");
    EXPECT_EQ(l.stb[1]->text(), "数量合计：6");
    EXPECT_EQ(l.stb[2]->text(), "金额合计：29");
    // Editing without a warehouse chosen opens the picker first.
    l.DoubleClick(); // the folder opens
    EXPECT_EQ(l.CurParId, "00001");
    EXPECT_EQ(l.sg->cell(10, 1), "5");
    hooks.onWindow("TSelectFrm", [](QDialog* d) {
        static_cast<TSelectFrm*>(d)->Choice = PickedRow("00002", "00002");
        return int(QDialog::Accepted);
    });
    l.Modify();
    EXPECT_EQ(l.KtypeFilter, "00002");
    EXPECT_EQ(l.LabKtype->text(), "00002     ");
    // Only that warehouse now.
    EXPECT_EQ(l.sg->cell(10, 1), "3");
    EXPECT_EQ(l.sg->cell(12, 1), "12");
    // The editor gets the row; saving changes that warehouse's row only.
    hooks.onWindow("TIniPtypeEditFrm", [](QDialog* d) {
        auto* e = static_cast<TIniPtypeEditFrm*>(d);
        EXPECT_EQ(e->EdtQty->text(), "3");
        EXPECT_EQ(e->labPtypename->text(), "钢笔" + QString(10, ' '));
        e->EdtQty->setText("4");
        e->PriceExit();
        e->Save();
        return int(QDialog::Accepted);
    });
    l.SelectRow(1);
    l.Modify();
    EXPECT_EQ(l.sg->cell(12, 1), "16");
    EXPECT_EQ(value("select total from inigoodsstocks where ktypeid='00001' and ptypeid='0000100001'"), "10");
    // "数量不为0" lists every stocked leaf of the whole tree.
    l.CbSortType->setCurrentIndex(1);
    EXPECT_EQ(l.sg->cell(2, 1), "钢笔");
    EXPECT_EQ(l.sg->cell(2, 2), "");
    l.KtypeFilter = "0";
    l.CbSortType->setCurrentIndex(2);
    l.CbSortType->setCurrentIndex(1);
    EXPECT_EQ(l.sg->rowCount(), 4); // 钢笔 twice, 铅笔 once
    // "数量为0": the leaves without stock.
    l.CbSortType->setCurrentIndex(2);
    EXPECT_EQ(l.sg->cell(2, 1), "纸");
    EXPECT_EQ(l.sg->cell(2, 2), "");
    // Up from the folder.
    l.CbSortType->setCurrentIndex(0);
    l.ListFolder("00001");
    l.LevelUp();
    EXPECT_EQ(l.CurParId, "00000");
    // With the books opened editing is refused.
    MainFrm->BooksOpened = "1";
    l.FormShow();
    EXPECT_FALSE(l.BtnModify->isEnabled());
    l.SelectRow(2);
    hooks.expect(Expect::notice("系统已经开账，不可以再次修改期初"));
    l.DoubleClick();
    ASSERT_NE(hooks.last(), nullptr);
    EXPECT_EQ(hooks.last()->caption, "提示");
}

// A price typed in the opening stock window keeps its 15 significant
// digits: 3 at 1.00001 shows and saves the amount 3 (3.00003 on the unit)
// beside the price as typed, and the editor opened again offers that price,
// not the list's rounded one, so saving it again changes nothing.
TEST_F(Opening, StockEditorKeepsThePriceAsTyped)
{
    TIniPtypeListFrm l;
    l.resize(1280, 800);
    ShowActive(&l);
    l.FormShow();
    l.SelectRow(1);
    l.DoubleClick(); // into the folder
    ASSERT_EQ(l.CurParId, "00001");
    l.KtypeFilter = "00001";
    const auto edit = [&](const std::function<void(TIniPtypeEditFrm*)>& keys) {
        bool ran = false;
        hooks.onWindow("TIniPtypeEditFrm", [&](QDialog* d) {
            auto* e = static_cast<TIniPtypeEditFrm*>(d);
            ShowActive(e);
            keys(e);
            ran = true;
            return e->result();
        });
        l.SelectRow(1);
        QTest::mouseClick(l.BtnModify, Qt::LeftButton);
        EXPECT_TRUE(ran);
    };
    edit([](TIniPtypeEditFrm* e) {
        e->EdtQty->setFocus();
        e->EdtQty->selectAll();
        QTest::keyClicks(e->EdtQty, "3");
        QTest::keyClick(e->EdtQty, Qt::Key_Return);
        e->EdtPrice->selectAll();
        QTest::keyClicks(e->EdtPrice, "1.00001");
        QTest::keyClick(e->EdtPrice, Qt::Key_Return);
        EXPECT_EQ(e->EdtTotal->text(), "3");
        EXPECT_EQ(e->EdtPrice->text(), "1.00001");
        QTest::keyClick(e->EdtTotal, Qt::Key_Return);
        QTest::mouseClick(e->BtnSave, Qt::LeftButton);
    });
    EXPECT_EQ(value("select qty||'/'||price||'/'||total from inigoodsstocks"), "3.0/1.00001/3.0");
    // Opened again: the stored figures with their digits; saved unchanged.
    edit([](TIniPtypeEditFrm* e) {
        EXPECT_EQ(e->EdtQty->text(), "3");
        EXPECT_EQ(e->EdtPrice->text(), "1.00001");
        EXPECT_EQ(e->EdtTotal->text(), "3");
        QTest::mouseClick(e->BtnSave, Qt::LeftButton);
    });
    EXPECT_EQ(value("select qty||'/'||price||'/'||total from inigoodsstocks"), "3.0/1.00001/3.0");
}

TEST_F(Opening, StockListShowsFiguresWithoutExponent)
{
    // A tiny and a huge quantity read as plain digits, as typed.
    iniStock("0000100001", "00001", 0.00001, 2);
    iniStock("0000100002", "00001", 1e15, 0);
    TIniPtypeListFrm l;
    l.FormShow();
    l.DoubleClick(); // into the folder
    EXPECT_EQ(l.sg->cell(10, 1), "0.00001");
    EXPECT_EQ(l.sg->cell(12, 1), "0.00002");
    EXPECT_EQ(l.sg->cell(10, 2), "1000000000000000");
    EXPECT_EQ(l.stb[1]->text(), "数量合计：1000000000000000");
}

TEST_F(Opening, PartnerEditorAndList)
{
    TIniBtypeEditFrm e;
    e.BtypeId = "0000100001";
    struct Case {
        const char *ar, *ap, *refusal;
    } cases[] = {
        {"500", "200", "应收、应付金额不能同时为非零值！"},
        {"-1", "", "应收、应付金额不能为负值！"},
        {"abc", "0", "请输入合法的数值"},
    };
    for (const Case& c : cases) {
        e.EdtARtotal->setText(c.ar);
        e.EdtAPtotal->setText(c.ap);
        hooks.expect(Expect::notice(c.refusal));
        e.Save();
    }
    e.EdtARtotal->setText("500");
    e.EdtAPtotal->setText("");
    e.Save();
    EXPECT_EQ(value("select artotalini||'/'||aptotalini from b_btype where typeid='0000100001'"), "500.0/0.0");
    db().exec("update b_btype set aptotalini=200 where typeid='00002'");
    TIniBtypeListFrm l;
    l.FormShow();
    EXPECT_EQ(l.sg->cell(0, 1), "1...↘");
    EXPECT_EQ(l.sg->cell(7, 1), "500");
    EXPECT_EQ(l.sg->cell(8, 2), "200");
    EXPECT_EQ(l.stb[1]->text(), "应收合计：500");
    EXPECT_EQ(l.stb[2]->text(), "应付合计：200");
    // "修改&D" on a folder opens it, no editor.
    l.SelectRow(1);
    l.Modify();
    EXPECT_EQ(l.CurParId, "00001");
    EXPECT_TRUE(hooks.modalsShown.empty());
    // "应收应付不为0" lists both partners with a balance; older books'
    // residue on 乙 reads at its unit, as none.
    db().exec("update b_btype set artotalini=? where typeid='0000100002'", {0.1 + 0.2 - 0.3});
    l.CbSortType->setCurrentIndex(1);
    EXPECT_EQ(l.sg->cell(2, 1), "乙");
    EXPECT_EQ(l.sg->cell(2, 2), "");
    l.CbSortType->setCurrentIndex(2);
    EXPECT_EQ(l.sg->cell(2, 1), "甲");
    EXPECT_EQ(l.sg->cell(2, 2), "丙");
    EXPECT_EQ(l.sg->cell(2, 3), "");
    // Up from there goes by the first row's parent; at the top Esc closes.
    l.LevelUp();
    EXPECT_EQ(l.CurParId, "00000");
    l.CbSortType->setCurrentIndex(0);
    l.LevelUp();
    EXPECT_EQ(l.result(), QDialog::Rejected);
    // With the books opened.
    MainFrm->BooksOpened = "1";
    hooks.expect(Expect::notice("系统已经开账，不可以再次修改期初"));
    l.Modify();
    EXPECT_EQ(hooks.last()->caption, "警告");
}

// Both tree lists: Enter opens the folder, a right click goes back up, F1
// opens the window's own help topic, Esc at the top closes the window and
// closing keeps the widths under its key.
TEST_F(Opening, TreeListKeysHelpAndWidths)
{
    QDir().mkpath(path("help"));
    TIniPtypeListFrm stock;
    TIniBtypeListFrm partners;
    struct Case {
        TIniTreeListFrm* frm;
        const char *topic, *widthKey;
    } cases[] = {
        {&stock, "初始设置\\期初建账\\期初库存状况", "iniptypelist"},
        {&partners, "初始设置\\期初建账\\期初应收应付", "inibtypelist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widthKey);
        TIniTreeListFrm& l = *c.frm;
        l.FormShow();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(l.sg, &enter);
        EXPECT_EQ(l.CurParId, "00001");
        const QPointF at(5, 5);
        QMouseEvent right(QEvent::MouseButtonRelease, at, at, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(l.sg->viewport(), &right);
        EXPECT_EQ(l.CurParId, "00000");
        hooks.opened.clear();
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QCoreApplication::sendEvent(l.sg, &f1);
        ASSERT_EQ(hooks.opened.size(), 1u);
        EXPECT_EQ(hooks.opened[0], path("help/") + c.topic + ".htm");
        // Esc at the top closes the window, which stores the widths.
        l.sg->setColWidth(1, 123);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&l, &esc);
        EXPECT_EQ(value("select w1 from colconfig where billtype=?", {c.widthKey}), "123");
    }
}

TEST_F(Opening, AccountAmountsFollowTheDerivedColumn)
{
    iniStock("0000100001", "00001", 2, 5);
    db().exec("update b_btype set artotalini=300 where typeid='0000100001'");
    db().exec("update b_btype set aptotalini=120 where typeid='00002'");
    TIniAtypeListFrm l;
    l.ListMode = "qichu";
    l.FormShow();
    EXPECT_EQ(l.windowTitle(), "期初账务数据");
    auto rowOf = [&](const QString& id) {
        for (int r = 1; r < l.sg->rowCount(); ++r)
            if (l.sg->cell(13, r) == id) return r;
        return -1;
    };
    // Derived: stock 10, receivable 300, payable 120.
    EXPECT_EQ(l.sg->cell(3, rowOf(AtypeStock)), "10");
    EXPECT_EQ(l.sg->cell(3, rowOf(AtypeReceivable)), "300");
    EXPECT_EQ(l.sg->cell(3, rowOf(AtypePayable)), "120");
    EXPECT_EQ(l.sg->cell(2, rowOf(AtypeCash)), QString(10, ' ') + "现金");
    // Cash 1000, twice: replaced, not added.
    for (int i = 0; i < 2; ++i) {
        l.SelectRow(rowOf(AtypeCash));
        hooks.expect(Expect::input("请输入期初金额", "1000"));
        l.Modify();
    }
    EXPECT_EQ(ini(AtypeCash), 1000);
    EXPECT_EQ(ini(AtypeAssets), 1310);
    EXPECT_EQ(ini(AtypeCapital), 1190);
    EXPECT_EQ(ini(AtypeEquity), 1190);
    // Cancel stores the value shown again; text that is not a number nothing.
    for (std::optional<QString> a : {std::optional<QString>(), std::optional<QString>("abc")}) {
        l.SelectRow(rowOf(AtypeCash));
        hooks.expect(Expect::input("请输入期初金额", a));
        l.Modify();
        EXPECT_EQ(ini(AtypeCash), 1000);
        EXPECT_EQ(l.sg->cell(3, rowOf(AtypeCash)), "1000");
    }
    // A derived account.
    l.SelectRow(rowOf(AtypeStock));
    hooks.expect(Expect::notice("此项目不能直接修改！"));
    l.Modify();
    // Cash and the bank folder only.
    TIniAtypeListFrm x;
    x.FormShow();
    EXPECT_EQ(x.windowTitle(), "期初-现金及银行存款");
    EXPECT_EQ(x.sg->cell(13, 1), AtypeCash);
    EXPECT_EQ(x.sg->cell(13, 2), AtypeBank);
    EXPECT_EQ(x.sg->cell(2, 3), QString(20, ' ') + "基本存款账户");
    EXPECT_EQ(x.sg->cell(13, 4), "");
    // The balance sheet: capital = assets - liabilities.
    TIniBalanceFrm b;
    b.FormShow();
    QMap<QString, QString> shown;
    for (int r = 1; r < b.sg->rowCount(); ++r)
        shown[b.sg->cell(13, r)] = b.sg->cell(3, r);
    EXPECT_EQ(shown.value(AtypeAssets), "1310");
    EXPECT_EQ(shown.value(AtypeLiabilities), "120");
    EXPECT_EQ(shown.value(AtypeCapital), "1190");
    EXPECT_FALSE(shown.contains(AtypeIncome));
}

TEST_F(Opening, OpenUndoOpen)
{
    iniStock("0000100001", "00001", 2, 5);
    iniStock("0000100002", "00002", 4, 1.5);
    db().exec("update b_btype set artotalini=300 where typeid='0000100001'");
    db().exec("update b_atype set totalini=1000 where typeid=?", {AtypeCash});
    EXPECT_THROW(BeginAccounts("2024-13-01"), ConversionError);
    EXPECT_EQ(sysdata("ifbegin"), "0");
    ASSERT_NO_THROW(BeginAccounts("2024-3-1"));
    EXPECT_EQ(value("select group_concat(ptypeid||'@'||ktypeid||'='||total, ';') from goodsstocks"),
              "0000100001@00001=10.0;0000100002@00002=6.0");
    EXPECT_EQ(value("select artotal from b_btype where typeid='0000100001'"), "300");
    EXPECT_EQ(value("select total||'/'||totalsum from b_atype where typeid=?", {AtypeCash}), "1000.0/1000.0");
    EXPECT_EQ(value("select total from b_atype where typeid=?", {AtypeAssets}), "1316");
    for (const char* k : {"sysbegindate", "SearchBeginDate", "SearchEndDate"})
        EXPECT_EQ(sysdata(k), "2024-03-01") << k;
    EXPECT_EQ(sysdata("period"), "1");
    EXPECT_EQ(sysdata("ifbegin"), "1");
    EXPECT_EQ(value("select monthname||'/'||begindate from monthproc where period=1"), "本期/2024-03-01");
    const QString opened = current();

    // Undo through the window: a draft does not prevent it.
    db().exec("insert into billindex(billid, billcode, billtype, billdate, ifcheck) values(1, 'a', '11', "
              "'2024-03-02', 0)");
    MainFrm->LoadSysData();
    TIniBeginFrm w;
    w.FormShow();
    EXPECT_FALSE(w.BtnBegin->isEnabled());
    EXPECT_TRUE(w.BtnBack->isEnabled());
    EXPECT_EQ(w.DtpBeginDate->date(), QDate(2024, 3, 1));
    hooks.expect(Expect::notice("系统反开账成功！"));
    w.Back();
    EXPECT_EQ(MainFrm->BooksOpened, "0");
    EXPECT_EQ(value("select count(*) from goodsstocks"), "0");
    EXPECT_EQ(value("select sum(abs(artotal)+abs(aptotal)) from b_btype"), "0");
    EXPECT_EQ(value("select sum(abs(total)) from b_atype"), "0");
    EXPECT_EQ(ini(AtypeCash), 1000);
    EXPECT_EQ(sysdata("ifbegin"), "0");
    EXPECT_EQ(sysdata("period"), "0");

    // Open again through the window: the same current values.
    TIniBeginFrm again;
    again.FormShow();
    EXPECT_TRUE(again.BtnBegin->isEnabled());
    again.DtpBeginDate->setDate(QDate(2024, 3, 1));
    hooks.expect(Expect::notice("系统已经开账了!可以开始业务录入!"));
    again.Begin();
    EXPECT_EQ(MainFrm->BooksOpened, "1");
    EXPECT_EQ(MainFrm->CurrentPeriod, "1");
    EXPECT_EQ(current(), opened);

    // A posted bill, even one reversed later, refuses the undo.
    db().exec("update billindex set ifcheck=1 where billid=1");
    TIniBeginFrm refuse;
    refuse.FormShow();
    hooks.expect(Expect::notice("系统已经产生过账单据，不可以反开账！"));
    refuse.Back();
    EXPECT_EQ(hooks.last()->caption, "警告");
    EXPECT_EQ(current(), opened);
}

TEST_F(Opening, AFailingStatementLeavesTheBooksAsTheyWere)
{
    iniStock("0000100001", "00001", 2, 5);
    db().exec("update b_atype set totalini=1000 where typeid=?", {AtypeCash});
    const QString before = current();
    // Opening fails at its sysdata writes, after the stock and totals.
    db().exec("create temp trigger fail before update on main.sysdata begin select raise(abort, 'injected'); end");
    TIniBeginFrm w;
    w.FormShow();
    hooks.expect(Expect::notice("启用账套失败\n数据库操作失败，数据没有保存。\ninjected"));
    w.Begin();
    EXPECT_EQ(hooks.last()->caption, "警告");
    EXPECT_EQ(current(), before);
    db().exec("drop trigger temp.fail");
    ASSERT_NO_THROW(BeginAccounts("2024-03-01"));
    const QString opened = current();
    db().exec("create temp trigger fail before update on main.sysdata begin select raise(abort, 'injected'); end");
    EXPECT_THROW(UnbeginAccounts("2024-03-01"), plat::DbError);
    EXPECT_EQ(current(), opened);
}

} // namespace

// Typed from the keyboard: each field reached by Enter is typed over, and
// Enter on the save button saves.
TEST_F(Opening, EditorsTypedOverAndSavedWithEnter)
{
    TIniPtypeEditFrm s;
    s.PtypeId = "0000100001";
    s.KtypeId = "00001";
    for (QLineEdit* f : {s.EdtQty, s.EdtPrice, s.EdtTotal})
        f->setText("0");
    ShowActive(&s);
    s.EdtQty->setFocus();
    for (const char* typed : std::initializer_list<const char*>{"100", "1.5", nullptr}) {
        if (typed) QTest::keyClicks(QApplication::focusWidget(), typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    ASSERT_EQ(QApplication::focusWidget(), s.BtnSave);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(s.result(), QDialog::Accepted);
    EXPECT_EQ(value("select qty||'/'||price||'/'||total from inigoodsstocks where ptypeid='0000100001' and "
                    "ktypeid='00001'"),
              "100.0/1.5/150.0");

    TIniBtypeEditFrm b;
    b.BtypeId = "0000100001";
    b.EdtARtotal->setText("0");
    b.EdtAPtotal->setText("0");
    ShowActive(&b);
    b.EdtARtotal->setFocus();
    QTest::keyClicks(QApplication::focusWidget(), "150");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), b.BtnSave);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(value("select artotalini||'/'||aptotalini from b_btype where typeid='0000100001'"), "150.0/0.0");
}

// A save refused by Enter on 保存 puts the focus back on the field the
// message names, so the next keys correct it.
TEST_F(Opening, RefusedSavesFocusTheFieldAtFault)
{
    // Enter on 保存, refused with the message: where the focus is then.
    const auto refused = [this](QDialog& d, QWidget* save, const char* message) {
        EXPECT_EQ(QApplication::focusWidget(), save);
        hooks.expect(plat::ui::Expect::notice(message));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(hooks.verify());
        EXPECT_TRUE(d.isVisible());
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };
    const struct {
        const char *ar, *ap, *message, *field;
    } partners[] = {
        {"-5", "0", "应收、应付金额不能为负值！", "EdtARtotal"},
        {"0", "-5", "应收、应付金额不能为负值！", "EdtAPtotal"},
        {"0", "x", "请输入合法的数值", "EdtAPtotal"},
        {"3", "4", "应收、应付金额不能同时为非零值！", "EdtARtotal"},
    };
    for (const auto& c : partners) {
        SCOPED_TRACE(c.message);
        TIniBtypeEditFrm b;
        b.BtypeId = "0000100001";
        b.EdtARtotal->setText("0");
        b.EdtAPtotal->setText("0");
        EnterThrough(b.EdtARtotal, {c.ar, c.ap});
        EXPECT_EQ(refused(b, b.BtnSave, c.message), c.field);
    }
    const struct {
        const char *qty, *price, *total, *message, *field;
    } stocks[] = {{"5", "0", "", "不允许单价为零!", "EdtPrice"}, {"0", "0", "7", "请检测输入的数据!", "EdtTotal"}};
    for (const auto& c : stocks) {
        SCOPED_TRACE(c.field);
        TIniPtypeEditFrm s;
        s.PtypeId = "0000100001";
        s.KtypeId = "00001";
        for (QLineEdit* f : {s.EdtQty, s.EdtPrice, s.EdtTotal})
            f->setText("0");
        EnterThrough(s.EdtQty, {c.qty, c.price, c.total});
        EXPECT_EQ(refused(s, s.BtnSave, c.message), c.field);
    }
}

// Figures the books cannot hold whole are refused at save, typed with the
// keys, naming the line and field, the focus on the field at fault, and
// nothing is stored: quantities and prices past 10^13, amounts reaching the
// books' limit of 10^11, more than 15 significant digits, amounts of more
// than 4 decimals. Quantity × price is compared with the amount on the
// unit, so 3 × 0.333333333333333 is 1.
TEST_F(Opening, FiguresTheBooksCannotHoldAreRefused)
{
    const QString tooLarge = "数量、单价和金额的绝对值不能超过10000000000000！";
    const QString bookLimit = "金额的绝对值不能超过99999999999.9999！";
    const auto stockLine = [](const char* field, const char* fault) {
        return QStringLiteral("商品钢笔 的") + QString::fromUtf8(field) + QString::fromUtf8(fault);
    };
    const char* decimals = "最多只能有4位小数！";
    const char* digits = "最多只能有15位有效数字！";
    struct StockCase {
        const char *q, *p, *t;
        QString refusal; // empty: saved
        const char* field;
    } stocks[] = {
        {"99999999999999", "1", "1", tooLarge, "EdtQty"},
        {"1", "1e308", "1e308", tooLarge, "EdtPrice"},
        {"-1", "20000000000000", "-20000000000000", tooLarge, "EdtPrice"},
        {"10000000", "10000000", "100000000000000", bookLimit, "EdtTotal"},
        {"1", "100000000000", "100000000000", bookLimit, "EdtTotal"},
        {"3", "0.333333333333333", "0.999999999999999", stockLine("成本金额", decimals), "EdtTotal"},
        {"2", "1", "2.00001", stockLine("成本金额", decimals), "EdtTotal"},
        {"1.00000000000000001", "2", "2", stockLine("期初数量", digits), "EdtQty"},
        {"3", "0.333333333333333", "1", {}, nullptr},
        {"1", "99999999999.9999", "99999999999.9999", {}, nullptr},
    };
    for (const StockCase& c : stocks) {
        SCOPED_TRACE(std::string(c.q) + " " + c.p + " " + c.t);
        db().exec("delete from inigoodsstocks");
        TIniPtypeEditFrm s;
        s.PtypeId = "0000100001";
        s.KtypeId = "00001";
        for (QLineEdit* f : {s.EdtQty, s.EdtPrice, s.EdtTotal})
            f->setText("0");
        ShowActive(&s);
        s.EdtQty->setFocus();
        ASSERT_EQ(EnterThrough(s.EdtQty, {c.q, c.p, c.t}), s.BtnSave);
        if (!c.refusal.isEmpty()) hooks.expect(Expect::notice(c.refusal));
        QTest::keyClick(s.BtnSave, Qt::Key_Return);
        EXPECT_TRUE(hooks.verify());
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(s.result(), QDialog::Accepted);
            EXPECT_EQ(value("select qty||'/'||price||'/'||total from inigoodsstocks"),
                      QString::fromLatin1(c.q) + ".0/" + c.p + "/" + c.t + (QString(c.t).contains('.') ? "" : ".0"));
        } else {
            EXPECT_NE(s.result(), QDialog::Accepted);
            EXPECT_EQ(QApplication::focusWidget()->objectName(), c.field);
            EXPECT_EQ(value("select count(*) from inigoodsstocks"), "0");
        }
    }

    const auto partnerLine = [](const char* field, const char* fault) {
        return QStringLiteral("单位甲 的") + QString::fromUtf8(field) + QString::fromUtf8(fault);
    };
    struct PartnerCase {
        const char *ar, *ap;
        QString refusal;
        const char* field;
    } partners[] = {
        {"100000000000", "0", bookLimit, "EdtARtotal"},
        {"0", "99999999999999", bookLimit, "EdtAPtotal"},
        {"0.00005", "0", partnerLine("应收金额", decimals), "EdtARtotal"},
        {"0", "12345678901.23456", partnerLine("应付金额", digits), "EdtAPtotal"},
        {"0", "99999999999.9999", {}, nullptr},
    };
    for (const PartnerCase& c : partners) {
        SCOPED_TRACE(std::string(c.ar) + " " + c.ap);
        db().exec("update b_btype set artotalini=0, aptotalini=0");
        TIniBtypeEditFrm b;
        b.BtypeId = "0000100001";
        b.EdtARtotal->setText("0");
        b.EdtAPtotal->setText("0");
        ShowActive(&b);
        b.EdtARtotal->setFocus();
        ASSERT_EQ(EnterThrough(b.EdtARtotal, {c.ar, c.ap}), b.BtnSave);
        if (!c.refusal.isEmpty()) hooks.expect(Expect::notice(c.refusal));
        QTest::keyClick(b.BtnSave, Qt::Key_Return);
        EXPECT_TRUE(hooks.verify());
        const QString stored = value("select artotalini||'/'||aptotalini from b_btype where typeid='0000100001'");
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(stored, "0.0/99999999999.9999");
        } else {
            EXPECT_EQ(QApplication::focusWidget()->objectName(), c.field);
            EXPECT_EQ(stored, "0.0/0.0");
        }
    }

    // The accounts' amounts: ChangeAtypeTotal refuses what the books cannot
    // hold whole, naming the account; the list shows the stored amount again.
    db().exec("delete from inigoodsstocks");
    db().exec("update b_btype set artotalini=0, aptotalini=0");
    TIniAtypeListFrm l;
    l.ListMode = "qichu";
    l.resize(1280, 800);
    l.FormShow();
    const auto cashRow = [&] {
        for (int r = 1; r < l.sg->rowCount(); ++r)
            if (l.sg->cell(13, r) == AtypeCash) return r;
        return -1;
    };
    struct AccountCase {
        const char* typed;
        QString refusal;
    } accounts[] = {
        {"1e14", bookLimit},
        {"100000000000", bookLimit},
        {"1.23456", QStringLiteral("科目【现金】的期初金额最多只能有4位小数！")},
        {"0.1234567890123456", QStringLiteral("科目【现金】的期初金额最多只能有15位有效数字！")},
    };
    for (const AccountCase& c : accounts) {
        SCOPED_TRACE(c.typed);
        l.SelectRow(cashRow());
        hooks.expect(Expect::input("请输入期初金额", QString::fromLatin1(c.typed)));
        hooks.expect(Expect::notice(c.refusal));
        l.Modify();
        EXPECT_TRUE(hooks.verify());
        EXPECT_EQ(ini(AtypeCash), 0);
        EXPECT_EQ(ini(AtypeAssets), 0);
        EXPECT_EQ(l.sg->cell(3, cashRow()), "0");
    }
    l.SelectRow(cashRow());
    hooks.expect(Expect::input("请输入期初金额", "99999999999.9999"));
    l.Modify();
    EXPECT_EQ(ini(AtypeCash), 99999999999.9999);
    EXPECT_EQ(ini(AtypeAssets), 99999999999.9999);
    EXPECT_THROW(ChangeAtypeTotal(AtypeCash, *plat::num::Decimal::fromText(u"0.00001")), AmountNotWhole);
    EXPECT_EQ(ini(AtypeCash), 99999999999.9999);
}

// Opening the books rounds nothing: an opening amount written off the unit
// (older books, or around the windows) is refused naming its line, and the
// books stay as they were; binary noise of older books opens as its figure.
TEST_F(Opening, OpeningTheBooksRefusesOpeningsOffTheUnit)
{
    iniStock("0000100001", "00001", 2, 5);
    db().exec("update b_btype set artotalini=300 where typeid='0000100001'");
    struct Case {
        const char* set;
        const char* line;
    } cases[] = {
        {"update inigoodsstocks set total=0.99999", "商品【钢笔】在仓库【00001】的期初成本金额为0.99999，最多只能有4位小数！"},
        {"update b_btype set aptotalini=2.00005 where typeid='00002'",
         "单位【丙】的期初应付款为2.00005，最多只能有4位小数！"},
        {"update b_btype set artotalini=1.23456 where typeid='0000100002'",
         "单位【乙】的期初应收款为1.23456，最多只能有4位小数！"},
        {"update b_atype set totalini=100.00004 where typeid='0000100003'",
         "科目【现金】的期初金额为100.00004，最多只能有4位小数！"},
    };
    const QString clean = current();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        db().exec(c.set);
        const QString before = current();
        TIniBeginFrm w;
        w.FormShow();
        hooks.expect(Expect::notice(QStringLiteral("启用账套失败\n") + QString::fromUtf8(c.line)));
        w.Begin();
        EXPECT_TRUE(hooks.verify());
        EXPECT_EQ(MainFrm->BooksOpened, "0");
        EXPECT_EQ(current(), before);
        // Put right again.
        db().exec("update inigoodsstocks set total=10");
        db().exec("update b_btype set artotalini=0, aptotalini=0 where typeid<>'0000100001'");
        db().exec("update b_atype set totalini=0 where typeid='0000100003'");
        ASSERT_EQ(current(), clean);
    }
    // Binary noise is no digit below the unit: past the 15 digits a figure
    // keeps, or within 10^-9 of the unit of it (5.55e-17 is 0), it opens as
    // its unit, as posting and every balance read it.
    db().exec("update b_btype set aptotalini=? where typeid='00002'", {0.1 + 0.2});
    db().exec("update b_btype set artotalini=? where typeid='0000100002'", {0.1 + 0.2 - 0.3});
    db().exec("update inigoodsstocks set total=?", {9.99999999999999});
    db().exec("update b_atype set totalini=? where typeid='0000100003'", {1e-14});
    {
        // The partner list shows the leftover as the 0 it reads as.
        TIniBtypeListFrm l;
        l.FormShow();
        l.SelectRow(1);
        l.DoubleClick();
        ASSERT_EQ(l.CurParId, "00001");
        EXPECT_EQ(l.sg->cell(7, 2), "0");
    }
    TIniBeginFrm w;
    w.FormShow();
    hooks.expect(Expect::notice("系统已经开账了!可以开始业务录入!"));
    w.Begin();
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(MainFrm->BooksOpened, "1");
    EXPECT_EQ(db().scalar("select aptotal from b_btype where typeid='00002'").toDouble(), 0.3);
    EXPECT_EQ(db().scalar("select artotal from b_btype where typeid='0000100002'").toDouble(), 0.0);
    EXPECT_EQ(ini(AtypePayable), 0.3);
    EXPECT_EQ(ini(AtypeReceivable), 300);
    EXPECT_EQ(value("select total from goodsstocks"), "10");
    EXPECT_EQ(value("select price from goodsstocks"), "5");
    EXPECT_EQ(db().scalar("select total from b_atype where typeid='0000100003'").toDouble(), 0.0);
}

// An opened stock row's price is its value over its quantity: 3 typed at
// 0.33336 for 1.0001 opens at 1.0001 / 3, the cost the picker offers.
TEST_F(Opening, OpenedStockIsPricedAtItsValueOverItsQuantity)
{
    db().exec("insert into inigoodsstocks(ptypeid, ktypeid, qty, price, total) values('0000100001', '00001', 3, "
              "0.33336, 1.0001)");
    ASSERT_NO_THROW(BeginAccounts("2024-03-01"));
    EXPECT_EQ(value("select price from goodsstocks"), "0.333366666666667");
    EXPECT_EQ(value("select total from goodsstocks"), "1.0001");
}

TEST_F(Opening, PartnerListTakesItsKeysOnTheGrid)
{
    TIniBtypeListFrm l;
    ShowActive(&l);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "sg");
    EXPECT_EQ(l.CbSortType->currentIndex(), 0);
}

TEST_F(Opening, BeginDateTakesATypedDate)
{
    TIniBeginFrm f;
    for (const char* typed : {"2026-12-01", "1990-05-12"}) {
        typeDateField(f.DtpBeginDate, QString::fromLatin1(typed));
        EXPECT_EQ(f.DtpBeginDate->date(), QDate::fromString(QString::fromLatin1(typed), Qt::ISODate));
    }
}
