/*
 * Lets the user fill an edit from the rows of a query, and offers a numeric edit held between two
 * limits. A key, the button or a double click leads to lookup(), which sets the parameter, opens
 * the query and then beeps, takes a single record at once or shows a popup list. The list writes
 * the chosen field into the edit, marks the choice in the query's Tag and reports back from its
 * destructor through listClosed. The numeric edit filters keys while typing and checks the whole
 * text when focus leaves.
 */
#include "qellistedit.h"

#include "platform/ui.h"
#include "platform/utf8.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

void warnBox(const QString& text)
{
    plat::ui::message(nullptr, u8("提示"), text, plat::ui::Icon::Warning);
}

} // namespace

// ---- the statement

QStringList TQelLookupQuery::FieldNames() const
{
    if (!Db || Sql.trimmed().isEmpty()) return {};
    QString inner = Sql.trimmed();
    while (inner.endsWith(QLatin1Char(';')))
        inner.chop(1);
    plat::Params values;
    for (int i = 0; i < Params.size(); ++i)
        values.push_back(i < Values.size() ? Values.at(i) : QVariant());
    return Db->query(QStringLiteral("select * from (") + inner + QStringLiteral(") limit 0"), values).columns;
}

bool TQelLookupQuery::HasField(const QString& name) const
{
    return FieldNames().contains(name, Qt::CaseInsensitive);
}

bool TQelLookupQuery::HasParam(const QString& name) const
{
    return Params.contains(name, Qt::CaseInsensitive);
}

// Values runs parallel to Params and is padded with nulls up to the index. A name listed twice is
// set in both places; an unknown name changes nothing.
void TQelLookupQuery::SetParam(const QString& name, const QVariant& value)
{
    for (int i = 0; i < Params.size(); ++i)
        if (Params.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            while (Values.size() <= i)
                Values.append(QVariant());
            Values[i] = value;
        }
}

void TQelLookupQuery::Open()
{
    plat::Params values;
    for (int i = 0; i < Params.size(); ++i)
        values.push_back(i < Values.size() ? Values.at(i) : QVariant());
    m_rows = Db ? Db->query(Sql, values) : plat::Rows();
    m_open = true;
}

QString TQelLookupQuery::FieldText(int record, const QString& field) const
{
    if (record < 0 || record >= m_rows.count()) return {};
    return m_rows.row(record).str(field);
}

// ---- the lookup edit

TQELListEdit::TQELListEdit(QWidget* parent) : QLineEdit(parent)
{
    m_btnWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_button = new QToolButton(this);
    m_button->setArrowType(Qt::DownArrow);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::ArrowCursor);
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (PullDowned()) return;
        setFocus();
        DropDown();
    });
    // textEdited comes from the user's typing and not from setText, so a value filled in by a
    // lookup does not count as edited.
    connect(this, &QLineEdit::textEdited, this, [this] { m_edited = true; });
    setToolTip(u8("按Insert键可进行输入选择"));
    setMinimumHeight(20);
    layoutButton();
}

TQELListEdit::~TQELListEdit()
{
    // The list is a top-level window without a parent, so Qt would not delete it along with the
    // edit.
    delete m_list;
}

void TQELListEdit::layoutButton()
{
    // With a frame: 4 pixels in and 4 shorter; without: flush, 2 shorter.
    const int inset = hasFrame() ? 2 : 0;
    const int shorter = hasFrame() ? 4 : 2;
    // With a frame, a 100 by 20 edit and a 16-pixel button, the button covers x 82 to 97 and y 2
    // to 17.
    m_button->setGeometry(width() - m_btnWidth - inset, shorter / 2, m_btnWidth, height() - shorter);
    setTextMargins(0, 0, m_btnWidth + 2, 0);
}

void TQELListEdit::resizeEvent(QResizeEvent* e)
{
    QLineEdit::resizeEvent(e);
    layoutButton();
}

void TQELListEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
}

// Names set before the query could not be checked then, so they are checked here; a wrong one is
// cleared with a warning while the query stays. With a query in place, the two setters below
// refuse a wrong name and keep the old one.
void TQELListEdit::SetHelpQuery(TQelLookupQuery* query)
{
    m_query = query;
    if (!query) return;
    if (!m_resultField.isEmpty() && !query->HasField(m_resultField)) {
        m_resultField.clear();
        warnBox(u8("[ResultFieldName]设置错误!"));
    }
    if (!m_paramName.isEmpty() && !query->HasParam(m_paramName)) {
        m_paramName.clear();
        warnBox(u8("[ParamName]设置错误!"));
    }
}

