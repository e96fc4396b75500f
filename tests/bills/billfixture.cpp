/*
 * Seeds a few goods, partners, employees and one warehouse, then stands in for the user in the
 * modal windows that bills open. A test queues picker answers in picks before the action that
 * opens a picker; the handler takes them from the front and logs the request in pickerCalls. The
 * price picker and the close prompt read plain members instead, so those answers hold until
 * changed. TearDown expects the queue to be used up. The comparison with postdrafts runs the same
 * entry on two copies of the data by switching the file behind db().
 */
#include "billfixture.h"

#include "bills/register.h"
#include "masterdata/priceselect.h"
#include "masterdata/selectfrm.h"
#include "platform/stringgrid.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

void BillFixture::SetUp()
{
    ProgramFixture::SetUp();
    hooks.strictNotices = true;
    db().exec("update sysdata set subvalue='1' where subname in ('ifbegin','period')");
    db().exec("update monthproc set begindate='2024-01-01', enddate='2024-12-31' where period=1");
    // The root row's child counts are set by hand and agree with the three goods inserted below,
    // as the partners' root does with its two rows.
    db().exec("update b_ptype set sonsum=3, soncount=3 where typeid='00000'");
    const struct {
        const char *id, *code, *name;
        double p1, p2, down;
    } goods[] = {
        {"00001", "G1", "钢笔", 12, 11, 9}, {"00002", "G2", "铅笔", 3.5, 3, 2}, {"00003", "G3", "橡皮", 2, 1.8, 1}};
    for (const auto& g : goods)
        db().exec("insert into b_ptype(typeid, parid, usercode, fullname, pycode, standard, unit1, saleprice1, "
                  "saleprice2, downprice) values(?, '00000', ?, ?, ?, '标准', '支', ?, ?, ?)",
                  {g.id, g.code, QString::fromUtf8(g.name), g.code, g.p1, g.p2, g.down});
    db().exec("update b_btype set sonsum=2, soncount=2 where typeid='00000'");
    db().exec("insert into b_btype(typeid, parid, usercode, fullname, pycode, aptotal, tel1, address) "
              "values('00001', '00000', 'S1', '东方文具', 'DFWJ', 200, '010-1', '北京')");
    db().exec("insert into b_btype(typeid, parid, usercode, fullname, pycode, artotal) "
              "values('00002', '00000', 'C1', '明光商店', 'MGSD', 300)");
    db().exec("insert into b_employee(typeid, parid, usercode, fullname, pycode) values('00001', '00000', 'E1', "
              "'张三', 'ZS')");
    db().exec("insert into b_employee(typeid, parid, usercode, fullname, pycode) values('00002', '00000', 'E2', "
              "'李四', 'LS')");
    db().exec("insert into b_ktype(typeid, parid, usercode, fullname, pycode) values('00001', '00000', 'K1', "
              "'总仓', 'ZC')");
    // Only goods 00001 (100 at 8) and 00002 (50 at 2) get a stock row. Goods 00003 has none, and
    // tests rely on that to reach the case without a cost.
    db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values('00001', '00001', 100, 8, 800)");
    db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values('00001', '00002', 50, 2, 100)");
    // Loaded after the table updates above so the state starts from the seeded values; the fields
    // assigned below follow the loads so that they have the last word.
    state->LoadSysData();
    state->LoadSysCon();
    state->IsAdmin = true;
    state->CurrentUserId = "00000";
    state->CurrentUserName = "管理员";
    state->PriceDecimal = "4";
    state->TotalDecimal = "2";
    state->DefaultPriceIndex = 1;
    SelectFrm = new TSelectFrm;
    RegisterBillWindows();

    hooks.onWindow("TSelectFrm", [this](QDialog* d) {
        auto* f = static_cast<TSelectFrm*>(d);
        pickerCalls.push_back({f->windowTitle(), f->SelectKind, f->SelectFilter, f->SelectKtypeId});
        // An opening nobody queued an answer for fails the test but still rejects the dialog, so
        // the modal call returns to the window.
        if (picks.empty()) {
            ADD_FAILURE() << "unexpected picker " << f->windowTitle().toStdString();
            f->reject();
            return f->result();
        }
        const std::optional<QString> want = picks.front();
        picks.pop_front();
        if (!want) {
            f->FormShow();
            f->reject();
            return f->result();
        }
        // The caller's filter is already recorded, so it is dropped here and the wanted code is
        // looked for without it.
        f->SelectFilter.clear();
        f->FormShow();
        // Browse down to the wanted leaf.
        for (int guard = 0; guard < 10; ++guard) {
            // Finds the row whose code begins the wanted one. For 0000100003 a row 00001 matches
            // first and is opened, then the row 0000100003 itself matches and is picked. Blank
            // codes are skipped because every string starts with an empty one. The loop's bound
            // ends the search if opening a row leads nowhere.
            int found = -1;
            for (int r = 1; r < f->sg->rowCount(); ++r)
                if (!f->sg->cell(15, r).isEmpty() && want->startsWith(f->sg->cell(15, r))) found = r;
            if (found < 0) break;
            f->sg->setCurrentCell(1, found);
            const bool leaf = f->sg->cell(15, found) == *want;
            if (leaf) {
                f->PickCurrent();
                return f->result();
            }
            f->OpenOrPick();
        }
        ADD_FAILURE() << "picker has no " << want->toStdString();
        f->reject();
        return f->result();
    });
    hooks.onWindow("TFormExitFrm", [this](QDialog* d) {
        ++exitPrompts;
        static_cast<TFormExitFrm*>(d)->Choose(exitChoice);
        return int(QDialog::Accepted);
    });
    hooks.onWindow("TPriceSelectFrm", [this](QDialog* d) {
        auto* f = static_cast<TPriceSelectFrm*>(d);
        priceOffered.clear();
        for (int r = 1; r <= 5; ++r)
            priceOffered << f->sg->cell(2, r);
        // The mark is set before the choice and even when the picker is then cancelled, so a test
        // can mark a row without taking a price.
        if (priceMark) f->DoubleClick(3, priceMark);
        if (!priceRow) return int(QDialog::Rejected);
        f->sg->setCurrentCell(2, priceRow);
        f->Ok();
        return int(QDialog::Accepted);
    });
}

