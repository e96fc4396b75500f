// The printer and paper wrapper.
#include "qelprinter.h"

#include "qelreport.h"
#include "report/common/qelerror.h"
#include "report/common/qelutils.h"

#include <cmath>

namespace {

// clang-format off
constexpr std::array<TPaperInfo, QelVirtualPaperCount> kPapers{{
    {1, "Letter, 8 1/2 x 11", 2159, 2794},
    {2, "Letter Small, 8 1/2 x 11", 2159, 2794},
    {3, "Tabloid, 11 x 17", 2794, 4318},
    {4, "Ledger, 17 x 11", 4318, 2794},
    {5, "Legal, 8 1/2 x 14", 2159, 3556},
    {6, "Statement, 5 1/2 x 8 1/2", 1397, 2159},
    {7, "Executive, 7 1/4 x 10 1/2", 1842, 2667},
    {8, "A3 297 x 420 mm", 2970, 4200},
    {9, "A4 210 x 297 mm", 2100, 2970},
    {10, "A4 Small 210 x 297 mm", 2100, 2970},
    {11, "A5 148 x 210 mm", 1480, 2100},
    {12, "B4 250 x 354 mm", 2500, 3540},
    {13, "B5 182 x 257 mm", 1820, 2570},
    {14, "Folio, 8 1/2 x 13", 2159, 3302},
    {15, "Quarto 215 x 275 mm", 2150, 2750},
    {16, "10 x 14", 2540, 3556},
    {17, "11 x 17", 2794, 4318},
    {18, "Note, 8 1/2 x 11", 2159, 2794},
    {19, "Envelope #9, 3 7/8 x 8 7/8", 984, 2254},
    {20, "Envelope #10, 4 1/8 x 9 1/2", 1048, 2413},
    {21, "Envelope #11, 4 1/2 x 10 3/8", 1143, 2635},
    {22, "Envelope #12, 4 3/4 x 11", 1207, 2794},
    {23, "Envelope #14, 5 x 11 1/2", 1270, 2921},
    {24, "C size sheet, 17 x 22", 4318, 5588},
    {25, "D size sheet, 22 x 34", 5588, 8636},
    {26, "E size sheet, 34 x 44", 8636, 11176},
    {27, "Envelope DL 110 x 220 mm", 1100, 2200},
    {28, "Envelope C5 162 x 229 mm", 1620, 2290},
    {29, "Envelope C3 324 x 458 mm", 3240, 4580},
    {30, "Envelope C4 229 x 324 mm", 2290, 3240},
    {31, "Envelope C6 114 x 162 mm", 1140, 1620},
    {32, "Envelope C65 114 x 229 mm", 1140, 2290},
    {33, "Envelope B4 250 x 353 mm", 2500, 3530},
    {34, "Envelope B5 176 x 250 mm", 1760, 2500},
    {35, "Envelope B6 176 x 125 mm", 1760, 1250},
    {36, "Envelope 110 x 230 mm", 1100, 2300},
    {37, "Envelope Monarch, 3 7/8 x 7 1/2", 984, 1905},
    {38, "6 3/4 Envelope, 3 5/8 x 6 1/2", 921, 1651},
    {39, "US Std Fanfold, 14 7/8 x 11", 3778, 2794},
    {40, "German Std Fanfold, 8 1/2 x 12", 2159, 3048},
    {41, "German Legal Fanfold, 8 1/2 x 13", 2159, 3302},
    {42, "B4 (ISO) 250 x 353 mm", 2500, 3530},
    {43, "Japanese Postcard 100 x 148 mm", 1000, 1480},
    {44, "9 x 11", 2286, 2794},
    {45, "10 x 11", 2540, 2794},
    {46, "15 x 11", 3810, 2794},
    {47, "Envelope Invite 220 x 220 mm", 2200, 2200},
    {50, "Letter Extra, 9 1/2 x 12", 2413, 3048},
    {51, "Legal Extra, 9 1/2 x 15", 2413, 3810},
    {52, "Tabloid Extra, 11.69 x 18", 2969, 4572},
    {53, "A4 Extra 236 x 322 mm", 2355, 3223},
    {54, "Letter Transverse, 8 1/2 x 11", 2159, 2794},
    {55, "A4 Transverse 210 x 297 mm", 2100, 2970},
    {56, "Letter Extra Transverse, 9 1/2 x 12", 2413, 3048},
    {57, "Super A 227 x 356 mm", 2270, 3560},
    {58, "Super B 305 x 487 mm", 3050, 4870},
    {59, "Letter Plus, 8 1/2 x 12.69", 2159, 3223},
    {60, "A4 Plus 210 x 330 mm", 2100, 3300},
    {61, "A5 Transverse 148 x 210 mm", 1480, 2100},
    {62, "B5 (JIS) Transverse 182 x 257 mm", 1820, 2570},
    {63, "A3 Extra 322 x 445 mm", 3220, 4450},
    {64, "A5 Extra 174 x 235 mm", 1740, 2350},
    {65, "B5 (ISO) Extra 201 x 276 mm", 2010, 2760},
    {66, "A2 420 x 594 mm", 4200, 5940},
    {67, "A3 Transverse 297 x 420 mm", 2970, 4200},
    {68, "A3 Extra Transverse 322 x 445 mm", 3220, 4450},
    {256, "自定义", 0, 0},
}};
// clang-format on

int toScreen(int length, int dpi)
{
    // Rounds to the nearest whole unit, a half going to the even neighbour in the default rounding
    // mode. A device that reports no resolution gives 0 instead of a division by zero.
    return dpi > 0 ? int(std::nearbyint(length * QelScreenUnitsPerInch / dpi)) : 0;
}

} // namespace

