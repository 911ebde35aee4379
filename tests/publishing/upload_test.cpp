// The publish-file upload against a real SFTP peer: the file arrives byte for byte and replaces an
// earlier one whole, over one connection; a broken upload leaves the earlier file as it was, says why and
// takes its temporary file away, or says what it could not set right, which the next upload settles
// first, on servers whose rename refuses to replace a file and on those whose rename replaces it alike;
// anything but a file under the upload's names stops it before it writes; the server's key is trusted
// in every form OpenSSH gives it, of each of the server's key types; a wrong password, an unknown or
// changed host key, or a known-hosts setting that names no file stops the transfer with its cause; silent, stalling and
// trickling servers end at their time-outs while the event loop keeps turning; an abort ends the upload at once and its
// clean-up goes on beside, as it does when the program quits (on a termination signal too). What a name holds is asked
// of that name alone: a folder the server does not let be listed, dot-files hidden from listings and any number of
// other entries change nothing of what the upload sends; each upload's side names are its own and recorded before they
// are made, and two uploads of one address overlapping leave a whole file of one of them, with the other saying so. The
// program's end stops a publish file's build within its bound.
#include "peer_process.h"
#include "upload_setup.h"
#include "support/cases.h"
#include "support/test_support.h"

#include "core/publishing/publish_file.h"
#include "core/upload/host_key_check.h"
#include "core/upload/known_hosts_file.h"
#include "core/upload/publish_upload.h"
#include "core/upload/sftp_session.h"
#include "core/upload/side_names.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <memory>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vector>

using publishing::UploadOutcome;
using testing_support::LoopGapMeter;
using testing_support::PeerProcess;

namespace {

struct Outcome {
    bool done = false;
    QString cause;
    UploadOutcome left = UploadOutcome::Published;
    // Where the report says the earlier file lies instead of under its name.
    QString keptAs;
    qint64 ms = 0;
    qint64 worstPauseMs = 0;
};

void configureWithData(publishing::uploadCURL& upload, const publishing::Settings& settings, const QString& fileName,
    const std::string& data)
{
    upload.configure(settings, fileName, QByteArray::fromStdString(data));
}

// An editor database's table of side names in a file of its own, as the editor keeps it.
class RecordedNames {
public:
    RecordedNames()
        : db(dir.filePath("editor_database.db").toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)
        , store(std::make_shared<publishing::SideNameStore>(db))
    {
        publishing::createSideNamesTable(db);
    }
    // The names recorded for the file in the upload folder of the peer on `port`.
    QStringList names(int port, const QString& fileName)
    {
        QStringList found;
        for (const publishing::SideName& name : store->recorded(QString("127.0.0.1:%1/upload/").arg(port), fileName))
            found.append(name.name);
        return found;
    }

