// Start-up: the editor folder, the editor database and the language list.
#include "datasets/dataset_fixture.h"
#include "support/cases.h"
#include "support/test_support.h"

#include "core/session/app_module.h"
#include "core/storage/dataset_store.h"
#include "core/storage/editor_files.h"
#include "core/storage/editor_store.h"
#include "core/session/platform.h"
#include "core/storage/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

using appModule::session;

using namespace testing_support;

namespace {

const char* const kCreateTable =
    "CREATE TABLE tblDatasets (ID integer NOT NULL PRIMARY KEY AUTOINCREMENT, datasetName text, "
    "datasetDescription text, datasetUserName text, datasetUserEmail text, datasetDatabaseFile text, "
    "datasetLanguageCode text, datasetCreated datetime, datasetUpdated datetime, datasetPublishCode "
    "integer, datasetPublished datetime)";

// A template holding only tblLanguages with the given rows.
QString makeLanguageTemplate(const QString& folder, const std::vector<std::pair<QString, QString>>& rows)
{
    const QString path = folder + "/languages.db";
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE tblLanguages (languageCode text, languageName text);");
    for (const auto& [code, name] : rows) {
        SQLite::Statement insert(db, "INSERT INTO tblLanguages VALUES (?, ?);");
        platform::bindText(insert, 1, code);
        platform::bindText(insert, 2, name);
        insert.exec();
    }
    return path;
}

std::vector<QString> codes()
{
    std::vector<QString> result;
    for (const auto& entry : session().languageItem)
        result.push_back(entry.languageCode);
    return result;
}

} // namespace

TEST(Startup, FirstRunCreatesFolderAndExactTableThenLaterRunsReuseThem)
{
    TempHome home;
    runOpenStep();
    const QString db = home.editorFolder() + "/editor_database.db";
    ASSERT_TRUE(QFileInfo::exists(db));
    EXPECT_EQ(session().editorDB->execAndGet("SELECT sql FROM sqlite_master WHERE name = 'tblDatasets';").getString(),
        kCreateTable);
    EXPECT_EQ(session().editorDB->execAndGet("SELECT count(*) FROM tblDatasets;").getInt(), 0);
    session().editorDB->exec("INSERT INTO tblDatasets (datasetName) VALUES ('kept');");

    // A game database lying in the folder is neither registered nor touched.
    QFile stray(home.editorFolder() + "/game_database_20200101_000000.db");
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();

    resetAppState();
    runOpenStep();
    EXPECT_EQ(session().editorDB->execAndGet("SELECT datasetName FROM tblDatasets;").getString(), "kept");
    EXPECT_TRUE(QFileInfo::exists(stray.fileName()));
    EXPECT_FALSE(session().languageItem.empty());
    EXPECT_EQ(session().languageItem[session().intSelectedLanguage].languageCode, "EN");
}

TEST(Startup, FolderWithoutEditorDatabaseGetsAFreshOne)
{
    TempHome home;
    QDir().mkpath(home.editorFolder());
    runOpenStep();
    EXPECT_EQ(session().editorDB->execAndGet("SELECT count(*) FROM tblDatasets;").getInt(), 0);
}

TEST(Startup, LanguageListOrderAndDefault)
{
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QString>> rows;
        std::vector<QString> expectedCodes;
        int64_t expectedIndex;
    };
    const std::vector<Case> cases = {
        { "EN in the middle", { { "FR", "Francais" }, { "EN", "English" }, { "DE", "Deutsch" } },
            { "DE", "EN", "FR" }, 1 },
        { "no EN falls back to the first", { { "FR", "French" }, { "DE", "Deutsch" } }, { "DE", "FR" }, 0 },
        { "lower-case en counts", { { "en", "English" }, { "DE", "Deutsch" } }, { "DE", "en" }, 1 },
        { "last EN in name order wins", { { "EN", "English" }, { "EN", "Zulu English" }, { "DE", "Deutsch" } },
            { "DE", "EN", "EN" }, 2 },
        // Byte order: capitals sort before small letters.
        { "byte order", { { "AA", "alpha" }, { "BB", "Zeta" } }, { "BB", "AA" }, 0 },
        { "empty table", {}, {}, 0 },
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetAppState();
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        startup::readLanguages(session(), makeLanguageTemplate(dir.path(), c.rows));
        EXPECT_EQ(codes(), c.expectedCodes);
        EXPECT_EQ(session().intSelectedLanguage, c.expectedIndex);
    }
    resetAppState();
}