const std::array<TPaperInfo, QelVirtualPaperCount>& QelVirtualPapers()
{
    return kPapers;
}

QString QelVirtualPrinterName()
{
    return QString::fromUtf8("虚拟打印机");
}

TQELPrinter::TQELPrinter()
{
    PrinterNames = {QelVirtualPrinterName()};
    for (const TPaperInfo& p : kPapers) {
        PaperNames << QString::fromUtf8(p.Name);
        PaperCodes << p.Code;
    }
    BinNames = {QString::fromUtf8("默认方式")};
    BinCodes = {-1};
}

// The raw pointer is kept and used by later calls, so the device has to stay valid until another
// Attach replaces it. Null leaves the virtual printer alone in the list, at index 0.
void TQELPrinter::Attach(TQelPrinterDevice* device)
{
    m_device = device;
    PrinterNames = device ? device->PrinterNames() : QStringList();
    const int current = device ? device->CurrentIndex() : -1;
    PrinterIndex = current >= 0 && current < PrinterNames.size() ? current : 0;
    // Added last, so that the installed printers keep the device's own indices: SetPrinterIndex
    // hands its index to the device unchanged. With two installed printers the virtual one is 2.
    PrinterNames << QelVirtualPrinterName();
    VirtualPrinterIndex = int(PrinterNames.size()) - 1;
    if (VirtualPrinterIndex > 0) {
        ReadPrinterCaps();
    } else {
        PrinterIndex = VirtualPrinterIndex;
        ApplySettings();
    }
}

// The index is stored before the device is asked, and is not checked against the list. An
// exception from SetCurrentIndex reaches the caller; unreadable capabilities do not, but leave
// PrinterIndex on the virtual printer.
void TQELPrinter::SetPrinterIndex(int index)
{
    PrinterIndex = index;
    if (index == VirtualPrinterIndex) {
        ApplySettings();
    } else if (m_device && VirtualPrinterIndex > 0) {
        m_device->SetCurrentIndex(index);
        ReadPrinterCaps();
    }
}

void TQELPrinter::useVirtual()
{
    // Moved first so that ApplySettings takes its virtual branch, which returns without calling
    // ReadPrinterCaps; the two would otherwise call each other again.
    PrinterIndex = VirtualPrinterIndex;
    ApplySettings();
}

// Replaces the paper, bin and orientation fields with what the device reports, so settings asked
// for earlier survive only as far as the driver took them. Nothing is copied until the read has
// succeeded; a false result or an exception switches to the virtual printer.
void TQELPrinter::ReadPrinterCaps()
{
    if (IsVirtual() || !m_device) {
        useVirtual();
        return;
    }
    TQelPrinterCaps caps;
    bool ok = false;
    try {
        ok = m_device->ReadCaps(caps);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        useVirtual();
        return;
    }
    PaperSize = caps.PaperCode;
    PaperWidth = caps.PaperWidth;
    PaperHeight = caps.PaperHeight;
    PaperCodes = caps.PaperCodes.mid(0, QelMaxDriverPapers);
    PaperNames = caps.PaperNames.mid(0, PaperCodes.size());
    // Names and codes are matched by position, so missing names are filled with empty ones: three
    // codes with two names get a blank third.
    while (PaperNames.size() < PaperCodes.size())
        PaperNames << QString();
    // The custom entry needs a code the driver does not use itself: codes 1, 9 become 1, 9, 256,
    // while 9, 256 become 9, 256, 4096. It has to stay last, where CustomPaperCode looks for it.
    const int custom = caps.PaperCodes.contains(256) ? 4096 : 256;
    PaperCodes << custom;
    PaperNames << QString::fromUtf8("自定义纸张");
    Bin = caps.Bin;
    // The default bin goes first because BinIndexOf falls back to index 0.
    BinCodes = {-1};
    BinNames = {QString::fromUtf8("默认方式")};
    for (int i = 0; i < caps.BinCodes.size() && i < QelMaxDriverBins; ++i) {
        BinCodes << caps.BinCodes.at(i);
        BinNames << caps.BinNames.value(i).left(24);
    }
    Orientation = caps.Orientation == 0 ? 0 : 1;
}

