// Dataset creation, opening and deletion on real files in a temporary editor folder.
#include "dataset_fixture.h"
#include "support/child_steps.h"

#include "core/session/app_module.h"
#include "core/storage/dataset_store.h"
#include "core/storage/editor_store.h"
#include "core/session/platform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using appModule::session;

using namespace datasetTests;

namespace {

// Reads the whole file and returns its SHA-256. A file that cannot be opened reads as no bytes and
// hashes like an empty file instead of failing, so a comparison with an earlier hash still reports
// the change.
QByteArray fileHash(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Makes a valid SQLite file outside the editor folder that a stored path could point at.
QString makeVictim(const QString& path)
{
    // OPEN_CREATE makes the file if it is absent. The keep table lets a later check show that the
    // file was neither replaced nor emptied.
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE keep (x integer);");
    return path;
}

// Runs `step` inside every statement of the editor database that `event` names ("AFTER INSERT",
// "BEFORE DELETE") on tblDatasets: between the file steps of a creation or a deletion.
void duringDatasetsStatement(const char* event, std::function<void()> step)
{
    // A static, because the SQL function must be a lambda without captures to pass as a plain
    // function pointer. Each call replaces the step run before.
    static std::function<void()> hook;
    hook = std::move(step);
    sqlite3_create_function(
        session().editorDB->getHandle(), "testHook", 0, SQLITE_UTF8, nullptr,
        [](sqlite3_context*, int, sqlite3_value**) { hook(); }, nullptr, nullptr);
    // A TEMP trigger lives only on this connection's temp schema and fires for each affected row
    // of tblDatasets, calling the registered function in the middle of the store's own statement.
    session().editorDB->exec(
        std::string("CREATE TEMP TRIGGER testHook ") + event + " ON main.tblDatasets BEGIN SELECT testHook(); END;");
}

} // namespace

// Adds nothing to DatasetFixture and only names the suite of store tests.
class DatasetStore : public DatasetFixture { };

TEST_F(DatasetStore, CreationCopiesTemplateMarksTablesAndRegistersTheRow)
{
    datasets::NewDatasetInput input;
    input.name = "  spring league  ";
    input.description = "  Europe and Asia.  ";
    input.userName = "  Ann Lee ";
    input.email = " ann@example.org ";
    // languageIndexOf gives -1 for an unknown code, and the assertion stops the test before that
    // index reaches the creation.
    input.languageIndex = languageIndexOf("DE");
    ASSERT_GE(input.languageIndex, 0);

    const int64_t id = datasets::createDataset(session(), input, moment);

    // The name comes from the moment 2024-03-05 09:05:03 as game_database_ plus creationStamp,
    // 20240305_090503, plus .db.
    const QString fileName = "game_database_20240305_090503.db";
    ASSERT_EQ(gameFiles(), QStringList { fileName });
    const QString path = QDir(editorFolder()).filePath(fileName);
    // Every change-tracked table must end in the isChanged column, and no row may be marked yet:
    // the count of non-NULL values must be zero.
    for (const char* table : datasets::changeTrackedTables()) {
        EXPECT_EQ(columnsOf(path, table).last(), "isChanged") << table;
        const auto marked = session().gameDB->execAndGet(
            std::string("SELECT count(*) FROM ") + table + " WHERE isChanged IS NOT NULL;");
        EXPECT_EQ(marked.getInt64(), 0) << table;
    }
    // Pins the number of tracked tables, so adding or removing one from the list changes this test
    // too.
    EXPECT_EQ(datasets::changeTrackedTables().size(), 15u);

    // Each text field is stored trimmed, and the name is also title-cased, so "  spring league  "
    // becomes "Spring League".
    EXPECT_EQ(datasetColumn(id, "datasetName"), "Spring League");
    EXPECT_EQ(datasetColumn(id, "datasetDescription"), "Europe and Asia.");
    EXPECT_EQ(datasetColumn(id, "datasetUserName"), "Ann Lee");
    EXPECT_EQ(datasetColumn(id, "datasetUserEmail"), "ann@example.org");
    EXPECT_EQ(datasetColumn(id, "datasetDatabaseFile"), fileName);
    EXPECT_EQ(datasetColumn(id, "datasetLanguageCode"), "DE");
    // Creation and update times are both the creation moment, written as yyyy-MM-dd HH:mm:ss.
    EXPECT_EQ(datasetColumn(id, "datasetCreated"), "2024-03-05 09:05:03");
    EXPECT_EQ(datasetColumn(id, "datasetUpdated"), "2024-03-05 09:05:03");
    EXPECT_EQ(datasetColumn(id, "datasetPublishCode"), "0");
    EXPECT_EQ(datasetColumn(id, "datasetPublished"), "<null>");

    // After creation the new dataset is selected with its language and stays connected, and
    // neither database is left inside a transaction.
    EXPECT_EQ(session().intSelectedDataset, id);
    EXPECT_EQ(session().intSelectedLanguage, input.languageIndex);
    ASSERT_TRUE(session().gameDB);
    EXPECT_TRUE(QString::fromStdString(session().gameDB->getFilename()).endsWith(fileName));
    EXPECT_FALSE(inTransaction(true));
    EXPECT_FALSE(inTransaction(false));
}

TEST_F(DatasetStore, NewIdIsTheHighestEvenAfterDeletions)
{
    const int64_t first = datasets::createDataset(session(), someInput(), moment);
    const int64_t second = datasets::createDataset(session(), someInput(), moment.addSecs(1));
    // Closes the connection the creation left open before the deletion.
    session().gameDB.reset();
    datasets::deleteDataset(session(), second);
    const int64_t third = datasets::createDataset(session(), someInput(), moment.addSecs(2));
    // If the new ID were the highest remaining one plus one, deleting the second would hand its ID
    // to the third; third > second shows a deleted ID is never given out again.
    EXPECT_GT(third, second);
    EXPECT_GT(second, first);
    EXPECT_EQ(session().intSelectedDataset, third);
}

TEST_F(DatasetStore, TwoCreationsInOneSecondNeverShareOrOverwriteAFile)
{
    const int64_t first = datasets::createDataset(session(), someInput(), moment);
    session().gameDB.reset();
    const QString firstPath = QDir(editorFolder()).filePath(datasetColumn(first, "datasetDatabaseFile"));
    const QByteArray before = fileHash(firstPath);

    // Same moment as the first creation, so both want the same stamp.
    const int64_t second = datasets::createDataset(session(), someInput(), moment);
    session().gameDB.reset();

    EXPECT_EQ(datasetColumn(first, "datasetDatabaseFile"), "game_database_20240305_090503.db");
    // The second creation takes the free name with a _2 suffix before .db instead of replacing the
    // first file.
    EXPECT_EQ(datasetColumn(second, "datasetDatabaseFile"), "game_database_20240305_090503_2.db");
    EXPECT_EQ(gameFiles().size(), 2);
    // The first dataset's file is byte for byte what it was before the second creation.
    EXPECT_EQ(fileHash(firstPath), before);
}

// A single way for a creation to fail: a changed or missing template, SQL run on the editor
// database, or a language index. Fields a case does not use stay empty.
struct CreationFailure {
    const char* what;
    QString templateChange; // SQL run on a copy of the template
    bool templateMissing = false;
    QString editorChange; // SQL run on the editor database, undone afterwards by `editorUndo`
    QString editorUndo;
    int64_t languageIndex = -2; // -2: a valid language
};

TEST_F(DatasetStore, FailedCreationLeavesNoFileNoRowAndTheNextOneStartsClean)
{
    const std::vector<CreationFailure> cases {
        { "missing template", "", true, "", "", -2 },
        { "template without the last marked table", "DROP TABLE tblVenues;", false, "", "", -2 },
        { "template already marked", "ALTER TABLE tblCountries ADD isChanged INTEGER;", false, "", "", -2 },
        { "editor database rejects the row", "", false,
            "CREATE TRIGGER refuse BEFORE INSERT ON tblDatasets BEGIN SELECT RAISE(ABORT, 'refused'); END;",
            "DROP TRIGGER refuse;", -2 },
        { "no language selected", "", false, "", "", -1 },
        { "language beyond the list", "", false, "", "", 99 },
    };
    for (const CreationFailure& failure : cases) {
        SCOPED_TRACE(failure.what);
        {
            // TemplateOverride ends with the block, so the real template is served again before
            // the clean creation below.
            TemplateOverride changed(failure.templateChange, failure.templateMissing);
            if (!failure.editorChange.isEmpty())
                session().editorDB->exec(failure.editorChange.toStdString());
            datasets::NewDatasetInput input = someInput();
            // -2 keeps someInput's valid language; any other value replaces it, so -1 and 99 test
            // an index outside the list.
            if (failure.languageIndex != -2)
                input.languageIndex = failure.languageIndex;

            // Each case must throw and leave no file, no row, no connection, no transaction and no
            // loading behind.
            EXPECT_ANY_THROW(datasets::createDataset(session(), input, moment));
            expectNothingLeft();
            // The undo runs inside the block, so the refusing trigger is gone before the clean
            // creation.
            if (!failure.editorUndo.isEmpty())
                session().editorDB->exec(failure.editorUndo.toStdString());
        }
        // Same moment again: the name is free, so nothing of the failed attempt was in the way.
        const int64_t id = datasets::createDataset(session(), someInput(), moment);
        // The first stamp's name is free again, and exactly one row exists, so the failed attempt
        // left nothing in the way.
        EXPECT_EQ(gameFiles(), QStringList { "game_database_20240305_090503.db" });
        EXPECT_EQ(datasetRows(), 1);
        // The connection is closed and the dataset deleted, so the next case starts with an empty
        // list again.
        session().gameDB.reset();
        datasets::deleteDataset(session(), id);
    }
}

// Checks the pure naming helpers without a session.
TEST(DatasetNames, TitleCaseAndCreationStamp)
{
    // Only the first letter of each word is raised and the rest kept, so "mcDonald" becomes
    // "McDonald". Tabs and double spaces survive, "2nd" stays as it is since it starts with a
    // digit, and an empty name stays empty.
    const std::vector<std::pair<QString, QString>> titles {
        { "spring league", "Spring League" },
        { "", "" },
        { "élan vital", "Élan Vital" },
        { "mcDonald cup", "McDonald Cup" },
        { "a\tb  c", "A\tB  C" },
        { "2nd try", "2nd Try" },
    };
    for (const auto& [typed, stored] : titles)
        EXPECT_EQ(datasets::titleCase(typed), stored) << typed.toStdString();

    // The stamp is yyyyMMdd_HHmmss: 14:07:09 on 2024-03-05 gives 20240305_140709, and midnight
    // gives six zeros.
    EXPECT_EQ(datasets::creationStamp(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))), "20240305_140709");
    EXPECT_EQ(datasets::creationStamp(QDateTime(QDate(2024, 12, 31), QTime(0, 0, 0))), "20241231_000000");
}

