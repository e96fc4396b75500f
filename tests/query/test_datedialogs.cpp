// The date-range dialogs: the ledger choice driven by keys and clicks on the
// shown dialog, and the stored default dates every date dialog opens with.
#include "../support/fixture.h"
#include "../support/picks.h"
#include "masterdata/selectfrm.h"
#include "query/arapselectfrm.h"
#include "query/billcondfrm.h"
#include "query/conditionfrm.h"
#include "query/dateselectfrm.h"
#include "query/saledatefrm.h"
#include "shell/closingfrm.h"
#include "shell/syslogfrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>

namespace {

class DateDialogs : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        hooks.strictNotices = true;
        MainFrm->Etype2Caption = "业务员";
    }
    // The dates of the last confirmed ledger choice.
    QueryCondition arApDates;
    // Shows the ledger-choice dialog, works it as a clerk would and returns
    // the ledger RunArApSelect returned; its dates go to arApDates.
    std::optional<QString> runArAp(const std::function<void(TARAPSelectFrm&)>& work)
    {
        hooks.onWindow("TARAPSelectFrm", [work](QDialog* d) {
            d->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
            work(*static_cast<TARAPSelectFrm*>(d));
            return d->result();
        });
        const std::optional<ArApChoice> choice = RunArApSelect(nullptr);
        if (!choice) return std::nullopt;
        arApDates = choice->dates;
        return choice->kind;
    }
    // Types a date into a picker: the year selected, then the digits, each
    // full section moving on to the next.
    static void typeDate(QDateEdit* e, const char* digits)
    {
        e->setFocus();
        QTest::keyClick(e, Qt::Key_Home);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(e, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClicks(e, QString::fromLatin1(digits));
    }
};

TEST_F(DateDialogs, ArApOkUntouchedChoosesTheReceivablesAndStoresTheDates)
{
    db().exec("update sysdata set subvalue='2024-02-01' where subname='SearchBeginDate'");
    db().exec("update sysdata set subvalue='2024-02-29' where subname='SearchEndDate'");
    const auto kind = runArAp([](TARAPSelectFrm& d) {
        EXPECT_EQ(d.windowTitle(), "应收应付条件选择");
        EXPECT_EQ(d.RgType->title(), "明细账本类型");
        EXPECT_EQ(d.RbAr->text(), "应收明细账本        ");
        EXPECT_EQ(d.RbAp->text(), "应付明细账本");
        EXPECT_TRUE(d.RbAr->isChecked());
        EXPECT_TRUE(d.CbxRem->isChecked());
        EXPECT_EQ(d.BtnOK->text(), "确定");
        EXPECT_EQ(d.BtnClose->text(), "关闭");
        EXPECT_FALSE(d.LedgerKind);
        EXPECT_EQ(d.DtpBeginDate->date(), QDate(2024, 2, 1));
        EXPECT_EQ(d.DtpEndDate->date(), QDate(2024, 2, 29));
        // a begin date later than the end is handed over as it is
        typeDate(d.DtpBeginDate, "20240315");
        QTest::mouseClick(d.BtnOK, Qt::LeftButton);
    });
    ASSERT_TRUE(kind);
    EXPECT_EQ(*kind, "AR");
    EXPECT_EQ(arApDates.beginDate, "2024-03-15");
    EXPECT_EQ(arApDates.endDate, "2024-02-29");
    EXPECT_EQ(sysdata("SearchBeginDate"), "2024-03-15");
    EXPECT_EQ(sysdata("SearchEndDate"), "2024-02-29");
}

