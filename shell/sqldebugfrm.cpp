/*
 * Lets an administrator run one SQL statement at a time on a connection of its own. Query (F5) and
 * execute (F6) take the same path: checkedStatement inspects the text, refuses or asks, then
 * runStatement logs and runs it while a progress window can cancel it. Row callbacks and progress
 * checks share rowsRead_ and stopReading_. Rows stay whole in result_ while the grid holds
 * shortened copies, so copying and exporting read through CellText. For a database copy the check
 * also prepares copySide_, which ExecClick takes over, fills and commits.
 */
#include "shell/sqldebugfrm.h"

#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/syslog.h"
#include "platform/errortext.h"
#include "platform/filewriter.h"
#include "platform/safety.h"
#include "platform/stringgrid.h"
#include "platform/textcodec.h"
#include "platform/ui.h"
#include "platform/visibleline.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStringConverter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const QString kSqlFilter = QStringLiteral("SQL文件 (*.sql);;所有文件 (*.*)");

// Shown while a statement runs longer than a moment: the rows read so far
// and "取消", which stops the statement. Modal, so nothing else in the
// program reaches the connection while the statement is on it.
class RunningWindow : public QDialog {
public:
    // Built hidden for each statement; it is shown only when the statement takes longer than a
    // moment.
    explicit RunningWindow(QWidget* parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("SqlRunning"));
        setWindowTitle(QStringLiteral("查询调试器"));
        setWindowModality(Qt::ApplicationModal);
        auto* v = new QVBoxLayout(this);
        count = new QLabel(QStringLiteral("正在执行..."));
        count->setObjectName(QStringLiteral("lblRows"));
        v->addWidget(count);
        auto* cancel = new QPushButton(QStringLiteral("取消"));
        cancel->setObjectName(QStringLiteral("btnCancel"));
        // Enter does not press the button by default, so a key meant for the window behind does
        // not cancel the statement.
        cancel->setAutoDefault(false);
        v->addWidget(cancel, 0, Qt::AlignHCenter);
        // The click only sets a flag. The statement stops when the progress check next reads it,
        // because the click arrives while the engine is still working.
        connect(cancel, &QPushButton::clicked, this, [this] { cancelled = true; });
    }
    // With no rows read the first text stays, as for a statement that returns none or still waits
    // for a lock.
    void showRows(qint64 rows)
    {
        if (rows > 0) count->setText(QStringLiteral("正在执行...已读取%1行").arg(rows));
    }
    QLabel* count;
    bool cancelled = false;

protected:
    // Esc and the close button are "取消" too.
    void reject() override { cancelled = true; }
};

// The markup characters are escaped first; the other way round the "&" of "&#10;" would itself be
// escaped. Line breaks become references because an XML reader turns a raw carriage return into a
// line feed. Example: "a<b" and a line feed give "a&lt;b&#10;".
QString xmlEscaped(const QString& s)
{
    QString out = s.toHtmlEscaped();
    out.replace(QLatin1Char('\n'), QStringLiteral("&#10;"));
    out.replace(QLatin1Char('\r'), QStringLiteral("&#13;"));
    return out;
}

// The first character of the text an XML file cannot hold (control
// characters other than tab and line breaks, U+FFFE, U+FFFF, a lone half
// of a surrogate pair); -1 when there is none.
qsizetype firstNonXml(const QString& s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s.at(i).unicode();
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') return i;
        if (u == 0xFFFE || u == 0xFFFF) return i;
        // A high half followed by its low half is one valid character: the inner step lands on the
        // low half and the loop moves past it. A high half at the end of the text or before
        // anything else is reported at its own index.
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 < s.size() && QChar::isLowSurrogate(s.at(i + 1).unicode()))
                ++i;
            else
                return i;
        } else if (QChar::isLowSurrogate(u)) {
            return i;
        }
    }
    return -1;
}

} // namespace

// The formats are set up once here and reused for every line.
SqlHighlighter::SqlHighlighter(QTextDocument* doc) : QSyntaxHighlighter(doc)
{
    keyword_.setForeground(QColor(0x00, 0x00, 0xa0));
    keyword_.setFontWeight(QFont::Bold);
    text_.setForeground(QColor(0xa0, 0x00, 0x00));
    number_.setForeground(QColor(0x80, 0x00, 0x80));
    comment_.setForeground(QColor(0x00, 0x80, 0x00));
    comment_.setFontItalic(true);
}

