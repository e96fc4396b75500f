// The log viewer: the trace file, search and delete by date and operator.
#include "../support/fixture.h"
#include "../support/picks.h"
#include "common/syslog.h"
#include "masterdata/selectfrm.h"
#include "platform/stringgrid.h"
#include "shell/syslogfrm.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

using plat::ui::Expect;

// Checks what the log viewer finds, deletes and reads from the trace file. The table is filled
// with rows around the edges of January 2009 and with names holding characters special to SQL.
// Search and delete work from the same two dates and operator prefix, so the same rows test both.
// Tests of the trace file and the start dates call FormShow themselves; the others set the dates
// and go straight to the search or delete.
class LogViewer : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        state->LoggedIn = true;
        // Leaves exactly the thirteen rows below, so that tests can count.
        db().exec("delete from syslog");
        // The names come in pairs: 1000 and axb are what 100% and a_b would also match if % and _
        // worked as wildcards.
        const char* rows[][2] = {
            {"张三", "2008-12-31 23:59:59"}, {"张三", "2009-01-01 00:00:00"}, {"张三丰", "2009-01-15 08:00:00"},
            {"李四", "2009-01-10 09:00:00"}, {"a'b", "2009-01-20 10:00:00"},  {"a'bc", "2009-01-20 10:00:01"},
            {"100%", "2009-01-20 11:00:00"}, {"1000", "2009-01-20 11:00:01"}, {"a_b", "2009-01-20 12:00:00"},
            {"axb", "2009-01-20 12:00:01"},  {"张三", "2009-01-31 23:59:59"}, {"张三", "2009-02-01 00:00:00"},
            {"张三", "2009-02-01 00:00:01"},
        };
        for (const auto& r : rows)
            db().exec("insert into syslog(username, logdate, pcname, summary) values(?,?,'PC1',?)",
                      {QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[0]) + "的操作"});
        frm = std::make_unique<TSysLogFrm>();
    }
    void TearDown() override
    {
        frm.reset();
        ProgramFixture::TearDown();
    }
    void range(const char* from, const char* to)
    {
        frm->dtp1->setDate(QDate::fromString(from, "yyyy-MM-dd"));
        frm->dtp2->setDate(QDate::fromString(to, "yyyy-MM-dd"));
    }
    // The operator column of the grid's body, and checks of the other columns.
    QStringList shownUsers()
    {
        QStringList out;
        for (int r = 1; r < frm->sg->rowCount(); ++r) {
            // After a search without rows the grid keeps its row count, so blank rows are no
            // finds.
            if (frm->sg->cell(2, r).isEmpty()) continue;
            out << frm->sg->cell(2, r);
            EXPECT_EQ(frm->sg->cell(0, r), QString::number(r));
            // The grid has five columns, 0 to 4; the sixth text of a row carries its id out of
            // sight. Looking it up by time works because no two rows share one.
            EXPECT_EQ(frm->sg->rowTexts(r).value(5),
                      db().scalar("select id from syslog where logdate=?", {frm->sg->cell(1, r)}).toString());
        }
        return out;
    }
    int rows() { return db().scalar("select count(*) from syslog").toInt(); }
    std::unique_ptr<TSysLogFrm> frm;
};

TEST_F(LogViewer, SearchByDatesAndOperatorPrefix)
{
    EXPECT_EQ(frm->sg->colCount(), 5);
    EXPECT_EQ(frm->sg->rowTexts(0).mid(0, 5), (QStringList{"序号", "时间", "操作员", "说明", "计算机"}));
    range("2009-01-01", "2009-01-31");
    // The text is a literal prefix: 张 finds 张三 three times and 张三丰 once, a'b also finds a'bc,
    // while % finds nothing, as no name begins with it. Finds come in the order of insertion, not
    // of time: 张三丰 of the 15th stands before 李四 of the 10th.
    const struct {
        const char* user;
        QStringList expected;
    } cases[] = {
        // the range reaches midnight after the to date, that moment included
        {"", {"张三", "张三丰", "李四", "a'b", "a'bc", "100%", "1000", "a_b", "axb", "张三", "张三"}},
        {"张", {"张三", "张三丰", "张三", "张三"}},
        {"张三丰", {"张三丰"}},
        {"a'b", {"a'b", "a'bc"}},
        {"' or '1'='1", {}},
        {"100%", {"100%"}},
        {"%", {}},
        {"a_b", {"a_b"}},
        {"_", {}},
        {"\\", {}},
        {"王", {}},
    };
    for (const auto& c : cases) {
        frm->EdtUser->setText(QString::fromUtf8(c.user));
        frm->SearchClick();
        EXPECT_EQ(shownUsers(), c.expected) << c.user;
    }
    // Finding nothing is no reason for a message.
    EXPECT_TRUE(hooks.messages.empty());
}