    QTemporaryDir dir;
    SQLite::Database db;
    std::shared_ptr<publishing::SideNameStore> store;
};

// Notes the upload's report in `outcome`.
void noteOutcome(publishing::uploadCURL& upload, Outcome& outcome)
{
    QObject::connect(&upload, &publishing::uploadCURL::finished, [&outcome](const publishing::UploadReport& report) {
        outcome.done = true;
        outcome.cause = report.cause;
        outcome.left = report.outcome;
        outcome.keptAs = report.earlierKeptAs;
    });
}

// Runs one upload to its end on the event loop, keeping its names in `store` when one is given.
Outcome runUpload(const publishing::Settings& settings, const QString& fileName, const std::string& data,
    const std::shared_ptr<publishing::SideNameStore>& store = nullptr)
{
    publishing::uploadCURL upload;
    configureWithData(upload, settings, fileName, data);
    if (store)
        upload.keepSideNamesIn(store);
    Outcome outcome;
    noteOutcome(upload, outcome);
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
    return testing_support::sftpPeerSettings(peer.port(), peer.folder());
}

const QStringList account { "--user", "kestrow", "--password", "Harbor-pass!472" };

// Every file of the peer's upload folder, hidden ones too.
QStringList uploadFolder(const PeerProcess& peer)
{
    return QDir(peer.file("root/upload")).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Writes a file into the peer's upload folder, as an earlier upload (or a crash) left it.
void placeFile(const PeerProcess& peer, const QString& name, const QByteArray& content)
{
    QFile file(peer.file("root/upload/" + name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The operations the peer took, one a line ("login", "rename a b", ...).
QStringList operations(const PeerProcess& peer)
{
    return QString::fromUtf8(peer.readFile("operations.log")).split('\n', Qt::SkipEmptyParts);
}

// How the server's plain rename meets a file under the new name: OpenSSH refuses it, other servers
// replace the file. The upload's endings are run against both.
enum class Rename { Refuses, Replaces };
const Rename renameModes[] = { Rename::Refuses, Rename::Replaces };

QStringList renameArguments(Rename mode)
{
    return mode == Rename::Replaces ? QStringList { "--rename-replaces" } : QStringList();
}

std::string modeName(Rename mode)
{
    return mode == Rename::Replaces ? "rename_replaces" : "rename_refuses";
}

// A case's name with the rename mode it runs against, for a test that takes both from a tuple.
template <class Case>
std::string caseAndModeName(const ::testing::TestParamInfo<std::tuple<Case, Rename>>& info)
{
    return QString(std::get<0>(info.param).what).replace(' ', '_').replace('-', '_').replace('\'', '_').toStdString()
        + "_" + modeName(std::get<1>(info.param));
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
    ASSERT_EQ(runUpload(settings, "sv_dataset_a b+c@example.org.json", first).left, UploadOutcome::Published);
    EXPECT_EQ(uploaded("sv_dataset_a b+c@example.org.json"), QByteArray::fromStdString(first));

    // A shorter file over a longer one: replaced, not appended or left with a tail.
    const Outcome second = runUpload(settings, "sv_dataset_a b+c@example.org.json", "{}");
    ASSERT_EQ(second.left, UploadOutcome::Published);
    EXPECT_TRUE(second.cause.isEmpty());
    EXPECT_EQ(uploaded("sv_dataset_a b+c@example.org.json"), "{}");
    // Each upload's steps (settle, upload, move aside, place, drop) share one connection.
    EXPECT_EQ(operations(peer).count("login"), 2);

    // A name with percent signs arrives as written, not decoded; quotes and blanks likewise.
    ASSERT_EQ(runUpload(settings, "dataset%41.json", "{}").left, UploadOutcome::Published);
    ASSERT_EQ(runUpload(settings, "sv_dataset_\"jo x\"@example.org.json", "{}").left, UploadOutcome::Published);
    // Nothing but the files themselves is left: no temporary file of the uploads.
    EXPECT_EQ(uploadFolder(peer),
        QStringList(
            { "dataset%41.json", "sv_dataset_\"jo x\"@example.org.json", "sv_dataset_a b+c@example.org.json" }));
}

// How an upload breaks off with the earlier file back in place: the peer's arguments, whether an earlier
// file of the name lies there, the cause the user is told, and limits of the case's own.
struct Broken {
    const char* what;
    QStringList arguments;
    bool earlierFile;
    const char* cause;
    void (*limits)(publishing::Settings&) = nullptr;
    // The server answered every step: the earlier file comes back over the upload's own connection.
    bool oneConnection = false;
    // An older copy of the earlier file lies aside, as a drop that failed leaves it.
    bool olderCopyAside = false;
};

void PrintTo(const Broken& c, std::ostream* out)
{
    *out << c.what;
}

const char* const publishName = "sv_dataset_jo@example.org.json";
// The names of one upload's own temporary file and of the earlier file moved aside, as the peer's options
// take them; and the fixed names of earlier versions.
const char* const temporaryFiles = ".sv_dataset_jo@example.org.json.*.part";
const char* const asideFiles = ".sv_dataset_jo@example.org.json.*.previous";
const char* const temporaryFile = ".sv_dataset_jo@example.org.json.part";
const char* const asideFile = ".sv_dataset_jo@example.org.json.previous";
// What an earlier upload left under the file's name, and what one before it left.
const QByteArray earlier = R"({"tblPlayers":[{"ID":1,"firstName":"Earlier"}]})";
const QByteArray older = R"({"tblPlayers":[{"ID":1,"firstName":"Older"}]})";

// What one of the upload folder's names is to the upload of publishName.
enum class Role { File, Temporary, Aside, Other };
Role roleOf(const QString& name)
{
    static const QRegularExpression temporary(R"(^\.sv_dataset_jo@example\.org\.json\.[0-9a-f]{16}\.part$)");
    static const QRegularExpression aside(R"(^\.sv_dataset_jo@example\.org\.json\.[0-9a-f]{16}\.previous$)");
    return name == publishName             ? Role::File
        : temporary.match(name).hasMatch() ? Role::Temporary
        : aside.match(name).hasMatch()     ? Role::Aside
                                           : Role::Other;
}

// The upload folder's names of one role.
QStringList named(const QStringList& names, Role role)
{
    QStringList found;
    for (const QString& name : names)
        if (roleOf(name) == role)
            found.append(name);
    return found;
}

// The peer's operation of each kind on the upload's names, as operations.log shows it.
QString renamed(const QString& from, const QString& to)
{
    return QString("rename ") + from + " " + to;
}
QString removed(const QString& name)
{
    return QString("remove ") + name;
}

const Broken brokenUploads[] = {
    { "disk full over an earlier file", { "--disk-full-after", "65536" }, true, "The server's disk is full" },
    { "disk full for a new file", { "--disk-full-after", "65536" }, false, "The server's disk is full" },
    { "connection reset", { "--reset-after", "65536" }, true, "The connection to the server was reset" },
    // The server's SFTP process ends mid-write while the connection stays: said at once, not at a time-out.
    { "SFTP process gone mid-write", { "--end-sftp-after", "65536" }, true, "The server closed the connection" },
    // The server's SFTP process ends as it starts: said at once too, not at the connect time-out.
    { "SFTP process gone at its start", { "--end-sftp-at-start" }, true, "The server closed the connection" },
    // The earlier file stays, so the whole new one cannot take its name.
    { "earlier file cannot be moved aside", { "--refuse-rename", publishName }, true,
        "The server did not let the earlier file make way for the new one", nullptr, true },
    { "uploaded file cannot take its name", { "--refuse-rename", temporaryFiles }, true,
        "The server did not let the uploaded file take its name", nullptr, true },
    // Cut with the earlier file moved aside: a new connection puts it back.
    { "cut after the move aside", { "--drop-after-rename", publishName }, true, "The server closed the connection" },
    { "whole-upload time-out while the new file takes its name", { "--hold-rename", temporaryFiles }, true,
        "The server did not answer in time", [](publishing::Settings& s) { s.sftpTimeoutSeconds = 2; } },
    // A look that gets no answer says nothing of what is there: nothing is written.
    { "cut while a name is looked at", { "--drop-at-look" }, true, "The server closed the connection" },
    // An older copy an earlier version left aside goes, and is never put over the earlier file.
    { "disk full with an older copy aside", { "--disk-full-after", "65536" }, true, "The server's disk is full",
        nullptr, false, true },
    // A folder the account may write but not list, on a server that hides dot-files from listings.
    { "disk full in a folder that may not be listed",
        { "--disk-full-after", "65536", "--refuse-listing", "--hide-dot-files" }, true, "The server's disk is full" },
};

class BrokenUpload : public ::testing::TestWithParam<std::tuple<Broken, Rename>> { };

// The earlier file stays byte for byte, or is put back so (a new name gets no file at all), the temporary
// file is taken away again, and the cause is the server's, not "Error in the SSH layer".
TEST_P(BrokenUpload, LeavesTheEarlierFileAsItWasAndNothingElse)
{
    const auto& [c, mode] = GetParam();
    PeerProcess peer("sftp_peer.py", account + c.arguments + renameArguments(mode));
    if (c.earlierFile)
        placeFile(peer, publishName, earlier);
    if (c.olderCopyAside)
        placeFile(peer, asideFile, older);
    publishing::Settings settings = peerSettings(peer);
    if (c.limits)
        c.limits(settings);
    const Outcome outcome = runUpload(settings, publishName, std::string(256 * 1024, 'n'));
    EXPECT_EQ(outcome.cause.toStdString(), c.cause);
    EXPECT_EQ(outcome.left, UploadOutcome::NotPublished);
    EXPECT_EQ(uploadFolder(peer), c.earlierFile ? QStringList { publishName } : QStringList());
    if (c.earlierFile) {
        EXPECT_TRUE(peer.readFile(QString("root/upload/") + publishName) == earlier) << "the earlier file changed";
    }
    if (c.oneConnection) {
        EXPECT_EQ(operations(peer).count("login"), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, BrokenUpload,
    ::testing::Combine(::testing::ValuesIn(brokenUploads), ::testing::ValuesIn(renameModes)), caseAndModeName<Broken>);

// An upload broken where the clean-up cannot put everything back: what it says is left under the name,
// the files it leaves and, where the server lets it, how the next upload settles them before anything
// else and publishes.
struct Unsettled {
    const char* what;
    QStringList arguments;
    bool earlierFile;
    UploadOutcome left;
    // Each file left, by its role, with whether it holds the new file (else the earlier one).
    QList<QPair<Role, bool>> files;
    bool nextUploadSettles;
    // What the next upload does first once logged in: it settles what was left (named by its role), or
    // has nothing to settle and opens its own temporary file.
    enum class First { None, PutBack, DropAside, Opens } nextFirstStep = First::None;
};

void PrintTo(const Unsettled& c, std::ostream* out)
{
    *out << c.what;
}

const Unsettled unsettledUploads[] = {
    // The server moved the earlier file aside and cut the connection; it refuses the clean-up's login.
    { "cut after the move aside and clean-up refused", { "--drop-after-rename", publishName, "--refuse-login", "2" },
        true, UploadOutcome::EarlierMaybeAside, { { Role::Temporary, true }, { Role::Aside, false } }, true,
        Unsettled::First::PutBack },
    // The same where the folder may not be listed and dot-files are hidden from listings: the names
    // recorded before they were made lead the next upload to them.
    { "cut after the move aside and clean-up refused where dot-files are hidden",
        { "--drop-after-rename", publishName, "--refuse-login", "2", "--hide-dot-files", "--refuse-listing" }, true,
        UploadOutcome::EarlierMaybeAside, { { Role::Temporary, true }, { Role::Aside, false } }, true,
        Unsettled::First::PutBack },
    // The new file took its name and the answer was lost: the clean-up finds this upload's file under the
    // name, and drops the earlier file rather than put it back over the new one.
    { "answer to the place lost", { "--drop-after-rename", temporaryFiles }, true, UploadOutcome::NewFileNotRegistered,
        { { Role::File, true } }, true, Unsettled::First::Opens },
    { "answer to the first publication's place lost", { "--drop-after-rename", temporaryFiles }, false,
        UploadOutcome::NewFileNotRegistered, { { Role::File, true } }, true, Unsettled::First::Opens },
    // Nothing could be checked: the new file may hold the name, and nothing is put back over it.
    { "answer to the place lost and clean-up refused", { "--drop-after-rename", temporaryFiles, "--refuse-login", "2" },
        true, UploadOutcome::NewFileMaybePlaced, { { Role::File, true }, { Role::Aside, false } }, true,
        Unsettled::First::DropAside },
    // The clean-up finds the new file in place, and the server refuses to let the earlier one go.
    { "answer to the place lost and the earlier file not dropped",
        { "--drop-after-rename", temporaryFiles, "--refuse-remove", asideFiles }, true,
        UploadOutcome::NewFileNotRegistered, { { Role::File, true }, { Role::Aside, false } }, false },
    // The server refuses the new file its name, and the earlier one its way back.
    { "earlier file cannot be put back", { "--refuse-rename", temporaryFiles, "--refuse-rename", asideFiles }, true,
        UploadOutcome::EarlierAside, { { Role::Aside, false } }, false },
};

class UnsettledUpload : public ::testing::TestWithParam<std::tuple<Unsettled, Rename>> { };

TEST_P(UnsettledUpload, SaysWhatIsLeftAndTheNextUploadSettlesItFirst)
{
    const auto& [c, mode] = GetParam();
    PeerProcess peer("sftp_peer.py", account + c.arguments + renameArguments(mode));
    RecordedNames records;
    const std::string data(256 * 1024, 'n');
    if (c.earlierFile)
        placeFile(peer, publishName, earlier);
    const Outcome outcome = runUpload(peerSettings(peer), publishName, data, records.store);
    EXPECT_EQ(outcome.left, c.left);
    const QStringList left = uploadFolder(peer);
    // Where the earlier file lies, when not under its name, is the copy aside the upload left.
    const bool earlierAside = c.left == UploadOutcome::EarlierAside || c.left == UploadOutcome::EarlierMaybeAside;
    EXPECT_EQ(outcome.keptAs, earlierAside ? named(left, Role::Aside).value(0) : QString());
    QList<Role> roles;
    for (const QString& name : left)
        roles.append(roleOf(name));
    QList<Role> expected;
    for (const auto& [role, isNew] : c.files) {
        expected.append(role);
        const QStringList files = named(left, role);
        ASSERT_EQ(files.size(), 1) << left.join(", ").toStdString();
        EXPECT_TRUE(peer.readFile("root/upload/" + files[0]) == (isNew ? QByteArray::fromStdString(data) : earlier))
            << files[0].toStdString() << " does not hold the " << (isNew ? "new" : "earlier") << " file";
    }
    std::sort(roles.begin(), roles.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(roles, expected) << left.join(", ").toStdString();
    // Every side name left is one the editor database holds.
    for (const QString& name : left) {
        if (roleOf(name) != Role::File) {
            EXPECT_TRUE(records.names(peer.port(), publishName).contains(name)) << name.toStdString();
        }
    }
    if (!c.nextUploadSettles)
        return;

    const int before = operations(peer).size();
    const Outcome next = runUpload(peerSettings(peer), publishName, "{}", records.store);
    EXPECT_EQ(next.left, UploadOutcome::Published) << next.cause.toStdString();
    EXPECT_EQ(uploadFolder(peer), QStringList { publishName });
    EXPECT_EQ(peer.readFile(QString("root/upload/") + publishName), "{}");
    // Settled, the names are no longer recorded.
    EXPECT_EQ(records.names(peer.port(), publishName), QStringList());
    // Logged in, what the earlier upload left is settled first.
    const QStringList steps = operations(peer).mid(before);
    ASSERT_GE(steps.size(), 2);
    EXPECT_EQ(steps[0], "login");
    const QStringList asides = named(left, Role::Aside);
    switch (c.nextFirstStep) {
    case Unsettled::First::PutBack:
        EXPECT_EQ(steps[1], renamed(asides.value(0), publishName));
        break;
    case Unsettled::First::DropAside:
        EXPECT_EQ(steps[1], removed(asides.value(0)));
        break;
    case Unsettled::First::Opens:
        EXPECT_TRUE(steps[1].startsWith("open ") && roleOf(steps[1].mid(5)) == Role::Temporary)
            << steps[1].toStdString();
        break;
    case Unsettled::First::None:
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, UnsettledUpload,
    ::testing::Combine(::testing::ValuesIn(unsettledUploads), ::testing::ValuesIn(renameModes)),
    caseAndModeName<Unsettled>);

// True while a connection of this process to the peer on `port` waits for the peer's answer to its
// handshake (SYN_SENT in the kernel's table).
bool connectPending(int port)
{
    QFile table("/proc/self/net/tcp");
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray peer = ":" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[2].endsWith(peer) && fields[3] == "02")
            return true;
    }
    return false;
}

// Waits for `condition`, looking every tenth of a second: each look reads the kernel's table of
// connections, which costs processor time of its own.
bool waitLookingCalmly(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(100);
    }
    return true;
}

// The processor time the process has used so far.
std::chrono::nanoseconds processorTime()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A clean-up that reaches the server anew waits for the connection quietly: a let-go that comes meanwhile
// (the dialog closed) is taken once, and the wait does not turn on it until the connection's limit.
TEST(UploadCleanUp, WaitsForANewConnectionWithoutTurningIdly)
{
    PeerProcess peer("sftp_peer.py",
        account + QStringList { "--drop-after-rename", publishName, "--hold-connects-after-drop" });
    placeFile(peer, publishName, earlier);
    publishing::Settings settings = peerSettings(peer);
    // The clean-up's limit: this and five seconds more.
    settings.sftpConnectTimeoutSeconds = 3;
    auto upload = std::make_unique<publishing::uploadCURL>();
    configureWithData(*upload, settings, publishName, std::string(64 * 1024, 'n'));
    upload->start();
    // Cut after the move aside, the clean-up connects anew, and the server leaves it pending.
    ASSERT_TRUE(waitLookingCalmly([&] { return connectPending(peer.port()); }, 30000));
    const auto cpuBefore = processorTime();
    QElapsedTimer clock;
    clock.start();
    upload->abort();
    upload.reset();
    ASSERT_TRUE(waitLookingCalmly([&] { return !connectPending(peer.port()); }, 60000));
    const auto wall = std::chrono::milliseconds(clock.elapsed());
    const auto cpu = std::chrono::duration_cast<std::chrono::milliseconds>(processorTime() - cpuBefore);
    std::cout << "the clean-up's connect waited " << wall.count() << " ms, using " << cpu.count()
              << " ms of processor time\n";
    EXPECT_LT(cpu * 4, wall);
}

// What a crash or a network that stayed cut left of an earlier upload of the file is settled by the next
// one before anything else, under the names the editor database recorded and under the fixed names of
// earlier versions: the file moved aside comes back where the name is free, and is dropped where a whole
// file holds it; a stale temporary file goes, even one the account cannot write. Another dataset's upload
// under way is left alone.
TEST(UploadAfterACrash, SettlesWhatTheEarlierUploadLeftFirst)
{
    const QByteArray stale(300 * 1024, 's');
    const QString other = ".sv_dataset_other@example.org.json.part";
    const QString recordedAside = ".sv_dataset_jo@example.org.json.0123456789abcdef.previous";
    const QString recordedTemporary = ".sv_dataset_jo@example.org.json.fedcba9876543210.part";
    using Kind = publishing::SideName::Kind;
    struct Case {
        const char* what;
        QList<QPair<QString, QByteArray>> left;
        QString firstStep;
        QStringList arguments = {};
        std::vector<publishing::SideName> recorded = {};
    };
    const Case cases[] = {
        { "moved aside", { { asideFile, earlier } }, renamed(asideFile, publishName) },
        { "moved aside, new file in place", { { publishName, "{\"new\":1}" }, { asideFile, earlier } },
            removed(asideFile) },
        { "temporary file", { { publishName, earlier }, { temporaryFile, stale } }, removed(temporaryFile) },
        { "moved aside, temporary file", { { temporaryFile, stale }, { asideFile, earlier } },
            renamed(asideFile, publishName) },
        { "temporary file the account cannot write", { { publishName, earlier }, { temporaryFile, stale } },
            removed(temporaryFile), { "--read-only", temporaryFile } },
        // Found by the names recorded for them, in a folder that hides them and may not be listed.
        { "recorded names, moved aside and temporary file",
            { { recordedTemporary, stale }, { recordedAside, earlier } }, renamed(recordedAside, publishName),
            { "--hide-dot-files", "--refuse-listing" },
            { { recordedTemporary, Kind::Temporary }, { recordedAside, Kind::Aside } } },
        { "recorded names, new file in place", { { publishName, "{\"new\":1}" }, { recordedAside, earlier } },
            removed(recordedAside), { "--hide-dot-files", "--refuse-listing" }, { { recordedAside, Kind::Aside } } },
    };
    for (const Rename mode : renameModes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + modeName(mode));
            PeerProcess peer("sftp_peer.py", account + c.arguments + renameArguments(mode));
            for (const auto& [name, content] : c.left)
                placeFile(peer, name, content);
            placeFile(peer, other, "{");
            RecordedNames records;
            records.store->record(QString("127.0.0.1:%1/upload/").arg(peer.port()), publishName, c.recorded);
            const Outcome outcome = runUpload(peerSettings(peer), publishName, "{}", records.store);
            EXPECT_EQ(outcome.left, UploadOutcome::Published) << outcome.cause.toStdString();
            EXPECT_EQ(records.names(peer.port(), publishName), QStringList());
            EXPECT_EQ(uploadFolder(peer), QStringList({ other, publishName }));
            EXPECT_EQ(peer.readFile(QString("root/upload/") + publishName), "{}");
            EXPECT_EQ(peer.readFile("root/upload/" + other), "{");
            const QStringList steps = operations(peer);
            ASSERT_GE(steps.size(), 2);
            EXPECT_EQ(steps[1], c.firstStep);
        }
    }
}

// Only a regular file is one of the upload's own: a folder, a link or the like under the file's name, its
// name aside or its temporary name stops the upload before it writes anything, and the cause names it;
// so does an older copy aside that the server does not let go, or an earlier file aside that it does not
// let back under its name, which the report says lies under that copy's name. What the folder holds
// stays as it was.
TEST(UploadBesideSomethingElse, StopsBeforeWritingAndSaysWhy)
{
    enum class Kind { File, Folder, Link };
    struct Case {
        const char* what;
        QList<QPair<QString, Kind>> left;
        UploadOutcome outcome;
        QString cause;
        QStringList arguments = {};
        // Where the earlier file lies instead of under its name, after a put-back the server refused.
        const char* keptAs = nullptr;
    };
    const auto holds = [](const char* what, const char* name) {
        return QString("The server's upload folder holds %1 named “%2”, not a file of this dataset").arg(what, name);
    };
    const Case cases[] = {
        { "folder under the file's name", { { publishName, Kind::Folder } }, UploadOutcome::NameInTheWay,
            holds("a folder", publishName) },
        { "folder aside", { { publishName, Kind::File }, { asideFile, Kind::Folder } }, UploadOutcome::NameInTheWay,
            holds("a folder", asideFile) },
        { "folder aside, no file under the name", { { asideFile, Kind::Folder } }, UploadOutcome::NameInTheWay,
            holds("a folder", asideFile) },
        { "link under the file's name", { { publishName, Kind::Link } }, UploadOutcome::NameInTheWay,
            holds("a link", publishName) },
        { "folder under the temporary name", { { temporaryFile, Kind::Folder } }, UploadOutcome::NameInTheWay,
            holds("a folder", temporaryFile) },
        { "older copy aside the server keeps", { { publishName, Kind::File }, { asideFile, Kind::File } },
            UploadOutcome::NotPublished, "The server did not let an old copy of the earlier file be removed",
            { "--refuse-remove", asideFile } },
        { "earlier file aside the server does not let back", { { asideFile, Kind::File } }, UploadOutcome::EarlierAside,
            "The server did not let the earlier file back under its name", { "--refuse-rename", asideFile },
            asideFile },
    };
    for (const Rename mode : renameModes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + modeName(mode));
            PeerProcess peer("sftp_peer.py", account + c.arguments + renameArguments(mode));
            placeFile(peer, "elsewhere.json", earlier);
            for (const auto& [name, kind] : c.left) {
                const QString path = peer.file("root/upload/" + name);
                if (kind == Kind::File)
                    placeFile(peer, name, earlier);
                else if (kind == Kind::Folder)
                    ASSERT_TRUE(QDir().mkpath(path + "/inside"));
                else
                    ASSERT_TRUE(QFile::link("elsewhere.json", path));
            }
            const auto folder = [&] {
                return QDir(peer.file("root/upload"))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            };
            const QStringList before = folder();
            const Outcome outcome = runUpload(peerSettings(peer), publishName, "{}");
            EXPECT_EQ(outcome.left, c.outcome);
            EXPECT_EQ(outcome.cause, c.cause);
            EXPECT_EQ(outcome.keptAs, c.keptAs ? QString(c.keptAs) : QString());
            EXPECT_EQ(folder(), before);
            for (const auto& [name, kind] : c.left) {
                if (kind == Kind::File) {
                    EXPECT_EQ(peer.readFile("root/upload/" + name), earlier) << name.toStdString();
                } else if (kind == Kind::Folder) {
                    EXPECT_TRUE(QFileInfo::exists(peer.file("root/upload/" + name + "/inside"))) << name.toStdString();
                }
            }
            EXPECT_EQ(peer.readFile("root/upload/elsewhere.json"), earlier);
            // Nothing was opened to be written, nor renamed but a put-back that was refused.
            for (const QString& step : operations(peer))
                EXPECT_TRUE(step == "login" || step.startsWith("remove ")
                    || (c.keptAs && step == renamed(c.keptAs, publishName)))
                    << step.toStdString();
        }
    }
}

// The operations and looks the peer took, with each upload's own random names written as their roles,
// so that two runs compare.
QStringList requestsOf(const PeerProcess& peer)
{
    QStringList lines = operations(peer)
        + QString::fromUtf8(peer.readFile("looks.log")).split('\n', Qt::SkipEmptyParts);
    static const QRegularExpression own(R"(\.sv_dataset_jo@example\.org\.json\.[0-9a-f]{16}\.(part|previous))");
    for (QString& line : lines)
        line.replace(own, "<own .\\1>");
    return lines;
}

// What a name holds is asked of that name alone: a Publish into a folder the server does not let be
// listed, that hides dot-files and holds fifty other entries (names ending in the file's name, a folder
// and a link among them, and a stranger's side names) sends the very requests it sends into an empty
// folder, and leaves every other entry as it was.
TEST(UploadAmongOtherFiles, SendsTheSameRequestsAsIntoAnEmptyFolder)
{
    for (const Rename mode : renameModes) {
        SCOPED_TRACE(modeName(mode));
        const auto publishTwice = [&](PeerProcess& peer) {
            // The first publication, then one over it.
            EXPECT_EQ(runUpload(peerSettings(peer), publishName, "{\"first\":1}").left, UploadOutcome::Published);
            const Outcome second = runUpload(peerSettings(peer), publishName, std::string(100 * 1024, 's'));
            EXPECT_EQ(second.left, UploadOutcome::Published) << second.cause.toStdString();
            EXPECT_EQ(peer.readFile(QString("root/upload/") + publishName), QByteArray(100 * 1024, 's'));
        };
        PeerProcess empty("sftp_peer.py", account + renameArguments(mode));
        publishTwice(empty);
        EXPECT_EQ(uploadFolder(empty), QStringList { publishName });

        PeerProcess crowded("sftp_peer.py",
            account + renameArguments(mode) + QStringList { "--refuse-listing", "--hide-dot-files" });
        const QString folder = crowded.file("root/upload/");
        QStringList others { QString("copy of ") + publishName, QString("x ") + asideFile,
            QString("x ") + temporaryFile, QString(".") + publishName + ".1234.part" };
        for (int i = 0; i < 46; ++i)
            others.append(QString("sv_dataset_user%1@example.org.json").arg(i));
        for (const QString& name : others)
            placeFile(crowded, name, "other");
        ASSERT_TRUE(QDir().mkpath(folder + "old " + publishName + "/inside"));
        ASSERT_TRUE(QFile::link("sv_dataset_user0@example.org.json", folder + "y " + publishName));
        publishTwice(crowded);

        EXPECT_EQ(requestsOf(crowded), requestsOf(empty));
        EXPECT_FALSE(operations(crowded).join('\n').contains("opendir"));
        for (const QString& name : others)
            EXPECT_EQ(crowded.readFile("root/upload/" + name), "other") << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(folder + "old " + publishName + "/inside"));
        EXPECT_TRUE(QFileInfo(folder + "y " + publishName).isSymLink());
        EXPECT_EQ(uploadFolder(crowded).size(), others.size() + 2);
    }
}

// An upload's names are in the editor database before the server makes them, and gone from it once the
// upload has settled them.
TEST(UploadSideNames, AreRecordedBeforeTheyAreMadeAndForgottenOnceSettled)
{
    PeerProcess peer("sftp_peer.py", account + QStringList { "--hold-until", "go" });
    placeFile(peer, publishName, earlier);
    RecordedNames records;
    publishing::uploadCURL upload;
    configureWithData(upload, peerSettings(peer), publishName, std::string(200 * 1024, 'r'));
    upload.keepSideNamesIn(records.store);
    Outcome outcome;
    noteOutcome(upload, outcome);
    upload.start();
    ASSERT_TRUE(peer.waitForFile("held.log", "write"));
    // The server holds the temporary file's first write: both names were recorded before.
    const QStringList recorded = records.names(peer.port(), publishName);
    EXPECT_EQ(recorded.size(), 2);
    EXPECT_EQ(named(recorded, Role::Aside).size(), 1);
    const QStringList temporary = named(uploadFolder(peer), Role::Temporary);
    ASSERT_EQ(temporary.size(), 1);
    EXPECT_TRUE(recorded.contains(temporary[0]));

    QFile gate(peer.file("go"));
    ASSERT_TRUE(gate.open(QIODevice::WriteOnly));
    gate.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.done; }, 30000));
    EXPECT_EQ(outcome.left, UploadOutcome::Published);
    EXPECT_EQ(records.names(peer.port(), publishName), QStringList());
    EXPECT_EQ(uploadFolder(peer), QStringList { publishName });
}

