/*
 * Implements the special cell kinds of a report: numbers, dates, pictures, barcodes, ledger
 * amounts and sub-reports. Each kind builds on TQelReportCell and overrides how its content is
 * set, calculated, drawn, copied and stored. Paint checks that the cell may be drawn and passes on
 * to DrawContent, which copies the cell's settings into a helper object where one does the
 * drawing. SaveKindTail and LoadKindTail must write and read the same fields in the same order,
 * because the record carries no field names. QelRegisterCellKinds makes the kinds known, and
 * QelResourceBitmap draws their icons.
 */
#include "qelcellkinds.h"

#include "report/model/qeluibase.h"
#include "platform/filewriter.h"
#include "platform/numbers.h"
#include "qelchart.h"
#include "qelformats.h"
#include "qelrichcell.h"
#include "report/common/qelengine.h"
#include "report/common/qelerror.h"
#include "report/model/qelregistry.h"
#include "report/common/qelutils.h"
#include "report/common/variant.h"
#include "report/expr/functions.h"
#include "report/model/qeldraw.h"
#include "report/model/qelgraphic.h"
#include "report/model/qellayout.h"
#include "report/model/qelreport.h"
#include "report/model/qelstream.h"
#include "report/styles/qelstyles.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <cmath>

namespace {

// False for a cell without a page or a page without a root report. The flag is read from the root
// report, so the pages below it share one state.
bool designing(const TQelReportCell& cell)
{
    TQelPageBase* page = cell.GetReport();
    return page && page->RootReport() && (page->RootReport()->State & psDesigning);
}

int pageVersion(const TQelReportCell& cell)
{
    TQelPageBase* page = cell.GetReport();
    // A cell that belongs to no page yet is treated as version 8, so LoadKindTail reads the fields
    // of the newer layout.
    return page ? page->Version : 8;
}

// A cell that is being edited, or that has a Master, paints nothing itself.
bool paintable(const TQelReportCell& cell)
{
    return !cell.IsEditing() && !cell.Master;
}

} // namespace

// ---- Numbers

QEL_DEFINE_CLASS(TQELNumeric, TQelReportCell)

void TQELNumeric::storeNumber(double v)
{
    // Exact digits belong to the previous number, so they go even when the double stays the same,
    // and the height is computed anew because the shown text may differ. Without them a change
    // below 0.000001 is ignored; for a date, counted in days, that is less than a tenth of a
    // second.
    if (!Exact.isEmpty()) {
        Exact.clear();
        Value = v;
        CalcHeight();
        return;
    }
    if (std::fabs(v - Value) < 0.000001) return;
    Value = v;
    CalcHeight();
}

namespace {

// The digits a plain decimal is written with where the double's own text
// shows others (past 15 significant digits; a fraction's trailing zeros, as
// a total keeps them: "10.00"), else "".
QString exactDigitsOf(const QString& text)
{
    if (plat::num::significantDigits(text) < 0) return {};
    return rpt::Variant::writtenNumber(text).exactDigits();
}

} // namespace

void TQELNumeric::SetValue(const QVariant& value)
{
    if (QelIsNull(value)) {
        storeNumber(0);
        return;
    }
    const rpt::Variant v = rpt::Variant::fromQVariant(value);
    // This has to come before the digits are set, since storeNumber clears Exact. Null ends above
    // as 0 without exact digits.
    storeNumber(v.isText() ? plat::num::toNumberStrict(v.toText()) : v.toDouble());
    QString exact;
    if (v.isText())
        exact = exactDigitsOf(QelTrim(v.toText()));
    else if (value.metaType() == QMetaType::fromType<rpt::ExactNumber>())
        exact = exactDigitsOf(static_cast<const rpt::ExactNumber*>(value.constData())->digits);
    else
        exact = v.exactDigits();
    // Changed digits need a new height even if the double did not change: going from 10 to "10.00"
    // leaves Value alone but lengthens the text.
    if (exact != Exact) {
        Exact = exact;
        CalcHeight();
    }
}

void TQELNumeric::SetAsFloat(double x)
{
    storeNumber(x);
}

// Setting the text the cell already returns does nothing. Otherwise the number is assigned
// directly, without the tolerance of storeNumber, so a tiny difference typed by hand is kept. A
// blank text counts as 0.
void TQELNumeric::SetAsText(const QString& s)
{
    if (s == GetAsText()) return;
    Value = QelTrim(s).isEmpty() ? 0 : plat::num::toNumberStrict(s);
    Exact = exactDigitsOf(QelTrim(s));
    CalcHeight();
}

