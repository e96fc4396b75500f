#pragma once
// A long read of the books, shown and stoppable. The read runs on a thread
// of its own while the windows stay painted; from LongReadShowAfterMs() on
// a window says "正在查询，请稍候...", the step the read is at and the
// seconds gone, with "取消"; "取消", Esc or the close button stop the
// statement on the program's connection. Modal, so nothing else reaches the
// connection while the statement is on it; before it shows, no key or
// click is taken.

#include <QString>
#include <functional>

class QWidget;

// Runs read; false when it was stopped (what it read so far is to be
// dropped), true when it ran to its end. Any other failure passes on. A
// read inside another runs as it is, under the outer one's window. The read
// must not touch windows.
bool RunLongRead(QWidget* parent, const std::function<void()>& read);

// The step of the read under way, from the read's thread ("已读出1200行").
void LongReadStep(const QString& text);

// How long a read runs before its window shows (ms): 400, so that it is
// there within half a second; tests set 0.
int& LongReadShowAfterMs();

// Tests: called on the read's thread before each read, to slow it.
std::function<void()>& LongReadTestDelay();