// Two uploads of one address at once, as from two computers: the first is held by the server (while it
// writes, or once its file took the name) until the second has published. The name never holds a part
// of a file; the upload whose file does not hold the name after its rename says so and registers
// nothing; nothing is left aside.
struct Overlap {
    const char* what;
    QStringList arguments;
    bool earlierFile;
    // The first upload finds the second's file under the name, on a server whose rename refuses to
    // replace a file, and on one whose rename replaces it.
    bool findsTheOtherWhereRenameRefuses;
    bool findsTheOtherWhereRenameReplaces;
};

void PrintTo(const Overlap& c, std::ostream* out)
{
    *out << c.what;
}

const Overlap overlaps[] = {
    // Its rename meets the second's file: refused, or replacing it.
    { "first held while writing", { "--hold-until", "go" }, false, true, false },
    // It moves the second's file aside as the earlier one, and its own takes the name.
    { "first held while writing over an earlier file", { "--hold-until", "go" }, true, false, false },
    // Its file took the name, and the second's replaced it before the first could look.
    { "first held once placed", { "--hold-until", "go", "--hold-at", "placed" }, false, true, true },
    { "first held once placed over an earlier file", { "--hold-until", "go", "--hold-at", "placed" }, true, true,
        true },
};

class TwoUploadsOfOneAddress : public ::testing::TestWithParam<std::tuple<Overlap, Rename>> { };

