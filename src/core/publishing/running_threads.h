// The threads beside the window (a transfer's, the publish file's build) as the program's end sees them:
// it lets each one still running go and waits for them within their bounds.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace publishing {

// What the program's end does with a thread still running.
struct RunningThread {
    // Ends what the thread does, so that nothing is reported any more. Run from the end's thread while
    // the thread may still run; it never waits for the thread.
    std::function<void()> letGo;
    // How long the end waits for the thread once let go; none, not at all.
    std::function<std::chrono::milliseconds()> lingerBound;
};

// A thread is about to start for `job`, which stays alive until its threadEnded.
void threadStarting(const void* job, RunningThread ending);
// The thread is done: its last use of `job`. From the thread itself.
void threadEnded(const void* job);

// Runs `body(job)` on a thread of its own, which holds `job` until it is done; the program's end knows of
// the thread from before it starts until `body` returns. Throws, with nothing left known, when no thread
// can start.
template <class Job, class Body>
void startWorkerThread(const std::shared_ptr<Job>& job, RunningThread ending, Body body)
{
    const void* key = job.get();
    threadStarting(key, std::move(ending));
    try {
        std::thread([job, body = std::move(body)]() mutable {
            body(job);
            // Before the job goes with this thread's hold on it.
            threadEnded(job.get());
        }).detach();
    } catch (...) {
        threadEnded(key);
        throw;
    }
}

// The program's end for the work beside the window, once (later calls do nothing): every thread still
// running let go, and waited for as long as the longest bound they ask for and no longer. A thread that
// outlasts the wait runs on while the process ends, and finds what it uses still there.
// Also run at exit, for a program that ends without running it.
void endWorkerThreads();

} // namespace publishing
