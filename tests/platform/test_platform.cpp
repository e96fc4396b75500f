#include "../support/fixture.h"
#include "platform/dataset.h"
#include "platform/env.h"
#include "platform/settings.h"
#include "platform/textcodec.h"
#include "platform/ui.h"

#include <QDialog>

namespace {

TEST(Codec, Gbk)
{
    EXPECT_EQ(plat::codec::toGbk(QStringLiteral("苹果A1")),
              QByteArray("\xC6\xBB\xB9\xFB"
                         "A1"));
    EXPECT_EQ(plat::codec::fromGbk(QByteArray("\xC6\xBB\xB9\xFB"
                                              "A1")),
              QStringLiteral("苹果A1"));
    EXPECT_EQ(plat::codec::gbkLength(QStringLiteral("进货单x")), 7);
}

TEST(Dataset, CursorAndBookmarks)
{
    plat::MemDataset ds;
    ds.addField(QStringLiteral("name"), QStringLiteral("名称"));
    ds.addField(QStringLiteral("qty"));
    ds.append({QStringLiteral("a"), 1});
    ds.append({QStringLiteral("b")});
    ds.setValue(QStringLiteral("QTY"), 2.5);
    EXPECT_EQ(ds.field(0).displayLabel, "名称");
    EXPECT_EQ(ds.field(1).displayLabel, "qty");
    QStringList seen;
    for (ds.first(); !ds.eof(); ds.next())
        seen << ds.text(QStringLiteral("name")) + ds.text(QStringLiteral("qty"));
    EXPECT_EQ(seen, QStringList({"a1", "b2.5"}));
    ds.first();
    const auto mark = ds.bookmark();
    ds.next();
    ds.gotoBookmark(mark);
    EXPECT_EQ(ds.text(QStringLiteral("name")), "a");
    EXPECT_FALSE(ds.value(QStringLiteral("missing")).isValid());
}

TEST(UiHooks, RecordAndAnswer)
{
    plat::ui::TestHooks h;
    plat::ui::setTestHooks(&h);
    h.answers.push_back(plat::ui::No);
    EXPECT_FALSE(plat::ui::confirm(QStringLiteral("确认"), QStringLiteral("请确认要退出软件吗？")));
    EXPECT_TRUE(plat::ui::confirm(QStringLiteral("确认"), QStringLiteral("again")));
    ASSERT_EQ(h.messages.size(), 2u);
    EXPECT_EQ(h.messages[0].caption, "确认");
    EXPECT_EQ(h.messages[0].buttons, plat::ui::Yes | plat::ui::No);

    QString v = QStringLiteral("old");
    h.inputs.push_back(QStringLiteral("12.5"));
    h.inputs.push_back(std::nullopt);
    EXPECT_TRUE(plat::ui::input(nullptr, QStringLiteral("请输入成本价"), QStringLiteral("p"), v));
    EXPECT_EQ(v, "12.5");
    EXPECT_FALSE(plat::ui::input(nullptr, QStringLiteral("请输入成本价"), QStringLiteral("p"), v));
    EXPECT_EQ(v, "12.5");

    QDialog d;
    d.setObjectName(QStringLiteral("TLoginFrm"));
    EXPECT_EQ(plat::ui::execModal(&d), QDialog::Rejected);
    h.onModal = [](QDialog* dlg) { return dlg->objectName() == QLatin1String("TLoginFrm") ? 7 : 0; };
    EXPECT_EQ(plat::ui::execModal(&d), 7);
    EXPECT_EQ(h.modalsShown.size(), 2u);

    plat::ui::endProgram(3);
    EXPECT_EQ(h.ended, 1);
    EXPECT_EQ(h.exitCode, 3);
    EXPECT_FALSE(plat::ui::startInstalledProgram({QStringLiteral("gnome-calculator")}));
    h.installedPrograms << QStringLiteral("galculator");
    EXPECT_TRUE(plat::ui::startInstalledProgram({QStringLiteral("gnome-calculator"), QStringLiteral("galculator")}));
    plat::ui::setTestHooks(nullptr);
}

class EnvTest : public TempDirFixture { };

TEST_F(EnvTest, ClockNameFolderAndSettingsCanBeSet)
{
    plat::env::setNow(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(plat::env::todayText(), "2024-01-02");
    EXPECT_EQ(plat::env::nowText(), "2024-01-02 03:04:05");
    EXPECT_EQ(plat::env::stampText(), "20240102030405");
    plat::env::setNow(QDateTime());
    EXPECT_EQ(plat::env::today(), QDate::currentDate());

    plat::env::setComputerName(QStringLiteral("PC-1"));
    EXPECT_EQ(plat::env::computerName(), "PC-1");
    plat::env::setComputerName(QString());

    plat::env::setProgramDir(tmp.path());
    EXPECT_EQ(plat::env::databaseFile(), tmp.path() + "/data/kvrdb.fdb");
    EXPECT_EQ(plat::env::backupDir(), tmp.path() + "/backup/");
    plat::env::setProgramDir(QString());

    plat::settings::setStoreFile(path(QStringLiteral("s.ini")));
    plat::settings::setValue(QStringLiteral("Software\\QelReport\\Options"), QStringLiteral("ShowGrid"), true);
    EXPECT_TRUE(
        plat::settings::value(QStringLiteral("software\\qelreport\\options"), QStringLiteral("showgrid")).toBool());
    EXPECT_FALSE(plat::settings::value(QStringLiteral("x"), QStringLiteral("y"), false).toBool());
    plat::settings::setStoreFile(QString());
}

} // namespace
