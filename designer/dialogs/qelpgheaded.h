#pragma once
// The header and footer editor: the rich-text editor with a tab for the
// page header and one for the footer, their print flags and the page macros.

#include "report/output/qelrichform.h"

#include <memory>

class QCheckBox;
class QPushButton;
class QTabWidget;
class QTextEdit;
class TQelPgHeadFoot;

class TQELpgHeadEdForm : public TQELRichForm {
    Q_OBJECT
public:
    explicit TQELpgHeadEdForm(QWidget* parent = nullptr);
    ~TQELpgHeadEdForm() override;

    // Edits both texts and flags; on OK the objects take them: true.
    bool Execute(TQelPgHeadFoot& header, TQelPgHeadFoot& footer);

    QTabWidget* PageControl1;
    QCheckBox *CBH1, *CBH2, *CBH3, *CBF1, *CBF2, *CBF3;
    QPushButton *BtnPageNo, *BtnPageCount, *BtnDate, *BtnOk, *BtnCancel;

    // The text of the shown tab first goes back to its hidden edit.
    void accept() override;

private:
    void tabChanged(int index);
    void insertMacro(const QString& macro);
    QTextEdit* hidden(int tab) const;
    std::unique_ptr<QTextEdit> m_header, m_footer;
    int m_tab = 0;
};

// Makes the text of a page header or footer into a document and back; an
// empty document gives no text.
void QelHeadFootToDocument(const TQelPgHeadFoot& hf, QTextDocument& doc);
void QelDocumentToHeadFoot(const QTextDocument& doc, TQelPgHeadFoot& hf);