void TQELPrinter::ApplySettings()
{
    if (IsVirtual() || !m_device) {
        // The lists may still hold a driver's papers and bins, so they are rebuilt from the table.
        PaperNames.clear();
        PaperCodes.clear();
        for (const TPaperInfo& p : kPapers) {
            PaperNames << QString::fromUtf8(p.Name);
            PaperCodes << p.Code;
        }
        BinNames = {QString::fromUtf8("默认方式")};
        BinCodes = {-1};
        // Code 256 keeps the size already set, since its table row is 0 x 0. A code the table
        // lacks also leaves the size alone.
        if (PaperSize != 256)
            for (const TPaperInfo& p : kPapers)
                if (p.Code == PaperSize) {
                    // The table holds upright sizes in tenths of a millimetre; orientation 1 swaps
                    // them, so A4 (code 9) becomes 2970 x 2100.
                    PaperWidth = Orientation == 1 ? p.Height : p.Width;
                    PaperHeight = Orientation == 1 ? p.Width : p.Height;
                    break;
                }
        return;
    }
    // Written, then read back, because the driver may settle on other values than those asked for.
    m_device->WriteSettings(PaperSize, IsCustomPaper(PaperSize), PaperWidth, PaperHeight, Orientation, Bin);
    ReadPrinterCaps();
}

// While the device is printing the call does nothing, even with `force`, and the caller gets no
// sign of it. The fields are set before ApplySettings, which reads its input from them.
void TQELPrinter::SetPaper(int code, int width, bool force, int orientation, int bin, int height)
{
    if (m_device && m_device->Printing()) return;
    if (!force && SameSettings(code, width, orientation, bin, height)) return;
    PaperSize = code;
    PaperWidth = width;
    PaperHeight = height;
    Orientation = orientation;
    Bin = bin;
    ApplySettings();
}

bool TQELPrinter::SameSettings(int code, int width, int orientation, int bin, int height) const
{
    // Custom paper is told apart by its size, with a tenth of a millimetre allowed for rounding:
    // 2100 and 2101 match, 2102 does not. The bin is not compared here.
    if (code == 256)
        return PaperSize == 256 && std::abs(PaperWidth - width) <= 1 && std::abs(PaperHeight - height) <= 1 &&
            Orientation == orientation;
    // Width and height are not compared for other codes, and a bin of -1 accepts whichever bin is
    // set.
    return PaperSize == code && Orientation == orientation && (Bin == bin || bin == -1);
}

bool TQELPrinter::IsCustomPaper(int code) const
{
    // When the driver lists 256 as a paper of its own, the last code is 4096 and 256 does not
    // count as custom.
    return code == 4096 || code == CustomPaperCode();
}

int TQELPrinter::CustomPaperCode() const
{
    return PaperCodes.isEmpty() ? 256 : PaperCodes.last();
}

int TQELPrinter::PaperIndexOf(int code) const
{
    const qsizetype i = PaperCodes.indexOf(code);
    // An unknown code selects the last entry, the custom paper; an empty list gives -1.
    return int(i >= 0 ? i : PaperCodes.size() - 1);
}

int TQELPrinter::BinIndexOf(int bin) const
{
    const qsizetype i = BinCodes.indexOf(bin);
    return int(i >= 0 ? i : 0);
}

void TQELPrinter::GetPaperSize(int& width, int& height) const
{
    width = PaperWidth;
    height = PaperHeight;
}

