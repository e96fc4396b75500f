/*
 * Runs the catalogue windows for goods, partners, employees, warehouses and accounts from one set
 * of code, steered by a CatalogueDesc per catalogue. OpenCatalogue shows the list, which loads one
 * folder level, or the leaves under a folder, from the table into a grid. The grid's cells then
 * feed modify, classify and delete, while the editor writes the table and reports back through
 * MainFrm->DataChanged. A list action that sees the flag set loads its level again. The search
 * window shares the row filling, the editor and the delete steps with the list, and repeats its
 * query after them.
 */
#include "masterdata/catalogue.h"

#include "common/amounts.h"
#include "common/billtypes.h"
#include "common/colwidths.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/printrequest.h"
#include "common/pub.h"
#include "masterdata/treecode.h"
#include "platform/dates.h"
#include "platform/stringgrid.h"
#include "platform/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using plat::ui::Icon;
const QString kSaveFailed = QStringLiteral("保存失败");

// A null pointer gives an empty text. The descriptions rely on this: the employee, warehouse and
// account catalogues have a null searchCaption, and the account fields canedit and sysrow have a
// null label.
QString u(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// Tests a count as the text of a grid cell or result column. An empty text counts as zero, so a
// blank row is not taken for a folder.
bool nonZero(const QString& s)
{
    return !s.isEmpty() && s != QLatin1String("0");
}

// The account part a folder belongs to: caption and print key.
struct AccountPart {
    // A reference and not a copy, so the folder ids the table is built from must live as long as
    // the program uses it.
    const QString& folder;
    const char* caption;
    const char* printKey;
};

// Matches on the first 10 characters of the id, so a folder deep inside a part finds the same
// entry as the part's own folder. An id under none of the four gives null, and callers then keep
// the general caption and print key.
const AccountPart* accountPart(const QString& folder)
{
    static const AccountPart parts[] = {
        {AtypeExpenseTypes, "费用类型", "AtypeListF"},
        {AtypeIncomeTypes, "收入类型", "AtypeListS"},
        {AtypeBank, "银行账户", "AtypeListY"},
        {AtypeFixedAssets, "固定资产", "AtypeListG"},
    };
    for (const AccountPart& p : parts)
        if (folder.left(10) == p.folder) return &p;
    return nullptr;
}

// The column list of the level and search queries. The four tree columns come first because
// fillRow hands each row to SetTreeCells as well; a query whose rows go to fillRow should take its
// columns from here.
QString selectColumns(const CatalogueDesc& d)
{
    QStringList cols = {QStringLiteral("typeid"), QStringLiteral("parid"), QStringLiteral("sonsum"),
                        QStringLiteral("soncount")};
    for (const CatalogueField& f : d.fields)
        if (f.column) cols << QString::fromLatin1(f.column);
    return cols.join(QLatin1Char(','));
}

// Writes a row of a result into grid row g: data columns and the tree columns.
void fillRow(const CatalogueDesc& d, plat::StringGrid* sg, int g, const plat::Row& r, bool zeroPricesEmpty)
{
    // Field i sits in grid column i + 1, since column 0 holds the row number. A field without a
    // database column is skipped but keeps its place, so the fields after it do not shift.
    for (size_t i = 0; i < d.fields.size(); ++i) {
        const CatalogueField& f = d.fields[i];
        if (!f.column) continue;
        QString text = r.str(QString::fromLatin1(f.column));
        // The list passes true and shows a zero price as blank, the search window passes false.
        // Modify reads the blank back from the cell, and collect turns an empty price into 0
        // again, so the stored value survives the round trip.
        if (f.kind == FieldKind::Price && zeroPricesEmpty) text = ZeroToEmpty(text);
        sg->setCell(int(i) + 1, g, text);
    }
    SetTreeCells(sg, g, r);
}

// Gives the grid column of a field by its database name, or -1 where the catalogue has no such
// field. The + 1 must stay in step with fillRow.
int columnOf(const CatalogueDesc& d, const char* column)
{
    for (size_t i = 0; i < d.fields.size(); ++i)
        if (d.fields[i].column && qstrcmp(d.fields[i].column, column) == 0) return int(i) + 1;
    return -1;
}

// Reads a cell by database column name. A column the catalogue lacks reads as empty, so comparing
// it with a flag such as "1" is simply false.
QString cellOf(const CatalogueDesc& d, plat::StringGrid* sg, int row, const char* column)
{
    const int c = columnOf(d, column);
    return c < 0 ? QString() : sg->cell(c, row);
}

// Runs the editor; true when it wrote something (TMainFrm.DataChanged).
bool runEditor(const CatalogueDesc& d, QWidget* parent, const QString& caption, const QString& mode,
               const QString& typeId, const std::function<void(TCatalogueEditFrm&)>& fill)
{
    // The flag is shared by the whole program, so it is cleared first; otherwise a change made
    // earlier would count as one of this editor. The editor sets it when it saves, and also when
    // it finds the parent folder gone, so that the list is loaded again.
    MainFrm->DataChanged = false;
    TCatalogueEditFrm editor(d, parent);
    editor.setWindowTitle(caption);
    editor.EditMode = mode;
    editor.EditTypeId = typeId;
    // Runs before the window is shown. An editor with clearOnShow empties name and comment in
    // FormShow, after this step, so a fill for a new row can hand over the code but not those two.
    fill(editor);
    plat::ui::execModal(&editor);
    return MainFrm->DataChanged;
}

// The editor in modify mode with the fields of a grid row.
bool modifyRow(const CatalogueDesc& d, QWidget* parent, plat::StringGrid* sg, int row, const QString& caption)
{
    // Every value is read before the editor exists, so a bad date stops here.
    std::vector<std::pair<QString, QString>> values;
    // The values come from the grid cells and not from a new query, so a field that can be edited
    // needs its full text in its grid column. Fields without an editor widget, such as the account
    // flags, are left out.
    for (size_t i = 0; i < d.fields.size(); ++i) {
        const CatalogueField& f = d.fields[i];
        if (!f.column || !f.editName) continue;
        const QString text = sg->cell(int(i) + 1, row);
        if (f.kind == FieldKind::Date && !plat::parseDate(text).isValid())
            throw ConversionError(QStringLiteral("'%1' is not a valid date").arg(text));
        values.emplace_back(QString::fromLatin1(f.column), text);
    }
    // The row's typeid goes along as EditTypeId, which in modify mode is the row the update is
    // aimed at. In the other two modes the same member holds the parent of the new row.
    return runEditor(d, parent, caption, QStringLiteral("modify"), sg->cell(kColTypeId, row),
                     [&](TCatalogueEditFrm& e) {
                         for (const auto& [col, text] : values)
                             e.SetField(col, text);
                     });
}

// What the list needs to choose the level to show after a delete: the parent folder, the children
// it has left and the folder above it. The count is the one after the delete, and 0 if the
// parent's row was not found.
struct Deleted {
    QString parent;
    long long parentSonsum = 0;
    QString parentParid;
};

// The delete steps on a grid row: question, folder and usage refusals, the
// soft delete with the parent's count in one transaction, the notice.
std::optional<Deleted> deleteRow(const CatalogueDesc& d, plat::StringGrid* sg, int row)
{
    // Column 0 holds the row number, so an empty cell there means the cursor is on a blank row and
    // there is nothing to delete.
    if (sg->cell(0, row).isEmpty()) return std::nullopt;
    const QString name = cellOf(d, sg, row, "fullname");
    if (d.accounts && cellOf(d, sg, row, "sysrow") == QLatin1String("1")) {
        ShowMessage(QStringLiteral("系统科目不可以删除！"));
        return std::nullopt;
    }
    if (!plat::ui::confirm(QStringLiteral("确认"), QStringLiteral("确定要删除【") + name + QStringLiteral("】吗？")))
        return std::nullopt;
    // A row with children is a folder and is refused. Deleting it would leave its children under a
    // parent that the queries, which ask for deleted=0, no longer return.
    if (nonZero(sg->cell(kColSonSum, row))) {
        ShowMessage(QStringLiteral("你所有删除的信息是一个类别，不能删除！"));
        return std::nullopt;
    }
    const QString id = sg->cell(kColTypeId, row);
    const QString table = QString::fromLatin1(d.table);
    plat::Database& db = dm->adocon;
    Deleted out;
    {
        // The usage check, the mark on the row and the parent's count share one transaction, so
        // the row cannot end up deleted with its parent still counting it. The messages to the
        // user come after the transaction has ended.
        plat::Transaction tr(db);
        if (!dm->IsTypeUnused(id, QString::fromLatin1(d.kind))) {
            tr.rollback();
            ShowMessage(u(d.usedDelete));
            return std::nullopt;
        }
        // Asks again whether the row is still there, since the grid may be older than the table.
        // If it is already deleted, both updates are skipped, so the parent's count is not lowered
        // twice, and the parent is taken from the grid row.
        const plat::Rows self =
            db.query(QStringLiteral("select parid from %1 where typeid=? and deleted=0").arg(table), {id});
        out.parent = self.empty() ? sg->cell(kColParId, row) : self.first().str("parid");
        if (!self.empty()) {
            db.exec(QStringLiteral("update %1 set deleted=1 where typeid=?").arg(table), {id});
            db.exec(QStringLiteral("update %1 set sonsum=sonsum-1 where typeid=?").arg(table), {out.parent});
        }
        // Read after the update and inside the same transaction, so the count already leaves out
        // the deleted row: a parent that had 1 child gives 0 here, which tells the list to go one
        // folder up.
        const plat::Rows p =
            db.query(QStringLiteral("select sonsum, parid from %1 where typeid=?").arg(table), {out.parent});
        out.parentSonsum = p.empty() ? 0 : p.first().integer("sonsum");
        out.parentParid = p.empty() ? QString() : p.first().str("parid");
        tr.commit();
    }
    ShowMessage(QStringLiteral("【") + name + QStringLiteral("】 删除成功!"));
    return out;
}

} // namespace

