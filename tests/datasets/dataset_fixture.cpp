/*
 * Test helpers for dataset tests: they read the editor database and the editor folder to check
 * what a step left behind, add and read rows of tblDatasets, and arrange failures.
 * FailingFileCalls swaps the open, pread64 and pwrite64 calls of SQLite's unix VFS for ones that
 * fail with a chosen errno on matching paths, keeping the replaced calls in file-scope state that
 * the replacements fall through to. NoMoreFileDescriptors lowers the descriptor limit, PipeRescue
 * unblocks opens stuck on a named pipe and reports it, and TemplateOverride points the resources
 * folder at a copied, altered or absent editor template. FailingFileCalls, NoMoreFileDescriptors
 * and TemplateOverride restore what they changed when destroyed.
 */
#include "dataset_fixture.h"

#include "core/session/app_module.h"
#include "core/session/platform.h"

#include <QDir>
#include <QFile>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/types.h>
#include <unistd.h>

using appModule::session;

namespace datasetTests {

int64_t languageIndexOf(const QString& code)
{
    return appModule::findLanguage(session().languageItem, code);
}

// A filled input with the English language index, for tests that only need some valid dataset.
datasets::NewDatasetInput someInput()
{
    datasets::NewDatasetInput input;
    input.name = "League";
    input.description = "About it";
    input.userName = "Ann";
    input.email = "ann@example.org";
    input.languageIndex = languageIndexOf("EN");
    return input;
}

// A failed or undone step must leave no game database file, no dataset row, no open game database,
// no open editor transaction and no just-opened flag.
void DatasetFixture::expectNothingLeft()
{
    // Names the stray files in the failure message.
    EXPECT_TRUE(gameFiles().isEmpty()) << gameFiles().join(", ").toStdString();
    EXPECT_EQ(datasetRows(), 0);
    EXPECT_FALSE(session().gameDB);
    EXPECT_FALSE(inTransaction(false));
    EXPECT_FALSE(session().isJustOpenedDatabase);
}

QStringList DatasetFixture::gameFiles() const
{
    // Matches by name prefix only, sorted by name.
    return QDir(editorFolder()).entryList({ "game_database_*" }, QDir::Files, QDir::Name);
}

int64_t DatasetFixture::datasetRows() const
{
    return session().editorDB->execAndGet("SELECT count(*) FROM tblDatasets;").getInt64();
}

int64_t DatasetFixture::insertDataset(const QString& name, const QString& file, const QString& languageCode,
    const QString& updated, const QString& description)
{
    // Created and updated both take the updated argument, and the publish code is always 0.
    SQLite::Statement insert(*session().editorDB,
        "INSERT INTO tblDatasets (datasetName, datasetDescription, datasetDatabaseFile, datasetLanguageCode, "
        "datasetCreated, datasetUpdated, datasetPublishCode) VALUES (?, ?, ?, ?, ?, ?, 0);");
    platform::bindText(insert, 1, name);
    platform::bindText(insert, 2, description);
    platform::bindText(insert, 3, file);
    platform::bindText(insert, 4, languageCode);
    platform::bindText(insert, 5, updated);
    platform::bindText(insert, 6, updated);
    insert.exec();
    return session().editorDB->getLastInsertRowid();
}

QString DatasetFixture::datasetColumn(int64_t id, const char* column) const
{
    // The column name goes into the SQL text itself; only the id is bound.
    SQLite::Statement query(*session().editorDB,
        std::string("SELECT ") + column + " FROM tblDatasets WHERE ID = ?;");
    query.bind(1, id);
    // Sentinels keep a missing row and a NULL apart from an empty string in test output.
    if (!query.executeStep())
        return "<no row>";
    return query.getColumn(0).isNull() ? "<null>" : platform::columnText(query, 0);
}

bool DatasetFixture::inTransaction(bool game)
{
    SQLite::Database* db = game ? session().gameDB.get() : session().editorDB.get();
    // SQLite turns autocommit off only while a transaction is open; a closed database counts as no
    // transaction.
    return db && sqlite3_get_autocommit(db->getHandle()) == 0;
}

namespace {

// File-scope because the replacement calls are plain function pointers with no context; a second
// FailingFileCalls overwrites it.
struct FailingCallsState {
    FailingFileCalls::Kind kind = FailingFileCalls::Reads;
    FailingFileCalls::Match match = FailingFileCalls::Containing;
    QByteArray part;
    int error = 0;
};
FailingCallsState failingCalls;

using OpenCall = int (*)(const char*, int, int);
using PreadCall = ssize_t (*)(int, void*, size_t, off_t);
using PwriteCall = ssize_t (*)(int, const void*, size_t, off_t);

// The calls replaced, which every call that does not fail goes on to.
struct ReplacedCalls {
    OpenCall open = nullptr;
    PreadCall pread = nullptr;
    PwriteCall pwrite = nullptr;
};
ReplacedCalls replaced;

sqlite3_vfs* unixVfs()
{
    return sqlite3_vfs_find("unix");
}

bool failsForPath(const QByteArray& path)
{
    // With part "game.db", Containing also hits "game.db-journal", while Ending hits only
    // "game.db".
    return failingCalls.match == FailingFileCalls::Ending ? path.endsWith(failingCalls.part)
                                                          : path.contains(failingCalls.part);
}

// The file behind a descriptor is one of those whose calls fail.
bool failsFor(int descriptor)
{
    // readlink adds no terminating zero, so the returned length bounds the path and one byte is
    // kept spare.
    char link[PATH_MAX] = {};
    const QByteArray fdPath = "/proc/self/fd/" + QByteArray::number(descriptor);
    const ssize_t length = ::readlink(fdPath.constData(), link, sizeof link - 1);
    // A descriptor whose path cannot be read never fails.
    return length > 0 && failsForPath(QByteArray(link, static_cast<int>(length)));
}

ssize_t failingPread(int descriptor, void* buffer, size_t count, off_t offset)
{
    // Reads fail only when the kind is Reads; every other call goes on to the replaced pread.
    if (failingCalls.kind == FailingFileCalls::Reads && failsFor(descriptor)) {
        errno = failingCalls.error;
        return -1;
    }
    return replaced.pread(descriptor, buffer, count, offset);
}

ssize_t failingPwrite(int descriptor, const void* buffer, size_t count, off_t offset)
{
    if (failingCalls.kind == FailingFileCalls::Writes && failsFor(descriptor)) {
        errno = failingCalls.error;
        return -1;
    }
    return replaced.pwrite(descriptor, buffer, count, offset);
}

int failingOpen(const char* path, int flags, int mode)
{
    // Read-only opens always pass, so only opens that can write fail.
    if (failingCalls.kind == FailingFileCalls::WriteOpens && (flags & O_ACCMODE) != O_RDONLY
        && failsForPath(QByteArray(path))) {
        errno = failingCalls.error;
        return -1;
    }
    return replaced.open(path, flags, mode);
}

} // namespace

FailingFileCalls::FailingFileCalls(Kind kind, const QString& part, int error, Match match)
{
    failingCalls = { kind, match, QFile::encodeName(part), error };
    sqlite3_vfs* vfs = unixVfs();
    // Kept before the swap so the failing calls and the destructor reach the calls SQLite used
    // until now.
    replaced = { reinterpret_cast<OpenCall>(vfs->xGetSystemCall(vfs, "open")),
        reinterpret_cast<PreadCall>(vfs->xGetSystemCall(vfs, "pread64")),
        reinterpret_cast<PwriteCall>(vfs->xGetSystemCall(vfs, "pwrite64")) };
    EXPECT_EQ(vfs->xSetSystemCall(vfs, "pread64", reinterpret_cast<sqlite3_syscall_ptr>(&failingPread)), SQLITE_OK);
    EXPECT_EQ(vfs->xSetSystemCall(vfs, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(&failingPwrite)), SQLITE_OK);
    EXPECT_EQ(vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&failingOpen)), SQLITE_OK);
}