TEST_P(TwoUploadsOfOneAddress, LeaveAWholeFileOfOneAndTheOtherSaysSo)
{
    const auto& [c, mode] = GetParam();
    PeerProcess peer("sftp_peer.py", account + c.arguments + renameArguments(mode));
    if (c.earlierFile)
        placeFile(peer, publishName, earlier);
    const std::string firstData(300 * 1024, '1');
    const std::string secondData(200 * 1024, '2');
    publishing::uploadCURL first;
    configureWithData(first, peerSettings(peer), publishName, firstData);
    Outcome firstOutcome;
    noteOutcome(first, firstOutcome);
    first.start();
    ASSERT_TRUE(peer.waitForFile("held.log", c.arguments.contains("placed") ? "placed" : "write"));
    // While the first is held, the name holds no part of a file.
    const QByteArray underTheName = peer.readFile(QString("root/upload/") + publishName);
    EXPECT_TRUE(
        underTheName.isEmpty() || underTheName == earlier || underTheName == QByteArray::fromStdString(firstData));

    const Outcome second = runUpload(peerSettings(peer), publishName, secondData);
    EXPECT_EQ(second.left, UploadOutcome::Published) << second.cause.toStdString();
    EXPECT_EQ(peer.readFile(QString("root/upload/") + publishName), QByteArray::fromStdString(secondData));
    QFile gate(peer.file("go"));
    ASSERT_TRUE(gate.open(QIODevice::WriteOnly));
    gate.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstOutcome.done; }, 30000));

    const bool findsTheOther = mode == Rename::Refuses ? c.findsTheOtherWhereRenameRefuses
                                                       : c.findsTheOtherWhereRenameReplaces;
    if (findsTheOther) {
        EXPECT_EQ(firstOutcome.left, UploadOutcome::AnotherUploadPlaced);
        EXPECT_EQ(firstOutcome.cause, "another upload of this address placed its file");
        EXPECT_EQ(peer.readFile(QString("root/upload/") + publishName), QByteArray::fromStdString(secondData));
    } else {
        EXPECT_EQ(firstOutcome.left, UploadOutcome::Published) << firstOutcome.cause.toStdString();
        EXPECT_EQ(peer.readFile(QString("root/upload/") + publishName), QByteArray::fromStdString(firstData));
    }
    EXPECT_EQ(uploadFolder(peer), QStringList { publishName });
}

