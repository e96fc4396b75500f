// The page setup dialog.
#include "qelpgopt.h"

#include "platform/numbers.h"
#include "platform/ui.h"
#include "qellistedit.h"
#include "report/common/qelutils.h"
#include "report/model/qelprinter.h"
#include "report/model/qelreport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

namespace {

// A sheet with a letter on it, upright or lying.
QPixmap orientationPicture(bool landscape)
{
    const QSize size = landscape ? QSize(44, 32) : QSize(32, 44);
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    QFont f = p.font();
    f.setPixelSize(20);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QStringLiteral("A"));
    return pm;
}

QIcon printerGlyph()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 7, 5);
    p.setBrush(Qt::lightGray);
    p.drawRect(1, 6, 13, 6);
    p.setBrush(Qt::white);
    p.drawRect(4, 10, 7, 4);
    return QIcon(pm);
}

// A length in millimetres as a user types it.
std::optional<double> millimetres(const QLineEdit* field)
{
    QString t = field->text();
    t.replace(QLocale().decimalPoint(), QStringLiteral("."));
    return plat::num::toNumber(t);
}

// Tenths of a millimetre: a paper size rounds half up, a margin to the
// nearest even tenth.
int paperTenths(double mm)
{
    return int(std::trunc(mm * 10 + 0.5));
}

int marginTenths(double mm)
{
    return int(std::nearbyint(mm * 10));
}

QString mmText(int tenths)
{
    return QString::number(tenths / 10.0);
}

} // namespace