// ---------------------------------------------------------------- descriptions

const CatalogueDesc& GoodsCatalogue()
{
    // Built once, on the first call, and then shared; windows may keep a reference to it. The
    // order of the fields sets both the grid columns and the layout of the editor, so moving a
    // line moves it in both places.
    static const CatalogueDesc d = [] {
        CatalogueDesc c;
        c.table = "b_ptype";
        c.kind = "p";
        c.listName = "TPtypeListFrm";
        c.editName = "TPtypeEditFrm";
        c.searchName = "TPtypeSearchFrm";
        c.listCaption = "商品信息";
        c.editCaption = "商品信息添加";
        c.modeTitle = "商品信息";
        c.searchCaption = "商品信息查询列表";
        c.widthKey = "ptypelist";
        c.helpTopic = "初始设置\\基本信息\\商品信息";
        c.printKey = "PtypeList";
        c.fields = {
            {"usercode", "商品编号", 90, "EdtUsercode", "商品编号"},
            {"fullname", "商品名称", 150, "EdtFullname", "＊商品名称"},
            {"standard", "规格", 80, "EdtStandard", "规        格", FieldKind::Text, "商品规格"},
            {"unit1", "单位", 50, "EdtUnit1", "基本单位"},
            {"type", "型号", 80, "Edttype", "型        号"},
            {"area", "生产厂家", 110, "EdtArea", "生产厂家"},
            {"saleprice1", "预设售价1", 75, "EdtSaleprice1", "预设售价1", FieldKind::Price},
            {"saleprice2", "预设售价2", 75, "EdtSaleprice2", "预设售价2", FieldKind::Price},
            {"saleprice3", "预设售价3", 75, "EdtSaleprice3", "预设售价3", FieldKind::Price},
            {"saleprice4", "预设售价4", 75, "EdtSalePrice4", "预设售价4", FieldKind::Price},
            {"downprice", "最低售价", 75, "EdtDownprice", "最低售价", FieldKind::Price},
            {"comment", "备注", 150, "EdtComment", "备      注"},
        };
        // The entries fill the search combo box in this order and RunSearch finds them again by
        // index. Each names the column compared, how it is compared and the column the hits are
        // sorted by. The column pycode has no field of its own: collect derives it from the name
        // at each save.
        c.searchItems = {
            {"商品编号", "usercode", SearchMatch::Contains, "usercode"},
            {"拼 音 码", "pycode", SearchMatch::Contains, "pycode"},
            {"商品名称", "fullname", SearchMatch::Contains, "fullname"},
            {"商品规格", "standard", SearchMatch::Equals, "standard"},
            {"商品条码", "barcode", SearchMatch::Equals, "type"},
            {"商品单位", "unit1", SearchMatch::Equals, "unit1"},
            {"生产厂家", "area", SearchMatch::Equals, "area"},
            {"预设售价1", "saleprice1", SearchMatch::Price, "saleprice1"},
            {"预设售价2", "saleprice2", SearchMatch::Price, "saleprice2"},
            {"预设售价3", "saleprice3", SearchMatch::Price, "saleprice3"},
            {"预设售价4", "saleprice4", SearchMatch::Price, "saleprice4"},
            {"备注", "comment", SearchMatch::Equals, "comment"},
        };
        c.emptyName = "商品名称不能为空!";
        c.duplicate = "发现重复的商品名称和商品编号!";
        c.parentGone = "商品信息已经被其它用户更改，请重新添加！!";
        c.usedClassify = "该商品已经使用，不能分类！";
        // Of the five catalogues this is the one with such a text, so here the editor asks once
        // more at saving whether the goods are in use. The others rely on the question Classify
        // asks before it opens the editor.
        c.usedClassifySave = "要分类的商品信息已经使用，不能分类！";
        c.usedDelete = "该商品已经被使用，不能删除!";
        c.keepLastBox = true;
        c.searchGridGrows = true;
        return c;
    }();
    return d;
}

const CatalogueDesc& PartnerCatalogue()
{
    static const CatalogueDesc d = [] {
        CatalogueDesc c;
        c.table = "b_btype";
        c.kind = "b";
        c.listName = "TBtypeListFrm";
        c.editName = "TBtypeEditFrm";
        c.searchName = "TBtypeSearchFrm";
        c.listCaption = "往来单位信息";
        c.editCaption = "往来单位";
        c.modeTitle = "单位信息";
        c.searchCaption = "往来单位查询列表";
        c.widthKey = "btypelist";
        c.helpTopic = "初始设置\\基本信息\\单位信息";
        c.printKey = "BtypeList";
        c.fields = {
            {"usercode", "单位编号", 90, "EdtUsercode", "单位编号"},
            {"fullname", "单位名称", 160, "EdtFullname", "＊单位名称"},
            {"address", "地址", 180, "EdtAddress", "地        址"},
            {"person", "联系人", 70, "EdtPerson", "联 系 人"},
            {"tel1", "电话", 100, "EdtTel1", "电        话"},
            {"tel2", "手机", 100, "EdtTel2", "手        机"},
            {"postcode", "邮编", 60, "EdtPostcode", "邮        编"},
            {"fax", "传真", 100, "EdtFax", "传        真"},
            {"comment", "备注", 150, "EdtComment", "备        注", FieldKind::Memo},
        };
        c.searchItems = {
            {"单位编号", "usercode", SearchMatch::Equals, "usercode"},
            {"单位名称", "fullname", SearchMatch::Equals, "fullname"},
            {"联系人", "person", SearchMatch::Equals, "person"},
            {"电话", "tel1", SearchMatch::Equals, "tel1"},
            {"手机", "tel2", SearchMatch::Equals, "tel2"},
            {"地址", "address", SearchMatch::Equals, "address"},
            {"备注", "comment", SearchMatch::Equals, "comment"},
        };
        // Ten columns are the row number and the nine fields above. A field added to the list
        // needs this number raised too, or the search grid has no titled column for it.
        c.searchCols = 10;
        c.emptyName = "单位名称不能为空!";
        c.duplicate = "发现重复的单位名称和单位编号!";
        c.parentGone = "单位信息已经被其它用户更改，请重新添加！!";
        c.usedClassify = "该单位已经使用，不能分类！";
        c.usedDelete = "该单位已经被使用，不能删除!";
        c.keepLastBox = true;
        // Makes the list return to the root when the view is switched or a folder is gone, reload
        // the edited row's own folder after a change, and allow going up in the flat view as well.
        c.partnerNavigation = true;
        return c;
    }();
    return d;
}