// The open step's error message, or empty when it succeeded.
QString openStepFailure()
{
    try {
        runOpenStep();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

// The same as an ordinary user, for whom file modes apply; nothing when the user cannot be changed.
std::optional<QString> openStepFailureAsOrdinaryUser()
{
    AsOrdinaryUser ordinary;
    if (!ordinary.active())
        return std::nullopt;
    const QString message = openStepFailure();
    resetAppState();
    return message;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class EditorDatabaseFound : public testing::TestWithParam<const char*> {};

TEST_P(EditorDatabaseFound, TheEditorDatabaseIsCheckedAndWhatIsWrongIsNamedWithItsFile)
{
    struct Case {
        const char* what;
        std::function<void(const QString& file)> make;
        std::vector<const char*> saying; // empty: accepted
    };
    const auto database = [](const char* sql) {
        return [sql](const QString& file) {
            SQLite::Database db(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db.exec(sql);
        };
    };
    const std::vector<Case> cases {
        { "not a database",
            [](const QString& file) {
                QFile junk(file);
                ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
                junk.write(QByteArray(4096, 'x'));
            },
            { "is not a database", "Move this file to another folder", "fresh, empty list",
                "own files stay untouched" } },
        { "a database without the list", database("CREATE TABLE notes (x integer);"),
            { "the table tblDatasets is missing", "Move this file to another folder" } },
        { "a list without columns the editor needs", database("CREATE TABLE tblDatasets (ID integer, datasetName text);"),
            { "has no column datasetDescription, datasetUserName", "datasetPublished" } },
        // Column names are compared as SQLite does, without regard to case.
        { "the list with other letter case and an extra column",
            database("CREATE TABLE tblDatasets (id integer, DATASETNAME text, datasetDescription text, "
                     "datasetUserName text, datasetUserEmail text, datasetDatabaseFile text, datasetLanguageCode text, "
                     "datasetCreated datetime, datasetUpdated datetime, datasetPublishCode integer, "
                     "datasetPublished datetime, notes text);"),
            {} },
        // An empty file is what a first start that was cut short leaves: it becomes a fresh list.
        { "an empty file",
            [](const QString& file) {
                QFile empty(file);
                ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
            },
            {} },
    };
    for (const Case& c : onlyCase<Case>(cases, &Case::what, GetParam())) {
        SCOPED_TRACE(c.what);
        TempHome home;
        QDir().mkpath(home.editorFolder());
        const QString file = home.editorFolder() + "/editor_database.db";
        c.make(file);
        const QByteArray before = contentsOf(file);

        const QString message = openStepFailure();

        if (c.saying.empty()) {
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
            ASSERT_TRUE(session().editorDB);
            EXPECT_EQ(session().editorDB->execAndGet("SELECT count(*) FROM tblDatasets;").getInt(), 0);
            continue;
        }
        EXPECT_TRUE(message.contains(file)) << message.toStdString();
        for (const char* words : c.saying)
            EXPECT_TRUE(message.contains(QString::fromUtf8(words))) << message.toStdString();
        EXPECT_FALSE(session().editorDB);
        EXPECT_EQ(contentsOf(file), before) << "the refused file was changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, EditorDatabaseFound,
    testing::Values("not a database", "a database without the list", "a list without columns the editor needs",
        "the list with other letter case and an extra column", "an empty file"),
    CaseNames());

TEST(Startup, AMissingTemplateNamesTheLanguageListAndTheFile)
{
    TempHome home;
    QDir().mkpath(home.editorFolder());
    try {
        startup::readLanguages(session(), home.path() + "/missing/input_database_editor.db");
        FAIL() << "a missing template was accepted";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString(e.what()).contains("language list")) << e.what();
        EXPECT_TRUE(QString(e.what()).contains(home.path() + "/missing/input_database_editor.db")) << e.what();
    }
    EXPECT_TRUE(session().languageItem.empty());
}

TEST(Startup, TheEditorDatabaseWaitsOutAShortOutsideLock)
{
    TempHome home;
    runOpenStep();
    const QString file = home.editorFolder() + "/editor_database.db";
    // Released well within the busy time-out: the write waits instead of failing at once.
    OutsideLock shortLock(file, std::chrono::milliseconds(400));
    EXPECT_NO_THROW(session().editorDB->exec("INSERT INTO tblDatasets (datasetName) VALUES ('waited');"));
    shortLock.release();
    EXPECT_EQ(session().editorDB->execAndGet("SELECT count(*) FROM tblDatasets;").getInt(), 1);
}

TEST(Startup, OneRunningCopyPerEditorFolderAndAKilledCopyLocksNothing)
{
    TempHome home;
    QProcess first;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    env.insert("XDG_DATA_HOME", home.path() + "/.local/share");
    env.insert("XDG_CACHE_HOME", home.path() + "/.cache");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Qt's runtime folder inside the test's home, as Qt wants it (this user's alone), so that the
    // program leaves no runtime-<user> in the temporary folder.
    const QString runtime = home.path() + "/runtime";
    ASSERT_TRUE(QDir().mkdir(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    env.insert("XDG_RUNTIME_DIR", runtime);
    first.setProcessEnvironment(env);
    first.start(QUILLORY_EXECUTABLE, {});
    ASSERT_TRUE(first.waitForStarted());
    // The first copy holds the folder once it makes its editor database: waited for as long as it
    // runs, however slowly.
    const QString lockFile = home.editorFolder() + "/" + startup::lockFileName();
    while (!QFileInfo::exists(home.editorFolder() + "/editor_database.db") && first.state() == QProcess::Running)
        first.waitForFinished(20);
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo::exists(lockFile));

    // A second copy on the same folder is told so, and opens nothing.
    try {
        runOpenStep();
        FAIL() << "a second copy took the editor folder";
    } catch (const AlreadyRunning& running) {
        const QString message = QString::fromUtf8(running.what());
        EXPECT_TRUE(message.contains("already running")) << running.what();
        EXPECT_TRUE(message.contains(home.editorFolder())) << running.what();
    }
    EXPECT_FALSE(session().editorDB);

    // A copy killed outright leaves its lock file behind, but no lock: the next start takes the
    // folder, whatever the killed copy had got as far as writing.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(-1));
    ASSERT_TRUE(QFileInfo::exists(lockFile));
    struct Leftover {
        const char* what;
        QString file;
        QByteArray contents;
    };
    const Leftover leftovers[] = {
        { "the lock file as the killed copy left it", QString(), QByteArray() },
        { "an empty lock file, killed before writing it", lockFile, QByteArray() },
        { "a lock file naming a process that is gone", lockFile, QByteArray("999999\nelsewhere\nquillory\n") },
        { "the lock file's removal marker", lockFile + ".rmlock", QByteArray() },
    };
    for (const Leftover& leftover : leftovers) {
        SCOPED_TRACE(leftover.what);
        resetAppState();
        if (!leftover.file.isEmpty()) {
            QFile file(leftover.file);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(leftover.contents);
        }
        EXPECT_NO_THROW(runOpenStep());
        EXPECT_TRUE(session().editorDB);
    }
}

TEST(Startup, AFolderOrEditorDatabaseThatCannotBeWrittenIsRefusedAtStart)
{
    TempHome home;
    runOpenStep();
    resetAppState();
    const QString folder = home.editorFolder();
    const QString file = folder + "/editor_database.db";
    // SQLite opens for reading a file it fails to open for writing: the file may be written, so the
    // failure is named, with the system's reason.
    for (const int error : { EIO, EMFILE }) {
        SCOPED_TRACE(error);
        QString message;
        {
            const datasetTests::FailingFileCalls failingOpen(datasetTests::FailingFileCalls::WriteOpens,
                "editor_database.db", error);
            message = openStepFailure();
        }
        EXPECT_TRUE(message.contains("The editor database " + file
            + " could not be opened for writing, although the file itself may be written: "
            + QString::fromLocal8Bit(std::strerror(error))))
            << message.toStdString();
        EXPECT_FALSE(message.contains("read-only")) << message.toStdString();
        EXPECT_FALSE(session().editorDB);
        resetAppState();
    }
    makeReachable(folder, home.path());
    // The folder as the ordinary user cannot write it, then the editor database alone.
    for (bool folderWritable : { false, true }) {
        SCOPED_TRACE(folderWritable ? "read-only editor database" : "read-only editor folder");
        setModeForEveryone(folder, folderWritable);
        setModeForEveryone(file, false);
        const std::optional<QString> failure = openStepFailureAsOrdinaryUser();
        if (!failure)
            GTEST_SKIP() << "cannot run as an ordinary user";
        const QString& message = *failure;
        EXPECT_TRUE(message.contains(folderWritable ? file : folder)) << message.toStdString();
        EXPECT_TRUE(message.contains(folderWritable ? "is read-only" : "cannot write to the editor folder"))
            << message.toStdString();
    }
    setModeForEveryone(folder, true);
}

// What a step that meets an entry under the editor's names says, or empty when it went through: the open
// step at the start; while the editor runs, reading the list of datasets (Load Dataset), then creating one.
QString stepFailure(bool whileRunning)
{
    if (!whileRunning)
        return openStepFailure();
    try {
        datasets::listDatasets(session());
    } catch (const std::exception& error) {
        // As the load-dataset dialog says it.
        return editorStore::failureReason(error, "the editor database");
    }
    try {
        datasets::createDataset(session(), datasetTests::someInput());
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

TEST(Startup, ALinkPipeOrFolderUnderTheLockTheEditorDatabaseOrItsJournalsIsNamedAndNeverOpened)
{
    TempHome home;
    runOpenStep();
    resetAppState();
    const QString folder = home.editorFolder();
    const QString database = folder + "/editor_database.db";
    const QString aside = home.path() + "/editor_database.db";
    // Outside the editor folder: a database a link could lead to, and a name where nothing is.
    const QString outside = home.path() + "/outside.db";
    {
        SQLite::Database db(outside.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE tblDatasets (ID integer);");
    }
    const QByteArray outsideBefore = contentsOf(outside);
    const QString nowhere = home.path() + "/nowhere";
    struct Kind {
        const char* what;
        std::function<int(const QByteArray& at)> make;
        // SQLite takes it for a journal left behind (a link to nowhere is nothing to it).
        bool found;
    };
    const Kind kinds[] {
        { "a named pipe (FIFO)", [](const QByteArray& at) { return ::mkfifo(at.constData(), 0644); }, true },
        { "a link to another place",
            [&](const QByteArray& at) { return ::symlink(QFile::encodeName(nowhere).constData(), at.constData()); },
            false },
        { "a link to another place",
            [&](const QByteArray& at) { return ::symlink(QFile::encodeName(outside).constData(), at.constData()); },
            true },
        { "a folder", [](const QByteArray& at) { return ::mkdir(at.constData(), 0755); }, true },
        { "a hard link (a file that has other names too)",
            [&](const QByteArray& at) { return ::link(QFile::encodeName(outside).constData(), at.constData()); },
            true },
    };
    struct Entry {
        const char* name;
        QString saying; // before the kind
    };
    const Entry entries[] {
        { "editor.lock", "The lock file " + folder + "/editor.lock, with which Quillory holds its editor folder, is " },
        { "editor_database.db", "The editor database " + database + " is " },
        { "editor_database.db-journal",
            database + "-journal, the name under which the database " + database + " keeps its journal, holds " },
        { "editor_database.db-wal",
            database + "-wal, the name under which the database " + database + " keeps its journal, holds " },
        { "editor_database.db-shm",
            database + "-shm, the name under which the database " + database + " keeps its journal, holds " },
    };
    for (const bool whileRunning : { false, true }) {
        for (const Entry& entry : entries) {
            const std::string name = entry.name;
            const bool journal = name.find('-') != std::string::npos;
            // The running editor holds its lock and its database open: only the journals are opened again.
            if (whileRunning && !journal)
                continue;
            for (const Kind& kind : kinds) {
                SCOPED_TRACE(name + " as " + kind.what + (whileRunning ? " while running" : " at start"));
                // Every step reads, where SQLite opens a journal or log that it finds left behind; while the
                // editor runs a write follows, where it opens its journal, found or not. The shared memory
                // is opened only in write-ahead mode.
                const bool refused = !journal || (name.ends_with("-journal") && (kind.found || whileRunning))
                    || (name.ends_with("-wal") && kind.found);
                const QString path = folder + "/" + entry.name;
                const QByteArray native = QFile::encodeName(path);
                if (path == database) {
                    ASSERT_TRUE(QFile::rename(database, aside));
                }
                // The lock file a start left.
                QFile::remove(folder + "/editor.lock");
                if (whileRunning)
                    runOpenStep();
                ASSERT_EQ(kind.make(native), 0) << std::strerror(errno);
                struct stat before { };
                ASSERT_EQ(::lstat(native.constData(), &before), 0);
                QString message;
                {
                    // A step that opens the pipe fails the test instead of waiting for ever.
                    std::unique_ptr<datasetTests::PipeRescue> rescue;
                    if (S_ISFIFO(before.st_mode))
                        rescue = std::make_unique<datasetTests::PipeRescue>(path);
                    message = stepFailure(whileRunning);
                }
                if (refused) {
                    EXPECT_TRUE(message.contains(entry.saying + kind.what + ", not an ordinary file"))
                        << message.toStdString();
                } else {
                    EXPECT_EQ(message, QString());
                }
                EXPECT_EQ(bool(session().editorDB), whileRunning || !refused);
                // Nothing outside the folder was made, changed or locked.
                EXPECT_FALSE(QFileInfo::exists(nowhere));
                EXPECT_EQ(contentsOf(outside), outsideBefore);
                const int outsideFile = ::open(QFile::encodeName(outside).constData(), O_RDONLY | O_CLOEXEC);
                EXPECT_EQ(::flock(outsideFile, LOCK_EX | LOCK_NB), 0) << "the outside file is locked";
                ::close(outsideFile);
                resetAppState();
                // The entry stays as it was.
                struct stat after { };
                ASSERT_EQ(::lstat(native.constData(), &after), 0);
                EXPECT_EQ(after.st_ino, before.st_ino);
                EXPECT_EQ(after.st_mode, before.st_mode);
                ASSERT_EQ(S_ISDIR(after.st_mode) ? ::rmdir(native.constData()) : ::unlink(native.constData()), 0);
                if (path == database) {
                    ASSERT_TRUE(QFile::rename(aside, database));
                }
            }
        }
    }
    // Once the entries are gone, the editor starts in its folder; a link under the name of the lock's
    // removal marker that earlier builds left is not one of those and stays.
    const QString marker = folder + "/editor.lock.rmlock";
    ASSERT_TRUE(QFile::link(outside, marker));
    EXPECT_EQ(openStepFailure(), QString());
    EXPECT_TRUE(session().editorDB);
    EXPECT_TRUE(QFileInfo(marker).isSymLink());
    EXPECT_EQ(contentsOf(outside), outsideBefore);
}

TEST(Startup, ADocumentsFolderThatCannotBeWrittenIsNamedWhenTheEditorFolderIsToBeMade)
{
    TempHome home;
    QDir().mkpath(home.documents());
    makeReachable(home.documents(), home.path());
    setModeForEveryone(home.documents(), false);
    const std::optional<QString> failure = openStepFailureAsOrdinaryUser();
    setModeForEveryone(home.documents(), true);
    if (!failure)
        GTEST_SKIP() << "cannot run as an ordinary user";
    const QString& message = *failure;
    EXPECT_TRUE(message.contains("cannot create its editor folder " + home.editorFolder())) << message.toStdString();
    EXPECT_TRUE(message.contains("Please make " + home.documents() + " writable")) << message.toStdString();
    EXPECT_FALSE(message.contains("cannot write to the editor folder")) << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.editorFolder()));
}

TEST(Startup, AStartRemovesThePublishFilesACrashLeftAndNothingElse)
{
    TempHome home;
    runOpenStep();
    resetAppState();
    const QDir folder(home.editorFolder());
    const QStringList leftovers { "quillory-publish-a1b2c3.json", "quillory-publish-zzzzzz.json" };
    const QStringList others { "quillory-publish-A1B2C3.json", "quillory-publish-a1b2c.json",
        "quillory-publish-a1b2c3.json.bak", "my-quillory-publish-a1b2c3.json", "quillory-publish-a1b2c3.db",
        "game_database_20240305_090503.db", "publishing.ini" };
    for (const QString& name : leftovers + others) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }
    // A folder and a link of the form are no files the publish file left.
    ASSERT_TRUE(folder.mkdir("quillory-publish-folder.json"));
    const QString outside = home.path() + "/outside.json";
    QFile(outside).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(outside, folder.filePath("quillory-publish-link00.json")));

    runOpenStep();

    for (const QString& name : leftovers)
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(name))) << name.toStdString();
    for (const QString& name : others + QStringList { "quillory-publish-folder.json", "quillory-publish-link00.json" })
        EXPECT_TRUE(QFileInfo(folder.filePath(name)).exists()) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(outside));
}

// While it lives, every new SQLite connection finds the disk full: its file may not grow past one page.
class FullDisk {
public:
    FullDisk() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&noRoom)); }
    ~FullDisk() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&noRoom)); }