QVariant TQELNumeric::GetValue()
{
    // Number and digits travel together, so a cell that receives this value through SetValue can
    // show the same decimals.
    return rpt::Variant::exactNumber(Value, Exact).toQVariant();
}

QString TQELNumeric::GetAsText()
{
    return Exact.isEmpty() ? rpt::plainNumberText(Value) : Exact;
}

QString TQELNumeric::GetDisplayText()
{
    // A display format takes precedence, also for 0; the rule that zero shows nothing applies only
    // without one.
    if (!DisplayFormat.isEmpty()) return rpt::FormatFloatText(DisplayFormat, Value, Exact);
    // 0 shows nothing, whatever decimals it is written with.
    if (Value == 0 && (Exact.isEmpty() || plat::num::Decimal::fromText(Exact).value_or(plat::num::Decimal(1)).isZero()))
        return QString();
    return Exact.isEmpty() ? rpt::plainNumberText(Value) : Exact;
}

void TQELNumeric::AssignCell(TQelReportCell& source, bool copyContent, bool keepPlace, bool mergeInsert)
{
    TQelReportCell::AssignCell(source, copyContent, keepPlace, mergeInsert);
    // A source of another kind leaves this cell's number as it was, because the cast then yields
    // null.
    if (copyContent)
        if (auto* n = dynamic_cast<TQELNumeric*>(&source)) Value = n->Value, Exact = n->Exact;
}

void TQELNumeric::SaveKindTail(QIODevice& s)
{
    WriteDouble(s, Value);
}

// The record holds the double; a prepared cell's text (read before the
// tail) holds its exact digits.
void TQELNumeric::LoadKindTail(QIODevice& s)
{
    Value = ReadDouble(s);
    Exact.clear();
    // Derived kinds such as TQELDateTime share this tail but do not use exact digits, hence the
    // test for this very class.
    if (&ClassType() != &TQELNumeric::StaticClass()) return;
    const QString exact = exactDigitsOf(QelTrim(QelLinesJoined(Memo)));
    // The digits are taken over only if they stand for the stored double. Text that says something
    // else is ignored, and the double wins.
    if (!exact.isEmpty() && plat::num::toNumber(exact) == Value) Exact = exact;
}

// ---- Dates and times

QEL_DEFINE_CLASS(TQELDateTime, TQELNumeric)

QString QelFormatDateTime(const QString& format, double days)
{
    const QDateTime dt = rpt::dateTimeFromDays(days);
    const QDate d = dt.date();
    const QTime t = dt.time();
    auto pad = [](int v, int width) { return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')); };
    QString out;
    // "m" means minutes after an hour and months elsewhere. In "yyyy-mm-dd hh:mm" the first "mm"
    // is the month; the second follows "hh", and the colon between them does not clear the flag.
    bool afterHour = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'"' || c == u'\'') {
            // Quoted text is copied without its quotes. If the closing quote is missing, the rest
            // of the format is taken as text and the loop ends.
            const qsizetype end = format.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? format.size() : end;
            out += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        const QChar lower = c.toLower();
        qsizetype n = 1;
        // A run of the same letter, in either case, forms one field, and its length chooses the
        // form: "d" gives 5 where "dd" gives 05.
        while (i + n < format.size() && format.at(i + n).toLower() == lower)
            ++n;
        switch (lower.unicode()) {
        case 'y':
            out += n <= 2 ? pad(d.year() % 100, 2) : pad(d.year(), 4);
            break;
        case 'm':
            if (afterHour && n <= 2)
                out += n == 2 ? pad(t.minute(), 2) : QString::number(t.minute());
            else
                out += n == 2 ? pad(d.month(), 2) : QString::number(d.month());
            afterHour = false;
            break;
        case 'd':
            out += n == 2 ? pad(d.day(), 2) : QString::number(d.day());
            break;
        case 'h':
            out += n == 2 ? pad(t.hour(), 2) : QString::number(t.hour());
            afterHour = true;
            i += n;
            // Skips the reset below the switch, which would clear the flag that was just set.
            continue;
        case 'n':
            out += n == 2 ? pad(t.minute(), 2) : QString::number(t.minute());
            break;
        case 's':
            out += n == 2 ? pad(t.second(), 2) : QString::number(t.second());
            break;
        default:
            // Separators and unknown letters are copied unchanged. The continue leaves afterHour
            // as it is, which is what lets "hh:mm" work.
            out += format.mid(i, n);
            i += n;
            continue;
        }
        if (lower != u'm') afterHour = false;
        i += n;
    }
    return out;
}