TEST_F(DatasetStore, DeleteRemovesOnlyTheDatasetsOwnFileAndRow)
{
    const int64_t doomed = datasets::createDataset(session(), someInput(), moment);
    const int64_t kept = datasets::createDataset(session(), someInput(), moment.addSecs(1));
    session().gameDB.reset();
    // A file that no row names, which the deletion must leave alone.
    QFile other(QDir(editorFolder()).filePath("notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    datasets::deleteDataset(session(), doomed);

    // datasetColumn answers "<no row>" once the row is gone.
    EXPECT_EQ(datasetColumn(doomed, "ID"), "<no row>");
    // Only the kept dataset's file remains among the game files.
    EXPECT_EQ(gameFiles(), QStringList { datasetColumn(kept, "datasetDatabaseFile") });
    EXPECT_TRUE(other.exists());
    EXPECT_TRUE(QFile::exists(QDir(editorFolder()).filePath("editor_database.db")));

    // Its file already gone: the row still goes, silently.
    QFile::remove(QDir(editorFolder()).filePath(datasetColumn(kept, "datasetDatabaseFile")));
    // A file that is already missing is no error: the row is still deleted.
    EXPECT_NO_THROW(datasets::deleteDataset(session(), kept));
    EXPECT_EQ(datasetRows(), 0);

    // No such dataset (deleted twice): nothing happens.
    EXPECT_NO_THROW(datasets::deleteDataset(session(), kept));
}

TEST_F(DatasetStore, AStoredNameOfNoDatasetFileIsNeverOpenedOrRemovedButItsDatasetCanBeDeleted)
{
    // A valid database outside the editor folder, and a second in a subfolder, that stored names
    // try to reach.
    const QString victim = makeVictim(QDir(home->path()).filePath("victim.db"));
    const QDir folder(editorFolder());
    folder.mkpath("sub");
    makeVictim(folder.filePath("sub/victim.db"));
    const QString editorDatabase = folder.filePath("editor_database.db");
    const QByteArray editorDatabaseBefore = fileHash(editorDatabase);
    // The trailing line break makes this a different name from the dataset-shaped one before it.
    const QString withLineBreak = "game_database_20200101_000000.db\n";
    // Files the user owns, given names that cases below store, so a wrong open or removal would
    // show.
    for (const QString& name : { QString("publishing.ini"), withLineBreak }) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own");
    }
    const char* const outside = "is not a file of the editor folder";
    const char* const noDatasetName = "is not the name of a dataset’s file in the editor folder";
    struct Case {
        QString stored; // a null text stores NULL
        const char* opening;
        QString shown; // as the messages show the stored name
    };
    // The first five cases escape the folder: upward, by an absolute path, into a subfolder, with
    // a backslash, and as the parent itself.
    const Case cases[] {
        { "../../victim.db", outside, "\"../../victim.db\"" },
        { victim, outside, "\"" + victim + "\"" },
        { "sub/victim.db", outside, "\"sub/victim.db\"" },
        { "..\\victim.db", outside, "\"..\\victim.db\"" },
        { "..", outside, "\"..\"" },
        // Files of the editor folder, but none of them a dataset's.
        { "editor_database.db", noDatasetName, "\"editor_database.db\"" },
        { "editor.lock", noDatasetName, "\"editor.lock\"" },
        { "publishing.ini", noDatasetName, "\"publishing.ini\"" },
        // The whole name counts: a line break after a dataset file's name is part of another name, shown so.
        { withLineBreak, noDatasetName, "\"game_database_20200101_000000.db\\u000a\"" },
        // No name at all: nothing to open, and nothing to remove or report.
        { "", "has no file name in the list of datasets", "" },
        { QString(), "has no file name in the list of datasets", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // insertDataset stores text only, so the NULL case stores an empty name first and then
        // sets the column to NULL.
        const int64_t id = insertDataset("Sneaky", c.stored.isNull() ? "" : c.stored);
        if (c.stored.isNull())
            session().editorDB->exec(
                "UPDATE tblDatasets SET datasetDatabaseFile = NULL WHERE ID = " + std::to_string(id) + ";");

        // Every stored name must be refused before anything is opened, and no game connection may
        // remain.
        try {
            datasets::connectGameDatabase(session(), id);
            ADD_FAILURE() << "a stored name of no dataset file was opened";
        } catch (const std::exception& error) {
            const QString message = QString::fromUtf8(error.what());
            EXPECT_TRUE(message.contains(c.opening)) << error.what();
            EXPECT_TRUE(message.contains(c.shown)) << error.what();
            // No doubled space, so no part of the message is left empty, as it would be around an
            // empty shown name.
            EXPECT_FALSE(message.contains("  ")) << error.what();
        }
        EXPECT_FALSE(session().gameDB);

        // The row goes, the file stays, and the caller learns which name was left alone.
        const QString note = datasets::deleteDataset(session(), id);
        // Without a name there is nothing to report, so the note is a null text.
        if (c.shown.isEmpty()) {
            EXPECT_EQ(note, QString());
        } else {
            EXPECT_TRUE(note.contains("Its stored file name " + c.shown) && note.contains("no file was removed"))
                << note.toStdString();
        }
        EXPECT_EQ(datasetColumn(id, "ID"), "<no row>");
    }
    EXPECT_TRUE(QFile::exists(victim));
    EXPECT_EQ(columnsOf(victim, "keep"), QStringList { "x" });
    EXPECT_TRUE(QFile::exists(folder.filePath("sub/victim.db")));
    EXPECT_EQ(fileHash(editorDatabase).isEmpty(), editorDatabaseBefore.isEmpty());
    for (const char* name : { "editor.lock", "publishing.ini" })
        EXPECT_TRUE(QFile::exists(folder.filePath(name))) << name;
    // The line-break file is still the one game-looking file in the folder, so none of the stored
    // names removed anything.
    EXPECT_EQ(gameFiles(), QStringList { withLineBreak });

    // A dataset of the folder itself still loses its file, and nothing is reported.
    const int64_t own = datasets::createDataset(session(), someInput(), moment);
    session().gameDB.reset();
    EXPECT_EQ(datasets::deleteDataset(session(), own), QString());
    EXPECT_EQ(gameFiles(), QStringList { withLineBreak });
}

TEST_F(DatasetStore, DeleteRemovesOnlyADatasetFileThatNoOtherDatasetNames)
{
    const int64_t own = datasets::createDataset(session(), someInput(), moment);
    session().gameDB.reset();
    const QString ownName = datasetColumn(own, "datasetDatabaseFile");
    const QDir folder(editorFolder());
    const QByteArray ownBefore = fileHash(folder.filePath(ownName));
    // Files with names close to a dataset file's form that no dataset of the editor owns.
    for (const char* name : { "publishing.ini", "game_database_notes.db", "game_database_20240305_090503.db.bak" }) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own");
    }
    struct Case {
        QString stored;
        const char* saying;
    };
    // The first case stores the dataset's own file name in a second row, so that file is shared
    // and must stay.
    const Case cases[] {
        { ownName, "another dataset in the list uses the same file" },
        // Plain names of the editor folder, but of no form the editor gives a dataset's file.
        { "publishing.ini", "does not name a dataset file of the editor folder" },
        { "game_database_notes.db", "does not name a dataset file of the editor folder" },
        { "game_database_20240305_090503.db.bak", "does not name a dataset file of the editor folder" },
        // The same file for a case-blind system, another file for this one: no file of that name to remove.
        { ownName.toUpper(), "does not name a dataset file" },
    };
    // Each row goes, and its note names the stored name and why no file was removed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        const int64_t id = insertDataset("Other", c.stored);
        const QString note = datasets::deleteDataset(session(), id);
        EXPECT_TRUE(note.contains("deleted from the list")) << note.toStdString();
        EXPECT_TRUE(note.contains(c.stored)) << note.toStdString();
        EXPECT_TRUE(note.contains(c.saying)) << note.toStdString();
        EXPECT_EQ(datasetColumn(id, "ID"), "<no row>");
        // The upper-case name is exempt, since on this case-sensitive system no file has that
        // name.
        EXPECT_TRUE(QFile::exists(folder.filePath(c.stored)) || c.stored == ownName.toUpper());
    }
    // The shared file is unchanged after its other row was deleted.
    EXPECT_EQ(fileHash(folder.filePath(ownName)), ownBefore);

    // Named by its own row alone, the file goes with it, and nothing is said.
    EXPECT_EQ(datasets::deleteDataset(session(), own), QString());
    EXPECT_FALSE(QFile::exists(folder.filePath(ownName)));
    // A row without a file name goes alone.
    const int64_t nameless = insertDataset("Nameless", "");
    EXPECT_EQ(datasets::deleteDataset(session(), nameless), QString());
    EXPECT_EQ(datasetRows(), 0);
}

