// The grid's cell editors, the date field and the keyboard conventions,
// worked with real key events on shown widgets.
#include "platform/gridfit.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "platform/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QInputDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <map>

namespace {

using plat::StringGrid;

void showActive(QWidget* w)
{
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// Keys to whatever has the focus at each key.
void keys(const QString& text)
{
    for (QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}
void key(Qt::Key k)
{
    QTest::keyClick(QApplication::focusWidget(), k);
}

// A grid of 4 columns and 3 body rows; (1,1) holds "2.5".
struct GridWindow {
    // Outlives the window: an editor still open when it goes writes its cell.
    std::vector<std::pair<int, int>> edited;
    QWidget w;
    StringGrid* g = new StringGrid(&w);
    GridWindow()
    {
        auto* v = new QVBoxLayout(&w);
        v->addWidget(g);
        g->setColCount(4);
        g->setRowCount(4);
        g->setEditable(true);
        g->setCell(1, 1, QStringLiteral("2.5"));
        QObject::connect(g, &StringGrid::cellEdited, [this](int c, int r) { edited.emplace_back(c, r); });
        showActive(&w);
        g->setFocus();
        g->setCurrentCell(1, 1);
    }
    QLineEdit* editor() const { return qobject_cast<QLineEdit*>(g->indexWidget(g->currentIndex())); }
};

TEST(GridKeys, TypingReplacesF2AppendsEnterAndCommitWrite)
{
    const struct {
        bool f2;
        const char* typed;
        const char* after;
    } cases[] = {{false, "1.4", "1.4"}, {true, "1", "2.51"}};
    for (const auto& c : cases) {
        GridWindow t;
        if (c.f2) key(Qt::Key_F2);
        keys(QString::fromLatin1(c.typed));
        ASSERT_NE(t.editor(), nullptr);
        EXPECT_EQ(t.editor()->text(), c.after);
        // A recalculation writing the cell while it is edited leaves the typing alone.
        t.g->setCell(1, 1, QStringLiteral("2.5"));
        t.g->setCell(1, 1, QStringLiteral("3"));
        EXPECT_EQ(t.editor()->text(), c.after);
        key(Qt::Key_Return);
        EXPECT_EQ(t.g->cell(1, 1), c.after);
        EXPECT_EQ(t.editor(), nullptr);
        ASSERT_EQ(t.edited.size(), 1u);
        EXPECT_EQ(t.edited[0], std::make_pair(1, 1));
    }
}

TEST(GridKeys, EnterWritesTheCellBeforeTheGridSeesTheKey)
{
    GridWindow t;
    QString seen;
    struct Filter : QObject {
        StringGrid* g;
        QString* seen;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return)
                *seen = g->cell(1, 1);
            return false;
        }
    } filter;
    filter.g = t.g;
    filter.seen = &seen;
    t.g->installEventFilter(&filter);
    keys("G12");
    key(Qt::Key_Return);
    EXPECT_EQ(seen, "G12");
}

TEST(GridKeys, CommitEditWritesWhatIsTyped)
{
    GridWindow t;
    EXPECT_FALSE(t.g->commitEdit());
    keys("9");
    ASSERT_NE(t.editor(), nullptr);
    StringGrid::commitEdits(&t.w);
    EXPECT_EQ(t.g->cell(1, 1), "9");
    EXPECT_EQ(t.editor(), nullptr);
    EXPECT_EQ(t.edited.size(), 1u);
}

TEST(GridKeys, UnchangedTextSignalsNothing)
{
    StringGrid g;
    g.setColCount(3);
    g.setRowCount(3);
    g.setCell(1, 1, QStringLiteral("a"));
    int changed = 0;
    QObject::connect(g.model(), &QAbstractItemModel::dataChanged, [&] { ++changed; });
    g.setCell(1, 1, QStringLiteral("a"));
    g.setCell(2, 1, QString());
    EXPECT_EQ(changed, 0);
    g.setCell(1, 1, QStringLiteral("b"));
    EXPECT_EQ(changed, 1);
}

TEST(DateField, TypedDatesAreTakenAsTypedAndTabLeaves)
{
    const struct {
        const char *typed, *date;
    } cases[] = {{"2026-12-01", "2026-12-01"},
                 {"1990-05-12", "1990-05-12"},
                 {"20261201", "2026-12-01"},
                 {"2026-5-3", "2026-05-03"}};
    for (const auto& c : cases) {
        QWidget w;
        auto* v = new QVBoxLayout(&w);
        auto* before = new QLineEdit(&w);
        auto* d = new plat::DateEdit(QDate(2024, 3, 5), &w);
        auto* after = new QLineEdit(&w);
        v->addWidget(before);
        v->addWidget(d);
        v->addWidget(after);
        showActive(&w);
        before->setFocus();
        key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), d) << c.typed;
        keys(QString::fromLatin1(c.typed));
        key(Qt::Key_Tab);
        EXPECT_EQ(d->date(), QDate::fromString(QString::fromLatin1(c.date), Qt::ISODate)) << c.typed;
        EXPECT_EQ(QApplication::focusWidget(), after) << c.typed;
    }
}