const CatalogueDesc& EmployeeCatalogue()
{
    static const CatalogueDesc d = [] {
        CatalogueDesc c;
        c.table = "b_employee";
        c.kind = "e";
        c.listName = "TEtypeListFrm";
        c.editName = "TEtypeEditFrm";
        // With no search window described, Search returns at once. The same holds for the
        // warehouse and account catalogues.
        c.searchName = nullptr;
        c.listCaption = "职员信息";
        c.editCaption = "职员信息";
        c.modeTitle = "职员信息";
        c.searchCaption = nullptr;
        c.widthKey = "etypelist";
        c.helpTopic = "初始设置\\基本信息\\职员信息";
        c.printKey = "EtypeList";
        c.fields = {
            {"usercode", "职员编号", 90, "EdtUsercode", "职员编号"},
            {"fullname", "职员姓名", 100, "EdtFullname", "＊职员姓名"},
            {"sex", "性别", 50, "CobSex", "性        别", FieldKind::Sex},
            {"birthday", "出生年月", 80, "DtpBirthday", "出生年月", FieldKind::Date},
            {"address", "家庭住址", 180, "EdtAddress", "住        址"},
            {"tel", "手机", 100, "EdtTel", "手        机"},
            {"hometel", "家庭电话", 100, "EdtHomeTel", "家庭电话"},
            {"department", "部门", 90, "EdtDepartment", "部        门"},
            {"comment", "备注", 150, "MemComment", "备      注", FieldKind::Memo},
        };
        c.emptyName = "职员名称不能为空!";
        c.duplicate = "发现重复的职员名称和职员编号!";
        c.parentGone = "职员信息已经被其它用户更改，请重新添加！!";
        c.usedClassify = "该信息已经使用，不能分类！";
        c.usedDelete = "该职员已经被使用，不能删除!";
        // Leaves the save button out of the Enter chain. The chain then ends in the comment box,
        // where Enter starts a new line.
        c.enterEndsAtComment = true;
        return c;
    }();
    return d;
}

const CatalogueDesc& WarehouseCatalogue()
{
    static const CatalogueDesc d = [] {
        CatalogueDesc c;
        c.table = "b_ktype";
        c.kind = "k";
        c.listName = "TKtypeListFrm";
        c.editName = "TktypeEditFrm";
        c.searchName = nullptr;
        c.listCaption = "仓库信息列表";
        c.editCaption = "仓库信息";
        c.modeTitle = "仓库信息";
        c.searchCaption = nullptr;
        c.widthKey = "ktypelist";
        c.helpTopic = "初始设置\\基本信息\\仓库信息";
        c.printKey = "KtypeList";
        c.fields = {
            {"usercode", "仓库编号", 131, "EdtUsercode", "仓库编号"},
            {"fullname", "仓库名称", 160, "EdtFullname", "＊仓库名称"},
            {"comment", "备注", 180, "MemComment", "备      注", FieldKind::Memo},
        };
        c.emptyName = "仓库名称不能为空!";
        c.duplicate = "发现重复的仓库名称和仓库编号!";
        // A duplicate here shows a warning icon, and the next line keeps the focus from being
        // moved to the name field.
        c.duplicateIcon = Icon::Warning;
        c.duplicateKeepsFocus = true;
        c.parentGone = "仓库信息已经被其它用户更改，请重新添加！!";
        c.usedClassify = "该信息已经使用，不能分类！";
        c.usedDelete = "该仓库已经被使用，不能删除!";
        // Name and comment are emptied when the editor opens for a new row, while the proposed
        // code stays.
        c.clearOnShow = true;
        c.silentUnknownMode = true;
        return c;
    }();
    return d;
}

const CatalogueDesc& AccountCatalogue()
{
    static const CatalogueDesc d = [] {
        CatalogueDesc c;
        c.table = "b_atype";
        c.kind = "a";
        c.listName = "TAtypeListFrm";
        c.editName = "TAtypeEditFrm";
        c.searchName = nullptr;
        c.listCaption = "会计科目";
        c.editCaption = "会计科目";
        c.modeTitle = "会计科目";
        c.searchCaption = nullptr;
        c.widthKey = "atypelist";
        c.helpTopic = "初始设置\\基本信息\\会计科目";
        c.printKey = "AtypeList";
        // The last two entries have width 0 and no editor widget. They are carried so that the
        // list can read the flags from its cells: canedit "0" stops Modify, sysrow "1" stops
        // Delete and Classify. Dropping either would make the cell read as empty and the refusal
        // silently disappear.
        c.fields = {
            {"usercode", "科目编号", 100, "EdtUsercode", "科目编号"},
            {"fullname", "科目名称", 180, "EdtFullname", "＊科目名称"},
            {"comment", "备注", 200, "MemComment", "备      注", FieldKind::Memo},
            {"canedit", "canedit", 0, nullptr, nullptr},
            {"sysrow", "sysrow", 0, nullptr, nullptr},
        };
        c.emptyName = "科目名称不能为空!";
        c.duplicate = "发现重复的科目名称和科目编号!";
        c.parentGone = "科目信息已经被其它用户更改，请重新添加！!";
        c.usedClassify = "该信息已经使用，不能分类！";
        c.usedDelete = "该科目已经被使用，不能删除!";
        c.accounts = true;
        c.clearOnShow = true;
        c.enterEndsAtComment = true;
        return c;
    }();
    return d;
}

// ---------------------------------------------------------------- editor

