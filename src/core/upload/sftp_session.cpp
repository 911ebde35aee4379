#include "sftp_session.h"

#include "core/publishing/tls_library.h"
#include "core/upload/known_hosts.h"
#include "core/upload/known_hosts_file.h"

#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libssh2.h>
#include <libssh2_sftp.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace publishing {

using std::chrono::milliseconds;

void ensureSshInitialised()
{
    static const bool done = [] {
        // The crypto library's state stays to the process's end: an upload's thread that outlasts the
        // end's wait may still use it.
        keepTlsLibraryToTheEnd();
        libssh2_init(0);
        return true;
    }();
    (void)done;
}

namespace {

// The longest a wait sleeps before it asks its deadline again (which may have moved, as the low-speed
// limit's does while the data goes).
constexpr milliseconds longestSleep { 250 };

// How the server left a connection on which a call failed: closed by its goodbye, or torn down.
SftpSession::Failure peerEnd(int socket)
{
    tcp_info info {};
    socklen_t length = sizeof info;
    if (socket >= 0 && ::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_state == TCP_CLOSE)
        return SftpSession::Failure::Reset;
    return SftpSession::Failure::Closed;
}

// The host-key methods the SSH library can take, asked once. Never destroyed: the clean-up of an upload
// let go at the program's end connects after the static objects are gone.
const std::vector<std::string>& supportedHostKeyMethods()
{
    static const std::vector<std::string>* const supported = [] {
        auto* names = new std::vector<std::string>;
        LIBSSH2_SESSION* asked = libssh2_session_init();
        if (!asked)
            return names;
        const char** methods = nullptr;
        const int count = libssh2_session_supported_algs(asked, LIBSSH2_METHOD_HOSTKEY, &methods);
        for (int i = 0; i < count; ++i)
            names->emplace_back(methods[i]);
        if (count > 0)
            libssh2_free(asked, static_cast<void*>(methods));
        libssh2_session_free(asked);
        return names;
    }();
    return *supported;
}

// A host-name lookup on a thread of its own, so that a resolver that does not answer holds nothing up:
// the caller waits on `done` with its own deadline and leaves the lookup behind when it must.
struct Lookup {
    std::mutex lock;
    addrinfo* found = nullptr;
    int error = 0;
    int pipe[2] = { -1, -1 };
    ~Lookup()
    {
        if (found)
            ::freeaddrinfo(found);
        for (const int end : pipe)
            if (end >= 0)
                ::close(end);
    }
};

} // namespace

SessionArena::~SessionArena()
{
    for (void* block : blocks)
        std::free(block);
}

void* SessionArena::allocate(size_t count, void** abstract)
{
    auto* arena = static_cast<SessionArena*>(*abstract);
    void* block = std::malloc(count);
    if (!block)
        return nullptr;
    try {
        arena->blocks.insert(block);
    } catch (const std::exception&) {
        // A block the arena does not hold is not handed out: libssh2 sees an allocation that failed.
        std::free(block);
        return nullptr;
    }
    return block;
}

void* SessionArena::reallocate(void* block, size_t count, void** abstract)
{
    auto* arena = static_cast<SessionArena*>(*abstract);
    if (!block)
        return allocate(count, abstract);
    // Room for the entry is made before the block moves, so that nothing can fail once it has moved.
    try {
        arena->blocks.reserve(arena->blocks.size() + 1);
    } catch (const std::exception&) {
        return nullptr;
    }
    // The entry is taken out while the block still exists and then holds the moved block.
    auto entry = arena->blocks.extract(block);
    void* moved = std::realloc(block, std::max<size_t>(count, 1));
    if (!moved) {
        // The block stays as it was.
        if (!entry.empty())
            arena->blocks.insert(std::move(entry));
        return nullptr;
    }
    if (!entry.empty()) {
        entry.value() = moved;
        arena->blocks.insert(std::move(entry));
    }
    return moved;
}