INSTANTIATE_TEST_SUITE_P(Servers, TwoUploadsOfOneAddress,
    ::testing::Combine(::testing::ValuesIn(overlaps), ::testing::ValuesIn(renameModes)), caseAndModeName<Overlap>);

// A key of ssh-keygen -t ecdsa -b 384, of a type the peer does not hold.
const char* const nistp384Line
    = "ecdsa-sha2-nistp384 AAAAE2VjZHNhLXNoYTItbmlzdHAzODQAAAAIbmlzdHAzODQAAABhBGKsabiKlZ7zjn"
      "mDnbX266OBn0W1nSnY9/ztWdcBBHT7bG1YIShqpXb2zoUiWMpskzXyaZr6Q/YauzZBlqsHzx7gSHh194/dq1m"
      "J0SdecDh1S/OKoz92oLO0jcffZen8UQ==";

// Writes `text` into the peer's folder under `name`; its path.
QString writePeerFile(const PeerProcess& peer, const QString& name, const QByteArray& text)
{
    QFile file(peer.file(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    return file.fileName();
}

// The server, as OpenSSH's sshd, holds an Ed25519, an ECDSA and an RSA key: each is trusted as its line
// in the known-hosts file, hashed or not, or by its pinned fingerprint, though the server shows one key a
// connection; and the upload logs in once.
class TrustedHostKey
    : public ::testing::TestWithParam<std::pair<const char*, void (*)(publishing::Settings&, const PeerProcess&)>> { };

TEST_P(TrustedHostKey, LetsTheUploadIn)
{
    PeerProcess peer { "sftp_peer.py", account };
    publishing::Settings settings = peerSettings(peer);
    GetParam().second(settings, peer);
    const Outcome outcome = runUpload(settings, "trusted.json", "{}");
    EXPECT_EQ(outcome.left, UploadOutcome::Published) << outcome.cause.toStdString();
    EXPECT_EQ(peer.readFile("root/upload/trusted.json"), "{}");
    EXPECT_EQ(operations(peer).count("login"), 1);
}

INSTANTIATE_TEST_SUITE_P(Forms, TrustedHostKey,
    ::testing::Values(std::make_pair("Ed25519 line as ssh writes it",
                          [](publishing::Settings& s, const PeerProcess& p) {
                              s.sftpKnownHosts = p.file("known_hosts");
                          }),
        std::make_pair("hashed Ed25519 line as ssh writes it",
            [](publishing::Settings& s, const PeerProcess& p) { s.sftpKnownHosts = p.file("hashed_known_hosts"); }),
        std::make_pair("ECDSA line alone",
            [](publishing::Settings& s, const PeerProcess& p) { s.sftpKnownHosts = p.file("ecdsa_known_hosts"); }),
        std::make_pair("RSA line alone",
            [](publishing::Settings& s, const PeerProcess& p) { s.sftpKnownHosts = p.file("rsa_known_hosts"); }),
        std::make_pair("a line of each type",
            [](publishing::Settings& s, const PeerProcess& p) {
                s.sftpKnownHosts = writePeerFile(p, "all_known_hosts",
                    p.readFile("rsa_known_hosts") + p.readFile("ecdsa_known_hosts") + p.readFile("known_hosts"));
            }),
        // Where no line of the port is of the key's type, the bare name's lines stand in for it.
        std::make_pair("bare name's Ed25519 line beside the port's of a type the server lacks",
            [](publishing::Settings& s, const PeerProcess& p) {
                const QByteArray line = p.readFile("known_hosts");
                s.sftpKnownHosts = writePeerFile(p, "mixed_known_hosts",
                    QStringLiteral("[127.0.0.1]:%1 %2\n").arg(p.port()).arg(nistp384Line).toUtf8() + "127.0.0.1"
                        + line.mid(line.indexOf(' ')));
            }),
        std::make_pair("Ed25519 fingerprint pinned",
            [](publishing::Settings& s, const PeerProcess& p) {
                s.sftpKnownHosts = p.file("missing_known_hosts");
                s.sftpHostKeySha256 = QString::fromLatin1(p.readFile("host_key_sha256"));
            }),
        std::make_pair("ECDSA fingerprint pinned as ssh keygen shows it",
            [](publishing::Settings& s, const PeerProcess& p) {
                s.sftpKnownHosts = p.file("missing_known_hosts");
                s.sftpHostKeySha256 = "SHA256:" + QString::fromLatin1(p.readFile("ecdsa_host_key_sha256"));
            }),
        std::make_pair("RSA fingerprint pinned",
            [](publishing::Settings& s, const PeerProcess& p) {
                s.sftpHostKeySha256 = QString::fromLatin1(p.readFile("rsa_host_key_sha256"));
            })),
    [](const auto& info) { return testing_support::caseName(info.param.first); });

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
        // The Ed25519 line names another key, though the ECDSA one is right: ssh says the same.
        { "changed host key beside the right one of another type",
            [](publishing::Settings& s, const PeerProcess& p) {
                s.sftpKnownHosts = writePeerFile(p, "changed_known_hosts",
                    p.readFile("ecdsa_known_hosts") + p.readFile("other_known_hosts"));
            },
            "The server's host key has changed since it was last trusted" },
        { "unknown host",
            [](publishing::Settings& s, const PeerProcess& p) { s.sftpKnownHosts = p.file("no_such_file"); },
            "The server's host key is not known" },
        // A key of a type the server does not hold is no change of its keys.
        { "only a key of a type the server lacks",
            [](publishing::Settings& s, const PeerProcess& p) {
                s.sftpKnownHosts = writePeerFile(p, "nistp384_known_hosts",
                    QStringLiteral("[127.0.0.1]:%1 %2\n").arg(p.port()).arg(nistp384Line).toUtf8());
            },
            "The server's host key is not known" },
        // The upload reads the file as the dialog's check does: never a named pipe or a folder.
        { "known-hosts setting naming a named pipe",
            [](publishing::Settings& s, const PeerProcess& p) {
                s.sftpKnownHosts = p.file("pipe");
                ASSERT_EQ(::mkfifo(QFile::encodeName(s.sftpKnownHosts).constData(), 0600), 0);
            },
            "The known-hosts file “%1” is a named pipe, not a file" },
        { "known-hosts setting naming a folder",
            [](publishing::Settings& s, const PeerProcess& p) { s.sftpKnownHosts = p.file("root"); },
            "The known-hosts file “%1” is a folder, not a file" },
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
        EXPECT_EQ(outcome.left, UploadOutcome::NotPublished) << c.what;
        EXPECT_EQ(outcome.cause, QString::fromUtf8(c.cause).replace("%1", spoiled.sftpKnownHosts)) << c.what;
        EXPECT_FALSE(outcome.cause.contains("Harbor-pass")) << c.what;
        EXPECT_FALSE(QFile::exists(peer.file("root/upload/refused.json"))) << c.what;
    }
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
    EXPECT_EQ(outcome.left, UploadOutcome::NotPublished);
    EXPECT_EQ(outcome.cause.toStdString(), "The server did not answer in time");
    EXPECT_GE(outcome.ms, c.expectedMs - 100);
    EXPECT_LT(outcome.ms, c.expectedMs + 2000);
    EXPECT_LT(outcome.worstPauseMs, testing_support::longestPauseMs);
    if (c.heldStep) {
        EXPECT_TRUE(peer.readFile("held.log").contains(c.heldStep));
    }
    // Reported once its temporary file is gone.
    EXPECT_EQ(uploadFolder(peer), QStringList());
    std::cout << c.what << ": ended after " << outcome.ms << " ms, longest event-loop pause " << outcome.worstPauseMs
              << " ms\n";
}