TCatalogueEditFrm::TCatalogueEditFrm(const CatalogueDesc& d, QWidget* parent) : plat::Form(parent), desc(d)
{
    setShowRule(ShowRule::Every, false);
    // Enter never presses a default button here: it moves along the fields.
    mapEnter();
    setObjectName(QString::fromLatin1(d.editName));
    setWindowTitle(u(d.editCaption));
    auto* v = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    int lines = 0;
    for (const CatalogueField& f : d.fields)
        if (f.editName && f.kind != FieldKind::Memo) ++lines;
    // More than five single-line fields are laid out in two label and field pairs per row. The
    // goods have 12, which gives 6 rows; the warehouses have 2 and stay in one pair. Memo fields
    // are not counted, as they take a row of their own.
    const int pairs = lines > 5 ? 2 : 1;
    int row = 0, pair = 0;
    QWidget* name = nullptr;
    QWidget* code = nullptr;
    std::vector<QWidget*> rest;
    for (const CatalogueField& f : d.fields) {
        if (!f.editName) continue;
        QWidget* w = nullptr;
        switch (f.kind) {
        case FieldKind::Memo: {
            auto* m = new QPlainTextEdit(this);
            m->setTabChangesFocus(true);
            m->setFixedHeight(70);
            w = m;
            break;
        }
        case FieldKind::Sex: {
            auto* c = new QComboBox(this);
            c->addItems({QStringLiteral("男"), QStringLiteral("女")});
            w = c;
            break;
        }
        case FieldKind::Date: {
            w = new plat::DateEdit(QDate(2008, 8, 23), this);
            break;
        }
        default: {
            auto* e = new QLineEdit(this);
            if (f.kind == FieldKind::Price) e->setAlignment(Qt::AlignRight);
            w = e;
            break;
        }
        }
        w->setObjectName(QString::fromLatin1(f.editName));
        w->setMinimumWidth(170);
        // The widget is filed under its database column. Field, SetField and FieldWidget all go
        // through this map, so a column name must be unique within a catalogue.
        fields_[QString::fromLatin1(f.column)] = w;
        auto* label = new QLabel(u(f.label), this);
        label->setBuddy(w);
        if (f.kind == FieldKind::Memo) {
            // A memo starts on a new row. If the current row is half filled, the position moves on
            // first, so that the memo does not cover the field already placed there.
            if (pair) {
                ++row;
                pair = 0;
            }
            grid->addWidget(label, row, 0, Qt::AlignTop | Qt::AlignLeft);
            // The memo spans everything right of its label: with two pairs that is 2 * 2 - 1 = 3
            // grid columns, with one pair a single one.
            grid->addWidget(w, row, 1, 1, pairs * 2 - 1);
            ++row;
        } else {
            grid->addWidget(label, row, pair * 2);
            grid->addWidget(w, row, pair * 2 + 1);
            if (++pair == pairs) {
                pair = 0;
                ++row;
            }
        }
        // Name and code are set aside because the Enter chain starts with them, wherever they
        // stand in the layout. The other widgets keep the order of the description.
        if (qstrcmp(f.column, "fullname") == 0)
            name = w;
        else if (qstrcmp(f.column, "usercode") == 0)
            code = w;
        else
            rest.push_back(w);
    }
    v->addLayout(grid);
    auto* bar = new QHBoxLayout;
    if (d.keepLastBox) {
        chb = new QCheckBox(QStringLiteral("保留上次信息"), this);
        chb->setObjectName(QStringLiteral("chb"));
        bar->addWidget(chb);
    }
    bar->addStretch();
    BtnSave = plat::addButton(this, bar, "BtnSave", "保存&S");
    BtnExit = plat::addButton(this, bar, "BtnExit", "退出&X");
    v->addLayout(bar);

    // The name comes before the code although the code is shown first: a new row arrives with a
    // proposed code, so the name is what the user has to type.
    order_ = {name, code};
    order_.insert(order_.end(), rest.begin(), rest.end());
    // Tab follows Enter through the fields, then the check box and the buttons.
    std::vector<QWidget*> tabs = order_;
    // The check box pointer is null in a catalogue without keepLastBox. The nulls are removed
    // before the loop, because it links each widget to the one before it.
    tabs.insert(tabs.end(), {chb, BtnSave, BtnExit});
    std::erase(tabs, nullptr);
    for (size_t i = 1; i < tabs.size(); ++i)
        QWidget::setTabOrder(tabs[i - 1], tabs[i]);
    // With the button in the chain, Enter in the last field moves to saving. It is added after the
    // tab list was copied, otherwise the button would stand in that list twice.
    if (!d.enterEndsAtComment) order_.push_back(BtnSave);
    // The button gets no filter, so Enter on it is not swallowed as a move to the next field.
    for (QWidget* w : order_)
        if (w && w != BtnSave) w->installEventFilter(this);

    connect(BtnSave, &QPushButton::clicked, this, Guarded([this] { Save(); }));
    connect(BtnExit, &QPushButton::clicked, this, [this] { reject(); });
}

QWidget* TCatalogueEditFrm::FieldWidget(const QString& column) const
{
    const auto it = fields_.find(column);
    return it == fields_.end() ? nullptr : it->second;
}

// Reads any kind of field as text. An unknown column gives a null widget, each cast of null is
// null again, and the result is an empty text.
QString TCatalogueEditFrm::Field(const QString& column) const
{
    QWidget* w = FieldWidget(column);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* t = qobject_cast<QDateEdit*>(w)) return plat::dateText(t->date());
    return QString();
}

void TCatalogueEditFrm::SetField(const QString& column, const QString& text)
{
    QWidget* w = FieldWidget(column);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        m->setPlainText(text);
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // A text that is not among the entries leaves the present choice as it is, so a row with
        // an empty sex shows the first entry in a newly opened editor.
        const int i = c->findText(text.trimmed());
        if (i >= 0) c->setCurrentIndex(i);
    } else if (auto* t = qobject_cast<QDateEdit*>(w))
        t->setDate(plat::parseDate(text));
}

QString TCatalogueEditFrm::Mode() const
{
    // The accounts use EditMode because their window title starts with the caption of the part
    // shown and has a different dash, so it would match none of the texts below.
    if (desc.accounts) return EditMode;
    // For the other catalogues the title itself carries the mode. A modeTitle has 4 characters and
    // the suffix 3, so 7 characters decide, and a classify title with the goods name behind it
    // still matches. Changing a caption in the list or a modeTitle to another length would make
    // the mode come out empty and block saving.
    const QString head = windowTitle().left(7);
    const QString title = u(desc.modeTitle);
    if (head == title + QStringLiteral("－新增")) return QStringLiteral("insert");
    if (head == title + QStringLiteral("－修改")) return QStringLiteral("modify");
    if (head == title + QStringLiteral("－分类")) return QStringLiteral("sort");
    return QString();
}

void TCatalogueEditFrm::FormShow()
{
    // In modify mode the fields hold the row's own values and must stay, so the clearing is for
    // new rows.
    if (desc.clearOnShow && Mode() != QLatin1String("modify")) {
        SetField(QStringLiteral("fullname"), QString());
        SetField(QStringLiteral("comment"), QString());
    }
    focusName();
}

void TCatalogueEditFrm::focusName()
{
    if (QWidget* w = FieldWidget(QStringLiteral("fullname"))) w->setFocus();
}

// Adds one value per column in the same order, since both callers pair them by position. The texts
// are trimmed here, so what is stored agrees with the trimmed name and code used for the duplicate
// check.
void TCatalogueEditFrm::collect(QStringList& columns, plat::Params& values) const
{
    for (const CatalogueField& f : desc.fields) {
        // Passing over fields without a widget also keeps canedit and sysrow out. An update
        // therefore leaves the flags alone, and saveNew can add them itself without naming a
        // column twice.
        if (!f.editName) continue;
        const QString col = QString::fromLatin1(f.column);
        const QString text = Field(col).trimmed();
        columns << col;
        if (f.kind == FieldKind::Price)
            values << StrToFloatStrict(FormatPrice(text.isEmpty() ? QStringLiteral("0") : text));
        else
            values << text;
    }
    columns << QStringLiteral("pycode");
    // Worked out anew from the name at each save, so the search by pycode follows a renamed row.
    values << GetPyCode(Field(QStringLiteral("fullname")).trimmed());
}

