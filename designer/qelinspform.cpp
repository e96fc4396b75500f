#include "qelinspform.h"

#include "designer/qeleditoptions.h"
#include "platform/numbers.h"
#include "platform/toolwindow.h"
#include "report/common/qelutils.h"
#include "report/common/variant.h"
#include "report/expr/environment.h"
#include "report/model/qeldraw.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyleHints>
#include <QStylePainter>
#include <QToolButton>
#include <QToolTip>

using namespace Qt::StringLiterals;

QelColorDialogHook TQelInspForm::ColorDialogHook;

// ---- Conversions

QString QelColorToName(TQelColor value)
{
    for (const QelNamedColor& c : QelColorNames())
        if (c.Value == value) return QString::fromLatin1(c.Name);
    return {};
}

std::optional<TQelColor> QelNameToColor(const QString& name)
{
    for (const QelNamedColor& c : QelColorNames())
        if (name.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0) return c.Value;
    return std::nullopt;
}

qint32 QelStrToInt(const QString& text)
{
    QString s = text.trimmed();
    bool neg = false;
    if (s.startsWith(u'-') || s.startsWith(u'+')) {
        neg = s.startsWith(u'-');
        s = s.mid(1);
    }
    qsizetype hexAt = -1;
    if (s.startsWith(u'$'))
        hexAt = 1;
    else if (s.startsWith("0x"_L1, Qt::CaseInsensitive))
        hexAt = 2;
    if (hexAt < 0) return plat::num::toIntStrict(text);
    const QString digits = s.mid(hexAt);
    bool ok = digits.size() <= 8;
    const quint32 v = ok ? digits.toUInt(&ok, 16) : 0;
    if (!ok || digits.isEmpty() || digits.startsWith(u'+') || digits.startsWith(u'-'))
        throw plat::ConversionError(u"'%1' 不是有效的整数值"_s.arg(text));
    return neg ? -qint32(v) : qint32(v);
}

QString QelFloatFixed(double value, int precision, int digits)
{
    auto integerDigits = [](const QString& s) {
        qsizetype n = s.indexOf(u'.');
        if (n < 0) n = s.size();
        return int(n - (s.startsWith(u'-') ? 1 : 0));
    };
    int decimals = digits;
    QString s = plat::num::formatFixed(value, decimals);
    for (;;) {
        const int n = integerDigits(s);
        if (n > precision) {
            // The general exponent form of the value at `precision` digits.
            QString e = QString::number(value, 'e', precision - 1); // "1.235e+04"
            const qsizetype at = e.indexOf(u'e');
            QString mant = e.left(at);
            if (mant.contains(u'.')) {
                while (mant.endsWith(u'0'))
                    mant.chop(1);
                if (mant.endsWith(u'.')) mant.chop(1);
            }
            return mant + u'E' + QString::number(e.mid(at + 1).toInt());
        }
        const int wanted = std::min(digits, std::max(0, precision - (s.startsWith("0"_L1) || s.startsWith("-0"_L1) ? 0 : n)));
        if (wanted >= decimals) break;
        decimals = wanted;
        s = plat::num::formatFixed(value, decimals);
    }
    if (decimals < digits) s += (decimals == 0 ? u"."_s : QString()) + QString(digits - decimals, u'0');
    return s;
}

namespace {

QString variantText(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return {};
    return rpt::Variant::fromQVariant(v).toText();
}

bool hasBits(quint16 kind, quint16 bits)
{
    return (kind & bits) != 0;
}

// A user action: a value that does not convert, or a designer that refuses
// it, ends in a warning.
template <class F>
void guarded(F f)
{
    try {
        f();
    } catch (const std::exception& e) {
        MsgWarning(QString::fromUtf8(e.what()));
    }
}

} // namespace