void TQELDateTime::SetValue(const QVariant& value)
{
    if (QelIsNull(value)) {
        storeNumber(0);
        return;
    }
    const rpt::Variant v = rpt::Variant::fromQVariant(value);
    if (v.isText()) {
        const QString text = v.toText();
        // A text that reads as a number is taken as a count of days; only otherwise is it parsed
        // as a date. Trying the date first could give such a text another meaning.
        if (const auto number = plat::num::toNumber(text))
            storeNumber(*number);
        else
            storeNumber(rpt::textToDateTime(text));
        return;
    }
    storeNumber(v.toDouble());
}

void TQELDateTime::SetAsDateTime(double d)
{
    storeNumber(d);
}

void TQELDateTime::SetAsText(const QString& s)
{
    // The comparison uses the text of the plain day number, not the date text that GetAsText
    // returns. Other text is parsed as a date, and blank text sets 0, which displays as empty.
    if (s == plat::num::numberText(Value)) return;
    Value = QelTrim(s).isEmpty() ? 0 : rpt::textToDateTime(QelTrim(s));
    CalcHeight();
}

QVariant TQELDateTime::GetValue()
{
    return Value;
}

// A value beyond the calendar (from a damaged template) shows nothing.
QString TQELDateTime::GetAsText()
{
    try {
        return Value == 0 ? QString() : rpt::dateTimeText(Value);
    } catch (const std::exception&) {
        return {};
    }
}

QString TQELDateTime::GetDisplayText()
{
    // Unlike a plain number, a date of 0 stays empty even with a display format. A value that
    // cannot be turned into a date is caught below and shows nothing, so painting goes on.
    if (Value == 0) return {};
    try {
        if (!DisplayFormat.isEmpty()) return QelFormatDateTime(DisplayFormat, Value);
        return rpt::dateTimeText(Value);
    } catch (const std::exception&) {
        return {};
    }
}

// ---- Pictures

QEL_DEFINE_CLASS(TQELPicture, TQelReportCell)

TQELPicture::TQELPicture()
{
    KindCode = 1;
    Width = 105;
    Height = 105;
}

bool QelLoadPictureFile(TQelPicture& picture, const QString& fileName, QString* why)
{
    // Emptied first, so the early returns below leave no old picture behind. The file extension
    // decides whether the file is tried at all. Only a failed read fills why; the other failures
    // just return false.
    picture.clear();
    if (fileName.isEmpty()) return false;
    const QString cls = TQELFileFormatsList::FindExtension(QFileInfo(fileName).suffix());
    if (cls.isEmpty()) return false;
    QByteArray data;
    try {
        // Asks for one byte more than allowed, so that a file over the limit can be told from one
        // that is exactly at it.
        data = plat::ReadUserFile(fileName, QelMaxPictureFileSize + 1);
    } catch (const plat::FileError& e) {
        if (why) *why = e.message();
        return false;
    }
    if (data.size() > QelMaxPictureFileSize) return false;
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    try {
        LoadPictureFromStream(&picture, buf, QFileInfo(fileName).suffix());
    } catch (const EQelError&) {
        // A load that fails midway may leave a partial picture, so it is cleared again.
        picture.clear();
        return false;
    }
    return true;
}

void TQELPicture::SetPicture(const TQelPicture& picture)
{
    Picture = picture;
    InvalidateCell();
}

void TQELPicture::Calculate()
{
    QString text = GetText().trimmed();
    // Without text there is no source to load from, and the picture stored in the cell stays as it
    // is.
    if (text.isEmpty()) return;
    // A leading quote or equals sign is dropped, so the rest can be looked up as a field name.
    if (text.startsWith(QLatin1Char('\'')) || text.startsWith(QLatin1Char('='))) text = text.mid(1, 255);
    if (auto* page = dynamic_cast<TQelReport*>(GetReport())) {
        int field = -1;
        // A blob field supplies the picture bytes directly. Text that names no such field is
        // calculated by the base class further down, and its result is used as a file name.
        if (rpt::QelDataSet* ds = page->DataList().FindField(text, field);
            ds && field >= 0 && ds->field(field).kind == rpt::QelFieldKind::Blob) {
            const rpt::Variant v = ds->value(field);
            if (v.isNull() || v.isEmpty()) {
                Picture.clear();
            } else {
                try {
                    // The field value arrives as text with one character per byte; Latin-1 turns
                    // it back into the bytes. FileExt goes along to the loader with them.
                    QByteArray bytes = v.toText().toLatin1();
                    QBuffer buf(&bytes);
                    buf.open(QIODevice::ReadOnly);
                    LoadPictureFromStream(&Picture, buf, FileExt);
                } catch (const EQelError&) {
                    Picture.clear();
                }
                InvalidateCell();
                return;
            }
        }
    }
    TQelReportCell::Calculate();
    QelLoadPictureFile(Picture, GetAsText());
}