// Checks in the order name, account code, prices and mode, and stops at the first refusal before
// anything is written. Modify is finished here; insert and sort go on to saveNew.
void TCatalogueEditFrm::Save()
{
    const QString name = Field(QStringLiteral("fullname")).trimmed();
    const QString code = Field(QStringLiteral("usercode")).trimmed();
    if (name.isEmpty()) {
        RefuseAt(FieldWidget(QStringLiteral("fullname")), u(desc.emptyName));
        return;
    }
    if (desc.accounts && code.isEmpty()) {
        RefuseAt(FieldWidget(QStringLiteral("usercode")), QStringLiteral("科目编号不能为空!"));
        return;
    }
    for (const CatalogueField& f : desc.fields) {
        if (!f.editName || f.kind != FieldKind::Price) continue;
        const QString col = QString::fromLatin1(f.column);
        const QString text = Field(col).trimmed();
        // Refuses here a number that cannot be kept exactly as an amount. Text that is not a
        // number is passed over at this point and goes on to collect, which does the conversion.
        if (!IsNumber(text) || IsExactAmountText(text)) continue;
        RefuseAt(FieldWidget(col), u(f.label) + QStringLiteral("：") + QString::fromUtf8(kAmountTooLarge));
        return;
    }
    const QString mode = Mode();
    if (mode.isEmpty()) {
        if (!desc.silentUnknownMode)
            plat::ui::message(this, QStringLiteral("错误"), QStringLiteral("无保存类型"), Icon::Warning);
        return;
    }
    if (mode == QLatin1String("modify")) {
        QStringList cols;
        plat::Params values;
        collect(cols, values);
        const QString table = QString::fromLatin1(desc.table);
        bool duplicate = false;
        {
            // The duplicate check and the update run in one transaction. On a duplicate the block
            // is left without a commit, having written nothing, and the message below appears once
            // the transaction is over.
            plat::Transaction tr(dm->adocon);
            duplicate = treecode::PairTaken(dm->adocon, table, code, name, EditTypeId);
            if (!duplicate) {
                QStringList sets;
                for (const QString& c : cols)
                    sets << c + QStringLiteral("=?");
                // Goes last because it fills the question mark of the where clause, behind one
                // value for each column in the set list.
                values << EditTypeId;
                dm->adocon.exec(
                    QStringLiteral("update %1 set %2 where typeid=?").arg(table, sets.join(QLatin1Char(','))), values);
                tr.commit();
            }
        }
        if (duplicate) {
            plat::ui::message(this, kSaveFailed, u(desc.duplicate), desc.duplicateIcon);
            if (!desc.duplicateKeepsFocus) focusName();
            return;
        }
        MainFrm->DataChanged = true;
        accept();
        return;
    }
    saveNew(mode);
}

bool TCatalogueEditFrm::saveNew(const QString& mode)
{
    // Sort and insert both add a child below EditTypeId. For insert that is the folder on show,
    // for sort it is the row being turned into a folder by getting its first child.
    const bool sort = mode == QLatin1String("sort");
    if (sort && desc.usedClassifySave && !dm->IsTypeUnused(EditTypeId, QString::fromLatin1(desc.kind))) {
        plat::ui::message(this, kSaveFailed, u(desc.usedClassifySave), Icon::Critical);
        return false;
    }
    treecode::NewChild child;
    child.table = QString::fromLatin1(desc.table);
    child.parent = EditTypeId;
    child.usercode = Field(QStringLiteral("usercode")).trimmed();
    child.fullname = Field(QStringLiteral("fullname")).trimmed();
    collect(child.columns, child.values);
    // Columns and values grow in step: two flags, three totals and the twelve columns total1 to
    // total12, 17 in all, behind those from collect.
    if (desc.accounts) {
        // A new account: not preset, editable, every amount 0.
        child.columns << QStringLiteral("sysrow") << QStringLiteral("canedit") << QStringLiteral("totalini")
                      << QStringLiteral("total") << QStringLiteral("totalsum");
        child.values << 0 << 1 << 0.0 << 0.0 << 0.0;
        for (int i = 1; i <= 12; ++i) {
            child.columns << QStringLiteral("total%1").arg(i);
            child.values << 0.0;
        }
    }
    switch (treecode::AddChild(dm->adocon, child)) {
    case treecode::AddResult::ParentGone:
        // Set although nothing was saved: the level on the caller's screen is out of date, and the
        // flag makes it load again after the window closes.
        MainFrm->DataChanged = true;
        plat::ui::message(this, kSaveFailed, u(desc.parentGone), Icon::Information);
        reject();
        return false;
    case treecode::AddResult::Duplicate:
        plat::ui::message(this, kSaveFailed, u(desc.duplicate), desc.duplicateIcon);
        if (!desc.duplicateKeepsFocus) focusName();
        return false;
    case treecode::AddResult::Full:
        plat::ui::message(this, kSaveFailed, QStringLiteral("该类别下已经建立过99999条信息，不能再增加！"),
                          Icon::Warning);
        return false;
    case treecode::AddResult::Added:
        break;
    }
    MainFrm->DataChanged = true;
    ShowMessage(QStringLiteral("保存成功!"));
    // Classifying needs one child, so its editor closes, and the list then opens a new one for the
    // next child. A plain insert stays open for a further row.
    if (sort)
        accept();
    else
        afterInsert(child.usercode);
    return true;
}

void TCatalogueEditFrm::afterInsert(const QString& usercode)
{
    // With the box ticked the old values stay in place; otherwise the fields are emptied, apart
    // from sex and date, which keep their setting. The code is replaced in either case, since the
    // one just saved is taken.
    const bool keep = chb && chb->isChecked();
    for (const CatalogueField& f : desc.fields) {
        if (!f.editName || keep) continue;
        if (f.kind == FieldKind::Sex || f.kind == FieldKind::Date) continue;
        SetField(QString::fromLatin1(f.column), QString());
    }
    SetField(QStringLiteral("usercode"), treecode::NextUserCode(usercode));
    focusName();
}