TEST_F(DateDialogs, ArApPayablesWithoutRememberingTheDates)
{
    const auto kind = runArAp([](TARAPSelectFrm& d) {
        QTest::mouseClick(d.RbAp, Qt::LeftButton);
        EXPECT_TRUE(d.RbAp->isChecked());
        EXPECT_FALSE(d.RbAr->isChecked());
        typeDate(d.DtpEndDate, "20240331");
        // Enter in a picker does nothing: the dialog stays open
        QTest::keyClick(d.DtpEndDate, Qt::Key_Return);
        QTest::keyClick(d.DtpBeginDate, Qt::Key_Enter);
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(d.LedgerKind);
        d.CbxRem->setFocus();
        QTest::keyClick(d.CbxRem, Qt::Key_Space);
        EXPECT_FALSE(d.CbxRem->isChecked());
        QTest::mouseClick(d.BtnOK, Qt::LeftButton);
    });
    ASSERT_TRUE(kind);
    EXPECT_EQ(*kind, "AP");
    EXPECT_EQ(arApDates.beginDate, "2000-01-01");
    EXPECT_EQ(arApDates.endDate, "2024-03-31");
    EXPECT_EQ(sysdata("SearchBeginDate"), "2000-01-01");
    EXPECT_EQ(sysdata("SearchEndDate"), "2099-12-31");
}

TEST_F(DateDialogs, ArApClosedAnyWayConfirmsAndWritesNothing)
{
    const struct {
        const char* how;
        std::function<void(TARAPSelectFrm&)> close;
    } cases[] = {
        {"Esc", [](TARAPSelectFrm& d) { QTest::keyClick(d.DtpBeginDate, Qt::Key_Escape); }},
        {"关闭", [](TARAPSelectFrm& d) { QTest::mouseClick(d.BtnClose, Qt::LeftButton); }},
        {"close box", [](TARAPSelectFrm& d) { d.close(); }},
    };
    for (const auto& c : cases) {
        arApDates.beginDate = "before";
        arApDates.endDate = "before";
        bool closed = false;
        EXPECT_FALSE(runArAp([&](TARAPSelectFrm& d) {
            QTest::mouseClick(d.RbAp, Qt::LeftButton);
            typeDate(d.DtpBeginDate, "20240101");
            c.close(d);
            closed = !d.isVisible();
        })) << c.how;
        EXPECT_TRUE(closed) << c.how;
        EXPECT_EQ(arApDates.beginDate, "before") << c.how;
        EXPECT_EQ(arApDates.endDate, "before") << c.how;
        EXPECT_EQ(sysdata("SearchBeginDate"), "2000-01-01") << c.how;
    }
}

// Storing the dates fails after the fields were written: the error is shown,
// the dialog stays open, and closing it then leaves nothing confirmed.
TEST_F(DateDialogs, ArApStoreFailureThenCloseConfirmsNothing)
{
    db().exec("create trigger nostore before update on sysdata begin select raise(abort, 'read only'); end");
    hooks.expect(plat::ui::Expect::notice("数据库操作失败，数据没有保存。"));
    EXPECT_FALSE(runArAp([](TARAPSelectFrm& d) {
        QTest::mouseClick(d.BtnOK, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.LedgerKind);
        QTest::mouseClick(d.BtnClose, Qt::LeftButton);
        EXPECT_FALSE(d.LedgerKind);
    }));
    EXPECT_TRUE(hooks.verify());
    EXPECT_FALSE(db().inTransaction());
}