void SessionArena::release(void* block, void** abstract)
{
    static_cast<SessionArena*>(*abstract)->blocks.erase(block);
    std::free(block);
}

SftpSession::SftpSession(std::function<Clock::time_point()> deadline, int wake, std::function<bool()> stop)
    : deadline(std::move(deadline))
    , wake(wake)
    , stop(std::move(stop))
{
}

SftpSession::~SftpSession()
{
    close();
}

void SftpSession::close()
{
    // With the socket shut, whatever libssh2 would still say to the server fails at once.
    if (socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
    for (int tries = 0; sftp && tries < 8; ++tries) {
        if (libssh2_sftp_shutdown(sftp) != LIBSSH2_ERROR_EAGAIN)
            sftp = nullptr;
    }
    if (session) {
        for (int tries = 0; tries < 8 && libssh2_session_free(session) == LIBSSH2_ERROR_EAGAIN; ++tries) { }
        session = nullptr;
    }
    sftp = nullptr;
    watched = nullptr;
    // What libssh2 still holds of a session it could not end in order (an open file's pieces on a
    // connection that was cut) goes with the session.
    arena.reset();
    if (socket >= 0)
        ::close(socket);
    socket = -1;
    usable = false;
}

bool SftpSession::awaitSocket()
{
    // The server's SFTP process gone (its channel at its end) while the connection stays.
    if (watched && libssh2_channel_eof(watched)) {
        waitFailure = Failure::Closed;
        return false;
    }
    const int directions = session ? libssh2_session_block_directions(session) : 0;
    short events = 0;
    if (directions & LIBSSH2_SESSION_BLOCK_INBOUND)
        events |= POLLIN;
    if (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND)
        events |= POLLOUT;
    return awaitReady(socket, events ? events : short(POLLIN));
}

bool SftpSession::awaitReady(int descriptor, short events)
{
    for (;;) {
        const Clock::time_point now = Clock::now();
        const Clock::time_point until = deadline();
        if (now >= until) {
            waitFailure = Failure::TimedOut;
            return false;
        }
        pollfd fds[2] = { { descriptor, events, 0 }, { wake, POLLIN, 0 } };
        const auto left = std::chrono::duration_cast<milliseconds>(until - now) + milliseconds(1);
        const int ready = ::poll(fds, wake >= 0 ? 2 : 1, static_cast<int>(std::min(left, longestSleep).count()));
        if (ready < 0 && errno != EINTR) {
            waitFailure = Failure::Broken;
            return false;
        }
        // Read, so that it wakes the next wait no more: the stop test below answers for it.
        if (wake >= 0 && (fds[1].revents & POLLIN)) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wake, &count, sizeof count);
        }
        if (stop()) {
            waitFailure = Failure::Stopped;
            return false;
        }
        if (ready > 0 && fds[0].revents != 0)
            return true;
    }
}

template <class Call>
auto SftpSession::retry(Call call) -> decltype(call())
{
    for (;;) {
        auto result = call();
        if constexpr (std::is_pointer_v<decltype(result)>) {
            if (result || libssh2_session_last_errno(session) != LIBSSH2_ERROR_EAGAIN)
                return result;
        } else if (result != LIBSSH2_ERROR_EAGAIN) {
            return result;
        }
        if (!awaitSocket())
            return result;
    }
}

SftpSession::Result SftpSession::failureOf(int code)
{
    Result result;
    if (waitFailure != Failure::None) {
        result.failure = waitFailure;
    } else {
        switch (code) {
        case LIBSSH2_ERROR_SOCKET_DISCONNECT:
        case LIBSSH2_ERROR_CHANNEL_CLOSED:
        case LIBSSH2_ERROR_CHANNEL_EOF_SENT:
        case LIBSSH2_ERROR_SOCKET_RECV:
        case LIBSSH2_ERROR_SOCKET_SEND:
        case LIBSSH2_ERROR_BAD_SOCKET:
            result.failure = peerEnd(socket);
            break;
        case LIBSSH2_ERROR_TIMEOUT:
            result.failure = Failure::TimedOut;
            break;
        default: {
            char* message = nullptr;
            libssh2_session_last_error(session, &message, nullptr, 0);
            result.failure = Failure::Broken;
            result.detail = QString::fromUtf8(message ? message : "the SSH layer failed");
            break;
        }
        }
    }
    if (result.endsSession())
        usable = false;
    return result;
}

