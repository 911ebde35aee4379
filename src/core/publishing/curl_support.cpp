#include "curl_support.h"

#include "core/publishing/running_threads.h"
#include "core/publishing/thread_report.h"
#include "core/publishing/tls_library.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace publishing {

void ensureCurlInitialised()
{
    static const bool done = [] {
        keepTlsLibraryToTheEnd();
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

QString curlCause(const char* errorBuffer, CURLcode code)
{
    QString cause = QString::fromUtf8(errorBuffer && errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
    while (cause.endsWith(QLatin1Char('.')) || cause.endsWith(QLatin1Char(' ')))
        cause.chop(1);
    return cause;
}

void MemoryUpload::reset(std::string content)
{
    bytes = std::move(content);
    sent = 0;
}

void MemoryUpload::attachTo(CURL* easy)
{
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &MemoryUpload::read);
    curl_easy_setopt(easy, CURLOPT_READDATA, this);
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
}

size_t MemoryUpload::read(char* buffer, size_t size, size_t count, void* self)
{
    auto* source = static_cast<MemoryUpload*>(self);
    const size_t chunk = std::min(size * count, source->bytes.size() - source->sent);
    std::copy_n(source->bytes.data() + source->sent, chunk, buffer);
    source->sent += chunk;
    return chunk;
}

TransferJob::TransferJob()
{
    ensureCurlInitialised();
    easy = curl_easy_init();
    if (!easy)
        throw std::runtime_error("The connection cannot be prepared.");
}

TransferJob::~TransferJob()
{
    // Only a job that never ran still has its handle here.
    if (easy)
        curl_easy_cleanup(easy);
}

void TransferJob::letGo()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        listener = nullptr;
        stopped = true;
    }
    onLetGo();
}

void TransferJob::interruptTransfer()
{
    interrupted = true;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (multi)
            curl_multi_wakeup(multi);
    }
    dropConnections();
}

void TransferJob::dropConnections()
{
    std::lock_guard<std::mutex> guard(socketsLock);
    for (const curl_socket_t socket : sockets)
        ::shutdown(socket, SHUT_RDWR);
}

curl_socket_t TransferJob::openSocket(void* self, curlsocktype, curl_sockaddr* address)
{
    auto* job = static_cast<TransferJob*>(self);
    // Under the lock, so that an interruption either refuses the socket or shuts it.
    std::lock_guard<std::mutex> guard(job->socketsLock);
    if (job->interrupted)
        return CURL_SOCKET_BAD;
    const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket != CURL_SOCKET_BAD)
        job->sockets.insert(socket);
    return socket;
}

namespace {

TransferJob::PeerEnd peerEndOf(curl_socket_t socket)
{
    tcp_info info {};
    socklen_t length = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return TransferJob::PeerEnd::Open;
    // The server's goodbye, not yet answered by ours; or the connection torn down without one.
    if (info.tcpi_state == TCP_CLOSE_WAIT)
        return TransferJob::PeerEnd::Closed;
    if (info.tcpi_state == TCP_CLOSE)
        return TransferJob::PeerEnd::Reset;
    return TransferJob::PeerEnd::Open;
}

} // namespace

TransferJob::PeerEnd TransferJob::connectionState(bool& held)
{
    std::lock_guard<std::mutex> guard(socketsLock);
    held = !sockets.empty();
    for (const curl_socket_t socket : sockets) {
        const PeerEnd end = peerEndOf(socket);
        if (end != PeerEnd::Open)
            return end;
    }
    return held ? PeerEnd::Open : peerEnd.load();
}

int TransferJob::closeSocket(void* self, curl_socket_t socket)
{
    auto* job = static_cast<TransferJob*>(self);
    job->peerEnd = peerEndOf(socket);
    // Under the lock, so that dropConnections never shuts a number the system has given out again.
    std::lock_guard<std::mutex> guard(job->socketsLock);
    job->sockets.erase(socket);
    return ::close(socket);
}

int TransferJob::progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto* job = static_cast<TransferJob*>(self);
    job->sent = uploaded;
    if (!job->connected) {
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(job->easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        job->connected = pretransfer > 0;
    }
    // A step that waits inside libcurl asks here about once a second.
    return job->interrupted ? 1 : 0;
}

CURLcode TransferJob::performTransfer()
{
    sent = 0;
    connected = false;
    CURLM* multiHandle = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        multiHandle = multi;
    }
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    curl_multi_add_handle(multiHandle, easy);
    while (!interrupted) {
        int running = 0;
        curl_multi_perform(multiHandle, &running);
        int left = 0;
        bool done = false;
        while (CURLMsg* message = curl_multi_info_read(multiHandle, &left)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                done = true;
            }
        }
        if (done || running == 0)
            break;
        curl_multi_poll(multiHandle, nullptr, 0, 1000, nullptr);
    }
    // The connection stays in the multi handle's cache for the job's next transfer.
    curl_multi_remove_handle(multiHandle, easy);
    return result;
}

void TransferJob::run(std::shared_ptr<TransferJob> job, uint64_t generation)
{
    // A write on a connection that was shut raises SIGPIPE on this thread; it only needs the error.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    const CURLcode result = job->perform();
    if (!job->stopped)
        job->ended(result);
    CURLM* multi = nullptr;
    {
        std::lock_guard<std::mutex> guard(job->lock);
        job->reported = true;
        if (BackgroundTransfer* listener = job->listener)
            postReport(listener,
                [listener, generation, result] { listener->deliver(generation, static_cast<int>(result)); });
        multi = job->multi;
        job->multi = nullptr;
    }

    // No goodbye to the server: with its connections shut, whatever libcurl would still say fails at once.
    job->dropConnections();
    curl_multi_cleanup(multi);
    curl_easy_cleanup(job->easy);
    job->easy = nullptr;
    threadEnded(job.get());
    job.reset();
}

BackgroundTransfer::BackgroundTransfer(QObject* parent)
    : QObject(parent)
{
    ensureCurlInitialised();
}

BackgroundTransfer::~BackgroundTransfer()
{
    stop();
}

void BackgroundTransfer::start(std::shared_ptr<TransferJob> job)
{
    stop();
    CURL* easy = job->handle();
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &TransferJob::openSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, job.get());
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &TransferJob::closeSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, job.get());
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &TransferJob::progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, job.get());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Ending must not wait for a host-name lookup still running in libcurl's resolver thread.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    job->multi = curl_multi_init();
    job->listener = this;
    current = std::move(job);
    // At the program's end the job is let go, as a closed window lets its own go, and gets what it may
    // still take (a clean-up on the server, bounded) to finish.
    TransferJob* started = current.get();
    threadStarting(started, { [started] { started->letGo(); }, [started] { return started->lingerBound(); } });
    try {
        std::thread(&TransferJob::run, current, ++generation).detach();
    } catch (...) {
        // No thread to run it: nothing was started.
        threadEnded(current.get());
        curl_multi_cleanup(current->multi);
        current->multi = nullptr;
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

void BackgroundTransfer::deliver(uint64_t delivered, int result)
{
    // A report of a transfer that was stopped, or replaced, in the meantime is dropped.
    if (!current || delivered != generation)
        return;
    current = nullptr;
    emit finished(result);
}

} // namespace publishing