QString QelInspValueText(const QVariant& value, quint16 kind, const QStringList& enumNames,
                         const QVariantList& enumValues)
{
    QString s = variantText(value);
    if (s.isEmpty()) return s;
    if (hasBits(kind, pkFloat)) {
        s = QelFloatFixed(plat::num::toNumberStrict(s), 4, 2);
    } else if (hasBits(kind, pkBoolean)) {
        if (s.compare("true"_L1, Qt::CaseInsensitive) == 0)
            s = u"True"_s;
        else if (s.compare("false"_L1, Qt::CaseInsensitive) == 0)
            s = u"False"_s;
        else {
            bool nonZero = false;
            try {
                nonZero = QelStrToInt(s) != 0;
            } catch (const plat::ConversionError&) {
            }
            s = nonZero ? u"True"_s : u"False"_s;
        }
    } else if (hasBits(kind, pkColor)) {
        const TQelColor c = QelStrToInt(s);
        const QString name = QelColorToName(c);
        s = name.isEmpty() ? u"$"_s + QString::number(quint32(c), 16).toUpper().rightJustified(6, u'0') : name;
    } else if (hasBits(kind, pkEnum) && !enumValues.isEmpty()) {
        bool ok = false;
        const int n = s.toInt(&ok);
        if (ok)
            for (int i = 0; i < enumValues.size() && i < enumNames.size(); ++i)
                if (enumValues.at(i).toInt() == n) return enumNames.at(i);
    }
    return s;
}

QVariant QelInspTextValue(const QString& text, quint16 kind, const QStringList& enumNames,
                          const QVariantList& enumValues)
{
    if (hasBits(kind, pkText) || (hasBits(kind, pkEnum) && enumValues.isEmpty())) return text;
    if (!hasBits(kind, pkInteger)) {
        if (hasBits(kind, pkFloat)) return plat::num::toNumberStrict(text);
        if (hasBits(kind, pkBoolean)) {
            const QString u = text.toUpper();
            return !(u == "FALSE"_L1 || u.isEmpty() || u == "0"_L1);
        }
        if (hasBits(kind, pkColor)) {
            if (auto c = QelNameToColor(text)) return *c;
        } else if (hasBits(kind, pkEnum)) {
            const qsizetype i = enumNames.indexOf(text);
            if (i >= 0 && i < enumValues.size()) return enumValues.at(i);
        } else {
            return {};
        }
    }
    return QelStrToInt(text);
}

QString QelPropCaption(const QString& name)
{
    static const rpt::TQELVariables table = [] {
        static const char* const entries[][2] = {
            {"Alignment", "对齐方式"},
            {"AutoSize", "默认大小"},
            {"Active", "是否激活"},
            {"AliasName", "别名"},
            {"BorderStyle", "窗口样式"},
            {"BottomMargin", "下边距"},
            {"Bottom", "下边位置"},
            {"Caption", "标题"},
            {"ConnectionString", "连接字符串"},
            {"Checked", "是否选取"},
            {"Columns", "报表栏数"},
            {"Connected", "是否连接"},
            {"Color", "颜色"},
            {"Database", "数据库"},
            {"DatabaseName", "数据库名称"},
            {"Datasource", "数据源"},
            {"DateFormat", "日期格式"},
            {"DriverName", "驱动"},
            {"Enabled", "是否可用"},
            {"Font", "字体"},
            {"Fields", "字段列表"},
            {"Filter", "过滤条件"},
            {"FrameWidth", "边框宽度"},
            {"FillColor", "填充颜色"},
            {"Height", "高度"},
            {"IndexName", "索引名称"},
            {"Left", "左边位置"},
            {"LoginPrompt", "登录提示"},
            {"LeftMargin", "左边距"},
            {"ModalResult", "模态值"},
            {"Memo", "内容"},
            {"Name", "名称"},
            {"OnClick", "单击事件"},
            {"OnActivate", "激活事件"},
            {"OnBeforePrint", "打印前事件"},
            {"Orientation", "纸张方向"},
            {"PasswordChar", "口令显示字符"},
            {"Params", "参数对象"},
            {"Position", "位置"},
            {"ReadOnly", "是否只读"},
            {"Restrictions", "限制"},
            {"Right", "右边位置"},
            {"RightMargin", "右边距"},
            {"Shape", "形状"},
            {"Style", "样式"},
            {"SQL", "查询语句"},
            {"Size", "尺寸"},
            {"Top", "上边位置"},
            {"TopMargin", "上边距"},
            {"Type", "类型"},
            {"Text", "文本"},
            {"TableName", "表名"},
            {"Tag", "附加属性"},
            {"Visible", "是否可见"},
            {"Width", "宽度"},
        };
        rpt::TQELVariables t;
        for (const auto& e : entries)
            t.SetVariable(QString::fromLatin1(e[0]), rpt::Variant(QString::fromUtf8(e[1])));
        return t;
    }();
    const rpt::Variant v = table.GetVariable(name);
    return v.isText() ? v.toText() : QString();
}

// ---- Popup list

