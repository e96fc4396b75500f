#pragma once
// The rich-text cell: an RTF document with "&[expression]" macros that
// calculation replaces by their values.

#include "report/model/qelcell.h"

#include <QTextDocument>
#include <functional>
#include <memory>

class TQELRichText : public TQelReportCell {
    QEL_DECLARE_CLASS
public:
    TQELRichText();
    ~TQELRichText() override;

    // The cell's document.
    QTextDocument* RichEdit() const { return m_doc.get(); }
    // The document has at least one line.
    bool HasText() const { return !m_doc->isEmpty(); }

    void Calculate() override;
    void ClearContents() override;
    void AssignCell(TQelReportCell& source, bool copyContent, bool keepPlace, bool mergeInsert) override;
    void DrawContent(QPainter& p, const TQelRect& r) override;
    void Paint(QPainter& p) override;
    void Edit() override;

protected:
    // Has-text, the end position, the RTF when there is text.
    void SaveKindTail(QIODevice& s) override;
    void LoadKindTail(QIODevice& s) override;

private:
    std::unique_ptr<QTextDocument> m_doc;
};


// Registers the kind with the template reader and as an insertable object.
void QelRegisterRichText();
