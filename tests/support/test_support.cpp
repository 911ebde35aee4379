/*
 * Provides shared test helpers. TempHome points HOME and the XDG folders at a temporary directory.
 * resetAppState and runOpenStep drive the session and the folder lock, which live in
 * function-local statics between calls. committedValue and valueOn read the first column of the
 * first row, and OutsideLock holds an SQLite lock from a separate connection on its own thread.
 * AsOrdinaryUser, InTimeZone and FileSizeLimit change process state and restore it in their
 * destructors. makeReachable and setModeForEveryone adjust file permissions.
 */
#include "test_support.h"

#include "core/session/app_module.h"
#include "core/session/platform.h"
#include "core/storage/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <atomic>
#include <chrono>
#include <future>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

namespace {
// The editor folder as the running copy that the tests are holds it.
std::unique_ptr<startup::FolderLock>& folderLock()
{
    // This lock lives between runOpenStep calls until resetAppState or the next open step releases
    // it.
    static std::unique_ptr<startup::FolderLock> lock;
    return lock;
}

std::function<void()>& beforeReset()
{
    // main sets this hook, and StartedEditor::TearDown runs it before the home and the state go
    // away.
    static std::function<void()> hook;
    return hook;
}

void bindAll(SQLite::Statement& statement, const QVariantList& params)
{
    int index = 1;
    for (const QVariant& value : params) {
        // Strings are bound as text and every other value as a 64-bit integer; SQLite parameter
        // indexes start at 1.
        if (value.typeId() == QMetaType::QString)
            statement.bind(index, value.toString().toStdString());
        else
            statement.bind(index, static_cast<int64_t>(value.toLongLong()));
        ++index;
    }
}

QVariant firstValue(SQLite::Database& db, const QString& sql, const QVariantList& params)
{
    SQLite::Statement query(db, sql.toStdString());
    bindAll(query, params);
    // Both a missing row and an SQL NULL give an invalid QVariant.
    if (!query.executeStep())
        return QVariant();
    SQLite::Column column = query.getColumn(0);
    if (column.isNull())
        return QVariant();
    // Integers come back as qint64, and every other value comes back as its string form.
    if (column.isInteger())
        return QVariant::fromValue(column.getInt64());
    return QString::fromStdString(column.getString());
}

// Whether every user may search `path` and each folder above it.
bool searchableByEveryone(const QString& path)
{
    // This walks upward through absolutePath until the root. A folder that cannot be stat'ed, or
    // that lacks the execute bit for others, gives false.
    for (QString folder = QFileInfo(path).absoluteFilePath();; folder = QFileInfo(folder).absolutePath()) {
        struct stat info { };
        if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || (info.st_mode & S_IXOTH) == 0)
            return false;
        if (QFileInfo(folder).isRoot())
            return true;
    }
}

// Where temporary homes are made. AsOrdinaryUser's user must reach them, so as root a private temporary
// folder (TMPDIR of mode 0700, as libpam-tmpdir gives) is passed over for /tmp; each home is private
// still, until a test opens it up with makeReachable.
QString homesFolder()
{
    const QString temporary = QDir::tempPath();
    // /tmp is used only as root, when the temporary path is not searchable by everyone and /tmp
    // is.
    if (::geteuid() != 0 || searchableByEveryone(temporary) || !searchableByEveryone("/tmp"))
        return temporary;
    return "/tmp";
}
} // namespace