TQelPopupListbox::TQelPopupListbox(QWidget* parent) : QListWidget(parent)
{
    setWindowFlags(Qt::Popup);
    setFrameShape(QFrame::Box);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TQelPopupListbox::mousePressEvent(QMouseEvent* e)
{
    if (!rect().contains(e->position().toPoint())) {
        // Outside: the list closes; a press on the drop-down button ends
        // there, so that the button's second click only closes it.
        if (Button && Button->rect().contains(Button->mapFromGlobal(e->globalPosition().toPoint())))
            setAttribute(Qt::WA_NoMouseReplay);
        hide();
        return;
    }
    QListWidget::mousePressEvent(e);
}

void TQelPopupListbox::mouseReleaseEvent(QMouseEvent* e)
{
    QListWidget::mouseReleaseEvent(e);
    QListWidgetItem* item = itemAt(e->position().toPoint());
    if (item && rect().contains(e->position().toPoint()) && OnPick) OnPick(item->text());
}

void TQelPopupListbox::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentItem()) {
        if (OnPick) OnPick(currentItem()->text());
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QListWidget::keyPressEvent(e);
}

// ---- Paint box

TQelInspPaintBox::TQelInspPaintBox(TQelInspForm* form) : QWidget(nullptr), m_form(form)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TQelInspPaintBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_form->paintRows(p);
}

void TQelInspPaintBox::mousePressEvent(QMouseEvent* e)
{
    if (m_form->Locked || e->button() != Qt::LeftButton) return;
    const int x = e->position().toPoint().x();
    if (std::abs(x - m_form->NameWidth) <= 2) {
        m_dividerDrag = true;
        return;
    }
    guarded([&] { m_form->pressRow(e->position().toPoint()); });
}