SftpSession::Result SftpSession::sftpFailure(int code)
{
    if (code == LIBSSH2_ERROR_SFTP_PROTOCOL && waitFailure == Failure::None) {
        Result result;
        result.failure = Failure::Refused;
        result.status = libssh2_sftp_last_error(sftp);
        return result;
    }
    return failureOf(code);
}

SftpSession::Result SftpSession::open(const Server& server)
{
    close();
    usable = true;
    waitFailure = Failure::None;
    Result unreachable;
    unreachable.failure = Failure::Unreachable;

    // The key is checked against the known-hosts file, read before connecting, or against the pinned
    // fingerprint. The session offers first the key types the file holds for the host, then OpenSSH's
    // order: the server shows the key of the first type both sides have. A pinned fingerprint may be that
    // of any of the server's keys, which shows one a session: each connection in turn leaves out the
    // types the server has shown another key of, until it shows the pinned one or has no other type.
    KnownHostsFile knownHosts;
    if (server.pinnedSha256.isEmpty()) {
        knownHosts = readKnownHostsFile(server.knownHostsFile);
        if (knownHosts.problem) {
            Result unread;
            unread.failure = Failure::Broken;
            unread.detail = *knownHosts.problem;
            unread.detail[0] = unread.detail[0].toUpper();
            return unread;
        }
    }
    auto lookup = std::make_shared<Lookup>();
    if (::pipe2(lookup->pipe, O_CLOEXEC) != 0)
        return unreachable;
    const std::string host = server.host.toStdString();
    const std::string port = std::to_string(server.port > 0 ? server.port : 22);
    try {
        std::thread([lookup, host, port] {
            addrinfo hints {};
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            const int error = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
            std::lock_guard<std::mutex> guard(lookup->lock);
            lookup->found = found;
            lookup->error = error;
            [[maybe_unused]] const ssize_t told = ::write(lookup->pipe[1], "x", 1);
        }).detach();
    } catch (const std::system_error&) {
        return unreachable;
    }
    if (!awaitReady(lookup->pipe[0], POLLIN))
        return failureOf(0);
    std::vector<addrinfo> addresses;
    {
        std::lock_guard<std::mutex> guard(lookup->lock);
        if (lookup->error != 0)
            return unreachable;
        for (const addrinfo* a = lookup->found; a; a = a->ai_next)
            addresses.push_back(*a);
    }

    const std::vector<std::string> known = knownKeyTypes(std::string_view(knownHosts.text.constData(),
                                                             static_cast<size_t>(knownHosts.text.size())),
        host, server.port);
    std::vector<std::string> shownOtherKeys;
    for (;;) {
        const std::string methods = hostKeyMethods(known, shownOtherKeys, supportedHostKeyMethods());
        Result notPinned;
        notPinned.failure = Failure::HostKeyNotPinned;
        if (methods.empty())
            return notPinned;
        int handshake = 0;
        if (Result reached = reach(addresses, methods, handshake); !reached.ok()) {
            // Having shown a key of each type it has, the server agrees on no other.
            if (!shownOtherKeys.empty() && handshake == LIBSSH2_ERROR_KEX_FAILURE)
                return notPinned;
            return reached;
        }
        std::string shownType;
        Result checked = checkHostKey(server, knownHosts.text, shownType);
        if (checked.ok())
            break;
        if (checked.failure != Failure::HostKeyNotPinned || shownType.empty())
            return checked;
        shownOtherKeys.push_back(shownType);
        close();
        usable = true;
    }
    const int login = retry([&] {
        return libssh2_userauth_password_ex(session, server.user.data(), static_cast<unsigned>(server.user.size()),
            server.password.data(), static_cast<unsigned>(server.password.size()), nullptr);
    });
    if (login == LIBSSH2_ERROR_AUTHENTICATION_FAILED || login == LIBSSH2_ERROR_PASSWORD_EXPIRED) {
        Result refused;
        refused.failure = Failure::LoginRefused;
        return refused;
    }
    if (login != 0)
        return failureOf(login);
    if (Result started = checkSftpStarts(); !started.ok())
        return started;
    sftp = retry([&] { return libssh2_sftp_init(session); });
    if (!sftp)
        return failureOf(libssh2_session_last_errno(session));
    watched = libssh2_sftp_get_channel(sftp);
    return {};
}

