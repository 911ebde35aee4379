/*
 * Sets libcurl up once per process, feeds upload bytes to it from memory, and runs one easy handle
 * through a private multi handle on the job's thread. CurlJob opens and closes the sockets itself,
 * so it knows every live one under a lock. Letting the job go sets `interrupted`, wakes the poll
 * and shuts those sockets, so both the poll loop and any step waiting inside libcurl end at once.
 * perform() runs the transfer, calls ended() unless the job is quiet, shuts the sockets and only
 * then frees both handles.
 */
#include "curl_job.h"

#include "core/publishing/tls_library.h"

#include <algorithm>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace publishing {

void ensureCurlInitialised()
{
    // A function-local static's initialiser runs once, even when the first calls come from several
    // threads at once, so curl_global_init is never repeated.
    static const bool done = [] {
        keepTlsLibraryToTheEnd();
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

QString curlCause(const char* errorBuffer, CURLcode code)
{
    // Trailing full stops and spaces go in any order: "Login denied. " loses the space, then the
    // stop, and becomes "Login denied".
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
    // Gives the smaller of the room libcurl offers and what is left: with 10 bytes and 8 sent, a
    // 16384-byte buffer gets 2. A later call returns 0, which ends the upload.
    const size_t chunk = std::min(size * count, source->bytes.size() - source->sent);
    std::copy_n(source->bytes.data() + source->sent, chunk, buffer);
    source->sent += chunk;
    return chunk;
}

CurlJob::CurlJob()
{
    ensureCurlInitialised();
    easy = curl_easy_init();
    multi = curl_multi_init();
    // A throwing constructor runs no destructor, so the handle that was created is freed here.
    if (!easy || !multi) {
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
        throw std::runtime_error("The connection cannot be prepared.");
    }
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &CurlJob::openSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CurlJob::closeSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    // The progress callback runs only with this off, and it is how a step waiting inside libcurl
    // learns of an interruption.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CurlJob::progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Ending must not wait for a host-name lookup still running in libcurl's resolver thread.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
}

CurlJob::~CurlJob()
{
    // Only a job that never ran still has its handles here.
    if (multi)
        curl_multi_cleanup(multi);
    if (easy)
        curl_easy_cleanup(easy);
}

void CurlJob::onLetGo()
{
    // Set before the wake-up and the shutdown, so the poll loop, progress() and openSocket() all
    // see it.
    interrupted = true;
    {
        std::lock_guard<std::mutex> guard(multiLock);
        if (multi)
            curl_multi_wakeup(multi);
    }
    dropConnections();
}

void CurlJob::dropConnections()
{
    std::lock_guard<std::mutex> guard(socketsLock);
    for (const curl_socket_t socket : sockets)
        ::shutdown(socket, SHUT_RDWR);
}

curl_socket_t CurlJob::openSocket(void* self, curlsocktype, curl_sockaddr* address)
{
    auto* job = static_cast<CurlJob*>(self);
    // Under the lock, so that an interruption either refuses the socket or shuts it.
    std::lock_guard<std::mutex> guard(job->socketsLock);
    if (job->interrupted)
        return CURL_SOCKET_BAD;
    const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket != CURL_SOCKET_BAD)
        job->sockets.insert(socket);
    return socket;
}

int CurlJob::closeSocket(void* self, curl_socket_t socket)
{
    auto* job = static_cast<CurlJob*>(self);
    // Under the lock, so that dropConnections never shuts a number the system has given out again.
    std::lock_guard<std::mutex> guard(job->socketsLock);
    job->sockets.erase(socket);
    return ::close(socket);
}

int CurlJob::progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* job = static_cast<CurlJob*>(self);
    // Checked until it becomes true, then never again. The pre-transfer time stays 0 until libcurl
    // reaches that stage.
    if (!job->connected) {
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(job->easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        job->connected = pretransfer > 0;
    }
    // A step that waits inside libcurl asks here about once a second.
    return job->interrupted ? 1 : 0;
}

CURLcode CurlJob::performTransfer()
{
    // Kept when the loop ends through an interruption, or with nothing running, before any DONE
    // message arrives.
    CURLcode transferResult = CURLE_ABORTED_BY_CALLBACK;
    curl_multi_add_handle(multi, easy);
    while (!interrupted) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        bool done = false;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                transferResult = message->data.result;
                done = true;
            }
        }
        if (done || running == 0)
            break;
        // Waits at most a second for socket activity; curl_multi_wakeup from onLetGo() ends the
        // wait early.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    return transferResult;
}

void CurlJob::perform()
{
    outcome = performTransfer();
    if (!quiet())
        ended(outcome);
    // No goodbye to the server: with its connections shut, whatever libcurl would still say fails at once.
    dropConnections();
    // `multi` is cleared under the lock and freed outside it, so a late onLetGo() finds null and
    // wakes nothing that is already freed.
    CURLM* done = nullptr;
    {
        std::lock_guard<std::mutex> guard(multiLock);
        done = multi;
        multi = nullptr;
    }
    curl_multi_cleanup(done);
    curl_easy_cleanup(easy);
    // Cleared, so the destructor frees neither handle a second time.
    easy = nullptr;
}

} // namespace publishing