void TQelInspPaintBox::mouseMoveEvent(QMouseEvent* e)
{
    const int x = e->position().toPoint().x();
    if (m_dividerDrag) {
        if (x > 5) m_form->SetNameWidth(x);
        return;
    }
    setCursor(std::abs(x - m_form->NameWidth) <= 2 ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void TQelInspPaintBox::mouseReleaseEvent(QMouseEvent*)
{
    m_dividerDrag = false;
}

// ---- Object box

TQelObjectCombo::TQelObjectCombo(TQelInspForm* form) : QComboBox(form), m_form(form)
{
    setFocusPolicy(Qt::ClickFocus);
}

void TQelObjectCombo::showPopup()
{
    m_form->refillObjects();
    QComboBox::showPopup();
}

void TQelObjectCombo::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    if (currentIndex() >= 0 && m_form->CurrentObject)
        opt.currentText = currentText() + u": "_s + QString::fromLatin1(m_form->CurrentObject->ClassName());
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    p.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

// ---- The form

namespace {

QFont inspectorFont()
{
    QFont f(u"宋体"_s);
    f.setPixelSize(12); // 9 points at 96 pixels per inch
    return f;
}

constexpr int kComboHeight = 22;
constexpr int kHintHeight = 64;

} // namespace

TQelInspForm::TQelInspForm(QWidget* owner) : QWidget(owner, Qt::Tool)
{
    setWindowTitle(u"对象查看器"_s);
    setFont(inspectorFont());
    RowHeight = font().pixelSize() + 5; // the font's pixel height plus 5
    resize(220, 400);
    SavedHeight = height();

    CB1 = new TQelObjectCombo(this);
    connect(CB1, &QComboBox::activated, this, [this](int index) {
        const QString name = CB1->itemText(index);
        if (OnSelectObject) OnSelectObject(name);
        if (Edit1->isVisible()) Edit1->setFocus();
    });

    Box = new QScrollArea(this);
    Box->setFrameShape(QFrame::StyledPanel);
    Box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Box->verticalScrollBar()->setSingleStep(RowHeight);
    PaintBox1 = new TQelInspPaintBox(this);
    Box->setWidget(PaintBox1);
    Box->setWidgetResizable(false);

    Edit1 = new QLineEdit(PaintBox1);
    Edit1->setFrame(false);
    Edit1->setMouseTracking(true);
    Edit1->installEventFilter(this);
    Edit1->hide();

    EditPanel = new QWidget(PaintBox1);
    EditBtn = new QToolButton(EditPanel);
    EditBtn->setText(u"..."_s);
    EditBtn->setFocusPolicy(Qt::NoFocus);
    connect(EditBtn, &QToolButton::clicked, this, [this] { guarded([this] { runEditor(); }); });
    EditPanel->hide();

    ComboPanel = new QWidget(PaintBox1);
    ComboBtn = new QToolButton(ComboPanel);
    ComboBtn->setArrowType(Qt::DownArrow);
    ComboBtn->setFocusPolicy(Qt::NoFocus);
    connect(ComboBtn, &QToolButton::clicked, this, [this] { guarded([this] { ToggleDropDown(); }); });
    ComboPanel->hide();

    PanelHint = new QWidget(this);
    PropNameLabel = new QLabel(PanelHint);
    QFont bold = font();
    bold.setBold(true);
    PropNameLabel->setFont(bold);
    PropCommentMem = new QLabel(PanelHint);
    PropCommentMem->setWordWrap(true);
    PropCommentMem->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    PopupList = new TQelPopupListbox(this);
    PopupList->Button = ComboBtn;
    PopupList->OnPick = [this](const QString& text) { guarded([&] { pickFromList(text); }); };
    PopupList->hide();

    layoutForm();
}

TQelInspForm::~TQelInspForm() = default;

void TQelInspForm::AddProp(const QString& name, const QVariant& value, const QString& hint,
                           const QelPropEditor& editor, const QStringList& enumNames, const QVariantList& enumValues,
                           quint16 kind)
{
    TProp p;
    p.Kind = kind;
    p.Editor = editor;
    p.EnumNames = enumNames;
    p.EnumValues = enumValues;
    p.Hint = hint;
    p.Text = QelInspValueText(value, kind, enumNames, enumValues);
    PropList.emplace_back(name, std::move(p));
}

void TQelInspForm::ClearProps()
{
    PropList.clear();
}

QVariant TQelInspForm::GetRowValue(int index) const
{
    const TProp& p = Row(index);
    return QelInspTextValue(p.Text, p.Kind, p.EnumNames, p.EnumValues);
}

QString TQelInspForm::ShownName(int index) const
{
    const QString name = RowName(index);
    if (QelEditorOptions().ShowPropAlias) {
        const QString caption = QelPropCaption(name);
        if (!caption.isEmpty()) return caption;
    }
    return name;
}

QRect TQelInspForm::RowRect(int index) const
{
    return QRect(0, index * RowHeight, PaintBox1->width(), RowHeight);
}

void TQelInspForm::SetNameWidth(int x)
{
    NameWidth = x;
    layoutForm();
}

void TQelInspForm::layoutForm()
{
    const int w = width();
    const int h = height();
    const bool comboShown = !CB1->isHidden();
    const int hintH = std::min(kHintHeight, std::max(0, h - kComboHeight - 20));
    const int top = comboShown ? kComboHeight + 2 : 0;
    CB1->setGeometry(0, 0, w, kComboHeight);
    PanelHint->setGeometry(0, h - hintH, w, hintH);
    PropNameLabel->setGeometry(4, 2, std::max(0, w - 8), 16);
    PropCommentMem->setGeometry(4, 20, std::max(0, w - 8), std::max(0, hintH - 22));
    Box->setGeometry(0, top, w, std::max(0, h - hintH - top - (comboShown ? 5 : 0)));
    PaintBox1->resize(Box->viewport()->width(), std::max(int(PropList.size()) * RowHeight, 0));
    if (CurrentRow >= 0) placeEditor();
    PaintBox1->update();
}

void TQelInspForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutForm(); // the editor follows its row
}

void TQelInspForm::placeEditor()
{
    if (CurrentRow < 0 || CurrentRow >= RowCount()) return;
    const TProp& p = Row(CurrentRow);
    const bool editBtn = bool(p.Editor);
    const bool comboBtn = hasBits(p.Kind, pkBoolean | pkColor | pkEnum);
    const QRect r = RowRect(CurrentRow);
    const int right = r.right() + 1;
    int reserve = 2;
    if (editBtn || comboBtn) reserve = (editBtn ? 17 : 0) + (comboBtn ? 15 : 0);
    const int left = NameWidth + 2;
    Edit1->setGeometry(left, r.top() + 1, std::max(0, right - reserve - left), RowHeight - 2);
    if (editBtn) {
        EditPanel->setGeometry(right - 15, r.top() + 1, 14, RowHeight - 2);
        EditBtn->setGeometry(0, 0, 14, RowHeight - 2);
    }
    if (comboBtn) {
        const int x = right - (editBtn ? 17 : 0) - 15;
        ComboPanel->setGeometry(x, r.top() + 1, 14, RowHeight - 2);
        ComboBtn->setGeometry(0, 0, 14, RowHeight - 2);
    }
    EditPanel->setVisible(editBtn && !Locked);
    ComboPanel->setVisible(comboBtn && !Locked);
}

void TQelInspForm::SelectRow(int index)
{
    if (m_committing) return;
    if (index > RowCount() - 1) index = RowCount() - 1;
    Edit1->setVisible(RowCount() > 0 && !Locked);
    if (RowCount() == 0 || index < 0) {
        CurrentRow = -1;
        EditPanel->hide();
        ComboPanel->hide();
        PaintBox1->update();
        return;
    }
    if (CurrentRow >= 0 && CurrentRow < RowCount() && CurrentRow != index && Edit1->isModified())
        CommitRow(CurrentRow, Edit1->text());
    if (index > RowCount() - 1) index = RowCount() - 1;
    if (index < 0) return;
    CurrentRow = index;
    const TProp& p = Row(index);
    PopupList->hide();
    Edit1->setReadOnly(hasBits(p.Kind, pkDialog) && !hasBits(p.Kind, pkText));
    placeEditor();
    Edit1->setText(p.Text);
    Edit1->selectAll();
    Edit1->setModified(false);
    const QRect r = RowRect(index);
    Box->ensureVisible(0, r.center().y(), 0, RowHeight / 2 + 1);
    CurrentPropName = RowName(index);
    PaintBox1->update();
    PropNameLabel->setText(CurrentPropName);
    QString comment = p.Hint;
    if (comment.isEmpty()) comment = QelPropCaption(CurrentPropName);
    if (comment.isEmpty()) comment = u"该属性没有更多说明"_s;
    PropCommentMem->setText(comment);
}

void TQelInspForm::CommitRow(int index, const QString& text, bool notify)
{
    if (Locked || index < 0 || index >= RowCount()) return;
    PropList[size_t(index)].second.Text = text;
    Edit1->setModified(false);
    if (notify && OnPropertyChange) {
        const QScopedValueRollback<bool> guard(m_committing, true);
        OnPropertyChange(index);
    }
    // The same property again when it is still listed, else the same row.
    int row = -1;
    for (int i = 0; i < RowCount(); ++i)
        if (RowName(i) == CurrentPropName) row = i;
    if (row < 0) row = index < RowCount() ? index : 0;
    CurrentRow = -1;
    SelectRow(row);
}

void TQelInspForm::UpdateRows()
{
    CurrentRow = -1;
    PaintBox1->setUpdatesEnabled(false);
    PaintBox1->resize(Box->viewport()->width(), int(PropList.size()) * RowHeight);
    PaintBox1->setUpdatesEnabled(true);
    int row = 0;
    for (int i = 0; i < RowCount(); ++i)
        if (RowName(i) == CurrentPropName) {
            row = i;
            break;
        }
    SelectRow(row);
    if (Locked) {
        CB1->setCurrentIndex(-1);
    } else if (CB1->currentText() != CurrentObjectName || CB1->currentIndex() < 0) {
        refillObjects();
        CB1->setCurrentIndex(CB1->findText(CurrentObjectName));
    }
    CB1->update();
    PaintBox1->update();
}

void TQelInspForm::refillObjects()
{
    QStringList names;
    if (OnGetObjectNames) OnGetObjectNames(names);
    const QString chosen = CB1->currentIndex() >= 0 ? CB1->currentText() : CurrentObjectName;
    CB1->clear();
    CB1->addItems(names);
    CB1->setCurrentIndex(CB1->findText(chosen));
}

void TQelInspForm::ShowInspector()
{
    plat::showToolWindow(this, parentWidget());
    if (m_rolledUp) ToggleRoll();
}

void TQelInspForm::ToggleRoll()
{
    if (!m_rolledUp && height() >= 31) {
        SavedHeight = height();
        m_rolledUp = true;
        CB1->hide();
        PopupList->hide();
        resize(width(), 0);
    } else {
        m_rolledUp = false;
        resize(width(), SavedHeight);
        CB1->show();
        layoutForm();
        UpdateRows();
    }
    if (OnRollChanged) OnRollChanged();
}

void TQelInspForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (height() < 20) CB1->hide();
    layoutForm();
}