TEST_F(DatasetStore, ALinkPipeOrFolderUnderADatasetFilesNameOrItsJournalsIsNeverOpenedNorRemoved)
{
    const QString victim = makeVictim(QDir(home->path()).filePath("victim.db"));
    const QByteArray victimBefore = fileHash(victim);
    const QString nowhere = QDir(home->path()).filePath("nowhere.db");
    struct Kind {
        const char* what;
        std::function<int(const QByteArray& at)> make;
        // SQLite takes it for a journal left behind (a link to nowhere is nothing to it).
        bool found;
    };
    const Kind kinds[] {
        { "a link to another place",
            [&](const QByteArray& at) { return ::symlink(QFile::encodeName(victim).constData(), at.constData()); },
            true },
        { "a link to another place",
            [&](const QByteArray& at) { return ::symlink(QFile::encodeName(nowhere).constData(), at.constData()); },
            false },
        { "a named pipe (FIFO)", [](const QByteArray& at) { return ::mkfifo(at.constData(), 0644); }, true },
        { "a folder", [](const QByteArray& at) { return ::mkdir(at.constData(), 0755); }, true },
        { "a hard link (a file that has other names too)",
            [&](const QByteArray& at) { return ::link(QFile::encodeName(victim).constData(), at.constData()); }, true },
    };
    // When the entry is placed, and what the dataset's connection does next: a read that takes the lock
    // (where SQLite looks for a journal or log left behind), a write (where it opens its journal).
    struct Moment {
        const char* name;
        bool opened; // the dataset is open already
        bool locks;
        bool writes;
    };
    const Moment moments[] {
        { "before the opening", false, true, false },
        { "after a Save", true, true, true },
        { "while an edit's transaction reads", true, false, true },
    };
    for (const Moment& when : moments) {
        // The dataset's file itself, then the names SQLite would open beside an intact one.
        for (const char* ending : { "", "-journal", "-wal", "-shm" }) {
            // An empty ending is the dataset's file itself; any other ending is a name SQLite
            // opens beside the file.
            const bool journal = *ending != '\0';
            // Once the dataset is open its file is already held, so only the journal names are
            // tried then.
            if (!journal && when.opened)
                continue;
            for (const Kind& k : kinds) {
                SCOPED_TRACE(std::string(k.what) + " under the name ending in \"" + ending + "\" " + when.name);
                // The shared memory is opened only in write-ahead mode.
                const bool refused = !journal
                    || (std::string(ending) == "-journal" && ((k.found && when.locks) || when.writes))
                    || (std::string(ending) == "-wal" && k.found && when.locks);
                // For a journal name a real dataset is made and its entry placed beside it. For
                // the file itself, the entry is the file, and it is registered once it exists.
                int64_t id = 0;
                QString name = "game_database_20200101_000000.db";
                if (journal) {
                    id = datasets::createDataset(session(), someInput(), moment);
                    session().gameDB.reset();
                    name = datasetColumn(id, "datasetDatabaseFile");
                }
                const QString file = QDir(editorFolder()).filePath(name);
                const QByteArray fileBefore = fileHash(file);
                // The opened moments begin a transaction first. In the read moment a read is done
                // now, so the later read under test takes no lock of its own.
                if (when.opened) {
                    // As the editor holds it: inside a transaction; while editing, after a read.
                    datasets::connectGameDatabase(session(), id);
                    session().gameDB->exec("BEGIN");
                    if (!when.locks)
                        editorStore::readRegions(*session().gameDB, "EN");
                }
                const QString path = file + ending;
                const QByteArray native = QFile::encodeName(path);
                // Each maker returns 0 on success; on failure the system's reason is shown.
                ASSERT_EQ(k.make(native), 0) << std::strerror(errno);
                // lstat does not follow a link, so it records the entry itself, whose inode and
                // mode are compared later.
                struct stat before { };
                ASSERT_EQ(::lstat(native.constData(), &before), 0);
                if (!journal)
                    id = insertDataset("Odd", name);
                QString message;
                {
                    // Opening a pipe waits for its other end, so only a pipe gets a rescue that
                    // bounds the wait.
                    std::unique_ptr<PipeRescue> rescue;
                    if (S_ISFIFO(before.st_mode))
                        rescue = std::make_unique<PipeRescue>(path);
                    try {
                        if (!when.opened) {
                            datasets::connectGameDatabase(session(), id);
                        } else {
                            editorStore::readRegions(*session().gameDB, "EN");
                            editorStore::writeRegionField(*session().gameDB, 0, 1, "EN", "Renamed");
                        }
                    } catch (const std::exception& error) {
                        // As the opening, or a page, says it.
                        message = when.opened ? editorStore::failureReason(error) : QString::fromUtf8(error.what());
                    }
                }
                if (refused) {
                    // A journal name is reported as where the database keeps its journal; the file
                    // itself is reported as being the kind of entry it is.
                    EXPECT_TRUE(message.contains(journal ? path + ", the name under which the database " + file
                                + " keeps its journal, holds " + k.what + ", not an ordinary file"
                                                         : path + " is " + k.what + ", not an ordinary file"))
                        << message.toStdString();
                } else {
                    EXPECT_EQ(message, QString());
                }
                // The connection stays if it was open before, and also when the attempt was not
                // refused.
                EXPECT_EQ(bool(session().gameDB), when.opened || !refused);
                // Closing drops what the transaction held.
                session().gameDB.reset();
                struct stat after { };
                ASSERT_EQ(::lstat(native.constData(), &after), 0);
                // The entry is untouched: same inode and same mode.
                EXPECT_EQ(after.st_ino, before.st_ino);
                EXPECT_EQ(after.st_mode, before.st_mode);
                EXPECT_EQ(fileHash(victim), victimBefore);
                // Nothing was created through the link that points nowhere.
                EXPECT_FALSE(QFileInfo::exists(nowhere));
                if (journal) {
                    // The dataset stays as it was, and opens once the entry is gone.
                    EXPECT_EQ(fileHash(file), fileBefore);
                    ASSERT_EQ(S_ISDIR(before.st_mode) ? ::rmdir(native.constData()) : ::unlink(native.constData()), 0);
                    EXPECT_NO_THROW(datasets::connectGameDatabase(session(), id));
                    session().gameDB.reset();
                    EXPECT_TRUE(datasets::deleteDataset(session(), id).isEmpty());
                    continue;
                }

                // The row goes. A hard link's name goes with it, which leaves the file under its other name.
                const QString note = datasets::deleteDataset(session(), id);
                EXPECT_EQ(datasetColumn(id, "ID"), "<no row>");
                // A hard link is a regular file to lstat. The deletion removes only this name, and
                // the victim keeps its contents under its own name.
                if (S_ISREG(before.st_mode)) {
                    EXPECT_EQ(note, QString());
                    EXPECT_FALSE(QFileInfo::exists(path));
                    EXPECT_EQ(fileHash(victim), victimBefore);
                    continue;
                }
                // Anything else stays as it was, under its own name.
                EXPECT_TRUE(note.contains("Its file name \"" + name + "\" belongs to " + k.what)) << note.toStdString();
                EXPECT_TRUE(note.contains("left in place under its own name")) << note.toStdString();
                ASSERT_EQ(::lstat(native.constData(), &after), 0);
                EXPECT_EQ(after.st_ino, before.st_ino);
                EXPECT_EQ(after.st_mode, before.st_mode);
                // Nothing was set aside under the temporary name, not even as a link.
                EXPECT_FALSE(QFileInfo::exists(path + ".partial") || QFileInfo(path + ".partial").isSymLink());
                ASSERT_EQ(S_ISDIR(after.st_mode) ? ::rmdir(native.constData()) : ::unlink(native.constData()), 0);
            }
        }
    }
}

