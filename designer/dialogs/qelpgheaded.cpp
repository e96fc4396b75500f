// The header and footer editor.
#include "qelpgheaded.h"

#include "platform/ui.h"
#include "platform/widgets.h"
#include "report/model/qelheadfoot.h"
#include "report/model/qelrichtext.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>

void QelHeadFootToDocument(const TQelPgHeadFoot& hf, QTextDocument& doc)
{
    // Cleared before the test, so a header or footer without text, or a missing reader, leaves an
    // empty document and not the former content.
    doc.clear();
    const QelRichTextHooks& rtf = QelRichText();
    if (hf.HasText() && rtf.read) rtf.read(hf.Rtf, doc);
}

void QelDocumentToHeadFoot(const QTextDocument& doc, TQelPgHeadFoot& hf)
{
    const QelRichTextHooks& rtf = QelRichText();
    // An empty document is stored as no text at all, since the writer may produce markup even for
    // nothing.
    if (doc.isEmpty() || !rtf.write)
        hf.ClearText();
    else
        hf.Rtf = rtf.write(doc);
}

TQELpgHeadEdForm::TQELpgHeadEdForm(QWidget* parent) : TQELRichForm(parent)
{
    setObjectName(QStringLiteral("TQELpgHeadEdForm"));
    setWindowTitle(QString::fromUtf8("页眉页脚定义"));
    // The cast is unchecked: it holds only while TQELRichForm installs a QVBoxLayout as its
    // layout.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Builds one tab with its three boxes. The check box pointers come by reference, so the
    // members themselves are filled, and the object names are the prefix and 1 to 3, such as CBH1.
    auto tab = [this](const char* title, QCheckBox*& first, QCheckBox*& last, QCheckBox*& rule,
                      const char* ruleText, const char* prefix) {
        auto* page = new QWidget;
        auto* row = new QHBoxLayout(page);
        first = new QCheckBox(QString::fromUtf8("第一页不打印"), page);
        last = new QCheckBox(QString::fromUtf8("最后一页不打印"), page);
        rule = new QCheckBox(QString::fromUtf8(ruleText), page);
        int n = 1;
        for (QCheckBox* b : {first, last, rule}) {
            b->setObjectName(QString::fromLatin1(prefix) + QString::number(n++));
            row->addWidget(b);
        }
        row->addStretch();
        PageControl1->addTab(page, QString::fromUtf8(title));
    };
    tab("页眉定义", CBH1, CBH2, CBH3, "显示下划线", "CBH");
    tab("页脚定义", CBF1, CBF2, CBF3, "显示上划线", "CBF");
    // Keeps the tabs at the height of their check boxes, leaving the remaining room to the editor.
    PageControl1->setMaximumHeight(PageControl1->sizeHint().height());
    // The tabs hold no editor of their own: the one RichEdit1 below serves both, and tabChanged
    // swaps its content.
    layout->insertWidget(layout->indexOf(RichEdit1), PageControl1);

    auto* macros = new QHBoxLayout;
    macros->setContentsMargins(6, 4, 6, 4);
    BtnPageNo = plat::addButton(this, macros, "BtnPageNo", "插入页码");
    BtnPageCount = plat::addButton(this, macros, "BtnPageCount", "插入总页数");
    BtnDate = plat::addButton(this, macros, "BtnDate", "插入日期");
    macros->addStretch();
    BtnOk = plat::addButton(this, macros, "BtnOk", "确定");
    BtnOk->setDefault(true);
    BtnCancel = plat::addButton(this, macros, "BtnCancel", "取消");
    layout->addLayout(macros);

    connect(BtnPageNo, &QPushButton::clicked, this, [this] { insertMacro(QString::fromUtf8("&[页码]")); });
    connect(BtnPageCount, &QPushButton::clicked, this, [this] { insertMacro(QString::fromUtf8("&[总页数]")); });
    connect(BtnDate, &QPushButton::clicked, this, [this] { insertMacro(QString::fromUtf8("&[日期]")); });
    connect(BtnOk, &QPushButton::clicked, this, &TQELpgHeadEdForm::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after both tabs are added, because adding the first one already emits
    // currentChanged.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TQELpgHeadEdForm::tabChanged);
    resize(720, 460);
}

TQELpgHeadEdForm::~TQELpgHeadEdForm() = default;

// The stored text of a tab, 0 for the header and otherwise the footer. For the tab being edited it
// lags behind RichEdit1 until tabChanged or accept copies the text back.
QTextEdit* TQELpgHeadEdForm::hidden(int tab) const
{
    return tab == 0 ? m_header.get() : m_footer.get();
}

void TQELpgHeadEdForm::insertMacro(const QString& macro)
{
    RichEdit1->textCursor().insertText(macro);
    // The click may have taken the focus; it goes back so that typing continues behind the macro.
    RichEdit1->setFocus();
}

void TQELpgHeadEdForm::tabChanged(int index)
{
    // The hidden editors exist only from Execute on; before that there is nothing to swap.
    if (!m_header || index == m_tab) return;
    // The order matters: the editor's text is saved under the old m_tab before the index moves.
    // The other way round, the header's text would land in the footer.
    CopyRichText(hidden(m_tab)->document(), RichEdit1->document());
    m_tab = index;
    CopyRichText(RichEdit1->document(), hidden(m_tab)->document());
    RichEdit1->moveCursor(QTextCursor::Start);
    RefreshFromText();
}

void TQELpgHeadEdForm::accept()
{
    // Execute reads only the hidden documents, so without this copy the edits made since the last
    // tab change would be lost.
    if (m_header) CopyRichText(hidden(m_tab)->document(), RichEdit1->document());
    TQELRichForm::accept();
}

// Fills the form from both arguments and writes them back only after OK; on Cancel they stay as
// they were.
bool TQELpgHeadEdForm::Execute(TQelPgHeadFoot& header, TQelPgHeadFoot& footer)
{
    m_header = std::make_unique<QTextEdit>();
    m_footer = std::make_unique<QTextEdit>();
    m_header->hide();
    m_footer->hide();
    QelHeadFootToDocument(header, *m_header->document());
    QelHeadFootToDocument(footer, *m_footer->document());
    CBH1->setChecked(header.NotFirstPage);
    CBH2->setChecked(header.NotLastPage);
    CBH3->setChecked(header.RuleLine);
    CBF1->setChecked(footer.NotFirstPage);
    CBF2->setChecked(footer.NotLastPage);
    CBF3->setChecked(footer.RuleLine);
    m_tab = 0;
    {
        // The form may still stand at the footer from an earlier run. The move to tab 0 is silent
        // because the header is loaded just below and not by tabChanged.
        const QSignalBlocker block(PageControl1);
        PageControl1->setCurrentIndex(0);
    }
    CopyRichText(RichEdit1->document(), m_header->document());
    RichEdit1->moveCursor(QTextCursor::Start);
    RefreshFromText();
    if (plat::ui::execModal(this) != QDialog::Accepted) return false;
    header.NotFirstPage = CBH1->isChecked();
    header.NotLastPage = CBH2->isChecked();
    header.RuleLine = CBH3->isChecked();
    footer.NotFirstPage = CBF1->isChecked();
    footer.NotLastPage = CBF2->isChecked();
    footer.RuleLine = CBF3->isChecked();
    // Both hidden documents are up to date here, as accept has stored the tab that was open.
    QelDocumentToHeadFoot(*m_header->document(), header);
    QelDocumentToHeadFoot(*m_footer->document(), footer);
    return true;
}
