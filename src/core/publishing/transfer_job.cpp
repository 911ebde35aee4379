#include "transfer_job.h"

#include "core/publishing/running_threads.h"
#include "core/publishing/thread_report.h"

#include <csignal>
#include <pthread.h>

namespace publishing {

void TransferJob::letGo()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        listener = nullptr;
        stopped = true;
    }
    onLetGo();
}

void TransferJob::run(const std::shared_ptr<TransferJob>& job, uint64_t generation)
{
    // A write on a connection that was shut raises SIGPIPE on this thread; it only needs the error.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    job->perform();
    {
        std::lock_guard<std::mutex> guard(job->lock);
        job->reported = true;
        if (BackgroundTransfer* listener = job->listener)
            postReport(listener, [listener, generation] { listener->deliver(generation); });
    }
}

BackgroundTransfer::BackgroundTransfer(QObject* parent)
    : QObject(parent)
{
}

BackgroundTransfer::~BackgroundTransfer()
{
    stop();
}

void BackgroundTransfer::start(std::shared_ptr<TransferJob> job)
{
    stop();
    job->listener = this;
    current = std::move(job);
    // At the program's end the job is let go, as a closed window lets its own go, and gets what it may
    // still take (a clean-up on the server, bounded) to finish.
    TransferJob* started = current.get();
    try {
        startWorkerThread(current, { [started] { started->letGo(); }, [started] { return started->lingerBound(); } },
            [ours = ++generation](const std::shared_ptr<TransferJob>& job) { TransferJob::run(job, ours); });
    } catch (...) {
        // No thread to run it: nothing was started.
        current->listener = nullptr;
        current = nullptr;
        throw;
    }
}

void BackgroundTransfer::stop()
{
    if (!current)
        return;
    std::shared_ptr<TransferJob> job = std::move(current);
    current = nullptr;
    job->letGo();
}

void BackgroundTransfer::deliver(uint64_t delivered)
{
    // A report of a job that was stopped, or replaced, in the meantime is dropped.
    if (!current || delivered != generation)
        return;
    current = nullptr;
    emit finished();
}

} // namespace publishing