void BillFixture::TearDown()
{
    ClearBillWindows();
    delete SelectFrm;
    // Cleared so that no pointer to the deleted picker is left for the next test.
    SelectFrm = nullptr;
    // A leftover answer means a picker the test counted on never opened.
    EXPECT_TRUE(picks.empty()) << "picker answers left";
    ProgramFixture::TearDown();
}

void BillFixture::setSwitch(const char* key, bool on)
{
    // This only updates, so the key must already have a row in syscon. The reload carries the
    // change from the table into the state.
    db().exec("update syscon set subvalue=? where subid=?", {on ? 1 : 0, key});
    state->LoadSysCon();
}

std::unique_ptr<TGoodsBillFrm> BillFixture::open(const QString& type, TBillFormMode mode, const QString& billId)
{
    auto w = MakeGoodsBillWindow(type);
    // Mode and bill id have to be set before FormShow, which fills the window from them.
    w->BillMode = mode;
    w->BillId = billId;
    w->FormShow();
    return w;
}

void BillFixture::pick(TGoodsBillFrm* w, QLineEdit* field, std::optional<QString> typeId)
{
    // Queued first, because the picker opens and is answered inside the OpenPicker call.
    answerPicker(std::move(typeId));
    w->OpenPicker(field);
}

void BillFixture::fillAnyHead(TGoodsBillFrm* w, const QString& k2)
{
    // Header fields a bill type lacks are null pointers. Mind the spelling: edtktype is the bill's
    // warehouse and EdtKtype the receiving one.
    if (w->EdtBtype) pick(w, w->EdtBtype, QStringLiteral("00001"));
    pick(w, w->edtktype, QStringLiteral("00001"));
    pick(w, w->EdtEtype, QStringLiteral("00001"));
    if (w->EdtKtype) pick(w, w->EdtKtype, k2);
}

void BillFixture::fillHead(TGoodsBillFrm* w, const QString& b, const QString& k)
{
    pick(w, w->EdtBtype, b);
    pick(w, w->EdtEtype, QStringLiteral("00001"));
    pick(w, w->edtktype, k);
}