SftpSession::Result SftpSession::reach(const std::vector<addrinfo>& addresses, const std::string& methods,
    int& handshake)
{
    Result unreachable;
    unreachable.failure = Failure::Unreachable;
    for (const addrinfo& address : addresses) {
        socket = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
        if (socket < 0)
            continue;
        // Each SFTP request waits for its answer: small packets go out at once, not after the peer's
        // delayed acknowledgement.
        const int on = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (::connect(socket, address.ai_addr, address.ai_addrlen) == 0 || errno == EINPROGRESS) {
            // The connection is made once the socket can be written to.
            if (!awaitReady(socket, POLLOUT))
                return failureOf(0);
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                break;
        }
        ::close(socket);
        socket = -1;
    }
    if (socket < 0)
        return unreachable;

    arena = std::make_unique<SessionArena>();
    session = libssh2_session_init_ex(&SessionArena::allocate, &SessionArena::release, &SessionArena::reallocate,
        arena.get());
    if (!session)
        return unreachable;
    libssh2_session_set_blocking(session, 0);
    // The host-key methods are the session's own preference; libssh2 leaves out any it cannot take.
    if (libssh2_session_method_pref(session, LIBSSH2_METHOD_HOSTKEY, methods.c_str()) != 0)
        return failureOf(libssh2_session_last_errno(session));
    handshake = retry([&] { return libssh2_session_handshake(session, socket); });
    if (handshake != 0)
        return failureOf(handshake);
    return {};
}

SftpSession::Result SftpSession::checkSftpStarts()
{
    LIBSSH2_CHANNEL* channel = retry([&] { return libssh2_channel_open_session(session); });
    if (!channel)
        return failureOf(libssh2_session_last_errno(session));
    watched = channel;
    const int started = retry([&] { return libssh2_channel_subsystem(channel, "sftp"); });
    if (started != 0)
        return failureOf(started);
    // SSH_FXP_INIT for version 3: its length, its type and the version.
    static constexpr char init[] = { 0, 0, 0, 5, 1, 0, 0, 0, 3 };
    for (size_t sent = 0; sent < sizeof init;) {
        const ssize_t wrote = retry([&] { return libssh2_channel_write(channel, init + sent, sizeof init - sent); });
        if (wrote < 0)
            return failureOf(static_cast<int>(wrote));
        sent += static_cast<size_t>(wrote);
    }
    // The answer's length and type, which must be SSH_FXP_VERSION. Nothing read and the channel at its
    // end: the subsystem is gone.
    unsigned char answer[5] = {};
    for (size_t got = 0; got < sizeof answer;) {
        const ssize_t read = retry(
            [&] { return libssh2_channel_read(channel, reinterpret_cast<char*>(answer) + got, sizeof answer - got); });
        if (read < 0)
            return failureOf(static_cast<int>(read));
        if (read == 0 && !awaitSocket())
            return failureOf(0);
        got += static_cast<size_t>(read);
    }
    if (answer[4] != 2) {
        Result broken;
        broken.failure = Failure::Broken;
        broken.detail = QStringLiteral("The server's SFTP service did not answer as one");
        return broken;
    }
    watched = nullptr;
    // Closed before SFTP starts on a channel of its own: a server may allow a single one at a time.
    const int freed = retry([&] { return libssh2_channel_free(channel); });
    return freed == 0 ? Result {} : failureOf(freed);
}

