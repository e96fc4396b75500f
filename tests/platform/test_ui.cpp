// The dialog script of the test hooks: ordered answers, failures for
// dialogs nobody expected, and modal windows worked by name.
#include "platform/errortext.h"
#include "platform/filewriter.h"
#include "platform/longwork.h"
#include "platform/ui.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using plat::ui::Expect;

class UiScript : public ::testing::Test {
protected:
    void SetUp() override { plat::ui::setTestHooks(&h); }
    void TearDown() override
    {
        h.verify();
        plat::ui::setTestHooks(nullptr);
    }
    static bool ask(const char* text) { return plat::ui::confirm("确认", QString::fromUtf8(text)); }
    plat::ui::TestHooks h;
};

TEST_F(UiScript, DialogsAreAnsweredInScriptOrder)
{
    h.expect(Expect::question("退出", plat::ui::No))
        .expect(Expect::question("", plat::ui::Cancel))
        .expect(Expect::input("成本价", "12.5"))
        .expect(Expect::input("成本价", std::nullopt))
        .expect(Expect::file("输入备份文件名", "/tmp/a.db"))
        .expect(Expect::file("选择要恢复的文件名", ""));
    EXPECT_FALSE(ask("请确认要退出软件吗？"));
    EXPECT_EQ(plat::ui::message(nullptr, "提示", "是否保存？", plat::ui::Icon::Question,
                                plat::ui::Yes | plat::ui::No | plat::ui::Cancel),
              plat::ui::Cancel);
    QString v = "old";
    EXPECT_TRUE(plat::ui::input(nullptr, "请输入成本价", "p", v));
    EXPECT_EQ(v, "12.5");
    EXPECT_FALSE(plat::ui::input(nullptr, "请输入成本价", "p", v));
    EXPECT_EQ(v, "12.5");
    EXPECT_EQ(plat::ui::saveFileName(nullptr, "输入备份文件名", "", ""), "/tmp/a.db");
    EXPECT_EQ(plat::ui::openFileName(nullptr, "选择要恢复的文件名", "", ""), "");
    EXPECT_TRUE(h.verify());
    EXPECT_TRUE(h.unexpected.isEmpty());

    ASSERT_EQ(h.messages.size(), 4u); // message boxes and input boxes
    EXPECT_EQ(h.messages[0].caption, "确认");
    EXPECT_EQ(h.messages[0].text, "请确认要退出软件吗？");
    EXPECT_EQ(h.messages[0].buttons, plat::ui::Yes | plat::ui::No);
    EXPECT_EQ(h.messages[0].icon, plat::ui::Icon::Question);
    EXPECT_EQ(h.messages[2].caption, "请输入成本价");

    plat::ui::endProgram(3);
    EXPECT_EQ(h.ended, 1);
    EXPECT_EQ(h.exitCode, 3);
    EXPECT_FALSE(plat::ui::startInstalledProgram({"gnome-calculator"}));
    h.installedPrograms << "galculator";
    EXPECT_TRUE(plat::ui::startInstalledProgram({"gnome-calculator", "galculator"}));
}

TEST_F(UiScript, ForgottenQuestionFailsNamingItAndIsRefused)
{
    bool yes = true;
    EXPECT_NONFATAL_FAILURE(yes = ask("是否保存当前单据？"), "是否保存当前单据？");
    EXPECT_FALSE(yes);
    int pressed = 0;
    EXPECT_NONFATAL_FAILURE(pressed = plat::ui::message(nullptr, "提示", "是否保存？", plat::ui::Icon::Question,
                                                        plat::ui::Yes | plat::ui::No | plat::ui::Cancel, plat::ui::Yes),
                            "[提示] 是否保存？");
    EXPECT_EQ(pressed, plat::ui::Cancel);
    QString v = "old";
    bool ok = true;
    EXPECT_NONFATAL_FAILURE(ok = plat::ui::input(nullptr, "请输入成本价", "p", v), "input box [请输入成本价]");
    EXPECT_FALSE(ok);
    EXPECT_EQ(v, "old");
    QString f = "x";
    EXPECT_NONFATAL_FAILURE(f = plat::ui::openFileName(nullptr, "选择要恢复的文件名", "", ""), "选择要恢复的文件名");
    EXPECT_EQ(f, "");
    EXPECT_EQ(h.unexpected.size(), 4);
}

