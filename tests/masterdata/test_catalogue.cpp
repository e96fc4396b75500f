// The catalogue mould over the five trees: codes, limits, the unique pair,
// soft delete, search, and the differences of each catalogue.
#include "../support/fixture.h"
#include "common/billtypes.h"
#include "masterdata/catalogue.h"
#include "masterdata/treecode.h"
#include "platform/stringgrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <thread>

using plat::ui::Expect;

namespace {

// Drives the catalogue windows against the test database with scripted dialogs. A test writes rows
// with row(), opens a list with open(), scripts the modal editor with editorSaves() or
// hooks.onWindow, then acts on the list and checks both the grid and the stored rows. Handlers and
// expected questions must be in place before the list call, because the dialogs run inside that
// call. captions and proposed gather one entry per scripted showing and are not cleared within a
// test, so tests address them by index or by the last one.
class Catalogue : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        // Runs before a window opens; with two decimals, a typed price of 3.456 is stored as 3.46
        // in the classify test.
        MainFrm->LoadSysData(); // two price decimals
    }
    // Writes only the row itself and leaves the parent's counters alone, so tests set sonsum and
    // soncount of the parent with an update of their own. The table name goes into the text
    // because SQL cannot bind a name; the values are bound.
    void row(const char* table, const QString& id, const QString& par, int sonsum, int soncount, const QString& code,
             const QString& name)
    {
        db().exec(QStringLiteral("insert into %1(typeid, parid, sonsum, soncount, usercode, fullname) "
                                 "values(?, ?, ?, ?, ?, ?)")
                      .arg(QLatin1String(table)),
                  {id, par, sonsum, soncount, code, name});
    }
    // Gives the result as text, so a test can join several columns in SQL and compare them at
    // once, as in "3/4".
    QString value(const QString& sql, const plat::Params& p = {}) { return db().scalar(sql, p).toString(); }
    std::unique_ptr<TCatalogueListFrm> open(const CatalogueDesc& d, const QString& folder = QString())
    {
        auto l = std::make_unique<TCatalogueListFrm>(d);
        // Set before FormShow, so that the first load is already in that folder; an empty folder
        // keeps the window's own starting point.
        if (!folder.isEmpty()) l->CurParId = folder;
        l->FormShow();
        return l;
    }
    // The editor is answered by filling the given fields and saving once
    // per entry; each entry maps a column to its text.
    // With `once`, later showings only record their caption and proposal.
    void editorSaves(const QString& window, std::vector<std::map<QString, QString>> saves, bool once = false)
    {
        // The count is shared through a pointer because the handler outlives this call and its
        // lambda cannot change its own copies. With once, the first showing sees 0 and saves; the
        // second sees 1, records its caption and proposal, and is rejected.
        auto shown = std::make_shared<int>(0);
        hooks.onWindow(window, [this, saves, once, shown](QDialog* d) {
            auto* e = static_cast<TCatalogueEditFrm*>(d);
            e->FormShow();
            captions << e->windowTitle();
            // Read before the entries are filled in, so it holds the code offered on opening, not
            // the ones offered after later saves.
            proposed << e->Field("usercode");
            if (once && (*shown)++ > 0) return int(QDialog::Rejected);
            for (const auto& s : saves) {
                // Sets only the columns named in the entry; the others keep what the editor left
                // there after the save before, which is how tests observe proposed codes and
                // carried-over values. The map runs in key order, so "fullname" is set before
                // "usercode" however the test writes them.
                for (const auto& [col, text] : s)
                    e->SetField(col, text);
                e->Save();
                // A save can close the editor, and the remaining entries must then not be saved
                // into a closed window.
                if (e->Closed) break;
            }
            return int(QDialog::Accepted);
        });
    }
    QStringList column(TCatalogueListFrm& l, int col)
    {
        QStringList out;
        // Row 0 holds the headings. An empty list still gives blank entries, since the grid keeps
        // blank data rows.
        for (int r = 1; r < l.sg->rowCount(); ++r)
            out << l.sg->cell(col, r);
        return out;
    }
    // Selects the row whose name column holds `name`.
    void pick(TCatalogueListFrm& l, const QString& name)
    {
        // Takes the first match from the top, so of two rows with the same name the upper one is
        // selected.
        for (int r = 1; r < l.sg->rowCount(); ++r)
            if (l.sg->cell(2, r) == name) {
                l.SelectRow(r);
                return;
            }
        // Not fatal: the test goes on with the selection it had before.
        ADD_FAILURE() << "no row " << name.toStdString();
    }
    QStringList captions, proposed;
};