TEST_P(SlowUpload, AbortEndsItAtOnceAndReportsNothing)
{
    const Slow& c = GetParam();
    PeerProcess peer(c.script, c.arguments);
    auto upload = std::make_unique<publishing::uploadCURL>();
    publishing::Settings settings = peerSettings(peer);
    configureWithData(*upload, settings, "aborted.json", std::string(c.bytes, 'x'));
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
    // The temporary file is taken away beside, with nobody waiting for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return uploadFolder(peer).isEmpty(); }, 30000))
        << uploadFolder(peer).join(", ").toStdString();
    EXPECT_EQ(reports, 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, SlowUpload, ::testing::ValuesIn(slowServers), slowName);

// How the program comes to its end with the upload under way: returning from main as Exit Editor makes it
// return, or a termination signal sent to it once it waits in its event loop.
struct Quitting {
    const char* name;
    // Sent in this order; none: the program returns from main.
    std::vector<int> sent;
    // Started as nohup starts a program: with SIGHUP ignored.
    bool hangupIgnored = false;
};

void PrintTo(const Quitting& c, std::ostream* out)
{
    *out << c.name;
}

const Quitting quittings[] = {
    { "returning from main", {} },
    { "SIGTERM", { SIGTERM } },
    { "SIGHUP", { SIGHUP } },
    { "SIGINT", { SIGINT } },
    // A session's stop sends both at once.
    { "SIGTERM and SIGHUP", { SIGTERM, SIGHUP } },
    { "SIGHUP ignored, then SIGTERM", { SIGHUP, SIGTERM }, true },
};

class UploadWhenTheProgramQuits : public ::testing::TestWithParam<Quitting> { };

// What a child program that quits with its work under way did: its output, and the exit statuses its
// ending may give (0 for returning from main, 128 + the number of a signal that ended it).
struct QuitRun {
    QByteArray output;
    std::vector<int> statuses { 0 };
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
};

// Starts `program` with `arguments` ("on-signal" added when the case sends signals), sends the case's
// signals once the child says it waits for one with `underWay`, and waits for its end.
void runQuittingChild(const Quitting& c, const char* program, QStringList arguments, const char* underWay, QuitRun& run)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The signals as a desktop session leaves them to the programs it starts, whatever this test got.
    const bool hangupIgnored = c.hangupIgnored;
    child.setChildProcessModifier([hangupIgnored] {
        for (const int number : { SIGTERM, SIGHUP, SIGINT })
            ::signal(number, number == SIGHUP && hangupIgnored ? SIG_IGN : SIG_DFL);
    });
    if (!c.sent.empty())
        arguments << "on-signal";
    child.start(QString::fromUtf8(program), arguments);
    if (!c.sent.empty()) {
        // Sent once the child waits in its event loop, its work under way.
        while (!run.output.contains("waiting for a signal") && child.state() != QProcess::NotRunning) {
            child.waitForReadyRead(1000);
            run.output += child.readAll();
        }
        ASSERT_TRUE(run.output.contains(QByteArray("waiting for a signal with ") + underWay))
            << run.output.toStdString();
        run.statuses.clear();
        for (const int number : c.sent) {
            ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), number), 0);
            if (number != SIGHUP || !c.hangupIgnored)
                run.statuses.push_back(128 + number);
        }
    }
    ASSERT_TRUE(child.waitForFinished(60000));
    run.output += child.readAll();
    run.exitStatus = child.exitStatus();
    run.exitCode = child.exitCode();
}