void TQELPicture::Paint(QPainter& p)
{
    if (paintable(*this)) DrawContent(p, PaintRect());
}

void TQELPicture::DrawContent(QPainter& p, const TQelRect& rect)
{
    // Right and Bottom belong to the rectangle, hence the + 1.
    const int W = rect.Right - rect.Left + 1, H = rect.Bottom - rect.Top + 1;
    if (!Picture.isEmpty()) {
        const QSize size = QelPictureSize(Picture);
        const int gw = size.width(), gh = size.height();
        QRect target(rect.Left, rect.Top, W, H);
        if (!Stretch) {
            // Without Stretch the picture keeps its own size and may be larger than the cell. The
            // cell size is used only if the picture reports no valid one.
            target.setSize(size.isValid() ? size : QSize(W, H));
        } else if (KeepAspect && gw > 0 && gh > 0) {
            // The factor starts at 1 and can only fall, so a small picture is not enlarged. For
            // 200 x 100 in a cell of 100 x 40 the width gives 0.5; the height of 50 is still too
            // much, so the factor becomes 0.4 and the result 80 x 40.
            double f = 1;
            if (W < gw) f = double(W) / gw;
            if (H < gh * f) f = double(H) / gh;
            target.setSize(QSize(int(std::trunc(gw * f)), int(std::trunc(gh * f))));
        }
        QelDrawPicture(p, target, Picture);
        return;
    }
    // An empty picture cell is marked with an icon and a caption only in the designer; in a
    // finished report it stays blank.
    if (!designing(*this)) return;
    const QImage mark = QelResourceBitmap(QStringLiteral("QEL_SHAPE"));
    const int x = rect.Left + (rect.Right - rect.Left) / 2 - mark.width();
    const int y = rect.Top + (rect.Bottom - rect.Top) / 2 - mark.height();
    p.save();
    p.drawImage(QPoint(x, y), mark);
    p.setFont(GetFont());
    p.setPen(QelToQColor(TextColor));
    const QFont font = GetFont();
    p.drawText(QRect(x - 5, y + mark.height() + 10, 200, QelMeasurer().LineHeight(font)),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QString::fromUtf8("[图像]"));
    p.restore();
}

void TQELPicture::Edit()
{
    QelUi().EditPicture(*this);
}

void TQELPicture::AssignCell(TQelReportCell& source, bool copyContent, bool keepPlace, bool mergeInsert)
{
    TQelReportCell::AssignCell(source, copyContent, keepPlace, mergeInsert);
    auto* from = dynamic_cast<TQELPicture*>(&source);
    if (!from) return;
    // The display settings are copied in any case, the picture only together with the content.
    FileExt = from->FileExt;
    Stretch = from->Stretch;
    KeepAspect = from->KeepAspect;
    if (copyContent) Picture = from->Picture;
}

void TQELPicture::SaveKindTail(QIODevice& s)
{
    WriteBool(s, Stretch);
    WriteString(s, FileExt);
    WritePictureBlock(s, Picture);
    WriteBool(s, KeepAspect);
}

void TQELPicture::LoadKindTail(QIODevice& s)
{
    Stretch = ReadBool(s);
    FileExt = ReadString(s);
    ReadPictureBlock(s, Picture);
    // KeepAspect was appended to the end of the record. Pages below version 6 do not have it, and
    // reading it there would consume bytes of whatever follows, so they get true.
    KeepAspect = pageVersion(*this) >= 6 ? ReadBool(s) : true;
}

// ---- Barcodes

QEL_DEFINE_CLASS(TQELBarC, TQelReportCell)

TQELBarC::TQELBarC()
{
    Width = 173;
    Height = 35;
    Barcode.SetCheckSumMethod(csmModulo10);
}

void TQELBarC::SetBarType(quint8 v)
{
    if (v == BarType) return;
    BarType = v;
    InvalidateCell();
}

void TQELBarC::SetOption(int index, bool v)
{
    bool& option = index == 0 ? ShowText : Checksum;
    // An index other than 0 or 1 is refused here. The reference above is bound to Checksum in that
    // case but is not written.
    if (index < 0 || index > 1 || option == v) return;
    option = v;
    InvalidateCell();
}

void TQELBarC::Paint(QPainter& p)
{
    if (paintable(*this)) DrawContent(p, PaintRect());
}