TEST(TreeCode, NextUserCodeAndChildCodes)
{
    // The width is kept: "0009" carries to "0010", while "99" has no room for a third digit and
    // wraps to "00". Anything but plain ASCII digits gives an empty code, including a sign, a
    // decimal point and the full-width seven.
    const std::vector<std::pair<QString, QString>> cases = {{"001", "002"}, {"0005", "0006"}, {"0009", "0010"},
                                                            {"99", "00"},   {"A1", ""},       {"", ""},
                                                            {"1.5", ""},    {"-3", ""},       {"７", ""}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(treecode::NextUserCode(in), out) << in.toStdString();
    // A child code is the parent's code plus the child number in five digits: child 12 of "00003"
    // is "0000300012". The root "00000" adds no prefix, so its first child is just "00001".
    EXPECT_EQ(treecode::ChildCode("00000", 1), "00001");
    EXPECT_EQ(treecode::ChildCode("00003", 12), "0000300012");
    // The text is wrapped in % for a "contains" match, and its own %, _ and backslash each get a
    // backslash in front so that they match literally.
    EXPECT_EQ(treecode::LikeContains("5%_\\"), "%5\\%\\_\\\\%");
}

TEST_F(Catalogue, CodesFollowTheCounterAfterDeletions)
{
    auto l = open(GoodsCatalogue());
    // One showing with three saves, as the editor stays open for the next new record. The second
    // and third entries name no user code and so save with whatever the editor proposes.
    editorSaves("TPtypeEditFrm",
                {{{"fullname", "甲"}, {"usercode", "0005"}}, {{"fullname", "乙"}}, {{"fullname", "丙"}}});
    l->NewRecord();
    EXPECT_EQ(captions.value(0), "商品信息－新增");
    // Column 13 of the grid carries the typeid.
    EXPECT_EQ(column(*l, 13), QStringList({"00001", "00002", "00003"}));
    EXPECT_EQ(column(*l, 1), QStringList({"0005", "0006", "0007"})); // proposed after each save
    // sonsum counts the live children and soncount the child numbers handed out so far; they part
    // ways after the first deletion.
    EXPECT_EQ(value("select sonsum||'/'||soncount from b_ptype where typeid='00000'"), "3/3");

    pick(*l, "丙");
    // Queued before the call, because Delete asks its question while it runs.
    hooks.expect(Expect::question("确定要删除【丙】吗？", plat::ui::Yes));
    l->Delete();
    EXPECT_TRUE(hooks.shown("【丙】 删除成功!"));
    EXPECT_EQ(value("select deleted from b_ptype where typeid='00003'"), "1"); // soft delete

    editorSaves("TPtypeEditFrm", {{{"fullname", "丁"}}});
    l->SelectRow(2);
    l->NewRecord();
    EXPECT_EQ(proposed.last(), "0007"); // from the selected row's user code
    // 00003 is not used again. The deletion took sonsum from 3 to 2 and left soncount at 3, so the
    // new child gets number 4 and the root ends at "3/4".
    EXPECT_EQ(column(*l, 13), QStringList({"00001", "00002", "00004"}));
    EXPECT_EQ(value("select sonsum||'/'||soncount from b_ptype where typeid='00000'"), "3/4");
    // The test never sets pycode; it is derived from the name, here D for 丁 (ding).
    EXPECT_EQ(value("select pycode from b_ptype where typeid='00004'"), "D");
}

TEST_F(Catalogue, ClassifyDeletesAndTheFolderBecomesALeafAgain)
{
    row("b_ptype", "00001", "00000", 0, 0, "A", "饮料");
    db().exec("update b_ptype set sonsum=1, soncount=1 where typeid='00000'");
    auto l = open(GoodsCatalogue());
    // Classify: the first child, then the editor opens again for the next one.
    editorSaves("TPtypeEditFrm", {{{"fullname", "可乐"}, {"saleprice1", "3.456"}}});
    l->SelectRow(1);
    l->Classify();
    EXPECT_EQ(captions.value(0), "商品信息－分类【饮料】");
    // The first child's proposal is the classified row's own user code with 01 added: "A" gives
    // "A01".
    EXPECT_EQ(proposed.value(0), "A01");
    EXPECT_EQ(captions.value(1), "商品信息－新增");
    EXPECT_EQ(l->CurParId, "00001");
    EXPECT_EQ(value("select saleprice1 from b_ptype where typeid='0000100001'"), "3.46"); // formatted
    // The same handler answers the second showing too, so another 可乐 is saved as 0000100002. The
    // two share a name but not a user code, so the unique pair does not refuse the second.
    EXPECT_EQ(value("select saleprice1 from b_ptype where typeid='0000100002'"), "3.46");
    EXPECT_EQ(l->LblPath->text(), "当前路径：\\全部商品\\饮料\\");

    // Delete both children: the folder is a leaf again and the list moves up.
    for (const char* name : {"可乐", "可乐"}) {
        // Both children bear this name; the first round takes the upper one and the second round
        // the one that is left.
        pick(*l, QString::fromUtf8(name));
        hooks.expect(Expect::question("确定要删除", plat::ui::Yes));
        l->Delete();
    }
    EXPECT_EQ(l->CurParId, "00000");
    EXPECT_EQ(column(*l, 0), QStringList({"1"}));
    // sonsum 0 makes the row a leaf again and drops its folder marker, while soncount stays at 2,
    // so the numbers of the deleted children remain taken.
    EXPECT_EQ(value("select sonsum||'/'||soncount from b_ptype where typeid='00001'"), "0/2");

    // A folder cannot be deleted; No ends before any test.
    row("b_ptype", "0000100003", "00001", 0, 0, "A03", "雪碧");
    // Brings the counters in line with the row just written by hand; the list shows the folder
    // marker again because sonsum is above 0.
    db().exec("update b_ptype set sonsum=1, soncount=3 where typeid='00001'");
    l->LoadLevel("00000");
    EXPECT_EQ(column(*l, 0), QStringList({"1...↘"}));
    hooks.expect(Expect::question("确定要删除【饮料】吗？", plat::ui::No));
    l->Delete();
    hooks.expect(Expect::question("确定要删除【饮料】吗？", plat::ui::Yes));
    l->Delete();
    EXPECT_TRUE(hooks.shown("你所有删除的信息是一个类别，不能删除！"));
    // Classify on a folder opens it.
    l->SelectRow(1);
    l->Classify();
    EXPECT_EQ(l->CurParId, "00001");
}

TEST_F(Catalogue, FiveLevelsAtMost)
{
    // Each level takes five characters, so 20 characters are level four and 25 are level five, the
    // deepest allowed.
    const QString c20 = "00001000010000100001";
    const QString c25 = c20 + "00001";
    row("b_ptype", "00001", "00000", 1, 1, "", "一");
    row("b_ptype", "0000100001", "00001", 1, 1, "", "二");
    row("b_ptype", "000010000100001", "0000100001", 1, 1, "", "三");
    row("b_ptype", c20, "000010000100001", 1, 1, "", "四");
    row("b_ptype", c25, c20, 0, 0, "", "五");
    auto l = open(GoodsCatalogue());
    l->LoadLevel(c20);
    l->SelectRow(1);
    l->Classify();
    EXPECT_TRUE(hooks.shown("系统最多允许分5个级别！"));
    // The refusal comes before the editor is opened.
    EXPECT_TRUE(hooks.modalsShown.empty());

    db().exec("delete from b_ptype where typeid=?", {c25});
    // Puts the level-four row back to a leaf that never had children, so its next child gets
    // number 1 and its code is c25 again.
    db().exec("update b_ptype set sonsum=0, soncount=0 where typeid=?", {c20});
    l->LoadLevel("000010000100001");
    editorSaves("TPtypeEditFrm", {{{"fullname", "五"}}});
    l->SelectRow(1);
    l->Classify();
    EXPECT_EQ(value("select count(*) from b_ptype where typeid=?", {c25}), "1");
}

TEST_F(Catalogue, UniquePairAmongLiveRows)
{
    row("b_ptype", "00001", "00000", 0, 0, "A1", "可乐");
    row("b_ptype", "00002", "00000", 0, 0, "B1", "雪碧");
    db().exec("update b_ptype set deleted=1 where typeid='00002'");
    // One live child out of two numbers given out, so the next row added gets typeid 00003.
    db().exec("update b_ptype set sonsum=1, soncount=2 where typeid='00000'");
    auto l = open(GoodsCatalogue());
    // The trailing space in the first entry does not make the name a different one. The refused
    // save leaves the editor open, and the next entry overwrites its fields.
    editorSaves("TPtypeEditFrm",
                {{{"fullname", "可乐 "}, {"usercode", "A1"}}, // live pair: refused
                 {{"fullname", "雪碧"}, {"usercode", "B1"}},  // deleted pair: accepted
                 {{"fullname", "可乐"}, {"usercode", ""}}});  // other code: accepted
    l->NewRecord();
    EXPECT_TRUE(hooks.shown("发现重复的商品名称和商品编号!"));
    EXPECT_EQ(column(*l, 2), QStringList({"可乐", "雪碧", "可乐"}));

    // Modify: the row's own pair does not count, another live row's does.
    editorSaves("TPtypeEditFrm", {{{"comment", "新"}}});
    // This finds the new row 00003; the deleted 雪碧, 00002, is not listed.
    pick(*l, "雪碧");
    l->Modify();
    EXPECT_EQ(captions.last(), "商品信息－修改");
    EXPECT_EQ(value("select comment from b_ptype where typeid='00003'"), "新");
    // The duplicate notice was already shown earlier in this test; without clearing, the check
    // below would pass on the old one.
    hooks.messages.clear();
    editorSaves("TPtypeEditFrm", {{{"usercode", "A1"}, {"fullname", "可乐"}}});
    pick(*l, "雪碧");
    l->Modify();
    EXPECT_TRUE(hooks.shown("发现重复的商品名称和商品编号!"));
    EXPECT_EQ(value("select usercode from b_ptype where typeid='00003'"), "B1");

    // An empty name and a caption of no known mode.
    TCatalogueEditFrm e(GoodsCatalogue());
    // The name is tested before the mode. Only once a name is filled in does Save reach the
    // caption, which here is still the design one and matches no mode.
    e.Save();
    EXPECT_TRUE(hooks.shown("商品名称不能为空!"));
    e.SetField("fullname", "x");
    e.Save();
    // Stops the test here if no message came, since the next lines go through the pointer.
    ASSERT_TRUE(hooks.last());
    EXPECT_EQ(hooks.last()->text, "无保存类型");
    EXPECT_EQ(hooks.last()->caption, "错误");
}

TEST_F(Catalogue, ItemsInUseAreNeitherDeletedNorClassified)
{
    row("b_ptype", "00001", "00000", 0, 0, "A1", "可乐");
    db().exec("update b_ptype set sonsum=1, soncount=1 where typeid='00000'");
    // A single bill line naming the goods is enough to count as used.
    db().exec("insert into inout(billid, ptypeid, ktypeid, qty) values(1, '00001', '00001', 1)");
    auto l = open(GoodsCatalogue());
    l->SelectRow(1);
    l->Classify();
    EXPECT_TRUE(hooks.shown("该商品已经使用，不能分类！"));
    hooks.expect(Expect::question("确定要删除", plat::ui::Yes));
    l->Delete();
    EXPECT_TRUE(hooks.shown("该商品已经被使用，不能删除!"));
    // "0/1" shows that a refused delete changes neither the row's flag nor the parent's count of
    // live children.
    EXPECT_EQ(value("select deleted||'/'||(select sonsum from b_ptype where typeid='00000') from b_ptype where "
                    "typeid='00001'"),
              "0/1");

    // The editor's own usage test in classify mode.
    TCatalogueEditFrm e(GoodsCatalogue());
    // Save reads its mode from the window caption, so setting the caption puts the editor into
    // classify mode without going through the list, whose own test would have stopped earlier.
    // EditTypeId then names the row to be classified.
    e.setWindowTitle("商品信息－分类【可乐】");
    e.EditTypeId = "00001";
    e.SetField("fullname", "小瓶");
    e.Save();
    EXPECT_EQ(hooks.last()->text, "要分类的商品信息已经使用，不能分类！");
    EXPECT_EQ(value("select count(*) from b_ptype where parid='00001'"), "0");
}

TEST_F(Catalogue, ParentGoneClosesTheEditor)
{
    TCatalogueEditFrm e(GoodsCatalogue());
    e.setWindowTitle("商品信息－新增");
    // In new mode this is the parent to add under, and no such row exists.
    e.EditTypeId = "00009";
    e.SetField("fullname", "孤儿");
    // Cleared first, so that the check below proves Save set it.
    MainFrm->DataChanged = false;
    e.Save();
    EXPECT_EQ(hooks.last()->text, "商品信息已经被其它用户更改，请重新添加！!");
    EXPECT_EQ(hooks.last()->caption, "保存失败");
    EXPECT_TRUE(e.Closed);
    EXPECT_TRUE(MainFrm->DataChanged);
    // The one row is the root: nothing was inserted.
    EXPECT_EQ(value("select count(*) from b_ptype"), "1");
}

TEST_F(Catalogue, TwoConnectionsAddingChildrenGetDifferentCodes)
{
    const QString file = db().path();
    // Each thread opens its own connection to the same file, so only the database can keep the
    // codes apart. A failed ASSERT merely leaves this lambda, not the test; the missing codes then
    // show up in the totals below.
    auto worker = [file](const QString& who, QStringList* codes) {
        plat::Database c;
        ASSERT_TRUE(c.open(file));
        for (int i = 0; i < 40; ++i) {
            treecode::NewChild n{
                "b_ktype", "00000", {"fullname"}, {who + QString::number(i)}, "", who + QString::number(i)};
            QString code;
            ASSERT_EQ(treecode::AddChild(c, n, &code), treecode::AddResult::Added);
            *codes << code;
        }
    };
    // Each thread fills its own list, and the lists are read only after both joins, so they need
    // no lock.
    QStringList a, b;
    std::thread t1(worker, QStringLiteral("a"), &a);
    std::thread t2(worker, QStringLiteral("b"), &b);
    t1.join();
    t2.join();
    QStringList all = a + b;
    all.removeDuplicates();
    // Two threads with 40 rows each: a code given out twice would be removed as a duplicate and
    // leave fewer than 80.
    EXPECT_EQ(all.size(), 80);
    // A lost update of the counters would leave either of them below 80.
    EXPECT_EQ(value("select sonsum||'/'||soncount from b_ktype where typeid='00000'"), "80/80");
}

TEST_F(Catalogue, ViewsAndNavigation)
{
    row("b_ptype", "00001", "00000", 1, 1, "A", "饮料");
    row("b_ptype", "0000100001", "00001", 0, 0, "A01", "可乐");
    row("b_ptype", "00002", "00000", 0, 0, "B", "毛巾");
    db().exec("update b_ptype set sonsum=2, soncount=2 where typeid='00000'");
    auto l = open(GoodsCatalogue());
    EXPECT_EQ(column(*l, 0), QStringList({"1...↘", "2"}));
    EXPECT_EQ(l->LblPath->text(), "当前路径：\\全部商品\\");
    l->SelectRow(1);
    l->LevelDown();
    EXPECT_EQ(l->CurParId, "00001");
    EXPECT_EQ(column(*l, 2), QStringList({"可乐"}));
    l->EscapePressed(); // one level up
    EXPECT_EQ(l->CurParId, "00000");

    l->ToggleView();
    // The button names the view it switches to: "分组" while the flat list is shown, "列表" while the
    // groups are.
    EXPECT_EQ(l->BtnList->text(), "分组&L");
    EXPECT_FALSE(l->btnSort->isEnabled());
    EXPECT_EQ(column(*l, 2), QStringList({"可乐", "毛巾"})); // leaves only
    l->LevelUp();                                            // nothing in the flat view
    EXPECT_TRUE(hooks.messages.empty());
    // No entries: the editor opens, is recorded and closes without a save.
    editorSaves("TPtypeEditFrm", {});
    l->SelectRow(2);
    l->LevelDown(); // a leaf that never had children opens the editor in the flat view
    EXPECT_EQ(hooks.modalsShown.size(), 1u);
    l->ToggleView();
    EXPECT_EQ(l->BtnList->text(), "列表&L");

    // Sorting keeps the folder marker with its row.
    l->SortBy(2);
    EXPECT_EQ(column(*l, 2), QStringList({"毛巾", "饮料"}));
    // The numbers are given anew from the top, and the arrow follows 饮料 to row 2.
    EXPECT_EQ(column(*l, 0), QStringList({"1", "2...↘"}));

    // An empty top level: blank rows; up finds no parent.
    db().exec("update b_ptype set deleted=1 where typeid<>'00000'");
    l->LoadLevel("00000");
    EXPECT_EQ(column(*l, 2), QStringList({"", ""}));
    l->LevelUp();
    EXPECT_TRUE(hooks.shown("没有找见父值!"));
}

TEST_F(Catalogue, GoodsSearchIsLiteral)
{
    row("b_ptype", "00001", "00000", 0, 0, "A1", "绿茶 50%");
    row("b_ptype", "00002", "00000", 0, 0, "A2", "绿茶 500");
    row("b_ptype", "00003", "00000", 0, 0, "A3", "红茶");
    db().exec("update b_ptype set saleprice2=12.5, barcode='690' where typeid='00003'");
    TCatalogueSearchFrm s(GoodsCatalogue());
    EXPECT_EQ(s.CbSortType->currentText(), "商品编号");
    s.CbSortType->setCurrentText("商品名称");
    s.EdtSearch->setText("50%");
    s.RunSearch();
    // "绿茶 500" would turn up as well if the % acted as a wildcard; the blank second row shows that
    // it did not.
    EXPECT_EQ(s.sg->cell(2, 1), "绿茶 50%");
    EXPECT_EQ(s.sg->cell(2, 2), "");
    EXPECT_EQ(s.sg->cell(7, 1), "0"); // prices as stored

    s.CbSortType->setCurrentText("预设售价2");
    s.EdtSearch->setText("12.50");
    s.RunSearch();
    // The typed price is turned into a number and written back in its plain form, so "12.50" finds
    // the stored 12.5.
    EXPECT_EQ(s.EdtSearch->text(), "12.5");
    EXPECT_EQ(s.sg->cell(2, 1), "红茶");
    s.EdtSearch->setText("abc");
    s.RunSearch();
    EXPECT_TRUE(hooks.shown("按价格查询必须输入数值型的内容!"));
    s.EdtSearch->setText("");
    s.RunSearch(); // empty searches for 0
    EXPECT_EQ(s.EdtSearch->text(), "0");
    // The two green teas have no price set and count as 0, so both are found, the second of them
    // in row 2.
    EXPECT_EQ(s.sg->cell(2, 2), "绿茶 500");

    s.CbSortType->setCurrentText("商品条码");
    s.EdtSearch->setText("69");
    // A barcode must match as a whole: 690 is stored, and 69 finds nothing.
    s.RunSearch();
    EXPECT_TRUE(hooks.shown("没有找到【商品条码】包含【69】的数据"));
}

// ------------------------------------------------------------------ partners

TEST_F(Catalogue, PartnersDiffer)
{
    row("b_btype", "00001", "00000", 1, 1, "K", "客户");
    row("b_btype", "0000100001", "00001", 0, 0, "K01", "华东商行");
    db().exec("update b_btype set sonsum=1, soncount=1 where typeid='00000'");
    auto l = open(PartnerCatalogue());
    EXPECT_EQ(l->windowTitle(), "往来单位信息");
    l->SelectRow(1);
    l->LevelDown();
    EXPECT_EQ(l->CurParId, "00001");
    l->ToggleView(); // flat list of the whole tree
    EXPECT_EQ(l->BtnList->text(), "分组");
    EXPECT_EQ(column(*l, 2), QStringList({"华东商行"}));
    l->SelectRow(1);
    l->LevelDown(); // soncount 0: nothing, in both views
    EXPECT_TRUE(hooks.modalsShown.empty());
    l->ToggleView();
    // Switching back to groups starts at the top, not in folder 00001 where the flat view was
    // entered.
    EXPECT_EQ(l->CurParId, "00000");

    // Used on a bill: refused both ways.
    db().exec("insert into billindex(billid, btypeid) values(1, '0000100001')");
    l->LoadLevel("00001");
    // No row is selected by hand: after the load, the folder's only row is the current one.
    l->Classify();
    EXPECT_TRUE(hooks.shown("该单位已经使用，不能分类！"));
    hooks.expect(Expect::question("确定要删除【华东商行】吗？", plat::ui::Yes));
    l->Delete();
    EXPECT_TRUE(hooks.shown("该单位已经被使用，不能删除!"));

    // Up falls back to the top without a message when the parent is gone.
    db().exec("update b_btype set deleted=1 where typeid='00001'");
    // Emptied so that the next check speaks for LevelUp alone.
    hooks.messages.clear();
    l->LevelUp();
    EXPECT_TRUE(hooks.messages.empty());
    EXPECT_EQ(l->CurParId, "00000");
}

TEST_F(Catalogue, PartnerSearchIsExactAndDeletesLowerTheFolder)
{
    row("b_btype", "00001", "00000", 2, 2, "K", "客户");
    row("b_btype", "0000100001", "00001", 0, 0, "K01", "华东商行");
    row("b_btype", "0000100002", "00001", 0, 0, "K02", "华东'商行");
    TCatalogueSearchFrm s(PartnerCatalogue());
    EXPECT_EQ(s.sg->colCount(), 10);
    s.CbSortType->setCurrentText("单位名称");
    s.EdtSearch->setText("华东");
    // Partners are matched on the whole name, so a part that both names share finds neither.
    s.RunSearch();
    EXPECT_TRUE(hooks.shown("没有找到【单位名称】包含【华东】的数据"));
    // The quote is an ordinary character of the name and must not end the SQL text.
    s.EdtSearch->setText("华东'商行");
    s.RunSearch();
    EXPECT_EQ(s.sg->rowCount(), 2);
    EXPECT_EQ(s.sg->cell(kColTypeId, 1), "0000100002"); // kept beyond the shown columns
    // Delete acts on the current row, and takes the typeid from the column beyond the visible
    // ones.
    s.sg->setCurrentCell(1, 1);
    hooks.expect(Expect::question("确定要删除", plat::ui::Yes));
    s.Delete();
    // Deleting from the search window keeps the folder's count as well: two live children become
    // one.
    EXPECT_EQ(value("select sonsum from b_btype where typeid='00001'"), "1");
}

// ------------------------------------------------------------------ employees

TEST_F(Catalogue, EmployeesKeepSexAndBirthdayBetweenSaves)
{
    auto l = open(EmployeeCatalogue());
    EXPECT_EQ(l->LblPath->text(), "当前路径：\\全部职员\\");
    EXPECT_TRUE(column(*l, 2) == QStringList({""})); // the administrator's root is not listed
    // The second entry gives only a name; sex and birthday stay from the first save, and the user
    // code moves on from 01 to 02.
    editorSaves("TEtypeEditFrm",
                {{{"fullname", "张三"}, {"usercode", "01"}, {"sex", "女"}, {"birthday", "1990-05-06"}},
                 {{"fullname", "李四"}}});
    l->NewRecord();
    EXPECT_EQ(value("select group_concat(fullname||sex||birthday, ';') from b_employee where typeid<>'00000'"),
              "张三女1990-05-06;李四女1990-05-06");
    EXPECT_EQ(value("select usercode from b_employee where fullname='李四'"), "02");

    // A bad birthday stops before the editor.
    db().exec("update b_employee set birthday='x' where fullname='李四'");
    l->LoadLevel("00000");
    pick(*l, "李四");
    // NewRecord has already shown one editor, which would spoil the check that Modify shows none.
    hooks.modalsShown.clear();
    EXPECT_THROW(l->Modify(), ConversionError);
    EXPECT_TRUE(hooks.modalsShown.empty());

    // An employee with a user account is in use.
    db().exec("insert into loginuser(etypeid, password, \"right\", sysid) values('00001', '', '', 0)");
    pick(*l, "张三");
    l->Classify();
    EXPECT_TRUE(hooks.shown("该信息已经使用，不能分类！"));
    hooks.expect(Expect::question("确定要删除", plat::ui::Yes));
    l->Delete();
    EXPECT_TRUE(hooks.shown("该职员已经被使用，不能删除!"));
}

// ------------------------------------------------------------------ warehouses

TEST_F(Catalogue, WarehouseEditorClearsOnShowAndIgnoresUnknownModes)
{
    row("b_ktype", "00001", "00000", 0, 0, "07", "一号库");
    db().exec("update b_ktype set sonsum=1, soncount=1 where typeid='00000'");
    auto l = open(WarehouseCatalogue());
    EXPECT_EQ(l->windowTitle(), "仓库信息列表");
    QString shownName = "?";
    // Written by hand instead of with editorSaves, because the leftover text must be in the field
    // before FormShow runs. The captures are references to locals, so the handler may only be used
    // within this test.
    hooks.onWindow("TktypeEditFrm", [&](QDialog* d) {
        auto* e = static_cast<TCatalogueEditFrm*>(d);
        e->SetField("fullname", "残留");
        e->FormShow();
        shownName = e->Field("fullname");
        proposed << e->Field("usercode");
        return int(QDialog::Rejected);
    });
    l->SelectRow(1);
    l->NewRecord();
    EXPECT_EQ(proposed.value(0), "08");
    EXPECT_EQ(shownName, "");

    TCatalogueEditFrm e(WarehouseCatalogue());
    e.SetField("fullname", "二号库");
    // The goods editor reports "无保存类型" in the same situation; this one stays silent.
    e.Save(); // design caption: nothing at all
    EXPECT_TRUE(hooks.messages.empty());

    // A stock row is enough to make a warehouse count as used, even without a bill.
    db().exec("insert into goodsstocks(ktypeid, ptypeid, qty) values('00001', '00001', 1)");
    hooks.expect(Expect::question("确定要删除", plat::ui::Yes));
    l->Delete();
    EXPECT_TRUE(hooks.shown("该仓库已经被使用，不能删除!"));
}

// A duplicate refused in the warehouse editor leaves the focus in the field
// the clerk saved from, new or modified.
TEST_F(Catalogue, WarehouseDuplicateKeepsTheFocusWhereItWas)
{
    row("b_ktype", "00001", "00000", 0, 0, "07", "一号库");
    row("b_ktype", "00002", "00000", 0, 0, "08", "二号库");
    db().exec("update b_ktype set sonsum=2, soncount=2 where typeid='00000'");
    auto l = open(WarehouseCatalogue());
    for (const char* field : {"usercode", "fullname", "comment"})
        for (bool modify : {false, true}) {
            SCOPED_TRACE(std::string(field) + (modify ? " modify" : " new"));
            // Set anew in each of the six rounds, three fields in two modes, since it refers to
            // that round's field.
            hooks.onWindow("TktypeEditFrm", [&](QDialog* d) {
                auto* e = static_cast<TCatalogueEditFrm*>(d);
                ShowActive(e);
                e->SetField("usercode", "07");
                e->SetField("fullname", "一号库");
                // The pointer is kept to compare the focus after the refusal with the very widget
                // the save started from.
                QWidget* from = e->FieldWidget(QString::fromLatin1(field));
                from->setFocus(Qt::MouseFocusReason);
                hooks.expect(Expect::notice("发现重复的仓库名称和仓库编号!"));
                // Saved as its key "保存&S" saves: the button pressed, the focus left alone.
                e->BtnSave->click();
                EXPECT_TRUE(hooks.verify());
                EXPECT_EQ(QApplication::focusWidget(), from);
                EXPECT_TRUE(e->isVisible());
                return int(QDialog::Rejected);
            });
            // Row 2 is 二号库, so when modified to 07 and 一号库 it collides with another row, not with
            // itself.
            l->SelectRow(2);
            if (modify)
                l->Modify();
            else
                l->NewRecord();
            // Still only the original row: neither mode wrote anything.
            EXPECT_EQ(value("select count(*) from b_ktype where deleted=0 and fullname='一号库'"), "1");
        }
}

// ------------------------------------------------------------------ accounts

TEST_F(Catalogue, PresetAccountsAreProtected)
{
    auto l = open(AccountCatalogue(), AtypeExpenseTypes);
    EXPECT_EQ(l->windowTitle(), "费用类型");
    EXPECT_EQ(column(*l, 2), QStringList({"优惠", "折旧费", "调账亏损"}));
    EXPECT_FALSE(l->BtnList->isVisibleTo(l.get()));
    pick(*l, "折旧费"); // sysrow 1, canedit 0
    l->Modify();
    EXPECT_TRUE(hooks.shown("系统科目不可以修改！"));
    l->Classify();
    EXPECT_TRUE(hooks.shown("系统科目不可以分类！"));
    // No answer is queued, so the refusal has to come without a question.
    l->Delete(); // refused before the question
    EXPECT_TRUE(hooks.shown("系统科目不可以删除！"));
    EXPECT_TRUE(hooks.modalsShown.empty());
    // The folder the window was opened on is its top, and going up does not leave it.
    l->LevelUp();
    EXPECT_EQ(l->CurParId, AtypeExpenseTypes);
}

TEST_F(Catalogue, NewBankAccountAndDeletingUpWithinThePart)
{
    auto l = open(AccountCatalogue(), AtypeBank);
    EXPECT_EQ(l->windowTitle(), "银行账户");
    // The first save is refused for its empty code but keeps the name, so the second entry only
    // has to supply the code.
    editorSaves("TAtypeEditFrm", {{{"fullname", "工行"}, {"usercode", ""}}, {{"usercode", "10402"}}});
    l->NewRecord();
    EXPECT_EQ(captions.value(0), "银行账户-新增");
    EXPECT_TRUE(hooks.shown("科目编号不能为空!"));
    // The parts are 00001, 00004 and 00201: the first account added here gets child number 201,
    // not 1.
    const QString id = "000010000400201";
    // Expected are the name, sysrow 0, canedit 1 and three totals equal to 0. A null total would
    // make the whole joined text null, so this also proves that the totals are filled in.
    EXPECT_EQ(
        value("select fullname||sysrow||canedit||(total=0)||(totalini=0)||(total12=0) from b_atype where typeid=?",
              {id}),
        "工行01111");

    // Classify the new account, then delete its only child: the list moves up.
    pick(*l, "工行");
    // The editor opens again after the first child is saved. With once, that showing saves
    // nothing, so 工行一 stays the only child and its deletion empties the folder.
    editorSaves("TAtypeEditFrm", {{{"fullname", "工行一"}}}, true);
    l->Classify();
    EXPECT_EQ(captions.value(1), "银行账户－分类【工行】");
    // Index 1, as index 0 belongs to NewRecord above; the proposal is 10402 with 01 added.
    EXPECT_EQ(proposed.value(1), "1040201");
    EXPECT_EQ(l->CurParId, id);
    pick(*l, "工行一");
    hooks.expect(Expect::question("确定要删除", plat::ui::Yes));
    l->Delete();
    EXPECT_EQ(l->CurParId, AtypeBank);

    // A leaf in use cannot be classified; a journal row makes it used.
    db().exec("insert into listtable(billid, atypeid, total) values(1, ?, 1)", {id});
    pick(*l, "工行");
    l->Classify();
    EXPECT_TRUE(hooks.shown("该信息已经使用，不能分类！"));
}

} // namespace