// The program's end lets the upload go as a closed dialog does: it waits for the clean-up, which takes the
// temporary file away, and ends, with the status a shell shows for the signal that ended it.
TEST_P(UploadWhenTheProgramQuits, TakesItsTemporaryFileAwayBeforeTheEnd)
{
    const Quitting& c = GetParam();
    PeerProcess peer("sftp_peer.py", account + QStringList { "--trickle", "0.2" });
    placeFile(peer, publishName, earlier);
    // A program that quits with its upload under way and never ended, once the peer takes it in.
    QuitRun run;
    ASSERT_NO_FATAL_FAILURE(runQuittingChild(c, QUILLORY_UPLOAD_QUIT_CHILD,
        { peer.folder(), QString::number(peer.port()), publishName }, "the upload under way", run));
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit) << run.output.toStdString();
    EXPECT_THAT(run.statuses, ::testing::Contains(run.exitCode)) << run.output.toStdString();
    if (c.sent.empty()) {
        EXPECT_TRUE(run.output.contains("quitting with the upload under way")) << run.output.toStdString();
    }
    EXPECT_EQ(uploadFolder(peer).join(", ").toStdString(), publishName);
    EXPECT_TRUE(peer.readFile(QString("root/upload/") + publishName) == earlier) << "the earlier file changed";
}

