/*
 * Fills a settings window from two tables and writes it back as a whole. One constant table of
 * fields and keys drives both loading and saving of the text settings, while the switches live in
 * the grid between the two, a mark for on and a blank for off. FormShow has to run before Save,
 * because Save writes back whatever the fields and grid hold. Save checks everything before it
 * opens the transaction, and has the main window reload its copies only after the commit.
 */
#include "shell/sysconfrm.h"

#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Shown for a switch that is on. The code tests whether the cell is empty, so a blank is what
// means off.
const QString kOn = QStringLiteral("√");
constexpr int kColSubId = 3; // kept beside the shown columns

// The text fields with their sysdata keys, in the order they are saved.
struct Setting {
    QLineEdit* TSysConFrm::*field;
    const char* key;
};
// FormShow loads and Save stores each entry, so a text setting added here needs no further code
// for either. A numeric one also belongs in the table of validate and in the number test of Save.
const Setting kSettings[] = {
    {&TSysConFrm::EdtCompany, "company"},
    {&TSysConFrm::EdtAddress, "address"},
    {&TSysConFrm::EdtTel, "tel"},
    {&TSysConFrm::EdtPostcode, "postcode"},
    {&TSysConFrm::EdtBankNumber, "banknumber"},
    {&TSysConFrm::EdtPrice, "Pricedecimal"},
    {&TSysConFrm::EdtTotal, "totaldecimal"},
    {&TSysConFrm::EdtAutoBakday, "AutoBackupDays"},
    {&TSysConFrm::EdtRow, "billrow"},
    {&TSysConFrm::EdtEtype2, "etype2"},
};

// True when the trimmed text is one to `digits` plain digits with a value in low..high, both ends
// included. With 4, 10 and 1000, " 50 " passes as 50, while "1001" has four digits but fails the
// range. Signs, points and empty text are refused.
bool wholeIn(const QString& text, int digits, int low, int high)
{
    static const QRegularExpression digitsOnly(QStringLiteral("^[0-9]+$"));
    const QString t = text.trimmed();
    // The length test comes before toInt, so a long run of digits is refused as text and cannot
    // overflow the conversion.
    if (!digitsOnly.match(t).hasMatch() || t.size() > digits) return false;
    const int v = t.toInt();
    return v >= low && v <= high;
}

} // namespace

