/*
 * Exports a workbook as a frameset page and a folder with a header of sheet links, one page per
 * sheet and the pictures. SheetRender turns a sheet into table rows from top to bottom and numbers
 * the style rules as it meets them, so a page's head, with the rules and the table's height, can
 * be written only after the last row. HtmlStream keeps finished rows in a scratch file while the
 * workbook is being filled and assembles the pages at the end; Save takes the same path without
 * early rows. ExportFiles collects the output and puts it in place on commit.
 */
#include "bixhtmlwriter.h"

#include "platform/filewriter.h"
#include "report/common/qelerror.h"
#include "report/export/bixcompound.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Indexed by a border's LineStyle. borderStyle takes values beyond the table as entry 13, so a
// style added here needs that bound raised.
const char* const CellBorderStyles[] = {"none",          ".5pt solid",    "1.0pt solid",        ".5pt dashed",
                                        ".5pt dotted",   "1.5pt solid",   "2.0pt double",       ".5pt hairline",
                                        "1.0pt dashed",  ".5pt dot-dash", "1.0pt dot-dash",     ".5pt dot-dot-dash",
                                        "1.0pt dot-dot-dash", "1.0pt dot-dash-slanted"};
// Indexed by BorderLineStyle, with values above 8 taken as 8. Here 'none' is entry 5, not 0 as it
// is for cells.
const char* const PictureBorderStyles[] = {".5pt solid",       ".5pt dashed", ".5pt dotted",
                                           ".5pt dot-dash",    ".5pt dot-dot-dash", "none",
                                           ".5pt solid DarkGray", ".5pt solid MediumGray", ".5 pt solid LightGray"};
const char* const Doctype = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\">";
const char* const Meta = "<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">";

// Gathers lines of a page as UTF-8 ending in CR LF. Text goes in as it is given, so the caller
// escapes it beforehand.
class Out {
public:
    void line(int indent, const QString& text)
    {
        m_bytes.append(QByteArray(std::min(indent, 32), ' '));
        m_bytes.append(text.toUtf8());
        m_bytes.append("\r\n");
    }
    void line(int indent, const char* text) { line(indent, QString::fromUtf8(text)); }
    void open(int indent, const char* tag) { line(indent, QStringLiteral("<%1>").arg(QLatin1String(tag))); }
    void close(int indent, const char* tag) { line(indent, QStringLiteral("</%1>").arg(QLatin1String(tag))); }
    QByteArray m_bytes;
};