FailingFileCalls::~FailingFileCalls()
{
    // The calls replaced come back: the gate stays in place.
    sqlite3_vfs* vfs = unixVfs();
    vfs->xSetSystemCall(vfs, "pread64", reinterpret_cast<sqlite3_syscall_ptr>(replaced.pread));
    vfs->xSetSystemCall(vfs, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(replaced.pwrite));
    vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(replaced.open));
}

NoMoreFileDescriptors::NoMoreFileDescriptors()
{
    // Kept so the destructor restores both limits.
    getrlimit(RLIMIT_NOFILE, &before);
    // The lowest free descriptor is the next one an open would get.
    const int next = ::dup(0);
    ::close(next);
    // If descriptors 0 to 6 are in use, dup gives 7 and a soft limit of 7 makes the next open fail
    // with EMFILE; the hard limit stays.
    const rlimit limit { static_cast<rlim_t>(next), before.rlim_max };
    setrlimit(RLIMIT_NOFILE, &limit);
}

NoMoreFileDescriptors::~NoMoreFileDescriptors()
{
    setrlimit(RLIMIT_NOFILE, &before);
}

PipeRescue::PipeRescue(const QString& pipe, std::chrono::seconds bound)
    : path(QFile::encodeName(pipe))
    , rescuer([this, bound] {
        std::unique_lock<std::mutex> guard(lock);
        // Ending before the bound means no rescue was needed.
        if (ending.wait_for(guard, bound, [this] { return ended; }))
            return;
        needed = true;
        // Each open of both ends lets an open waiting for the other end go on.
        while (!ended) {
            // Opens without the lock so the destructor can set ended meanwhile.
            guard.unlock();
            // O_NONBLOCK keeps this open from blocking itself, and O_RDWR opens both ends at once.
            const int descriptor = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
            if (descriptor >= 0)
                ::close(descriptor);
            guard.lock();
            // Repeats every 10 ms until ended, in case the step opens the pipe again.
            ending.wait_for(guard, std::chrono::milliseconds(10), [this] { return ended; });
        }
    })
{
}