// Qt calls this for one line at a time and goes on to the next line when the state left behind
// changes. Every path therefore has to set the state: 1 inside an open block comment, otherwise 0.
void SqlHighlighter::highlightBlock(const QString& text)
{
    // Static, so the patterns are compiled once. The word boundaries keep "selected" from being
    // coloured as "select".
    static const QRegularExpression words(
        QStringLiteral("\\b(select|from|where|and|or|not|in|is|null|like|escape|between|as|on|join|left|right|"
                       "inner|outer|cross|group|by|order|having|asc|desc|distinct|union|all|insert|into|values|"
                       "update|set|delete|create|table|index|view|drop|alter|add|column|primary|key|unique|"
                       "default|case|when|then|else|end|exists|limit|offset|with|pragma|vacuum|explain|"
                       "returning|replace|coalesce|count|sum|min|max|avg|substr|length|cast|integer|text|real)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // "1.5" matches as one number. The digit in "t1" does not match, as there is no word boundary
    // before it.
    static const QRegularExpression numbers(QStringLiteral("\\b\\d+(\\.\\d+)?\\b"));
    for (auto it = words.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(int(m.capturedStart()), int(m.capturedLength()), keyword_);
    }
    for (auto it = numbers.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(int(m.capturedStart()), int(m.capturedLength()), number_);
    }
    // Texts and comments last, over what was coloured inside them; a block
    // comment may run over several lines (state 1).
    int i = 0;
    const int n = int(text.size());
    if (previousBlockState() == 1) {
        const int e = int(text.indexOf(QLatin1String("*/")));
        if (e < 0) {
            setFormat(0, n, comment_);
            setCurrentBlockState(1);
            return;
        }
        setFormat(0, e + 2, comment_);
        i = e + 2;
    }
    // Set before the scan, so that the early return for "--" also leaves 0. Only a block comment
    // left open changes it to 1.
    setCurrentBlockState(0);
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            // A doubled quote needs no case of its own: 'it''s' is coloured as two texts, 0 to 3
            // and 4 to 6, without a gap. When the quote is not closed, j reaches n, the colour is
            // limited to the line and i = n + 1 ends the loop.
            while (j < n && text[j] != c)
                ++j;
            setFormat(i, std::min(j + 1, n) - i, text_);
            i = j + 1;
        } else if (text.mid(i, 2) == QLatin1String("--")) {
            setFormat(i, n - i, comment_);
            return;
        } else if (text.mid(i, 2) == QLatin1String("/*")) {
            const int e = int(text.indexOf(QLatin1String("*/"), i + 2));
            if (e < 0) {
                setFormat(i, n - i, comment_);
                setCurrentBlockState(1);
                return;
            }
            setFormat(i, e + 2 - i, comment_);
            i = e + 2;
        } else {
            ++i;
        }
    }
}

