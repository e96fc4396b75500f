// The application's event boundary: whatever an event handler throws is
// shown, ends only that event and rolls back what was left open.
#include "../support/fixture.h"
#include "common/errorboundary.h"

#include <QApplication>
#include <QEvent>
#include <functional>
#include <stdexcept>

namespace {

// Sends a user event to an object whose handler opens a transaction, inserts a row and runs one
// case's lambda, with DeliverGuarded around the delivery. A lambda that throws skips the commit,
// so the transaction is still open when the exception reaches the guard. The test then compares
// the returned flag, the messages and the row count with the case.
class Thrower : public QObject {
public:
    // Must be set before a user event arrives: calling an empty std::function throws
    // std::bad_function_call.
    std::function<void()> onEvent;
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User) return QObject::event(e);
        onEvent();
        return true;
    }
};

class ErrorBoundary : public ProgramFixture { };

TEST_F(ErrorBoundary, EveryThrownThingEndsOnlyItsEvent)
{
    const struct {
        const char* what;
        std::function<void()> handler;
        const char* shown; // nullptr: handled, nothing shown
    } cases[] = {
        {"handled", [] { }, nullptr},
        {"std::exception", [] { throw std::runtime_error("坏了"); }, "坏了"},
        {"an int", [] { throw 42; }, "未知错误。"},
        {"a text", [] { throw QStringLiteral("x"); }, "未知错误。"},
    };
    for (const auto& c : cases) {
        Thrower target;
        target.onEvent = [this, &c] {
            db().begin();
            db().exec("insert into syslog(summary) values('left open')");
            c.handler();
            db().commit();
        };
        // Counted anew for each case, since the handled case commits its row and leaves one more
        // for the next.
        const int before = db().scalar("select count(*) from syslog").toInt();
        const size_t messages = hooks.messages.size();
        QEvent e(QEvent::User);
        const bool handled = DeliverGuarded([&] { return QApplication::instance()->notify(&target, &e); });
        EXPECT_EQ(handled, c.shown == nullptr) << c.what;
        EXPECT_FALSE(db().inTransaction()) << c.what;
        // The handled case stops here: its insert was committed, so the unchanged count checked
        // below would not hold for it.
        if (!c.shown) {
            EXPECT_EQ(hooks.messages.size(), messages) << c.what;
            continue;
        }
        ASSERT_EQ(hooks.messages.size(), messages + 1) << c.what;
        EXPECT_EQ(hooks.messages.back().caption, "错误");
        EXPECT_EQ(hooks.messages.back().text, QString::fromUtf8(c.shown));
        EXPECT_EQ(db().scalar("select count(*) from syslog").toInt(), before) << c.what;
    }
}

} // namespace