TEST_F(DatasetStore, ADatasetInADocumentsFolderReachedThroughALinkOpens)
{
    const int64_t id = datasets::createDataset(session(), someInput(), moment);
    session().gameDB.reset();
    // The documents folder moved elsewhere and linked back, as users do.
    const QString documents = home->documents();
    const QString moved = QDir(home->path()).filePath("moved");
    // The documents folder is moved and a link put where it was, so every path to the editor
    // folder passes through a link.
    ASSERT_TRUE(QFile::rename(documents, moved));
    ASSERT_TRUE(QFile::link(moved, documents));

    EXPECT_NO_THROW(datasets::connectGameDatabase(session(), id));
    ASSERT_TRUE(session().gameDB);
    // The write check also passes through the link.
    EXPECT_NO_THROW(datasets::requireWritableDataset(*session().gameDB));
    session().gameDB.reset();
    // A creation through the link works and leaves the new dataset connected.
    EXPECT_NO_THROW(datasets::createDataset(session(), someInput(), moment.addSecs(1)));
    EXPECT_TRUE(session().gameDB);
    session().gameDB.reset();

    // Removes the link and moves the folder back for the rest of the run.
    ASSERT_TRUE(QFile::remove(documents));
    ASSERT_TRUE(QFile::rename(moved, documents));
}