bool TCatalogueEditFrm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        const int key = k->key();
        // In the comment box Shift+Enter still starts a new line.
        const bool newLine = qobject_cast<QPlainTextEdit*>(o) && (k->modifiers() & Qt::ShiftModifier);
        // Where the chain ends in the comment box, Enter there is a new line.
        const bool last = !order_.empty() && o == order_.back() && qobject_cast<QPlainTextEdit*>(o);
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !newLine && !last) {
            // Finds the widget in the chain and moves to the next entry, skipping nulls. The key
            // is reported as handled even where nothing follows, so Enter does not travel on to
            // the dialog.
            const auto it = std::find(order_.begin(), order_.end(), o);
            if (it != order_.end())
                for (auto next = it + 1; next != order_.end(); ++next)
                    if (*next) {
                        (*next)->setFocus();
                        break;
                    }
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Accepting and rejecting both end here in Qt, so this one place marks the window as closed
// however it was left.
void TCatalogueEditFrm::done(int r)
{
    Closed = true;
    QDialog::done(r);
}

// ---------------------------------------------------------------- list

TCatalogueListFrm::TCatalogueListFrm(const CatalogueDesc& d, QWidget* parent) : plat::Form(parent), desc(d)
{
    mapKey(Qt::Key_Escape, [this] { EscapePressed(); });
    mapKey(Qt::Key_F1, [this] { ShowHelpTopic(u(desc.helpTopic)); });
    mapEnter();
    setObjectName(QString::fromLatin1(d.listName));
    setWindowTitle(u(d.listCaption));
    resize(1000, 600);
    auto* v = new QVBoxLayout(this);
    LblPath = new QLabel(this);
    LblPath->setObjectName(QStringLiteral("LblPath"));
    v->addWidget(LblPath);
    sg = NewTreeGrid(this, kCatalogueCols, this);
    sg->setSelectionMode(QAbstractItemView::SingleSelection);
    // The navigator works on the same grid the list fills, so its answers about a row, such as its
    // parent or its children, depend on LoadLevel having written the tree columns.
    nav_.emplace(QString::fromLatin1(d.table), QString::fromLatin1(d.kind), sg, kTreeColumns);
    setWidthKey(sg, QString::fromLatin1(d.widthKey));
    v->addWidget(sg, 1);
    auto* bar = new QHBoxLayout;
    btnNew = plat::addButton(this, bar, "btnNew", "新增&A");
    btnmodify = plat::addButton(this, bar, "btnmodify", "修改&S");
    btnDelete = plat::addButton(this, bar, "btnDelete", "删除&D");
    btnSort = plat::addButton(this, bar, "btnSort", "分类&F");
    BtnList = plat::addButton(this, bar, "BtnList", "列表&L");
    btnSearch = plat::addButton(this, bar, "btnSearch", "查询&Q");
    btnPrint = plat::addButton(this, bar, "btnPrint", "打印&P");
    btnUp = plat::addButton(this, bar, "btnUp", "上层&U");
    btnDown = plat::addButton(this, bar, "btnDown", "下层&O");
    btnClose = plat::addButton(this, bar, "btnClose", "关闭&X");
    bar->addStretch();
    v->addLayout(bar);
    if (d.accounts) {
        // The accounts have no flat view and no search window, so both buttons are hidden.
        // ToggleView and Search also return at once for them.
        BtnList->hide();
        btnSearch->hide();
    }

    connect(btnNew, &QPushButton::clicked, this, Guarded([this] { NewRecord(); }));
    connect(btnmodify, &QPushButton::clicked, this, Guarded([this] { Modify(); }));
    connect(btnDelete, &QPushButton::clicked, this, Guarded([this] { Delete(); }));
    connect(btnSort, &QPushButton::clicked, this, Guarded([this] { Classify(); }));
    connect(BtnList, &QPushButton::clicked, this, Guarded([this] { ToggleView(); }));
    connect(btnSearch, &QPushButton::clicked, this, Guarded([this] { Search(); }));
    connect(btnPrint, &QPushButton::clicked, this, Guarded([this] {
                // The account list shows the window whatever the lookup found.
                const AccountPart* part = accountPart(CurParId);
                PrintListGrid(this, part ? QString::fromLatin1(part->printKey) : QString::fromLatin1(desc.printKey), sg,
                              part);
            }));
    connect(btnUp, &QPushButton::clicked, this, Guarded([this] { LevelUp(); }));
    connect(btnDown, &QPushButton::clicked, this, Guarded([this] { LevelDown(); }));
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(sg, &plat::StringGrid::cellDoubleClicked, this,
            [this](int, int) { RunGuarded([this] { DoubleClick(); }); });
    connect(sg, &plat::StringGrid::titleClicked, this, [this](int col) { SortBy(col); });
}

int TCatalogueListFrm::CurrentRow() const
{
    return CurrentBodyRow(sg);
}

void TCatalogueListFrm::SelectRow(int row)
{
    SelectBodyRow(sg, row);
}

// The accounts stop at an id of 10 characters, the length by which accountPart tells the parts, so
// the list stays within one part. The other catalogues go up to the root.
bool TCatalogueListFrm::atTop() const
{
    if (desc.accounts) return CurParId.size() <= 10;
    return CurParId == TreeNavigator::kRoot;
}

void TCatalogueListFrm::FormShow()
{
    if (desc.accounts) {
        // Without a folder from the caller the account list opens on the expense types. TopFolder
        // keeps the first 10 characters of the start folder, and Delete falls back on it.
        if (CurParId.isEmpty()) CurParId = AtypeExpenseTypes;
        TopFolder = CurParId.left(10);
        if (const AccountPart* p = accountPart(CurParId)) setWindowTitle(u(p->caption));
    }
    sg->setCell(0, 0, QStringLiteral("序号"));
    for (int c = 1; c < kCatalogueCols; ++c) {
        // Columns past the last field have no description and get an empty title and width 0. The
        // tree columns are hidden too, as their cells serve the code and not the reader.
        const CatalogueField* f = c <= int(desc.fields.size()) ? &desc.fields[size_t(c - 1)] : nullptr;
        sg->setCell(c, 0, f ? u(f->title) : QString());
        sg->setColWidth(c, f ? f->width : 0);
        if (f && f->kind == FieldKind::Price) sg->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    SetTreeTitles(sg);
    for (int c = kColTypeId; c <= kColSonSum; ++c)
        sg->setColWidth(c, 0);
    // Set before the load, because LoadLevel picks its condition by the view mode.
    ViewMode = QStringLiteral("group");
    loadWidths();
    LoadLevel(desc.accounts ? CurParId : treecode::kRoot);
    sg->setFocus();
}

// Shows the rows of a folder: in the group view its direct children, folders included; in the list
// view the rows without children anywhere below it. Both come ordered by typeid, so a sort chosen
// by a title click does not outlast a reload.
void TCatalogueListFrm::LoadLevel(const QString& folder)
{
    const QString table = QString::fromLatin1(desc.table);
    QString sql = QStringLiteral("select %1 from %2 where deleted=0 ").arg(selectColumns(desc), table);
    plat::Params params;
    if (ViewMode == QLatin1String("list")) {
        // SubtreeCondition also appends the values for its own placeholders to params, which is
        // why params is passed along and must not be filled separately for this branch.
        sql += QStringLiteral("and typeid<>'00000' and sonsum=0") +
            treecode::SubtreeCondition(QStringLiteral("typeid"), folder, params);
    } else {
        sql += QStringLiteral("and parid=?");
        params << folder;
    }
    const plat::Rows rows = dm->adocon.query(sql + QStringLiteral(" order by typeid"), params);
    sg->beginUpdate();
    sg->clearAll(true);
    // One row more than the result, for the title row. An empty result leaves the count as
    // clearAll set it.
    if (!rows.empty()) sg->setRowCount(rows.count() + 1);
    for (int i = 0; i < rows.count(); ++i) {
        const plat::Row r = rows.row(i);
        const int g = i + 1;
        sg->setCell(0, g, TreeNavigator::numberText(g, nonZero(r.str("sonsum"))));
        fillRow(desc, sg, g, r, true);
    }
    sg->endUpdate();
    // The current folder changes when its row is found. Otherwise CurParId and the counts keep
    // their former values, and later actions still refer to a folder that was read.
    if (const std::optional<TreeNode> f = nav_->node(folder)) {
        CurParId = f->typeId;
        CurSonsum = f->sonSum;
        CurSoncount = f->sonCount;
    }
    LblPath->setText(nav_->pathText(nav_->parId(1)));
    SelectRow(1);
}

void TCatalogueListFrm::NewRecord()
{
    // The dash in this caption is part of what Mode compares, so it must match the text there
    // character for character. The account caption is not parsed and has a plain hyphen.
    const QString caption =
        desc.accounts ? windowTitle() + QStringLiteral("-新增") : u(desc.modeTitle) + QStringLiteral("－新增");
    // Grid column 1 is the code, as usercode is the first field in all five catalogues. A
    // description that began with another field would have its value used for the proposal.
    const QString proposed = treecode::NextUserCode(sg->cell(1, CurrentRow()));
    if (runEditor(desc, this, caption, QStringLiteral("insert"), CurParId,
                  [&](TCatalogueEditFrm& e) { e.SetField(QStringLiteral("usercode"), proposed); }))
        LoadLevel(CurParId);
}

void TCatalogueListFrm::Modify()
{
    const int row = CurrentRow();
    if (desc.accounts && cellOf(desc, sg, row, "canedit") == QLatin1String("0")) {
        ShowMessage(QStringLiteral("系统科目不可以修改！"));
        return;
    }
    if (sg->cell(kColTypeId, row).isEmpty()) return;
    // Read before the editor runs. In the flat view of the partners the edited row may lie in a
    // deeper folder than the one loaded, and this is the folder shown afterwards.
    const QString ownFolder = sg->cell(kColParId, row);
    const QString caption =
        desc.accounts ? windowTitle() + QStringLiteral("-修改") : u(desc.modeTitle) + QStringLiteral("－修改");
    if (modifyRow(desc, this, sg, row, caption)) LoadLevel(desc.partnerNavigation ? ownFolder : CurParId);
}

// Turns a leaf into a folder by adding its first child. A row that is a folder already is just
// entered. Preset accounts, rows in use and rows at the deepest level are refused before the
// editor opens.
void TCatalogueListFrm::Classify()
{
    if (ViewMode == QLatin1String("list")) return;
    const int row = CurrentRow();
    const QString id = sg->cell(kColTypeId, row);
    if (id.isEmpty()) return;
    if (nav_->into(row)) {
        LevelDown();
        return;
    }
    if (desc.accounts && cellOf(desc, sg, row, "sysrow") == QLatin1String("1")) {
        ShowMessage(QStringLiteral("系统科目不可以分类！"));
        return;
    }
    if (!dm->IsTypeUnused(id, QString::fromLatin1(desc.kind))) {
        ShowMessage(u(desc.usedClassify));
        return;
    }
    // The length of the id stands for its depth, so an id that has reached the greatest length
    // cannot take a child.
    if (id.size() >= treecode::kMaxLength) {
        ShowMessage(QStringLiteral("系统最多允许分5个级别！"));
        return;
    }
    const QString name = cellOf(desc, sg, row, "fullname");
    const QString caption =
        (desc.accounts ? windowTitle() : u(desc.modeTitle)) + QStringLiteral("－分类【") + name + QStringLiteral("】");
    // The first child is offered the folder's own code with 01 behind it: code 12 proposes 1201.
    const QString proposed = cellOf(desc, sg, row, "usercode") + QStringLiteral("01");
    if (runEditor(desc, this, caption, QStringLiteral("sort"), id,
                  [&](TCatalogueEditFrm& e) { e.SetField(QStringLiteral("usercode"), proposed); })) {
        // The new folder is loaded first, so NewRecord takes it as the parent and proposes the
        // code that follows the child just saved.
        LoadLevel(id);
        NewRecord();
    }
}

void TCatalogueListFrm::Delete()
{
    const std::optional<Deleted> d = deleteRow(desc, sg, CurrentRow());
    if (!d) return;
    // If the parent still has children, its level is loaded again. If it lost the last one, the
    // list goes to the folder above, where the parent now shows as a leaf. An emptied account
    // folder no longer than TopFolder leads back to TopFolder instead, so the list does not climb
    // out of its part.
    if (desc.accounts) {
        // The list stays inside its part of the tree.
        if (d->parentSonsum > 0 || d->parent.size() <= TopFolder.size())
            LoadLevel(d->parentSonsum > 0 ? d->parent : TopFolder);
        else
            LoadLevel(d->parentParid);
        return;
    }
    // The root is shown again even when it is empty, as there is no level above it to go to.
    if (d->parentSonsum > 0 || d->parent == treecode::kRoot)
        LoadLevel(d->parent);
    else
        LoadLevel(d->parentParid);
}

void TCatalogueListFrm::ToggleView()
{
    if (desc.accounts) return;
    const bool toList = ViewMode == QLatin1String("group");
    ViewMode = toList ? QStringLiteral("list") : QStringLiteral("group");
    if (desc.partnerNavigation)
        BtnList->setText(toList ? QStringLiteral("分组") : QStringLiteral("列表"));
    else
        BtnList->setText(toList ? QStringLiteral("分组&L") : QStringLiteral("列表&L"));
    // Classifying works on the folder level shown, so it is switched off in the flat view;
    // Classify checks the view as well.
    btnSort->setEnabled(!toList);
    // The partners start again at the root on each switch, the others stay in the folder they were
    // in.
    LoadLevel(desc.partnerNavigation ? treecode::kRoot : CurParId);
}

void TCatalogueListFrm::Search()
{
    if (!desc.searchName) return;
    TCatalogueSearchFrm search(desc, this);
    plat::ui::execModal(&search);
    // Loaded whatever the search window did, because rows can be changed or deleted from there
    // without the list being told.
    LoadLevel(CurParId);
}

void TCatalogueListFrm::LevelUp()
{
    if (desc.accounts) {
        // The accounts go up from the folder shown, never above their part.
        if (atTop()) return;
        const TreeNavigator::UpStep step = nav_->up(CurParId);
        if (step.kind == TreeNavigator::Up::Gone)
            ShowMessage(QStringLiteral("没有找见父值!"));
        else if (step.kind == TreeNavigator::Up::Folder)
            LoadLevel(step.folder);
        return;
    }
    if (!desc.partnerNavigation && ViewMode != QLatin1String("group")) return;
    // The starting point is the parent of the first grid row, where the accounts use CurParId. The
    // result tells apart being at the top, which does nothing, a parent that has vanished, and a
    // folder to load.
    const TreeNavigator::UpStep step = nav_->up(nav_->parId(1));
    switch (step.kind) {
    case TreeNavigator::Up::Top:
        return;
    case TreeNavigator::Up::Gone:
        if (desc.partnerNavigation)
            LoadLevel(TreeNavigator::kRoot);
        else
            ShowMessage(QStringLiteral("没有找见父值!"));
        return;
    case TreeNavigator::Up::Folder:
        LoadLevel(step.folder);
        return;
    }
}

void TCatalogueListFrm::DoubleClick()
{
    const int row = CurrentRow();
    // A row without a number holds no data, and the double click is ignored. On a data row a
    // folder is entered and a leaf is opened for editing.
    if (sg->cell(0, row).isEmpty()) return;
    if (const std::optional<QString> folder = nav_->into(row))
        LoadLevel(*folder);
    else
        Modify();
}

void TCatalogueListFrm::LevelDown()
{
    const bool flat = ViewMode == QLatin1String("list") && !desc.partnerNavigation && !desc.accounts;
    // In the group view a row whose child count is 0 is left alone, so Enter on a leaf does not
    // open the editor; in the flat view of the goods it does. A delete lowers sonsum but not
    // soncount, so a former folder can still pass this test, and DoubleClick then decides between
    // entering and editing.
    if (nav_->sonCount(CurrentRow()) != QLatin1String("0") || flat) DoubleClick();
}

// Escape goes up one level at a time and closes the window only from the top.
void TCatalogueListFrm::EscapePressed()
{
    if (atTop())
        reject();
    else
        LevelUp();
}

void TCatalogueListFrm::SortBy(int col)
{
    // The number column is not sortable. A second click on the same title turns the direction
    // round, and another title starts ascending.
    if (col < 1) return;
    sortAscending_ = col == sortCol_ ? !sortAscending_ : true;
    sortCol_ = col;
    SortTreeGrid(sg, col, sortAscending_, kColSonSum);
}

bool TCatalogueListFrm::eventFilter(QObject* o, QEvent* e)
{
    // Enter is handled on the grid itself and reported as done, so it does not also act as a key
    // of the form.
    if (o == sg && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RunGuarded([this] { LevelDown(); });
            return true;
        }
    }
    // Mouse presses in a Qt item view arrive at its viewport and not at the view, hence the
    // separate object. A right click goes up one level.
    if (o == sg->viewport() && e->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        RunGuarded([this] { LevelUp(); });
        return true;
    }
    return QDialog::eventFilter(o, e);
}

// ---------------------------------------------------------------- search

TCatalogueSearchFrm::TCatalogueSearchFrm(const CatalogueDesc& d, QWidget* parent) : plat::Form(parent), desc(d)
{
    setShowRule(ShowRule::Manual);
    mapEnter();
    setObjectName(QString::fromLatin1(d.searchName ? d.searchName : "TSearchFrm"));
    setWindowTitle(u(d.searchCaption));
    resize(1000, 560);
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("选择查询方式，并输入查询条件："), this));
    CbSortType = new QComboBox(this);
    CbSortType->setObjectName(QStringLiteral("CbSortType"));
    // The position in the box is the index into searchItems, so entries must not be sorted or left
    // out here.
    for (const SearchItem& i : d.searchItems)
        CbSortType->addItem(u(i.caption));
    top->addWidget(CbSortType);
    EdtSearch = new QLineEdit(this);
    EdtSearch->setObjectName(QStringLiteral("EdtSearch"));
    EdtSearch->setMinimumWidth(220);
    top->addWidget(EdtSearch);
    btnSearch = plat::addButton(this, top, "btnSearch", "查询");
    top->addStretch();
    v->addLayout(top);
    sg = new plat::StringGrid(this);
    sg->setObjectName(QStringLiteral("sg"));
    sg->setColCount(d.searchCols);
    sg->setRowCount(2);
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg->setSelectionMode(QAbstractItemView::SingleSelection);
    sg->setCell(0, 0, QStringLiteral("序号"));
    for (int c = 1; c < d.searchCols; ++c) {
        const CatalogueField* f = c <= int(d.fields.size()) ? &d.fields[size_t(c - 1)] : nullptr;
        sg->setCell(c, 0, f ? u(f->searchTitle ? f->searchTitle : f->title) : QString());
        // Columns from kColTypeId on get width 0: the tree columns have to be there for Modify and
        // Delete but are not shown.
        sg->setColWidth(c, f && c < kColTypeId ? f->width : 0);
        if (f && f->kind == FieldKind::Price) sg->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    if (d.searchCols > kColTypeId) {
        SetTreeTitles(sg);
    }
    v->addWidget(sg, 1);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    btnmodify = plat::addButton(this, bar, "btnmodify", "修改&S");
    btnDelete = plat::addButton(this, bar, "btnDelete", "删除&D");
    btnPrint = plat::addButton(this, bar, "btnPrint", "打印&P");
    btnClose = plat::addButton(this, bar, "btnClose", "关闭&X");
    v->addLayout(bar);

    connect(btnSearch, &QPushButton::clicked, this, Guarded([this] { RunSearch(); }));
    connect(btnmodify, &QPushButton::clicked, this, Guarded([this] { Modify(); }));
    connect(btnDelete, &QPushButton::clicked, this, Guarded([this] { Delete(); }));
    connect(btnPrint, &QPushButton::clicked, this,
            Guarded([this] { PrintListGrid(this, QString::fromLatin1(desc.printKey), sg, false); }));
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(EdtSearch, &QLineEdit::returnPressed, this, Guarded([this] { RunSearch(); }));
    connect(sg, &plat::StringGrid::cellDoubleClicked, this, [this](int, int) { RunGuarded([this] { Modify(); }); });
    // Typing goes to the search text from the start.
    EdtSearch->setFocus();
}

