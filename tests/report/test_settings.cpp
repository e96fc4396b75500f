// Report library settings: the ini file beside the program, the settings
// store key and the message boxes.
#include "../support/fixture.h"
#include "platform/env.h"
#include "platform/settings.h"
#include "report/common/qelsettings.h"
#include "report/common/qelutils.h"

#include <QFile>

namespace {

// Checks what is read from the ini file in the program directory, how keyed settings are stored,
// and which message boxes the helpers show. The fixture points the program directory and the
// settings store into a temporary directory and sends message boxes to its own hooks. The values
// behind QelSysWords outlive a change of the ini file, so a test first writes the file, then calls
// QelResetSysWords, and only then reads them.
class QelSettingsTest : public TempDirFixture {
protected:
    void SetUp() override
    {
        // The base class goes first because the paths below are built from tmp.
        TempDirFixture::SetUp();
        plat::env::setProgramDir(tmp.path());
        plat::settings::setStoreFile(path(QStringLiteral("store.ini")));
        plat::ui::setTestHooks(&hooks);
        QelResetSysWords();
    }
    void TearDown() override
    {
        // The hooks are a member of this fixture, so the pointer must be withdrawn before the test
        // object is destroyed.
        plat::ui::setTestHooks(nullptr);
        plat::env::setProgramDir(QString());
        plat::settings::setStoreFile(QString());
        QelResetSysWords();
    }
    void writeIni(const QString& name, const QByteArray& text)
    {
        QFile f(path(name));
        // A failed ASSERT leaves only this helper, and the calling test goes on. The file is
        // flushed and closed when f goes out of scope.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    plat::ui::TestHooks hooks;
};

TEST_F(QelSettingsTest, StorageModeFromTheIniFile)
{
    // The three spellings of the file name show that its case does not matter. Store keeps the
    // text as written, "FILE" included, while StoreInFiles ignores case. An ini without a Store
    // entry gives "file", but no ini at all gives "mem".
    struct Case {
        const char* file; // nullptr: no file
        const char* text;
        const char* store;
        bool inFiles;
    } cases[] = {
        {nullptr, "", "mem", false},
        {"QelReport.ini", "[WorkDir]\nDir=/tmp/x\n", "file", true},
        {"qelreport.ini", "[Prepare]\nStore=FILE\n", "FILE", true},
        {"QELREPORT.INI", "[prepare]\nstore=memory\n", "memory", false},
    };
    for (const Case& c : cases) {
        // The previous case's ini has to go, or two spellings could lie side by side where file
        // names are case-sensitive. The settings store shares the directory and stays.
        for (const QString& old : QDir(tmp.path()).entryList({QStringLiteral("*.ini"), QStringLiteral("*.INI")}))
            if (old != QLatin1String("store.ini")) QFile::remove(path(old));
        if (c.file) writeIni(QString::fromLatin1(c.file), c.text);
        QelResetSysWords();
        EXPECT_EQ(QelSysWords().Store, QString::fromLatin1(c.store)) << c.text;
        EXPECT_EQ(QelSysWords().StoreInFiles(), c.inFiles) << c.text;
    }
    writeIni(QStringLiteral("QelReport.ini"), "[WorkDir]\nDir=/tmp/x\n");
    QelResetSysWords();
    EXPECT_EQ(QelSysWords().WorkDir, QStringLiteral("/tmp/x"));
    EXPECT_EQ(GetTitle(), QString::fromUtf8("Zelquin软件打印设计器"));
}

TEST_F(QelSettingsTest, SettingsStoreKey)
{
    QelRegSetValue(QStringLiteral("Form\\TQelDesignForm"), QStringLiteral("Width"), 800);
    // Written in one case and read in another: neither the key nor the value name is
    // case-sensitive.
    EXPECT_EQ(QelRegValue(QStringLiteral("form\\tqeldesignform"), QStringLiteral("WIDTH")).toInt(), 800);
    // The same value read past the helper shows the prefix that it puts before the key.
    EXPECT_EQ(
        plat::settings::value(QStringLiteral("Software\\QelReport\\Form\\TQelDesignForm"), QStringLiteral("Width"))
            .toInt(),
        800);
    // Nothing has written GridSizeX to this test's store, so the 8 is the caller's default.
    EXPECT_EQ(QelRegValue(QStringLiteral("Options"), QStringLiteral("GridSizeX"), 8).toInt(), 8);
}

TEST(QelHelpers, IIfVariantGivesACopyOfOneBranch)
{
    const QVariant yes(QStringLiteral("是")), no(12);
    EXPECT_EQ(IIfVariant(true, yes, no), yes);
    EXPECT_EQ(IIfVariant(false, yes, no), no);
    // An invalid QVariant is passed on as it is, not replaced by the other branch.
    EXPECT_FALSE(IIfVariant(false, yes, QVariant()).isValid());
}

TEST_F(QelSettingsTest, MessageBoxes)
{
    using namespace plat::ui;
    // The answers are queued before the calls and used in the order of the questions.
    hooks.expect(Expect::question(QStringLiteral("q1"), Yes));
    hooks.expect(Expect::question(QStringLiteral("q2"), No));
    hooks.expect(Expect::question(QStringLiteral("q3"), Cancel));
    hooks.expect(Expect::question(QStringLiteral("q4"), No));
    EXPECT_TRUE(MsgConfirm(QStringLiteral("q1")));
    EXPECT_FALSE(MsgYesNo(QStringLiteral("q2")));
    // Cancel gives 0 and No gives 2, so the result can't be used as a plain yes or no.
    EXPECT_EQ(MsgYesNoCancel(QStringLiteral("q3")), 0);
    EXPECT_EQ(MsgYesNoCancel(QStringLiteral("q4")), 2);
    MsgWarning(QStringLiteral("w"));
    MsgInfo(QStringLiteral("i"));
    EXPECT_TRUE(hooks.verify());
    // Four questions and two notices. This is an ASSERT because the loop below indexes six
    // entries.
    ASSERT_EQ(hooks.messages.size(), 6u);
    struct Shown {
        const char* caption;
        Icon icon;
        int buttons;
    } shown[] = {{"操作确认", Icon::Question, Yes | No},
                 {"操作确认", Icon::Question, Yes | No},
                 {"操作确认", Icon::Question, Yes | No | Cancel},
                 {"操作确认", Icon::Question, Yes | No | Cancel},
                 {"提示", Icon::Warning, Ok},
                 {"信息", Icon::Information, Ok}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(hooks.messages[i].caption, QString::fromUtf8(shown[i].caption)) << i;
        EXPECT_EQ(hooks.messages[i].icon, shown[i].icon) << i;
        EXPECT_EQ(hooks.messages[i].buttons, shown[i].buttons) << i;
    }
}

} // namespace