// A stored date that cannot be read opens every date dialog with today
// (the fixture's clock: 2024-03-05); a readable one is taken as it is.
TEST_F(DateDialogs, AnUnreadableStoredDateOpensWithToday)
{
    const QDate today(2024, 3, 5);
    const struct {
        const char* stored; // nullptr: the row is missing
        QDate shown;
    } cases[] = {
        {"not a date", today}, {"", today}, {"2024-13-01", today}, {"2024-02-30", today},
        {nullptr, today},      {"2024-3-9", QDate(2024, 3, 9)},    {" 2023-12-31 ", QDate(2023, 12, 31)},
    };
    for (const auto& c : cases) {
        const QString label = c.stored ? QString::fromLatin1(c.stored) : QStringLiteral("(missing)");
        db().exec("delete from sysdata where subname in ('SearchBeginDate', 'SearchEndDate')");
        if (c.stored)
            for (const char* key : {"SearchBeginDate", "SearchEndDate"})
                db().exec("insert into sysdata(subname, subvalue) values(?, ?)", {key, QString::fromLatin1(c.stored)});

        TDateSelectFrm date;
        date.FormShow();
        TARAPSelectFrm arap;
        arap.FormShow();
        TBillConfitionFrm bill;
        bill.FormShow();
        TQueryConditionFrm cond;
        cond.FormShow();
        TLongQueryConditionFrm longCond; // its end date is always today
        longCond.FormShow();
        const std::pair<const char*, QDateEdit*> pickers[] = {
            {"date begin", date.DtpBeginDate}, {"date end", date.DtpEndDate},   {"arap begin", arap.DtpBeginDate},
            {"arap end", arap.DtpEndDate},     {"bill begin", bill.DtpBeginDate}, {"bill end", bill.DtpEndDate},
            {"cond begin", cond.DtpBegin},     {"cond end", cond.DtpEnd},         {"long begin", longCond.DtpBegin},
        };
        for (const auto& [name, picker] : pickers)
            EXPECT_EQ(picker->date(), c.shown) << name << " " << label.toStdString();
        EXPECT_EQ(longCond.DtpEnd->date(), today);
    }
}

// The garbage date does not stop a dialog opened through its runner; OK
// hands over today.
TEST_F(DateDialogs, AnUnreadableStoredDateDoesNotStopTheRunner)
{
    db().exec("update sysdata set subvalue='x' where subname='SearchEndDate'");
    hooks.onWindow("TDateSelectFrm", [](QDialog* d) {
        d->show();
        QTest::mouseClick(static_cast<TDateSelectFrm*>(d)->BtnOK, Qt::LeftButton);
        return d->result();
    });
    const std::optional<QueryCondition> got = RunDateSelect(nullptr);
    EXPECT_TRUE(got);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->beginDate, "2000-01-01");
    EXPECT_EQ(got->endDate, "2024-03-05");
    EXPECT_TRUE(hooks.messages.empty());
}

} // namespace

namespace {

// Text typed into the bill condition dialog matches itself: "%", "_" and
// "\" are no wildcards.
TEST_F(DateDialogs, BillConditionTextsMatchLiterally)
{
    const char* bills[][3] = {
        // code, summary, comment
        {"A", "15%_\\2", ""}, {"B", "15xy\\2", ""}, {"C", "15%_2", ""}, {"D", "", "a_b"}, {"E", "", "axb"},
    };
    int id = 0;
    for (const auto& b : bills)
        db().exec("insert into billindex(billid, billcode, billtype, billdate, summary, comment) "
                  "values(?, ?, '21', '2024-03-01', ?, ?)",
                  {++id, b[0], QString::fromLatin1(b[1]), QString::fromLatin1(b[2])});
    auto codes = [this](const char* summary, const char* comment) {
        hooks.onWindow("TBillConfitionFrm", [=](QDialog* d) {
            auto* f = static_cast<TBillConfitionFrm*>(d);
            d->show();
            QTest::keyClicks(f->EdtSummary, QString::fromLatin1(summary));
            QTest::keyClicks(f->EdtComment, QString::fromLatin1(comment));
            QTest::mouseClick(f->BtnOK, Qt::LeftButton);
            return d->result();
        });
        const std::optional<BillCondition> c = RunBillCondition(nullptr);
        EXPECT_TRUE(c);
        QStringList out;
        for (const plat::Row& r : db().query(plat::Sql("select billcode from billindex i where ")
                                                 .append(c ? c->where : plat::Sql("0"))
                                                 .append(" order by billcode")))
            out << r.str(0);
        return out;
    };
    EXPECT_EQ(codes("5%_\\", ""), QStringList({"A"}));
    EXPECT_EQ(codes("%", ""), QStringList({"A", "C"}));
    EXPECT_EQ(codes("", "_"), QStringList({"D"}));
    EXPECT_EQ(codes("\\", ""), QStringList({"A", "B"}));
    EXPECT_EQ(codes("", ""), QStringList({"A", "B", "C", "D", "E"}));
}

} // namespace