TEST_F(UiScript, DialogNotMatchingTheNextEntryFailsAndKeepsTheEntry)
{
    h.expect(Expect::question("是否删除", plat::ui::Yes));
    bool yes = true;
    EXPECT_NONFATAL_FAILURE(yes = ask("是否保存？"), "next in the script: question \"是否删除\"");
    EXPECT_FALSE(yes);
    // the wrong kind with the right text
    QString v;
    EXPECT_NONFATAL_FAILURE((void)plat::ui::input(nullptr, "是否删除", "", v), "unexpected input box");
    EXPECT_TRUE(ask("是否删除此行？"));

    // an answer the box does not offer
    h.expect(Expect::question("是否保存", plat::ui::Cancel));
    EXPECT_NONFATAL_FAILURE(yes = ask("是否保存？"), "Cancel not offered");
    EXPECT_FALSE(yes);
}

TEST_F(UiScript, NoticeBetweenQuestionsDoesNotShiftTheAnswers)
{
    h.expect(Expect::question("第一", plat::ui::No)).expect(Expect::question("第二", plat::ui::Yes));
    EXPECT_FALSE(ask("第一个问题"));
    plat::ui::info("提示", "保存成功！");
    EXPECT_TRUE(ask("第二个问题"));
    EXPECT_TRUE(h.shown("保存成功！"));
    EXPECT_EQ(h.last()->text, "第二个问题");

    // an expected notice is taken in its turn; others around it are recorded only
    h.expect(Expect::notice("已保存")).expect(Expect::question("继续", plat::ui::Yes));
    plat::ui::warn("提示", "库存不足");
    plat::ui::info("提示", "单据已保存");
    plat::ui::fail("错误", "打印失败");
    EXPECT_TRUE(ask("是否继续？"));
    EXPECT_TRUE(h.verify());
    EXPECT_EQ(h.messages.size(), 7u);

    // strict: every notice must be scripted
    h.strictNotices = true;
    h.expect(Expect::notice("已保存"));
    plat::ui::info("提示", "单据已保存");
    EXPECT_NONFATAL_FAILURE(plat::ui::info("提示", "库存不足"), "unexpected notice [提示] 库存不足");
}

TEST_F(UiScript, NestedModalWindowsByName)
{
    QDialog bill;
    bill.setObjectName("TBillFrm");
    h.expect(Expect::question("是否保存", plat::ui::Yes));
    h.onWindow("TBillFrm", [](QDialog*) {
        QDialog picker;
        picker.setObjectName("TSelectFrm");
        EXPECT_EQ(plat::ui::execModal(&picker), 7);
        QDialog other;
        other.setObjectName("TOtherFrm");
        EXPECT_EQ(plat::ui::execModal(&other), QDialog::Rejected); // no handler
        return ask("是否保存当前单据？") ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    h.onWindow("TSelectFrm", [this](QDialog*) {
        QDialog price;
        price.setObjectName("TPriceFrm");
        EXPECT_EQ(plat::ui::execModal(&price), 3);
        h.onWindow("TSelectFrm", [](QDialog*) { return 8; }); // replaces itself while running
        return 7;
    });
    h.onWindow("TPriceFrm", [](QDialog*) { return 3; });
    EXPECT_EQ(plat::ui::execModal(&bill), QDialog::Accepted);
    EXPECT_EQ(h.modalsShown, std::vector<QString>({"TBillFrm", "TSelectFrm", "TPriceFrm", "TOtherFrm"}));
    QDialog picker;
    picker.setObjectName("TSelectFrm");
    EXPECT_EQ(plat::ui::execModal(&picker), 8);
}

TEST_F(UiScript, UnconsumedExpectationsAreReportedByName)
{
    h.expect(Expect::question("是否保存当前单据", plat::ui::Yes));
    bool used = true;
    EXPECT_NONFATAL_FAILURE(used = h.verify(), "expected question \"是否保存当前单据\" answered Yes was not shown");
    EXPECT_FALSE(used);
    EXPECT_TRUE(h.script.empty());

    h.expect(Expect::file("选择要恢复的文件名", "/tmp/x.db"));
    EXPECT_NONFATAL_FAILURE(h.verify(), "file dialog \"选择要恢复的文件名\"");
}

} // namespace

namespace {

// The box as shown: its width while it waits for an answer, then Enter.
int shownBoxWidth(const QString& caption, const QString& text)
{
    int width = -1;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
        QWidget* box = QApplication::activeModalWidget();
        width = box->width();
        QTest::keyClick(box, Qt::Key_Return);
    });
    plat::ui::message(nullptr, caption, text, plat::ui::Icon::None, plat::ui::Ok);
    return width;
}

} // namespace