TQELPgOptForm::TQELPgOptForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TQELPgOptForm"));
    setWindowTitle(QString::fromUtf8("报表页面设置"));
    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1);

    // Paper.
    auto* paperTab = new QWidget;
    auto* paperGrid = new QGridLayout(paperTab);
    auto* orient = new QGroupBox(QString::fromUtf8("方向"), paperTab);
    auto* orientLayout = new QGridLayout(orient);
    RB1 = new QRadioButton(QString::fromUtf8("纵向"), orient);
    RB1->setObjectName(QStringLiteral("RB1"));
    RB2 = new QRadioButton(QString::fromUtf8("横向"), orient);
    RB2->setObjectName(QStringLiteral("RB2"));
    RB1->setChecked(true);
    Image1 = new QLabel(orient);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(orientationPicture(false));
    Image2 = new QLabel(orient);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPixmap(orientationPicture(true));
    Image1->setFixedSize(48, 48);
    Image2->setFixedSize(48, 48);
    orientLayout->addWidget(RB1, 0, 0);
    orientLayout->addWidget(RB2, 1, 0);
    orientLayout->addWidget(Image1, 0, 1, 2, 1);
    orientLayout->addWidget(Image2, 0, 1, 2, 1);
    paperGrid->addWidget(orient, 0, 0);

    auto* size = new QGroupBox(QString::fromUtf8("纸张大小"), paperTab);
    auto* sizeLayout = new QGridLayout(size);
    ComB1 = new QComboBox(size);
    ComB1->setObjectName(QStringLiteral("ComB1"));
    E1 = new TQELFloatEdit(size);
    E1->setObjectName(QStringLiteral("E1"));
    E1->SetDigits(0);
    E1->SetMax(99999999);
    E2 = new TQELFloatEdit(size);
    E2->setObjectName(QStringLiteral("E2"));
    E2->SetDigits(1);
    CBAutoHeight = new QCheckBox(QString::fromUtf8("自动调整纸高,即打即停"), size);
    CBAutoHeight->setObjectName(QStringLiteral("CBAutoHeight"));
    sizeLayout->addWidget(ComB1, 0, 0, 1, 2);
    sizeLayout->addWidget(new QLabel(QString::fromUtf8("宽度,         (mm)"), size), 1, 0);
    sizeLayout->addWidget(E1, 1, 1);
    sizeLayout->addWidget(new QLabel(QString::fromUtf8("高度,         (mm)"), size), 2, 0);
    sizeLayout->addWidget(E2, 2, 1);
    sizeLayout->addWidget(CBAutoHeight, 3, 0, 1, 2);
    paperGrid->addWidget(size, 0, 1);

    auto* printer = new QGroupBox(QString::fromUtf8("打印机"), paperTab);
    auto* printerLayout = new QVBoxLayout(printer);
    CBDefault = new QCheckBox(QString::fromUtf8("默认的打印机"), printer);
    CBDefault->setObjectName(QStringLiteral("CBDefault"));
    LB1 = new QListWidget(printer);
    LB1->setObjectName(QStringLiteral("LB1"));
    printerLayout->addWidget(CBDefault);
    printerLayout->addWidget(LB1);
    paperGrid->addWidget(printer, 1, 0);

    auto* source = new QGroupBox(QString::fromUtf8("来源"), paperTab);
    auto* sourceLayout = new QVBoxLayout(source);
    BinList = new QComboBox(source);
    BinList->setObjectName(QStringLiteral("BinList"));
    sourceLayout->addWidget(BinList);
    sourceLayout->addStretch();
    paperGrid->addWidget(source, 1, 1);
    PageControl1->addTab(paperTab, QString::fromUtf8("纸张"));

    // Margins.
    auto* marginTab = new QWidget;
    auto* marginOuter = new QVBoxLayout(marginTab);
    auto* margins = new QGroupBox(QString::fromUtf8("页边距设置"), marginTab);
    auto* marginGrid = new QGridLayout(margins);
    const char* marginLabels[] = {"左边距:", "上边距:", "右边距:", "下边距:"};
    QLineEdit** fields[] = {&E3, &E4, &E5, &E6};
    for (int i = 0; i < 4; ++i) {
        *fields[i] = new QLineEdit(margins);
        (*fields[i])->setObjectName(QStringLiteral("E%1").arg(i + 3));
        marginGrid->addWidget(new QLabel(QString::fromUtf8(marginLabels[i]), margins), i, 0);
        marginGrid->addWidget(*fields[i], i, 1);
        marginGrid->addWidget(new QLabel(QStringLiteral("mm"), margins), i, 2);
    }
    marginOuter->addWidget(margins);
    marginOuter->addStretch();
    PageControl1->addTab(marginTab, QString::fromUtf8("页边距"));

    // Options.
    auto* optionTab = new QWidget;
    auto* optionLayout = new QVBoxLayout(optionTab);
    auto* columns = new QGroupBox(QString::fromUtf8("报表多栏设置"), optionTab);
    auto* columnGrid = new QGridLayout(columns);
    ColsEd = new QSpinBox(columns);
    ColsEd->setObjectName(QStringLiteral("ColsEd"));
    ColsEd->setRange(1, 20);
    ColWidthEd = new QLineEdit(columns);
    ColWidthEd->setObjectName(QStringLiteral("ColWidthEd"));
    ColWidthEd->setEnabled(false);
    columnGrid->addWidget(new QLabel(QString::fromUtf8("栏数"), columns), 0, 0);
    columnGrid->addWidget(ColsEd, 0, 1);
    columnGrid->addWidget(new QLabel(QString::fromUtf8("栏宽        mm"), columns), 1, 0);
    columnGrid->addWidget(ColWidthEd, 1, 1);
    optionLayout->addWidget(columns);
    CB1 = new QCheckBox(QString::fromUtf8("允许预览时编辑报表内容"), optionTab);
    CB1->setObjectName(QStringLiteral("CB1"));
    CB2 = new QCheckBox(QString::fromUtf8("允许预览时调整表格线"), optionTab);
    CB2->setObjectName(QStringLiteral("CB2"));
    CB3 = new QCheckBox(QString::fromUtf8("两遍报表"), optionTab);
    CB3->setObjectName(QStringLiteral("CB3"));
    optionLayout->addWidget(CB1);
    optionLayout->addWidget(CB2);
    optionLayout->addWidget(CB3);
    optionLayout->addStretch();
    PageControl1->addTab(optionTab, QString::fromUtf8("选项"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OkBtn = new QPushButton(QString::fromUtf8("确定"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QString::fromUtf8("取消"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(RB1, &QRadioButton::toggled, this, &TQELPgOptForm::orientationChanged);
    connect(ComB1, &QComboBox::activated, this, &TQELPgOptForm::paperChosen);
    connect(LB1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { printerChosen(LB1->row(item)); });
    orientationChanged();
}

void TQELPgOptForm::orientationChanged()
{
    Image1->setVisible(RB1->isChecked());
    Image2->setVisible(RB2->isChecked());
}

bool TQELPgOptForm::Execute(TQelReport* report, bool noOptions)
{
    if (!report) return false;
    m_page = report;
    load();
    const int options = PageControl1->count() - 1;
    PageControl1->setTabEnabled(options, !noOptions);
    PageControl1->setCurrentIndex(0);
    if (plat::ui::execModal(this) != QDialog::Accepted) return false;
    store();
    return true;
}

void TQELPgOptForm::load()
{
    TQelReport& page = *m_page;
    TQELPrinter& pr = QelPrinter();
    CBDefault->setChecked(page.UseDefaultPrinter);
    CB1->setChecked(page.EditInPreview);
    CB2->setChecked(page.GetPageOption(1));
    CB3->setChecked(page.GetPageOption(0));
    CBAutoHeight->setChecked(page.AutoPaperHeight);
    QelApplyPrinterSettings(page);

    LB1->clear();
    for (const QString& name : std::as_const(pr.PrinterNames))
        LB1->addItem(new QListWidgetItem(printerGlyph(), name));
    int printer = int(pr.PrinterNames.indexOf(page.PrinterName));
    if (printer < 0 && pr.InstalledCount() > 0) printer = pr.Device() ? pr.Device()->CurrentIndex() : 0;
    LB1->setCurrentRow(printer);

    (page.Orientation != 0 ? RB2 : RB1)->setChecked(true);
    orientationChanged();

    ComB1->clear();
    ComB1->addItems(pr.GetPaperNames().split(u';'));
    ComB1->setCurrentIndex(pr.PaperIndexOf(page.PaperSize));
    const bool custom = pr.IsCustomPaper(page.PaperSize);
    E1->setEnabled(custom);
    E2->setEnabled(custom);
    E1->setText(mmText(page.PaperWidth));
    E2->setText(mmText(page.PaperHeight));

    BinList->clear();
    BinList->addItems(pr.BinNames);
    BinList->setCurrentIndex(pr.BinIndexOf(page.Bin));

    E3->setText(mmText(page.LeftMargin));
    E4->setText(mmText(page.TopMargin));
    E5->setText(mmText(page.RightMargin));
    E6->setText(mmText(page.BottomMargin));
    ColsEd->setValue(page.Columns);
}

void TQELPgOptForm::paperChosen(int index)
{
    TQELPrinter& pr = QelPrinter();
    if (index < 0 || index >= pr.GetPaperCodes().size()) return;
    const int code = pr.GetPaperCodes().at(index);
    const bool custom = pr.IsCustomPaper(code);
    if (!custom) {
        const int bin = m_page->Bin == QelDefaultBin ? -1 : m_page->Bin;
        QelSetReportPaper(*m_page, code, 0, RB1->isChecked() ? 0 : 1, bin, 0);
        int width = 0, height = 0;
        pr.GetPaperSize(width, height);
        E1->setText(mmText(width));
        E2->setText(mmText(height));
    }
    E1->setEnabled(custom);
    E2->setEnabled(custom);
}

void TQELPgOptForm::printerChosen(int index)
{
    TQELPrinter& pr = QelPrinter();
    QelSetReportPrinterIndex(*m_page, pr.PrinterIndex, index);
    ComB1->clear();
    ComB1->addItems(pr.GetPaperNames().split(u';'));
    ComB1->setCurrentIndex(pr.PaperIndexOf(m_page->PaperSize));
    paperChosen(ComB1->currentIndex());
}

void TQELPgOptForm::refuse(QLineEdit* field, int tab, const char* message)
{
    MsgWarning(QString::fromUtf8(message));
    PageControl1->setCurrentIndex(tab);
    field->setFocus();
    field->selectAll();
}

void TQELPgOptForm::accept()
{
    static const char* sizeMessage = "请输入正确的纸张尺寸!";
    static const char* marginMessage = "请输入正确的页边距!";
    TQELPrinter& pr = QelPrinter();
    const int code = pr.GetPaperCodes().value(ComB1->currentIndex(), 9);
    const bool landscape = RB2->isChecked();
    int width = pr.PaperWidth, height = pr.PaperHeight;
    if (pr.IsCustomPaper(code)) {
        int* sizes[] = {&width, &height};
        TQELFloatEdit* fields[] = {E1, E2};
        for (int i = 0; i < 2; ++i) {
            const std::optional<double> mm = millimetres(fields[i]);
            if (!mm || *mm < 0 || *mm > QelMaxPaperTenths / 10.0) return refuse(fields[i], 0, sizeMessage);
            *sizes[i] = paperTenths(*mm);
            if (*sizes[i] <= 0) return refuse(fields[i], 0, sizeMessage);
        }
    } else if ((pr.Orientation == 1) != landscape) {
        std::swap(width, height);
    }
    int margins[4];
    QLineEdit* fields[] = {E3, E4, E5, E6};
    for (int i = 0; i < 4; ++i) {
        const std::optional<double> mm = millimetres(fields[i]);
        if (!mm || *mm < 0 || *mm > 99999999.9) return refuse(fields[i], 1, marginMessage);
        margins[i] = marginTenths(*mm);
    }
    if (width > 0 && margins[0] + margins[2] >= width) return refuse(E3, 1, marginMessage);
    if (height > 0 && margins[1] + margins[3] >= height) return refuse(E4, 1, marginMessage);
    // What printing and loading refuse (a printer's paper of no size).
    if (const QString fault = QelPaperFault(width, height, margins[0], margins[1], margins[2], margins[3]);
        !fault.isEmpty()) {
        MsgWarning(fault);
        PageControl1->setCurrentIndex(0);
        ComB1->setFocus();
        return;
    }
    QDialog::accept();
}

void TQELPgOptForm::store()
{
    TQelReport& page = *m_page;
    TQELPrinter& pr = QelPrinter();
    page.UseDefaultPrinter = CBDefault->isChecked();
    page.EditInPreview = CB1->isChecked();
    page.SetPageOption(1, CB2->isChecked());
    page.SetPageOption(0, CB3->isChecked());
    page.AutoPaperHeight = CBAutoHeight->isChecked();
    const quint8 orientation = RB1->isChecked() ? 0 : 1;
    const int code = pr.GetPaperCodes().value(ComB1->currentIndex(), 9);
    int width = pr.PaperWidth, height = pr.PaperHeight;
    if (pr.IsCustomPaper(code)) {
        width = paperTenths(millimetres(E1).value_or(0));
        height = paperTenths(millimetres(E2).value_or(0));
    }
    const auto margin = [](const QLineEdit* e) { return marginTenths(millimetres(e).value_or(0)); };
    page.SetMargins(margin(E3), margin(E4), margin(E5), margin(E6));
    page.Columns = ColsEd->value();
    const int bin = pr.BinCodes.value(BinList->currentIndex(), -1);
    QelSetReportPaper(page, code, width, orientation, bin, height);
}

bool QelPageSetup(TQelReport& page, bool noOptions, QWidget* parent)
{
    TQELPrinter& pr = QelPrinter();
    const int printer = pr.PrinterIndex;
    const int code = page.PaperSize, width = page.PaperWidth, height = page.PaperHeight;
    TQELPgOptForm dlg(parent);
    if (dlg.Execute(&page, noOptions)) return true;
    if (pr.PrinterIndex != printer) {
        page.SetPaper(code, width, height, page.Orientation, page.Bin);
        QelSetReportPrinterIndex(page, pr.PrinterIndex, printer);
    }
    return false;
}
