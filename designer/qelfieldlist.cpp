/*
 * Runs the floating window that lists a report's datasets and the fields of the current one, under
 * a title bar it paints itself. Each showing refills both lists from the data list. Starting a
 * drag or hiding the window stores the current pair as "dataset.field" text, and the dataset name
 * goes into a static so that the next showing can select it again. Rolling, resizing and dragging
 * the splitter all end in layoutLists, which places the children by hand from the window height
 * and the stored dataset list height.
 */
#include "qelfieldlist.h"

#include "qeltoolbars.h"
#include "report/common/qelsettings.h"
#include "report/data/datalist.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QWindow>

using namespace Qt::StringLiterals;

void TQelFieldsListBox::startDrag(Qt::DropActions actions)
{
    // The callback runs first because the base call carries out the whole drag and returns only
    // when it ends; a drop would otherwise see the field of an earlier drag.
    if (OnStartDrag) OnStartDrag();
    QListWidget::startDrag(actions);
}

QString& TQelInsFieldsForm::LastDataset()
{
    static QString name;
    return name;
}

TQelToolCaption::TQelToolCaption(TQelInsFieldsForm* form) : QWidget(form), m_form(form)
{
    setFixedHeight(Height);
}

QRect TQelToolCaption::closeRect() const
{
    return {width() - Height, 0, Height, Height};
}

void TQelToolCaption::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Highlight));
    p.setPen(palette().color(QPalette::HighlightedText));
    QFont f = font();
    f.setPixelSize(11);
    p.setFont(f);
    p.drawText(rect().adjusted(4, 0, -Height, 0), Qt::AlignVCenter | Qt::AlignLeft, m_form->windowTitle());
    // Insets the 16-pixel square to the 7 pixels from 4 to 10, so the cross stays clear of the
    // edges.
    const QRect c = closeRect().adjusted(4, 4, -5, -5);
    p.drawLine(c.topLeft(), c.bottomRight());
    p.drawLine(c.topRight(), c.bottomLeft());
}

void TQelToolCaption::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    // The cross is tested before any move begins, so a press on it cannot also start dragging a
    // window that is closing.
    if (closeRect().contains(e->position().toPoint())) {
        m_form->close();
        return;
    }
    QWindow* w = m_form->windowHandle();
    // When the platform takes over the move, m_moving stays false and mouseMoveEvent does nothing.
    // Otherwise m_grab keeps the offset from the window corner: a press at (510, 208) on a window
    // at (500, 200) gives (10, 8).
    if (w && w->startSystemMove()) return;
    m_moving = true;
    m_grab = e->globalPosition().toPoint() - m_form->pos();
}

void TQelToolCaption::mouseMoveEvent(QMouseEvent* e)
{
    if (m_moving) m_form->move(e->globalPosition().toPoint() - m_grab);
}

void TQelToolCaption::mouseReleaseEvent(QMouseEvent*)
{
    m_moving = false;
}

void TQelToolCaption::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && !closeRect().contains(e->position().toPoint())) m_form->ToggleRolled();
}

TQelInsFieldsForm::TQelInsFieldsForm(QWidget* owner, rpt::TQelDataList* dataList) :
    QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), m_dataList(dataList)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"数据字段"_s);
    resize(160, 300);
    Caption = new TQelToolCaption(this);
    Client = new QWidget(this);
    DatasetsLB = new QListWidget(Client);
    Splitter = new QWidget(Client);
    Splitter->setCursor(Qt::SizeVerCursor);
    Splitter->installEventFilter(this);
    FieldsLB = new TQelFieldsListBox(Client);
    new QSizeGrip(FieldsLB);
    FieldsLB->setDragEnabled(true);
    FieldsLB->OnStartDrag = [this] { takeCurrentField(); };
    DatasetsLB->setIconSize(QSize(18, 16));
    FieldsLB->setIconSize(QSize(18, 16));
    connect(DatasetsLB, &QListWidget::currentRowChanged, this, [this] { fillFields(); });
    connect(FieldsLB, &QListWidget::itemDoubleClicked, this, [this] { ModalResultOk = true; });

    // The placement comes back before the next lines read height(), which decides both the height
    // to roll down to and whether the dataset list starts hidden.
    RestoreFormPlacement(this);
    m_datasetsHeight = QelRegValue(settingsKey(), u"SplitterPos"_s, 120).toInt();
    SavedHeight = height() < 30 ? 300 : height();
    if (ClientHeight() < 20) DatasetsLB->hide();
    layoutLists();
}

