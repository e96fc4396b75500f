// Opening a bill by type, and the close-bill prompt.
#include "../support/fixture.h"
#include "common/billtypes.h"
#include "common/billwindows.h"
#include "common/formexit.h"
#include "shell/mainfrm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace {

// What one registered opener was called with: the window name it captured when it was registered,
// and the id and mode that OpenBill passed on. No real bill window is built in these tests.
struct Opened {
    QString window;
    QString billId;
    int mode;
};

class OpenBillTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        state->LoggedIn = true;
        state->IsAdmin = true;
        // Each type of the table gets an opener that only records its call. The window name is
        // captured by value because the lambda is called long after this pass of the loop has
        // ended.
        for (const BillTypeInfo& b : BillTypes()) {
            const QString window = QString::fromLatin1(b.window);
            RegisterBillWindow(QString::fromLatin1(b.code), [this, window](const QString& id, TBillFormMode mode) {
                opened.push_back({window, id, mode});
            });
        }
    }
    void TearDown() override
    {
        // The openers hold this fixture's pointer, so they are taken out of the program-wide table
        // before the fixture goes; a later OpenBill would otherwise write into a dead object.
        ClearBillWindows();
        ProgramFixture::TearDown();
    }
    std::vector<Opened> opened;
};

TEST_F(OpenBillTest, EveryTypeAndModeOpensTheWindowOfItsType)
{
    for (const BillTypeInfo& b : BillTypes()) {
        for (int mode : {bfmNew, bfmEditDraft, bfmView}) {
            // Emptied for each pass, so that the size of 1 and index 0 below speak of this call
            // alone.
            opened.clear();
            OpenBill(QStringLiteral("42"), QString::fromLatin1(b.code), mode);
            ASSERT_EQ(opened.size(), 1u) << b.code << " mode " << mode;
            EXPECT_EQ(opened[0].window, QString::fromLatin1(b.window));
            EXPECT_EQ(opened[0].billId, "42");
            EXPECT_EQ(opened[0].mode, mode);
        }
    }
    // the type decides, never the code prefix "RI" that 51 and 54 share
    opened.clear();
    OpenBill("7", "54", bfmView);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].window, "TApDecBillFrm");
    EXPECT_TRUE(hooks.messages.empty());
}

TEST_F(OpenBillTest, TheMainWindowOpensThroughTheSameTable)
{
    auto* w = new TMainFrm;
    // The fixture's state pointer takes over the window, and the raw pointer stays usable beside
    // it. SetUp gave its flags to the object replaced here, so IsAdmin is set once more on the new
    // one.
    state.reset(w);
    w->IsAdmin = true;
    w->OpenBill("9", "21", bfmEditDraft);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].window, "TSalebillFrm");
    EXPECT_EQ(opened[0].mode, bfmEditDraft);
}

TEST_F(OpenBillTest, AnUnknownTypeOpensNothingAndSaysNothing)
{
    // Near misses of real codes: a blank before or after, a missing digit, a leading zero, a title
    // in place of a code. The code has to match exactly, without trimming or reading it as a
    // number.
    for (const char* type : {"60", "", " 11", "11 ", "1", "011", "进货单"})
        OpenBill("1", QString::fromUtf8(type), bfmView);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(hooks.messages.empty());
    // a type in the table without a window yet opens nothing either
    ClearBillWindows();
    OpenBill("1", "11", bfmView);
    EXPECT_TRUE(hooks.messages.empty());
}

TEST_F(OpenBillTest, EditingADraftNeedsTheRightOfItsType)
{
    state->IsAdmin = false;
    const BillTypeInfo* sale = FindBillType("21");
    state->UserRights = QString(100, QLatin1Char('0'));
    OpenBill("5", "21", bfmEditDraft);
    EXPECT_TRUE(opened.empty());
    ASSERT_TRUE(hooks.last());
    EXPECT_EQ(hooks.last()->text, "没有此项功能的权限!");

    // showing a bill asks no right: the list that shows it decided
    OpenBill("5", "21", bfmView);
    EXPECT_EQ(opened.size(), 1u);

    // Rights are numbered from 1 while the string is indexed from 0, so right n is the character
    // at n - 1; '1' grants it and '0' refuses it.
    state->UserRights[sale->right - 1] = QLatin1Char('1');
    OpenBill("5", "21", bfmEditDraft);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].mode, bfmEditDraft);
    OpenBill("5", "22", bfmEditDraft); // another type's right is not enough
    EXPECT_EQ(opened.size(), 2u);
}

class ClosePrompt : public ProgramFixture { };

TEST_F(ClosePrompt, EachAnswerAndEsc)
{
    using Action = std::function<void(TFormExitFrm*)>;
    auto key = [](int k) {
        return [k](TFormExitFrm* d) {
            QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
            QApplication::sendEvent(d, &e);
        };
    };
    const struct {
        const char* what;
        Action act;
        TBillExitChoice expected;
    } cases[] = {
        {"post button", [](TFormExitFrm* d) { d->BtnAuditing->click(); }, becPost},
        {"draft button", [](TFormExitFrm* d) { d->BtnSaveDft->click(); }, becSaveDraft},
        {"exit button", [](TFormExitFrm* d) { d->btn1->click(); }, becDiscard},
        {"F6", key(Qt::Key_F6), becPost},
        {"F7", key(Qt::Key_F7), becSaveDraft},
        {"Esc", key(Qt::Key_Escape), becCancel},
        {"close box", [](TFormExitFrm* d) { d->reject(); }, becCancel},
    };
    for (const auto& c : cases) {
        // Starts at a value other than becCancel, so the Esc and close box cases cannot pass here
        // when the handler below was never run.
        TBillExitChoice chosen = becDiscard;
        // Runs in place of the modal loop: it checks the untouched dialog, gives the answer and
        // hands back the dialog's own result, from which AskBillExit goes on.
        hooks.onWindow("TFormExitFrm", [&](QDialog* dlg) {
            auto* d = static_cast<TFormExitFrm*>(dlg);
            EXPECT_EQ(d->windowTitle(), "关闭单据提示");
            EXPECT_EQ(d->Choice, becCancel);
            c.act(d);
            chosen = d->Choice;
            return d->result();
        });
        EXPECT_EQ(AskBillExit(nullptr), c.expected) << c.what;
        EXPECT_EQ(chosen, c.expected) << c.what;
    }
}

TEST_F(ClosePrompt, Captions)
{
    TFormExitFrm d;
    EXPECT_EQ(d.lblText->text(), "请选择对本单据的处理方式，或者按ESC返回                  ");
    EXPECT_EQ(d.BtnAuditing->text(), "审核过账[F6]");
    EXPECT_EQ(d.BtnSaveDft->text(), "存入草稿[F7]");
    EXPECT_EQ(d.btn1->text(), "直接退出(&X)");
}

} // namespace
