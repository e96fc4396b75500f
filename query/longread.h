#pragma once
// A long read of the books, shown and stoppable: once the read has run for
// a moment, a window says "正在查询，请稍候..." with the seconds gone and
// "取消"; "取消", Esc or the close button stop the statement on the
// program's connection. Modal, so nothing else reaches the connection
// while the statement is on it.

#include <QString>
#include <functional>

class QWidget;

// Runs read; false when it was stopped (what it read so far is to be
// dropped), true when it ran to its end. Any other failure passes on. A
// read inside another runs as it is, under the outer one's window.
bool RunLongRead(QWidget* parent, const std::function<void()>& read);

// How long a read runs before its window shows (ms); tests set 0.
int& LongReadShowAfterMs();
