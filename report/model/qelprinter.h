#pragma once
// The printer and paper wrapper of the report library: the installed
// printers and a virtual printer that always exists, their papers and paper
// sources, the paper of the current job and page metrics. The toolkit's
// printer is reached through TQelPrinterDevice, which the widgets part
// supplies; without one only the virtual printer exists.

#include <QList>
#include <QString>
#include <QStringList>
#include <array>

class TQelReport;

// Page metrics use this many units per inch.
inline constexpr double QelScreenUnitsPerInch = 91.6256157635468;

struct TPaperInfo {
    int Code;
    const char* Name;  // UTF-8
    int Width, Height; // 0.1 mm
};
// The virtual printer's papers: Windows codes 1 to 47 and 50 to 68, then the
// custom paper 256 "自定义" of 0 x 0.
inline constexpr int QelVirtualPaperCount = 67;
const std::array<TPaperInfo, QelVirtualPaperCount>& QelVirtualPapers();

inline constexpr int QelMaxDriverPapers = 256;
inline constexpr int QelMaxDriverBins = 64;
inline constexpr int QelDefaultBin = 0xFFFF; // a page's bin for "默认方式"

// What a real printer's driver says about its current settings.
struct TQelPrinterCaps {
    int PaperCode = 9;
    int PaperWidth = 0, PaperHeight = 0; // 0.1 mm, as printed (swapped in landscape)
    QList<int> PaperCodes;
    QStringList PaperNames;
    int Bin = -1;
    QList<int> BinCodes;
    QStringList BinNames;
    int Orientation = 0; // 1 landscape
};

// Sizes of the printer's page in device pixels.
struct TQelDeviceMetrics {
    int PhysWidth = 0, PhysHeight = 0;
    int PhysOffsetX = 0, PhysOffsetY = 0;
    int PrintWidth = 0, PrintHeight = 0;
    int DpiX = 600, DpiY = 600;
};

// The toolkit's printer as the wrapper uses it.
class TQelPrinterDevice {
public:
    virtual ~TQelPrinterDevice() = default;
    virtual QStringList PrinterNames() const = 0;
    // The toolkit's current printer; -1 when none is installed.
    virtual int CurrentIndex() const = 0;
    // Raises EQelError when the printer cannot be selected.
    virtual void SetCurrentIndex(int index) = 0;
    virtual bool Printing() const = 0;
    // False without a device mode (the virtual printer is taken instead).
    virtual bool ReadCaps(TQelPrinterCaps& caps) = 0;
    // Writes paper, orientation (1 landscape) and bin (QelDefaultBin: left
    // as it is) into the device mode; a custom paper carries its size.
    // Raises EQelError when the driver refuses the paper.
    virtual void WriteSettings(int code, bool custom, int width, int height, int orientation, int bin) = 0;
    virtual TQelDeviceMetrics Metrics() const = 0;
};

struct TQelPageMetrics {
    int PhysWidth = 0, PhysHeight = 0;    // device pixels
    int Width = 0, Height = 0;            // screen units
    int PhysOffsetX = 0, PhysOffsetY = 0; // device pixels
    int OffsetX = 0, OffsetY = 0;         // screen units
    int PhysPrintWidth = 0, PhysPrintHeight = 0;
    int PrintWidth = 0, PrintHeight = 0; // screen units
};

class TQELPrinter {
public:
    TQELPrinter();

    // Takes the toolkit's printers (none: only the virtual printer).
    void Attach(TQelPrinterDevice* device);
    TQelPrinterDevice* Device() const { return m_device; }
    // Installed printers (without the virtual one).
    int InstalledCount() const { return VirtualPrinterIndex; }
    bool IsVirtual() const { return PrinterIndex == VirtualPrinterIndex; }
    QString PrinterName() const { return PrinterNames.value(PrinterIndex); }

    void SetPrinterIndex(int index);
    void ReadPrinterCaps();
    void ApplySettings();
    // Ignored while the toolkit prints, and without force when SameSettings
    // holds. Raises EQelError when the driver refuses the paper.
    void SetPaper(int code, int width, bool force, int orientation, int bin, int height);
    bool SameSettings(int code, int width, int orientation, int bin, int height) const;
    bool IsCustomPaper(int code) const;
    int CustomPaperCode() const;
    int PaperIndexOf(int code) const;
    int BinIndexOf(int bin) const;
    void GetPaperSize(int& width, int& height) const;
    void GetPageMetrics(TQelPageMetrics& m) const;
    // The current printer's paper names joined by ";" and their codes in
    // the same order.
    QString GetPaperNames() const { return PaperNames.join(u';'); }
    QList<int> GetPaperCodes() const { return PaperCodes; }

    QStringList PrinterNames;
    int PrinterIndex = 0;
    int VirtualPrinterIndex = 0;
    QStringList PaperNames;
    QList<int> PaperCodes;
    int PaperSize = 9;
    int PaperWidth = 2100, PaperHeight = 2970;
    int Orientation = 0;
    int Bin = -1;
    QStringList BinNames;
    QList<int> BinCodes;

private:
    void useVirtual();
    TQelPrinterDevice* m_device = nullptr;
};

// The one printer wrapper of the run.
TQELPrinter& QelPrinter();
QString QelVirtualPrinterName();

// The report's side. The page's paper through the printer: forced, and on a
// refusal again as a custom paper with the default bin; the page then takes
// the code asked for and the printer's size, orientation and bin.
void QelSetReportPaper(TQelReport& page, int code, int width, int orientation, int bin, int height);
// Selects printer newIndex for the page; on failure the warning
// "打印机设置错误!", the old printer again and false.
bool QelSetReportPrinterIndex(TQelReport& page, int oldIndex, int newIndex);
// Before printing: the page's printer (the current one when it uses the
// default or names a printer not installed; the virtual one when none is
// installed) and its paper when the printer's differs.
void QelApplyPrinterSettings(TQelReport& page);
