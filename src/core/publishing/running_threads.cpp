#include "running_threads.h"

#include "core/publishing/thread_report.h"
#include "core/publishing/tls_library.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>

namespace publishing {

namespace {

class RunningThreads {
public:
    void add(const void* job, RunningThread ending)
    {
        std::lock_guard<std::mutex> guard(lock);
        threads[job] = std::move(ending);
    }
    // Before the thread lets its job go: a job in the list is alive.
    void remove(const void* job)
    {
        std::lock_guard<std::mutex> guard(lock);
        threads.erase(job);
        if (threads.empty())
            none.notify_all();
    }
    // The first time only; later calls do nothing.
    void letGoAndWait()
    {
        std::unique_lock<std::mutex> guard(lock);
        if (ended)
            return;
        ended = true;
        std::chrono::milliseconds longest { 0 };
        for (const auto& [job, ending] : threads) {
            ending.letGo();
            longest = std::max(longest, ending.lingerBound());
        }
        // Threads that ask for no time are not waited for at all.
        if (longest > std::chrono::milliseconds(0))
            none.wait_for(guard, longest, [this] { return threads.empty(); });
    }

private:
    std::mutex lock;
    std::condition_variable none;
    std::map<const void*, RunningThread> threads;
    bool ended = false;
};

// Never destroyed, nor is anything a thread uses after its end was waited for: a thread that outlasts the
// wait finds it still there.
RunningThreads& runningThreads()
{
    static RunningThreads* const threads = [] {
        // Made before the end's hook is registered, so that their clean-up at exit, if any, follows it.
        keepTlsLibraryToTheEnd();
        (void)reportLock();
        auto* made = new RunningThreads;
        std::atexit(&endWorkerThreads);
        return made;
    }();
    return *threads;
}

} // namespace

void threadStarting(const void* job, RunningThread ending)
{
    runningThreads().add(job, std::move(ending));
}

void threadEnded(const void* job)
{
    runningThreads().remove(job);
}

void endWorkerThreads()
{
    runningThreads().letGoAndWait();
}

} // namespace publishing