PipeRescue::~PipeRescue()
{
    {
        // Set under the lock so the waiting predicate sees it.
        const std::lock_guard<std::mutex> guard(lock);
        ended = true;
    }
    ending.notify_all();
    // Joined before reading needed, which the thread writes.
    rescuer.join();
    // A step that had to be rescued fails the test even though it finished.
    if (needed)
        ADD_FAILURE() << "the step waited for the other end of the named pipe " << path.constData();
}

QStringList columnsOf(const QString& databaseFile, const QString& table)
{
    // A read-only connection of its own, closed on return.
    SQLite::Database db(databaseFile.toStdString(), SQLite::OPEN_READONLY);
    // One row per column in table order; an unknown table gives an empty list.
    SQLite::Statement query(db, "SELECT name FROM pragma_table_info(?);");
    platform::bindText(query, 1, table);
    QStringList names;
    while (query.executeStep())
        names << platform::columnText(query, 0);
    return names;
}

TemplateOverride::TemplateOverride(const QString& changeSql, bool missing)
    : previous(platform::resourcesFolder())
{
    const QString copy = dir.filePath("input_database_editor.db");
    // When missing, no file is written, so the folder holds no template.
    if (!missing) {
        QFile::copy(platform::resourcePath("input_database_editor.db"), copy);
        // Owner read-write so the copy can be changed even if the resource was read-only.
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (!changeSql.isEmpty()) {
            SQLite::Database db(copy.toStdString(), SQLite::OPEN_READWRITE);
            db.exec(changeSql.toStdString());
        }
    }
    // Set last, so the copy is complete before anything looks in the folder.
    platform::setResourcesFolder(dir.path());
}

TemplateOverride::~TemplateOverride()
{
    // Restores the folder read at construction.
    platform::setResourcesFolder(previous);
}

} // namespace datasetTests