TEST(DateField, AClickThenTypedDigitsReplaceTheDate)
{
    // Clicked on the day, the field still takes the date from the year on;
    // a second click places the caret where it lands.
    for (const char* typed : {"20261211", "2026-12-11"}) {
        QWidget w;
        auto* v = new QVBoxLayout(&w);
        auto* before = new QLineEdit(&w);
        auto* d = new plat::DateEdit(QDate(2024, 3, 5), &w);
        v->addWidget(before);
        v->addWidget(d);
        showActive(&w);
        before->setFocus();
        QLineEdit* text = d->findChild<QLineEdit*>();
        const QRect r = text->rect();
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(r.width() * 3 / 4, r.height() / 2));
        ASSERT_EQ(QApplication::focusWidget(), d->focusProxy() ? d->focusProxy() : d) << typed;
        keys(QString::fromLatin1(typed));
        key(Qt::Key_Tab);
        EXPECT_EQ(d->date(), QDate(2026, 12, 11)) << typed;
    }
}

TEST(TextField, AFocusingClickSelectsTheTextWhole)
{
    QWidget w;
    auto* v = new QVBoxLayout(&w);
    auto* before = new QLineEdit(&w);
    auto* date = new QLineEdit(QStringLiteral("2026-12-13"), &w);
    plat::selectAllOnFocusClick(date);
    v->addWidget(before);
    v->addWidget(date);
    showActive(&w);
    before->setFocus();
    QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(date->width() / 3, date->height() / 2));
    keys("20261210");
    EXPECT_EQ(date->text(), "20261210");
    // The field has the focus now: a click only moves the caret.
    QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(2, date->height() / 2));
    keys("1");
    EXPECT_EQ(date->text(), "120261210");
}

TEST(Conventions, FieldsGivenTheFocusSelectAndEnterPressesAFocusedButton)
{
    QDialog w;
    auto* v = new QVBoxLayout(&w);
    auto* code = new QLineEdit(QStringLiteral("0101"), &w);
    auto* name = new QLineEdit(QStringLiteral("old"), &w);
    auto* save = new QPushButton(QStringLiteral("保存"), &w);
    save->setAutoDefault(false);
    v->addWidget(code);
    v->addWidget(name);
    v->addWidget(save);
    int clicks = 0;
    QObject::connect(save, &QPushButton::clicked, [&] { ++clicks; });
    showActive(&w);
    code->setFocus(); // as an Enter chain moves on
    keys("550ml");
    EXPECT_EQ(code->text(), "550ml");
    key(Qt::Key_Tab);
    keys("new");
    EXPECT_EQ(name->text(), "new");
    save->setFocus();
    key(Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    key(Qt::Key_Space);
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(w.isVisible());
}

// A focus moved by the program, as an Enter chain moves it, shows its frame
// as Tab's does: on a check box and on a button, in a window no Tab has
// touched; the frame is in the pixels, gone again when the focus leaves.
TEST(Conventions, TheFocusFrameShowsHoweverTheFocusCame)
{
    QDialog w;
    auto* v = new QVBoxLayout(&w);
    auto* field = new QLineEdit(&w);
    auto* box = new QCheckBox(QStringLiteral("记忆查询日期"), &w);
    auto* ok = new QPushButton(QStringLiteral("确定"), &w);
    ok->setAutoDefault(false);
    v->addWidget(field);
    v->addWidget(box);
    v->addWidget(ok);
    showActive(&w);
    for (QWidget* target : {static_cast<QWidget*>(box), static_cast<QWidget*>(ok)}) {
        SCOPED_TRACE(target->metaObject()->className());
        field->setFocus(Qt::OtherFocusReason);
        w.setAttribute(Qt::WA_KeyboardFocusChange, false);
        const QImage unfocused = target->grab().toImage();
        target->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(target->hasFocus());
        QStyleOption opt;
        opt.initFrom(target);
        EXPECT_TRUE(opt.state & QStyle::State_HasFocus);
        EXPECT_TRUE(opt.state & QStyle::State_KeyboardFocusChange);
        EXPECT_NE(target->grab().toImage(), unfocused) << "no focus frame drawn";
        field->setFocus(Qt::OtherFocusReason);
        EXPECT_EQ(target->grab().toImage(), unfocused);
    }
}

TEST(Conventions, StandardDialogsSpeakChinese)
{
    QInputDialog box;
    box.setLabelText(QStringLiteral("名称"));
    box.show();
    const auto buttons = box.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text(), "确定");
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), "取消");
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
}