// Red is the low byte of the value: 0x0000FF becomes #ff0000 and 0xFF8000 becomes #0080ff.
QString colorText(quint32 c)
{
    return QString::asprintf("#%.2x%.2x%.2x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Meant for a single name and not for a path, as a '/' would be encoded too.
QString link(const QString& name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// A font name inside a single-quoted style value.
QString cssString(QString s)
{
    // The backslash goes first; later it would double the ones the other replacements add. '<'
    // becomes a CSS escape so that a font name cannot close the style element, and the blank after
    // 3c ends that escape.
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    s.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    s.replace(QLatin1Char('<'), QStringLiteral("\\3c "));
    return s;
}

// The finished text is also what Classes compares, so fonts that agree in these attributes share a
// class. Height counts twentieths of a point: 220 gives 11pt.
QString fontRule(const TBixFont& f)
{
    QStringList deco;
    if (f.Underline) deco << QStringLiteral("underline");
    if (f.StrikeOut) deco << QStringLiteral("line-through ");
    return QStringLiteral("font-family : '%1'; font-size : %2pt; font-weight : %3; font-style : %4;  "
                          "text-decoration : %5 ; color : %6")
        .arg(cssString(f.Name))
        .arg(f.Height / 20)
        .arg(f.Bold ? QStringLiteral("bold") : QStringLiteral("normal"))
        .arg(f.Italic ? QStringLiteral("italic") : QStringLiteral("normal"))
        .arg(deco.isEmpty() ? QStringLiteral("none") : deco.join(QLatin1Char(' ')))
        .arg(colorText(f.Color));
}

QString borderStyle(quint8 style)
{
    return QString::fromLatin1(CellBorderStyles[std::min<int>(style, 13)]);
}

// The lines used are B[2] to B[5], in the order bottom, left, right, top that sides lists.
QString boxRule(const TBixXLSRange& r)
{
    const TBixXLSBorders& b = r.Borders();
    static const char* const sides[] = {"bottom", "left", "right", "top"};
    QString borders;
    // The short form needs four equal lines that are really drawn. Style 0 at the bottom already
    // rules it out, and the sides are then named one by one.
    bool same = b.B[2].LineStyle != 0;
    for (int i = 3; i <= 5; ++i)
        same = same && b.B[i].LineStyle == b.B[2].LineStyle && b.B[i].Color == b.B[2].Color;
    if (same) {
        borders = QStringLiteral("border:") + borderStyle(b.B[2].LineStyle) + QLatin1Char(' ') +
                  colorText(b.B[2].Color) + QLatin1Char(';');
    } else {
        for (int i = 2; i <= 5; ++i)
            if (b.B[i].LineStyle != 0)
                borders += QStringLiteral("border-") + QLatin1String(sides[i - 2]) + QStringLiteral(": ") +
                           borderStyle(b.B[i].LineStyle) + QLatin1Char(' ') + colorText(b.B[i].Color) +
                           QLatin1Char(';');
    }
    const QString fill =
        r.FillPattern != 0 ? QStringLiteral("background-color:") + colorText(r.FillColor) + QLatin1Char(';')
                           : QString();
    // VAlign above 2 and an HAlign not listed below give no property, which leaves the alignment
    // to the browser.
    static const char* const vert[] = {"text-top", "middle", "text-bottom"};
    const QString valign =
        r.VAlign <= 2 ? QStringLiteral("vertical-align:") + QLatin1String(vert[r.VAlign]) + QLatin1Char(';') : QString();
    QString halign;
    switch (r.HAlign) {
    case 1: halign = QStringLiteral("text-align:left;"); break;
    case 2: halign = QStringLiteral("text-align:center;"); break;
    case 3: halign = QStringLiteral("text-align:right;"); break;
    case 5: halign = QStringLiteral("text-align:justify;"); break;
    default: break;
    }
    return QStringLiteral("%1 %2 %3 %4").arg(borders, fill, valign, halign);
}

// Style rules numbered in the order they are first met. Rendered rows already carry these numbers,
// so rules may be appended but not removed or reordered. Rule 0 belongs to the table itself, which
// page writes with class c0.
class Classes {
public:
    Classes() { add(QStringLiteral("border-collapse:collapse")); }
    int add(const QString& rule)
    {
        // The comparison ignores case, so Arial and ARIAL share a class, written in the spelling
        // met first.
        const QString key = rule.toLower();
        auto it = m_index.constFind(key);
        if (it != m_index.constEnd()) return *it;
        m_rules.append(rule);
        m_index.insert(key, int(m_rules.size() - 1));
        return int(m_rules.size() - 1);
    }
    QStringList m_rules;
    QHash<QString, int> m_index;
};

// One column of the row being rendered. covered means that a span beginning in another cell lies
// over it, and HTML wants no cell there. A range and a picture can both begin in the same column.
struct Entry {
    int picture = -1;
    const TBixXLSRange* range = nullptr;
    int fontClass = 0, boxClass = 0;
    bool covered = false;
};

// A sheet's page: its table's rows rendered as they become final, each
// range's classes taken in the order of ranges; then the page around them.
// Row 0 is kept aside: it carries the column widths unless a span makes
// a row of its own for them.
class SheetRender {
public:
    // The sheet is held by reference and has to outlive this object. The order of calls is rows as
    // often as wanted, then finish, then page.
    SheetRender(const TBixXLSWorksheet& sheet, const QString& pageName) : m_sheet(sheet), m_pageName(pageName) { }
    // Renders the rows before `row` that are there, row 0 aside and the rest
    // to `out`; returns the first row not rendered.
    int rows(int row, const BixSink& out);
    // Renders the rows left.
    void finish(const BixSink& out);
    // The page: its head, the rows `body` hands over (from row 1), its end.
    void page(const BixSink& out, const std::function<void(const BixSink&)>& body) const;

private:
    // A range from its first rendered row to its last. The pointer is used over all these rows, so
    // the sheet must not drop the range before its Bottom has been rendered.
    struct Active {
        const TBixXLSRange* range;
        int fontClass, boxClass;
    };
    struct Picture {
        int index, rows, cols; // its spans
    };
    void setColumns();
    // Row r: to `out`, or aside when it is row 0.
    void put(int r, const BixSink& out);
    void render(int r, int start, Out& o) const;
    const TBixXLSWorksheet& m_sheet;
    QString m_pageName;
    Classes m_classes;
    int m_cols = -1; // from the first row rendered
    int m_next = 0;  // the next row
    // Set by the first merged range; page then writes the column widths in a row of their own.
    bool m_merged = false;
    // Sum of the pixel heights rendered so far, which is the table's height once finish has run.
    qint64 m_height = 0;
    std::vector<Active> m_active;
    // Pictures by their first row: those not reached yet, and those over
    // the rows being rendered.
    qsizetype m_picturesSeen = 0;
    // m_waiting is sorted with the next picture at its back, from where it is taken; m_pictures is
    // sorted by index.
    std::vector<Picture> m_waiting, m_pictures;
    QByteArray m_row0[2]; // row 0 with the widths, and without
};

int colPixels(const TBixXLSWorksheet& s, int c)
{
    const TBixXLSCol* col = s.FindCol(c);
    return col ? col->WidthPixels() : s.DefaultColWidthPixels();
}

int rowPixels(const TBixXLSWorksheet& s, int r)
{
    const TBixXLSRow* row = s.FindRow(r);
    return row ? row->HeightPixels() : s.DefaultRowHeightPixels();
}

// A span of 1 is left out, being what HTML assumes: 2 rows and 1 column give just a rowspan of 2.
QString spans(int rows, int cols)
{
    QString s;
    if (rows > 1) s += QStringLiteral(" rowspan=%1").arg(rows);
    if (cols > 1) s += QStringLiteral(" colspan=%1").arg(cols);
    return s;
}

// Sheet0.htm and 2 give Sheet0_p2.bmp. The file and the link to it both get their name here, and
// the patterns in commit and removeEarlierScratch have to keep matching it.
QString pictureFile(const QString& pagePath, int j)
{
    const QFileInfo fi(pagePath);
    return fi.completeBaseName() + QStringLiteral("_p%1.bmp").arg(j);
}

QByteArray bmpBytes(const TBixImage& pic)
{
    // The white ground shows through transparent parts, as the target format has no alpha. An
    // empty picture is enlarged to one pixel, so that there is still an image to save.
    QImage image(pic.Picture.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&image);
        p.drawImage(0, 0, pic.Picture);
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "BMP");
    return bytes;
}

// Leaves HEAD open so that the caller can add a STYLE; the caller has to close it.
void headStart(Out& o, const QString& title)
{
    o.line(0, Doctype);
    o.open(0, "HTML");
    o.open(0, "HEAD");
    o.line(1, Meta);
    o.open(1, "TITLE");
    o.line(2, TBixHTMLWriter::EscapeText(title));
    o.close(1, "TITLE");
}

// The scratch folders ("<folder>.AbC123") an export of the earlier version
// left beside the folder when it was killed: made private, holding only an
// export's files, their part files and the folder "old" of the same.
void removeEarlierScratch(const QString& folder)
{
    const QFileInfo fi(folder);
    // For the folder report_files this fits report_files.AbC123: the name taken literally, a
    // point, and six letters or digits.
    const QRegularExpression scratch(QLatin1Char('^') + QRegularExpression::escape(fi.fileName()) +
                                     QStringLiteral("\\.[A-Za-z0-9]{6}\\z"));
    static const QRegularExpression own(
        QStringLiteral("^(frame|header\\.htm|Sheet\\d+(\\.htm|_p\\d+\\.bmp))(\\.\\d{6}\\.part)?\\z"));
    // One foreign entry is enough for false, and the folder then stays. The folder "old" passes at
    // the top level alone, because its contents are checked by a second call.
    const auto onlyOwn = [](const QDir& d, bool top) {
        for (const QFileInfo& e :
             d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (top && e.fileName() == QLatin1String("old") && e.isDir() && !e.isSymLink()) continue;
            if (!e.isFile() || e.isSymLink() || !own.match(e.fileName()).hasMatch()) return false;
        }
        return true;
    };
    const QDir parent(fi.absolutePath());
    for (const QFileInfo& e : parent.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (e.isSymLink() || !scratch.match(e.fileName()).hasMatch()) continue;
        // Checked and removed through one handle: another folder put at
        // the name meanwhile is neither.
        plat::RemoveFolderIf(e.absoluteFilePath(), [&](const QString& held) {
            const QFileInfo folder(held);
            // A folder that its group or others can read was not made private and is left alone.
            if ((folder.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) != 0) return false;
            const QDir d(held);
            return d.exists(QStringLiteral("old")) && onlyOwn(d, true) &&
                onlyOwn(QDir(d.filePath(QStringLiteral("old"))), false);
        });
    }
}

// The files of one export: the frameset page through the file writer, the
// folder built beside the older one and swapped in whole, then the page
// moved over the older page; a failure anywhere leaves the older page and
// folder as they were. What the user put in the older folder stays in the
// new one; the older export's own pages and pictures go.
class ExportFiles {
public:
    // Creating the members can already raise FileError, so the try encloses the initializer list
    // as well. The handler uses just the exception, because the members are gone by then. They are
    // set up in the order of their declaration: the page's writer, then the folder's.
    ExportFiles(const QString& frame, const QString& folder)
    try : m_page(frame), m_frame(frame), m_folder(folder) {
        removeEarlierScratch(m_folder.folder());
    } catch (const plat::FileError& e) {
        throw EQelError(e.message());
    }

    void writeFrame(const QByteArray& bytes)
    {
        guarded([&] { m_frame.write(bytes); });
    }
    // A file of the folder.
    void write(const QString& name, const QByteArray& bytes)
    {
        write(name, [&](const BixSink& out) { out(bytes.constData(), bytes.size()); });
    }
    // A file of the folder, its bytes handed to a sink.
    void write(const QString& name, const std::function<void(const BixSink&)>& fill)
    {
        guarded([&] {
            m_folder.write(name, [&](plat::FileWriter& file) {
                fill([&](const char* data, qsizetype n) { file.write(data, n); });
            });
        });
        // Noted once the file has been written; commit treats these names as replaced by the new
        // export.
        m_names << name;
    }

    void commit()
    {
        static const QRegularExpression own(QStringLiteral("^(header\\.htm|Sheet\\d+(\\.htm|_p\\d+\\.bmp))$"));
        guarded([&] {
            // Sorts out the older folder. If the workbook now has three sheets, an older
            // Sheet5.htm fits the pattern without being in m_names and is left behind, while
            // notes.txt is kept. A folder that happens to be called Sheet5.htm is kept too.
            for (const QString& name : m_folder.olderEntries()) {
                if (m_names.contains(name)) continue;
                if (!own.match(name).hasMatch() || !m_folder.olderIsFile(name)) m_folder.keep(name);
            }
            // The folder is swapped ahead of the page, and finish waits until both are in place,
            // because a page that fails to commit still needs undo for the folder.
            m_folder.commit();
            try {
                m_frame.commit();
            } catch (const plat::FileError& e) {
                m_folder.undo(e, m_page);
            }
            m_folder.finish();
        });
    }

private:
    // Calls into plat run through here so that a FileError reaches the caller as EQelError with
    // the same message.
    void guarded(const std::function<void()>& step)
    {
        try {
            step();
        } catch (const plat::FileError& e) {
            throw EQelError(e.message());
        }
    }

    QString m_page;
    plat::FileWriter m_frame;
    plat::FolderWriter m_folder;
    QStringList m_names;
};

} // namespace

QString TBixHTMLWriter::EscapeText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    QChar prev;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        switch (ch.unicode()) {
        case '\n':
            // After a CR the break has been written already, so CR LF gives one break and not two.
            if (prev != QLatin1Char('\r')) out += QStringLiteral("<BR>");
            break;
        case '\r': out += QStringLiteral("<BR>"); break;
        case ' ':
            // Browsers fold a run of blanks into one. A blank at the start or behind another
            // becomes a no-break one: of two blanks between a and b, the first stays plain and the
            // second is replaced.
            out += (i == 0 || prev == QLatin1Char(' ')) ? QStringLiteral("&nbsp;") : QStringLiteral(" ");
            break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        // A control character is shown as U+FFFD, so the text keeps its length and the loss can be
        // seen.
        default: out += BixIsControl(ch.unicode()) ? QChar(QChar::ReplacementCharacter) : ch;
        }
        prev = ch;
    }
    return out;
}

