/*
 * Asks for the Excel export options and runs the inherited xls export with them.
 * TQELExportExcel::Execute shows the dialog, turns its check boxes into looks through SetOptions,
 * takes over the page range, settles the file name and calls Run. The options have to be in place
 * before Run, because EndPage uses the page range to decide where breaks go.
 */
#include "qelexportexcel.h"

#include "platform/ui.h"
#include "report/model/qelreport.h"
#include "platform/utf8.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
} // namespace

TDlgQELExportExcel::TDlgQELExportExcel(QWidget* parent)
    : QDialog(parent), Range(this, u8("选定页面 从           至          页"))
{
    setObjectName(QStringLiteral("TDlgQELExportExcel"));
    setWindowTitle(u8("报表导出到Excel"));
    auto* layout = new QVBoxLayout(this);
    auto box = [](QWidget* parent, const char* name, const char* text, bool on) {
        auto* cb = new QCheckBox(u8(text), parent);
        cb->setObjectName(QLatin1String(name));
        cb->setChecked(on);
        return cb;
    };

    GroupBox1 = new QGroupBox(u8("格式选项"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* g1 = new QGridLayout(GroupBox1);
    CBFName = box(GroupBox1, "CBFName", "字体名称", true);
    CBFColor = box(GroupBox1, "CBFColor", "字体颜色", true);
    CBFSize = box(GroupBox1, "CBFSize", "字体大小", true);
    CBFrame = box(GroupBox1, "CBFrame", "单元格边框", true);
    CBAlign = box(GroupBox1, "CBAlign", "对齐方式", true);
    CBFillColor = box(GroupBox1, "CBFillColor", "填充颜色", true);
    QCheckBox* const formats[] = {CBFName, CBFColor, CBFSize, CBFrame, CBAlign, CBFillColor};
    // Three to a row: index 4, CBAlign, goes to row 1, column 1.
    for (int i = 0; i < 6; ++i)
        g1->addWidget(formats[i], i / 3, i % 3);
    layout->addWidget(GroupBox1);

    auto* group2 = new QGroupBox(u8("导出选项"), this);
    group2->setObjectName(QStringLiteral("GroupBox2"));
    auto* g2 = new QHBoxLayout(group2);
    CBOpenExcel = box(group2, "CBOpenExcel", "完成后打开Excel", true);
    CBDispExcel = box(group2, "CBDispExcel", "导出过程中打开Excel", false);
    CBDispExcel->setEnabled(false); // the file is opened when it is written
    CBOnlyData = box(group2, "CBOnlyData", "仅导出数据(最快)", false);
    g2->addWidget(CBOpenExcel);
    g2->addWidget(CBDispExcel);
    g2->addWidget(CBOnlyData);
    layout->addWidget(group2);
    layout->addWidget(Range.GroupBox3);

    QelAddExportButtons(this, layout, BitBtn1, BitBtn2);

    // The clicked signal comes from the user's clicks and not from setChecked, so setting this box
    // in code leaves the format boxes alone.
    connect(CBOnlyData, &QCheckBox::clicked, this, [this] { onlyDataClicked(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        // When the range check fails the dialog stays open for a correction.
        if (Range.Check()) accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TDlgQELExportExcel::onlyDataClicked()
{
    const bool only = CBOnlyData->isChecked();
    GroupBox1->setEnabled(!only);
    // The boxes are set, not remembered: ticking data only clears all six, and unticking it checks
    // all six, whatever was chosen before.
    for (QCheckBox* const cb : {CBFName, CBFColor, CBFSize, CBFrame, CBAlign, CBFillColor})
        cb->setChecked(!only);
}

TQELExportExcel::TQELExportExcel(TQelReport* report) : TQELExportXls(report)
{
    // ShowProgress uses this as the progress window's title.
    Caption = u8("导出Qel Report 报表为Excel文档");
}

void TQELExportExcel::SetOptions(const TQelExportLooks& looks, bool onlyData)
{
    OnlyData = onlyData;
    // Data only overrules the looks passed in, so a caller without the dialog gets the same
    // result.
    Looks = onlyData ? TQelExportLooks{false, false, false, false, false, false, false} : looks;
}

void TQELExportExcel::Execute(const QString& fileName)
{
    if (!Report) return;
    TDlgQELExportExcel dlg(QApplication::activeWindow());
    dlg.Range.SetMaxPage(Report->PreparedPages.size());
    // Cancel returns before any option of this export is changed.
    if (plat::ui::execModal(&dlg) != QDialog::Accepted) return;
    // A look without a check box in the dialog keeps the struct's default.
    TQelExportLooks looks;
    looks.FontName = dlg.CBFName->isChecked();
    looks.FontColor = dlg.CBFColor->isChecked();
    looks.FontSize = dlg.CBFSize->isChecked();
    looks.Borders = dlg.CBFrame->isChecked();
    looks.Align = dlg.CBAlign->isChecked();
    looks.FillColor = dlg.CBFillColor->isChecked();
    SetOptions(looks, dlg.CBOnlyData->isChecked());
    OpenWhenDone = dlg.CBOpenExcel->isChecked();
    MultipleSheets = false;
    dlg.Range.Take(*this);
    QString name = fileName.trimmed();
    // A blank name is asked for. Giving up there ends without an export, though the options chosen
    // above stay set.
    if (name.isEmpty()) {
        name = QelAskExportFile(QApplication::activeWindow(), dlg.windowTitle(), QString(), QelExportFileFilter(true));
        if (name.isEmpty()) return;
    }
    Run(name);
}

void TQELExportExcel::EndPage(TQelReport& page)
{
    // A break before every page but the first: none after the last one.
    const int last = RangeFrom > 0 ? std::min(RangeTo, int(Report->PreparedPages.size())) - RangeFrom + 1
                                   : int(Report->PreparedPages.size());
    // With 10 prepared pages and a range of 8 to 20, last is 10 - 8 + 1 = 3: the first two pages
    // get a break and the third none. After an abort no page follows, so the break is left out as
    // well.
    FinishPage(page, PagesDone < last && !Aborted);
}

QelExportFormat TQELExportExcel::FormatOf(const QString& fileName) const
{
    Q_UNUSED(fileName)
    return QelExportFormat::Xls;
}
