#include "bixhtmlwriter.h"

#include "platform/filewriter.h"
#include "report/common/qelerror.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <vector>

namespace {

const char* const CellBorderStyles[] = {"none",          ".5pt solid",    "1.0pt solid",        ".5pt dashed",
                                        ".5pt dotted",   "1.5pt solid",   "2.0pt double",       ".5pt hairline",
                                        "1.0pt dashed",  ".5pt dot-dash", "1.0pt dot-dash",     ".5pt dot-dot-dash",
                                        "1.0pt dot-dot-dash", "1.0pt dot-dash-slanted"};
const char* const PictureBorderStyles[] = {".5pt solid",       ".5pt dashed", ".5pt dotted",
                                           ".5pt dot-dash",    ".5pt dot-dot-dash", "none",
                                           ".5pt solid DarkGray", ".5pt solid MediumGray", ".5 pt solid LightGray"};
const char* const Doctype = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\">";
const char* const Meta = "<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">";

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

QString colorText(quint32 c)
{
    return QString::asprintf("#%.2x%.2x%.2x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QString link(const QString& name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// A font name inside a single-quoted style value.
QString cssString(QString s)
{
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    s.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    s.replace(QLatin1Char('<'), QStringLiteral("\\3c "));
    return s;
}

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

QString boxRule(const TBixXLSRange& r)
{
    const TBixXLSBorders& b = r.Borders();
    static const char* const sides[] = {"bottom", "left", "right", "top"};
    QString borders;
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

class Classes {
public:
    Classes() { add(QStringLiteral("border-collapse:collapse")); }
    int add(const QString& rule)
    {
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

struct Entry {
    int picture = -1;
    const TBixXLSRange* range = nullptr;
    int fontClass = 0, boxClass = 0;
    bool covered = false;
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

QString spans(int rows, int cols)
{
    QString s;
    if (rows > 1) s += QStringLiteral(" rowspan=%1").arg(rows);
    if (cols > 1) s += QStringLiteral(" colspan=%1").arg(cols);
    return s;
}

QString pictureFile(const QString& pagePath, int j)
{
    const QFileInfo fi(pagePath);
    return fi.completeBaseName() + QStringLiteral("_p%1.bmp").arg(j);
}

QByteArray bmpBytes(const TBixImage& pic)
{
    QImage image(pic.Picture.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.drawImage(0, 0, pic.Picture);
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "BMP");
    return bytes;
}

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

// The files of one export, written first into a scratch folder beside the
// chosen file and moved into place together once every one is written. A
// failure while writing leaves nothing of them; a failed move puts back
// what it had replaced, so an earlier export of the name stays whole.
class ExportFiles {
public:
    ExportFiles(const QString& frame, const QString& folder)
        : m_frame(frame), m_folder(folder), m_scratch(folder + QStringLiteral(".XXXXXX"))
    {
        if (!m_scratch.isValid() ||
            ::mkdir(QFile::encodeName(m_scratch.filePath(QStringLiteral("old"))).constData(), 0700) != 0)
            fail(m_frame, errno);
    }

    void writeFrame(const QByteArray& bytes) { put(QStringLiteral("frame"), m_frame, bytes); }
    // A file of the folder.
    void write(const QString& name, const QByteArray& bytes)
    {
        put(name, m_folder + QLatin1Char('/') + name, bytes);
        m_names << name;
    }

    // The folder's files, then the frameset page; pages of an earlier
    // export with more sheets or pictures go afterwards.
    void commit()
    {
        std::vector<Move> moves;
        for (const QString& name : std::as_const(m_names))
            moves.push_back({m_scratch.filePath(name), m_folder + QLatin1Char('/') + name,
                             m_scratch.filePath(QStringLiteral("old/") + name)});
        moves.push_back(
            {m_scratch.filePath(QStringLiteral("frame")), m_frame, m_scratch.filePath(QStringLiteral("old/frame"))});
        for (const Move& m : moves) {
            const QFileInfo target(m.to);
            if (target.exists() && !target.isFile()) fail(m.to, EISDIR);
        }
        const bool folderMade = !QFileInfo(m_folder).isDir();
        if (folderMade && ::mkdir(QFile::encodeName(m_folder).constData(), 0777) != 0) fail(moves.front().to, errno);
        std::vector<Move> done;
        for (Move m : moves) {
            int reason = 0;
            if (!QFileInfo::exists(m.to))
                m.old.clear();
            else if (!rename(m.to, m.old, reason))
                undo(folderMade, done, m.to, reason);
            if (!rename(m.from, m.to, reason)) {
                int ignored = 0;
                if (!m.old.isEmpty()) rename(m.old, m.to, ignored);
                undo(folderMade, done, m.to, reason);
            }
            done.push_back(m);
        }
        static const QRegularExpression stale(QStringLiteral("^Sheet\\d+(\\.htm|_p\\d+\\.bmp)$"));
        const QDir dir(m_folder);
        for (const QString& name : dir.entryList(QDir::Files))
            if (stale.match(name).hasMatch() && !m_names.contains(name)) QFile::remove(dir.filePath(name));
    }

private:
    struct Move {
        QString from, to, old; // old: where the file it replaces waits; empty for none
    };

    // The cause in words; an earlier export stays whole whenever the
    // export fails.
    [[noreturn]] void fail(const QString& file, int error) const
    {
        throw EQelError(plat::FileErrorText(error, file, QFileInfo::exists(m_frame)));
    }

    static bool rename(const QString& from, const QString& to, int& reason)
    {
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
        reason = errno;
        return false;
    }

    void put(const QString& name, const QString& target, const QByteArray& bytes)
    {
        try {
            plat::WriteFileWhole(m_scratch.filePath(name), bytes, target);
        } catch (const plat::FileError& e) {
            fail(target, e.error());
        }
    }

    // Takes back the moves done, newest first, and the folder when it was made,
    // then fails naming the file that could not be moved.
    [[noreturn]] void undo(bool folderMade, const std::vector<Move>& done, const QString& file, int reason)
    {
        int ignored = 0;
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            QFile::remove(it->to);
            if (!it->old.isEmpty()) rename(it->old, it->to, ignored);
        }
        if (folderMade) QDir().rmdir(m_folder);
        fail(file, reason);
    }

    QString m_frame, m_folder;
    QTemporaryDir m_scratch;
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
            if (prev != QLatin1Char('\r')) out += QStringLiteral("<BR>");
            break;
        case '\r': out += QStringLiteral("<BR>"); break;
        case ' ':
            out += (i == 0 || prev == QLatin1Char(' ')) ? QStringLiteral("&nbsp;") : QStringLiteral(" ");
            break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        default: out += BixIsControl(ch.unicode()) ? QChar(QChar::ReplacementCharacter) : ch;
        }
        prev = ch;
    }
    return out;
}

QByteArray TBixHTMLWriter::SheetPage(const TBixXLSWorksheet& sheet, const QString& pageName)
{
    int rows = sheet.LastRow + 1, cols = sheet.LastCol + 1;
    for (const TBixImage& pic : sheet.Pictures) {
        rows = std::max(rows, pic.Bottom);
        cols = std::max(cols, pic.Right);
    }
    std::vector<Entry> grid(size_t(std::max(rows, 0)) * size_t(std::max(cols, 0)));
    auto at = [&](int r, int c) -> Entry& { return grid[size_t(r) * size_t(cols) + size_t(c)]; };
    auto cover = [&](int top, int left, int bottom, int right) { // inclusive
        for (int r = top; r <= bottom && r < rows; ++r)
            for (int c = left; c <= right && c < cols; ++c)
                if (r != top || c != left) at(r, c).covered = true;
    };
    bool spansPresent = false;
    Classes classes;
    struct PicSpan {
        int rows, cols;
    };
    std::vector<PicSpan> picSpans;
    for (int j = 0; j < sheet.Pictures.size(); ++j) {
        const TBixImage& pic = sheet.Pictures[j];
        int pr = 1, pc = 1;
        if (pic.ScaleX <= 0 && pic.ScaleY <= 0) {
            pr = std::max(pic.Bottom - pic.Top, 1);
            pc = std::max(pic.Right - pic.Left, 1);
        }
        picSpans.push_back({pr, pc});
        if (pic.Top < rows && pic.Left < cols && pic.Top >= 0 && pic.Left >= 0) {
            at(pic.Top, pic.Left).picture = j;
            cover(pic.Top, pic.Left, pic.Top + pr - 1, pic.Left + pc - 1);
        }
        if (pr > 1 || pc > 1) spansPresent = true;
    }
    for (int i = 0; i < sheet.RangeCount(); ++i) {
        const TBixXLSRange* r = sheet.Range(i);
        if (r->Top < 0 || r->Left < 0 || r->Top >= rows || r->Left >= cols) continue;
        Entry& e = at(r->Top, r->Left);
        e.range = r;
        e.fontClass = classes.add(fontRule(r->Font()));
        e.boxClass = classes.add(boxRule(*r));
        cover(r->Top, r->Left, r->Bottom, r->Right);
        if (r->IsMerged()) spansPresent = true;
    }
    const int start = spansPresent ? -1 : 0;

    Out o;
    headStart(o, sheet.Name());
    o.open(2, "STYLE");
    for (int i = 0; i < classes.m_rules.size(); ++i)
        o.line(0, QStringLiteral(".c%1 { %2 } ").arg(i).arg(classes.m_rules[i]));
    o.close(2, "STYLE");
    o.close(0, "HEAD");
    o.open(0, "BODY");
    o.open(0, "FORM");
    int width = 0, height = 0;
    for (int c = 0; c < cols; ++c) width += colPixels(sheet, c);
    for (int r = 0; r < rows; ++r) height += rowPixels(sheet, r);
    o.line(0, QStringLiteral("<TABLE style=\"width:%1px;height:%2px\" class=c0 >").arg(width).arg(height));
    for (int r = start; r < rows; ++r) {
        o.line(1, QStringLiteral("<TR style=\"height:%1px\" >").arg(r < 0 ? 0 : rowPixels(sheet, r)));
        for (int c = start; c < cols; ++c) {
            const QString widthStyle =
                (r == start && c >= 0) ? QStringLiteral(" style=\"width:%1px\"").arg(colPixels(sheet, c)) : QString();
            if (r >= 0 && c >= 0 && !at(r, c).covered) {
                const Entry& e = at(r, c);
                QString tag = QStringLiteral("<TD") + widthStyle;
                if (e.range) {
                    tag += spans(e.range->Bottom - e.range->Top + 1, e.range->Right - e.range->Left + 1);
                    tag += QStringLiteral(" CLASS=c%1").arg(e.boxClass);
                } else if (e.picture >= 0) {
                    tag += spans(picSpans[size_t(e.picture)].rows, picSpans[size_t(e.picture)].cols);
                }
                o.line(2, tag + QLatin1Char('>'));
                if (e.picture >= 0) {
                    const TBixImage& pic = sheet.Pictures[e.picture];
                    const QString w = pic.ScaleX != 0
                                          ? QString::number(pic.Picture.width() * pic.ScaleX / 100) + QStringLiteral("px")
                                          : QStringLiteral("100%");
                    const QString h = pic.ScaleY != 0
                                          ? QString::number(pic.Picture.height() * pic.ScaleY / 100) + QStringLiteral("px")
                                          : QStringLiteral("100%");
                    const QString style = QStringLiteral("width:%1;height:%2;border: %3 %4")
                                              .arg(w, h, colorText(pic.BorderColor),
                                                   QString::fromLatin1(PictureBorderStyles[std::min<int>(pic.BorderLineStyle, 8)]));
                    o.line(
                        2,
                        QStringLiteral("<IMG src=\"") +
                            link(pictureFile(pageName.isEmpty() ? QStringLiteral("Sheet.htm") : pageName, e.picture)) +
                            QStringLiteral("\" style=\"%1\">").arg(style));
                }
                if (e.range)
                    o.line(2, QStringLiteral("<SPAN CLASS=c%1>").arg(e.fontClass) +
                                  EscapeText(e.range->Value().toString()) + QStringLiteral("</SPAN>"));
                o.close(2, "TD");
            } else if (r == start && c >= 0) {
                o.line(2, QStringLiteral("<TD") + widthStyle + QLatin1Char('>'));
                o.close(2, "TD");
            }
        }
        o.close(1, "TR");
    }
    o.close(1, "TABLE");
    o.close(0, "FORM");
    o.close(0, "BODY");
    o.close(0, "HTML");
    return o.m_bytes;
}

void TBixHTMLWriter::Save(const TBixXLSWorkbook& book, const QString& fileName)
{
    // A link is followed: the export goes beside the file it points at.
    const QFileInfo fi(plat::FileWriteTarget(fileName));
    const QString suffix = fi.suffix();
    QString base = fi.absoluteFilePath();
    if (!suffix.isEmpty() || base.endsWith(QLatin1Char('.'))) base.chop(suffix.size() + 1);
    const QString folder = base + QStringLiteral("_files");
    const QString folderName = QFileInfo(folder).fileName();

    ExportFiles files(fi.absoluteFilePath(), folder);
    Out frame;
    headStart(frame, base);
    frame.close(0, "HEAD");
    frame.line(1, "<FRAMESET rows=\"39,*\" border=0 width=0 frameborder=no framespacing=0>");
    frame.line(2, QStringLiteral("<FRAME name=\"header\" src=\"%1/header.htm\" marginwidth=0 marginheight=0>")
                      .arg(link(folderName)));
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
        const QString page = QStringLiteral("Sheet%1.htm").arg(i);
        for (int j = 0; j < sheet.Pictures.size(); ++j)
            files.write(pictureFile(page, j), bmpBytes(sheet.Pictures[j]));
        files.write(page, SheetPage(sheet, page));
    }
    files.commit();
}

void TBixXLSWorkbook::SaveAsHTML(const QString& fileName) const
{
    TBixHTMLWriter().Save(*this, fileName);
}
