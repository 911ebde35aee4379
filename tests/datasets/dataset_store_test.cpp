// Dataset creation, opening and deletion on real files in a temporary editor folder.
#include "dataset_fixture.h"

#include "datasets/dataset_store.h"
#include "editor/edit_container.h"
#include "shell/app_module.h"
#include "shell/main_window.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

using namespace datasetTests;

namespace {

const QDateTime moment(QDate(2024, 3, 5), QTime(9, 5, 3));

int64_t languageIndexOf(const QString& code)
{
    for (size_t i = 0; i < appModule::languageItem.size(); ++i)
        if (appModule::languageItem[i].languageCode == code)
            return static_cast<int64_t>(i);
    return -1;
}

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

QByteArray fileHash(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Makes a valid SQLite file outside the editor folder that a stored path could point at.
QString makeVictim(const QString& path)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE keep (x integer);");
    return path;
}

} // namespace

class DatasetStore : public DatasetFixture {
protected:
    void expectNothingLeft()
    {
        EXPECT_TRUE(gameFiles().isEmpty()) << gameFiles().join(", ").toStdString();
        EXPECT_EQ(datasetRows(), 0);
        EXPECT_FALSE(appModule::gameDB);
        EXPECT_FALSE(inTransaction(false));
        EXPECT_FALSE(appModule::isJustOpenedDatabase);
    }
};

TEST_F(DatasetStore, CreationCopiesTemplateMarksTablesAndRegistersTheRow)
{
    datasets::NewDatasetInput input;
    input.name = "  spring league  ";
    input.description = "  Europe and Asia.  ";
    input.userName = "  Ann Lee ";
    input.email = " ann@example.org ";
    input.languageIndex = languageIndexOf("DE");
    ASSERT_GE(input.languageIndex, 0);

    const int64_t id = datasets::createDataset(input, moment);

    const QString fileName = "game_database_20240305_090503.db";
    ASSERT_EQ(gameFiles(), QStringList { fileName });
    const QString path = QDir(editorFolder()).filePath(fileName);
    for (const char* table : datasets::changeTrackedTables()) {
        EXPECT_EQ(columnsOf(path, table).last(), "isChanged") << table;
        const auto marked = appModule::gameDB->execAndGet(
            std::string("SELECT count(*) FROM ") + table + " WHERE isChanged IS NOT NULL;");
        EXPECT_EQ(marked.getInt64(), 0) << table;
    }
    EXPECT_EQ(datasets::changeTrackedTables().size(), 15u);

    EXPECT_EQ(datasetColumn(id, "datasetName"), "Spring League");
    EXPECT_EQ(datasetColumn(id, "datasetDescription"), "Europe and Asia.");
    EXPECT_EQ(datasetColumn(id, "datasetUserName"), "Ann Lee");
    EXPECT_EQ(datasetColumn(id, "datasetUserEmail"), "ann@example.org");
    EXPECT_EQ(datasetColumn(id, "datasetDatabaseFile"), fileName);
    EXPECT_EQ(datasetColumn(id, "datasetLanguageCode"), "DE");
    EXPECT_EQ(datasetColumn(id, "datasetCreated"), "2024-03-05 09:05:03");
    EXPECT_EQ(datasetColumn(id, "datasetUpdated"), "2024-03-05 09:05:03");
    EXPECT_EQ(datasetColumn(id, "datasetPublishCode"), "0");
    EXPECT_EQ(datasetColumn(id, "datasetPublished"), "<null>");

    EXPECT_EQ(appModule::intSelectedDataset, id);
    EXPECT_EQ(appModule::intSelectedLanguage, input.languageIndex);
    ASSERT_TRUE(appModule::gameDB);
    EXPECT_TRUE(QString::fromStdString(appModule::gameDB->getFilename()).endsWith(fileName));
    EXPECT_FALSE(inTransaction(true));
    EXPECT_FALSE(inTransaction(false));
}

TEST_F(DatasetStore, NewIdIsTheHighestEvenAfterDeletions)
{
    const int64_t first = datasets::createDataset(someInput(), moment);
    const int64_t second = datasets::createDataset(someInput(), moment.addSecs(1));
    appModule::gameDB.reset();
    datasets::deleteDataset(second);
    const int64_t third = datasets::createDataset(someInput(), moment.addSecs(2));
    EXPECT_GT(third, second);
    EXPECT_GT(second, first);
    EXPECT_EQ(appModule::intSelectedDataset, third);
}

TEST_F(DatasetStore, TwoCreationsInOneSecondNeverShareOrOverwriteAFile)
{
    const int64_t first = datasets::createDataset(someInput(), moment);
    appModule::gameDB.reset();
    const QString firstPath = QDir(editorFolder()).filePath(datasetColumn(first, "datasetDatabaseFile"));
    const QByteArray before = fileHash(firstPath);

    const int64_t second = datasets::createDataset(someInput(), moment);
    appModule::gameDB.reset();

    EXPECT_EQ(datasetColumn(first, "datasetDatabaseFile"), "game_database_20240305_090503.db");
    EXPECT_EQ(datasetColumn(second, "datasetDatabaseFile"), "game_database_20240305_090503_2.db");
    EXPECT_EQ(gameFiles().size(), 2);
    EXPECT_EQ(fileHash(firstPath), before);
}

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
            TemplateOverride changed(failure.templateChange, failure.templateMissing);
            if (!failure.editorChange.isEmpty())
                appModule::editorDB->exec(failure.editorChange.toStdString());
            datasets::NewDatasetInput input = someInput();
            if (failure.languageIndex != -2)
                input.languageIndex = failure.languageIndex;

            EXPECT_ANY_THROW(datasets::createDataset(input, moment));
            expectNothingLeft();
            if (!failure.editorUndo.isEmpty())
                appModule::editorDB->exec(failure.editorUndo.toStdString());
        }
        // Same moment again: the name is free, so nothing of the failed attempt was in the way.
        const int64_t id = datasets::createDataset(someInput(), moment);
        EXPECT_EQ(gameFiles(), QStringList { "game_database_20240305_090503.db" });
        EXPECT_EQ(datasetRows(), 1);
        appModule::gameDB.reset();
        datasets::deleteDataset(id);
    }
}