bool TQelInspForm::event(QEvent* e)
{
    if (e->type() == QEvent::NonClientAreaMouseButtonDblClick) {
        ToggleRoll();
        return true;
    }
    return QWidget::event(e);
}

void TQelInspForm::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() != QEvent::ActivationChange) return;
    if (isActiveWindow()) {
        if (Edit1->isVisible() && Edit1->isEnabled()) Edit1->setFocus();
        return;
    }
    if (PopupList->isVisible()) return; // the list has the focus, not another window
    if (CurrentRow >= 0 && CurrentRow < RowCount() && Edit1->isModified()) {
        const quint16 k = Row(CurrentRow).Kind;
        if (hasBits(k, pkText | pkInteger | pkFloat | pkDimension) &&
            !hasBits(k, pkBoolean | pkColor | pkEnum | pkDialog))
            guarded([this] { CommitRow(CurrentRow, Edit1->text()); });
    }
}

// ---- Drawing

void TQelInspForm::paintRows(QPainter& p)
{
    const QRect all = PaintBox1->rect();
    p.fillRect(all, QelToQColor(clBtnFace));
    if (Locked) return;
    const QColor shadow = QelToQColor(qint32(0xFF000010));
    const QColor highlight = QelToQColor(qint32(0xFF000014));
    const int w = all.width();
    p.setFont(font());
    for (int i = 0; i < RowCount(); ++i) {
        const int y = i * RowHeight;
        const QRect nameRect(5, y, std::max(0, NameWidth - 2 - 5), RowHeight);
        p.setPen(Qt::black);
        p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ShownName(i));
        if (i == CurrentRow) {
            p.setPen(shadow);
            p.drawLine(0, y - 1, w, y - 1);
            p.setPen(Qt::black);
            p.drawLine(0, y, w, y);
            p.setPen(highlight);
            p.drawLine(0, y + RowHeight - 1, w, y + RowHeight - 1);
        } else {
            p.setPen(shadow);
            p.drawLine(0, y + RowHeight - 1, w, y + RowHeight - 1);
            p.setPen(QelToQColor(0x800000)); // navy
            p.drawText(QRect(NameWidth + 2, y, std::max(0, w - NameWidth - 2), RowHeight),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Row(i).Text);
        }
        p.setPen(shadow);
        p.drawLine(NameWidth - 1, y, NameWidth - 1, y + RowHeight - 1);
        p.setPen(highlight);
        p.drawLine(NameWidth, y, NameWidth, y + RowHeight - 1);
    }
}

