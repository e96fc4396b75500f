#pragma once
// Long work (backups, checks, copies of the books) off the calling thread,
// with a window that shows which step it is at and the seconds spent.

#include <QString>
#include <functional>

namespace plat {

// What the work tells the window; callable from the work's thread.
class LongWork {
public:
    virtual ~LongWork() = default;
    // The step now under way ("正在备份数据……").
    virtual void step(const QString& text) = 0;
};

// Runs `work` on a thread of its own and returns when it is done; an
// exception it throws is thrown here. Meanwhile this thread keeps the windows
// painted (no key or click reaches them), and from LongWorkShowAfterMs() on
// a window titled `caption` shows the step and the seconds spent; without
// windows (the tools) each step is a line on stderr from then on. The work
// must not touch windows. Work started from within long work runs at once,
// on the same thread. While work runs, LongWorkRunning() is true.
void RunLongWork(const QString& caption, const QString& firstStep, const std::function<void(LongWork&)>& work);

// The next step of the long work this thread runs, if any.
void LongWorkStep(const QString& text);

// When the window shows: 400 ms, so that it is there within half a second
// (tests set 0).
int& LongWorkShowAfterMs();

bool LongWorkRunning();

// The window's object name, and those of its step and seconds labels.
inline constexpr const char* kLongWorkWindow = "LongWork";

} // namespace plat