SftpSession::Result SftpSession::checkHostKey(const Server& server, const QByteArray& knownHosts,
    std::string& shownType)
{
    size_t length = 0;
    int type = 0;
    const char* key = libssh2_session_hostkey(session, &length, &type);
    Result refused;
    refused.failure = server.pinnedSha256.isEmpty() ? Failure::HostKeyUnknown : Failure::HostKeyNotPinned;
    if (!key || length < 4)
        return refused;
    // The key as the server sent it begins with its type's name.
    const auto* bytes = reinterpret_cast<const unsigned char*>(key);
    const size_t nameLength = (size_t { bytes[0] } << 24) | (size_t { bytes[1] } << 16) | (size_t { bytes[2] } << 8)
        | size_t { bytes[3] };
    if (nameLength > length - 4)
        return refused;
    shownType.assign(key + 4, nameLength);
    if (!server.pinnedSha256.isEmpty()) {
        const char* hash = libssh2_hostkey_hash(session, LIBSSH2_HOSTKEY_HASH_SHA256);
        if (!hash)
            return refused;
        // As ssh-keygen shows it ("SHA256:" and base64 without padding), or the base64 alone.
        QString pinned = server.pinnedSha256.trimmed();
        if (pinned.startsWith(QLatin1String("SHA256:")))
            pinned = pinned.mid(7);
        while (pinned.endsWith(QLatin1Char('=')))
            pinned.chop(1);
        const QByteArray actual = QByteArray(hash, 32).toBase64(QByteArray::OmitTrailingEquals);
        return QString::fromLatin1(actual) == pinned ? Result {} : refused;
    }
    switch (matchKnownHost(std::string_view(knownHosts.constData(), static_cast<size_t>(knownHosts.size())),
        server.host.toStdString(), server.port, shownType, std::string_view(key, length))) {
    case KnownHostMatch::Match:
        return {};
    case KnownHostMatch::Mismatch:
        refused.failure = Failure::HostKeyChanged;
        return refused;
    case KnownHostMatch::NotFound:
        break;
    }
    return refused;
}

SftpSession::Result SftpSession::lstat(const std::string& path, Look& look)
{
    waitFailure = Failure::None;
    look = {};
    LIBSSH2_SFTP_ATTRIBUTES attributes {};
    const int code = retry([&] {
        return libssh2_sftp_stat_ex(sftp, path.data(), static_cast<unsigned>(path.size()), LIBSSH2_SFTP_LSTAT,
            &attributes);
    });
    if (code != 0) {
        Result result = sftpFailure(code);
        // Nothing under the name is an answer, not a failure.
        if (result.failure == Failure::Refused && result.status == LIBSSH2_FX_NO_SUCH_FILE)
            return {};
        return result;
    }
    const bool typed = (attributes.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) != 0;
    if (typed && LIBSSH2_SFTP_S_ISREG(attributes.permissions)) {
        look.holds = Look::Holds::File;
        look.size = attributes.filesize;
        look.timesKnown = (attributes.flags & LIBSSH2_SFTP_ATTR_ACMODTIME) != 0;
        look.mtime = attributes.mtime;
        look.atime = attributes.atime;
    } else {
        // A server that does not say what the name holds gives no file of ours.
        look.holds = Look::Holds::Other;
        look.type = typed ? (attributes.permissions & LIBSSH2_SFTP_S_IFMT) : 0;
    }
    return {};
}

