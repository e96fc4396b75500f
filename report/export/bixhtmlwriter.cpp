#include "bixhtmlwriter.h"

#include "platform/filewriter.h"
#include "report/common/qelerror.h"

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

// The scratch folders ("<folder>.AbC123") an export of the earlier version
// left beside the folder when it was killed: made private, holding only an
// export's files, their part files and the folder "old" of the same.
void removeEarlierScratch(const QString& folder)
{
    const QFileInfo fi(folder);
    const QRegularExpression scratch(QLatin1Char('^') + QRegularExpression::escape(fi.fileName()) +
                                     QStringLiteral("\\.[A-Za-z0-9]{6}\\z"));
    static const QRegularExpression own(
        QStringLiteral("^(frame|header\\.htm|Sheet\\d+(\\.htm|_p\\d+\\.bmp))(\\.\\d{6}\\.part)?\\z"));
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
        if ((e.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) != 0) continue;
        const QDir d(e.absoluteFilePath());
        if (!d.exists(QStringLiteral("old")) || !onlyOwn(d, true) ||
            !onlyOwn(QDir(d.filePath(QStringLiteral("old"))), false))
            continue;
        plat::RemoveFolder(e.absoluteFilePath());
    }
}

// The files of one export: the frameset page through the file writer, the
// folder built beside the older one and swapped in whole, then the page
// moved over the older page; a failure anywhere leaves the older page and
// folder as they were. What the user put in the older folder stays in the
// new one; the older export's own pages and pictures go.
class ExportFiles {
public:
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
        guarded([&] { m_folder.write(name, bytes); });
        m_names << name;
    }

    void commit()
    {
        static const QRegularExpression own(QStringLiteral("^(header\\.htm|Sheet\\d+(\\.htm|_p\\d+\\.bmp))$"));
        guarded([&] {
            for (const QString& name : m_folder.olderEntries()) {
                if (m_names.contains(name)) continue;
                const QFileInfo older(m_folder.folder() + QLatin1Char('/') + name);
                if (!own.match(name).hasMatch() || !older.isFile() || older.isSymLink()) m_folder.keep(name);
            }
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

namespace {

class HtmlStream : public TBixStreamWriter {
public:
    HtmlStream(const TBixXLSWorkbook& book, const QString& fileName) : m_book(book), m_file(fileName) { }
    void RowsDone(TBixXLSWorksheet&, int) override { }
    void Finish() override { m_book.SaveAsHTML(m_file); }

private:
    const TBixXLSWorkbook& m_book;
    QString m_file;
};

} // namespace

std::unique_ptr<TBixStreamWriter> TBixXLSWorkbook::StreamAsHTML(const QString& fileName)
{
    return std::make_unique<HtmlStream>(*this, fileName);
}