// Widgets are created without a parent and pass to the dialog through the layouts, which makes it
// their owner. The connection comes last, so the window is complete even when no database is open.
TSqlDebugFrm::TSqlDebugFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSqlDebugFrm"));
    setWindowTitle(QStringLiteral("查询调试器"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(960, 640);

    auto tool = [this](const char* name, QStyle::StandardPixmap icon, const QString& hint) {
        auto* b = new QToolButton;
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(style()->standardIcon(icon));
        b->setIconSize(QSize(20, 20));
        b->setToolTip(hint);
        b->setAutoRaise(true);
        return b;
    };
    SpeedButton3 = tool("SpeedButton3", QStyle::SP_DialogOpenButton, QStringLiteral("打开"));
    btnsave = tool("btnsave", QStyle::SP_DialogSaveButton, QStringLiteral("保存"));
    btnexcel = tool("btnexcel", QStyle::SP_FileDialogDetailedView, QStringLiteral("保存"));
    btn1 = new QPushButton(QStringLiteral("查询(F5)"));
    btn1->setObjectName(QStringLiteral("btn1"));
    btn2 = new QPushButton(QStringLiteral("执行(F6)"));
    btn2->setObjectName(QStringLiteral("btn2"));
    // In a dialog Enter presses an auto-default button. That is switched off, so a statement runs
    // only by a click on its button or by its key.
    for (QPushButton* b : {btn1, btn2})
        b->setAutoDefault(false);

    mem = new QPlainTextEdit;
    mem->setObjectName(QStringLiteral("mem"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // At least 11 points. A font defined in pixels reports -1 here and gets 11 as well.
    mono.setPointSize(std::max(mono.pointSize(), 11));
    mem->setFont(mono);
    mem->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab stops are counted in pixels, so this comes after setFont: four blanks of the font now in
    // use.
    mem->setTabStopDistance(4 * mem->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    // The document is its parent and deletes it, so no pointer is kept.
    new SqlHighlighter(mem->document());
    // The filter sees F5 and F6 before the editor does. The grid gets the same filter, also for
    // copying a cell.
    mem->installEventFilter(this);

    sg = new plat::StringGrid;
    sg->setObjectName(QStringLiteral("sg"));
    sg->setColCount(2);
    sg->setRowCount(2);
    sg->installEventFilter(this);

    connect(SpeedButton3, &QToolButton::clicked, this, [this] { OpenClick(); });
    connect(btnsave, &QToolButton::clicked, this, [this] { SaveClick(); });
    connect(btnexcel, &QToolButton::clicked, this, [this] { ExportClick(); });
    connect(btn1, &QPushButton::clicked, this, [this] { QueryClick(); });
    connect(btn2, &QPushButton::clicked, this, [this] { ExecClick(); });

    auto* bar = new QHBoxLayout;
    bar->setSpacing(4);
    bar->addWidget(SpeedButton3);
    bar->addWidget(btnsave);
    bar->addWidget(btnexcel);
    bar->addSpacing(12);
    bar->addWidget(btn1);
    bar->addWidget(btn2);
    bar->addStretch();

    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(mem);
    split->addWidget(sg);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    split->setChildrenCollapsible(false);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 6, 6, 6);
    v->addLayout(bar);
    v->addWidget(split, 1);
    mem->setFocus();

    // Nothing a statement does to this connection (temporary objects,
    // settings) reaches the one that posts bills.
    con_ = std::make_unique<plat::Database>();
    // Opens the same file as the data module, so statements see the program's data. Without an
    // open data module con_ exists but stays closed.
    if (dm && dm->adocon.isOpen() && con_->open(dm->adocon.path())) {
        con_->setStatementCacheSize(0);
        con_->setGuarded(true);
        // Limits a single value. Going past it surfaces as a DbError with tooBig() set, which
        // runStatement turns into Outcome::TooBig.
        con_->setMaxValueBytes(kMaxValueBytes);
    }
}

TSqlDebugFrm::~TSqlDebugFrm() = default;

namespace {

// True means refused, with the message already shown, so callers just leave. Saving, exporting and
// copying all ask here first, before a file name is written to.
bool refusedTarget(const QString& file)
{
    if (!plat::isProtectedFile(file, {dm->adocon.path()})) return false;
    plat::ui::fail(QStringLiteral("失败"), QStringLiteral("不能覆盖正在使用的数据库文件：") + file);
    return true;
}

// Looks at the name itself without following a link, so a link to nothing counts as there. Any
// error except "no such entry" counts as there too: in doubt the copy is refused.
bool pathThere(const QString& file)
{
    struct stat st { };
    return ::lstat(plat::FileNameBytes(file).constData(), &st) == 0 || errno != ENOENT;
}

// The folder a file name is in is there (never a Qt resource).
bool folderThere(const QString& file)
{
    // Unlike the check above this follows links, so a link to a folder will do. A bare "copy.db"
    // is judged by the current working folder.
    struct stat st { };
    return ::stat(plat::FileNameBytes(QFileInfo(file).absolutePath()).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A copy VACUUM INTO cannot make as a new file on disk is refused, saying
// why: one kept in memory or only read, a file that is already there
// (whatever it holds, a folder too), a folder that is not there.
bool refusedCopy(const plat::StatementInfo& info)
{
    // The tests build on each other: the later ones need a file name in copyFile, which the first
    // has made sure of. The first one that applies supplies the message.
    QString why;
    if (info.copyFile.isEmpty() || !info.copyWritten) {
        why = QStringLiteral("“%1”不是磁盘上的文件（空的文件名、内存数据库、共享缓存、只读或不可变的文件），"
                             "这条语句不会复制出任何文件，没有执行。")
                  .arg(plat::VisibleLine(info.copyTo));
    } else if (pathThere(info.copyFile)) {
        why = QStringLiteral("文件“%1”已经存在。复制数据库只写新文件，不覆盖已有的文件，请换一个文件名。")
                  .arg(plat::VisibleLine(info.copyFile));
    } else if (!folderThere(info.copyFile)) {
        why = QStringLiteral("文件夹“%1”不存在，不能复制到文件“%2”。")
                  .arg(plat::VisibleLine(QFileInfo(info.copyFile).absolutePath()), plat::VisibleLine(info.copyFile));
    } else {
        return false;
    }
    plat::ui::warn(QStringLiteral("提示"), why);
    return true;
}

} // namespace

// Returns the text to run, or an empty string when nothing is to be run. In that case the user has
// been told or has declined, except for a text without a statement, which is passed over silently.
// Plain refusals come before questions, so nobody confirms a statement that is then turned down.
QString TSqlDebugFrm::checkedStatement(bool forQuery)
{
    const QString sql = mem->toPlainText();
    const plat::StatementInfo info = con_->inspect(sql); // a rejected text throws
    if (info.empty) return QString();
    if (info.moreText) {
        plat::ui::warn(QStringLiteral("提示"), QStringLiteral("一次只能执行一条语句。"));
        return QString();
    }
    // A transaction begun here and not ended would outlive the click and could keep the database
    // locked for the rest of the program.
    if (info.transaction) {
        plat::ui::warn(QStringLiteral("提示"), QStringLiteral("查询调试器不能执行事务语句。"));
        return QString();
    }
    if (info.setsConnection) {
        plat::ui::warn(QStringLiteral("提示"), QStringLiteral("这条语句会改变数据库连接的工作方式，查询调试器不能执行。"));
        return QString();
    }
    if (!info.unknownPragma.isEmpty()) {
        plat::ui::warn(QStringLiteral("提示"),
                       QStringLiteral("数据库没有名为“%1”的PRAGMA，这条语句不做任何事，没有执行。").arg(info.unknownPragma));
        return QString();
    }
    // The other direction is allowed: F6 runs a statement that returns rows and shows none of
    // them.
    if (forQuery && !info.returnsRows) {
        plat::ui::warn(QStringLiteral("提示"), QStringLiteral("这条语句不返回数据，请用“执行(F6)”。"));
        return QString();
    }
    if (info.doesNothing) {
        // "vacuum temp into ..." among them: said, rather than a success.
        plat::ui::warn(QStringLiteral("提示"), QStringLiteral("这条语句不做任何事：不改变数据库，也不写任何文件，没有执行。"));
        return QString();
    }
    if (info.copies) {
        // Judged by the file the engine makes of the name, a URI taken apart.
        const QString file = info.copyFile.isEmpty() ? info.copyTo : info.copyFile;
        // The conditions stop at the first that holds, so the question comes up only for a target
        // that passed both refusals.
        if (refusedTarget(file) || refusedCopy(info) ||
            !plat::ui::confirm(QStringLiteral("确认"),
                               QStringLiteral("这条语句将把整个数据库复制一份到文件：\n%1\n确认要执行吗？")
                                   .arg(plat::VisibleLine(file))))
            return QString();
        // Made after the question: a link or a file put at the name while
        // it was up is refused here, one put there later when the copy is
        // put in its place. Nothing is written through either.
        try {
            copySide_ = std::make_unique<plat::SideFile>(info.copyFile, info.copyFile, plat::SideFile::Mode::NewOnly);
        } catch (const plat::FileError& e) {
            plat::ui::warn(QStringLiteral("提示"), e.message());
            return QString();
        }
        // The permission names the side file, not the target: the engine writes the former and
        // only commit brings the copy to the chosen name. The user's own text is returned, for the
        // log.
        con_->allowCopyTo(copySide_->fileName());
        return sql;
    }
    // A statement that only reads runs without a question. F5 can ask as well, for example for an
    // "update ... returning", which gives rows and changes data.
    if (!info.readOnly &&
        !plat::ui::confirm(QStringLiteral("确认"),
                           QStringLiteral("这条语句将直接修改数据库，不能撤消。确认要执行吗？")))
        return QString();
    return sql;
}

// Logs sql and runs it, or runs the text in run in its place when that is not empty. With a
// columns callback the rows are handed to row one by one; without it the statement is just
// executed. Being stopped and an oversized value come back as outcomes, while other database
// errors go on to the caller.
TSqlDebugFrm::Outcome TSqlDebugFrm::runStatement(const QString& sql,
                                                const std::function<void(const plat::Cursor&)>& columns,
                                                const std::function<void(const plat::Cursor&)>& row,
                                                const QString& run, const plat::Params& params)
{
    RunningWindow running(this);
    QElapsedTimer clock;
    clock.start();
    // -1 stands for "never updated", so the first call after the delay refreshes the window at
    // once.
    qint64 shownAt = -1;
    // The progress window, once the statement has run (or waited for a
    // lock) for a moment; false once "取消" was pressed.
    auto pump = [&] {
        const qint64 now = clock.elapsed();
        if (now < ProgressAfterMs) return true;
        if (!running.isVisible()) running.show();
        // The engine may call very often, so the window is refreshed and events are handled at
        // most every 50 ms. With the last update at 1000, a call at 1049 only reports the flag and
        // one at 1050 updates again. Without processEvents the click on "取消" would never arrive.
        if (shownAt < 0 || now - shownAt >= 50) {
            shownAt = now;
            running.showRows(rowsRead_);
            QCoreApplication::processEvents();
        }
        return !running.cancelled;
    };
    // Two things end the statement: stopReading_, set by the row callback when the result is full,
    // and "取消". The objects stay in scope until the statement has ended, and the handlers below
    // ask them why an error came.
    plat::ProgressCheck check(*con_, [&] { return !stopReading_ && pump(); });
    plat::BusyCheck busy(*con_, pump, BusyTimeoutMs);
    // The log line waits for the lock like the statement.
    plat::BusyCheck busyLog(dm->adocon, pump, BusyTimeoutMs);
    // Cleared before the log line, because waiting there can already show the progress window,
    // which would otherwise give the previous statement's count.
    rowsRead_ = 0;
    try {
        // Written before the run, so a statement that fails or is cancelled is on record too. If
        // the line cannot be written, the statement is not run.
        WriteSysLog(QStringLiteral("查询调试器：") + sql);
    } catch (const plat::DbError&) {
        if (busyLog.gaveUp()) return Outcome::Stopped;
        throw;
    }
    try {
        const QString& statement = run.isEmpty() ? sql : run;
        if (columns)
            con_->each(statement, params, columns, [&](const plat::Cursor& c) {
                // Counted before the callback decides whether to keep the row, so the final
                // message can give the full number.
                ++rowsRead_;
                row(c);
            });
        else
            con_->exec(statement, params);
    } catch (const plat::DbError& e) {
        // A stopped statement also ends in a DbError, so the reasons for stopping are checked
        // before the error is treated as a real one.
        if (check.stopped() || busy.gaveUp()) return Outcome::Stopped;
        if (e.tooBig()) return Outcome::TooBig;
        throw;
    }
    return Outcome::Done;
}

namespace {

// Shifting by 20 turns bytes into megabytes: 1048576 gives 1.
void showTooBig()
{
    plat::ui::warn(QStringLiteral("提示"), QStringLiteral("语句中的一个值超过了%1MB，查询调试器不能执行。")
                                             .arg(TSqlDebugFrm::kMaxValueBytes >> 20));
}

// Bytes a kept cell holds: its text, and the cut copy the grid shows.
qint64 cellBytes(const QString& text)
{
    // An estimate: two bytes for each UTF-16 unit and a flat 32 for each cell, so empty cells
    // count too. Ten characters make 52. A short text is counted once because the grid shares it;
    // a longer one adds its cut copy.
    const qint64 n = text.size();
    return 32 + 2 * n + (n > TSqlDebugFrm::kShownChars ? 2 * TSqlDebugFrm::kShownChars : 0);
}

} // namespace

void TSqlDebugFrm::QueryClick()
{
    RunStatementGuarded([this] {
        const QString sql = checkedStatement(true);
        if (sql.isEmpty()) return;
        // The rows before go first (the query is closed), so one result at
        // a time is held. Rows past the limits are counted, not kept; past
        // the bytes the statement stops.
        showRows({}, {});
        QStringList columns;
        std::vector<QStringList> kept;
        qint64 bytes = 0;
        // Must be cleared before the run: left over from a full result, it would stop the next
        // statement at its first check.
        stopReading_ = false;
        const Outcome done = runStatement(
            sql,
            [&](const plat::Cursor& c) {
                for (int i = 0; i < c.count(); ++i)
                    columns << c.name(i);
            },
            [&](const plat::Cursor& c) {
                // Past kMaxRows the reading goes on without keeping anything, which is how the
                // total becomes known. After a byte stop a few rows may still arrive before the
                // check is asked, and they are dropped.
                if (stopReading_ || kept.size() >= size_t(kMaxRows)) return;
                QStringList r;
                r.reserve(c.count());
                qint64 size = 0;
                for (int i = 0; i < c.count(); ++i) {
                    r << c.text(i);
                    size += cellBytes(r.back());
                }
                // A row that does not fit is left out whole, so no half row is shown and the
                // estimate stays within the limit.
                if (bytes + size > kMaxResultBytes) {
                    stopReading_ = true;
                    return;
                }
                bytes += size;
                kept.push_back(std::move(r));
            });
        // Taken now, since the next line moves the rows away.
        const size_t shown = kept.size();
        // Done for every outcome, so a cancelled query still shows the rows it had read.
        showRows(columns, std::move(kept));
        // The order matters: a result stopped for its size also comes back as Stopped, so
        // stopReading_ is asked first, or the message would speak of a cancellation.
        if (done == Outcome::TooBig)
            showTooBig();
        else if (stopReading_)
            ShowMessage(QStringLiteral("结果超过%1MB，只显示前%2行。").arg(kMaxResultBytes >> 20).arg(shown));
        else if (done == Outcome::Stopped)
            ShowMessage(QStringLiteral("执行已取消。"));
        else if (rowsRead_ > kMaxRows)
            ShowMessage(QStringLiteral("结果共%1行，只显示前%2行。").arg(rowsRead_).arg(kMaxRows));
    });
}

void TSqlDebugFrm::ExecClick()
{
    RunStatementGuarded([this] {
        // Drops a side file left by an earlier click, so that having one below means this
        // statement is a copy.
        copySide_.reset();
        const QString sql = checkedStatement(false);
        if (sql.isEmpty()) return;
        // A copy is written into the side file (the only database a guarded
        // connection may vacuum is its main one); it goes with a failure.
        const std::unique_ptr<plat::SideFile> side = std::move(copySide_);
        showRows({}, {});
        stopReading_ = false;
        // The name is bound as a parameter and so needs no quoting, whatever characters it has.
        // The user's own text is what reaches the log.
        const Outcome done = side ? runStatement(sql, {}, {}, QStringLiteral("vacuum main into ?"), {side->fileName()})
                                  : runStatement(sql, {}, {});
        switch (done) {
        case Outcome::Done:
            // A copy committed is at its name in the folder held: a look
            // by the name now could land in another folder.
            if (side) {
                // The copy is complete but not yet at its name. If putting it there fails, the
                // break skips the success message.
                try {
                    side->commit();
                } catch (const plat::FileError& e) {
                    plat::ui::warn(QStringLiteral("提示"), e.message());
                    break;
                }
            }
            ShowMessage(QStringLiteral("执行成功！"));
            break;
        case Outcome::Stopped:
            ShowMessage(QStringLiteral("执行已取消。"));
            break;
        case Outcome::TooBig:
            showTooBig();
            break;
        }
    });
}

// Takes over the rows. result_ keeps the full texts and the grid gets a numbered, shortened copy,
// so both must be replaced together; CellText relies on their positions matching.
void TSqlDebugFrm::showRows(const QStringList& columns, std::vector<QStringList>&& data)
{
    result_ = std::move(data);
    // The grid's rows share the texts short enough to show whole.
    std::vector<QStringList> rows;
    rows.reserve(result_.size());
    for (size_t r = 0; r < result_.size(); ++r) {
        QStringList cells;
        cells.reserve(result_[r].size() + 1);
        // The row number comes first, so column c of the result is column c + 1 of the grid.
        cells << QString::number(r + 1);
        for (const QString& t : result_[r]) {
            if (t.size() <= kShownChars) {
                cells << t;
                continue;
            }
            // The cut never splits a surrogate pair: were the limit 5 and the fifth unit a high
            // half, 4 units would be kept. The ellipsis marks the text as shortened.
            const int n = t.at(kShownChars - 1).isHighSurrogate() ? kShownChars - 1 : kShownChars;
            cells << t.left(n) + QChar(0x2026);
        }
        rows.push_back(std::move(cells));
    }
    sg->beginUpdate();
    sg->clearAll(false);
    sg->setRowCount(sg->fixedRows());
    // At least the number column and one more, also when there are no columns, as in the call that
    // clears the grid.
    sg->setColCount(std::max(2, int(columns.size()) + 1));
    for (int c = 0; c < columns.size(); ++c)
        sg->setCell(c + 1, 0, columns[c]);
    sg->setRows(std::move(rows));
    // An empty result still leaves a second row, the same smallest shape the constructor sets.
    sg->setRowCount(std::max(2, sg->rowCount()));
    sg->endUpdate();
    FitGridColumns(sg);
}

// Gives the full text behind a grid cell: column 2 of row 3 is result_[2][1]. Headings, row
// numbers and the blank row of an empty result are not in result_ and come from the grid.
QString TSqlDebugFrm::CellText(int col, int row) const
{
    if (col >= 1 && row >= 1 && size_t(row - 1) < result_.size()) {
        const QStringList& r = result_[size_t(row - 1)];
        if (col - 1 < r.size()) return r[col - 1];
    }
    return sg->cell(col, row);
}

void TSqlDebugFrm::OpenClick()
{
    const QString file = plat::ui::openFileName(this, QStringLiteral("打开"), QString(), kSqlFilter);
    if (file.isEmpty()) return;
    QByteArray bytes;
    try {
        bytes = plat::ReadUserFile(file);
    } catch (const plat::FileError& e) {
        plat::ui::fail(QStringLiteral("失败"), QStringLiteral("不能打开文件：") + file + QLatin1Char('\n') + e.message());
        return;
    }
    // UTF-8 is tried first because wrong bytes show up there as an error, while reading UTF-8 as
    // GBK could quietly give wrong characters. After an error the whole file is decoded again.
    auto utf8 = QStringDecoder(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) text = plat::codec::fromGbk(bytes); // files of older tools
    mem->setPlainText(text);
}

void TSqlDebugFrm::SaveClick()
{
    QString file = plat::ui::saveFileName(this, QStringLiteral("保存"), QString(), QStringLiteral("SQL文件 (*.sql)"));
    if (file.isEmpty()) return;
    // The ending is added before the target is checked, so the check sees the name that will be
    // written: "books" becomes "books.sql".
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".sql");
    if (refusedTarget(file)) return;
    try {
        // Written as UTF-8, the encoding OpenClick tries first.
        plat::WriteFileWhole(file, mem->toPlainText().toUtf8());
    } catch (const plat::FileError& e) {
        plat::ui::fail(QStringLiteral("失败"),
                       QStringLiteral("不能保存文件：") + file + QLatin1Char('\n') + e.message());
    }
}

void TSqlDebugFrm::ExportClick()
{
    QString file = plat::ui::saveFileName(this, QStringLiteral("保存"), QString(), QStringLiteral("Excel文件 (*.xls)"));
    if (file.isEmpty()) return;
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".xls");
    if (refusedTarget(file)) return;
    // A character that cannot be exported arrives as a FileError too, so its message appears in
    // the same box as a write error.
    try {
        ExportGrid(file);
    } catch (const plat::FileError& e) {
        plat::ui::fail(QStringLiteral("失败"),
                       QStringLiteral("不能保存文件：") + file + QLatin1Char('\n') + e.message());
    }
}

// Exports the grid's shape, with headings and the number column, but takes each text through
// CellText, so shortened cells are written whole. The file is built in memory and written once,
// after every cell has passed the check.
void TSqlDebugFrm::ExportGrid(const QString& file) const
{
    // An XML spreadsheet, which the spreadsheet programs open as .xls.
    QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<?mso-application progid=\"Excel.Sheet\"?>\n"
                               "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                               "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
                               "<Worksheet ss:Name=\"Sheet1\"><Table>\n");
    // A character the file cannot hold is refused, naming its cell: written
    // raw no reader opens the file, and dropped the cell would lie.
    for (int r = 0; r < sg->rowCount(); ++r)
        for (int c = 0; c < sg->colCount(); ++c) {
            const QString text = CellText(c, r);
            const qsizetype at = firstNonXml(text);
            if (at < 0) continue;
            // Grid row r carries the number r in its first column, so the row named in the message
            // is the one the user sees.
            const QString where = r == 0 ? QStringLiteral("列名“%1”").arg(text)
                                         : QStringLiteral("第%1行“%2”列").arg(r).arg(CellText(c, 0));
            throw plat::FileError(EINVAL, QStringLiteral("%1含有控制字符“%2”，电子表格文件不能保存它，文件没有保存。")
                                              .arg(where, plat::VisibleText(text.mid(at, 1))));
        }
    for (int r = 0; r < sg->rowCount(); ++r) {
        x += QStringLiteral("<Row>");
        // Every cell is typed as a string, so "007" keeps its zeros and long numbers keep their
        // digits.
        for (int c = 0; c < sg->colCount(); ++c)
            x += QStringLiteral("<Cell><Data ss:Type=\"String\">") + xmlEscaped(CellText(c, r)) +
                QStringLiteral("</Data></Cell>");
        x += QStringLiteral("</Row>\n");
    }
    x += QStringLiteral("</Table></Worksheet></Workbook>\n");
    plat::WriteFileWhole(file, x.toUtf8());
}

// True means the key was used up. Combinations such as Ctrl+F5 are left to others.
bool TSqlDebugFrm::handleKey(QKeyEvent* e)
{
    if (e->modifiers() != Qt::NoModifier) return false;
    if (e->key() == Qt::Key_F5) {
        QueryClick();
        return true;
    }
    if (e->key() == Qt::Key_F6) {
        ExecClick();
        return true;
    }
    return false;
}

// Reached when the filtered widgets do not have the focus, for instance from a button. Other keys
// go to QDialog, which closes on Esc.
void TSqlDebugFrm::keyPressEvent(QKeyEvent* e)
{
    if (!handleKey(e)) QDialog::keyPressEvent(e);
}

// F5 and F6 work from the editor and the grid alike. Copying is taken over for the grid only; the
// editor keeps its own.
bool TSqlDebugFrm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(e))) return true;
    // A cell is copied whole, also when the grid shows it cut.
    if (o == sg && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->matches(QKeySequence::Copy)) {
        // Without a current cell the clipboard stays as it is, but the key is still used up.
        if (sg->currentCol() >= 0 && sg->currentRow() >= 0)
            QGuiApplication::clipboard()->setText(CellText(sg->currentCol(), sg->currentRow()));
        return true;
    }
    return QDialog::eventFilter(o, e);
}