SftpSession::Result SftpSession::writeNew(const std::string& path, uint64_t size,
    const std::function<size_t(char*, size_t)>& read, const std::function<void(uint64_t)>& progress,
    unsigned long atime, bool& created)
{
    waitFailure = Failure::None;
    created = false;
    LIBSSH2_SFTP_HANDLE* handle = retry([&] {
        return libssh2_sftp_open_ex(sftp, path.data(), static_cast<unsigned>(path.size()),
            LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_EXCL, 0644, LIBSSH2_SFTP_OPENFILE);
    });
    if (!handle)
        return sftpFailure(libssh2_session_last_errno(session));
    created = true;
    // Closes the file where the session can still say so; a session gone closes it with itself.
    const auto failWith = [&](const Result& result) {
        if (!result.endsSession()) {
            waitFailure = Failure::None;
            retry([&] { return libssh2_sftp_close_handle(handle); });
        }
        return result;
    };

    // libssh2 sends a buffer's pieces without waiting for each answer: a large buffer keeps the line full.
    constexpr size_t bufferSize = size_t { 1024 } * 1024;
    std::vector<char> buffer(bufferSize);
    size_t pending = 0; // bytes at the buffer's start that the server has not taken yet
    uint64_t read_ = 0;
    uint64_t taken = 0;
    while (taken < size) {
        if (pending < bufferSize && read_ < size) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(bufferSize - pending, size - read_));
            const size_t got = read(buffer.data() + pending, want);
            if (got == 0) {
                Result unreadable;
                unreadable.failure = Failure::Broken;
                unreadable.detail = QStringLiteral("the publish file could not be read");
                return failWith(unreadable);
            }
            pending += got;
            read_ += got;
        }
        const ssize_t wrote = retry([&] { return libssh2_sftp_write(handle, buffer.data(), pending); });
        if (wrote < 0)
            return failWith(sftpFailure(static_cast<int>(wrote)));
        std::memmove(buffer.data(), buffer.data() + wrote, pending - static_cast<size_t>(wrote));
        pending -= static_cast<size_t>(wrote);
        taken += static_cast<uint64_t>(wrote);
        progress(taken);
    }

    // The access time marks the file as this upload's; the modification time stays the server's own.
    LIBSSH2_SFTP_ATTRIBUTES attributes {};
    if (retry([&] { return libssh2_sftp_fstat_ex(handle, &attributes, 0); }) == 0
        && (attributes.flags & LIBSSH2_SFTP_ATTR_ACMODTIME)) {
        LIBSSH2_SFTP_ATTRIBUTES times {};
        times.flags = LIBSSH2_SFTP_ATTR_ACMODTIME;
        times.mtime = attributes.mtime;
        times.atime = atime;
        // A server that does not let the times be set leaves them as they are: the check after the rename
        // then compares the server's own.
        retry([&] { return libssh2_sftp_fstat_ex(handle, &times, 1); });
    }
    if (waitFailure != Failure::None)
        return failWith(failureOf(0));
    const int closed = retry([&] { return libssh2_sftp_close_handle(handle); });
    if (closed != 0)
        return sftpFailure(closed);
    return {};
}

SftpSession::Result SftpSession::rename(const std::string& from, const std::string& to)
{
    waitFailure = Failure::None;
    // A plain rename: never the flags that ask a server to replace what holds the new name.
    const int code = retry([&] {
        return libssh2_sftp_rename_ex(sftp, from.data(), static_cast<unsigned>(from.size()), to.data(),
            static_cast<unsigned>(to.size()), 0);
    });
    return code == 0 ? Result {} : sftpFailure(code);
}

SftpSession::Result SftpSession::remove(const std::string& path)
{
    waitFailure = Failure::None;
    const int code = retry(
        [&] { return libssh2_sftp_unlink_ex(sftp, path.data(), static_cast<unsigned>(path.size())); });
    return code == 0 ? Result {} : sftpFailure(code);
}

bool SftpSession::freeSpace(const std::string& path, uint64_t& blocks, uint64_t& blockSize)
{
    waitFailure = Failure::None;
    LIBSSH2_SFTP_STATVFS space {};
    const int code = retry(
        [&] { return libssh2_sftp_statvfs(sftp, path.data(), static_cast<unsigned>(path.size()), &space); });
    if (code != 0) {
        sftpFailure(code);
        return false;
    }
    blocks = space.f_bavail;
    blockSize = space.f_frsize;
    return true;
}

} // namespace publishing
