#include "query/treelevel.h"

#include "common/colwidths.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/printrequest.h"
#include "common/pub.h"
#include "common/rights.h"
#include "masterdata/treegrid.h"
#include "platform/stringgrid.h"
#include "platform/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kRoot = QStringLiteral("00000");
// Alternate rows and the total row ($D7FFFF and $95FFFF, blue-green-red).
const QColor kBand(0xFF, 0xFF, 0xD7);
const QColor kTotalRow(0xFF, 0xFF, 0x95);

plat::Database& db()
{
    return dm->adocon;
}

} // namespace

TTreeLevelFrm::TTreeLevelFrm(QWidget* parent, TreeLevelDesc desc) : QDialog(parent), desc_(std::move(desc))
{
    auto* v = new QVBoxLayout(this);
    topBar_ = new QHBoxLayout;
    if (!desc_.sortItems.isEmpty()) {
        topBar_->addWidget(new QLabel(QStringLiteral("过滤方法："), this));
        CbSortType = new QComboBox(this);
        CbSortType->setObjectName(QStringLiteral("CbSortType"));
        CbSortType->addItems(desc_.sortItems);
        topBar_->addWidget(CbSortType);
    }
    topBar_->addStretch();
    v->addLayout(topBar_);
    LblPath = new QLabel(this);
    LblPath->setObjectName(QStringLiteral("LblPath"));
    LblPath->setVisible(desc_.hasPath);
    v->addWidget(LblPath);

    const int book = desc_.bookColumn();
    sg = NewTreeGrid(this, book + 4, this);
    sg->setSelectionMode(QAbstractItemView::SingleSelection);
    sg->setAlternatingRowColors(true);
    QPalette pal = sg->palette();
    pal.setColor(QPalette::AlternateBase, kBand);
    sg->setPalette(pal);
    sg->setColWidth(0, desc_.numberWidth);
    for (int c = 1; c < book; ++c) {
        const TreeColumn& col = desc_.columns[size_t(c - 1)];
        sg->setColWidth(c, col.width);
        if (col.format != TreeFormat::Text) sg->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int c = book; c < book + 4; ++c)
        sg->setColWidth(c, 0);
    v->addWidget(sg, 1);

    auto* bar = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        stb[i] = new QLabel(i < desc_.statusTexts.size() ? desc_.statusTexts[i] : QString(), this);
        stb[i]->setObjectName(QStringLiteral("stb%1").arg(i));
        stb[i]->setAlignment(Qt::AlignCenter);
        stb[i]->setVisible(!desc_.statusTexts.isEmpty());
        bar->addWidget(stb[i], 1);
    }
    v->addLayout(bar);
    buttonBar_ = new QHBoxLayout;
    v->addLayout(buttonBar_);

    connect(sg, &plat::StringGrid::cellDoubleClicked, this,
            [this](int, int) { RunGuarded([this] { DoubleClick(); }); });
    connect(sg, &plat::StringGrid::titleClicked, this, [this](int col) { SortBy(col); });
    if (CbSortType)
        connect(CbSortType, &QComboBox::currentIndexChanged, this,
                [this](int) { RunGuarded([this] { LoadLevel(CurParId); }); });
    resize(960, 560);
}

TTreeLevelFrm::~TTreeLevelFrm() = default;

void TTreeLevelFrm::finishButtons(bool withPrint)
{
    if (withPrint) {
        btnPrint = plat::addButton(this, buttonBar_, "btnPrint", "打印&P");
        connect(btnPrint, &QPushButton::clicked, this, Guarded([this] { Print(); }));
    }
    btnUp = plat::addButton(this, buttonBar_, "btnUp", "上层&U");
    btnDown = plat::addButton(this, buttonBar_, "btnDown", "下层&O");
    btnClose = plat::addButton(this, buttonBar_, "btnClose", "关闭&X");
    buttonBar_->addStretch();
    connect(btnUp, &QPushButton::clicked, this, Guarded([this] { LevelUp(); }));
    connect(btnDown, &QPushButton::clicked, this, Guarded([this] { LevelDown(); }));
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
}