int TCatalogueSearchFrm::CurrentRow() const
{
    return CurrentBodyRow(sg);
}

// Runs the chosen search and refills the grid. Column names and order come from the description,
// while the text typed is bound as a parameter and so cannot change the statement.
void TCatalogueSearchFrm::RunSearch()
{
    const int index = CbSortType->currentIndex();
    if (index < 0 || index >= int(desc.searchItems.size())) return;
    const SearchItem& item = desc.searchItems[size_t(index)];
    QString x = EdtSearch->text();
    plat::Params params;
    QString condition;
    const QString column = QString::fromLatin1(item.column);
    switch (item.match) {
    case SearchMatch::Price: {
        // An empty text searches for price 0. The number as converted is written back into the
        // box, so the user sees the value that was compared and the closing message quotes it.
        const QString t = x.trimmed().isEmpty() ? QStringLiteral("0") : x.trimmed();
        if (!IsNumber(t)) {
            ShowMessage(QStringLiteral("按价格查询必须输入数值型的内容!"));
            return;
        }
        const double value = StrToFloatStrict(t);
        x = plat::num::plainText(value);
        EdtSearch->setText(x);
        condition = column + QStringLiteral("=?");
        params << value;
        break;
    }
    case SearchMatch::Contains:
        // The pattern comes from LikeContains, and the clause names the backslash as escape
        // character, so the two must keep to the same one.
        condition = column + QStringLiteral(" like ? escape '\\'");
        params << treecode::LikeContains(x);
        break;
    case SearchMatch::Equals:
        condition = column + QStringLiteral("=?");
        // Compared exactly as typed, without trimming, so a blank at the end can keep a row from
        // being found.
        params << x;
        break;
    }
    const QString sql =
        QStringLiteral("select %1 from %2 where deleted=0 and sonsum=0 and typeid<>'00000' and %3 "
                       "order by %4, typeid")
            .arg(selectColumns(desc), QString::fromLatin1(desc.table), condition, QString::fromLatin1(item.orderBy));
    const plat::Rows rows = dm->adocon.query(sql, params);
    searched_ = true;
    sg->beginUpdate();
    sg->clearAll(true);
    if (!rows.empty()) {
        // For a catalogue with searchGridGrows the row count is raised but not lowered here: a
        // grid standing at 31 rows stays there for 5 hits, where the partners' grid is set to 6.
        if (!desc.searchGridGrows || sg->rowCount() < rows.count() + 1) sg->setRowCount(rows.count() + 1);
    }
    for (int i = 0; i < rows.count(); ++i) {
        sg->setCell(0, i + 1, QString::number(i + 1));
        fillRow(desc, sg, i + 1, rows.row(i), false);
    }
    sg->endUpdate();
    sg->setCurrentCell(1, 1);
    if (rows.empty())
        ShowMessage(QStringLiteral("没有找到【") + u(item.caption) + QStringLiteral("】包含【") + x +
                    QStringLiteral("】的数据"));
}

void TCatalogueSearchFrm::Modify()
{
    const int row = CurrentRow();
    if (sg->cell(kColTypeId, row).isEmpty()) return;
    modifyRow(desc, this, sg, row, u(desc.modeTitle) + QStringLiteral("－修改"));
    // Runs even if the editor was cancelled. A row whose edited value no longer fits the condition
    // drops out of the hits.
    RunSearch();
}

void TCatalogueSearchFrm::Delete()
{
    // A refused or cancelled delete leaves the hits as they are. After a successful one the search
    // runs again, and if that row was the last hit, the message that nothing was found follows.
    if (!deleteRow(desc, sg, CurrentRow())) return;
    RunSearch();
}

void OpenCatalogue(const CatalogueDesc& desc, QWidget* parent, const QString& folder)
{
    TCatalogueListFrm list(desc, parent);
    // Has to be set before the window is shown, because FormShow reads it. The account list starts
    // in this folder and takes its part from it; the other lists load the root level when they
    // open.
    if (!folder.isEmpty()) list.CurParId = folder;
    plat::ui::execModal(&list);
}
