// A job of the publishing dialog's transfers (the mail, the server's requests, the upload) run on a thread
// of its own, and how its end is reported on the window's thread.
//
// A transfer's steps wait for the server, some of them inside a library's own call; so a transfer never
// runs on the thread of the windows: it runs on a thread that only it uses, and reports back through the
// event loop.
#pragma once

#include <QObject>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

namespace publishing {

class BackgroundTransfer;

// One job of transfers, with everything its thread uses. A client derives from it to keep what the job
// sends and what it notes. The client and the job's thread share it, so nothing the thread uses goes away
// under it.
//
// Before start() only the client uses it; from then on only the job's thread, until finished() reports
// the end, after which the client reads what the thread noted.
class TransferJob {
public:
    TransferJob() = default;
    virtual ~TransferJob() = default;
    TransferJob(const TransferJob&) = delete;
    TransferJob& operator=(const TransferJob&) = delete;

    // The client lets the job go: nothing is reported any more, and the job ends what it does
    // (onLetGo). From any thread, more than once too.
    void letGo();

    // True once the client has let the job go, or once its end has been reported.
    bool quiet() const { return stopped.load() || reported.load(); }

    // How long the job may still run once let go; the program's end waits that long at most.
    virtual std::chrono::milliseconds lingerBound() const { return std::chrono::seconds(2); }

protected:
    // Runs on the job's thread: the job's work, to its end.
    virtual void perform() = 0;
    // What letting the job go ends; from any thread, while perform() may run.
    virtual void onLetGo() { }

private:
    friend class BackgroundTransfer;
    static void run(const std::shared_ptr<TransferJob>& job, uint64_t generation);

    // Guards `listener` between the client's thread and the job's.
    std::mutex lock;
    BackgroundTransfer* listener = nullptr;
    std::atomic<bool> stopped { false };
    std::atomic<bool> reported { false };
};

// Runs one job at a time on a thread of its own; finished() reports its end on this object's thread.
// Nothing here ever waits for that thread.
class BackgroundTransfer : public QObject {
    Q_OBJECT
public:
    explicit BackgroundTransfer(QObject* parent = nullptr);
    ~BackgroundTransfer() override;

    // Starts the job; a job under way is let go first.
    void start(std::shared_ptr<TransferJob> job);
    // Lets the job under way go (TransferJob::letGo): nothing is reported. The thread finishes by
    // itself a moment later, or once what the job still does when let go is over.
    void stop();

signals:
    // The job ended; what it noted can be read now.
    void finished();

private:
    friend class TransferJob;
    void deliver(uint64_t generation);

    std::shared_ptr<TransferJob> current;
    uint64_t generation = 0;
};

} // namespace publishing