void TTreeLevelFrm::FormShow()
{
    const int book = desc_.bookColumn();
    sg->setCell(0, 0, QStringLiteral("序号"));
    for (int c = 1; c < book; ++c)
        sg->setCell(c, 0, desc_.columns[size_t(c - 1)].title);
    const char* titles[] = {"typeid", "parid", "soncount", "sonsum"};
    for (int i = 0; i < 4; ++i)
        sg->setCell(book + i, 0, QString::fromLatin1(titles[i]));
    if (!desc_.widthKey.isEmpty()) LoadColWidths(sg, desc_.widthKey);
    LoadLevel(kRoot);
    sg->setFocus();
}

QString TTreeLevelFrm::fieldList(const QString& alias) const
{
    QStringList out;
    for (const char* f : {"typeid", "parid", "soncount", "sonsum"})
        out << alias + QLatin1Char('.') + QLatin1String(f);
    for (const QString& f : desc_.treeFields)
        out << alias + QLatin1Char('.') + f;
    return out.join(QStringLiteral(", "));
}

plat::Sql TTreeLevelFrm::levelStatement(const QString& node) const
{
    // Facts summed per child of the node: every child's code has the same
    // length, and the facts of its subtree begin with it.
    const int len = node == kRoot ? 5 : int(node.size()) + 5;
    plat::Sql where;
    if (node != kRoot) where = plat::Sql::subtree(desc_.factKey, node);
    if (desc_.factWhere) where.andWhere(desc_.factWhere());
    QStringList aggregates, outer;
    for (const TreeFigure& f : desc_.figures) {
        aggregates << f.aggregate + QStringLiteral(" as ") + f.name;
        outer << QStringLiteral("coalesce(s.%1,0) as %1").arg(f.name);
    }
    for (const auto& [name, expr] : desc_.derived)
        outer << expr + QStringLiteral(" as ") + name;
    plat::Sql sql(QStringLiteral("select ") + fieldList(QStringLiteral("a")) + QStringLiteral(", ") +
                      outer.join(QStringLiteral(", ")) + QStringLiteral(" from ") + desc_.treeTable +
                      QStringLiteral(" a left join (select substr(") + desc_.factKey + QStringLiteral(",1,?) as k, ") +
                      aggregates.join(QStringLiteral(", ")) + QStringLiteral(" from ") + desc_.factFrom,
                  {len});
    if (!where.isEmpty()) sql.append(QStringLiteral(" where ")).append(where);
    sql.append(QStringLiteral(" group by substr(") + desc_.factKey +
                   QStringLiteral(",1,?)) s on s.k=a.typeid where a.parid=? and a.deleted=0 order by a.typeid"),
               {len, node});
    return sql;
}

plat::Sql TTreeLevelFrm::leafStatement(int item) const
{
    if (desc_.leafStatement) return desc_.leafStatement(item);
    QStringList aggregates, outer;
    for (const TreeFigure& f : desc_.figures) {
        aggregates << f.aggregate + QStringLiteral(" as ") + f.name;
        outer << QStringLiteral("coalesce(s.%1,0) as %1").arg(f.name);
    }
    for (const auto& [name, expr] : desc_.derived)
        outer << expr + QStringLiteral(" as ") + name;
    plat::Sql sql(QStringLiteral("select ") + fieldList(QStringLiteral("a")) + QStringLiteral(", ") +
                  outer.join(QStringLiteral(", ")) + QStringLiteral(" from ") + desc_.treeTable +
                  QStringLiteral(" a left join (select ") + desc_.factKey + QStringLiteral(" as k, ") +
                  aggregates.join(QStringLiteral(", ")) + QStringLiteral(" from ") + desc_.factFrom);
    const plat::Sql where = desc_.factWhere ? desc_.factWhere() : plat::Sql();
    if (!where.isEmpty()) sql.append(QStringLiteral(" where ")).append(where);
    const QString first =
        desc_.figures.empty() ? QStringLiteral("0") : QStringLiteral("coalesce(s.%1,0)").arg(desc_.figures[0].name);
    sql.append(QStringLiteral(" group by ") + desc_.factKey +
               QStringLiteral(") s on s.k=a.typeid where a.deleted=0 and a.sonsum=0 and a.typeid<>'00000' and ") +
               first + (item == 1 ? QStringLiteral("<>0") : QStringLiteral("=0")) +
               QStringLiteral(" order by a.typeid"));
    return sql;
}