void TQELBarC::DrawContent(QPainter& p, const TQelRect& r)
{
    // The Barcode object keeps no settings of its own that matter: type, text and checksum are set
    // from the cell on each draw. They must precede SetWidth, which encodes the text in order to
    // measure it.
    Barcode.SetTyp(BarType);
    QString code;
    // An empty cell shows a sample code in the designer and nothing elsewhere.
    if (!GetText().isEmpty())
        code = GetAsText();
    else if (designing(*this))
        code = QStringLiteral("12345678901");
    else
        return;
    Barcode.SetText(code);
    Barcode.SetChecksum(Checksum);
    const QFont font = GetFont();
    const int h = QelMeasurer().LineHeight(font);
    p.save();
    p.setFont(font);
    p.setPen(QelToQColor(TextColor));
    // The caption is the cell's text, without a computed check digit. It is drawn outside the try
    // block, so it appears even if the text cannot be encoded.
    if (ShowText)
        p.drawText(QRect(r.Left + 2, r.Bottom - h - 2, std::max(r.width(), 1), h),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, code);
    try {
        Barcode.SetLeft(r.Left + 2);
        Barcode.SetTop(r.Top + 2);
        Barcode.SetWidth(r.Right - r.Left);
        // Leaves room for the caption. With 35 from Top to Bottom and a line height of 12 the bars
        // are 19 high: they reach from Top + 2 to Top + 21, where the text begins.
        Barcode.SetHeight(ShowText ? r.Bottom - r.Top - h - 4 : r.Bottom - r.Top - 2);
        Barcode.DrawBarcode(p);
    } catch (const EQelError&) {
        // A text the symbology cannot take is not drawn.
    }
    p.restore();
}

void TQELBarC::AssignCell(TQelReportCell& source, bool copyContent, bool keepPlace, bool mergeInsert)
{
    TQelReportCell::AssignCell(source, copyContent, keepPlace, mergeInsert);
    if (auto* from = dynamic_cast<TQELBarC*>(&source)) {
        // Barcode itself need not be copied, as DrawContent sets it up from these fields.
        BarType = from->BarType;
        ShowText = from->ShowText;
        Checksum = from->Checksum;
    }
}

void TQELBarC::BuildPropList()
{
    TQelReportCell::BuildPropList();
    QVariantList values;
    // The values are the type numbers from 0 up and pair with the names below by position, so the
    // names must keep the order of TQelBarcodeType.
    for (int i = 0; i < QelBarcodeTypeCount; ++i)
        values << i;
    AddEnumProp(QStringLiteral("BarCodeType"),
                QStringLiteral("bcCode_2_5_interleaved;bcCode_2_5_industrial;bcCode_2_5_matrix;bcCode39;"
                               "bcCode39Extended;bcCode128A;bcCode128B;bcCode128C;bcCode93;bcCode93Extended;"
                               "bcCodeMSI;bcCodePostNet;bcCodeCodabar;bcCodeEAN8;bcCodeEAN13;bcCodeUPC_A;"
                               "bcCodeUPC_E0;bcCodeUPC_E1;bcCodeUPC_Supp2;bcCodeUPC_Supp5;bcCodeEAN128A;"
                               "bcCodeEAN128B;bcCodeEAN128C;"),
                QString::fromUtf8("设置条形码类型"), values);
}

void TQELBarC::SetPropValue(const QString& name, const QVariant& value)
{
    TQelReportCell::SetPropValue(name, value);
    if (name.toUpper() == QLatin1String("BARCODETYPE")) SetBarType(quint8(value.toInt()));
}

QVariant TQELBarC::GetPropValue(const QString& name)
{
    QVariant v = TQelReportCell::GetPropValue(name);
    // The base class is asked first, and only a null answer is replaced. Property names are
    // compared without regard to case, as in SetPropValue.
    if (QelIsNull(v) && name.toUpper() == QLatin1String("BARCODETYPE")) return int(BarType);
    return v;
}

void TQELBarC::SaveKindTail(QIODevice& s)
{
    WriteInt32(s, BarType);
    WriteBool(s, ShowText);
    WriteBool(s, Checksum);
}

void TQELBarC::LoadKindTail(QIODevice& s)
{
    // Written as 32 bits, but only the low byte is kept. A number that is no known type is not
    // refused here; Encode raises an error for it, and DrawContent then leaves out the bars.
    BarType = quint8(ReadInt32(s) & 0xFF);
    ShowText = ReadBool(s);
    Checksum = ReadBool(s);
}

// ---- Ledger amounts