// ---- Mouse and keys

void TQelInspForm::pressRow(QPoint pos)
{
    const int row = pos.y() / RowHeight;
    if (row >= RowCount()) return;
    SelectRow(row);
    if (Edit1->isVisible()) Edit1->setFocus();
    m_pressTime.start();
}

void TQelInspForm::runEditor()
{
    if (Locked || CurrentRow < 0) return;
    const int row = CurrentRow;
    const TProp& p = Row(row);
    if (p.Editor) p.Editor(CurrentObject);
    if (row < RowCount()) CommitRow(row, Row(row).Text);
}

void TQelInspForm::setRowValue(const QVariant& value)
{
    const TProp& p = Row(CurrentRow);
    CommitRow(CurrentRow, QelInspValueText(value, p.Kind, p.EnumNames, p.EnumValues));
}

void TQelInspForm::EditorDoubleClick()
{
    if (Locked || CurrentRow < 0 || CurrentRow >= RowCount()) return;
    const TProp& p = Row(CurrentRow);
    if (hasBits(p.Kind, pkDialog)) {
        runEditor();
    } else if (hasBits(p.Kind, pkColor)) {
        const std::optional<QColor> chosen =
            QelChooseColor(QelToQColor(GetRowValue(CurrentRow).toInt()), this, ColorDialogHook);
        if (chosen) setRowValue(QelFromQColor(*chosen));
    } else if (hasBits(p.Kind, pkBoolean)) {
        setRowValue(!GetRowValue(CurrentRow).toBool());
    } else if (hasBits(p.Kind, pkEnum)) {
        if (p.EnumNames.isEmpty()) return;
        const qsizetype i = p.EnumNames.indexOf(Edit1->text());
        CommitRow(CurrentRow, p.EnumNames.at((i + 1) % p.EnumNames.size()));
    }
}