void TTreeLevelFrm::LoadLevel(const QString& node)
{
    const int item = CbSortType ? CbSortType->currentIndex() : 0;
    const plat::Rows rows = db().query(item <= 0 ? levelStatement(node) : leafStatement(item));
    const bool totalRow = !desc_.totalRowColumns.empty();
    const bool costs = HasRight(RightLookCost);
    sg->beginUpdate();
    sg->clearAll(true);
    // An empty result keeps the rows there are, blank.
    if (!rows.empty()) sg->setRowCount(rows.count() + (totalRow ? 2 : 1));
    for (int i = 0; i < rows.count(); ++i)
        fillRow(i + 1, rows.row(i), costs);
    if (!rows.empty())
        for (int r = 1; r <= rows.count(); ++r)
            colour(r);
    totals();
    LevelLoaded();
    sg->endUpdate();

    if (item <= 0) {
        const plat::Rows self = db().query(
            QStringLiteral("select typeid from ") + desc_.treeTable + QStringLiteral(" where typeid=?"), {node});
        CurParId = self.empty() ? node : self.first().str(0);
    }
    if (desc_.hasPath) LblPath->setText(QStringLiteral("当前路径：\\") + GetTypePath(RowParId(1), desc_.kindLetter));
    SelectRow(1);
}

void TTreeLevelFrm::fillRow(int row, const plat::Row& r, bool costs)
{
    const QString sonsum = r.str("sonsum");
    sg->setCell(0, row, QString::number(row) + (sonsum != QLatin1String("0") ? kFolderMark : QString()));
    for (int c = 1; c < desc_.bookColumn(); ++c) {
        const TreeColumn& col = desc_.columns[size_t(c - 1)];
        if (col.field.isEmpty()) continue;
        QString text;
        if (col.cost && !costs) {
            text = QStringLiteral("*");
        } else {
            switch (col.format) {
            case TreeFormat::Text:
                text = r.str(col.field);
                break;
            case TreeFormat::Number:
                text = plat::numberText(r.num(col.field));
                break;
            case TreeFormat::Price:
                text = FormatPrice(plat::numberText(r.num(col.field)));
                break;
            case TreeFormat::Amount:
                text = FormatAmount(r.str(col.field));
                break;
            }
        }
        sg->setCell(c, row, text);
    }
    const int book = desc_.bookColumn();
    sg->setCell(book, row, r.str("typeid"));
    sg->setCell(book + 1, row, r.str("parid"));
    sg->setCell(book + 2, row, r.str("soncount"));
    sg->setCell(book + 3, row, sonsum);
}

void TTreeLevelFrm::colour(int row)
{
    if (desc_.quantityColumn < 0) return;
    const QString q = sg->cell(desc_.quantityColumn, row);
    const QColor c = q == QLatin1String("0") ? QColor(Qt::blue)
        : q.startsWith(QLatin1Char('-'))     ? QColor(Qt::red)
                                             : QColor(Qt::black);
    for (int col : desc_.colouredColumns)
        sg->setCellFontColor(col, row, c);
}

void TTreeLevelFrm::totals()
{
    const bool totalRow = !desc_.totalRowColumns.empty();
    const int last = sg->rowCount() - (totalRow ? 2 : 1);
    auto sum = [&](int col) {
        double s = 0;
        for (int r = 1; r <= last; ++r)
            s += plat::num::cellNumber(sg->cell(col, r));
        return s;
    };
    for (size_t i = 0; i < desc_.statusTotals.size() && i < 2; ++i) {
        const auto& [label, col] = desc_.statusTotals[i];
        stb[i + 1]->setText(label + plat::numberText(sum(col)));
        QFont f = stb[i + 1]->font();
        f.setBold(true);
        stb[i + 1]->setFont(f);
    }
    if (totalRow && sg->rowCount() >= 3 && !sg->cell(0, 1).isEmpty()) {
        const int row = sg->rowCount() - 1;
        sg->setCell(0, row, QStringLiteral("合计"));
        for (int col : desc_.totalRowColumns)
            sg->setCell(col, row, plat::numberText(sum(col)));
        sg->setRowColor(row, kTotalRow);
    }
}