QEL_DEFINE_CLASS(TQELMoney, TQelReportCell)

TQELMoney::TQELMoney() : MoneySymbol(QString::fromUtf8("￥"))
{
    Width = 145;
    Height = 38;
}

void TQELMoney::Paint(QPainter& p)
{
    if (paintable(*this)) DrawContent(p, PaintRect());
}

void TQELMoney::DrawContent(QPainter& p, const TQelRect& r)
{
    // Damaged settings draw nothing rather than thousands of columns.
    if (DigitCount < 1 || DigitCount > 64 || DecimalCount < 0 || DecimalCount > DigitCount) return;
    // Painter is only a working object: text, colours and layout are handed over anew on each
    // draw, so a changed setting takes effect with the next one.
    Painter.Text = GetAsText();
    Painter.MoneySymbol = MoneySymbol;
    Painter.DecimalCount = DecimalCount;
    Painter.DigitCount = DigitCount;
    // Only the value 1 turns the header on; any other byte read from a record counts as off.
    Painter.ShowHeader = ShowHeader == 1;
    Painter.DecimalColor = DecimalColor;
    Painter.KiloColor = KiloColor;
    Painter.LineWidth = std::clamp(GridLineWidth, 1, 10);
    Painter.GridColor = GridColor;
    Painter.Font = GetFont();
    p.save();
    p.setPen(QelToQColor(TextColor));
    Painter.Draw(p, QelToQRect(r).adjusted(0, 0, -1, -1));
    p.restore();
}

void TQELMoney::AssignCell(TQelReportCell& source, bool copyContent, bool keepPlace, bool mergeInsert)
{
    TQelReportCell::AssignCell(source, copyContent, keepPlace, mergeInsert);
    if (auto* from = dynamic_cast<TQELMoney*>(&source)) {
        MoneySymbol = from->MoneySymbol;
        DecimalCount = from->DecimalCount;
        DecimalColor = from->DecimalColor;
        DigitCount = from->DigitCount;
        ShowHeader = from->ShowHeader;
        KiloColor = from->KiloColor;
    }
}

void TQELMoney::SaveKindTail(QIODevice& s)
{
    WriteString(s, MoneySymbol);
    WriteInt32(s, DecimalCount);
    WriteInt32(s, DecimalColor);
    WriteInt32(s, DigitCount);
    WriteByte(s, ShowHeader);
    WriteInt32(s, KiloColor);
}

void TQELMoney::LoadKindTail(QIODevice& s)
{
    // The counts are taken as they come. DrawContent checks their ranges before it uses them, so a
    // damaged record can still be loaded.
    MoneySymbol = ReadString(s);
    DecimalCount = ReadInt32(s);
    DecimalColor = ReadInt32(s);
    DigitCount = ReadInt32(s);
    ShowHeader = ReadByte(s);
    KiloColor = ReadInt32(s);
}

// ---- Sub-reports

QEL_DEFINE_CLASS(TQELSubReport, TQelReportCell)

void TQELSubReport::Edit()
{
    QelUi().EditSubReport(*this);
}

void TQELSubReport::Calculate()
{
    // The row is replaced once all its cells are calculated.
}

// Prepares the sub-report and puts its rows in place of the row that holds this cell. While a
// condition for this is not met it returns false and changes nothing. On true the cell itself has
// been deleted, so the caller must not use it or its row again.
bool TQELSubReport::ReplaceRowAfterCalculate()
{
    auto* page = dynamic_cast<TQelReport*>(GetReport());
    TQelReportLine* row = Line;
    if (!page || !row) return false;
    TQelPageBase* root = page->RootReport();
    if (!root || !(root->State & psPreparing)) return false;
    TQelReport* tmpl = page->TemplatePage;
    if (!tmpl || !tmpl->Style) return false;
    if (!tmpl->Style->InheritsFrom(TQELStylerList::StaticClass()) &&
        !tmpl->Style->InheritsFrom(TQELStyleLabel::StaticClass()))
        return false;
    TQelPage* sub = tmpl->FindPage(SubReportName);
    if (!sub) return false;
    const int at = int(page->Rows.indexOf(row));
    if (at < 0) return false;

    // The flag must be down again however DoPrepare ends, so the catch block resets it before
    // passing the exception on.
    sub->PreparingIntoCell = true;
    try {
        sub->DoPrepare();
    } catch (...) {
        sub->PreparingIntoCell = false;
        throw;
    }
    sub->PreparingIntoCell = false;
    QList<TQelReportLine*> rows;
    for (int i = 0; i < sub->PreparedPages.size(); ++i) {
        // Each prepared page is loaded into a temporary report. Its rows are extracted before that
        // report goes out of scope, so that they can live on in this page. A page that cannot be
        // read is skipped.
        TQelReport part;
        part.SetState(psPreparing);
        QByteArray record = sub->PreparedPages.at(i);
        QBuffer in(&record);
        in.open(QIODevice::ReadOnly);
        if (!part.LoadFromStream(in)) continue;
        QList<TQelReportLine*> taken;
        if (!part.Rows.isEmpty()) part.ExtractLines(0, int(part.Rows.size()) - 1, taken);
        rows << taken;
    }
    sub->ClearPreparedPages();
    const int count = int(rows.size());
    // The new rows go in before the old one, which moves down by their number. With the row at 4
    // and three new rows, these become 4 to 6, and the old row is taken out at 7. With no rows at
    // all, the old one is simply removed.
    if (count > 0) page->InsertLines(at, rows);
    QList<TQelReportLine*> gone;
    page->ExtractLines(at + count, at + count, gone);
    // Starts one row above the change, or at the first row, and runs to the end, since the rows
    // below have moved.
    page->UpdateLines(std::max(at - 1, 0), int(page->Rows.size()) - 1);
    // The row goes with its cells, this one included: nothing of it is
    // touched afterwards.
    qDeleteAll(gone);
    return true;
}

