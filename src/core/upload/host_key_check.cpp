#include "host_key_check.h"

#include "core/publishing/running_threads.h"
#include "core/publishing/thread_report.h"
#include "core/upload/known_hosts_file.h"

#include <chrono>
#include <mutex>
#include <stdexcept>

namespace publishing {

// One check, shared by its thread and the window's object, so that neither waits for the other.
class HostKeyCheckJob {
public:
    Settings settings;

    // Guards `listener`, which the window's object clears when it lets the check go.
    std::mutex lock;
    HostKeyCheck* listener = nullptr;

    static void run(const std::shared_ptr<HostKeyCheckJob>& job)
    {
        const HostKeyLook look = lookAtHostKeySetting(job->settings);
        {
            std::lock_guard<std::mutex> guard(job->lock);
            if (HostKeyCheck* to = job->listener)
                postReport(to, [to, look] { to->deliver(look); });
        }
    }
    // Nothing is reported any more. From any thread.
    void letGo()
    {
        std::lock_guard<std::mutex> guard(lock);
        listener = nullptr;
    }
};

HostKeyCheck::HostKeyCheck(QObject* parent)
    : QObject(parent)
{
}

HostKeyCheck::~HostKeyCheck()
{
    cancel();
}

void HostKeyCheck::start(const Settings& checked)
{
    if (job)
        throw std::logic_error("a host key check is started once");
    settings = checked;
    auto made = std::make_shared<HostKeyCheckJob>();
    made->settings = checked;
    made->listener = this;
    job = made;
    // A regular file of at most 64 MiB is read in a moment: the program's end waits that long for it,
    // and lets a read that a stuck disk holds run on while the process ends.
    HostKeyCheckJob* started = made.get();
    try {
        startWorkerThread(made, { [started] { started->letGo(); }, [] { return std::chrono::milliseconds(1000); } },
            &HostKeyCheckJob::run);
    } catch (...) {
        cancel();
        throw;
    }
}

void HostKeyCheck::cancel()
{
    if (job)
        job->letGo();
}

void HostKeyCheck::deliver(const HostKeyLook& look)
{
    // A report that was on its way when the check was let go is dropped.
    bool current = false;
    if (job) {
        std::lock_guard<std::mutex> guard(job->lock);
        current = job->listener == this;
    }
    if (current)
        emit finished(missingHostKey(settings, look).value_or(QString()));
}

} // namespace publishing
