// Shared test fixtures without widgets: a temporary home with its own documents folder, a started
// session, outside locks, an ordinary user, a file size limit, and values read from a database.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <SQLiteCpp/Database.h>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <csignal>
#include <ostream>
#include <sys/resource.h>
#include <sys/types.h>
#include <thread>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QDate& date, std::ostream* out)
{
    *out << date.toString(Qt::ISODate).toStdString();
}

namespace testing_support {

// Points HOME and the XDG folders at a fresh temporary folder and clears the application state.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return dir.path(); }
    QString documents() const;
    // The editor folder that start-up uses ("SolvantaQuillory" in the documents folder).
    QString editorFolder() const;

private:
    QTemporaryDir dir;
};

// Clears every global of the application state (connections, lists, indexes, flags).
void resetAppState();

// Runs start-up's open step against the temporary home, holding the editor folder as a running copy
// does until resetAppState (throws what start-up throws).
void runOpenStep();

// Fixture: a fresh temporary home and a completed open step.
class StartedEditor : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<TempHome> home;
};

// Runs when a StartedEditor ends, before the state is forgotten (the windows' tests close their
// windows there).
void setBeforeReset(std::function<void()> hook);

// A value read through a separate connection, so only what is committed counts.
QVariant committedValue(const QString& file, const QString& sql, const QVariantList& params = {});
// The same through a given connection (sees its own uncommitted writes).
QVariant valueOn(SQLite::Database& db, const QString& sql, const QVariantList& params = {});

// Another program's lock on a database file: a second connection on its own thread holds it from
// construction until `hold` has passed or release() is called. Exclusive ("BEGIN EXCLUSIVE") refuses
// every other connection's reads and writes; Immediate ("BEGIN IMMEDIATE") lets them read but refuses
// their writes; Reader (a read inside "BEGIN") lets them read, and write inside a transaction, but
// refuses their commit, which waits for every reader to end.
class OutsideLock {
public:
    enum Kind { Exclusive, Immediate, Reader };
    explicit OutsideLock(const QString& databaseFile, std::chrono::milliseconds hold = std::chrono::hours(1));
    OutsideLock(const QString& databaseFile, Kind kind, std::chrono::milliseconds hold = std::chrono::hours(1));
    ~OutsideLock();
    void release();

private:
    struct Shared;
    std::shared_ptr<Shared> shared;
    std::thread holder;
};

// Runs as an ordinary user while it lives, so that file modes apply (tests run as root in CI, and root
// writes any file). Without root it changes nothing: the caller's own user is ordinary already.
// The folders on the way to a test's files must be searchable by that user (see makeReachable); the
// temporary home stands where that user can reach it.
class AsOrdinaryUser {
public:
    AsOrdinaryUser();
    ~AsOrdinaryUser();
    // False when the user could not be changed; the test should then skip.
    bool active() const { return ok; }
    static constexpr uid_t ordinaryUser = 65534;

private:
    bool ok = true;
    bool switched = false;
};

// Runs in the time zone `zone` (a tz database name such as "Europe/Berlin") while it lives; the zone
// in effect before comes back when it ends.
class InTimeZone {
public:
    explicit InTimeZone(const char* zone);
    ~InTimeZone();
    InTimeZone(const InTimeZone&) = delete;
    InTimeZone& operator=(const InTimeZone&) = delete;

private:
    bool hadZone;
    QByteArray previous;
};

// A local disk that takes no more than `bytes` in any file while it lives: every write of this process to
// a regular file beyond that fails with EFBIG (SIGXFSZ ignored meanwhile), whatever the file and its
// folder, as a full disk refuses it; pipes and sockets are not limited. Root is held to it too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit previous { };
    struct sigaction previousAction { };
};

// Lets every user search the folders from `path` up to the temporary home (whose folders are private).
void makeReachable(const QString& path, const QString& upTo);
// Makes a file or folder readable (and searchable) by everyone, and writable by everyone or by nobody,
// so that whichever user runs the check meets the mode.
void setModeForEveryone(const QString& path, bool writable);

} // namespace testing_support