void TQELSubReport::Paint(QPainter& p)
{
    if (paintable(*this)) DrawContent(p, PaintRect());
}

void TQELSubReport::DrawContent(QPainter& p, const TQelRect& r)
{
    if (!designing(*this)) return;
    p.save();
    p.setPen(QPen(Qt::red, 1));
    // Short diagonals of growing length fill a small red triangle in the lower left corner, which
    // marks the cell in the designer.
    for (int i = 0; i <= 4; ++i)
        QelDrawLine(p, QPoint(CellRect.Left, CellRect.Bottom - i), QPoint(CellRect.Left + i, CellRect.Bottom));
    QFont font(QString::fromUtf8("宋体"));
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(Qt::black);
    const int y = (r.Top + r.Bottom) / 2 - 5;
    p.drawText(QRect(r.Left + Indent, y - 2, std::max(r.width(), 1), QelMeasurer().LineHeight(font)),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QString::fromUtf8("子报表:") + SubReportName);
    p.restore();
}

void TQELSubReport::ClearContents()
{
    TQelReportCell::ClearContents();
    // The name of the sub-report is this cell's content, so it is cleared with the rest.
    SubReportName.clear();
}

void TQELSubReport::AssignCell(TQelReportCell& source, bool copyContent, bool keepPlace, bool mergeInsert)
{
    TQelReportCell::AssignCell(source, copyContent, keepPlace, mergeInsert);
    // The name is copied even when copyContent is false.
    if (auto* from = dynamic_cast<TQELSubReport*>(&source)) SubReportName = from->SubReportName;
}

void TQELSubReport::SaveKindTail(QIODevice& s)
{
    WriteString(s, SubReportName);
}

void TQELSubReport::LoadKindTail(QIODevice& s)
{
    SubReportName = ReadString(s);
}

// ---- Bitmaps, registration