private:
    static int noRoom(sqlite3* db, char**, const sqlite3_api_routines*)
    {
        return sqlite3_exec(db, "PRAGMA max_page_count = 1;", nullptr, nullptr, nullptr);
    }
};

TEST(Startup, AFailedStartNamesItsCauseAndTheFileItConcerns)
{
    struct Case {
        const char* what;
        // Makes the trouble in the temporary home, returns the path the message must name.
        std::function<QString(const TempHome& home)> make;
        std::vector<const char*> saying;
        bool diskFull = false;
    };
    const auto fileAt = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("notes");
        return path;
    };
    const std::vector<Case> cases {
        { "a file where the editor folder belongs", [&](const TempHome& home) { return fileAt(home.editorFolder()); },
            { "A file is in the way", "is a file", "move that file" } },
        { "a file where the documents folder belongs",
            [&](const TempHome& home) {
                QDir(home.documents()).removeRecursively();
                return fileAt(home.documents());
            },
            { "A file is in the way", "is a file" } },
        // The first start, with no room left for the new editor database.
        { "a full disk", [](const TempHome& home) { return home.editorFolder(); },
            { "The disk that holds", "is full", "make room on the disk" }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        const QString named = c.make(home);
        QString message;
        {
            std::optional<FullDisk> full;
            if (c.diskFull)
                full.emplace();
            message = openStepFailure();
        }
        EXPECT_TRUE(message.contains(named)) << message.toStdString();
        for (const char* words : c.saying)
            EXPECT_TRUE(message.contains(QString::fromUtf8(words))) << message.toStdString();
        EXPECT_FALSE(message.contains("make the folder writable")) << message.toStdString();
        EXPECT_FALSE(session().editorDB);
        resetAppState();
    }
}

TEST(Platform, PlainFileNamesStayInTheirFolder)
{
    struct Case {
        const char* name;
        bool plain;
    };
    const Case cases[] = {
        { "game_database_20261212_101010.db", true },
        { "sv_dataset_jo..smith@example.org.json", true },
        { "", false },
        { ".", false },
        { "..", false },
        { "../editor_database.db", false },
        { "sub/file.db", false },
        { "/etc/passwd", false },
        { "..\\file.db", false },
        { "line\nbreak.db", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::isPlainFileName(QString::fromUtf8(c.name)), c.plain) << c.name;
}