INSTANTIATE_TEST_SUITE_P(Endings, UploadWhenTheProgramQuits, ::testing::ValuesIn(quittings),
    testing_support::CaseNames());

// The known-hosts file is read beside the window, and only as a regular file, a link to one too: a named
// pipe, which would hold any reader until a writer comes, a folder, a device or a huge file is named in
// the report; what holds no key for the host says so, and which setting to set.
TEST(HostKeyCheck, ReadsOnlyARegularFileAndReportsOnTheEventLoop)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("known_hosts");
    {
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
        written.write("[127.0.0.1]:2222 ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIJ1\n");
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(file, dir.filePath("link")));
    ASSERT_TRUE(QFile::link(dir.filePath("pipe"), dir.filePath("link_to_pipe")));
    ASSERT_TRUE(QFile::link(dir.filePath("gone"), dir.filePath("dangling")));
    {
        // Sparse: larger than a known-hosts file holds, without the disk.
        QFile large(dir.filePath("large"));
        ASSERT_TRUE(large.open(QIODevice::WriteOnly) && large.resize(publishing::largestKnownHostsFile + 1));
    }
    struct Case {
        const char* what;
        QString path;
        QString expected; // the start of the report; empty when the key is found
    };
    const QString noKey = "no host key of the publishing server 127.0.0.1 is known";
    const auto named = [](const QString& path, const char* what) {
        return QString::fromUtf8("the known-hosts file “%1” is %2").arg(path, what);
    };
    const Case cases[] = {
        { "regular file", file, "" },
        { "link to a regular file", dir.filePath("link"), "" },
        { "missing file", dir.filePath("gone"), noKey },
        { "dangling link", dir.filePath("dangling"), noKey },
        { "named pipe", dir.filePath("pipe"), named(dir.filePath("pipe"), "a named pipe, not a file. Set knownHosts") },
        { "link to a named pipe", dir.filePath("link_to_pipe"), named(dir.filePath("link_to_pipe"), "a named pipe") },
        { "folder", dir.path(), named(dir.path(), "a folder, not a file") },
        { "device", "/dev/null", named("/dev/null", "a device, not a file") },
        { "huge file", dir.filePath("large"), named(dir.filePath("large"), "larger than 64 MiB") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        publishing::Settings settings = testing_support::sftpPeerSettings(2222, dir.path());
        settings.sftpKnownHosts = c.path;
        publishing::HostKeyCheck check;
        std::optional<QString> reported;
        QObject::connect(&check, &publishing::HostKeyCheck::finished,
            [&](const QString& missing) { reported = missing; });
        check.start(settings);
        // Reported through the event loop, never from inside start().
        EXPECT_FALSE(reported.has_value());
        ASSERT_TRUE(QTest::qWaitFor([&] { return reported.has_value(); }, 30000));
        if (c.expected.isEmpty())
            EXPECT_TRUE(reported->isEmpty()) << reported->toStdString();
        else
            EXPECT_TRUE(reported->startsWith(c.expected)) << reported->toStdString();
    }
}

// The session's allocator, which libssh2 calls: every block is held once, whatever it is moved to (a size
// of 0 too), and what is still held goes with the arena, as it does when the session closes. Under
// AddressSanitizer a block freed twice or never fails the test.
TEST(SessionArena, HoldsEachBlockOnceUntilItGoes)
{
    using Arena = publishing::SessionArena;
    auto arena = std::make_unique<Arena>();
    void* abstract = arena.get();
    void* kept = Arena::allocate(32, &abstract);
    void* emptied = Arena::reallocate(Arena::allocate(16, &abstract), 0, &abstract);
    void* grown = Arena::reallocate(Arena::allocate(8, &abstract), 4096, &abstract);
    void* fresh = Arena::reallocate(nullptr, 24, &abstract);
    ASSERT_TRUE(kept && grown && fresh);
    std::memset(kept, 1, 32);
    std::memset(grown, 2, 4096);
    std::memset(fresh, 3, 24);
    Arena::release(Arena::allocate(64, &abstract), &abstract);
    if (emptied)
        Arena::release(emptied, &abstract);
    arena.reset();
}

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
        EXPECT_EQ(hasKey(c.lines, c.host, c.port), c.found)
            << c.lines.toStdString() << " for " << c.host << ":" << c.port;
    EXPECT_FALSE(publishing::knownHostsHasKey(dir.filePath("missing"), "publish.example.org", 0));
}

} // namespace

class PublishFileBuildWhenTheProgramQuits : public ::testing::TestWithParam<Quitting> { };

// The program's end stops a publish file's build as a closed dialog does, waits for its thread, and ends
// within its bound; the build, scanning a table of endless rows none of which is marked, would never end
// by itself, so it is under way when the end comes, whenever that is. Nothing is left beside the dataset.
TEST_P(PublishFileBuildWhenTheProgramQuits, StopsItWithinTheEndsBound)
{
    const Quitting& c = GetParam();
    QTemporaryDir folder;
    const QString database = folder.filePath("game_database_20260101_000000.db");
    {
        SQLite::Database db(database.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        for (const publishing::PublishedTable& table : publishing::publishedTables()) {
            std::string columns;
            for (const publishing::PublishedMember& member : table.members)
                columns += std::string(member.name) + (member.isNumber ? " integer, " : " text, ");
            if (std::string(table.name) == "tblPlayers")
                db.exec("CREATE VIEW tblPlayers AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                        "SELECT i AS ID, '' AS firstName, '' AS lastName, 0 AS countryID, '' AS picture, 0 AS skill, "
                        "0 AS talent, '' AS birthday, 0 AS position, (i < 0) AS isChanged FROM n;");
            else
                db.exec(std::string("CREATE TABLE ") + table.name + " (" + columns + "isChanged integer);");
        }
    }

    QuitRun run;
    ASSERT_NO_FATAL_FAILURE(runQuittingChild(c, QUILLORY_BUILD_QUIT_CHILD, { database }, "the build under way", run));
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit) << run.output.toStdString();
    EXPECT_THAT(run.statuses, ::testing::Contains(run.exitCode)) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("the build's thread had ended")) << run.output.toStdString();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList { QFileInfo(database).fileName() });
}

INSTANTIATE_TEST_SUITE_P(Endings, PublishFileBuildWhenTheProgramQuits, ::testing::ValuesIn(quittings),
    testing_support::CaseNames());