// Qt's file dialog as the program shows it: labels, file types, sizes and
// dates in Chinese.
TEST(Conventions, FileDialogSpeaksChinese)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QFile f(dir.path() + QStringLiteral("/a.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    // Shown by the program's own open dialog, read while it waits, then cancelled.
    std::map<QString, QStringList> rows;
    QStringList labels, heads;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        auto* view = d->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!view) return;
        QAbstractItemModel* m = view->model();
        if (m->rowCount(view->rootIndex()) < 2) return;
        poll.stop();
        seen = true;
        for (const QLabel* l : d->findChildren<QLabel*>())
            labels << l->text();
        for (int c = 0; c < 4; ++c)
            heads << m->headerData(c, Qt::Horizontal).toString();
        for (int r = 0; r < 2; ++r) {
            QStringList cells;
            for (int c = 0; c < 4; ++c)
                cells << m->index(r, c, view->rootIndex()).data().toString();
            rows[cells.first()] = cells;
        }
        d->reject();
    });
    poll.start(10);
    EXPECT_TRUE(plat::ui::openFileName(nullptr, QStringLiteral("打开"), dir.path(), QString()).isEmpty());
    ASSERT_TRUE(seen);
    EXPECT_TRUE(labels.contains(QStringLiteral("查找范围："))) << labels.join('|').toStdString();
    EXPECT_EQ(heads, QStringList({"名称", "体积", "类型", "修改日期"}));
    const QLocale zh(QLocale::Chinese, QLocale::China);
    EXPECT_EQ(rows["sub"][2], "文件夹");
    EXPECT_EQ(rows["a.txt"][1], zh.formattedDataSize(1));
    EXPECT_EQ(rows["a.txt"][3], zh.toString(QFileInfo(f).lastModified(), QLocale::ShortFormat));
    for (const QString& cell : rows["a.txt"] + rows["sub"])
        EXPECT_FALSE(cell.contains(QRegularExpression(QStringLiteral("Folder|bytes|Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|"
                                                                      "Sep|Oct|Nov|Dec"))))
            << cell.toStdString();
}

} // namespace

namespace {

TEST(GridWidths, WidenToFitShowsTheWidestTextWholeAndNeverNarrows)
{
    StringGrid g;
    g.setColCount(3);
    g.setRowCount(3);
    g.setColWidth(1, 30);
    g.setColWidth(2, 300);
    g.setCell(1, 1, QStringLiteral("JH-2024-03-05-0001"));
    g.setCell(2, 1, QStringLiteral("1"));
    plat::widenToFit(&g, 1);
    plat::widenToFit(&g, 2);
    EXPECT_GT(g.colWidth(1), QFontMetrics(g.font()).horizontalAdvance(QStringLiteral("JH-2024-03-05-0001")));
    EXPECT_EQ(g.colWidth(2), 300);
    g.setColWidth(1, 0); // a hidden column stays hidden
    plat::widenToFit(&g, 1);
    EXPECT_EQ(g.colWidth(1), 0);
}

// A width dragged on the title stays through later fitting; fitting stops
// at the cap.
TEST(GridWidths, FittingKeepsADraggedWidthAndStopsAtTheCap)
{
    StringGrid g;
    g.setColCount(3);
    g.setRowCount(2);
    g.setColWidth(1, 60);
    g.setColWidth(2, 60);
    g.resize(400, 200);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    // The edge between the titles of columns 1 and 2, dragged 20 pixels left.
    QHeaderView* h = g.horizontalHeader();
    const QPoint edge(h->sectionViewportPosition(0) + h->sectionSize(0) - 1, h->height() / 2);
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(h->viewport(), edge - QPoint(20, 0));
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, edge - QPoint(20, 0));
    ASSERT_EQ(g.colWidth(1), 40);
    EXPECT_TRUE(g.isColUserSized(1));
    EXPECT_FALSE(g.isColUserSized(2));
    g.setCell(1, 1, QStringLiteral("010-12345678"));
    g.setCell(2, 1, QString(200, QLatin1Char('W')));
    plat::fitColumns(&g);
    EXPECT_EQ(g.colWidth(1), 40);
    EXPECT_EQ(g.colWidth(2), plat::kFitWidthCap);
    g.setColWidth(1, 30); // from code: still the user's column
    EXPECT_TRUE(g.isColUserSized(1));
}