TSysConFrm::TSysConFrm(QWidget* parent) : plat::Form(parent)
{
    setObjectName(QStringLiteral("TSysConFrm"));
    setWindowTitle(QStringLiteral("用户配置"));
    resize(560, 470);
    auto* v = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    v->addWidget(pages, 1);

    auto* page1 = new QWidget;
    auto* grid = new QGridLayout(page1);
    int row = 0;
    // Builds one labelled row and stores the new field in the member passed by reference. The
    // shared row counter moves on with each call, so the order of the calls is the order on the
    // page.
    auto edit = [&](QLineEdit*& e, const char* name, const QString& caption, const char* hint) {
        e = new QLineEdit(page1);
        e->setObjectName(QString::fromLatin1(name));
        grid->addWidget(new QLabel(caption, page1), row, 0, Qt::AlignRight);
        if (hint) {
            auto* h = new QHBoxLayout;
            h->addWidget(e);
            h->addWidget(new QLabel(QString::fromUtf8(hint), page1));
            h->addStretch();
            grid->addLayout(h, row, 1);
        } else {
            grid->addWidget(e, row, 1, Qt::AlignLeft);
        }
        ++row;
    };
    edit(EdtCompany, "EdtCompany", QStringLiteral("企业名称:    "), nullptr);
    edit(EdtTel, "EdtTel", QStringLiteral("企业电话:    "), nullptr);
    edit(EdtAddress, "EdtAddress", QStringLiteral("企业地址:    "), nullptr);
    edit(EdtBankNumber, "EdtBankNumber", QStringLiteral("银行账户:    "), nullptr);
    edit(EdtPostcode, "EdtPostcode", QStringLiteral("邮        编:    "), nullptr);
    edit(EdtRow, "EdtRow", QStringLiteral("业务单据录入行数:    "), "(10-1000行)   ");
    edit(EdtPrice, "EdtPrice", QStringLiteral("业务单据单价小数位数:    "), "(0..4,0为自动)   ");
    edit(EdtTotal, "EdtTotal", QStringLiteral("业务单据金额小数位数:    "), "(0..4,0为自动)   ");
    edit(EdtAutoBakday, "EdtAutoBakday", QStringLiteral("数据自动备份天数:    "), nullptr);
    edit(EdtEtype2, "EdtEtype2", QStringLiteral("自定义\"经手人二\"名称：    "), nullptr);
    for (QLineEdit* e : {EdtCompany, EdtTel, EdtAddress, EdtBankNumber, EdtPostcode, EdtEtype2})
        e->setFixedWidth(320);
    for (QLineEdit* e : {EdtRow, EdtPrice, EdtTotal, EdtAutoBakday})
        e->setFixedWidth(80);
    // The limits match the digit counts in validate: 4 for 1000 lines, 1 for 0 to 4 decimals, 2
    // for up to 30 days.
    EdtRow->setMaxLength(4);
    EdtPrice->setMaxLength(1);
    EdtTotal->setMaxLength(1);
    EdtAutoBakday->setMaxLength(2);
    CbIfbak = new QCheckBox(QStringLiteral("自动备份前需要确认             "), page1);
    CbIfbak->setObjectName(QStringLiteral("CbIfbak"));
    // Hidden, yet still loaded and saved, so a stored "1" survives a save of the other settings.
    CbIfbak->setVisible(false);
    grid->addWidget(CbIfbak, row++, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(row, 1);
    pages->addTab(page1, QStringLiteral("系统配置"));

    auto* page2 = new QWidget;
    auto* v2 = new QVBoxLayout(page2);
    sg = new plat::StringGrid(page2);
    sg->setObjectName(QStringLiteral("sg"));
    sg->setColCount(3);
    sg->setRowCount(2);
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg->setCell(0, 0, QStringLiteral("序号"));
    sg->setCell(1, 0, QStringLiteral("配置说明"));
    sg->setCell(2, 0, QStringLiteral("启用"));
    sg->setColWidth(1, 330);
    sg->setColWidth(2, 60);
    sg->setColAlignment(2, Qt::AlignCenter);
    v2->addWidget(sg);
    pages->addTab(page2, QStringLiteral("录账配置"));

    auto* bar = new QHBoxLayout;
    bar->addStretch();
    BtnSave = new QPushButton(QStringLiteral("保存&S"), this);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    BtnExit = new QPushButton(QStringLiteral("退出&X"), this);
    BtnExit->setObjectName(QStringLiteral("BtnExit"));
    for (QPushButton* b : {BtnSave, BtnExit}) {
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    v->addLayout(bar);
    connect(BtnSave, &QPushButton::clicked, this, [this] { RunGuarded([this] { Save(); }); });
    connect(BtnExit, &QPushButton::clicked, this, [this] { reject(); });
    connect(sg, &plat::StringGrid::cellDoubleClicked, this, [this](int, int r) { ToggleSwitch(r); });
}

void TSysConFrm::FormShow()
{
    const plat::Rows sw = dm->adocon.query(QStringLiteral("select subid, subname, subvalue from syscon"));
    sg->clearAll(true);
    // At least one row stays below the titles: no switches give 2 rows, five give 6.
    sg->setRowCount(std::max(2, sw.count() + 1));
    for (int i = 0; i < sw.count(); ++i) {
        const plat::Row r = sw.row(i);
        sg->setCell(0, i + 1, QString::number(i + 1));
        sg->setCell(1, i + 1, r.str("subname"));
        // Only 1 shows as on; any other value shows blank, which Save writes as 0.
        sg->setCell(2, i + 1, r.integer("subvalue") == 1 ? kOn : QString());
        sg->setCell(kColSubId, i + 1, r.str("subid"));
    }
    // Keys compare without regard to case ("totaldecimal" finds "Totaldecimal").
    auto read = [](const QString& key) {
        return dm->adocon.scalar(QStringLiteral("select subvalue from sysdata where subname=?"), {key}).toString();
    };
    for (const Setting& s : kSettings)
        (this->*s.field)->setText(read(QString::fromLatin1(s.key)));
    CbIfbak->setChecked(read(QStringLiteral("autobakconfig")) == QLatin1String("1"));
}

void TSysConFrm::ToggleSwitch(int row)
{
    // Row 0 holds the titles, and a row without a description has no switch to turn. The change
    // stays in the grid until Save.
    if (row < 1 || sg->cell(1, row).isEmpty()) return;
    sg->setCell(2, row, sg->cell(2, row).isEmpty() ? kOn : QString());
}

bool TSysConFrm::validate()
{
    if (EdtEtype2->text().isEmpty()) {
        ShowMessage(QStringLiteral("经手人不允许为空，请输入相应的名称！"));
        return false;
    }
    const struct {
        QLineEdit* edit;
        int digits, low, high;
        const char* message;
    } numbers[] = {
        {EdtRow, 4, 10, 1000, "业务单据录入行数必须是10到1000之间的整数！"},
        {EdtPrice, 1, 0, 4, "业务单据单价小数位数必须是0到4之间的数字！"},
        {EdtTotal, 1, 0, 4, "业务单据金额小数位数必须是0到4之间的数字！"},
        {EdtAutoBakday, 2, 0, 30, "数据自动备份天数必须是0到30之间的整数！"},
    };
    for (const auto& n : numbers) {
        if (wholeIn(n.edit->text(), n.digits, n.low, n.high)) continue;
        ShowMessage(QString::fromUtf8(n.message));
        // The field sits on the first page, which may be hidden behind the switches, so the page
        // comes forward before the field takes the focus.
        pages->setCurrentIndex(0);
        n.edit->setFocus();
        return false;
    }
    for (int r = 1; r < sg->rowCount(); ++r) {
        // Passes over every row but the negative-stock switch, and that one too when it is on.
        // Only when it is off are goods with a quantity below zero looked for, and a single one
        // refuses the whole save.
        if (sg->cell(kColSubId, r) != QLatin1String("Sys_AllowNeg") || !sg->cell(2, r).isEmpty()) continue;
        if (dm->adocon.exists(QStringLiteral("select 1 from goodsstocks where qty<0 limit 1"))) {
            plat::ui::message(this, QStringLiteral("保存失败"),
                              QStringLiteral("系统中已经有负库存商品，而目前设置不允许负库存！"),
                              plat::ui::Icon::Information);
            return false;
        }
    }
    return true;
}

void TSysConFrm::Save()
{
    if (!validate()) return;
    {
        // The inner braces end the transaction object before the message box opens, so it does not
        // stay open while the user reads.
        plat::Transaction tr(dm->adocon);
        for (int r = 1; r < sg->rowCount(); ++r) {
            if (sg->cell(kColSubId, r).isEmpty()) continue;
            dm->adocon.exec(QStringLiteral("update syscon set subvalue=? where subid=?"),
                            {sg->cell(2, r).isEmpty() ? 0 : 1, sg->cell(kColSubId, r)});
        }
        for (const Setting& s : kSettings) {
            const QString text = (this->*s.field)->text();
            const bool number = s.field == &TSysConFrm::EdtRow || s.field == &TSysConFrm::EdtPrice ||
                s.field == &TSysConFrm::EdtTotal || s.field == &TSysConFrm::EdtAutoBakday;
            // validate accepted the trimmed number, so the trimmed form is stored; the other texts
            // are kept as typed, spaces included.
            SetSysData(QString::fromLatin1(s.key), number ? text.trimmed() : text);
        }
        SetSysData(QStringLiteral("autobakconfig"), CbIfbak->isChecked() ? QStringLiteral("1") : QStringLiteral("-"));
        tr.commit();
    }
    ShowMessage(QStringLiteral("保存成功!"));
    MainFrm->LoadSysData();
    MainFrm->LoadSysCon();
    accept();
}
