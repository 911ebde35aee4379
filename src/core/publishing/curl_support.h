// libcurl shared by the mail client and the upload: its one-time set-up, the bytes a transfer sends
// from memory, and a job of transfers run on a thread of its own.
//
// Some of libcurl's protocol steps wait for the server inside libcurl's own call, whatever interface
// drives it: SMTP waits for the reply to the end of the data, SFTP for the answer to closing the file,
// both for the answer to their goodbye. So a transfer never runs on the thread of the windows: it runs
// on a thread that only it uses, and reports back through the event loop.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace publishing {

void ensureCurlInitialised();

// libcurl's own words for how a transfer ended: its error buffer when it wrote one, else the code's
// text, without the full stop a message adds itself.
QString curlCause(const char* errorBuffer, CURLcode code);

// The bytes a transfer sends, read by libcurl from memory piece by piece.
class MemoryUpload {
public:
    // Starts over with these bytes.
    void reset(std::string content);
    // Sets `easy` to send them: the read callback, its data and the size. This object must outlive
    // the transfer.
    void attachTo(CURL* easy);

private:
    static size_t read(char* buffer, size_t size, size_t count, void* self);

    std::string bytes;
    size_t sent = 0;
};

class BackgroundTransfer;

// One job of transfers: its easy handle and everything the handle's options point to. A client derives
// from it to keep its buffers and what its callbacks note. The client and the job's thread share it, so
// nothing the thread uses goes away under it; the thread frees the handle when it is done.
//
// Before start() only the client uses it; from then on only the job's thread, until finished() reports
// the end, after which the client reads what the thread noted. The callbacks run on the job's thread
// and do nothing more once quiet() is true.
class TransferJob {
public:
    TransferJob();
    virtual ~TransferJob();
    TransferJob(const TransferJob&) = delete;
    TransferJob& operator=(const TransferJob&) = delete;

    CURL* handle() const { return easy; }

    // Shuts every connection the job holds, so that whatever libcurl waits for, or would still say to
    // the server, fails at once. From any thread.
    void dropConnections();

    // The client lets the job go: nothing is reported any more, and the job ends what it does
    // (onLetGo). From any thread, more than once too.
    void letGo();

    // True once the client has let the job go, or once its end has been reported.
    bool quiet() const { return stopped.load() || reported.load(); }

    // How far the transfer under way got, as libcurl last told (from any thread): the bytes sent so
    // far, and whether the connection is set up (logged in, any commands done, the data about to flow).
    curl_off_t bytesSent() const { return sent.load(); }
    bool pastConnecting() const { return connected.load(); }

    // How the server has left the job's connection: libcurl reports a connection the server dropped
    // mid-way no better than a refusal by the server, so the socket itself is asked. Asked of the
    // sockets libcurl still holds (`held` then true), else as the server had left the one libcurl
    // closed last.
    enum class PeerEnd { Open, Closed, Reset };
    PeerEnd connectionState(bool& held);

    // How long the job may still run once let go; the program's end waits that long at most.
    virtual std::chrono::milliseconds lingerBound() const { return std::chrono::seconds(2); }

protected:
    // Runs on the job's thread: the job's transfers, one after another, each by performTransfer(), and
    // returns the result to report. By default the handle's one transfer.
    virtual CURLcode perform() { return performTransfer(); }
    // One transfer of the handle to its end. The job's transfers share one connection cache, so the
    // next one goes on over the same connection while it lives, and opens a new one once it is gone.
    CURLcode performTransfer();
    // Ends the transfer under way at once, and every one started after it, until resumeTransfers().
    void interruptTransfer();
    void resumeTransfers() { interrupted = false; }
    // What letting the job go ends: by default the transfer under way, and so the job.
    virtual void onLetGo() { interruptTransfer(); }
    // Runs on the job's thread when the job has ended, before the end is reported: the place to read
    // what the handle knows. Not run when the client let the job go.
    virtual void ended(CURLcode result) { (void)result; }

private:
    friend class BackgroundTransfer;
    static void run(std::shared_ptr<TransferJob> job, uint64_t generation);
    static curl_socket_t openSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int closeSocket(void* self, curl_socket_t socket);
    static int progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);

    CURL* easy = nullptr;

    // Guards `multi` and `listener` between the client's thread and the job's.
    std::mutex lock;
    CURLM* multi = nullptr;
    BackgroundTransfer* listener = nullptr;

    std::mutex socketsLock;
    std::set<curl_socket_t> sockets; // every socket libcurl opened and has not closed yet

    std::atomic<bool> stopped { false };
    std::atomic<bool> interrupted { false };
    std::atomic<bool> reported { false };
    std::atomic<curl_off_t> sent { 0 };
    std::atomic<bool> connected { false };
    std::atomic<PeerEnd> peerEnd { PeerEnd::Open };
};

// Runs one job at a time on a thread of its own; finished() reports its end on this object's thread.
// Nothing here ever waits for that thread.
class BackgroundTransfer : public QObject {
    Q_OBJECT
public:
    explicit BackgroundTransfer(QObject* parent = nullptr);
    ~BackgroundTransfer() override;

    // Starts the job (its handle set up by the caller); a job under way is let go first.
    void start(std::shared_ptr<TransferJob> job);
    // Lets the job under way go (TransferJob::letGo): nothing is reported. The thread finishes by
    // itself a moment later, or once what the job still does when let go is over.
    void stop();

signals:
    // The job ended with libcurl's result; what it noted can be read now.
    void finished(int result);

private:
    friend class TransferJob;
    void deliver(uint64_t generation, int result);

    std::shared_ptr<TransferJob> current;
    uint64_t generation = 0;
};

} // namespace publishing
