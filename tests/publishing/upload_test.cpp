// The publish-file upload against a real SFTP peer: the file arrives byte for byte and replaces an
// earlier one whole; a broken upload leaves the earlier file as it was, says why and takes its temporary
// file away; a wrong password or an unknown or changed host key stops the transfer with its cause;
// silent, stalling and trickling servers end at their time-outs while the event loop keeps turning; an
// abort ends the upload at once.
#include "peer_process.h"

#include "core/publish_upload.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using testing_support::LoopGapMeter;
using testing_support::PeerProcess;

namespace {

struct Outcome {
    bool done = false;
    int result = -1;
    QString cause;
    qint64 ms = 0;
    qint64 worstPauseMs = 0;
};

// Runs one upload to its end on the event loop.
Outcome runUpload(const publishing::Settings& settings, const QString& fileName, const std::string& data)
{
    publishing::uploadCURL upload;
    upload.configure(settings, fileName, data);
    Outcome outcome;
    QObject::connect(&upload, &publishing::uploadCURL::finished, [&](int result, const QString& cause) {
        outcome.done = true;
        outcome.result = result;
        outcome.cause = cause;
    });
    LoopGapMeter meter;
    QElapsedTimer clock;
    clock.start();
    upload.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.done; }, 30000));
    outcome.ms = clock.elapsed();
    outcome.worstPauseMs = meter.worstMs();
    return outcome;
}

publishing::Settings peerSettings(const PeerProcess& peer)
{
    publishing::Settings settings;
    settings.serverHost = "127.0.0.1";
    settings.sftpPort = peer.port();
    settings.sftpUser = "kestrow";
    settings.sftpPassword = "Harbor-pass!472";
    settings.sftpFolder = "/upload/";
    settings.sftpKnownHosts = peer.file("known_hosts");
    settings.sftpConnectTimeoutSeconds = 10;
    settings.sftpLowSpeedTimeSeconds = 10;
    settings.sftpTimeoutSeconds = 20;
    return settings;
}

const QStringList account { "--user", "kestrow", "--password", "Harbor-pass!472" };