// QTemporaryDir replaces XXXXXX with random characters. The state is reset before the variables
// change, and Documents is created because the editor folder lies under it.
TempHome::TempHome()
    : dir(homesFolder() + "/quillory-home-XXXXXX")
{
    resetAppState();
    qputenv("HOME", dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (dir.path() + "/.local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", (dir.path() + "/.cache").toUtf8());
    QDir(dir.path()).mkpath("Documents");
}

// The destructor body runs before the directory member is removed, so the connections close before
// their files are deleted.
TempHome::~TempHome()
{
    resetAppState();
}

QString TempHome::documents() const
{
    return dir.path() + "/Documents";
}

QString TempHome::editorFolder() const
{
    return documents() + "/SolvantaQuillory";
}

void resetAppState()
{
    // A program started again on the same folder (a child process, a later open step) may take it.
    folderLock().reset();
    appModule::Session& session = appModule::session();
    session.transactions.reset();
    session.gameDB.reset();
    session.editorDB.reset();
    session.intSelectedDataset = 0;
    session.intSelectedLanguage = 0;
    session.isJustOpenedDatabase = false;
    session.isChanged = false;
    session.languageItem.clear();
}

void runOpenStep()
{
    // The old lock is dropped before the new open, so the folder is free to take. Assigning
    // directly would take the new lock while the old one is still held.
    folderLock().reset();
    folderLock() = startup::openEditorFolder(appModule::session());
}

void StartedEditor::SetUp()
{
    home = std::make_unique<TempHome>();
    runOpenStep();
}

void StartedEditor::TearDown()
{
    // The hook runs only if one was set, so tests with no windows need none.
    if (beforeReset())
        beforeReset()();
    home.reset();
}

void setBeforeReset(std::function<void()> hook)
{
    beforeReset() = std::move(hook);
}

QVariant committedValue(const QString& file, const QString& sql, const QVariantList& params)
{
    // Read-write, so that a journal left by a killed program is rolled back on opening.
    SQLite::Database db(file.toStdString(), SQLite::OPEN_READWRITE);
    return firstValue(db, sql, params);
}

QVariant valueOn(SQLite::Database& db, const QString& sql, const QVariantList& params)
{
    return firstValue(db, sql, params);
}

struct OutsideLock::Shared {
    // The flag lives in a shared_ptr that the thread also holds, so it stays alive for as long as
    // the thread reads it.
    std::atomic<bool> done = false;
};

OutsideLock::OutsideLock(const QString& databaseFile, std::chrono::milliseconds hold)
    : OutsideLock(databaseFile, Exclusive, hold)
{
}

OutsideLock::OutsideLock(const QString& databaseFile, Kind kind, std::chrono::milliseconds hold)
    : shared(std::make_shared<Shared>())
{
    // The promise makes the constructor return only after the lock is held, and it carries the
    // thread's exception back if opening or locking fails.
    std::promise<void> locked;
    std::future<void> lockedFuture = locked.get_future();
    // EXCLUSIVE blocks other readers and writers, and IMMEDIATE blocks other writers. The third
    // form is a deferred BEGIN, whose read takes only a shared lock.
    const char* taking = kind == Exclusive ? "BEGIN EXCLUSIVE;"
        : kind == Immediate                ? "BEGIN IMMEDIATE;"
                                           : "BEGIN; SELECT count(*) FROM sqlite_master;";
    holder = std::thread([file = databaseFile.toStdString(), taking, hold, shared = shared, locked = std::move(locked)]() mutable {
        bool signalled = false;
        try {
            SQLite::Database db(file, SQLite::OPEN_READWRITE);
            db.exec(taking);
            locked.set_value();
            signalled = true;
            // Held in short sleeps, counted as SQLite counts its busy wait (the sleeps it asks for, not a
            // clock it reads), so that the two compare alike however the clock runs (a faked one
            // included); release() ends the hold after the sleep under way.
            constexpr std::chrono::milliseconds step(5);
            // For example, a hold of 100 ms means at most 20 sleeps of 5 ms each. release() cuts
            // the loop short at the next check.
            for (std::chrono::milliseconds held(0); !shared->done && held < hold; held += step)
                std::this_thread::sleep_for(step);
            // ROLLBACK ends the transaction and frees the lock before the connection closes.
            db.exec("ROLLBACK;");
        } catch (...) {
            // A promise can be settled once only, so an exception after set_value is dropped.
            if (!signalled)
                locked.set_exception(std::current_exception());
        }
    });
    try {
        // get() rethrows the thread's error; the test records a failure and goes on, and the
        // destructor still joins the thread.
        lockedFuture.get();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "the outside lock was not taken: " << error.what();
    }
}

OutsideLock::~OutsideLock()
{
    release();
}

void OutsideLock::release()
{
    shared->done = true;
    if (holder.joinable())
        holder.join();
}

AsOrdinaryUser::AsOrdinaryUser()
{
    // Only root can switch users; for anyone else the constructor changes nothing.
    if (geteuid() != 0)
        return;
    // The group is switched first, because once the effective user is no longer 0 the group could
    // not be changed. If either call fails, the group is set back to 0.
    ok = setegid(ordinaryUser) == 0 && seteuid(ordinaryUser) == 0;
    switched = ok;
    if (!ok)
        setegid(0);
}

AsOrdinaryUser::~AsOrdinaryUser()
{
    // The user is restored before the group, since changing the effective group needs root.
    if (switched) {
        seteuid(0);
        setegid(0);
    }
}

InTimeZone::InTimeZone(const char* zone)
    : hadZone(qEnvironmentVariableIsSet("TZ"))
    , previous(qgetenv("TZ"))
{
    // tzset makes the C library read TZ again, so the new zone takes effect immediately.
    qputenv("TZ", zone);
    tzset();
}

InTimeZone::~InTimeZone()
{
    // An unset TZ is restored by unsetting it, which keeps it distinct from a TZ that was set but
    // empty.
    if (hadZone)
        qputenv("TZ", previous);
    else
        qunsetenv("TZ");
    tzset();
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending the
    // process.
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    EXPECT_EQ(::sigaction(SIGXFSZ, &ignore, &previousAction), 0);
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    struct rlimit limited = previous;
    // Only the soft limit changes; the previous limits are kept for the destructor.
    limited.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::sigaction(SIGXFSZ, &previousAction, nullptr);
}

void makeReachable(const QString& path, const QString& upTo)
{
    // Starts at the path itself if it is a folder, otherwise at its parent. It then adds read and
    // execute for group and others to each folder up to `upTo`.
    QString folder = QFileInfo(path).isDir() ? path : QFileInfo(path).absolutePath();
    const QString top = QFileInfo(upTo).absoluteFilePath();
    while (true) {
        QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::ExeOther | QFileDevice::ReadOther
                | QFileDevice::ExeGroup | QFileDevice::ReadGroup);
        // The walk stops at `upTo` or at the root, where absolutePath returns the folder itself.
        if (QFileInfo(folder).absoluteFilePath() == top || folder == QFileInfo(folder).absolutePath())
            break;
        folder = QFileInfo(folder).absolutePath();
    }
}

void setModeForEveryone(const QString& path, bool writable)
{
    // The whole mode is replaced rather than added to: read for everyone, execute for folders, and
    // write for everyone only when `writable` is set.
    QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (QFileInfo(path).isDir())
        mode |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    if (writable)
        mode |= QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    QFile::setPermissions(path, mode);
}

} // namespace testing_support