void TQELPrinter::GetPageMetrics(TQelPageMetrics& m) const
{
    if (IsVirtual() || !m_device) {
        // Tenths of a millimetre over 254 are inches: 2100 is about 8.27. The virtual printer has
        // a fixed margin of 18 units on each side, and the Phys fields keep the caller's values.
        m.Width = int(std::nearbyint(PaperWidth * QelScreenUnitsPerInch / 254));
        m.Height = int(std::nearbyint(PaperHeight * QelScreenUnitsPerInch / 254));
        m.OffsetX = m.OffsetY = 18;
        m.PrintWidth = m.Width - 2 * m.OffsetX;
        m.PrintHeight = m.Height - 2 * m.OffsetY;
        return;
    }
    const TQelDeviceMetrics d = m_device->Metrics();
    m.PhysWidth = d.PhysWidth;
    m.PhysHeight = d.PhysHeight;
    // Each length is rounded by itself, so the offsets and the printable width may not add up
    // exactly to Width.
    m.Width = toScreen(d.PhysWidth, d.DpiX);
    m.Height = toScreen(d.PhysHeight, d.DpiY);
    m.PhysOffsetX = d.PhysOffsetX;
    m.PhysOffsetY = d.PhysOffsetY;
    m.OffsetX = toScreen(d.PhysOffsetX, d.DpiX);
    m.OffsetY = toScreen(d.PhysOffsetY, d.DpiY);
    m.PhysPrintWidth = d.PrintWidth;
    m.PhysPrintHeight = d.PrintHeight;
    m.PrintWidth = toScreen(d.PrintWidth, d.DpiX);
    m.PrintHeight = toScreen(d.PrintHeight, d.DpiY);
}

// One object serves all reports, so the paper set for one stays in force for the next until
// QelApplyPrinterSettings finds a difference.
TQELPrinter& QelPrinter()
{
    static TQELPrinter printer;
    return printer;
}

// ---- The report's side

void QelSetReportPaper(TQelReport& page, int code, int width, int orientation, int bin, int height)
{
    TQELPrinter& pr = QelPrinter();
    TQelPageMetrics metrics;
    try {
        pr.SetPaper(code, width, true, orientation, bin, height);
        pr.GetPageMetrics(metrics);
    } catch (const EQelError&) {
        // An EQelError from either call above leads to a second try as custom paper of the same
        // size, with the bin left at the default. An error here goes to the caller.
        pr.SetPaper(pr.CustomPaperCode(), width, false, orientation, -1, height);
        pr.GetPageMetrics(metrics);
    }
    // The report keeps the code it asked for but takes the size and orientation the printer ended
    // up with.
    page.SetPaper(code, pr.PaperWidth, pr.PaperHeight, quint8(pr.Orientation), bin == -1 ? QelDefaultBin : pr.Bin);
}

bool QelSetReportPrinterIndex(TQelReport& page, int oldIndex, int newIndex)
{
    TQELPrinter& pr = QelPrinter();
    try {
        pr.SetPrinterIndex(newIndex);
        page.PrinterName = pr.PrinterName();
        // Set after the switch, which fills PaperSize from the new printer. The -1 makes the
        // comparison in QelApplyPrinterSettings fail, so the report's paper is sent to that
        // printer.
        pr.PaperSize = -1;
        return true;
    } catch (const std::exception&) {
        MsgWarning(QString::fromUtf8("打印机设置错误!"));
        try {
            // SetPrinterIndex stores the index before it calls the device, so the old one is back
            // in place even if this throws too.
            pr.SetPrinterIndex(oldIndex);
        } catch (const std::exception&) {
        }
        page.PrinterName = pr.PrinterName();
        return false;
    }
}

void QelApplyPrinterSettings(TQelReport& page)
{
    TQELPrinter& pr = QelPrinter();
    int index = pr.VirtualPrinterIndex;
    if (pr.InstalledCount() > 0) {
        // Only the installed printers are searched; a report naming the virtual printer, or one no
        // longer there, gets the device's current printer.
        const int named = int(pr.PrinterNames.mid(0, pr.InstalledCount()).indexOf(page.PrinterName));
        if (page.UseDefaultPrinter || named < 0) {
            const int current = pr.Device() ? pr.Device()->CurrentIndex() : -1;
            index = current >= 0 ? current : 0;
        } else {
            index = named;
        }
    }
    // Has to precede the paper comparison, as a switch changes the printer's fields.
    if (index != pr.PrinterIndex) QelSetReportPrinterIndex(page, pr.PrinterIndex, index);
    const int bin = page.Bin == QelDefaultBin ? -1 : page.Bin;
    // Sizes are compared exactly here, and QelSetReportPaper forces the write, so the tolerance in
    // SameSettings does not apply. The default bin alone causes no write.
    if (pr.PaperSize != page.PaperSize || pr.PaperHeight != page.PaperHeight || pr.PaperWidth != page.PaperWidth ||
        pr.Orientation != page.Orientation || (bin != -1 && pr.Bin != bin))
        QelSetReportPaper(page, page.PaperSize, page.PaperWidth, page.Orientation, bin, page.PaperHeight);
}