void TQELListEdit::SetResultFieldName(const QString& name)
{
    if (m_query && !name.isEmpty() && !m_query->HasField(name)) {
        warnBox(u8("该字段不存在!"));
        return;
    }
    m_resultField = name;
}

void TQELListEdit::SetParamName(const QString& name)
{
    if (m_query && !name.isEmpty() && !m_query->HasParam(name)) {
        warnBox(u8("该参数不存在!"));
        return;
    }
    m_paramName = name;
}

int TQELListEdit::GetIntValue() const
{
    bool ok = false;
    const int v = text().trimmed().toInt(&ok);
    return ok ? v : 0;
}

// The flag tells lookup() to ignore an unedited text and offer the full list.
void TQELListEdit::DropDown()
{
    m_buttonOpened = true;
    ButtonAction();
}

void TQELListEdit::ButtonAction()
{
    if (isReadOnly()) return;
    if (OnBtnClick) {
        OnBtnClick(this);
        return;
    }
    lookup();
}

void TQELListEdit::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Insert && e->modifiers() == Qt::NoModifier) {
        ButtonAction();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (OnKeyPress)
            OnKeyPress(e);
        else
            ButtonAction();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TQELListEdit::mouseDoubleClickEvent(QMouseEvent* e)
{
    QLineEdit::mouseDoubleClickEvent(e);
    DropDown();
}

void TQELListEdit::lookup()
{
    if (!m_query || m_resultField.isEmpty()) return;
    // With a parameter, an unedited text is taken as already looked up, so Enter or Insert does
    // not search again; the button and a double click still do.
    if (!m_edited && !m_buttonOpened && !m_paramName.isEmpty() && !text().trimmed().isEmpty()) return;
    m_query->Close();
    if (!m_paramName.isEmpty())
        m_query->SetParam(m_paramName, m_buttonOpened && !m_edited ? QryMask : text() + QryMask);
    if (OnBeforQueryOpen) OnBeforQueryOpen(m_query);
    m_query->Open();
    m_buttonOpened = false;
    if (m_query->RecordCount() == 0) {
        plat::ui::beep();
        setFocus();
        // Counts the text as edited, so that the next Enter searches again instead of stopping at
        // the check above.
        m_edited = true;
        return;
    }
    if (m_query->RecordCount() == 1) {
        setText(m_query->FieldText(0, m_resultField));
        m_edited = false;
        if (OnAfterGetData) OnAfterGetData(m_query);
        return;
    }
    auto* list = new TfrmQelEdList(this, m_query);
    m_list = list;
    // Without a parameter the text did not narrow the rows, so the first row beginning with it is
    // made current instead.
    if (m_paramName.isEmpty())
        for (int r = 0; r < m_query->RecordCount(); ++r)
            if (m_query->FieldText(r, m_resultField).startsWith(text(), Qt::CaseInsensitive)) {
                list->UpDBGrid->setCurrentCell(r, 0);
                break;
            }
    int w = GridWidth <= 50 ? 50 : GridWidth;
    const int h = GridHeight <= 70 ? 70 : GridHeight;
    w = std::max(w, width());
    list->resize(w, h);
    // Under the edit; kept on the screen.
    QPoint at = mapToGlobal(QPoint(0, height()));
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1 << 15, 1 << 15);
    // Aligns the right edges when the list would leave the screen: an edit at x 1800, 150 wide,
    // with a list of 300 and a screen ending at 1919 puts the list at 1950 - 300 = 1650.
    if (at.x() + w > screen.right()) {
        const int x = mapToGlobal(QPoint(width(), 0)).x() - w;
        if (x > 1) at.setX(x);
    }
    if (at.y() + h > screen.bottom()) {
        const int y = mapToGlobal(QPoint(0, 0)).y() - h;
        if (y > 1) at.setY(y);
    }
    list->move(at);
    // The last column takes the rest of the width.
    QHeaderView* header = list->UpDBGrid->horizontalHeader();
    int columns = 0;
    for (int c = 0; c < header->count(); ++c)
        columns += header->sectionSize(c);
    // Two scroll bar widths are kept free: with w 300 and 16-pixel bars the room is 268, so
    // columns totalling 200 give the last one 68 more.
    const int room = w - 2 * style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (header->count() > 0 && columns < room)
        header->resizeSection(header->count() - 1, header->sectionSize(header->count() - 1) + room - columns);
    list->show();
    list->UpDBGrid->setFocus();
}

