#include "running_threads.h"

#include "core/publishing/thread_report.h"
#include "core/publishing/tls_library.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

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
    // True the first time only.
    bool letGoAndWait()
    {
        std::unique_lock<std::mutex> guard(lock);
        if (ended)
            return false;
        ended = true;
        std::chrono::milliseconds longest { 0 };
        for (const auto& [job, ending] : threads) {
            ending.letGo();
            longest = std::max(longest, ending.lingerBound());
        }
        // Threads that ask for no time are not waited for at all.
        if (longest > std::chrono::milliseconds(0))
            none.wait_for(guard, longest, [this] { return threads.empty(); });
        return true;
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

// What the end takes away once the threads were waited for; never destroyed, as the list above.
std::mutex& cleanUpsLock()
{
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

std::vector<void (*)()>& cleanUps()
{
    static auto* const registered = new std::vector<void (*)()>;
    return *registered;
}

} // namespace

void atWorkerThreadsEnd(void (*cleanUp)())
{
    std::lock_guard<std::mutex> guard(cleanUpsLock());
    if (std::find(cleanUps().begin(), cleanUps().end(), cleanUp) == cleanUps().end())
        cleanUps().push_back(cleanUp);
}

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
    if (!runningThreads().letGoAndWait())
        return;
    std::vector<void (*)()> toRun;
    {
        std::lock_guard<std::mutex> guard(cleanUpsLock());
        toRun = cleanUps();
    }
    for (void (*cleanUp)() : toRun)
        cleanUp();
}

} // namespace publishing
