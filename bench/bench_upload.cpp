// One Publish upload of a publish file of about 233 KB against the test SFTP peer (tests/peers/sftp_peer.py
// on 127.0.0.1, started as the tests start it), as the program sends it: the upload's public API, from its
// start to the report of its end. Its floor: a plain put and rename of the same file through libssh2 (a
// connection, the host key checked, the login; the file created exclusively under a temporary name,
// written, closed and renamed to a free name). Both into an empty upload folder, then into one holding
// 50,000 other files, as the folder everyone publishes to may. The two run alternately, in pairs; the
// peer counts the SFTP requests of each.
//
// The goals: the Publish into the full folder within 1.2 times the one into the empty folder (the cost
// does not grow with what others publish), and each Publish within 1.5 times its plain put.
//
//   bench_upload [--pairs N] [--files N]
#include "bench_support.h"
#include "publishing/peer_process.h"
#include "publishing/upload_setup.h"

#include "core/upload/known_hosts.h"
#include "core/upload/publish_upload.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <libssh2.h>
#include <libssh2_sftp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double fullFolderGoal = 1.2;
constexpr double putGoal = 1.5;
const QString publishName = QStringLiteral("sv_dataset_bench@example.org.json");

// A publish file's worth of JSON rows, about 233 KB.
std::string publishData()
{
    std::string data = "{\"tblPlayers\":[";
    for (int row = 0; data.size() < 233 * 1024 - 200; ++row) {
        // Appended piece by piece: a literal joined onto a temporary string draws GCC 12's false
        // -Wrestrict at -O3.
        data += row > 0 ? ",{\"ID\":" : "{\"ID\":";
        data += std::to_string(row);
        data += ",\"firstName\":\"Firstname\",\"lastName\":\"Lastname\",\"countryID\":7,\"picture\":\"player03.png\","
                "\"skill\":9,\"talent\":4,\"birthday\":\"1999-04-02\",\"position\":2}";
    }
    return data + "]}";
}

// The peer and what each step sent it.
class Peer {
public:
    Peer()
        : process(QStringLiteral("sftp_peer.py"),
            { QStringLiteral("--user"), QStringLiteral("kestrow"), QStringLiteral("--password"),
                QStringLiteral("Harbor-pass!472"), QStringLiteral("--count-requests"), countFile() })
    {
        if (process.port() == 0)
            throw std::runtime_error("the SFTP peer did not start");
        settings = testing_support::sftpPeerSettings(process.port(), process.folder());
        // Timed, not tested: the upload's own limits stay out of the way of a slow folder.
        settings.sftpLowSpeedTimeSeconds = 120;
        settings.sftpTimeoutSeconds = 300;
        QFile knownHosts(settings.sftpKnownHosts);
        if (!knownHosts.open(QIODevice::ReadOnly))
            throw std::runtime_error("the peer wrote no known-hosts file");
        knownHostsText = knownHosts.readAll().toStdString();
    }