TEST_F(LogViewer, ASearchWithoutRowsKeepsTheRowCountWithEmptyCells)
{
    range("2009-01-01", "2009-01-31");
    frm->SearchClick();
    const int shown = frm->sg->rowCount();
    // Eleven of the thirteen rows lie in the range, plus the header.
    EXPECT_EQ(shown, 12);
    frm->EdtUser->setText("王");
    frm->SearchClick();
    EXPECT_EQ(frm->sg->rowCount(), shown);
    // rowTexts takes in the hidden id as well, so no id of an earlier find may stay behind.
    for (int r = 1; r < shown; ++r)
        EXPECT_TRUE(frm->sg->rowTexts(r).join("").isEmpty());
}

TEST_F(LogViewer, DeleteRemovesExactlyWhatTheSearchFinds)
{
    range("2009-01-01", "2009-01-31");
    const int all = rows();
    const struct {
        const char* user;
        int removed;
    } cases[] = {{"%", 0}, {"_", 0}, {"' or '1'='1", 0}, {"a_b", 1}, {"a'b", 2}, {"100%", 1}, {"张", 4}};
    // Rows are not put back between cases, so the removals add up: 1 + 2 + 1 + 4 = 8.
    int gone = 0;
    for (const auto& c : cases) {
        frm->EdtUser->setText(QString::fromUtf8(c.user));
        // Queued before the click, because the question is asked and answered inside DeleteClick.
        hooks.expect(Expect::question("确认要做删除显示的所有系统日志吗？", plat::ui::Yes));
        frm->DeleteClick();
        gone += c.removed;
        EXPECT_EQ(rows(), all - gone) << c.user;
        EXPECT_TRUE(shownUsers().isEmpty()) << c.user; // searched again
    }
    // outside the range and other names stay
    EXPECT_EQ(db().scalar("select count(*) from syslog where username='张三'").toInt(), 2);
    // axb and 1000 stay; a'bc went with the prefix a'b.
    EXPECT_EQ(db().scalar("select count(*) from syslog where username in ('axb','1000','a''bc')").toInt(), 2);

    // With no operator the three rows left in the range would all go, so the No has something to
    // protect.
    frm->EdtUser->clear();
    hooks.expect(Expect::question("确认", plat::ui::No));
    frm->DeleteClick();
    EXPECT_EQ(rows(), all - gone);
}

TEST_F(LogViewer, ShowingReadsTheTraceFileAndSetsTheDates)
{
    setNow("2024-03-05 10:20:30");
    state->CurrentUserName = "张三";
    ASSERT_TRUE(AppendLogFile("打开系统日志"));
    // Far from today, so that FormShow has to move it.
    frm->dtp1->setDate(QDate(2000, 1, 1));
    frm->FormShow();
    EXPECT_EQ(frm->dtp1->date(), QDate(2024, 3, 5));
    EXPECT_EQ(frm->dtp2->date(), QDate(2024, 3, 5));
    EXPECT_EQ(frm->mmo1->toPlainText(), "2024-03-05 10:20:30  ~计算机：TESTPC  ~操作员：张三  ~操作：打开系统日志");
    // The box is filled but kept hidden until F11. isHidden tells the box's own state, whether or
    // not the window is on screen.
    EXPECT_TRUE(frm->mmo1->isHidden());

    auto f11 = [this] {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
        QApplication::sendEvent(frm.get(), &e);
    };
    f11();
    EXPECT_FALSE(frm->mmo1->isHidden());
    f11();
    EXPECT_TRUE(frm->mmo1->isHidden());
}

TEST_F(LogViewer, AMissingOrUnreadableTraceFileShowsEmpty)
{
    frm->FormShow(); // no backup folder yet
    EXPECT_EQ(frm->mmo1->toPlainText(), "");
    EXPECT_EQ(frm->dtp2->date(), QDate(2024, 3, 5));

    ASSERT_TRUE(QDir().mkpath(LogFilePath())); // a folder where the file should be
    // Moved away again: the dates must be set even when the file cannot be read.
    frm->dtp2->setDate(QDate(2000, 1, 1));
    frm->FormShow();
    EXPECT_EQ(frm->mmo1->toPlainText(), "");
    EXPECT_EQ(frm->dtp2->date(), QDate(2024, 3, 5));
}

TEST_F(LogViewer, ThePickerFillsTheOperator)
{
    // Registered before PickUser, which opens the picker. The handler plays the user: it puts in a
    // choice and returns Accepted.
    hooks.onWindow("TSelectFrm", [this](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "选择操作员");
        EXPECT_EQ(static_cast<TSelectFrm*>(d)->SelectKind, "etype");
        static_cast<TSelectFrm*>(d)->Choice = PickedRow("0000100001", "李四");
        return int(QDialog::Accepted);
    });
    frm->PickUser();
    EXPECT_EQ(frm->EdtUser->text(), "李四");
    // The global still holds the picker after PickUser; it is freed and cleared so that no later
    // test meets a dangling pointer.
    delete SelectFrm;
    SelectFrm = nullptr;
}

} // namespace
