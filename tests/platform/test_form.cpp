// The form base: the show step by its rule and the keys mapped to buttons
// and steps, worked with real shows and key presses on a shown window.
#include "platform/form.h"
#include "platform/stringgrid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A form that only counts: each button click, mapped step and run of the show step adds to a
// public counter, so a test can show it, send keys and compare totals. The using declarations
// below open the base's members to the tests.
class CountingForm : public plat::Form {
public:
    // The buttons are made before the mapKey calls because those take the pointers. One is
    // disabled so that F6 has a target that must refuse the click.
    explicit CountingForm(ShowRule rule, bool guarded = true, bool rejectOnFailure = false)
    {
        setShowRule(rule, guarded, rejectOnFailure);
        auto* h = new QHBoxLayout(this);
        ok = new QPushButton(QStringLiteral("确定"), this);
        off = new QPushButton(QStringLiteral("停用"), this);
        off->setEnabled(false);
        h->addWidget(ok);
        h->addWidget(off);
        connect(ok, &QPushButton::clicked, this, [this] { ++okClicks; });
        connect(off, &QPushButton::clicked, this, [this] { ++offClicks; });
        mapKey(Qt::Key_F5, ok);
        mapKey(Qt::Key_F6, off);
        // With the third argument true, F7 answers only without modifiers, while F5 also answers
        // with Shift held.
        mapKey(Qt::Key_F7, ok, true);
        mapKey(Qt::Key_F8, [this] { ++steps; });
        mapKey(Qt::Key_F9, [] { throw std::runtime_error("step failed"); });
        mapEnter();
        resize(1280, 800);
    }
    // Counts before it throws, so a failed show is still counted.
    void FormShow() override
    {
        ++shows;
        if (failShow) throw std::runtime_error("show failed");
    }
    using plat::Form::loadWidths;
    using plat::Form::mapKey;
    using plat::Form::setWidthKey;

    QPushButton* ok = nullptr;
    QPushButton* off = nullptr;
    int shows = 0, okClicks = 0, offClicks = 0, steps = 0;
    bool failShow = false;
};

// Catches what a step throws, as the program's boundary does.
class FormTest : public ::testing::Test {
protected:
    // The guard reports true for a step that finished and false for one that threw. It captures
    // this fixture, so TearDown must put the previous guard back before the fixture goes.
    void SetUp() override
    {
        previous_ = plat::Form::setGuard([this](const std::function<void()>& step) {
            try {
                step();
                return true;
            } catch (const std::exception&) {
                ++failures;
                return false;
            }
        });
    }
    void TearDown() override { plat::Form::setGuard(previous_); }

    // A failed assertion here returns from this helper only; the calling test carries on.
    static void showActive(QWidget* w)
    {
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }

    int failures = 0;

private:
    plat::Form::Guard previous_;
};