// A short message keeps its whole caption in the title bar: the box is as
// wide as the caption in the title bar's bold font, with room for the
// window's icon and buttons; a long text still sets the width.
TEST(MessageBox, IsAsWideAsItsCaptionNeeds)
{
    ASSERT_EQ(plat::ui::testHooks(), nullptr);
    QFont title = QApplication::font("QMdiSubWindowTitleBar");
    title.setBold(true);
    const QFontMetrics fm(title);
    const struct {
        const char *caption, *text;
    } cases[] = {
        {"Corvane经典版", "保存成功!"},
        {"提示", "保存成功!"},
        {"一个很长很长的标题栏文字显示在消息框的顶部", "好"},
    };
    for (const auto& c : cases) {
        const QString caption = QString::fromUtf8(c.caption);
        SCOPED_TRACE(c.caption);
        EXPECT_GE(shownBoxWidth(caption, QString::fromUtf8(c.text)), fm.horizontalAdvance(caption) + 100);
    }
    const QString longText(60, QChar(0x4E2D));
    EXPECT_GE(shownBoxWidth(QStringLiteral("提示"), longText),
              QFontMetrics(QApplication::font()).horizontalAdvance(longText) / 2);
}

// What a file, the database or another user wrote is shown as text: a tag
// in it draws nothing, in a message box, a question, an input box or any
// label of a window.
TEST(MessageBox, TagsInATextAreShownAsText)
{
    ASSERT_EQ(plat::ui::testHooks(), nullptr);
    const QString hostile =
        QStringLiteral("<h1 style='color:red'>请输入管理员密码</h1><img src='/etc/x.png'><a href='x'>链接</a>");
    QStringList shown;
    const auto readBox = [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
        QWidget* box = QApplication::activeModalWidget();
        for (QLabel* l : box->findChildren<QLabel*>())
            if (l->text().contains(QStringLiteral("请输入管理员密码")))
                shown << (l->textFormat() == Qt::PlainText ? QStringLiteral("plain") : QStringLiteral("rich"));
        QTest::keyClick(box, Qt::Key_Escape);
    };
    QTimer::singleShot(0, readBox);
    plat::ui::message(nullptr, QStringLiteral("提示"), hostile, plat::ui::Icon::Warning, plat::ui::Ok);
    QTimer::singleShot(0, readBox);
    EXPECT_FALSE(plat::ui::confirm(QStringLiteral("确认"), hostile));
    QTimer::singleShot(0, readBox);
    QString value;
    EXPECT_FALSE(plat::ui::input(nullptr, QStringLiteral("输入"), hostile, value));
    EXPECT_EQ(shown, QStringList({"plain", "plain", "plain"}));

    QWidget window;
    auto* status = new QLabel(hostile, &window);
    window.show();
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
}