TEST_F(DatasetStore, ADeleteWhoseFileNameCannotBeReadSaysTheFileStays)
{
    const int64_t id = datasets::createDataset(session(), someInput(), moment);
    session().gameDB.reset();
    const QStringList files = gameFiles();
    // Another program changed the editor database under the running editor.
    session().editorDB->exec("ALTER TABLE tblDatasets DROP COLUMN datasetDatabaseFile;");

    const QString note = datasets::deleteDataset(session(), id);

    EXPECT_EQ(datasetRows(), 0);
    // No file was removed, since its name was never known.
    EXPECT_EQ(gameFiles(), files);
    EXPECT_TRUE(note.contains("its file name could not be read from the editor database")) << note.toStdString();
    EXPECT_TRUE(note.contains("no such column: datasetDatabaseFile")) << note.toStdString();
    EXPECT_TRUE(note.contains("no file was removed")) << note.toStdString();
}

TEST_F(DatasetStore, AParkedFileThatCannotBeRemovedIsNamedWithWhatBecomesOfIt)
{
    const int64_t id = datasets::createDataset(session(), someInput(), moment);
    session().gameDB.reset();
    const QString path = QDir(editorFolder()).filePath(datasetColumn(id, "datasetDatabaseFile"));
    const QByteArray folder = QFile::encodeName(editorFolder());
    // The folder is the ordinary user's, who makes it read-only while the row is deleted: after the file
    // was set aside, before it is removed. The row's removal writes no journal beside the database.
    testing_support::makeReachable(editorFolder(), home->path());
    // The ordinary user must be able to write the editor database itself, so its rows can be
    // deleted.
    testing_support::setModeForEveryone(QDir(editorFolder()).filePath("editor_database.db"), true);
    // Under root the folder is given to the ordinary user, since only a folder's owner may change
    // its mode from the hook.
    if (::geteuid() == 0) {
        const uid_t user = testing_support::AsOrdinaryUser::ordinaryUser;
        ASSERT_EQ(::chown(folder.constData(), user, user), 0);
    }
    // With the journal kept in memory, the row's removal still succeeds after the folder turns
    // read-only.
    session().editorDB->exec("PRAGMA journal_mode = MEMORY;");
    // At this point the file has been set aside under its temporary name; mode 0555 then makes its
    // removal fail with EACCES.
    duringDatasetsStatement("BEFORE DELETE", [&] { ::chmod(folder.constData(), 0555); });
    QString note;
    {
        testing_support::AsOrdinaryUser ordinary;
        if (!ordinary.active())
            GTEST_SKIP() << "cannot run as an ordinary user";
        note = datasets::deleteDataset(session(), id);
    }
    ::chmod(folder.constData(), 0755);

    EXPECT_EQ(datasetColumn(id, "ID"), "<no row>");
    const QString reason = QString::fromLocal8Bit(std::strerror(EACCES));
    EXPECT_TRUE(note.contains("its file " + path + " could not be removed: " + reason)) << note.toStdString();
    EXPECT_TRUE(note.contains("It waits in the editor folder as " + path + ".partial")) << note.toStdString();
    EXPECT_TRUE(note.contains("tries again to remove it the next time it starts")) << note.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path + ".partial"));

    // As said: the next start removes it.
    testing_support::resetAppState();
    testing_support::runOpenStep();
    EXPECT_TRUE(gameFiles().isEmpty()) << gameFiles().join(", ").toStdString();
}