// The editor typed from the keyboard: Enter moves on to the next field,
// whose text the typing replaces, and Enter on "保存" saves.
TEST_F(Catalogue, EditorTypedOverWithEnterAndSavedWithEnter)
{
    row("b_ptype", "00001", "00000", 0, 0, "0100", "旧");
    db().exec("update b_ptype set sonsum=1, soncount=1 where typeid='00000'");
    auto l = open(GoodsCatalogue());
    l->SelectRow(1);
    hooks.onWindow("TPtypeEditFrm", [](QDialog* d) {
        auto* e = static_cast<TCatalogueEditFrm*>(d);
        ShowActive(e);
        EXPECT_EQ(QApplication::focusWidget(), e->FieldWidget("fullname"));
        EXPECT_FALSE(e->Field("usercode").isEmpty()); // the proposed code
        // The fields come in the order name, user code, standard. The code box already holds a
        // proposal, so a stored "550ml" proves that typing replaced it.
        for (const char* typed : {"Pen", "550ml", "A4"}) {
            QTest::keyClicks(QApplication::focusWidget(), typed);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        // Steps through the remaining fields; the limit of 20 keeps the test from running forever
        // if Enter never reaches the button.
        for (int guard = 0; guard < 20 && QApplication::focusWidget() != e->BtnSave; ++guard)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), e->BtnSave);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        return int(QDialog::Accepted);
    });
    l->NewRecord();
    EXPECT_EQ(value("select usercode||'/'||fullname||'/'||standard from b_ptype where fullname='Pen'"), "550ml/Pen/A4");
}