namespace {

// Fixes the number of columns on the first call: up to the last column of the sheet or the right
// edge of a picture, whichever lies further. Right is an exclusive bound and is compared without
// adding 1, unlike LastCol.
void SheetRender::setColumns()
{
    if (m_cols >= 0) return;
    m_cols = m_sheet.LastCol + 1;
    for (const TBixImage& pic : m_sheet.Pictures)
        m_cols = std::max(m_cols, pic.Right);
    m_cols = std::max(m_cols, 0);
}

int SheetRender::rows(int row, const BixSink& out)
{
    setColumns();
    // Rows below the last range, which only pictures reach, are left to finish.
    row = std::min(row, m_sheet.LastRow + 1);
    for (; m_next < row; ++m_next) {
        const int r = m_next;
        // Ranges arrive in their order: each takes its classes when met.
        std::erase_if(m_active, [&](const Active& a) { return a.range->Bottom < r; });
        // Relies on the ranges being sorted by Top: the walk begins at the first range from row r
        // on and ends at the first one with another Top.
        for (int i = m_sheet.FirstRangeFrom(r); i < m_sheet.RangeCount() && m_sheet.Range(i)->Top == r; ++i) {
            const TBixXLSRange* x = m_sheet.Range(i);
            // render uses Left as an index into its row, so a range beginning outside the columns
            // must not get into m_active.
            if (x->Left < 0 || x->Left >= m_cols) continue;
            const int font = m_classes.add(fontRule(x->Font()));
            m_active.push_back({x, font, m_classes.add(boxRule(*x))});
            if (x->IsMerged()) m_merged = true;
        }
        put(r, out);
    }
    // Ranges that end above the next row leave the workbook.
    std::erase_if(m_active, [&](const Active& a) { return a.range->Bottom < m_next; });
    // The caller may drop the rows above this one, since the ranges still held in m_active end at
    // it or below.
    return m_next;
}

// Completes the table. Has to run before page, which needs the whole set of classes, the height
// and row 0.
void SheetRender::finish(const BixSink& out)
{
    const int cols = m_cols;
    // The columns are worked out anew and compared with those in use, because rows already written
    // have a fixed number of cells. A value of -1 in cols means that nothing was rendered yet, and
    // then there is nothing to compare.
    m_cols = -1;
    setColumns();
    // The columns are the sheet's when its first row was rendered.
    if (cols >= 0 && cols != m_cols)
        throw EQelError(QString::fromUtf8("工作表%1的列在写出行之后又有变化，无法导出").arg(m_sheet.Name()));
    int rows = m_sheet.LastRow + 1;
    for (const TBixImage& pic : m_sheet.Pictures)
        rows = std::max(rows, pic.Bottom);
    this->rows(m_sheet.LastRow + 1, out);
    // Rows under the last range that only pictures reach.
    m_active.clear();
    // With LastRow 4 and a picture whose Bottom is 8, the rows 5, 6 and 7 are rendered here.
    for (; m_next < rows; ++m_next)
        put(m_next, out);
}

// Brings the picture lists up to row r and renders it. r has to rise by one from call to call,
// because a waiting picture is taken up at the row equal to its Top and the height is added once
// per row.
void SheetRender::put(int r, const BixSink& out)
{
    const qsizetype seen = m_picturesSeen;
    for (; m_picturesSeen < m_sheet.Pictures.size(); ++m_picturesSeen) {
        const TBixImage& pic = m_sheet.Pictures[m_picturesSeen];
        int pr = 1, pc = 1;
        // Without a scale the picture fills the cells it lies over: Top 2 and Bottom 5 give a span
        // of 3 rows. A scaled picture stays in one cell.
        if (pic.ScaleX <= 0 && pic.ScaleY <= 0) {
            pr = std::max(pic.Bottom - pic.Top, 1);
            pc = std::max(pic.Right - pic.Left, 1);
        }
        // To appear in the table, a picture has to be added before its first row is rendered.
        if (pic.Top >= r && pic.Left >= 0 && pic.Left < m_cols) m_waiting.push_back({int(m_picturesSeen), pr, pc});
    }
    // Waiting pictures: the next to reach last.
    const auto later = [&](const Picture& a, const Picture& b) {
        const int ta = m_sheet.Pictures[a.index].Top, tb = m_sheet.Pictures[b.index].Top;
        return ta != tb ? ta > tb : a.index > b.index;
    };
    // Taking pictures from the back keeps the order, so sorting is due only after new ones came
    // in.
    if (seen != m_picturesSeen) std::sort(m_waiting.begin(), m_waiting.end(), later);
    std::erase_if(m_pictures, [&](const Picture& p) { return m_sheet.Pictures[p.index].Top + p.rows - 1 < r; });
    for (; !m_waiting.empty() && m_sheet.Pictures[m_waiting.back().index].Top == r; m_waiting.pop_back())
        m_pictures.push_back(m_waiting.back());
    // In the order of index, so that of two pictures beginning in the same cell the later one is
    // shown by render.
    std::sort(m_pictures.begin(), m_pictures.end(), [](const Picture& a, const Picture& b) { return a.index < b.index; });

    m_height += rowPixels(m_sheet, r);
    Out o;
    render(r, 0, o);
    if (r > 0) {
        out(o.m_bytes.constData(), o.m_bytes.size());
        return;
    }
    // Whether row 0 has to carry the widths depends on spans that later rows may still bring. Both
    // forms are therefore kept until page chooses; start is -1 for the second, which fits no row
    // and so writes no widths.
    m_row0[0] = o.m_bytes;
    Out o1;
    render(0, -1, o1);
    m_row0[1] = o1.m_bytes;
}

// Writes row r; start is the row whose cells state their widths. The row is laid out in Entry
// values first and written from them afterwards, because a span from a cell to the left or above
// decides whether a cell appears at all.
void SheetRender::render(int r, int start, Out& o) const
{
    const int cols = m_cols;
    std::vector<Entry> row(static_cast<size_t>(cols));
    for (const Picture& p : m_pictures) {
        const TBixImage& pic = m_sheet.Pictures[p.index];
        if (r == pic.Top) row[size_t(pic.Left)].picture = p.index;
        for (int c = pic.Left; c <= pic.Left + p.cols - 1 && c < cols; ++c)
            if (r != pic.Top || c != pic.Left) row[size_t(c)].covered = true;
    }
    for (const Active& a : m_active) {
        const TBixXLSRange* x = a.range;
        if (x->Top == r) {
            Entry& e = row[size_t(x->Left)];
            e.range = x;
            e.fontClass = a.fontClass;
            e.boxClass = a.boxClass;
        }
        // Everything under the range but its first cell is covered. With Top 1, Bottom 2, Left 1
        // and Right 2, that is column 2 in row 1, and columns 1 and 2 in row 2.
        for (int c = x->Left; c <= x->Right && c < cols; ++c)
            if (r != x->Top || c != x->Left) row[size_t(c)].covered = true;
    }
    o.line(1, QStringLiteral("<TR style=\"height:%1px\" >").arg(rowPixels(m_sheet, r)));
    for (int c = 0; c < cols; ++c) {
        const QString widthStyle =
            r == start ? QStringLiteral(" style=\"width:%1px\"").arg(colPixels(m_sheet, c)) : QString();
        const Entry& e = row[size_t(c)];
        if (!e.covered) {
            QString tag = QStringLiteral("<TD") + widthStyle;
            // If a range and a picture begin in the same cell, the spans and the box are the
            // range's, and the picture's spans are not used.
            if (e.range) {
                tag += spans(e.range->Bottom - e.range->Top + 1, e.range->Right - e.range->Left + 1);
                tag += QStringLiteral(" CLASS=c%1").arg(e.boxClass);
            } else if (e.picture >= 0) {
                // The search does find an entry, as e.picture was set from m_pictures above.
                const auto p = std::find_if(m_pictures.begin(), m_pictures.end(),
                                            [&](const Picture& x) { return x.index == e.picture; });
                tag += spans(p->rows, p->cols);
            }
            o.line(2, tag + QLatin1Char('>'));
            if (e.picture >= 0) {
                const TBixImage& pic = m_sheet.Pictures[e.picture];
                // The scale is a percentage: a picture 200 pixels wide with ScaleX 50 becomes
                // 100px. A scale of 0 fits the picture to its cell.
                const QString w = pic.ScaleX != 0 ? QString::number(pic.Picture.width() * pic.ScaleX / 100) + QStringLiteral("px")
                                                  : QStringLiteral("100%");
                const QString h = pic.ScaleY != 0
                                      ? QString::number(pic.Picture.height() * pic.ScaleY / 100) + QStringLiteral("px")
                                      : QStringLiteral("100%");
                const QString style =
                    QStringLiteral("width:%1;height:%2;border: %3 %4")
                        .arg(w, h, colorText(pic.BorderColor),
                             QString::fromLatin1(PictureBorderStyles[std::min<int>(pic.BorderLineStyle, 8)]));
                o.line(2, QStringLiteral("<IMG src=\"") +
                              link(pictureFile(m_pageName.isEmpty() ? QStringLiteral("Sheet.htm") : m_pageName, e.picture)) +
                              QStringLiteral("\" style=\"%1\">").arg(style));
            }
            if (e.range)
                o.line(2, QStringLiteral("<SPAN CLASS=c%1>").arg(e.fontClass) +
                              TBixHTMLWriter::EscapeText(e.range->Value().toString()) + QStringLiteral("</SPAN>"));
            o.close(2, "TD");
        } else if (r == start) {
            o.line(2, QStringLiteral("<TD") + widthStyle + QLatin1Char('>'));
            o.close(2, "TD");
        }
    }
    o.close(1, "TR");
}

void SheetRender::page(const BixSink& out, const std::function<void(const BixSink&)>& body) const
{
    // A cell that spans several columns cannot state the width of one of them. With a span
    // present, the widths therefore go into an extra row of height 0, and row 0 is taken in its
    // form without widths.
    bool spansPresent = m_merged;
    for (const TBixImage& pic : m_sheet.Pictures)
        if (pic.ScaleX <= 0 && pic.ScaleY <= 0 && (pic.Bottom - pic.Top > 1 || pic.Right - pic.Left > 1))
            spansPresent = true;
    Out o;
    headStart(o, m_sheet.Name());
    o.open(2, "STYLE");
    // i is the class number that the rendered rows already carry, so the rules are written in the
    // order of the list.
    for (int i = 0; i < m_classes.m_rules.size(); ++i)
        o.line(0, QStringLiteral(".c%1 { %2 } ").arg(i).arg(m_classes.m_rules[i]));
    o.close(2, "STYLE");
    o.close(0, "HEAD");
    o.open(0, "BODY");
    o.open(0, "FORM");
    int width = 0;
    for (int c = 0; c < m_cols; ++c)
        width += colPixels(m_sheet, c);
    o.line(0, QStringLiteral("<TABLE style=\"width:%1px;height:%2px\" class=c0 >").arg(width).arg(m_height));
    if (spansPresent) {
        o.line(1, QStringLiteral("<TR style=\"height:0px\" >"));
        for (int c = 0; c < m_cols; ++c) {
            o.line(2, QStringLiteral("<TD style=\"width:%1px\">").arg(colPixels(m_sheet, c)));
            o.close(2, "TD");
        }
        o.close(1, "TR");
    }
    o.m_bytes.append(m_row0[spansPresent ? 1 : 0]);
    out(o.m_bytes.constData(), o.m_bytes.size());
    // Row 0 has just been written, so body must begin with row 1, which is how rows and finish
    // hand them out.
    body(out);
    Out end;
    end.close(1, "TABLE");
    end.close(0, "FORM");
    end.close(0, "BODY");
    end.close(0, "HTML");
    out(end.m_bytes.constData(), end.m_bytes.size());
}

} // namespace