    // How many SFTP requests the peer has taken so far.
    int requests() const
    {
        QFile file(countFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
    }
    QString uploadFolder() const { return process.file(QStringLiteral("root/upload")); }
    // Checks that `name` holds the data, and removes it, so that the next step finds the folder as before.
    void takeAway(const QString& name, const std::string& data) const
    {
        QFile file(QDir(uploadFolder()).filePath(name));
        if (!file.open(QIODevice::ReadOnly) || file.readAll().toStdString() != data)
            throw std::runtime_error("the peer does not hold the file sent as " + name.toStdString());
        file.close();
        if (!file.remove())
            throw std::runtime_error("the uploaded file could not be taken away");
    }

    publishing::Settings settings;
    std::string knownHostsText;

private:
    QString countFile() const { return QDir(countFolder.path()).filePath(QStringLiteral("requests")); }

    QTemporaryDir countFolder;
    testing_support::PeerProcess process;
};

// One timed step and the requests it sent.
struct Run {
    double ms = 0;
    int requests = 0;
};

// One Publish upload from its start to the report of its end; throws when it did not publish.
Run publishOnce(const Peer& peer, const std::string& data)
{
    publishing::uploadCURL upload;
    upload.configure(peer.settings, publishName, QByteArray::fromStdString(data));
    QEventLoop loop;
    publishing::UploadReport report;
    QObject::connect(&upload, &publishing::uploadCURL::finished, &loop, [&](const publishing::UploadReport& reported) {
        report = reported;
        loop.quit();
    });
    const int before = peer.requests();
    QElapsedTimer clock;
    clock.start();
    upload.start();
    loop.exec();
    Run run { bench::milliseconds(clock), peer.requests() - before };
    if (report.outcome != publishing::UploadOutcome::Published)
        throw std::runtime_error("the Publish upload failed: " + report.cause.toStdString());
    peer.takeAway(publishName, data);
    return run;
}

// A libssh2 session over a connection of its own, ended on every way out.
class SshConnection {
public:
    explicit SshConnection(int port)
        : socketFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // As libcurl sends: no small write waits for the one before it to be acknowledged.
        const int on = 1;
        if (socketFd < 0 || ::setsockopt(socketFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0
            || ::connect(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("no connection to the peer");
        session = libssh2_session_init();
        // The peer holds keys of several types: the one its known-hosts file holds is offered first, as
        // the upload offers it.
        if (!session || libssh2_session_method_pref(session, LIBSSH2_METHOD_HOSTKEY, "ssh-ed25519") != 0
            || libssh2_session_handshake(session, socketFd) != 0)
            fail("the SSH handshake failed");
    }
    ~SshConnection()
    {
        if (sftp)
            libssh2_sftp_shutdown(sftp);
        if (session) {
            libssh2_session_disconnect(session, "done");
            libssh2_session_free(session);
        }
        if (socketFd >= 0)
            ::close(socketFd);
    }
    SshConnection(const SshConnection&) = delete;
    SshConnection& operator=(const SshConnection&) = delete;

    [[noreturn]] void fail(const std::string& what) const
    {
        char* message = nullptr;
        if (session)
            libssh2_session_last_error(session, &message, nullptr, 0);
        throw std::runtime_error(what + (message ? std::string(": ") + message : std::string()));
    }

    int socketFd = -1;
    LIBSSH2_SESSION* session = nullptr;
    LIBSSH2_SFTP* sftp = nullptr;
};

// The plain put: the host key checked against the peer's known-hosts file, the login, the file created
// exclusively under a temporary name, written whole, closed and renamed to a free name.
Run putOnce(const Peer& peer, const std::string& data)
{
    const std::string folder = peer.settings.sftpFolder.toStdString();
    const std::string temporary = folder + ".put-bench.tmp";
    const QString putName = QStringLiteral("put-bench.json");
    const int before = peer.requests();
    QElapsedTimer clock;
    clock.start();
    {
        SshConnection connection(peer.settings.sftpPort);
        std::size_t keyLength = 0;
        int keyKind = 0;
        const char* key = libssh2_session_hostkey(connection.session, &keyLength, &keyKind);
        // The blob starts with its type's name, as a 32-bit length and the name.
        if (!key || keyLength < 4)
            connection.fail("no host key");
        const std::string_view blob(key, keyLength);
        const auto typeLength = static_cast<std::size_t>(ntohl(*reinterpret_cast<const uint32_t*>(key)));
        if (typeLength > keyLength - 4
            || publishing::matchKnownHost(peer.knownHostsText, peer.settings.serverHost.toStdString(),
                   peer.settings.sftpPort, blob.substr(4, typeLength), blob)
                != publishing::KnownHostMatch::Match)
            throw std::runtime_error("the peer's host key is not the known one");
        const std::string user = peer.settings.sftpUser.toStdString();
        const std::string password = peer.settings.sftpPassword.toStdString();
        if (libssh2_userauth_password(connection.session, user.c_str(), password.c_str()) != 0)
            connection.fail("the login failed");
        connection.sftp = libssh2_sftp_init(connection.session);
        if (!connection.sftp)
            connection.fail("no SFTP session");
        LIBSSH2_SFTP_HANDLE* handle = libssh2_sftp_open(connection.sftp, temporary.c_str(),
            LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_EXCL, LIBSSH2_SFTP_S_IRUSR | LIBSSH2_SFTP_S_IWUSR);
        if (!handle)
            connection.fail("the temporary file could not be created");
        std::size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t written = libssh2_sftp_write(handle, data.data() + sent, data.size() - sent);
            if (written <= 0) {
                libssh2_sftp_close(handle);
                connection.fail("the write failed");
            }
            sent += static_cast<std::size_t>(written);
        }
        if (libssh2_sftp_close(handle) != 0)
            connection.fail("the close failed");
        const std::string target = folder + putName.toStdString();
        if (libssh2_sftp_rename(connection.sftp, temporary.c_str(), target.c_str()) != 0)
            connection.fail("the rename failed");
    }
    Run run { bench::milliseconds(clock), peer.requests() - before };
    peer.takeAway(putName, data);
    return run;
}

// Files of other publications in the upload folder, up to `count` in all.
void fillFolder(const Peer& peer, int count)
{
    const QDir folder(peer.uploadFolder());
    for (int n = 0; n < count; ++n) {
        QFile file(
            folder.filePath(QStringLiteral("sv_dataset_user%1@example.org.json").arg(n, 5, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write("{}") != 2)
            throw std::runtime_error("the upload folder could not be filled");
    }
}

// The medians of one folder's pairs: the Publish, the put, and the per-pair ratio of the two.
struct Measured {
    Run publish;
    Run put;
    double ratio = 0;
};

Measured measure(const Peer& peer, const std::string& data, int pairs)
{
    std::vector<Run> publishes;
    std::vector<Run> puts;
    const std::vector<bench::Pair> timed = bench::runPairs(
        pairs, 1,
        [&] {
            publishes.push_back(publishOnce(peer, data));
            return publishes.back().ms;
        },
        [&] {
            puts.push_back(putOnce(peer, data));
            return puts.back().ms;
        });
    const auto medianOf = [](const std::vector<Run>& runs, auto field) {
        std::vector<double> values;
        // The first of each is the warm-up's.
        for (std::size_t n = 1; n < runs.size(); ++n)
            values.push_back(static_cast<double>(runs[n].*field));
        return bench::median(values);
    };
    Measured measured;
    measured.publish = { medianOf(publishes, &Run::ms), static_cast<int>(medianOf(publishes, &Run::requests)) };
    measured.put = { medianOf(puts, &Run::ms), static_cast<int>(medianOf(puts, &Run::requests)) };
    std::vector<double> ratios;
    ratios.reserve(timed.size());
    for (const bench::Pair& pair : timed)
        ratios.push_back(pair.step / pair.floor);
    measured.ratio = bench::median(ratios);
    return measured;
}

void printRow(const char* folder, const char* step, const Run& run)
{
    std::printf("  %-14s %-14s %9d %10.1f\n", folder, step, run.requests, run.ms);
}

void printGoal(const char* what, double ratio, double goal)
{
    std::printf("  %-58s %5.2fx  goal <= %.1fx: %s\n", what, ratio, goal, ratio <= goal ? "met" : "NOT met");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (libssh2_init(0) != 0) {
        std::fprintf(stderr, "bench_upload: libssh2 could not start\n");
        return 1;
    }
    try {
        const int pairs = std::max(1, bench::optionValue(app.arguments(), QStringLiteral("--pairs"), 5));
        const int files = std::max(1, bench::optionValue(app.arguments(), QStringLiteral("--files"), 50000));
        const std::string data = publishData();
        const Peer peer;

        const Measured empty = measure(peer, data, pairs);
        fillFolder(peer, files);
        const Measured full = measure(peer, data, pairs);

        const QByteArray fullName = QStringLiteral("%L1 files").arg(files).toUtf8();
        std::printf("SFTP upload of a %zu-byte publish file to the test peer on 127.0.0.1, %d pairs per folder "
                    "(medians; time from the start to the reported end, connection included)\n",
            data.size(), pairs);
        std::printf("  %-14s %-14s %9s %10s\n", "folder", "step", "requests", "ms");
        printRow("empty", "Publish", empty.publish);
        printRow("empty", "put + rename", empty.put);
        printRow(fullName.constData(), "Publish", full.publish);
        printRow(fullName.constData(), "put + rename", full.put);
        const QByteArray fullGoal = QStringLiteral("Publish, %L1 files / Publish, empty folder").arg(files).toUtf8();
        const QByteArray fullPut
            = QStringLiteral("Publish / put + rename, %L1 files (median of pairs)").arg(files).toUtf8();
        printGoal(fullGoal.constData(), full.publish.ms / empty.publish.ms, fullFolderGoal);
        printGoal("Publish / put + rename, empty folder (median of pairs)", empty.ratio, putGoal);
        printGoal(fullPut.constData(), full.ratio, putGoal);
        std::fflush(stdout);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_upload: %s\n", error.what());
        libssh2_exit();
        return 1;
    }
    libssh2_exit();
    return 0;
}