QString TQelInsFieldsForm::settingsKey() const
{
    return u"rsForm"_s + QString::fromLatin1(metaObject()->className());
}

// At 300 pixels high the client area is 284; with a dataset height of 120 the splitter sits at 120
// and the fields fill 161 pixels from 123.
void TQelInsFieldsForm::layoutLists()
{
    const int w = width();
    const int h = std::max(0, ClientHeight());
    Caption->setGeometry(0, 0, w, TQelToolCaption::Height);
    Client->setGeometry(0, TQelToolCaption::Height, w, h);
    // isHidden reports an explicit hide even before the window is shown, which the constructor's
    // call relies on; isVisible would still be false there.
    const int top = DatasetsLB->isHidden() ? 0 : m_datasetsHeight;
    DatasetsLB->setGeometry(0, 0, w, top);
    Splitter->setGeometry(0, top, w, 3);
    FieldsLB->setGeometry(0, top + 3, w, std::max(0, h - top - 3));
    if (auto* grip = FieldsLB->findChild<QSizeGrip*>()) {
        grip->resize(grip->sizeHint());
        grip->move(FieldsLB->width() - grip->width(), FieldsLB->height() - grip->height());
        grip->raise();
    }
}

void TQelInsFieldsForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutLists();
}

void TQelInsFieldsForm::ShowRolledDown()
{
    resize(width(), SavedHeight);
    DatasetsLB->show();
    // A resize event may have laid out the lists while the dataset list was still hidden, so they
    // are placed again.
    layoutLists();
    if (OnRollChanged) OnRollChanged();
}

void TQelInsFieldsForm::ToggleRolled()
{
    if (height() <= 30) {
        ShowRolledDown();
        return;
    }
    DatasetsLB->hide();
    resize(width(), TQelToolCaption::Height);
    layoutLists();
    if (OnRollChanged) OnRollChanged();
}

void TQelInsFieldsForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (CollectDataSets) CollectDataSets();
    DatasetsLB->clear();
    const QStringList names = m_dataList ? m_dataList->GetNames() : QStringList();
    for (const QString& n : names) DatasetsLB->addItem(n);
    if (names.isEmpty()) {
        FieldsLB->clear();
        return;
    }
    const int last = names.indexOf(LastDataset());
    DatasetsLB->setCurrentRow(last >= 0 ? last : 0);
    // fillFields clears the list first, so running after the row signal has already filled it adds
    // no duplicates.
    fillFields();
}

void TQelInsFieldsForm::fillFields()
{
    FieldsLB->clear();
    if (!m_dataList || !DatasetsLB->currentItem()) return;
    FieldsLB->addItems(m_dataList->GetFieldNames(DatasetsLB->currentItem()->text()));
}

// With "Orders" and "Total" current, CurrentFieldText becomes "Orders.Total". Without a current
// field the dataset is still remembered and the text keeps its earlier value.
void TQelInsFieldsForm::takeCurrentField()
{
    if (!DatasetsLB->currentItem()) return;
    LastDataset() = DatasetsLB->currentItem()->text();
    if (QListWidgetItem* f = FieldsLB->currentItem()) CurrentFieldText = LastDataset() + u"."_s + f->text();
}

void TQelInsFieldsForm::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    SaveFormPlacement(this);
    QelRegSetValue(settingsKey(), u"SplitterPos"_s, DatasetsLB->height());
    takeCurrentField();
    if (QWidget* owner = parentWidget(); owner && owner->isVisible()) owner->activateWindow();
}

bool TQelInsFieldsForm::eventFilter(QObject* o, QEvent* e)
{
    if (o == Splitter) {
        if (e->type() == QEvent::MouseButtonPress) {
            m_splitDrag = true;
            m_splitY = int(static_cast<QMouseEvent*>(e)->globalPosition().y());
            return true;
        }
        if (e->type() == QEvent::MouseMove && m_splitDrag) {
            const int y = int(static_cast<QMouseEvent*>(e)->globalPosition().y());
            // Adds the movement since the last event, so a move from 400 to 410 turns 120 into
            // 130; the height stops at zero.
            m_datasetsHeight = std::max(0, m_datasetsHeight + y - m_splitY);
            m_splitY = y;
            layoutLists();
            return true;
        }
        if (e->type() == QEvent::MouseButtonRelease) {
            m_splitDrag = false;
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}
