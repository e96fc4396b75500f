#pragma once
// The text of a PDF written by Qt's PDF printer, made whole. Qt maps a
// font's glyphs back to characters only within the basic plane, so the text
// of characters beyond it (𪚥, 𠀀, 😀) is drawn but cannot be searched,
// copied or extracted. The characters are found by painting each page again
// on a recorder, which sees the same text items in the same order as the
// PDF's text blocks, and are added to the fonts' ToUnicode maps in an
// incremental update at the end of the file.

#include <QPaintDevice>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QelTextRecordEngine;

// A paint device that keeps the text items painted on it, in order, as the
// PDF printer receives them (split by font); it draws nothing.
class QelTextRecorder : public QPaintDevice {
public:
    QelTextRecorder(QSize size, int dpiX, int dpiY);
    ~QelTextRecorder() override;
    QPaintEngine* paintEngine() const override;
    // The texts of the items drawn with a visible pen.
    const QStringList& Items() const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize m_size;
    int m_dpiX, m_dpiY;
    std::unique_ptr<QelTextRecordEngine> m_engine;
};

// Adds the characters the ToUnicode maps of the PDF file lack, taken from
// `itemsOfPage(k)`: the text items page k (from 0) was painted with. A page
// whose text blocks do not match its items one to one is left as it is, so
// nothing is mapped to a wrong character. Returns false when the file could
// not be read or written (the cause in `error`); a file that needs nothing,
// or that this reader does not understand, is left untouched and is no
// failure.
bool QelCompletePdfText(const QString& file, const std::function<QStringList(int page)>& itemsOfPage,
                        QString* error = nullptr);

// Joins PDF files Qt's PDF printer wrote, one after another: the pages of
// each follow those of the files before it, each file keeping its own
// fonts. The files are read whole first; then `beforeWriting` runs and the
// joined file goes out through `write`, in pieces. False when a file could
// not be read or is not one this reader understands (the cause in `error`),
// also once writing began; what `write` raises passes through.
bool QelJoinPdfFiles(const QStringList& files, const std::function<void()>& beforeWriting,
                     const std::function<void(const QByteArray&)>& write, QString* error = nullptr);
