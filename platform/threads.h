#pragma once
// Qt's shared thread pool: Qt hands parts of large fills, image scaling and
// image conversion to it and waits for them. The pool starts its threads
// when work comes, and a start the system refuses (a process limit on
// threads) loses the part handed to that thread: the wait never ends.

#include <QString>

namespace plat {

// Called once, after the application object is made and before anything is
// painted. Starts the pool's threads now, while the system grants them,
// leaving room for the program's own threads under a limit (half of what
// the system grants, and at least `keep`), and keeps them
// for the whole run: the pool never starts another, so no later refusal
// loses work. When the system grants no thread at all, progress bars are
// drawn with plain fills, which Qt keeps on the calling thread; other
// windows (scroll bars, large gradients) may still hand Qt's pool work no
// thread takes. Whether the pool has a thread.
bool ReadyQtThreadPool(int keep = 0);

// The pool's threads ReadyQtThreadPool started (0 before it ran, or when
// the system granted none).
int QtPoolThreads();

// Whether the system grants the process `count` more threads now: each is
// started and held until the last could start or was refused, then all end
// and are taken back. A program checks so, after ReadyQtThreadPool(), for
// the threads its windows start of their own (the desktop bus connection's
// thread, started with the first window): one refused leaves a window that
// never shows, waiting for it.
bool ThreadsGranted(int count);

// The message of a program that cannot start a thread it needs (the
// process's limit on threads is reached): it ends, exit status 1.
QString NoThreadText();

} // namespace plat