void TTreeLevelFrm::DoubleClick()
{
    const int row = CurrentRow();
    const QString mark = sg->cell(0, row);
    if (mark.isEmpty()) return;
    if (mark.contains(QStringLiteral("..."))) {
        LoadLevel(RowTypeId(row));
        return;
    }
    LeafAction();
}

void TTreeLevelFrm::LevelDown()
{
    if (RowSonSum(CurrentRow()) != QLatin1String("0")) DoubleClick();
}

void TTreeLevelFrm::LevelUp()
{
    const QString par = RowParId(1);
    if (par.isEmpty() || par == kRoot) return;
    const plat::Rows r = db().query(QStringLiteral("select parid from ") + desc_.treeTable +
                                        QStringLiteral(" where deleted=0 and typeid=?"),
                                    {par});
    if (r.empty()) {
        ShowMessage(QStringLiteral("没有找见父值!"));
        return;
    }
    LoadLevel(r.first().str(0));
}

void TTreeLevelFrm::EscapePressed()
{
    if (CurParId != kRoot)
        LevelUp();
    else
        reject();
}

void TTreeLevelFrm::SortBy(int col)
{
    if (col < 1 || col >= desc_.bookColumn()) return;
    sortAscending_ = col == sortCol_ ? !sortAscending_ : true;
    sortCol_ = col;
    const bool totalRow = !desc_.totalRowColumns.empty();
    const int last = sg->rowCount() - (totalRow ? 2 : 1);
    plat::sortGridColumn(sg, col, sortAscending_, totalRow);
    // The numbers stay in place; the folder marks follow the folder rows.
    const int sonSum = desc_.bookColumn() + 3;
    for (int r = 1; r <= last; ++r) {
        QString mark = sg->cell(0, r);
        mark.remove(kFolderMark);
        const QString s = sg->cell(sonSum, r);
        if (!s.isEmpty() && s != QLatin1String("0")) mark += kFolderMark;
        sg->setCell(0, r, mark);
    }
}

void TTreeLevelFrm::Print()
{
    PrintRequest req;
    req.key = desc_.printKey;
    req.pairs = PrintPairs();
    req.grid = sg;
    RunPrintFrontEnd(this, req);
}

int TTreeLevelFrm::CurrentRow() const
{
    return CurrentBodyRow(sg);
}

void TTreeLevelFrm::SelectRow(int row)
{
    SelectBodyRow(sg, row);
}

QString TTreeLevelFrm::RowTypeId(int row) const
{
    return sg->cell(desc_.bookColumn(), row);
}

QString TTreeLevelFrm::RowParId(int row) const
{
    return sg->cell(desc_.bookColumn() + 1, row);
}

QString TTreeLevelFrm::RowSonSum(int row) const
{
    return sg->cell(desc_.bookColumn() + 3, row);
}

void TTreeLevelFrm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    RunGuarded([this] { FormShow(); });
}

void TTreeLevelFrm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        RunGuarded([this] { EscapePressed(); });
        return;
    }
    if (e->key() == Qt::Key_F1) {
        if (!desc_.helpTopic.isEmpty()) ShowHelpTopic(desc_.helpTopic);
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TTreeLevelFrm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            RunGuarded([this] { LevelDown(); });
            return true;
        }
        if (k->key() == Qt::Key_F1) {
            if (!desc_.helpTopic.isEmpty()) ShowHelpTopic(desc_.helpTopic);
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            RunGuarded([this] { EscapePressed(); });
            return true;
        }
    } else if (e->type() == QEvent::MouseButtonRelease && o == sg->viewport() &&
               static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        RunGuarded([this] { LevelUp(); });
        return true;
    }
    return QDialog::eventFilter(o, e);
}

void TTreeLevelFrm::done(int r)
{
    if (!desc_.widthKey.isEmpty()) RunGuarded([this] { SaveColWidths(sg, desc_.widthKey); });
    QDialog::done(r);
}