void TQelInspForm::ToggleDropDown()
{
    if (Locked || CurrentRow < 0) return;
    if (PopupList->isVisible()) {
        PopupList->hide();
        return;
    }
    const TProp& p = Row(CurrentRow);
    QStringList items;
    if (hasBits(p.Kind, pkBoolean))
        items = {u"False"_s, u"True"_s};
    else if (hasBits(p.Kind, pkColor))
        for (const QelNamedColor& c : QelColorNames())
            items << QString::fromLatin1(c.Name);
    else if (hasBits(p.Kind, pkEnum))
        items = p.EnumNames;
    else
        return;
    PopupList->clear();
    PopupList->addItems(items);
    const QFontMetrics fm(PopupList->font());
    const int itemH = std::max(11, fm.height());
    int widest = 0;
    for (int i = 0; i < PopupList->count(); ++i) {
        PopupList->item(i)->setSizeHint(QSize(0, itemH));
        widest = std::max(widest, fm.horizontalAdvance(items.at(i)));
    }
    const QList<QListWidgetItem*> found = PopupList->findItems(Edit1->text(), Qt::MatchFixedString);
    if (!found.isEmpty()) PopupList->setCurrentItem(found.first());
    const int shown = std::min<int>(8, int(items.size()));
    int width = widest + 8 + (items.size() > 8 ? 24 : 0);
    const int frame = 2 * PopupList->frameWidth();
    const int gridRight = PaintBox1->width();
    int left;
    if (width < NameWidth) {
        left = NameWidth;
        width = gridRight - NameWidth;
    } else {
        left = gridRight - width;
    }
    QPoint at = PaintBox1->mapToGlobal(QPoint(left, Edit1->geometry().bottom() + 1));
    if (const QScreen* screen = this->screen()) at.setX(std::max(at.x(), screen->geometry().left()));
    PopupList->setGeometry(at.x(), at.y(), width, shown * itemH + frame);
    PopupList->setAttribute(Qt::WA_NoMouseReplay, false);
    PopupList->show();
    if (PopupList->currentItem()) PopupList->scrollToItem(PopupList->currentItem());
    PopupList->setFocus();
}

void TQelInspForm::pickFromList(const QString& text)
{
    PopupList->hide();
    if (CurrentRow < 0) return;
    Edit1->setText(text);
    CommitRow(CurrentRow, text);
}

bool TQelInspForm::editKey(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
        if (CurrentRow >= 0) Edit1->setText(Row(CurrentRow).Text);
        Edit1->setModified(false);
        return true;
    case Qt::Key_Up:
        if (CurrentRow > 0) SelectRow(CurrentRow - 1);
        return true;
    case Qt::Key_Down:
        if (CurrentRow >= 0 && CurrentRow + 1 < RowCount()) SelectRow(CurrentRow + 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (CurrentRow < 0) return true;
        if (hasBits(Row(CurrentRow).Kind, pkDialog)) {
            const TProp& p = Row(CurrentRow);
            if (p.Editor) p.Editor(CurrentObject);
        } else if (Edit1->isModified()) {
            CommitRow(CurrentRow, Edit1->text());
        }
        Edit1->selectAll();
        return true;
    default:
        return false;
    }
}

bool TQelInspForm::eventFilter(QObject* o, QEvent* e)
{
    if (o != Edit1) return QWidget::eventFilter(o, e);
    if (Locked && (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress ||
                   e->type() == QEvent::MouseButtonDblClick))
        return true;
    switch (e->type()) {
    case QEvent::KeyPress: {
        bool taken = true;
        guarded([&] { taken = editKey(static_cast<QKeyEvent*>(e)); });
        return taken;
    }
    case QEvent::MouseButtonPress:
        if (m_pressTime.isValid() && m_pressTime.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
            m_pressTime.invalidate();
            m_pressDouble = true;
            guarded([this] { EditorDoubleClick(); });
            return true;
        }
        m_pressDouble = false;
        return false;
    case QEvent::MouseButtonRelease:
        m_pressDouble = false;
        return false;
    case QEvent::MouseButtonDblClick:
        if (m_pressDouble) {
            // The press just before it was taken as the double click already.
            m_pressDouble = false;
            return true;
        }
        guarded([this] { EditorDoubleClick(); });
        return true;
    case QEvent::MouseMove: {
        const int textW = int(Edit1->text().size()) * QFontMetrics(Edit1->font()).horizontalAdvance(u'A');
        Edit1->setToolTip(textW > Edit1->width() ? Edit1->text() : QString());
        return false;
    }
    default:
        return QWidget::eventFilter(o, e);
    }
}