TEST(DatasetNames, TitleCaseAndCreationStamp)
{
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

    EXPECT_EQ(datasets::creationStamp(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))), "20240305_140709");
    EXPECT_EQ(datasets::creationStamp(QDateTime(QDate(2024, 12, 31), QTime(0, 0, 0))), "20241231_000000");
}

TEST_F(DatasetStore, DeleteRemovesOnlyTheDatasetsOwnFileAndRow)
{
    const int64_t doomed = datasets::createDataset(someInput(), moment);
    const int64_t kept = datasets::createDataset(someInput(), moment.addSecs(1));
    appModule::gameDB.reset();
    QFile other(QDir(editorFolder()).filePath("notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    datasets::deleteDataset(doomed);

    EXPECT_EQ(datasetColumn(doomed, "ID"), "<no row>");
    EXPECT_EQ(gameFiles(), QStringList { datasetColumn(kept, "datasetDatabaseFile") });
    EXPECT_TRUE(other.exists());
    EXPECT_TRUE(QFile::exists(QDir(editorFolder()).filePath("editor_database.db")));

    // Its file already gone: the row still goes, silently.
    QFile::remove(QDir(editorFolder()).filePath(datasetColumn(kept, "datasetDatabaseFile")));
    EXPECT_NO_THROW(datasets::deleteDataset(kept));
    EXPECT_EQ(datasetRows(), 0);

    // No such dataset (deleted twice): nothing happens.
    EXPECT_NO_THROW(datasets::deleteDataset(kept));
}

TEST_F(DatasetStore, StoredPathsAreRefusedForDeletingAndOpening)
{
    const QString victim = makeVictim(QDir(home->path()).filePath("victim.db"));
    QDir(editorFolder()).mkpath("sub");
    makeVictim(QDir(editorFolder()).filePath("sub/victim.db"));
    for (const QString& stored : { QString("../../victim.db"), victim, QString("sub/victim.db"),
             QString("..\\victim.db"), QString("..") }) {
        SCOPED_TRACE(stored.toStdString());
        const int64_t id = insertDataset("Sneaky", stored);

        EXPECT_ANY_THROW(datasets::deleteDataset(id));
        EXPECT_EQ(datasetColumn(id, "datasetDatabaseFile"), stored);

        EXPECT_ANY_THROW(datasets::connectGameDatabase(id));
        EXPECT_FALSE(appModule::gameDB);
    }
    EXPECT_TRUE(QFile::exists(victim));
    EXPECT_TRUE(QFile::exists(QDir(editorFolder()).filePath("sub/victim.db")));
}

TEST_F(DatasetStore, ConnectingFailsForAMissingFileOrRowAndCreatesNothing)
{
    const int64_t id = insertDataset("Gone", "game_database_20000101_000000.db");
    EXPECT_ANY_THROW(datasets::connectGameDatabase(id));
    EXPECT_FALSE(appModule::gameDB);
    EXPECT_TRUE(gameFiles().isEmpty());

    EXPECT_ANY_THROW(datasets::connectGameDatabase(id + 100));
    EXPECT_FALSE(appModule::gameDB);

    const int64_t created = datasets::createDataset(someInput(), moment);
    appModule::gameDB.reset();
    datasets::connectGameDatabase(created);
    ASSERT_TRUE(appModule::gameDB);
    EXPECT_TRUE(QString::fromStdString(appModule::gameDB->getFilename())
                    .endsWith(datasetColumn(created, "datasetDatabaseFile")));
}

TEST_F(DatasetStore, EditorThatCannotLoadTheDatasetLeavesEverythingClean)
{
    if (!editorBuilt())
        GTEST_SKIP() << "the editor is not built yet";
    // The copy gets its marks, but the editor's region query finds no regionName.
    TemplateOverride changed("ALTER TABLE tblLanguageRegions RENAME COLUMN regionName TO regionTitle;");

    EXPECT_ANY_THROW(datasets::createAndOpenDataset(someInput(), moment));

    expectNothingLeft();
    mainWindow* window = windows::mainWindow();
    EXPECT_FALSE(window->myContainer);
    EXPECT_FALSE(window->isChanged);
    EXPECT_TRUE(startMenuEntriesEnabled());
}

TEST_F(DatasetStore, OpeningOverAnOpenEditorTransactionRollsBackBoth)
{
    if (!editorBuilt())
        GTEST_SKIP() << "the editor is not built yet";
    const int64_t id = datasets::createDataset(someInput(), moment);
    appModule::gameDB.reset();
    datasets::connectGameDatabase(id);
    // A transaction that nobody closed makes the editor's own BEGIN on the editor database fail.
    appModule::editorDB->exec("BEGIN;");

    EXPECT_ANY_THROW(datasets::openEditor());

    EXPECT_FALSE(appModule::gameDB);
    EXPECT_FALSE(inTransaction(false));
    EXPECT_FALSE(appModule::isJustOpenedDatabase);
    EXPECT_FALSE(windows::mainWindow()->myContainer);
    EXPECT_TRUE(startMenuEntriesEnabled());
}