// The right is checked here, so callers need no check of their own. True means the window was
// opened and closed again; it says nothing about the statements run.
bool ShowSqlConsole(QWidget* parent)
{
    if (!MainFrm || !MainFrm->IsAdmin) {
        plat::ui::warn(QStringLiteral("提示"), QStringLiteral("没有此项功能的权限!"));
        return false;
    }
    TSqlDebugFrm dlg(parent);
    plat::ui::execModal(&dlg);
    return true;
}

// Sets each column to its widest text within limits. Fixed rows are measured in bold, which
// usually runs wider.
void FitGridColumns(plat::StringGrid* sg, int maxWidth)
{
    const QFontMetrics fm(sg->font());
    const QFontMetrics bold([&] {
        QFont f = sg->font();
        f.setBold(true);
        return f;
    }());
    // A wider text below row 2000 does not widen its column.
    const int rows = std::min(sg->rowCount(), 2000); // enough to judge a width
    for (int c = 0; c < sg->colCount(); ++c) {
        int w = 0;
        for (int r = 0; r < rows; ++r) {
            const QFontMetrics& m = r < sg->fixedRows() ? bold : fm;
            w = std::max(w, m.horizontalAdvance(sg->cell(c, r)));
        }
        // A text 10 wide gives 26 and is raised to 32; one 100 wide gives 116. maxWidth must not
        // be below 32, as std::clamp needs its limits in order.
        sg->setColWidth(c, std::clamp(w + 16, 32, maxWidth));
    }
}