// Builds one page in memory. The rows are gathered separately, because finish has to come first
// although the head stands before them in the page.
QByteArray TBixHTMLWriter::SheetPage(const TBixXLSWorksheet& sheet, const QString& pageName)
{
    SheetRender render(sheet, pageName);
    QByteArray rows, page;
    const BixSink toRows = [&](const char* data, qsizetype n) { rows.append(data, n); };
    render.finish(toRows);
    render.page([&](const char* data, qsizetype n) { page.append(data, n); },
                [&](const BixSink& out) { out(rows.constData(), rows.size()); });
    return page;
}

namespace {

// The workbook's pages while it is filled: the rows of each sheet go to a
// scratch file as they become final; the files are written at the end.
class HtmlStream : public TBixStreamWriter {
public:
    HtmlStream(const TBixXLSWorkbook& book, const QString& fileName) : m_book(book), m_file(fileName) { }
    void RowsDone(TBixXLSWorksheet& sheet, int row) override;
    void Finish() override;

private:
    // from stays -1 until the first rows of the sheet are handed over. The sheet's bytes form one
    // stretch from `from` up to `to`, because begin completes a sheet before the next one writes.
    struct SheetOut {
        std::unique_ptr<SheetRender> render;
        qint64 from = -1, to = -1; // its rows in the scratch file
        bool done = false;
    };
    BixScratch& rows();
    void begin(int index);
    void finishSheet(int index);
    SheetOut& sheetOut(int index);
    const TBixXLSWorkbook& m_book;
    QString m_file;
    std::unique_ptr<BixScratch> m_rows;
    std::vector<SheetOut> m_sheets;
    // Sheets are filled in order; those before this one take no more rows.
    int m_current = 0;
};

BixScratch& HtmlStream::rows()
{
    // Created on first use, so an export through Save, which hands over no rows, makes no scratch
    // file.
    if (!m_rows) m_rows = std::make_unique<BixScratch>(m_file);
    return *m_rows;
}

HtmlStream::SheetOut& HtmlStream::sheetOut(int index)
{
    // The workbook may have gained sheets since the last call. Growing the vector moves its
    // elements, so a SheetOut reference must not be kept across a call that can grow it.
    if (m_sheets.size() < size_t(m_book.SheetCount())) m_sheets.resize(size_t(m_book.SheetCount()));
    SheetOut& s = m_sheets[size_t(index)];
    if (!s.render)
        s.render = std::make_unique<SheetRender>(*m_book.Sheet(index), QStringLiteral("Sheet%1.htm").arg(index));
    return s;
}

void HtmlStream::begin(int index)
{
    // Going back to an earlier sheet is refused: its stretch of the scratch file is closed, and
    // other rows may follow it there.
    if (index < m_current || sheetOut(index).done)
        throw EQelError(QString::fromUtf8("工作表%1已经写完，不能再写入").arg(m_book.Sheet(index)->Name()));
    for (; m_current < index; ++m_current)
        if (!sheetOut(m_current).done) finishSheet(m_current);
}

// A sheet whose rows went to the scratch file: the rest of them. A sheet
// none of whose rows were handed over is rendered whole with its page.
void HtmlStream::finishSheet(int index)
{
    SheetOut& s = sheetOut(index);
    if (s.from < 0) return;
    BixScratch& file = rows();
    s.render->finish([&](const char* data, qsizetype n) { file.Write(data, n); });
    s.to = file.Size();
    s.done = true;
}

void HtmlStream::RowsDone(TBixXLSWorksheet& sheet, int row)
{
    // Starts at the current sheet, since begin refuses those before it.
    int index = m_current;
    while (index < m_book.SheetCount() && m_book.Sheet(index) != &sheet)
        ++index;
    if (index == m_book.SheetCount()) index = sheet.Index();
    begin(index);
    SheetOut& s = sheetOut(index);
    BixScratch& file = rows();
    // Taken after begin, which may have added the rest of earlier sheets to the file.
    if (s.from < 0) s.from = file.Size();
    // Drops what was really rendered and not what was asked for: rows stops at LastRow + 1 even
    // when row lies beyond it.
    sheet.DropRowsBefore(s.render->rows(row, [&](const char* data, qsizetype n) { file.Write(data, n); }));
}

// Completes the streamed sheets in the scratch file before the first page is assembled, because
// CopyTo ends the writing to that file.
void HtmlStream::Finish()
{
    if (m_book.SheetCount() > 0) {
        begin(m_book.SheetCount() - 1);
        if (!sheetOut(m_book.SheetCount() - 1).done) finishSheet(m_book.SheetCount() - 1);
    }
    TBixHTMLWriter::WriteFiles(m_book, m_file, [&](int i, const BixSink& out) {
        const SheetOut& s = sheetOut(i);
        if (s.from >= 0) {
            // The head can be written now that the classes are complete; the sheet's stretch of
            // the scratch file follows as the body.
            s.render->page(out, [&](const BixSink& body) { m_rows->CopyTo(s.from, s.to - s.from, body); });
            return;
        }
        // No rows of this sheet were handed over during the filling. They are rendered into memory
        // ahead of page, one sheet at a time.
        QByteArray body;
        s.render->finish([&](const char* data, qsizetype n) { body.append(data, n); });
        s.render->page(out, [&](const BixSink& to) { to(body.constData(), body.size()); });
    });
}

} // namespace