QImage QelResourceBitmap(const QString& name)
{
    auto canvas = [](int w, int h) {
        QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so it is filled before anything is painted on it.
        img.fill(Qt::transparent);
        return img;
    };
    if (name == QLatin1String("QEL_SHAPE")) {
        // A framed landscape: sky, sun and a hill.
        QImage img = canvas(32, 32);
        QPainter p(&img);
        p.fillRect(QRect(1, 4, 30, 24), QColor(0xCF, 0xE6, 0xFF));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF5, 0xC0, 0x20));
        p.drawEllipse(QRect(20, 7, 7, 7));
        p.setBrush(QColor(0x3C, 0x9A, 0x3C));
        p.drawPolygon(QPolygon({QPoint(1, 27), QPoint(11, 14), QPoint(19, 22), QPoint(23, 18), QPoint(30, 27)}));
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.setBrush(Qt::NoBrush);
        // The outline of a rectangle reaches one pixel further than its size says, so 29 x 23
        // frames the filled area of 30 x 24.
        p.drawRect(QRect(1, 4, 29, 23));
        return img;
    }
    if (name == QLatin1String("QEL_BARCODEVIEW")) {
        QImage img = canvas(16, 16);
        QPainter p(&img);
        const int widths[] = {1, 1, 2, 1, 1, 2, 1, 1, 2};
        int x = 1;
        for (int i = 0; i < 9; ++i) {
            // Even entries are bars and odd ones gaps, so the gaps only move x forward.
            if (i % 2 == 0) p.fillRect(QRect(x, 2, widths[i], 12), Qt::black);
            x += widths[i];
        }
        return img;
    }
    if (name == QLatin1String("QEL_RICHVIEW")) {
        // A page with lines of text, one of them coloured.
        QImage img = canvas(16, 16);
        QPainter p(&img);
        p.fillRect(QRect(2, 1, 12, 14), Qt::white);
        p.setPen(QColor(0x60, 0x60, 0x60));
        p.drawRect(QRect(2, 1, 11, 13));
        for (int y = 4; y <= 11; y += 2) {
            p.setPen(y == 6 ? QColor(Qt::red) : QColor(Qt::black));
            p.drawLine(4, y, y == 11 ? 8 : 11, y);
        }
        return img;
    }
    if (name == QLatin1String("QEL_CHARTVIEW")) {
        // Three bars on an axis.
        QImage img = canvas(16, 16);
        QPainter p(&img);
        p.fillRect(QRect(3, 8, 3, 6), QColor(0xE0, 0x40, 0x40));
        p.fillRect(QRect(7, 3, 3, 11), QColor(0x40, 0x80, 0xE0));
        p.fillRect(QRect(11, 6, 3, 8), QColor(0xF0, 0xC0, 0x20));
        p.setPen(Qt::black);
        p.drawLine(1, 14, 15, 14);
        p.drawLine(1, 1, 1, 14);
        return img;
    }
    if (name == QLatin1String("QEL_MONEYVIEW")) {
        QImage img = canvas(16, 16);
        QPainter p(&img);
        p.fillRect(QRect(1, 3, 14, 10), Qt::white);
        p.setPen(QColor(0xA0, 0xA0, 0xA0));
        for (int x = 4; x < 15; x += 3)
            p.drawLine(x, 3, x, 12);
        p.setPen(Qt::red);
        // Painted after the grey column lines, because it covers the one at x = 10.
        p.drawLine(10, 3, 10, 12);
        p.setPen(Qt::black);
        p.drawRect(QRect(1, 3, 13, 9));
        return img;
    }
    if (name == QLatin1String("QEL_DEFAULTICON")) {
        QImage img = canvas(16, 16);
        QPainter p(&img);
        p.setPen(Qt::black);
        p.setBrush(QColor(0xFF, 0xFF, 0xE0));
        p.drawRect(QRect(2, 2, 11, 11));
        return img;
    }
    // An unknown name gives a null image, so a caller can test for it with isNull.
    return {};
}

void QelRegisterCellKinds()
{
    SetPictureObjectClass(TQELPicture::StaticClass());
    // Kinds in their order (the chart before the ledger amount).
    RegisterCellKind(TQelReportCell::StaticClass());
    RegisterCellKind(TQELNumeric::StaticClass());
    RegisterCellKind(TQELDateTime::StaticClass());
    RegisterCellKind(TQELRichText::StaticClass());
    RegisterCellKind(TQELPicture::StaticClass());
    RegisterCellKind(TQELBarC::StaticClass());
    // The chart registers itself through its own function; the call stands here to keep its place
    // in the order.
    QelRegisterChart();
    RegisterCellKind(TQELMoney::StaticClass());
    RegisterCellKind(TQELSubReport::StaticClass());
    // The display-format registry holds the captions and formats; the
    // classes linked in here are bound to their items.
    TQELFormatManager& formats = QelFormatManager();
    // Binding comes after the kinds are registered. A new kind that has an item in the format
    // registry needs an entry in this list as well.
    for (const TQelClass* cls : {&TQELNumeric::StaticClass(), &TQELDateTime::StaticClass(), &TQELPicture::StaticClass(),
                                 &TQELBarC::StaticClass(), &TQelChart::StaticClass(), &TQELMoney::StaticClass(),
                                 &TQELSubReport::StaticClass()})
        formats.BindClass(*cls);
    // Insertable objects: chart, barcode, rich text, ledger amount.
    RegisterObjectClass(TQelChart::StaticClass(), QStringLiteral("QEL_CHARTVIEW"), QString::fromUtf8("图表"));
    RegisterObjectClass(TQELBarC::StaticClass(), QStringLiteral("QEL_BARCODEVIEW"), QString::fromUtf8("条形码"));
    QelRegisterRichText();
    RegisterObjectClass(TQELMoney::StaticClass(), QStringLiteral("QEL_MONEYVIEW"), QString::fromUtf8("中国财务帐薄"));
}