// Only the few longest texts are measured; a Chinese character counts two,
// so a short Chinese name among many longer codes is still measured.
TEST(GridWidths, TheLongestTextsAreMeasuredWithChineseCountingTwo)
{
    const QFontMetrics fm(QApplication::font());
    const QString wide = QStringLiteral("宽宽宽宽宽宽宽宽宽宽");
    const QString code = QStringLiteral("111111111111111");
    ASSERT_GT(fm.horizontalAdvance(wide), fm.horizontalAdvance(code));
    ASSERT_GT(code.size(), wide.size());
    std::vector<QString> texts(1000, QStringLiteral("1"));
    for (int i = 0; i < 2 * plat::kMeasuredTexts; ++i)
        texts[size_t(10 + i)] = code;
    texts[900] = wide;
    texts[950] = QStringLiteral("12");
    int asked = 0;
    const int w = plat::widestOfLongest(fm, int(texts.size()), [&](int i) {
        ++asked;
        return texts[size_t(i)];
    });
    EXPECT_EQ(w, fm.horizontalAdvance(wide));
    // Every text is looked at once for its length, the few longest again.
    EXPECT_LE(asked, int(texts.size()) + plat::kMeasuredTexts);
    EXPECT_EQ(plat::widestOfLongest(fm, 0, [](int) { return QString(); }), 0);
}

} // namespace

namespace {

// Alt with a letter that no command takes types nothing, in a line edit, a
// text box, a date or a grid cell; Alt with a button's letter presses it.
TEST(Conventions, AltWithALetterTypesNothingAndPressesTheButtonItNames)
{
    QDialog w;
    auto* v = new QVBoxLayout(&w);
    auto* edit = new QLineEdit(QStringLiteral("abc"), &w);
    auto* text = new QPlainTextEdit(QStringLiteral("memo"), &w);
    auto* date = new plat::DateEdit(QDate(2026, 12, 1), &w);
    auto* grid = new StringGrid(&w);
    grid->setColCount(3);
    grid->setRowCount(3);
    grid->setEditable(true);
    grid->setCell(1, 1, QStringLiteral("x"));
    auto* save = new QPushButton(QStringLiteral("保存&S"), &w);
    save->setAutoDefault(false);
    for (QWidget* c : {static_cast<QWidget*>(edit), static_cast<QWidget*>(text), static_cast<QWidget*>(date),
                       static_cast<QWidget*>(grid), static_cast<QWidget*>(save)})
        v->addWidget(c);
    int saves = 0;
    QObject::connect(save, &QPushButton::clicked, [&] { ++saves; });
    showActive(&w);
    const Qt::Key letters[] = {Qt::Key_Q, Qt::Key_A, Qt::Key_1, Qt::Key_W};
    for (QWidget* f : {static_cast<QWidget*>(edit), static_cast<QWidget*>(text), static_cast<QWidget*>(date),
                       static_cast<QWidget*>(grid)}) {
        f->setFocus();
        if (f == grid) grid->setCurrentCell(1, 1);
        for (Qt::Key k : letters) {
            QTest::keyClick(QApplication::focusWidget(), k, Qt::AltModifier);
            QTest::keyClick(QApplication::focusWidget(), k, Qt::AltModifier | Qt::ShiftModifier);
        }
    }
    EXPECT_EQ(edit->text(), "abc");
    EXPECT_EQ(text->toPlainText(), "memo");
    EXPECT_EQ(date->date(), QDate(2026, 12, 1));
    EXPECT_EQ(grid->cell(1, 1), "x");
    EXPECT_FALSE(grid->cellEditor());
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_S, Qt::AltModifier);
    // The button's click comes after its brief press.
    EXPECT_TRUE(QTest::qWaitFor([&] { return saves == 1; }, 2000));
    EXPECT_EQ(edit->text(), "abc");
}