// Every date field takes a full date typed with its separators, and Tab
// leaves it.
TEST_F(DateDialogs, EveryDateFieldTakesATypedDate)
{
    TDateSelectFrm date;
    TARAPSelectFrm arap;
    TBillConfitionFrm bill;
    TQueryConditionFrm cond;
    TSaleSearchdateFrm sale;
    TMonthEndFrm monthEnd;
    TSysLogFrm log;
    const std::pair<const char*, QDateEdit*> fields[] = {
        {"date begin", date.DtpBeginDate},
        {"date end", date.DtpEndDate},
        {"arap begin", arap.DtpBeginDate},
        {"arap end", arap.DtpEndDate},
        {"bill begin", bill.DtpBeginDate},
        {"bill end", bill.DtpEndDate},
        {"cond begin", cond.DtpBegin},
        {"cond end", cond.DtpEnd},
        {"sale", sale.DtpDate},
        {"month end", monthEnd.DtpEnddate},
        {"log from", log.dtp1},
        {"log to", log.dtp2},
    };
    for (const auto& [name, field] : fields)
        for (const char* typed : {"2026-12-01", "1990-05-12"}) {
            typeDateField(field, QString::fromLatin1(typed));
            EXPECT_EQ(field->date(), QDate::fromString(QString::fromLatin1(typed), Qt::ISODate)) << name;
            EXPECT_NE(QApplication::focusWidget(), field) << name;
        }
}

namespace {

// Enter walks the journal's condition dialog field by field, from the last
// one onto OK, which the next Enter presses; Enter in a name field opens its
// picker filtered by the field's text, an empty field's too. A pick fills the
// field and moves on; one given up keeps a typed text and the focus, in an
// empty field it moves on.
TEST_F(DateDialogs, BillConditionEnterMovesOntoOkAndPickersAnswerEnter)
{
    QStringList filters;
    hooks.onWindow("TSelectFrm", [&](QDialog* p) {
        const QString filter = static_cast<TSelectFrm*>(p)->SelectFilter;
        filters << filter;
        if (filter != QLatin1String("S1")) return int(QDialog::Rejected);
        static_cast<TSelectFrm*>(p)->Choice = PickedRow("00001", "东方文具");
        return int(QDialog::Accepted);
    });
    QStringList way;
    hooks.onWindow("TBillConfitionFrm", [&](QDialog* d) {
        auto* f = static_cast<TBillConfitionFrm*>(d);
        d->show();
        d->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        auto focused = [] { return QApplication::focusWidget()->objectName(); };
        f->EdtKtype->setFocus();
        QTest::keyClicks(f->EdtKtype, "zz");
        QTest::keyClick(f->EdtKtype, Qt::Key_Return);
        EXPECT_EQ(f->EdtKtype->text(), "zz");
        EXPECT_EQ(focused(), "EdtKtype");
        f->EdtKtype->clear();
        filters.clear();
        f->DtpBeginDate->setFocus();
        for (int i = 0; i < 14 && d->isVisible(); ++i) {
            if (focused() == "EdtBtype") QTest::keyClicks(f->EdtBtype, "S1");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            if (d->isVisible()) way << focused();
        }
        EXPECT_FALSE(d->isVisible());
        return d->result();
    });
    const std::optional<BillCondition> c = RunBillCondition(nullptr);
    ASSERT_TRUE(c);
    EXPECT_EQ(way.join(' '), "DtpEndDate CbxRem EdtBtype EdtEtype EdtEtype2 EdtKtype CbbBillType EdtBillCode "
                             "EdtSummary EdtComment BtnOK");
    EXPECT_EQ(filters, QStringList({"S1", "", "", ""}));
    EXPECT_TRUE(c->where.text().contains("b.fullname"));
    EXPECT_FALSE(c->where.text().contains("k.fullname"));
}

} // namespace