TEST_F(DatasetStore, ANewDatasetThatCannotBeMovedIntoPlaceSaysWhy)
{
    // The built file is gone when it is to be moved into place.
    const QString folder = editorFolder();
    // The folder is captured by value, since the stored step outlives this lambda's surroundings.
    // Removing every .partial file after the row is stored makes the move into place fail with
    // ENOENT.
    duringDatasetsStatement("AFTER INSERT", [folder] {
        for (const QString& partial : QDir(folder).entryList({ "*.partial" }, QDir::Files))
            QFile::remove(QDir(folder).filePath(partial));
    });
    try {
        datasets::createDataset(session(), someInput(), moment);
        ADD_FAILURE() << "created";
    } catch (const std::exception& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains("cannot be moved into place")) << error.what();
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QString::fromLocal8Bit(std::strerror(ENOENT))))
            << error.what();
    }
    // The failed creation also takes its row back.
    expectNothingLeft();
}

TEST_F(DatasetStore, WhileTheRowStaysItsFileStaysUnderItsOwnName)
{
    const int64_t id = datasets::createDataset(session(), someInput(), moment);
    session().gameDB.reset();
    const QString path = QDir(editorFolder()).filePath(datasetColumn(id, "datasetDatabaseFile"));
    const QByteArray before = fileHash(path);
    // A leftover under the temporary name: the file cannot be set aside before the row goes.
    QFile leftover(path + ".partial");
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    // The lock below outlasts any busy time-out; waiting for it would only slow the test.
    session().editorDB->setBusyTimeout(0);
    {
        // Another program writes to the editor database: the row cannot be removed.
        testing_support::OutsideLock writer(
            QDir(editorFolder()).filePath("editor_database.db"), testing_support::OutsideLock::Immediate);
        try {
            datasets::deleteDataset(session(), id);
            ADD_FAILURE() << "deleted under another program's lock";
        } catch (const std::exception& error) {
            // The refusal ends by saying that the dataset is still listed with its file.
            EXPECT_TRUE(QString(error.what()).endsWith("It stays in the list with its file.")) << error.what();
        }
        // Both the row and the file's contents are unchanged.
        EXPECT_EQ(datasetColumn(id, "ID"), QString::number(id));
        EXPECT_EQ(fileHash(path), before);
    }
    // Once the row is gone, the file goes after it.
    EXPECT_EQ(datasets::deleteDataset(session(), id), QString());
    EXPECT_EQ(datasetColumn(id, "ID"), "<no row>");
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(DatasetStore, AFileThatCannotBeRemovedOnceItsRowIsGoneIsSaidToStay)
{
    const int64_t id = datasets::createDataset(session(), someInput(), moment);
    session().gameDB.reset();
    const QString path = QDir(editorFolder()).filePath(datasetColumn(id, "datasetDatabaseFile"));
    // A shared folder with the sticky bit: anyone may write there, but only a file's owner may move or
    // remove it, and the dataset's file is another user's.
    testing_support::makeReachable(editorFolder(), home->path());
    // 01777 lets anyone write in the folder, but the sticky bit lets only an entry's owner move or
    // remove it.
    ASSERT_EQ(::chmod(QFile::encodeName(editorFolder()).constData(), 01777), 0);
    testing_support::setModeForEveryone(QDir(editorFolder()).filePath("editor_database.db"), true);
    QString note;
    {
        testing_support::AsOrdinaryUser ordinary;
        // If the ordinary user owns the file, the sticky bit would not stop the removal, so the
        // case cannot be made.
        if (!ordinary.active() || ::geteuid() == QFileInfo(path).ownerId())
            GTEST_SKIP() << "needs root to make the file another user's";
        note = datasets::deleteDataset(session(), id);
    }
    testing_support::setModeForEveryone(editorFolder(), true);
    EXPECT_EQ(datasetColumn(id, "ID"), "<no row>");
    // The row is gone while the file stays, and the note names it with EPERM's reason.
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(note.contains("deleted from the list, but its file " + path + " could not be removed"))
        << note.toStdString();
    EXPECT_TRUE(note.contains(QString::fromLocal8Bit(std::strerror(EPERM)))) << note.toStdString();
}

TEST_F(DatasetStore, AnEditorDatabaseRemovedWhileTheEditorRunsIsSaidToBeGone)
{
    const int64_t id = datasets::createDataset(session(), someInput(), moment);
    session().gameDB.reset();
    const QString dataset = QDir(editorFolder()).filePath(datasetColumn(id, "datasetDatabaseFile"));
    const QString editorDatabase = QDir(editorFolder()).filePath("editor_database.db");
    // The editor database is removed while its connection is still open.
    ASSERT_TRUE(QFile::remove(editorDatabase));

    // Gives the thrown message, or "no failure" when the step returns, so a success fails the
    // checks below instead of passing them.
    const auto message = [](const std::function<void()>& step) {
        try {
            step();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return QString("no failure");
    };
    const QString creation = message([&] { datasets::createDataset(session(), someInput(), moment.addSecs(1)); });
    const QString deletion = message([&] { datasets::deleteDataset(session(), id); });
    for (const QString& said : { creation, deletion }) {
        EXPECT_TRUE(said.contains("the editor database " + editorDatabase + ", which lists the datasets, is gone"))
            << said.toStdString();
        // The reason given is that the database is gone, not that it cannot be written.
        EXPECT_FALSE(said.contains("cannot be written")) << said.toStdString();
    }
    EXPECT_TRUE(creation.startsWith("The new dataset cannot be made")) << creation.toStdString();
    EXPECT_TRUE(deletion.endsWith("It stays in the list with its file.")) << deletion.toStdString();
    // Nothing of the new dataset was kept; the listed one keeps its file.
    EXPECT_EQ(gameFiles(), QStringList { QFileInfo(dataset).fileName() });
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizers test memory through a pipe of their own, which a limit on open files refuses: they
// then report faults that are not there.
constexpr bool sanitized = true;
#else
// In a sanitized build, the loop skips the case that limits open files.
constexpr bool sanitized = false;
#endif

TEST_F(DatasetStore, AFileThatCannotBeReadWhileADatasetIsOpenedIsNamedWithTheSystemsReason)
{
    const int64_t id = datasets::createDataset(session(), someInput(), moment);
    session().gameDB.reset();
    const QString game = QDir(editorFolder()).filePath(datasetColumn(id, "datasetDatabaseFile"));
    const QString editorDatabase = QDir(editorFolder()).filePath("editor_database.db");
    struct Case {
        const char* what;
        // A shared_ptr<void> can hold either guard type; it ends with the block, which restores
        // the calls or the limit.
        std::function<std::shared_ptr<void>()> trouble; // held while the dataset is opened
        QString named, notNamed;
        int error;
    };
    const Case cases[] {
        { "too many open files", [] { return std::make_shared<NoMoreFileDescriptors>(); }, game, editorDatabase,
            EMFILE },
        { "a disk that fails to read the dataset's file",
            [] { return std::make_shared<FailingFileCalls>(FailingFileCalls::Reads, "game_database_", EIO); }, game,
            editorDatabase, EIO },
        { "a disk that fails to read the editor database",
            [] { return std::make_shared<FailingFileCalls>(FailingFileCalls::Reads, "editor_database.db", EIO); },
            editorDatabase, game, EIO },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (sanitized && c.error == EMFILE)
            continue;
        QString message;
        {
            // The guard lives only for the opening, so the failure is never seen by the test's own
            // checks.
            const std::shared_ptr<void> trouble = c.trouble();
            try {
                datasets::connectGameDatabase(session(), id);
                ADD_FAILURE() << "opened";
            } catch (const std::exception& error) {
                message = QString::fromUtf8(error.what());
            }
        }
        // The failing database is named with the system's reason, and the one that read normally
        // is not named.
        EXPECT_TRUE(message.contains(c.named + " could not be read: ")) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(c.error)))) << message.toStdString();
        EXPECT_FALSE(message.contains(c.notNamed)) << message.toStdString();
        EXPECT_FALSE(session().gameDB);
    }
    // Once the trouble is over, the dataset opens.
    datasets::connectGameDatabase(session(), id);
    EXPECT_TRUE(session().gameDB);
}