void TQELListEdit::listClosed(bool taken)
{
    if (taken && m_query && m_query->RecordCount() > 0) {
        m_edited = false;
        if (OnAfterGetData) OnAfterGetData(m_query);
    }
}

// ---- the drop-down list

TfrmQelEdList::TfrmQelEdList(TQELListEdit* edit, TQelLookupQuery* query)
    : QFrame(nullptr, Qt::Popup), m_edit(edit), m_query(query), m_field(edit->ResultFieldName()), m_way(edit->OpWay)
{
    // Closing the popup by whatever way deletes it, and the destructor then tells the edit how it
    // ended.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("Gpanel"));
    if (!edit->GridResize) setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    UpDBGrid = new QTableWidget(this);
    UpDBGrid->setObjectName(QStringLiteral("UpDBGrid"));
    UpDBGrid->setMinimumSize(1, 1);
    layout->addWidget(UpDBGrid);
    const plat::Rows& rows = query->Rows();
    UpDBGrid->setColumnCount(int(rows.columns.size()));
    UpDBGrid->setRowCount(rows.count());
    UpDBGrid->setHorizontalHeaderLabels(rows.columns);
    UpDBGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    UpDBGrid->verticalHeader()->hide();
    UpDBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    UpDBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    UpDBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Table rows and query records share their numbers, and Take() relies on this to read the
    // chosen record, so the table must not be sorted.
    for (int r = 0; r < rows.count(); ++r)
        for (int c = 0; c < rows.columns.size(); ++c)
            UpDBGrid->setItem(r, c, new QTableWidgetItem(rows.row(r).str(c)));
    UpDBGrid->resizeColumnsToContents();
    UpDBGrid->setCurrentCell(0, 0);
    if (edit->DefaultFont) {
        setFont(edit->DlgFont);
    } else {
        UpDBGrid->setFont(edit->GridFont);
        UpDBGrid->horizontalHeader()->setFont(edit->TitleFont);
    }
    if (edit->GridColor.isValid()) {
        QPalette pal = UpDBGrid->palette();
        pal.setColor(QPalette::Base, edit->GridColor);
        UpDBGrid->setPalette(pal);
    }
    // The grid has the focus and gets the keys first, so Enter and Escape are caught before it
    // uses them.
    UpDBGrid->installEventFilter(this);
    if (m_way == owDbClick)
        connect(UpDBGrid, &QTableWidget::cellDoubleClicked, this, [this] { Take(); });
    else
        connect(UpDBGrid, &QTableWidget::cellClicked, this, [this] { Take(); });
    m_query->Tag = 0;
    if (QWidget* owner = edit->window()) QApplication::alert(owner);
}

// Saves the size the user gave the list for the next time. m_list is cleared before listClosed, so
// an OnAfterGetData handler does not meet a pointer to this dying window.
TfrmQelEdList::~TfrmQelEdList()
{
    if (!m_edit) return;
    if (m_edit->GridResize) {
        m_edit->GridWidth = width();
        m_edit->GridHeight = height();
    }
    m_edit->m_list = nullptr;
    m_edit->listClosed(m_query->Tag == 1);
}

void TfrmQelEdList::Take()
{
    const int row = UpDBGrid->currentRow();
    if (m_edit && row >= 0) m_edit->setText(m_query->FieldText(row, m_field));
    m_query->Tag = 1;
    close();
}

bool TfrmQelEdList::eventFilter(QObject* o, QEvent* e)
{
    if (o == UpDBGrid && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && m_way == owDbClick) {
            Take();
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return QFrame::eventFilter(o, e);
}

void TfrmQelEdList::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(e);
}

// ---- the numeric edit

TQELFloatEdit::TQELFloatEdit(QWidget* parent) : TQelFlatEdit(parent), m_sep(QLocale().decimalPoint().at(0))
{
    SetValue(0);
}

QString TQELFloatEdit::fixed(double v) const
{
    QString s = QString::number(v, 'f', m_digits);
    s.replace(QLatin1Char('.'), m_sep);
    return s;
}

