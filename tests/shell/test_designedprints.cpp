// Every designer command that changes what prints reaches the print. Each is
// applied with its menu command, button or key in the designer opened from
// the purchase bill's print window, saved with Ctrl+S and closed with no
// question; then the bill is printed from the same print window, from a new
// one and by printreport, and the words read back with pdftotext -bbox: the
// change stands where the command put it and nothing else moved.

#include "../support/fixture.h"
#include "../support/scopedui.h"
#include "../report/pdfwords.h"
#include "printwindows.h"
#include "common/printrequest.h"
#include "designer/qeldesignerui.h"
#include "designer/qeldesignform.h"
#include "designer/qeldialogs.h"
#include "designer/qeltoolbars.h"
#include "designer/qelworkspace.h"
#include "platform/stringgrid.h"
#include "platform/utf8.h"
#include "report/model/qelprinter.h"
#include "report/model/qelreportparser.h"
#include "report/output/qelexprform.h"
#include "report/output/qelflat.h"
#include "report/output/qelprintjob.h"
#include "report/styles/qelstyles.h"
#include "shell/printfrm.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>

namespace {

using Words = QList<PdfWord>;

// Chinese text as an input method sends it, key by key.
void typeText(QWidget* w, const QString& text)
{
    // Qt has no key code for these characters, so the key is unknown and the text travels in the
    // event. One event is sent per UTF-16 unit, which suits characters that fit in one unit, as
    // those typed here do.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Fixture that holds one purchase bill in three matching forms: the grid for the print window, the
// partner row in the database, and CSV files for printreport. Its helpers drive the designer by
// mouse and keyboard, and `store` gives direct access to the saved template.
class DesignedPrints : public ProgramFixture {
protected:
    void SetUp() override
    {
        // The base comes first, since the lines below use its database, its `state` and its
        // folder.
        ProgramFixture::SetUp();
        InstallReportParser();
        QelRegisterStyles();
        ui.emplace();
        // The same name stands in head.csv as the operator, so the window and printreport have
        // equal data to print.
        state->CurrentUserName = u8("张会计");
        // One row of titles and two bill lines, the shape of `lines`.
        grid.setColCount(6);
        grid.setRowCount(3);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 6; ++c)
                grid.setCell(c, r, u8(lines[r][c]));
        // The partner that request() names. Its 30 in aptotal prints as the word "30", which the
        // placement checks later use as a landmark in the fax row.
        db().exec(QStringLiteral("insert into b_btype(typeid, parid, usercode, fullname, person, tel1, tel2, fax, "
                                 "address, artotal, aptotal) values('0000100001', '00000', 'S01', ?, ?, ?, ?, ?, ?, "
                                 "0, 30)"),
                  {u8("华联超市"), u8("王经理"), QStringLiteral("0571-86001234"), QStringLiteral("13900001111"),
                   QStringLiteral("0571-86009999"), u8("杭州市西湖路1号")});
        ASSERT_TRUE(store.open(path(QStringLiteral("data/rpt.mdb"))));
        // Read before any designer has saved, so restore() can put these bytes back between cases.
        delivered = store.query(QStringLiteral("select RptDoc from printdbf where FormClass = 'BuyBill'"))
                        .first()
                        .value("RptDoc")
                        .toByteArray();
        writeCsvs();
    }
    // Undone in the reverse order of SetUp: the template store and the designer's ui go while the
    // base fixture still stands.
    void TearDown() override
    {
        store.close();
        ui.reset();
        ProgramFixture::TearDown();
    }

    PrintRequest request()
    {
        // The kind and id must lead to the partner row inserted in SetUp, or the partner card
        // would lack the words the tests look for.
        PrintRequest req = buyBillRequest(grid);
        req.partnerKind = QStringLiteral("Ap");
        req.partnerId = QStringLiteral("0000100001");
        return req;
    }

    QByteArray stored()
    {
        // Queried anew on each call, so the result shows what the last save wrote.
        return store.query(QStringLiteral("select RptDoc from printdbf where FormClass = 'BuyBill'"))
            .first()
            .value("RptDoc")
            .toByteArray();
    }
    void restore(const QByteArray& doc)
    {
        store.exec(QStringLiteral("update printdbf set RptDoc = ? where FormClass = 'BuyBill'"), {doc});
    }

    // The print window's data as printreport reads it.
    void writeCsvs()
    {
        // An ASSERT can only be used where nothing is returned, which this lambda meets; on
        // failure it leaves the lambda, not the test.
        const auto write = [this](const QString& name, const QStringList& rows) {
            QFile f(path(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write((rows.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        };
        write(QStringLiteral("head.csv"), {u8("单据编号,操作员"), u8("JH-2024-03-05-0001,张会计")});
        // The title row goes in first, from the same `lines` that fill the grid. Cells are joined
        // without quoting, so none of them may contain a comma.
        QStringList body;
        for (const auto& line : lines)
            body << u8(line[0]) + QLatin1Char(',') + u8(line[1]) + QLatin1Char(',') + u8(line[2]) + QLatin1Char(',') +
                        u8(line[3]) + QLatin1Char(',') + u8(line[4]) + QLatin1Char(',') + u8(line[5]);
        write(QStringLiteral("body.csv"), body);
        // These values repeat the partner row of SetUp and must change together with it. The
        // postcode and the remark are empty, hence the two commas before 30 and the one after it.
        write(QStringLiteral("partner.csv"),
              {u8("单位编号,单位名称,地址,电话,联系人,手机,传真,邮编,应付款,单位备注"),
               u8("S01,华联超市,杭州市西湖路1号,0571-86001234,王经理,13900001111,0571-86009999,,30,")});
    }

    // The designer from the print window's F7: `apply` changes the template,
    // Ctrl+S saves it and 退出 closes the window with no question; F5 then
    // prints from the same window to `pdf`. Empty `apply`: F5 alone.
    void designAndPrint(const std::function<void(TQelDesignForm&)>& apply, const QString& pdf)
    {
        // Set by the designer's handler alone. If F7 opened no designer, the checks inside that
        // handler would not run at all, and this flag is what reports it.
        bool designed = false;
        // Both handlers are registered before RunPrintFrm opens the print window. The designer is
        // then opened and closed inside the F7 key press, so F5 prints after the save.
        hooks.onWindow(QStringLiteral("TPrintFrm"), [&](QDialog* d) {
            auto* f = static_cast<TPrintFrm*>(d);
            d->show();
            if (apply) QTest::keyClick(d, Qt::Key_F7);
            f->PdfFileName = pdf;
            QTest::keyClick(d, Qt::Key_F5);
            return int(QDialog::Accepted);
        });
        // Not reached with an empty `apply`, because F7 is not pressed then; calling the empty
        // function would throw.
        hooks.onWindow(QStringLiteral("TQelDesignForm"), [&](QDialog* d) {
            auto* form = static_cast<TQelDesignForm*>(d);
            showAtWorkingSize(d);
            QApplication::setActiveWindow(d);
            apply(*form);
            // Catches a command that changed nothing; without it a lost click would be saved and
            // printed as if all were well.
            EXPECT_TRUE(form->Modified());
            QTest::keyClick(form->WorkSpace, Qt::Key_S, Qt::ControlModifier);
            EXPECT_FALSE(form->Modified()) << "still modified after Ctrl+S";
            form->ExitCmd->trigger();
            // A window that stayed open, for instance behind a question, leaves `designed` false.
            designed = !d->isVisible();
            return d->result();
        });
        RunPrintFrm(nullptr, request());
        if (apply) {
            EXPECT_TRUE(designed);
        }
        EXPECT_TRUE(hooks.unexpected.isEmpty()) << hooks.unexpected.join(QLatin1Char('\n')).toStdString();
        // Emptied after reporting, as the messages are below, so that one case's findings are not
        // reported again by the next call in the same test.
        hooks.unexpected.clear();
        // No question and no warning on the way.
        for (const auto& m : hooks.messages)
            ADD_FAILURE() << "shown: " << m.text.toStdString();
        hooks.messages.clear();
    }

    void printByTool(const QString& pdf)
    {
        // A separate process that gets only the data folder and the CSV files, so it can know of a
        // change only through the saved template.
        QProcess p;
        p.start(QStringLiteral(PRINTREPORT_BIN),
                {QStringLiteral("--key"), QStringLiteral("BuyBill"), QStringLiteral("--db"), path(QStringLiteral("data")),
                 QStringLiteral("--data"), u8("表头字段=") + path(QStringLiteral("head.csv")), QStringLiteral("--data"),
                 u8("表体字段=") + path(QStringLiteral("body.csv")), QStringLiteral("--data"),
                 u8("单位信息=") + path(QStringLiteral("partner.csv")), QStringLiteral("-o"), pdf});
        // -1 waits without a time limit. The call also returns false when the program could not be
        // started.
        ASSERT_TRUE(p.waitForFinished(-1));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    // The cell on the designer's surface whose text is `text`.
    static TQelReportCell* cellWithText(TQelReport& page, const QString& text)
    {
        // Searches row by row and returns the first match, so a text used to find a cell should be
        // unique above the cell that is meant. Only the page's own rows and their cells are
        // searched.
        for (TQelReportLine* row : std::as_const(page.Rows))
            for (TQelReportCell* cell : std::as_const(row->Cells))
                if (cell->GetText() == text) return cell;
        return nullptr;
    }
    static QPoint centre(TQelDesignForm& form, TQelReportCell* cell)
    {
        // CellRect is in the report's coordinates; the mouse needs those of the work space.
        return form.WorkSpace->ToControl(cell->CellRect).center();
    }
    static void clickCell(TQelDesignForm& form, TQelReportCell* cell, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(form.WorkSpace, Qt::LeftButton, mods, centre(form, cell));
        // Lets the selection and whatever follows from it settle before the next step looks at the
        // form.
        QCoreApplication::processEvents();
    }
    // A right click on the selected cell opens the grid's popup; the item
    // is clicked in it (in its submenu "单元格" when `sub`).
    static void popupCommand(TQelDesignForm& form, TQelReportCell* cell, QAction* item, bool sub = false)
    {
        // The click lands inside the cell that is already selected, so the command applies to that
        // cell.
        QTest::mouseClick(form.WorkSpace, Qt::RightButton, {}, centre(form, cell));
        QTest::qWait(20);
        QMenu* menu = form.GridPopup;
        // An ASSERT here ends only this helper; the caller carries on, and the missing change then
        // shows in the comparison of the prints.
        ASSERT_TRUE(menu->isVisible());
        if (sub) {
            QAction* cells = nullptr;
            // The submenu has no member of its own on the form, so it is found by its title among
            // the actions that carry a menu.
            for (QAction* a : menu->actions())
                if (a->menu() && a->text() == u8("单元格")) cells = a;
            ASSERT_TRUE(cells);
            QTest::mouseMove(menu, menu->actionGeometry(cells).center());
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(cells).center());
            QTest::qWait(50);
            menu = cells->menu();
            ASSERT_TRUE(menu->isVisible());
        }
        // The geometry is that of the menu held in `menu`, so `sub` must say truly where the item
        // sits: an action that is not in this menu has an empty rectangle.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        QCoreApplication::processEvents();
    }

    // One source for the grid and body.csv, which keeps the window's print and printreport's
    // comparable.
    static const char* const lines[3][6];
    plat::StringGrid grid;
    plat::Database store;
    // The template as it was before any save.
    QByteArray delivered;
    // Optional so that it can be built after the base's SetUp and destroyed before its TearDown; a
    // plain member would outlive TearDown.
    std::optional<ScopedUiOf<TQelDesignerUi>> ui;
};

const char* const DesignedPrints::lines[3][6] = {{"序号", "商品编号", "商品名称", "数量", "单价", "金额"},
                                                 {"1", "0001", "红富士苹果", "10", "3.50", "35.00"},
                                                 {"2", "0002", "雪花梨", "4", "2.25", "9.00"}};

QString dump(const Words& words)
{
    // One line per word with left, top, width and height, appended to a failure so that the whole
    // page can be read from the log.
    QString s;
    for (const PdfWord& w : words)
        s += QStringLiteral("%1 [%2,%3 %4x%5]\n")
                 .arg(w.text)
                 .arg(w.box.left(), 0, 'f', 2)
                 .arg(w.box.top(), 0, 'f', 2)
                 .arg(w.box.width(), 0, 'f', 2)
                 .arg(w.box.height(), 0, 'f', 2);
    return s;
}

const PdfWord* wordOf(const Words& words, const QString& text)
{
    // Compares the whole word and returns the first match. The pointer leads into `words`, so that
    // list has to outlive it unchanged.
    for (const PdfWord& w : words)
        if (w.text == text) return &w;
    return nullptr;
}

bool sameLine(const PdfWord& a, const PdfWord& b)
{
    // Tops of one row may differ slightly with the font: 100.0 and 101.9 are one line, 100.0 and
    // 102.0 are not.
    return std::abs(a.box.top() - b.box.top()) < 2;
}

// What a command does to the print: the words it takes away, the groups of
// words that move (each group by one offset, in the direction given), the
// words drawn again at another size where they were, the words it adds;
// every other word stays exactly where it was.
using WordTest = std::function<bool(const PdfWord& w, const Words& base)>;
// Membership is decided on the words before the change, by their old positions, so a group can be
// described as "below the fax row" even when that row disappears.
struct Group {
    WordTest holds;
    // 1 is right or down, -1 left or up, 0 no movement along that axis.
    int dx = 0, dy = 0; // the sign of the group's offset
};
// Only the differences are listed. A default Effect therefore demands an identical print, which is
// how the kept layout is compared.
struct Effect {
    // Every occurrence of such a text must vanish, not just one of them.
    QStringList gone = {};
    QList<Group> groups = {};
    QStringList resized = {};
    QStringList added = {};
    // Where the added words stand, against the words before.
    std::function<void(const Words& base, const Words& after)> placed = {};
    // Makes the test compare rendered images as well, since word boxes cannot show a change of
    // strokes or borders.
    bool sameWords = false; // no word changes; the pixels do
};

// The words before and after, compared as `e` says; `how` names the print.
void expectEffect(const Effect& e, const Words& base, const Words& after, const std::string& how)
{
    SCOPED_TRACE(how);
    // With no words before, the loop below would have nothing to compare, so an unreadable PDF has
    // to stop the check here.
    ASSERT_FALSE(base.isEmpty());
    ASSERT_FALSE(after.isEmpty());
    // Differences are collected and reported together, followed by a dump of the page.
    QStringList wrong;
    // Room for rounding in the printed coordinates, far below any shift that counts as movement.
    const auto near = [](double a, double b) { return std::abs(a - b) <= 0.02; };
    // Words are matched by their text, the n-th of a text with the n-th.
    QHash<QString, QList<const PdfWord*>> later;
    for (const PdfWord& w : after)
        later[w.text] << &w;
    // Counts how often a text has come up so far: the second "1" before the change is matched with
    // the second "1" after it.
    QHash<QString, int> seen;
    // Empty until a group's first word is met, which tells "no word yet" from "moved by zero".
    std::vector<std::optional<QPointF>> offsets(size_t(e.groups.size()));
    for (const PdfWord& w : base) {
        const int n = seen[w.text]++;
        const QList<const PdfWord*>& same = later.value(w.text);
        // Checked before the groups, so a removed word may also satisfy a group's test. "delete
        // cell" relies on this: rightOfFax holds for the fax number itself.
        if (e.gone.contains(w.text)) {
            if (same.size() > n) wrong << QStringLiteral("still printed: ") + w.text;
            continue;
        }
        if (n >= same.size()) {
            wrong << QStringLiteral("lost: ") + w.text;
            continue;
        }
        const PdfWord& a = *same.at(n);
        const QPointF d = a.box.topLeft() - w.box.topLeft();
        const bool sized = near(a.box.width(), w.box.width()) && near(a.box.height(), w.box.height());
        if (e.resized.contains(w.text)) {
            // The size has to differ, while the word may shift by at most its own old width
            // sideways and 3 units up or down.
            if (sized || std::abs(d.x()) > w.box.width() || std::abs(d.y()) > 3)
                wrong << QStringLiteral("not redrawn in place: %1 by %2,%3").arg(w.text).arg(d.x()).arg(d.y());
            continue;
        }
        qsizetype g = 0;
        // The first group that accepts the word takes it, so the order matters where groups
        // overlap. A word that no group accepts must not have moved.
        while (g < e.groups.size() && !e.groups.at(g).holds(w, base))
            ++g;
        if (g < e.groups.size()) {
            std::optional<QPointF>& offset = offsets[size_t(g)];
            // The first word sets the group's offset and the others must match it within 0.02; a
            // row whose words drift apart is reported even if all of them go the right way.
            if (!offset) offset = d;
            if (!near(d.x(), offset->x()) || !near(d.y(), offset->y()) || !sized)
                wrong << QStringLiteral("moved apart: %1 by %2,%3").arg(w.text).arg(d.x()).arg(d.y());
            continue;
        }
        if (!near(d.x(), 0) || !near(d.y(), 0) || !sized)
            wrong << QStringLiteral("changed: %1 by %2,%3").arg(w.text).arg(d.x()).arg(d.y());
    }
    for (qsizetype g = 0; g < e.groups.size(); ++g) {
        const QPointF d = offsets[size_t(g)].value_or(QPointF());
        // Movement counts only beyond 1 unit. A group that caught no word has offset 0,0 and fails
        // here when a direction is expected, so a test that matches nothing does not pass
        // unnoticed.
        const auto sign = [](double v) { return v > 1 ? 1 : v < -1 ? -1 : 0; };
        if (sign(d.x()) != e.groups.at(g).dx || sign(d.y()) != e.groups.at(g).dy)
            wrong << QStringLiteral("group %1 moved by %2,%3").arg(g + 1).arg(d.x()).arg(d.y());
    }
    // A text that was already printed before proves nothing, so it must be new as well as present.
    for (const QString& t : e.added)
        if (!wordOf(after, t) || wordOf(base, t)) wrong << QStringLiteral("not added: ") + t;
    // Catches extra words that nobody listed. With 60 words before, one added and one gone, 60
    // must come out; a removed text that was printed twice takes off two.
    qsizetype expected = base.size() + e.added.size();
    for (const PdfWord& w : base)
        if (e.gone.contains(w.text)) --expected;
    if (after.size() != expected) wrong << QStringLiteral("%1 words, not %2").arg(after.size()).arg(expected);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString() << "\n" << dump(after).toStdString();
    if (e.placed) e.placed(base, after);
}

// The page as pdftoppm draws it, at 72 dots per inch.
QImage rendered(const QString& pdf)
{
    QProcess p;
    // With -singlefile pdftoppm appends only ".png" to the stem, without a page number, so the
    // name to load is known.
    const QString stem = pdf + QStringLiteral(".r");
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), pdf, stem});
    // A null image stands for failure. Two null images are equal, so when neither page can be
    // drawn the check for a difference fails rather than passes.
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return {};
    return QImage(stem + QStringLiteral(".png"));
}

// The rows of the partner card as designed: "传真：" and its value lead the
// second row, which leaves room at its right.
TEST_F(DesignedPrints, EveryCommandReachesThePrintWhereItPutTheChange)
{
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not available";
    QelSystemPrinter();
    if (QelPrinter().InstalledCount() > 0) GTEST_SKIP() << "a printer is installed";
    const QString fax = QStringLiteral("0571-86009999"), faxLabel = u8("传真："), address = u8("杭州市西湖路1号");
    // On the design surface a cell shows its field reference, not the value, so cells are looked
    // up by this text and printed words by `fax`.
    const QString faxRef = u8("'单位信息.传真");

    // The delivered template from the print window, and the same layout
    // kept by a save: both print alike, by the window; printreport prints
    // the kept one.
    const QString base = path(QStringLiteral("base.pdf"));
    designAndPrint({}, base);
    const Words baseWords = pdfWords(base);
    const QString kept = path(QStringLiteral("kept.pdf"));
    // Bold on and undone again leaves the layout as it was but the form modified, so Ctrl+S really
    // writes the template.
    designAndPrint(
        [&](TQelDesignForm& form) {
            TQelReportCell* v = cellWithText(*form.Report, faxRef);
            ASSERT_TRUE(v);
            clickCell(form, v);
            QTest::mouseClick(form.FormatBar->widgetForAction(form.BoldBtn), Qt::LeftButton);
            QTest::mouseClick(form.EditBar->widgetForAction(form.UndoBtn), Qt::LeftButton);
        },
        kept);
    const QByteArray keptDoc = stored();
    // The save must have written other bytes; otherwise the two comparisons below would only print
    // the delivered template again.
    ASSERT_NE(keptDoc, delivered);
    expectEffect({}, baseWords, pdfWords(kept), "kept layout");
    const QString keptByTool = path(QStringLiteral("kept-tool.pdf"));
    printByTool(keptByTool);
    // printreport's own reference: its later prints are compared with this one, those of the
    // window with baseWords.
    const Words toolWords = pdfWords(keptByTool);
    expectEffect({}, baseWords, toolWords, "kept layout by printreport");

    // The cells of the fax row, found on the surface by their texts.
    struct Case {
        // Shown in the trace and also used in the names of the case's PDF files.
        const char* name;
        std::function<void(DesignedPrints& t, TQelDesignForm& form)> apply;
        Effect effect;
    };
    const auto cellOf = [](TQelDesignForm& form, const QString& text) {
        TQelReportCell* c = cellWithText(*form.Report, text);
        EXPECT_TRUE(c) << text.toStdString();
        return c;
    };
    const auto faxRow = [&](const PdfWord& w, const Words& b) { return sameLine(w, *wordOf(b, faxLabel)); };
    // Takes in the fax number itself; the half unit absorbs rounding of its left edge.
    const auto rightOfFax = [&](const PdfWord& w, const Words& b) {
        const PdfWord& f = *wordOf(b, fax);
        return sameLine(w, f) && w.box.left() >= f.box.left() - 0.5;
    };
    // The margin of 2 matches sameLine, which asks for less than 2, so no word belongs to both the
    // fax row and the part below it.
    const auto belowFaxRow = [&](const PdfWord& w, const Words& b) {
        return w.box.top() > wordOf(b, faxLabel)->box.top() + 2;
    };
    const auto fromFaxRow = [&](const PdfWord& w, const Words& b) { return faxRow(w, b) || belowFaxRow(w, b); };
    // Changes the size relative to the value the dialog opens with, so the expected direction
    // holds whatever the designed size is. It must be called before the command that opens the
    // dialog.
    const auto answerSize = [this](int delta) {
        hooks.onWindow(QStringLiteral("TQELSetLinesHForm"), [delta](QDialog* d) {
            auto* dlg = static_cast<TQELSetLinesHForm*>(d);
            dlg->LineHUD->setValue(dlg->LineHUD->value() + delta);
            QTest::mouseClick(static_cast<QWidget*>(dlg->OkBtn), Qt::LeftButton);
            return d->result();
        });
    };
    // The empty cell at the end of the fax row takes new text.
    const auto lastCell = [&](TQelDesignForm& form) { return cellWithText(*form.Report, faxRef)->Line->Cells.last(); };
    // `text` is captured by value because the returned check runs long after this call has ended.
    // "30" is the landmark: the new word must share the fax row and start to the right of it.
    const auto atLastCell = [&](const QString& text) {
        return [&, text](const Words& b, const Words& a) {
            const PdfWord* w = wordOf(a, text);
            ASSERT_TRUE(w);
            EXPECT_TRUE(sameLine(*w, *wordOf(b, faxLabel)));
            EXPECT_GT(w->box.left(), wordOf(b, QStringLiteral("30"))->box.right());
        };
    };
    const Case cases[] = {
        {"insert cell",
         [&](DesignedPrints& t, TQelDesignForm& form) {
             // The new cell goes in front of the selected one, so the fax number moves right along
             // with all that follows it.
             TQelReportCell* v = cellOf(form, faxRef);
             t.clickCell(form, v);
             t.popupCommand(form, v, form.GridInsertCellCmd, true);
         },
         {.groups = {{rightOfFax, 1, 0}}}},
        {"delete cell",
         [&](DesignedPrints& t, TQelDesignForm& form) {
             // Only the cell goes; the label before it stays, and the words after it close up to
             // the left.
             TQelReportCell* v = cellOf(form, faxRef);
             t.clickCell(form, v);
             t.popupCommand(form, v, form.GridDeleteCellsCmd, true);
         },
         {.gone = {fax}, .groups = {{rightOfFax, -1, 0}}}},
        {"insert row",
         [&](DesignedPrints& t, TQelDesignForm& form) {
             // The new row goes in above the selected one, hence the fax row itself moves down
             // too.
             TQelReportCell* v = cellOf(form, faxRef);
             t.clickCell(form, v);
             t.popupCommand(form, v, form.GridInsertLineCmd);
         },
         {.groups = {{fromFaxRow, 0, 1}}}},
        {"delete row",
         [&](DesignedPrints& t, TQelDesignForm& form) {
             // All the words of the fax row are listed as gone, and what was below moves up.
             TQelReportCell* v = cellOf(form, faxRef);
             t.clickCell(form, v);
             t.popupCommand(form, v, form.GridDeleteLinesCmd);
         },
         {.gone = {faxLabel, fax, u8("地址："), address, u8("应付款："), QStringLiteral("30")},
          .groups = {{belowFaxRow, 0, -1}}}},
        {"cell width",
         [&](DesignedPrints& t, TQelDesignForm& form) {
             // The cell grows at its right edge, so the fax number keeps its place. It is left out
             // of the group and so must not move at all.
             TQelReportCell* v = cellOf(form, faxRef);
             t.clickCell(form, v);
             answerSize(40);
             t.popupCommand(form, v, form.GridCellWidthCmd, true);
         },
         {.groups = {{[&](const PdfWord& w, const Words& b) { return rightOfFax(w, b) && w.text != fax; }, 1, 0}}}},
        {"row height",
         [&](DesignedPrints& t, TQelDesignForm& form) {
             // Two groups, as the text inside the taller row need not move by the same amount as
             // the rows beneath it.
             TQelReportCell* v = cellOf(form, faxRef);
             t.clickCell(form, v);
             answerSize(20);
             t.popupCommand(form, v, form.GridLineHeightCmd);
         },
         {.groups = {{faxRow, 0, 1}, {belowFaxRow, 0, 1}}}},
        {"width by keys",
         [&](DesignedPrints& t, TQelDesignForm& form) {
             // The twenty presses together have to shift the text by more than 1 unit, the least
             // that expectEffect takes for movement.
             t.clickCell(form, cellOf(form, u8("地址：")));
             for (int i = 0; i < 20; ++i)
                 QTest::keyClick(form.WorkSpace, Qt::Key_Right, Qt::ShiftModifier);
         },
         // The cell's right edge moves: its text at the right moves with it,
         // and so does the next cell's left edge and text.
         {.groups = {{[&](const PdfWord& w, const Words&) { return w.text == u8("地址：") || w.text == address; }, 1, 0}}}},
        {"height by keys",
         [&](DesignedPrints& t, TQelDesignForm& form) {
             t.clickCell(form, cellOf(form, faxRef));
             for (int i = 0; i < 20; ++i)
                 QTest::keyClick(form.WorkSpace, Qt::Key_Down, Qt::ShiftModifier);
         },
         {.groups = {{faxRow, 0, 1}, {belowFaxRow, 0, 1}}}},
        {"add cell",
         [&](DesignedPrints& t, TQelDesignForm& form) {
             // The cell is added directly after the selected one, at the next index. An empty cell
             // prints no word, so it is given a text to show where it stands.
             TQelReportCell* v = cellOf(form, u8("'单位信息.应付款"));
             t.clickCell(form, v);
             t.popupCommand(form, v, form.GridAddCellCmd, true);
             // The cell added takes a text.
             TQelReportCell* added = v->Line->Cells.at(v->Line->Cells.indexOf(v) + 1);
             t.clickCell(form, added);
             QLineEdit* box = form.CellTextBox;
             // The click moves the focus to the text box, and Return enters what was typed into
             // the selected cell.
             QTest::mouseClick(box, Qt::LeftButton);
             typeText(box, u8("加急件"));
             QTest::keyClick(box, Qt::Key_Return);
         },
         {.added = {u8("加急件")},
          .placed =
              [&](const Words& b, const Words& a) {
                  const PdfWord* w = wordOf(a, u8("加急件"));
                  ASSERT_TRUE(w);
                  EXPECT_TRUE(sameLine(*w, *wordOf(b, faxLabel)));
                  EXPECT_GT(w->box.left(), wordOf(b, QStringLiteral("30"))->box.right());
              }}},
        {"text",
         [&](DesignedPrints& t, TQelDesignForm& form) {
             t.clickCell(form, lastCell(form));
             QLineEdit* box = form.CellTextBox;
             QTest::mouseClick(box, Qt::LeftButton);
             typeText(box, u8("加急件"));
             QTest::keyClick(box, Qt::Key_Return);
         },
         {.added = {u8("加急件")}, .placed = atLastCell(u8("加急件"))}},
        {"field",
         [&](DesignedPrints& t, TQelDesignForm& form) {
             t.clickCell(form, lastCell(form));
             // Registered before the popup command, which opens the dialog.
             hooks.onWindow(QStringLiteral("TQELDataFieldsForm"), [](QDialog* d) {
                 auto* dlg = static_cast<TQELDataFieldsForm*>(d);
                 const auto pick = [](QListWidget* list, const QString& text) {
                     const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
                     // Without exactly one match nothing is picked and no error is raised here;
                     // the failure then shows as "not added: S01".
                     if (found.size() != 1) return;
                     // The item must be scrolled into view first, or the centre of its rectangle
                     // could lie outside the viewport that gets the click.
                     list->scrollToItem(found.first());
                     QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                       list->visualItemRect(found.first()).center());
                 };
                 // The data set is picked first, as the field is then sought in the list that
                 // belongs to it.
                 pick(dlg->DataSets, u8("单位信息"));
                 pick(dlg->Fields, u8("单位编号"));
                 if (d->result() != QDialog::Accepted) d->accept();
                 return d->result();
             });
             t.popupCommand(form, lastCell(form), form.GridFieldCmd);
         },
         {.added = {QStringLiteral("S01")}, .placed = atLastCell(QStringLiteral("S01"))}},
        {"move a cell",
         [&](DesignedPrints& t, TQelDesignForm& form) {
             TQelReportCell* v = cellOf(form, faxRef);
             t.clickCell(form, v);
             t.popupCommand(form, v, form.GridCutCmd);
             // Looked up after the cut and still through the fax reference, so this step counts on
             // the cut cell keeping its text until the paste.
             TQelReportCell* to = lastCell(form);
             t.clickCell(form, to);
             t.popupCommand(form, to, form.GridPasteCmd);
         },
         {.groups = {{[&](const PdfWord& w, const Words&) { return w.text == fax; }, 1, 0}}}},
        {"merge",
         [&](DesignedPrints& t, TQelDesignForm& form) {
             t.clickCell(form, cellOf(form, u8("地址：")));
             // Shift extends the selection from the label to the address cell. The merged cell
             // keeps the label's text, which moves right with the new right edge, and the address
             // is no longer printed.
             t.clickCell(form, cellOf(form, u8("'单位信息.地址")), Qt::ShiftModifier);
             form.MergeCmd->trigger();
         },
         {.gone = {address}, .groups = {{[](const PdfWord& w, const Words&) { return w.text == u8("地址："); }, 1, 0}}}},
        {"split",
         [&](DesignedPrints& t, TQelDesignForm& form) {
             TQelReportCell* v = cellOf(form, u8("'单位信息.应付款"));
             t.clickCell(form, v);
             t.popupCommand(form, v, form.GridSplit2Cmd);
             // The new half takes a text.
             TQelReportCell* half = v->Line->Cells.at(v->Line->Cells.indexOf(v) + 1);
             t.clickCell(form, half);
             QLineEdit* box = form.CellTextBox;
             QTest::mouseClick(box, Qt::LeftButton);
             typeText(box, u8("加急件"));
             QTest::keyClick(box, Qt::Key_Return);
         },
         {.added = {u8("加急件")},
          .placed =
              [&](const Words& b, const Words& a) {
                  const PdfWord* w = wordOf(a, u8("加急件"));
                  ASSERT_TRUE(w);
                  EXPECT_TRUE(sameLine(*w, *wordOf(b, faxLabel)));
                  EXPECT_GT(w->box.left(), wordOf(b, QStringLiteral("30"))->box.right());
              }}},
        {"font size",
         [&](DesignedPrints& t, TQelDesignForm& form) {
             t.clickCell(form, cellOf(form, u8("'单位信息.地址")));
             QWidget* box = form.FontSizeBox;
             box->setFocus();
             // The old size is selected so that "14" replaces it; otherwise the digits would be
             // typed next to those already there.
             if (auto* combo = qobject_cast<QComboBox*>(box)) combo->lineEdit()->selectAll();
             QTest::keyClicks(box, QStringLiteral("14"));
             QTest::keyClick(box, Qt::Key_Return);
         },
         // The row grows to the taller text.
         {.groups = {{[&](const PdfWord& w, const Words& b) { return faxRow(w, b) && w.text != address; }, 0, 1},
                     {belowFaxRow, 0, 1}},
          .resized = {address}}},
        {"bold",
         [&](DesignedPrints& t, TQelDesignForm& form) {
             // No words move or change, so `sameWords` sends this case on to the comparison of
             // images below.
             t.clickCell(form, cellOf(form, u8("地址：")));
             QTest::mouseClick(form.FormatBar->widgetForAction(form.BoldBtn), Qt::LeftButton);
         },
         // The same advance: only the strokes change.
         {.sameWords = true}},
        {"borders",
         [&](DesignedPrints& t, TQelDesignForm& form) {
             t.clickCell(form, cellOf(form, u8("'单位信息.地址")));
             QTest::mouseClick(form.EditBar->widgetForAction(form.AllBordersBtn), Qt::LeftButton);
         },
         {.sameWords = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the delivered template, so changes do not add up and a failing
        // case does not spoil the next.
        restore(delivered);
        const QString same = path(QString::fromUtf8(c.name) + QStringLiteral("-same.pdf"));
        // The first print comes from the window that opened the designer, the second from a window
        // opened later, which must get the change from the store, and the third from another
        // process.
        designAndPrint([&](TQelDesignForm& form) { c.apply(*this, form); }, same);
        const QString fresh = path(QString::fromUtf8(c.name) + QStringLiteral("-new.pdf"));
        designAndPrint({}, fresh);
        const QString tool = path(QString::fromUtf8(c.name) + QStringLiteral("-tool.pdf"));
        printByTool(tool);
        const Words sameWords = pdfWords(same);
        const QString shots = qEnvironmentVariable("CORVANE_SHOTS");
        // Keeps the PDF in the folder named by the variable, when it is set. QFile::copy does not
        // overwrite, so a file from an earlier run stays as it is.
        if (!shots.isEmpty()) QFile::copy(same, shots + QStringLiteral("/designed-") + QString::fromUtf8(c.name) + QStringLiteral(".pdf"));
        expectEffect(c.effect, baseWords, sameWords, "the same window");
        expectEffect(c.effect, baseWords, pdfWords(fresh), "a new window");
        expectEffect(c.effect, toolWords, pdfWords(tool), "printreport");
        if (c.effect.sameWords) {
            // Compared with the kept layout, which differs from this one only by the command under
            // test. printreport's page is again compared with its own reference.
            EXPECT_NE(rendered(same), rendered(kept));
            EXPECT_NE(rendered(tool), rendered(keptByTool));
        }
    }
}

// A layout kept by the designer prints every later bill with its own
// figures: the window's totals of the bill it was designed on are summed by
// the template, never written into it.
TEST_F(DesignedPrints, AKeptLayoutPrintsALaterBillsOwnTotals)
{
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not available";
    QelSystemPrinter();
    if (QelPrinter().InstalledCount() > 0) GTEST_SKIP() << "a printer is installed";
    // Adds one row at the bottom, fills it and marks it as the total row. The row count grows
    // first, so rowCount() - 1 is the new row.
    const auto withTotals = [this](const QStringList& totals) {
        grid.setRowCount(grid.rowCount() + 1);
        for (int c = 0; c < totals.size(); ++c)
            grid.setCell(c, grid.rowCount() - 1, totals.at(c));
        grid.setTotalRow(true);
    };
    // The sums of the two lines: 10 + 4 = 14 and 35.00 + 9.00 = 44.00.
    withTotals({u8("合计"), QString(), QString(), QStringLiteral("14"), QString(), QStringLiteral("44.00")});
    designAndPrint(
        [&](TQelDesignForm& form) {
            TQelReportCell* title = cellWithText(*form.Report, u8("进货单"));
            ASSERT_TRUE(title);
            clickCell(form, title);
            QLineEdit* box = form.CellTextBox;
            QTest::mouseClick(box, Qt::LeftButton);
            // Moves the cursor to the end so that the typed text follows the title: "进货单" becomes
            // "进货单复核".
            QTest::keyClick(box, Qt::Key_End);
            typeText(box, u8("复核"));
            QTest::keyClick(box, Qt::Key_Return);
        },
        path(QStringLiteral("first.pdf")));
    // If nothing had been saved, the later bill would be printed with the delivered template and
    // prove nothing.
    ASSERT_NE(stored(), delivered);

    // Another bill: three lines of other figures and a 12-digit amount.
    grid.setTotalRow(false);
    // Titles and three lines. The third line takes the place of the old total row, and all six
    // columns are overwritten so that nothing of it remains.
    grid.setRowCount(4);
    const char* later[][6] = {{"1", "0003", "香蕉", "5", "2.00", "10.00"},
                              {"2", "0004", "葡萄", "7", "3.00", "21.00"},
                              {"3", "0005", "西瓜", "1", "123456789.25", "123456789.25"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c)
            grid.setCell(c, r + 1, u8(later[r][c]));
    // 5 + 7 + 1 = 13, and 10.00 + 21.00 + 123456789.25 = 123456820.25.
    withTotals({u8("合计"), QString(), QString(), QStringLiteral("13"), QString(), QStringLiteral("123456820.25")});
    const QString pdf = path(QStringLiteral("later.pdf"));
    designAndPrint({}, pdf);
    const Words words = pdfWords(pdf);
    // The longer title shows that the kept layout was used; the other words are the later bill's
    // names, its large amount and its totals.
    for (const char* s : {"进货单复核", "香蕉", "葡萄", "西瓜", "123456789.25", "13", "123456820.25"})
        EXPECT_TRUE(wordOf(words, u8(s))) << s << "\n" << dump(words).toStdString();
    // Whole words are compared, so "14" would be found only as a word of its own, such as the
    // first bill's total left in the template.
    for (const char* s : {"红富士苹果", "44.00", "14"})
        EXPECT_FALSE(wordOf(words, u8(s))) << s << "\n" << dump(words).toStdString();
}

} // namespace
