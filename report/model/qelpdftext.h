#pragma once
// The text of a PDF written by Qt's PDF printer, made whole. Qt maps a
// font's glyphs back to characters only within the basic plane, so the text
// of characters beyond it (𪚥, 𠀀, 😀) is drawn but cannot be searched,
// copied or extracted. The characters are found by painting each page again
// on a recorder, which sees the same text items in the same order as the
// PDF's text blocks, and are added to the fonts' ToUnicode maps when the
// file is written anew. The PDF files are read with libqpdf; the file
// written anew is written here, object by object.

#include <QPaintDevice>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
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

// Joins the PDF files Qt's PDF printer wrote, one after another: the pages
// of each follow those of the files before it, each page keeping its own
// fonts and resources (inherited attributes resolved), the first file's
// catalog and information kept. With `itemsOfPage` the fonts' ToUnicode maps
// gain the characters beyond the basic plane, taken from `itemsOfPage(k)`:
// the text items page k (from 0) of the joined file was painted with; a
// page whose text blocks do not match its items one to one maps nothing,
// so nothing is mapped to a wrong character. Every file is read first; a
// file that cannot be read whole, one damaged or encrypted, is refused
// (false, the cause in `error`). Then `beforeWriting` runs and the result
// goes out through `write`, in pieces, each object numbered anew. Files
// are read a few thousand pages at a time, both times, so that what is
// held of them stays within that many pages whatever their length. The
// files are read again from the handles opened the first time as the
// result goes out, and only as they were first read: each is measured as
// it is opened (its length, its times and a hash of each block of it) and
// every block read is checked. A file may lose its name meanwhile, but one
// changed (written, cut short, its bytes other) refuses the join (false,
// naming it): before anything goes out when it changed before the second
// reading, else after pieces went out, as one that cannot be read then
// does. One file that needs nothing mapped is no failure:
// nothing runs and nothing is written (`*wrote` false). What `write`
// raises passes through. `shownNames`, where given, name the files in
// messages in place of the names they are opened by.
bool QelJoinPdfFiles(const QStringList& files, const std::function<QStringList(int page)>& itemsOfPage,
                     const std::function<void()>& beforeWriting, const std::function<void(const QByteArray&)>& write,
                     QString* error = nullptr, bool* wrote = nullptr, const QStringList& shownNames = {});

// A PDF file read back whole before it replaces an older one: it opens
// without a fault, holds `pages` pages, and every page has its content and
// the fonts its text is shown in. False with the cause in `error` (in the
// user's words) when not. The pages are read a thousand at a time, on
// no more than three threads.
bool QelCheckPdfFile(const QString& file, int pages, QString* error = nullptr);

namespace qelpdf::testing {
// Every piece of a joined file passes through `fault` before it is
// written; an empty function: none.
void SetWriteFault(std::function<void(QByteArray&)> fault);
// The page tree's root kids a reader of the join reads at most; 0: as
// the join chooses.
void SetJoinWindow(int kids);
// Files' times of writing and of change taken as telling nothing, as on a
// disk that keeps them coarsely: only a file's bytes, read again, tell it
// changed. False: as the join finds them.
void SetJoinIgnoresTimes(bool ignore);
// The text blocks of page content, each as its font's name, a colon and
// its glyphs ("/F7:1,2"): as read plainly, none when it does not read
// plainly, and as libqpdf's parser reads them ("raised: " and what it
// raised when it does).
std::pair<std::optional<QStringList>, QStringList> TextBlocksOf(const QByteArray& content);
} // namespace qelpdf::testing