// A stream that is given no rows beforehand, so a sheet is rendered whole when its page is due.
void TBixHTMLWriter::Save(const TBixXLSWorkbook& book, const QString& fileName)
{
    HtmlStream(book, fileName).Finish();
}

void TBixHTMLWriter::WriteFiles(const TBixXLSWorkbook& book, const QString& fileName,
                                const std::function<void(int sheet, const BixSink& out)>& page)
{
    // A link is followed: the export goes beside the file it points at.
    QString target;
    try {
        target = plat::FileWriteTarget(fileName);
    } catch (const plat::FileError& e) {
        throw EQelError(e.message());
    }
    const QFileInfo fi(target);
    const QString suffix = fi.suffix();
    QString base = fi.absoluteFilePath();
    // report.htm becomes report and a.b.htm becomes a.b. A name ending in a point has an empty
    // suffix but loses the point as well.
    if (!suffix.isEmpty() || base.endsWith(QLatin1Char('.'))) base.chop(suffix.size() + 1);
    const QString folder = base + QStringLiteral("_files");
    // Links hold the bare folder name, relative to the page, so that page and folder can be moved
    // together.
    const QString folderName = QFileInfo(folder).fileName();

    ExportFiles files(fi.absoluteFilePath(), folder);
    Out frame;
    headStart(frame, base);
    frame.close(0, "HEAD");
    frame.line(1, "<FRAMESET rows=\"39,*\" border=0 width=0 frameborder=no framespacing=0>");
    frame.line(2, QStringLiteral("<FRAME name=\"header\" src=\"%1/header.htm\" marginwidth=0 marginheight=0>")
                      .arg(link(folderName)));
    // The frame's name has to stay the target that the links in header.htm give, or a click would
    // open the sheet elsewhere.
    frame.line(2, QStringLiteral("<FRAME name=\"sheet\" src=\"%1/Sheet0.htm\">").arg(link(folderName)));
    frame.line(1, "</FRAMESET>");
    frame.close(0, "HTML");
    files.writeFrame(frame.m_bytes);

    Out head;
    headStart(head, base);
    head.open(0, "STYLE");
    head.line(1, "<!--\r\nA { text-decoration:none; color:#000000; font-size:9pt; } A:Active { color : #0000E0}\r\n-->");
    head.close(0, "STYLE");
    head.close(0, "HEAD");
    head.line(0, "<BODY topmargin=0 leftmargin=0 bgcolor=\"#808080\">");
    head.line(0, "<TABLE border=0 cellspacing=1 height=100%>");
    head.line(1, "<TR height=10><TD>");
    head.line(1, "<TR>");
    // The number in a link is the sheet's position. The names have to be formed as in the loop
    // that writes the pages and in HtmlStream::sheetOut, whose page names lead to the picture
    // links.
    for (int i = 0; i < book.SheetCount(); ++i)
        head.line(0, QStringLiteral("<td bgcolor=\"#FFFFFF\" nowrap><b><small><small>&nbsp;<A href=\"Sheet%1.htm\" "
                                    "target=sheet><font face=\"Arial\">%2</FONT></A>&nbsp;</small></small></b></td>")
                         .arg(i)
                         .arg(EscapeText(book.Sheet(i)->Name())));
    head.close(0, "TR");
    head.close(0, "TABLE");
    head.close(0, "BODY");
    head.close(0, "HTML");
    files.write(QStringLiteral("header.htm"), head.m_bytes);

    for (int i = 0; i < book.SheetCount(); ++i) {
        const TBixXLSWorksheet& sheet = *book.Sheet(i);
        const QString name = QStringLiteral("Sheet%1.htm").arg(i);
        for (int j = 0; j < sheet.Pictures.size(); ++j)
            files.write(pictureFile(name, j), bmpBytes(sheet.Pictures[j]));
        // page writes through the sink, so a body kept in the scratch file goes to the page file
        // in pieces.
        files.write(name, [&](const BixSink& out) { page(i, out); });
    }
    // Reached when the files are written without an error; an exception before it skips the swap.
    files.commit();
}

void TBixXLSWorkbook::SaveAsHTML(const QString& fileName) const
{
    TBixHTMLWriter().Save(*this, fileName);
}

// The writer keeps a reference to this workbook, which therefore has to live until Finish has run.
std::unique_ptr<TBixStreamWriter> TBixXLSWorkbook::StreamAsHTML(const QString& fileName)
{
    return std::make_unique<HtmlStream>(*this, fileName);
}