// Enter in the comment box moves on to "保存" instead of adding a line.
TEST_F(Catalogue, EnterInTheCommentBoxMovesOnToSave)
{
    TCatalogueEditFrm e(PartnerCatalogue());
    ShowActive(&e);
    QWidget* memo = e.FieldWidget("comment");
    memo->setFocus();
    QTest::keyClicks(memo, "note");
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), e.BtnSave);
    // The text has no line break, so Enter was not taken by the box itself.
    EXPECT_EQ(e.Field("comment"), "note");
}

TEST_F(Catalogue, SearchWindowTakesTypingInItsSearchText)
{
    TCatalogueSearchFrm s(GoodsCatalogue());
    ShowActive(&s);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "EdtSearch");
    QTest::keyClicks(QApplication::focusWidget(), "ab");
    EXPECT_EQ(s.EdtSearch->text(), "ab");
}

TEST_F(Catalogue, BirthdayTakesATypedDate)
{
    TCatalogueEditFrm e(EmployeeCatalogue());
    auto* field = e.FieldWidget("birthday");
    // The typing helper needs a date field; anything else ends the test here.
    ASSERT_NE(qobject_cast<QDateEdit*>(field), nullptr);
    // The second date is typed over the first, so year, month and day must each replace what is
    // already there.
    for (const char* typed : {"2026-12-01", "1990-05-12"}) {
        typeDateField(field, QString::fromLatin1(typed));
        EXPECT_EQ(e.Field("birthday"), typed);
    }
}

