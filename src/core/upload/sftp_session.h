// One SFTP session over libssh2, for the upload: connecting, the host-key check and the login, and the
// few requests the upload sends, each about one name. Every call runs libssh2 without blocking and waits
// on the socket itself, so that each wait ends at the deadline its caller sets, or at once when the
// caller's wake-up descriptor is written to and its stop test says so.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <libssh2.h>
#include <libssh2_sftp.h>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

struct addrinfo;

namespace publishing {

// Sets libssh2 up once for the process; from the window's thread, before any session.
void ensureSshInitialised();

// Every block libssh2 allocates for one session, so that closing the session frees what libssh2 itself
// leaves behind when a session ends mid-request: what is still held goes with the arena. Its functions
// are the session's allocator, with the arena as their `abstract`. None lets an exception out into
// libssh2, and one that cannot do its part leaves the arena and the block as they were.
class SessionArena {
public:
    SessionArena() = default;
    ~SessionArena();
    SessionArena(const SessionArena&) = delete;
    SessionArena& operator=(const SessionArena&) = delete;

    static void* allocate(size_t count, void** abstract);
    // A block of `count` bytes holding what `block` held. A size of 0 gives the smallest block, which is
    // freed as any other: the old one never stays listed once it is freed.
    static void* reallocate(void* block, size_t count, void** abstract);
    static void release(void* block, void** abstract);

private:
    std::unordered_set<void*> blocks;
};

class SftpSession {
public:
    using Clock = std::chrono::steady_clock;

    // How a call ended.
    enum class Failure {
        None,
        Unreachable, // no connection to the host
        HostKeyUnknown, // no key for the host in the known-hosts file
        HostKeyChanged, // another key for the host there
        HostKeyNotPinned, // not the pinned fingerprint
        LoginRefused,
        Refused, // the server answered the request with a failure status (`status`)
        TimedOut, // the deadline came first
        Stopped, // the caller's stop test said so
        Closed, // the server closed the connection or the SFTP channel
        Reset, // the connection was torn down
        Broken, // anything else the SSH layer reports (`detail`)
    };
    struct Result {
        Failure failure = Failure::None;
        unsigned long status = 0; // the SFTP status of a refusal
        QString detail;
        bool ok() const { return failure == Failure::None; }
        // The session can take no further request after this.
        bool endsSession() const { return failure != Failure::None && failure != Failure::Refused; }
    };

    // What a name holds, without following a link.
    struct Look {
        enum class Holds { Nothing, File, Other } holds = Holds::Nothing;
        unsigned long type = 0; // the mode's type bits for anything else
        uint64_t size = 0;
        unsigned long mtime = 0;
        unsigned long atime = 0;
        bool timesKnown = false;
        // The same file as `other`, as far as size and times can tell (size alone from a server that
        // shows no times).
        bool sameAs(const Look& other) const
        {
            return holds == Holds::File && other.holds == Holds::File && size == other.size
                && timesKnown == other.timesKnown && (!timesKnown || (mtime == other.mtime && atime == other.atime));
        }
    };

    struct Server {
        QString host;
        int port = 22;
        std::string user;
        std::string password;
        // The pinned key's SHA-256 fingerprint (base64); else the known-hosts file.
        QString pinnedSha256;
        QString knownHostsFile;
    };

    // `deadline` is asked at each wait for the moment it must end by; `wake` (-1 for none) is a
    // descriptor that becomes readable when `stop` may have turned true.
    SftpSession(std::function<Clock::time_point()> deadline, int wake, std::function<bool()> stop);
    ~SftpSession();
    SftpSession(const SftpSession&) = delete;
    SftpSession& operator=(const SftpSession&) = delete;

    // Reaches the server, checks its key, logs in and starts SFTP.
    Result open(const Server& server);
    bool isOpen() const { return sftp != nullptr && usable; }

    Result lstat(const std::string& path, Look& look);
    // Creates the file, which must not exist yet, and writes `size` bytes read by `read` into it;
    // `progress` hears of the bytes the server took. Then sets its access time to `atime` (its modification
    // time stays the server's) and closes it. `created` is set once the server made the file.
    Result writeNew(const std::string& path, uint64_t size, const std::function<size_t(char*, size_t)>& read,
        const std::function<void(uint64_t)>& progress, unsigned long atime, bool& created);
    Result rename(const std::string& from, const std::string& to);
    Result remove(const std::string& path);
    // The blocks free to the account and their size, for the folder holding `path`; false when unknown.
    bool freeSpace(const std::string& path, uint64_t& blocks, uint64_t& blockSize);

    // Shuts the connection without a goodbye.
    void close();

private:
    // Connects to the first of the addresses that takes the connection and runs the SSH handshake,
    // offering the host-key methods given (comma-separated); `handshake` is libssh2's code for it.
    Result reach(const std::vector<addrinfo>& addresses, const std::string& methods, int& handshake);
    // Judges the key the server showed against the pinned fingerprint, else the known-hosts text;
    // `shownType` is the key's type.
    Result checkHostKey(const Server& server, const QByteArray& knownHosts, std::string& shownType);
    // Starts the SFTP subsystem on a channel of the session's own and asks for its version: libssh2's own
    // start waits for that answer without noticing a channel the server closed, so a subsystem that cannot
    // start would pass for a server that does not answer.
    Result checkSftpStarts();
    // Runs `call` until it no longer asks to wait (libssh2's EAGAIN), waiting on the socket between.
    template <class Call>
    auto retry(Call call) -> decltype(call());
    // Waits until the socket is ready for what libssh2 waits for: false with `waitFailure` set when the
    // deadline comes, the stop test says so or the channel watched has ended.
    bool awaitSocket();
    // The one wait of the session: until `descriptor` is ready for `events`, or false with `waitFailure`
    // set when the deadline comes or the stop test says so. A wake-up is taken as it comes.
    bool awaitReady(int descriptor, short events);
    Result failureOf(int code);
    Result sftpFailure(int code);

    std::function<Clock::time_point()> deadline;
    int wake;
    std::function<bool()> stop;
    int socket = -1;
    std::unique_ptr<SessionArena> arena;
    LIBSSH2_SESSION* session = nullptr;
    LIBSSH2_SFTP* sftp = nullptr;
    // The channel whose end ends every wait: SFTP's, or the one its start is checked on.
    LIBSSH2_CHANNEL* watched = nullptr;
    bool usable = true;
    Failure waitFailure = Failure::None;
};

} // namespace publishing