bool BillFixture::type(TGoodsBillFrm* w, int col, int row, const QString& text)
{
    return typeInGrid(w->sg, col, row, text);
}

void BillFixture::shown(QWidget* w)
{
    w->resize(1280, 800);
    w->show();
    w->activateWindow();
    // Keys are sent to the application's focus widget, which is null while no window is active, so
    // the wait has to succeed before any typing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

void BillFixture::keys(const QString& text)
{
    // Goes through Latin-1, so only text such as digits and plain letters can be typed this way.
    for (QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

void BillFixture::key(Qt::Key k)
{
    QTest::keyClick(QApplication::focusWidget(), k);
}

void BillFixture::goodsLine(TGoodsBillFrm* w, int row, const QString& goods, const QStringList& typed)
{
    w->sg->setFocus();
    w->sg->setCurrentCell(goodscol::Code, row);
    answerPicker(goods);
    key(Qt::Key_Return);
    // Enter must have picked the goods and moved on to the quantity; otherwise the texts below
    // would land in the wrong cells.
    ASSERT_EQ(w->sg->currentCol(), goodscol::Qty);
    for (const QString& t : typed) {
        keys(t);
        key(Qt::Key_Return);
    }
}

void BillFixture::pickGoods(plat::StringGrid* g, int row, std::optional<QString> goods)
{
    answerPicker(std::move(goods));
    keyInGrid(g, goodscol::Code, row, Qt::Key_Return);
}

void BillFixture::doubleClick(plat::StringGrid* g, int col, int row)
{
    ShowActive(g);
    DoubleClickCell(*g, col, row);
}

void BillFixture::addLine(TGoodsBillFrm* w, int row, const QString& p, const QString& qty, const QString& price)
{
    pickGoods(w->sg, row, p);
    // A null string leaves the cell as the pick filled it, while an empty but non-null string is
    // typed.
    if (!qty.isNull()) type(w, goodscol::Qty, row, qty);
    if (!price.isNull()) type(w, goodscol::Price, row, price);
}

int BillFixture::count(const QString& sql, const plat::Params& params)
{
    return db().scalar(sql, params).toInt();
}

QString BillFixture::cell(TGoodsBillFrm* w, int col, int row) const
{
    return w->sg->cell(col, row);
}

QStringList BillFixture::dump(plat::Database& d, const std::vector<const char*>& tables)
{
    QStringList out;
    for (const char* t : tables) {
        const plat::Rows r = d.query(QStringLiteral("select * from %1").arg(QLatin1String(t)));
        QStringList rows;
        for (const plat::Row row : r) {
            QStringList cells;
            for (int i = 0; i < row.size(); ++i)
                if (r.columns[i] != "passtime") cells << row.str(i);
            rows << cells.join('|');
        }
        // Sorted because the query has no order and the two databases may return their rows
        // differently.
        rows.sort();
        out << QString::fromLatin1(t) + ":\n" + rows.join('\n');
    }
    return out;
}

void BillFixture::runPostdrafts(const QString& file, const QStringList& extra)
{
    QProcess p;
    p.start(POSTDRAFTS_EXE, QStringList{file, "--now", "2024-03-05 10:20:30"} + extra);
    ASSERT_TRUE(p.waitForFinished(-1));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString() << p.readAllStandardOutput().toStdString();
}

void BillFixture::compareWithPostdrafts(const std::function<void(bool post)>& enter,
                                        const std::vector<const char*>& tables, const QString& refName)
{
    const QString live = db().path();
    const QString ref = path(refName);
    // Copied before anything is entered, so both runs start from the same data.
    ASSERT_TRUE(QFile::copy(live, ref));
    enter(true);
    // A fatal assertion inside enter leaves only that callback, so the failure is checked here
    // before the databases are switched.
    if (HasFatalFailure() || IsSkipped()) return;
    db().close();
    ASSERT_TRUE(db().open(ref));
    enter(false);
    // The copy is closed before postdrafts opens it from its own process, and db() returns to the
    // live file for the comparison.
    db().close();
    ASSERT_TRUE(db().open(live));
    ASSERT_NO_FATAL_FAILURE(runPostdrafts(ref));
    plat::Database other;
    ASSERT_TRUE(other.open(ref));
    EXPECT_EQ(dump(db(), tables), dump(other, tables));
}