// A price past the exact size is refused naming its field, nothing is
// written, and the editor stays on the price; a price within it saves.
TEST_F(Catalogue, PriceBeyondTheExactSizeIsRefused)
{
    auto l = open(GoodsCatalogue());
    hooks.onWindow("TPtypeEditFrm", [this](QDialog* d) {
        auto* e = static_cast<TCatalogueEditFrm*>(d);
        ShowActive(e);
        // Typed once: the name has to outlive the refused saves for the last one to succeed.
        QTest::keyClicks(e->FieldWidget("fullname"), "Pen");
        // The first two are 100000000000000 in absolute value, ten times the limit, one written
        // with an exponent and one negative; 3 is the price that passes.
        for (const char* typed : {"1e14", "-100000000000000", "3"}) {
            SCOPED_TRACE(typed);
            auto* price = static_cast<QLineEdit*>(e->FieldWidget("saleprice1"));
            price->setFocus();
            // Selected so that the typing replaces the refused price instead of adding to it.
            price->selectAll();
            QTest::keyClicks(price, typed);
            if (QString::fromLatin1(typed) != "3")
                hooks.expect(Expect::notice("预设售价1：数量、单价和金额的绝对值不能超过10000000000000！"));
            // The focus leaves the price first, so finding it there after the refusal is the
            // editor's doing.
            e->BtnSave->setFocus();
            QTest::keyClick(e->BtnSave, Qt::Key_Return);
            EXPECT_TRUE(hooks.verify());
            // The last price is accepted, so the checks for a refusal below do not apply to it.
            if (QString::fromLatin1(typed) == "3") break;
            EXPECT_EQ(QApplication::focusWidget(), price);
            EXPECT_EQ(value("select count(*) from b_ptype where fullname='Pen'"), "0");
        }
        return int(QDialog::Accepted);
    });
    l->NewRecord();
    EXPECT_EQ(value("select saleprice1 from b_ptype where fullname='Pen'"), "3");
}