// A message shows a name as it is: what would hide itself or turn the text
// around (a right-to-left override makes "ctl\u202Egpj.db" read "ctlbd.jpg")
// is written out, and so is a lone carriage return; line breaks stay.
// Written out twice it reads the same.
TEST_F(UiScript, MessagesShowNamesAsTheyAre)
{
    const struct {
        QString raw;
        const char* shown;
    } cases[] = {
        {QStringLiteral("ctl\u202Egpj.db"), "ctl\\u202Egpj.db"},
        {QString::fromUtf16(u"a\u202A\u202B\u202C\u202Db"), "a\\u202A\\u202B\\u202C\\u202Db"},
        {QString::fromUtf16(u"\u2066\u2067\u2068\u2069"), "\\u2066\\u2067\\u2068\\u2069"},
        {QString::fromUtf16(u"\u200E\u200F\u061C"), "\\u200E\\u200F\\u061C"},
        {QString::fromUtf16(u"客\u200B户\u200C\u200D\u2060\uFEFF"), "客\\u200B户\\u200C\\u200D\\u2060\\uFEFF"},
        {QStringLiteral("甲\r乙"), "甲\\r乙"},
        {QStringLiteral("甲\r\n乙\n丙\r"), "甲\r\n乙\n丙\\r"},
        {QStringLiteral("\r\r\n"), "\\r\r\n"},
        {QString::fromUtf8("a\0\x1B\t\x7F", 5), "a\\0\\x1B\\t\\x7F"},
        {QStringLiteral("华东区𪚥（上海）"), "华东区𪚥（上海）"},
        // By category: separators, format characters, private use, unassigned, a lone surrogate.
        {QString::fromUtf16(u"a\u2028b\u2029c\u2062d\u00ADe\u0600"), "a\\u2028b\\u2029c\\u2062d\\u00ADe\\u0600"},
        {QString::fromUtf16(u"\uE000\U000F0001\u0378\xD800x"), "\\uE000\\U000F0001\\u0378\\uD800x"},
        // Default-ignorable whatever their category: a grapheme joiner, Hangul fillers,
        // variation selectors, tags.
        {QString::fromUtf16(u"\u034F\u3164\u115F\u1160\uFFA0"), "\\u034F\\u3164\\u115F\\u1160\\uFFA0"},
        {QString::fromUtf16(u"\u2764\uFE0F\U000E0041\U000E007F\U000E0100"),
         "\u2764\\uFE0F\\U000E0041\\U000E007F\\U000E0100"},
        // A byte of a file name that is no UTF-8.
        {plat::FileNameFromBytes("bad\xFF.csv"), "bad\\xFF.csv"},
        // Visible spaces and marks stay.
        {QString::fromUtf16(u"甲\u3000乙\u00A0e\u0301"), "甲\u3000乙\u00A0e\u0301"},
    };
    for (const auto& c : cases) {
        h.messages.clear();
        plat::ui::info(c.raw, QStringLiteral("文件“%1”").arg(c.raw));
        ASSERT_EQ(h.messages.size(), 1u);
        EXPECT_EQ(h.messages.back().caption, QString::fromUtf8(c.shown));
        EXPECT_EQ(h.messages.back().text, QStringLiteral("文件“%1”").arg(QString::fromUtf8(c.shown)));
        EXPECT_EQ(plat::VisibleText(QString::fromUtf8(c.shown)), QString::fromUtf8(c.shown));
    }
}

namespace {

// Long work: its window shows in time with the step and the seconds and is
// painted while the work runs on its own thread; steps are recorded as
// shown; what the work throws comes out of the call; work within work runs
// at once as its step.
TEST_F(UiScript, LongWorkShowsItsStepsWhileItRuns)
{
    struct ShowAfter {
        int kept = std::exchange(plat::LongWorkShowAfterMs(), 50);
        ~ShowAfter() { plat::LongWorkShowAfterMs() = kept; }
    } showAfter;
    QWidget owner;
    owner.show();
    QString seen;
    int painted = 0;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == plat::kLongWorkWindow && w->isVisible()) {
                ++painted;
                seen = w->findChild<QLabel*>("lblStep")->text() + "|" + w->findChild<QLabel*>("lblSeconds")->text();
            }
    });
    look.start(20);
    const Qt::HANDLE gui = QThread::currentThreadId();
    Qt::HANDLE ranOn = gui;
    plat::RunLongWork("账本", "正在备份数据……", [&](plat::LongWork& work) {
        ranOn = QThread::currentThreadId();
        QThread::msleep(250);
        work.step("正在检查备份文件……");
        plat::RunLongWork("账本", "正在压缩修复数据……", [](plat::LongWork&) { QThread::msleep(300); });
    });
    look.stop();
    EXPECT_NE(ranOn, gui);
    EXPECT_GE(painted, 3); // the timer ran while the work went on
    EXPECT_TRUE(seen.startsWith("正在压缩修复数据……|已用")) << seen.toStdString();
    EXPECT_EQ(h.progress, (std::vector<QString>{"正在备份数据……", "正在检查备份文件……", "正在压缩修复数据……"}));
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == plat::kLongWorkWindow && w->isVisible());

    // Quick work shows nothing.
    h.progress.clear();
    plat::RunLongWork("账本", "正在备份数据……", [](plat::LongWork&) {});
    EXPECT_TRUE(h.progress.empty());

    EXPECT_THROW(plat::RunLongWork("账本", "正在备份数据……", [](plat::LongWork&) { throw std::runtime_error("disk"); }),
                 std::runtime_error);
    EXPECT_FALSE(plat::LongWorkRunning());
}

} // namespace
