/*
 * Runs libcurl transfers from the Qt event loop. start() adds one easy handle to a multi handle
 * made on first use. The multi handle's socket and timer callbacks create QSocketNotifiers and arm
 * a single-shot QTimer, and each of these calls act() when it fires. act() feeds libcurl and emits
 * finished() once the current handle is done. The open and close socket callbacks record every
 * live socket so that dropConnections() can shut them all, while stop() frees the multi handle and
 * all watches. MemoryUpload supplies a transfer's body from a string.
 */
#include "curl_support.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace publishing {

void ensureCurlInitialised()
{
    // A function-local static is initialised once even when several threads arrive together, so
    // curl_global_init runs only once per process.
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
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
    // The size is taken here, so reset() must come before attachTo().
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
}

size_t MemoryUpload::read(char* buffer, size_t size, size_t count, void* self)
{
    auto* source = static_cast<MemoryUpload*>(self);
    // Copies no more than what is left; once sent reaches the size it returns 0, which libcurl
    // reads as the end. For example, 100 bytes into a 64-byte buffer gives 64, then 36, then 0.
    const size_t chunk = std::min(size * count, source->bytes.size() - source->sent);
    std::memcpy(buffer, source->bytes.data() + source->sent, chunk);
    source->sent += chunk;
    return chunk;
}

CurlTransfer::CurlTransfer(QObject* parent)
    : QObject(parent)
{
    ensureCurlInitialised();
    timer.setSingleShot(true);
    // CURL_SOCKET_TIMEOUT tells libcurl that the time-out it asked for through timerCallback has
    // passed.
    connect(&timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlTransfer::~CurlTransfer()
{
    stop();
}

void CurlTransfer::start(CURL* easy)
{
    // A new start discards the running transfer along with the multi handle and its kept
    // connections.
    if (current)
        stop();
    // stop() sets multi to null, so the next start builds a fresh one.
    if (!multi) {
        multi = curl_multi_init();
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &CurlTransfer::socketCallback);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &CurlTransfer::timerCallback);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    }
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &CurlTransfer::openSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CurlTransfer::closeSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Closing must not wait for a host-name lookup still running in libcurl's resolver thread.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    current = easy;
    curl_multi_add_handle(multi, easy);
}

void CurlTransfer::dropConnections()
{
    for (const curl_socket_t socket : openSockets)
        ::shutdown(socket, SHUT_RDWR);
}

void CurlTransfer::stop()
{
    timer.stop();
    // Sockets are shut before the cleanup so that anything it still writes to a server fails at
    // once.
    dropConnections();
    if (current) {
        curl_multi_remove_handle(multi, current);
        current = nullptr;
    }
    if (multi) {
        curl_multi_cleanup(multi);
        multi = nullptr;
    }
    // dropWatch erases the entry, so each pass takes the new first one.
    while (!watches.empty())
        dropWatch(watches.begin()->first);
}

void CurlTransfer::act(curl_socket_t socket, int flags)
{
    if (!multi)
        return;
    int running = 0;
    curl_multi_socket_action(multi, socket, flags, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE || !current || message->easy_handle != current)
            continue;
        const int result = static_cast<int>(message->data.result);
        // A finished transfer leaves its handle at once; the connection stays for a next one.
        curl_multi_remove_handle(multi, current);
        current = nullptr;
        emit finished(result);
        // Returning at once keeps the loop from reading a multi handle that a slot of finished()
        // may have replaced or freed.
        return;
    }
}

void CurlTransfer::dropWatch(curl_socket_t socket)
{
    auto found = watches.find(socket);
    if (found == watches.end())
        return;
    for (QSocketNotifier* notifier : { found->second.read, found->second.write }) {
        if (notifier) {
            // The notifier may be the one whose signal is running now.
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    watches.erase(found);
}

int CurlTransfer::socketCallback(CURL*, curl_socket_t socket, int what, void* self, void*)
{
    auto* transfer = static_cast<CurlTransfer*>(self);
    if (what == CURL_POLL_REMOVE) {
        transfer->dropWatch(socket);
        return 0;
    }
    // operator[] creates an empty Watch the first time a socket is seen.
    Watch& watch = transfer->watches[socket];
    const auto ensure = [transfer, socket](QSocketNotifier*& notifier, QSocketNotifier::Type type, int flag) {
        if (!notifier) {
            notifier = new QSocketNotifier(static_cast<qintptr>(socket), type, transfer);
            QObject::connect(notifier, &QSocketNotifier::activated, transfer,
                [transfer, socket, flag] { transfer->act(socket, flag); });
        }
        return notifier;
    };
    // CURL_POLL_INOUT asks for both directions. A notifier that is no longer wanted is disabled
    // but kept, so it can be enabled again later.
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead)
        ensure(watch.read, QSocketNotifier::Read, CURL_CSELECT_IN)->setEnabled(true);
    else if (watch.read)
        watch.read->setEnabled(false);
    if (wantWrite)
        ensure(watch.write, QSocketNotifier::Write, CURL_CSELECT_OUT)->setEnabled(true);
    else if (watch.write)
        watch.write->setEnabled(false);
    return 0;
}

int CurlTransfer::timerCallback(CURLM*, long timeoutMs, void* self)
{
    auto* transfer = static_cast<CurlTransfer*>(self);
    // A negative time-out means libcurl wants no timer.
    if (timeoutMs < 0)
        transfer->timer.stop();
    else
        transfer->timer.start(static_cast<int>(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

curl_socket_t CurlTransfer::openSocket(void* self, curlsocktype, curl_sockaddr* address)
{
    // SOCK_CLOEXEC keeps the socket out of any child process.
    const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket != CURL_SOCKET_BAD)
        static_cast<CurlTransfer*>(self)->openSockets.insert(socket);
    return socket;
}

int CurlTransfer::closeSocket(void* self, curl_socket_t socket)
{
    static_cast<CurlTransfer*>(self)->openSockets.erase(socket);
    return ::close(socket);
}

} // namespace publishing