TEST_F(FormTest, ShowRulesRunTheStepOnTheirShows)
{
    using R = plat::Form::ShowRule;
    // The expected counts are running totals on one form. Requested gives 1, 2, 2: both show()
    // calls run the step, the spontaneous event does not.
    struct Case {
        R rule;
        int afterFirst, afterReshow, afterSpontaneous;
    } cases[] = {
        {R::Every, 1, 2, 3},
        {R::Requested, 1, 2, 2},
        {R::Once, 1, 1, 1},
        {R::Manual, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CountingForm f(c.rule);
        showActive(&f);
        EXPECT_EQ(f.shows, c.afterFirst) << int(c.rule);
        // Under Manual the window is on screen, yet shown() stays false because no step has run.
        EXPECT_EQ(f.shown(), c.rule != R::Manual);
        f.hide();
        showActive(&f);
        EXPECT_EQ(f.shows, c.afterReshow) << int(c.rule);
        // The window system showing the window again (a restore from the task bar).
        QShowEvent spontaneous;
        QSpontaneKeyEvent::setSpontaneous(&spontaneous);
        // Goes through notify because sendEvent would clear the spontaneous flag just set.
        qApp->notify(&f, &spontaneous);
        EXPECT_EQ(f.shows, c.afterSpontaneous) << int(c.rule);
    }
}

TEST_F(FormTest, AFailedShowStepIsCaughtAndClosesTheWindowWhenAsked)
{
    for (const bool reject : {false, true}) {
        CountingForm f(plat::Form::ShowRule::Every, true, reject);
        f.failShow = true;
        // Plain show(), since waiting for an active window would fail once the form closes itself.
        f.show();
        // The count carries over between the two passes: 1 after the first, 2 after the second.
        EXPECT_EQ(failures, reject ? 2 : 1);
        EXPECT_EQ(f.isVisible(), !reject);
        EXPECT_EQ(f.result(), QDialog::Rejected);
    }
}

TEST_F(FormTest, MappedKeysClickEnabledButtonsAndRunStepsInTheBoundary)
{
    CountingForm f(plat::Form::ShowRule::Every);
    showActive(&f);
    QTest::keyClick(&f, Qt::Key_F5);
    QTest::keyClick(&f, Qt::Key_F6);                    // disabled: nothing
    QTest::keyClick(&f, Qt::Key_F7, Qt::ShiftModifier); // only the bare key
    QTest::keyClick(&f, Qt::Key_F5, Qt::ShiftModifier); // any modifiers
    // F5 and Shift+F5 make 2; Shift+F7 adds nothing.
    EXPECT_EQ(f.okClicks, 2);
    EXPECT_EQ(f.offClicks, 0);
    QTest::keyClick(&f, Qt::Key_F7);
    EXPECT_EQ(f.okClicks, 3);
    QTest::keyClick(&f, Qt::Key_F8);
    QTest::keyClick(&f, Qt::Key_F9);
    EXPECT_EQ(f.steps, 1);
    EXPECT_EQ(failures, 1);
    // Enter presses no default button; Esc, not mapped, still closes.
    f.ok->setDefault(true);
    // QDialog would normally click the default button on Return, which would make okClicks 4.
    QTest::keyClick(&f, Qt::Key_Return);
    EXPECT_EQ(f.okClicks, 3);
    EXPECT_TRUE(f.isVisible());
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), QDialog::Rejected);
}

TEST_F(FormTest, AnEmptyStepSwallowsItsKey)
{
    CountingForm f(plat::Form::ShowRule::Every);
    // Without this mapping Esc would reject the dialog. The typed empty function selects the step
    // overload.
    f.mapKey(Qt::Key_Escape, std::function<void()>());
    showActive(&f);
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_TRUE(f.isVisible());
}

TEST_F(FormTest, AWidthKeyLoadsWhereAskedAndSavesOnEveryClose)
{
    QStringList calls;
    // The store's lambdas hold calls by reference, so the previous store is restored before calls
    // goes out of scope.
    const plat::Form::WidthStore previous = plat::Form::setWidthStore(
        {[&](plat::StringGrid*, const QString& key) { calls << QStringLiteral("load ") + key; },
         [&](plat::StringGrid*, const QString& key) { calls << QStringLiteral("save ") + key; }});
    {
        CountingForm plain(plat::Form::ShowRule::Every);
        plain.loadWidths();
        plain.reject(); // no key: nothing kept
        CountingForm f(plat::Form::ShowRule::Every);
        auto* grid = new plat::StringGrid(&f);
        f.setWidthKey(grid, QStringLiteral("formtest"));
        showActive(&f);
        f.loadWidths();
        QTest::keyClick(&f, Qt::Key_Escape);
        showActive(&f);
        f.accept();
    }
    plat::Form::setWidthStore(previous);
    // One load for the single loadWidths call although the form was shown twice, then one save for
    // Esc and one for accept. The form without a key adds no entry.
    EXPECT_EQ(calls,
              QStringList(
                  {QStringLiteral("load formtest"), QStringLiteral("save formtest"), QStringLiteral("save formtest")}));
}

} // namespace