TEST_F(DatasetStore, AQuotaExhaustedWhileTheNewDatasetIsBuiltIsAFullDisk)
{
    QString message;
    {
        // Every write to a path containing ".partial" fails as if the quota were exhausted,
        // including the temporary file's own journal.
        const FailingFileCalls noRoom(FailingFileCalls::Writes, ".partial", EDQUOT);
        try {
            datasets::createDataset(session(), someInput(), moment);
            ADD_FAILURE() << "created";
        } catch (const std::exception& error) {
            message = QString::fromUtf8(error.what());
        }
    }
    // EDQUOT is reported as a full disk, naming the editor folder.
    EXPECT_TRUE(message.contains("The new dataset cannot be made in the editor folder " + editorFolder()
                    + ": the disk is full."))
        << message.toStdString();
    expectNothingLeft();
    // No temporary file or journal of one is left behind.
    EXPECT_TRUE(QDir(editorFolder()).entryList({ "*.partial*" }, QDir::Files).isEmpty());
}

TEST_F(DatasetStore, ShortOutsideLocksAreWaitedOutOnBothConnections)
{
    datasets::createDataset(session(), someInput(), moment);
    const QString game = QString::fromStdString(session().gameDB->getFilename());
    const QString editor = QDir(editorFolder()).filePath("editor_database.db");
    // Each pair holds a path and the raw connection to that file, so the same lock and write run
    // once against each database.
    for (const auto& [file, db] :
        { std::pair { game, session().gameDB.get() }, std::pair { editor, session().editorDB.get() } }) {
        SCOPED_TRACE(file.toStdString());
        // Another connection holds a lock on the file for 400 ms; the write must wait until it
        // ends rather than fail.
        testing_support::OutsideLock shortLock(file, std::chrono::milliseconds(400));
        EXPECT_NO_THROW(db->exec("CREATE TABLE waited (x integer);"));
    }
}