void TQELFloatEdit::showError() const
{
    if (ErrorMessage != QLatin1String("[No Text]")) plat::ui::warn(QString(), ErrorMessage);
}

double TQELFloatEdit::Value() const
{
    const QString t = text();
    if (t.isEmpty() || t == QLatin1String("-") || t == QString(m_sep)) return 0;
    QString n = t;
    n.replace(m_sep, QLatin1Char('.'));
    bool ok = false;
    const double v = n.toDouble(&ok);
    return ok ? v : m_min;
}

void TQELFloatEdit::SetValue(double v)
{
    if (v > m_max) {
        v = m_max;
        showError();
    } else if (v < m_min) {
        v = m_min;
        showError();
    }
    setText(fixed(v));
}

// The number is read back from the text, so fewer digits round it for good: 1.256 becomes 1.26 at
// 2 digits and 1.260 when set to 3 again.
void TQELFloatEdit::SetDigits(int v)
{
    m_digits = std::clamp(v, 0, 18);
    SetValue(Value());
}

// A lower limit above the upper one is cut to it: with a maximum of 100, 150 becomes 100. SetValue
// then pulls the shown number inside the limits.
void TQELFloatEdit::SetMin(double v)
{
    if (v > m_max) {
        plat::ui::warn(QString(), QStringLiteral("Min-Value has to be less than or equal to Max-Value !"));
        v = m_max;
    }
    m_min = v;
    SetValue(Value());
}

void TQELFloatEdit::SetMax(double v)
{
    if (v < m_min) {
        plat::ui::warn(QString(), QStringLiteral("Max-Value has to be greater than or equal to Min-Value !"));
        v = m_min;
    }
    m_max = v;
    SetValue(Value());
}

void TQELFloatEdit::focusInEvent(QFocusEvent* e)
{
    m_entered = Value();
    TQelFlatEdit::focusInEvent(e);
}

// Pasted text passes the key filter, so the whole text is checked here; an empty text fails too.
// The message box and setFocus move the focus again, and m_checking keeps those events from
// starting a second check.
void TQELFloatEdit::focusOutEvent(QFocusEvent* e)
{
    TQelFlatEdit::focusOutEvent(e);
    if (m_checking) return;
    QString n = text();
    n.replace(m_sep, QLatin1Char('.'));
    bool ok = false;
    const double v = n.toDouble(&ok);
    if (!ok || v < m_min || v > m_max) {
        m_checking = true;
        showError();
        setText(fixed(m_entered));
        selectAll();
        setFocus();
        m_checking = false;
        return;
    }
    setText(fixed(v));
}

// Works out the text the key would produce, selection replaced, and drops the key if that text
// breaks a rule. Control characters and shortcuts go straight to the base class.
void TQELFloatEdit::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        setText(fixed(m_entered));
        selectAll();
        return;
    }
    const QString t = e->text();
    if (t.isEmpty() || !t.at(0).isPrint() || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        TQelFlatEdit::keyPressEvent(e);
        return;
    }
    const QChar c = t.at(0);
    if (!(c.isDigit() || c == m_sep || c == u'-')) return;
    const QString cur = text();
    const int from = hasSelectedText() ? selectionStart() : cursorPosition();
    const int len = hasSelectedText() ? int(selectedText().size()) : 0;
    const QString result = cur.left(from) + c + cur.mid(from + len);
    if (c == m_sep && (result.count(m_sep) > 1 || m_digits == 0)) return;
    if (c == u'-' && (cur.contains(u'-') || m_min >= 0)) return;
    if (result.indexOf(u'-') > 0) return;
    const qsizetype sep = result.indexOf(m_sep);
    // With 2 digits, a 3 typed after "1.25" would give three decimals and is dropped.
    if (sep >= 0 && result.size() - sep - 1 > m_digits) return;
    // A lone separator or minus becomes a full number with its last zero selected, so the next
    // digit replaces it: "." then 5 gives "0.5", "-" then 5 gives "-5".
    if (result == QString(m_sep)) {
        setText(QStringLiteral("0") + m_sep + QStringLiteral("0"));
        setSelection(2, 1);
        return;
    }
    if (result == QLatin1String("-")) {
        setText(QStringLiteral("-0"));
        setSelection(1, 1);
        return;
    }
    TQelFlatEdit::keyPressEvent(e);
}
