#pragma once
// Threads the report library starts: a start the system refuses (a process
// limit on threads, no memory for a stack) gives no thread instead of an
// exception, and the caller does the work on its own thread.

#include <functional>
#include <system_error>
#include <thread>
#include <utility>

namespace qelthreads::detail {
// Whether the test fault refuses the next start.
bool StartRefused();
} // namespace qelthreads::detail

// A thread running `work` (copied, so the caller's stays usable), or an
// empty one (not joinable) when none could be started.
template <class F>
std::thread QelStartThread(const F& work)
{
    if (qelthreads::detail::StartRefused()) return {};
    try {
        return std::thread(work);
    } catch (const std::system_error&) {
        return {};
    }
}

// Memory freed in the heaps of threads goes back to the system: a thread
// takes no part of another thread's heap, so what one thread frees while
// others allocate would otherwise stay with the process.
void QelReturnFreedMemory();

namespace qelthreads::testing {
// While set, each start asks `refuse` whether it fails, as one under a
// process limit would; nothing restores the system's answer.
void SetStartFault(std::function<bool()> refuse);
} // namespace qelthreads::testing
