/*
 * Searches, deletes and prints rows of the system log, and can show the trace file below them.
 * Search and delete take their condition from one shared method that reads the date and operator
 * fields at that moment, and a successful delete searches again so the grid follows the table.
 * Showing the window sets the dates and loads the trace text but runs no search, so the grid stays
 * empty until the user asks.
 */
#include "shell/syslogfrm.h"

#include "common/printrequest.h"

#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/syslog.h"
#include "masterdata/selectfrm.h"
#include "platform/dates.h"
#include "platform/env.h"
#include "platform/sqlfrag.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "platform/visibleline.h"
#include "platform/widgets.h"
#include "shell/sqldebugfrm.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Grid columns in the order of the titles. ColId is 5, just past the five columns the grid is
// given.
enum Col { ColNo, ColDate, ColUser, ColSummary, ColPc, ColId };

// A LIKE pattern matching the text itself at the start of a value.
QString prefixPattern(const QString& text)
{
    // An empty text gives "%", which matches any name, so a blank operator field does not narrow
    // the search.
    return plat::likeEscaped(text) + QLatin1Char('%');
}

} // namespace

TSysLogFrm::TSysLogFrm(QWidget* parent) : plat::Form(parent)
{
    setShowRule(ShowRule::Requested, false);
    mapKey(Qt::Key_F11, [this] { ToggleTrace(); });
    setObjectName(QStringLiteral("TSysLogFrm"));
    setWindowTitle(QStringLiteral("系统日志"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(900, 580);

    auto dateEdit = [](const char* name) {
        auto* d = new plat::DateEdit;
        d->setObjectName(QString::fromLatin1(name));
        return d;
    };
    dtp1 = dateEdit("dtp1");
    dtp2 = dateEdit("dtp2");
    EdtUser = new QLineEdit;
    EdtUser->setObjectName(QStringLiteral("EdtUser"));
    EdtUser->setFixedWidth(160);
    btnUser = new QToolButton;
    btnUser->setObjectName(QStringLiteral("btnUser"));
    btnUser->setText(QStringLiteral("…"));
    btnUser->setFocusPolicy(Qt::NoFocus); // a name typed in the field does without it
    auto button = [](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    BtnDelete = button(QStringLiteral("删除日志&D"), "BtnDelete");
    BtnSearch = button(QStringLiteral("查询日志&S"), "BtnSearch");
    btnPrint = button(QStringLiteral("打印&P"), "btnPrint");
    btnClose = button(QStringLiteral("关闭&X"), "btnClose");

    sg = new plat::StringGrid;
    sg->setObjectName(QStringLiteral("sg"));
    sg->setFixedCols(0);
    sg->setColCount(5);
    sg->setRowCount(2);
    const char* titles[] = {"序号", "时间", "操作员", "说明", "计算机"};
    for (int c = 0; c < 5; ++c)
        sg->setCell(c, 0, QString::fromUtf8(titles[c]));
    // The two widths set below must follow this call, which sizes every column to its title.
    FitGridColumns(sg);
    sg->setColWidth(ColDate, 150);
    sg->setColWidth(ColSummary, 320);

    mmo1 = new QPlainTextEdit;
    mmo1->setObjectName(QStringLiteral("mmo1"));
    mmo1->setReadOnly(true);
    // A hidden widget takes no room in the layout, so the grid has that height too until F11.
    mmo1->setVisible(false);

    connect(btnUser, &QToolButton::clicked, this, [this] { PickUser(); });
    connect(BtnSearch, &QPushButton::clicked, this, [this] { SearchClick(); });
    connect(BtnDelete, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { PrintClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* cond = new QHBoxLayout;
    cond->addWidget(new QLabel(QStringLiteral("日志时间：")));
    cond->addWidget(dtp1);
    cond->addWidget(new QLabel(QStringLiteral("到     ")));
    cond->addWidget(dtp2);
    cond->addSpacing(16);
    cond->addWidget(new QLabel(QStringLiteral("操  作  员：      ")));
    cond->addWidget(EdtUser);
    cond->addWidget(btnUser);
    cond->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {BtnDelete, BtnSearch, btnPrint, btnClose})
        buttons->addWidget(b);

    auto* v = new QVBoxLayout(this);
    v->addLayout(cond);
    v->addWidget(sg, 3);
    v->addWidget(mmo1, 1);
    v->addLayout(buttons);
}

void TSysLogFrm::FormShow()
{
    dtp1->setDate(plat::env::today());
    dtp2->setDate(plat::env::today());
    mmo1->clear();
    // A missing or unreadable trace file leaves the memo empty. Each trace
    // line on a line of its own, whatever names and texts it holds.
    QStringList lines = ReadLogFile();
    for (QString& line : lines)
        line = plat::VisibleLine(line);
    mmo1->setPlainText(lines.join(QLatin1Char('\n')));
}

// Replaces the list with three values in the order of the question marks. A to date of 5 March
// gives an upper bound of 6 March 00:00:00. The values are bound, not pasted into the SQL, so a
// quote in the operator field is plain text.
QString TSysLogFrm::where(QVariantList* params) const
{
    // The range runs from the start of the from date to midnight after the
    // to date, that moment included.
    *params = {prefixPattern(EdtUser->text()), plat::dateText(dtp1->date()),
               plat::dateText(dtp2->date().addDays(1)) + QStringLiteral(" 00:00:00")};
    // The escape clause names the character that the escaping in prefixPattern puts before % and
    // _; the two must agree.
    return QStringLiteral(" where username like ? escape '\\' and logdate between ? and ?");
}

void TSysLogFrm::SearchClick()
{
    RunGuarded([this] {
        // The rows are emptied before the query, so a search that fails or finds nothing leaves no
        // old rows on show. This update pair is closed first, so neither an error from the query
        // nor the early return leaves it open.
        sg->beginUpdate();
        for (int r = sg->fixedRows(); r < sg->rowCount(); ++r)
            sg->clearRow(r);
        sg->endUpdate();
        QVariantList params;
        const QString cond = where(&params);
        const plat::Rows rows =
            dm->adocon.query(QStringLiteral("select id, logdate, username, summary, pcname from syslog") + cond +
                                 QStringLiteral(" order by id"),
                             params);
        if (rows.empty()) return;
        sg->beginUpdate();
        sg->setRowCount(rows.count() + 1);
        int r = 1;
        for (const plat::Row row : rows) {
            sg->setCell(ColNo, r, QString::number(r));
            sg->setCell(ColDate, r, row.str("logdate"));
            // Other computers' and users' texts, each on its line.
            sg->setCell(ColUser, r, plat::VisibleLine(row.str("username")));
            sg->setCell(ColSummary, r, plat::VisibleLine(row.str("summary")));
            sg->setCell(ColPc, r, plat::VisibleLine(row.str("pcname")));
            sg->setCell(ColId, r, row.str("id"));
            ++r;
        }
        sg->endUpdate();
        FitGridColumns(sg, 480);
        // The description takes the room the other columns leave.
        int used = 0;
        for (int c = 0; c < sg->colCount(); ++c)
            if (c != ColSummary) used += sg->colWidth(c);
        // What is left of the grid's width after its frame, a vertical scroll bar, the other
        // columns and 2 spare pixels. Width 1000, frame 1, scroll bar 16 and 400 used leave 1000 -
        // 2 - 16 - 400 - 2 = 580.
        const int room =
            sg->width() - 2 * sg->frameWidth() - sg->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - used - 2;
        // The column only grows here; with less room it keeps its fitted width.
        if (room > sg->colWidth(ColSummary)) sg->setColWidth(ColSummary, room);
    });
}

void TSysLogFrm::DeleteClick()
{
    if (!plat::ui::confirm(QStringLiteral("确认"), QStringLiteral("确认要做删除显示的所有系统日志吗？"))) return;
    // When the delete fails, ok is false and the grid keeps its rows instead of being searched
    // again.
    const bool ok = RunGuarded([this] {
        QVariantList params;
        const QString cond = where(&params);
        dm->adocon.exec(QStringLiteral("delete from syslog") + cond, params);
    });
    if (ok) SearchClick();
}

void TSysLogFrm::PrintClick()
{
    PrintRequest req;
    req.key = QStringLiteral("SysLog");
    req.grid = sg;
    req.pairs.emplace_back(QStringLiteral("操 作 员"), EdtUser->text().trimmed());
    RunPrintFrontEnd(this, req);
}

void TSysLogFrm::PickUser()
{
    // A cancelled choice leaves the field as it was; a chosen name only fills it, and the search
    // waits for its button.
    if (const auto e = SelectRecord(QStringLiteral("etype"), QStringLiteral("选择操作员"))) EdtUser->setText(e->name);
}

void TSysLogFrm::ToggleTrace()
{
    // isHidden tells whether the memo itself was hidden. isVisible would also be false while the
    // window is not shown, so it could not drive the toggle then.
    mmo1->setVisible(mmo1->isHidden());
}