TEST_F(DatasetStore, AStartFinishesARegisteredCreationAndClearsUnregisteredHalfMadeFiles)
{
    // What a kill leaves at each point: a half-made file with its journal before the row was stored,
    // and a complete file still under its temporary name after.
    const int64_t finished = datasets::createDataset(session(), someInput(), moment);
    session().gameDB.reset();
    const QString finishedName = datasetColumn(finished, "datasetDatabaseFile");
    const QString finishedPath = QDir(editorFolder()).filePath(finishedName);
    const QByteArray finishedHash = fileHash(finishedPath);
    // The finished file under its temporary name, as a kill after the row was stored leaves it.
    ASSERT_TRUE(QFile::rename(finishedPath, finishedPath + ".partial"));
    // A stamp no row names, with a journal beside it, as a kill before the row was stored leaves
    // it.
    const QString orphan = QDir(editorFolder()).filePath("game_database_20240305_090504.db.partial");
    for (const QString& leftover : { orphan, orphan + "-journal" }) {
        QFile file(leftover);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("half made");
    }
    // A temporary-looking name not of the editor's own form, which the start must not touch.
    QFile notes(QDir(editorFolder()).filePath("notes.partial"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();

    // A new start on the same folder.
    testing_support::resetAppState();
    testing_support::runOpenStep();

    // The registered file is back under its own name with the same bytes, and the orphan and its
    // journal are gone.
    EXPECT_EQ(gameFiles(), QStringList { finishedName });
    EXPECT_EQ(fileHash(finishedPath), finishedHash);
    EXPECT_TRUE(notes.exists()) << "a file that is not the editor's own was touched";
    datasets::connectGameDatabase(session(), finished);
    EXPECT_TRUE(session().gameDB);
}

TEST_F(DatasetStore, AStartLeavesALinkPipeOrFolderUnderATemporaryNameAlone)
{
    const QString victim = makeVictim(QDir(home->path()).filePath("victim.db"));
    const QByteArray victimBefore = fileHash(victim);
    const QDir folder(editorFolder());
    // A link to the victim, a named pipe and a folder, placed in turn under temporary names.
    const std::function<int(const QByteArray&)> makers[] {
        [&](const QByteArray& at) { return ::symlink(QFile::encodeName(victim).constData(), at.constData()); },
        [](const QByteArray& at) { return ::mkfifo(at.constData(), 0644); },
        [](const QByteArray& at) { return ::mkdir(at.constData(), 0755); },
    };
    // Each under the temporary name of a registered dataset and of an unregistered one.
    std::vector<std::pair<QString, mode_t>> made;
    for (const bool registered : { true, false }) {
        for (size_t kind = 0; kind < std::size(makers); ++kind) {
            // The day digit marks registration (1 registered, 2 not), and the last digit is the
            // kind. For example, a registered folder is game_database_20200101_000002.db.
            const QString name = QString("game_database_2020010%1_00000%2.db").arg(registered ? 1 : 2).arg(kind);
            if (registered)
                insertDataset("Odd", name);
            const QByteArray partial = QFile::encodeName(folder.filePath(name + ".partial"));
            ASSERT_EQ(makers[kind](partial), 0) << std::strerror(errno);
            struct stat found { };
            ASSERT_EQ(::lstat(partial.constData(), &found), 0);
            // The mode is kept so each entry can later be checked as the same kind it was.
            made.emplace_back(name, found.st_mode);
        }
    }

    testing_support::resetAppState();
    testing_support::runOpenStep();

    for (const auto& [name, mode] : made) {
        SCOPED_TRACE(name.toStdString());
        struct stat found { };
        // Each entry stays with the same mode, and nothing was moved into place under the
        // dataset's own name.
        EXPECT_EQ(::lstat(QFile::encodeName(folder.filePath(name + ".partial")).constData(), &found), 0);
        EXPECT_EQ(found.st_mode, mode);
        EXPECT_NE(::lstat(QFile::encodeName(folder.filePath(name)).constData(), &found), 0);
    }
    EXPECT_EQ(fileHash(victim), victimBefore);
}

TEST_F(DatasetStore, KilledWhileCreatingOrDeletingLeavesOnlyWholeRegisteredDatasets)
{
    // Clears the app's state so that the child process alone works on the folder.
    testing_support::resetAppState(); // the child takes the folder
    // A fixed seed, so every run kills the child after the same sequence of steps.
    QRandomGenerator random(20240305);
    // A creation runs about 20 statements and a deletion 3: the kills fall anywhere in the child's
    // first three rounds of two creations and a deletion.
    constexpr int stepsToChooseFrom = 140;
    int64_t rowsSeen = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // A program that starts on the same folder, then creates and deletes datasets until killed.
        QProcess child;
        child.start(QStringLiteral(QUILLORY_CREATION_CHILD), { home->path() });
        ASSERT_TRUE(child.waitForStarted());
        // bounded excludes its upper end, so the +1 makes the step count range from 1 to 140
        // inclusive.
        ASSERT_TRUE(testing_support::killAfterSteps(child, static_cast<int>(random.bounded(1, stepsToChooseFrom + 1))));

        // The next start sees only datasets: every file registered and whole, every row with its file.
        testing_support::runOpenStep();
        QStringList registered;
        {
            // Sorted names, so the list can be compared with the sorted game files.
            SQLite::Statement files(*session().editorDB, "SELECT datasetDatabaseFile FROM tblDatasets ORDER BY 1;");
            while (files.executeStep())
                registered << platform::columnText(files, 0);
        }
        // Every game file has a row, and every row has its file.
        EXPECT_EQ(gameFiles(), registered);
        for (const QString& file : gameFiles()) {
            const QString path = QDir(editorFolder()).filePath(file);
            // tblVenues ending in isChanged shows that the file's marking step finished.
            EXPECT_EQ(columnsOf(path, "tblVenues").last(), "isChanged") << file.toStdString();
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
            EXPECT_EQ(db.execAndGet("PRAGMA integrity_check;").getString(), "ok") << file.toStdString();
        }
        EXPECT_EQ(session().editorDB->execAndGet("PRAGMA integrity_check;").getString(), "ok");
        // Only the last round's row count is kept for the check below.
        rowsSeen = registered.size();
        testing_support::resetAppState();
    }
    EXPECT_GT(rowsSeen, 0) << "the child never got as far as creating a dataset";
}

TEST_F(DatasetStore, ConnectingFailsForAMissingFileOrRowAndCreatesNothing)
{
    // A row whose file does not exist.
    const int64_t id = insertDataset("Gone", "game_database_20000101_000000.db");
    EXPECT_ANY_THROW(datasets::connectGameDatabase(session(), id));
    EXPECT_FALSE(session().gameDB);
    // The failed opening did not create the missing file.
    EXPECT_TRUE(gameFiles().isEmpty());

    // An ID with no row fails the same way.
    EXPECT_ANY_THROW(datasets::connectGameDatabase(session(), id + 100));
    EXPECT_FALSE(session().gameDB);

    const int64_t created = datasets::createDataset(session(), someInput(), moment);
    session().gameDB.reset();
    // A created dataset reconnects to the file its row names.
    datasets::connectGameDatabase(session(), created);
    ASSERT_TRUE(session().gameDB);
    EXPECT_TRUE(QString::fromStdString(session().gameDB->getFilename())
                    .endsWith(datasetColumn(created, "datasetDatabaseFile")));
}