// Every file of the peer's upload folder, hidden ones too.
QStringList uploadFolder(const PeerProcess& peer)
{
    return QDir(peer.file("root/upload")).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

class Upload : public ::testing::Test {
protected:
    void SetUp() override { settings = peerSettings(peer); }

    QByteArray uploaded(const QString& name) const { return peer.readFile("root/upload/" + name); }

    PeerProcess peer { "sftp_peer.py", account };
    publishing::Settings settings;
};

TEST_F(Upload, FileArrivesExactlyUnderItsNameAndReplacesAnOlderOne)
{
    const std::string first = R"({"tblPlayers":[{"ID":1,"firstName":"Ana"}]})";
    ASSERT_EQ(runUpload(settings, "sv_dataset_a b+c@example.org.json", first).result, 0);
    EXPECT_EQ(uploaded("sv_dataset_a b+c@example.org.json"), QByteArray::fromStdString(first));

    // A shorter file over a longer one: replaced, not appended or left with a tail.
    const Outcome second = runUpload(settings, "sv_dataset_a b+c@example.org.json", "{}");
    ASSERT_EQ(second.result, 0);
    EXPECT_TRUE(second.cause.isEmpty());
    EXPECT_EQ(uploaded("sv_dataset_a b+c@example.org.json"), "{}");

    // A name with percent signs arrives as written, not decoded; quotes and blanks likewise.
    ASSERT_EQ(runUpload(settings, "dataset%41.json", "{}").result, 0);
    ASSERT_EQ(runUpload(settings, "sv_dataset_\"jo x\"@example.org.json", "{}").result, 0);
    // Nothing but the files themselves is left: no temporary file of the uploads.
    EXPECT_EQ(uploadFolder(peer), QStringList({ "dataset%41.json", "sv_dataset_\"jo x\"@example.org.json",
                            "sv_dataset_a b+c@example.org.json" }));
}

// How an upload breaks off: the peer's arguments, whether an earlier file of the name lies there, and
// the cause the user is told.
struct Broken {
    const char* what;
    QStringList arguments;
    bool earlierFile;
    const char* cause;
};

void PrintTo(const Broken& c, std::ostream* out)
{
    *out << c.what;
}

const char* const publishName = "sv_dataset_jo@example.org.json";

const Broken brokenUploads[] = {
    { "disk full over an earlier file", { "--disk-full-after", "65536" }, true, "The server's disk is full" },
    { "disk full for a new file", { "--disk-full-after", "65536" }, false, "The server's disk is full" },
    { "connection reset", { "--reset-after", "65536" }, true, "The connection to the server was reset" },
    // The earlier file stays, so the whole new one cannot take its name.
    { "earlier file cannot be removed", { "--refuse-remove", publishName }, true,
        "The server did not let the uploaded file take its name" },
};

class BrokenUpload : public ::testing::TestWithParam<Broken> { };

// The earlier file stays byte for byte (a new name gets no file at all), the temporary file is taken
// away again, and the cause is the server's, not "Error in the SSH layer".
TEST_P(BrokenUpload, LeavesTheEarlierFileAsItWasAndNothingElse)
{
    const Broken& c = GetParam();
    PeerProcess peer("sftp_peer.py", account + c.arguments);
    const QString earlierPath = peer.file(QString("root/upload/") + publishName);
    const QByteArray earlier = R"({"tblPlayers":[{"ID":1,"firstName":"Earlier"}]})";
    if (c.earlierFile) {
        QFile file(earlierPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    const Outcome outcome = runUpload(peerSettings(peer), publishName, std::string(256 * 1024, 'n'));
    EXPECT_NE(outcome.result, 0);
    EXPECT_EQ(outcome.cause.toStdString(), c.cause);
    EXPECT_EQ(uploadFolder(peer), c.earlierFile ? QStringList { publishName } : QStringList());
    if (c.earlierFile) {
        EXPECT_EQ(peer.readFile(QString("root/upload/") + publishName).toStdString(), earlier.toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, BrokenUpload, ::testing::ValuesIn(brokenUploads),
    [](const ::testing::TestParamInfo<Broken>& info) { return QString(info.param.what).replace(' ', '_').toStdString(); });

TEST_F(Upload, PinnedFingerprintIsEnough)
{
    settings.sftpKnownHosts = peer.file("missing_known_hosts");
    settings.sftpHostKeySha256 = QString::fromLatin1(peer.readFile("host_key_sha256"));
    EXPECT_EQ(runUpload(settings, "pinned.json", "{}").result, 0);
    EXPECT_EQ(uploaded("pinned.json"), "{}");
}

TEST_F(Upload, RefusedLoginOrUntrustedHostKeyFailsWithItsCause)
{
    struct Case {
        const char* what;
        void (*spoil)(publishing::Settings&, const PeerProcess&);
        const char* cause;
    };
    const Case cases[] = {
        { "wrong password", [](publishing::Settings& s, const PeerProcess&) { s.sftpPassword = "wrong"; },
            "The server refused the login" },
        { "changed host key",
            [](publishing::Settings& s, const PeerProcess& p) { s.sftpKnownHosts = p.file("other_known_hosts"); },
            "The server's host key has changed since it was last trusted" },
        { "unknown host",
            [](publishing::Settings& s, const PeerProcess& p) { s.sftpKnownHosts = p.file("no_such_file"); },
            "The server's host key is not known" },
        { "wrong pinned key",
            [](publishing::Settings& s, const PeerProcess&) {
                s.sftpHostKeySha256 = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
            },
            "The server's host key is not the one this program expects" },
        { "missing folder", [](publishing::Settings& s, const PeerProcess&) { s.sftpFolder = "/nowhere/"; },
            "The server's upload folder does not exist" },
    };
    for (const Case& c : cases) {
        publishing::Settings spoiled = settings;
        c.spoil(spoiled, peer);
        const Outcome outcome = runUpload(spoiled, "refused.json", "{}");
        EXPECT_NE(outcome.result, 0) << c.what;
        EXPECT_EQ(outcome.cause.toStdString(), c.cause) << c.what;
        EXPECT_FALSE(outcome.cause.contains("Harbor-pass")) << c.what;
        EXPECT_FALSE(QFile::exists(peer.file("root/upload/refused.json"))) << c.what;
    }
}

TEST_F(Upload, VerboseOutputNeverHoldsThePassword)
{
    publishing::uploadCURL upload;
    upload.configure(settings, "quiet.json", "{}");
    int result = -1;
    QObject::connect(&upload, &publishing::uploadCURL::finished, [&](int code, const QString&) { result = code; });
    upload.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result != -1; }, 30000));
    ASSERT_EQ(result, 0);
    EXPECT_FALSE(upload.debugText().empty());
    EXPECT_EQ(upload.debugText().find("Harbor-pass!472"), std::string::npos);
}

// How a server holds the upload up: the peer, its arguments, the step it writes to held.log once it
// holds or slows the upload, the limits that end it and the size of the file.
struct Slow {
    const char* what;
    const char* script;
    QStringList arguments;
    const char* heldStep;
    void (*limits)(publishing::Settings&);
    size_t bytes;
    qint64 expectedMs;
};

void PrintTo(const Slow& c, std::ostream* out)
{
    *out << c.what;
}

const Slow slowServers[] = {
    { "no banner", "silent_peer.py", {}, nullptr, [](publishing::Settings& s) { s.sftpConnectTimeoutSeconds = 1; }, 2,
        1000 },
    { "stalls after login", "sftp_peer.py", account + QStringList { "--stall-open" }, "open",
        [](publishing::Settings& s) { s.sftpTimeoutSeconds = 2; }, 2, 2000 },
    // Enough progress for the low-speed check, never the end: only the overall time-out stops it.
    { "trickles", "sftp_peer.py", account + QStringList { "--trickle", "0.2" }, "write",
        [](publishing::Settings& s) {
            s.sftpLowSpeedLimitBytes = 1;
            s.sftpLowSpeedTimeSeconds = 1;
            s.sftpTimeoutSeconds = 3;
        },
        4 * 1024 * 1024, 3000 },
    // The whole file is written; the server holds its answer to closing it, the upload's last step.
    { "holds the end", "sftp_peer.py", account + QStringList { "--hold-close" }, "close",
        [](publishing::Settings& s) { s.sftpTimeoutSeconds = 2; }, 2, 2000 },
};

std::string slowName(const ::testing::TestParamInfo<Slow>& info)
{
    return QString(info.param.what).replace(' ', '_').toStdString();
}

class SlowUpload : public ::testing::TestWithParam<Slow> { };

// Each server holds the upload up by its own means; its time-out ends it, and the event loop never waits.
TEST_P(SlowUpload, EndsAtItsTimeOutWhileTheEventLoopTurns)
{
    const Slow& c = GetParam();
    PeerProcess peer(c.script, c.arguments);
    publishing::Settings settings = peerSettings(peer);
    c.limits(settings);
    const Outcome outcome = runUpload(settings, "slow.json", std::string(c.bytes, 'x'));
    EXPECT_NE(outcome.result, 0);
    EXPECT_EQ(outcome.cause.toStdString(), "The server did not answer in time");
    EXPECT_GE(outcome.ms, c.expectedMs - 100);
    EXPECT_LT(outcome.ms, c.expectedMs + 2000);
    EXPECT_LT(outcome.worstPauseMs, testing_support::longestPauseMs);
    if (c.heldStep) {
        EXPECT_TRUE(peer.readFile("held.log").contains(c.heldStep));
    }
    std::cout << c.what << ": ended after " << outcome.ms << " ms, longest event-loop pause " << outcome.worstPauseMs
              << " ms\n";
}

TEST_P(SlowUpload, AbortEndsItAtOnceAndReportsNothing)
{
    const Slow& c = GetParam();
    PeerProcess peer(c.script, c.arguments);
    auto upload = std::make_unique<publishing::uploadCURL>();
    publishing::Settings settings = peerSettings(peer);
    upload->configure(settings, "aborted.json", std::string(c.bytes, 'x'));
    int reports = 0;
    QObject::connect(upload.get(), &publishing::uploadCURL::finished, [&] { ++reports; });
    LoopGapMeter meter;
    upload->start();
    // Once the server holds the upload up, the loop turns on.
    ASSERT_TRUE(c.heldStep ? peer.waitForFile("held.log", c.heldStep) : meter.letTurn());
    ASSERT_TRUE(meter.letTurn());
    QElapsedTimer clock;
    clock.start();
    upload->abort();
    upload.reset();
    EXPECT_LT(clock.elapsed(), testing_support::longestCloseMs);
    ASSERT_TRUE(meter.letTurn());
    EXPECT_LT(meter.worstMs(), testing_support::longestPauseMs);
    EXPECT_EQ(reports, 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, SlowUpload, ::testing::ValuesIn(slowServers), slowName);

TEST(KnownHosts, AKeyForTheHostUnderItsNameOrWithItsPortIsFound)
{
    QTemporaryDir dir;
    const auto hasKey = [&](const QByteArray& lines, const QString& host, int port) {
        QFile file(dir.filePath("known_hosts"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines);
        file.close();
        return publishing::knownHostsHasKey(file.fileName(), host, port);
    };
    const QByteArray key = " ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIJ1\n";
    struct Case {
        QByteArray lines;
        const char* host;
        int port;
        bool found;
    };
    // "|1|" entries: HMAC-SHA1 of the name, keyed with the salt (as ssh-keygen -H writes them).
    const auto hashed = [](const QByteArray& name) {
        const QByteArray salt = "0123456789abcdefghij";
        return "|1|" + salt.toBase64() + "|"
            + QMessageAuthenticationCode::hash(name, salt, QCryptographicHash::Sha1).toBase64();
    };
    const Case cases[] = {
        { "publish.example.org" + key, "publish.example.org", 0, true },
        { "PUBLISH.example.org" + key, "publish.example.org", 0, true },
        { "other.example,publish.example.org" + key, "publish.example.org", 0, true },
        { "[publish.example.org]:2222" + key, "publish.example.org", 2222, true },
        { "[publish.example.org]:2222" + key, "publish.example.org", 0, false },
        { "publish.example.org" + key, "publish.example.org", 2222, true },
        { "*.example.org" + key, "publish.example.org", 0, true },
        { "*.example.org,!publish.example.org" + key, "publish.example.org", 0, false },
        { hashed("publish.example.org") + key, "publish.example.org", 0, true },
        { hashed("[127.0.0.1]:2222") + key, "127.0.0.1", 2222, true },
        { hashed("other.example.org") + key, "publish.example.org", 0, false },
        { "# publish.example.org" + key, "publish.example.org", 0, false },
        { "@revoked publish.example.org" + key, "publish.example.org", 0, false },
        { "publish.example.org\n", "publish.example.org", 0, false },
        { "other.example.org" + key, "publish.example.org", 0, false },
        { "", "publish.example.org", 0, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasKey(c.lines, c.host, c.port), c.found) << c.lines.toStdString() << " for " << c.host << ":" << c.port;
    EXPECT_FALSE(publishing::knownHostsHasKey(dir.filePath("missing"), "publish.example.org", 0));
}

} // namespace