// A window that takes Enter itself hears it on a focused button too; other
// windows' buttons take Enter as a press.
TEST(Conventions, AWindowTakingEnterHearsItOnItsButtons)
{
    for (const bool takes : {true, false}) {
        SCOPED_TRACE(takes);
        QDialog w;
        auto* v = new QVBoxLayout(&w);
        auto* cancel = new QPushButton(QStringLiteral("取消&X"), &w);
        cancel->setAutoDefault(false);
        v->addWidget(new QLineEdit(&w));
        v->addWidget(cancel);
        int cancels = 0, windowEnters = 0;
        QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancels; });
        struct Enters : QObject {
            int* n;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return) ++*n;
                return false;
            }
        } enters;
        enters.n = &windowEnters;
        w.installEventFilter(&enters);
        if (takes) plat::takeEnterInWindow(&w);
        showActive(&w);
        cancel->setFocus();
        key(Qt::Key_Return);
        EXPECT_EQ(cancels, takes ? 0 : 1);
        EXPECT_EQ(windowEnters, takes ? 1 : 0);
    }
}

// A list grid given the focus opens on its first row; an entry grid on its
// first cell that takes typing.
TEST(GridKeys, AGridTakingTheFocusOpensOnItsFirstRow)
{
    for (const bool editable : {false, true}) {
        SCOPED_TRACE(editable);
        QDialog w;
        auto* v = new QVBoxLayout(&w);
        v->addWidget(new QLineEdit(&w));
        auto* g = new StringGrid(&w);
        v->addWidget(g);
        g->setColCount(4);
        g->setRowCount(4);
        g->setColWidth(1, 0);
        g->setEditable(editable);
        if (editable) g->setColReadOnly(2, true);
        showActive(&w);
        EXPECT_EQ(g->currentRow(), -1);
        key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), g);
        EXPECT_EQ(g->currentRow(), 1);
        EXPECT_EQ(g->currentCol(), editable ? 3 : 2);
    }
    // Rows that arrive while the grid has the focus open on the first too.
    QDialog w;
    auto* v = new QVBoxLayout(&w);
    auto* g = new StringGrid(&w);
    v->addWidget(g);
    g->setColCount(3);
    g->setRowCount(1);
    showActive(&w);
    g->setFocus();
    EXPECT_EQ(g->currentRow(), -1);
    g->setRowCount(3);
    EXPECT_EQ(g->currentRow(), 1);
}

// In an entry grid one Tab is one move, with a cell editor open or not: the
// text typed is written and the next cell that takes typing becomes current.
TEST(GridKeys, OneTabIsOneMoveWithAnEditorOpenOrNot)
{
    for (const bool typing : {false, true}) {
        SCOPED_TRACE(typing);
        GridWindow t;
        t.g->setCurrentCell(3, 1); // the line's last cell
        if (typing) {
            keys("7");
            ASSERT_NE(t.editor(), nullptr);
        }
        key(Qt::Key_Tab);
        EXPECT_EQ(t.g->currentRow(), 2);
        EXPECT_EQ(t.g->currentCol(), 1);
        EXPECT_EQ(t.g->cell(3, 1), typing ? "7" : "");
        EXPECT_EQ(t.editor(), nullptr);
        // Along a line, an open editor moves on with the cell.
        if (typing) keys("5");
        key(Qt::Key_Tab);
        EXPECT_EQ(t.g->currentCol(), 2);
        EXPECT_EQ(t.editor() != nullptr, typing);
        key(Qt::Key_Backtab);
        EXPECT_EQ(t.g->currentCol(), 1);
        EXPECT_EQ(t.g->cell(1, 2), typing ? "5" : "");
    }
}

} // namespace
