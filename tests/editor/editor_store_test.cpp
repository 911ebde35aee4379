// The editor's database work on small databases made here: which rows are read and written, and
// what state the two transactions are left in when saving or dropping fails.
#include "core/session/app_module.h"
#include "core/storage/editor_store.h"
#include "support/test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

using editorStore::inTransaction;
using testing_support::committedValue;
using testing_support::valueOn;

namespace {

// Creates a game database and an editor database as files in a temporary directory, holds them in
// a session as the program does, and fills them with the few rows the tests read.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The session owns the connection; game keeps a plain pointer for the tests' own
        // statements.
        session.gameDB
            = std::make_unique<SQLite::Database>(gamePath().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        game = session.gameDB.get();
        // Region 0 has no German row, so a German list starts at region 1.
        game->exec("CREATE TABLE tblRegions (ID integer PRIMARY KEY, description text, fifaCode text, isChanged INTEGER);"
                   "CREATE TABLE tblLanguageRegions (ID integer PRIMARY KEY, regionID integer, languageCode text, "
                   "regionName text, cupName text, cupShortName text, titleHolderName text, isChanged INTEGER);"
                   "INSERT INTO tblRegions (ID, description, fifaCode) VALUES (0, 'World', 'WFF'), (1, 'Europe', 'EFU'),"
                   " (2, 'Asia', 'AFC');"
                   "INSERT INTO tblLanguageRegions (ID, regionID, languageCode, regionName, cupName, cupShortName, "
                   "titleHolderName) VALUES (1, 2, 'EN', 'Asia', 'Asian Cup', 'AC', 'Japan'),"
                   " (2, 0, 'EN', 'World', 'World Cup', 'WC', 'Argentina'), (3, 1, 'EN', 'Europe', 'Euro', 'EC', 'Spain'),"
                   " (4, 1, 'DE', 'Europa', 'EM', 'EM', 'Spanien'), (5, 2, 'DE', 'Asien', 'Asienmeisterschaft', 'AM', "
                   "'Japan');");
        session.editorDB
            = std::make_unique<SQLite::Database>(editorPath().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        editor = session.editorDB.get();
        // One dataset row, ID 1, with a name padded by spaces, a two-line description built with
        // char(10), a lower-case language code and two timestamps; datasetPublished stays NULL.
        editor->exec("CREATE TABLE tblDatasets (ID integer NOT NULL PRIMARY KEY AUTOINCREMENT, datasetName text, "
                     "datasetDescription text, datasetUserName text, datasetUserEmail text, datasetDatabaseFile text, "
                     "datasetLanguageCode text, datasetCreated datetime, datasetUpdated datetime, datasetPublishCode "
                     "integer, datasetPublished datetime);"
                     "INSERT INTO tblDatasets (datasetName, datasetDescription, datasetUserName, datasetUserEmail, "
                     "datasetDatabaseFile, datasetLanguageCode, datasetCreated, datasetUpdated, datasetPublishCode) "
                     "VALUES (' Padded ', 'Two' || char(10) || 'lines', 'Alex', 'a@b.c', 'game.db', 'de', "
                     "'2024-03-01 10:00:00', '2024-03-02 11:30:00', 0);");
    }

    QString gamePath() const { return dir.filePath("game.db"); }
    QString editorPath() const { return dir.filePath("editor.db"); }
    // Reads by file path rather than through game, so it sees only what is committed, e.g. no
    // changed rows while a write is still inside a transaction.
    QVariant committedGame(const QString& sql, const QVariantList& params = {}) const
    {
        return committedValue(gamePath(), sql, params);
    }
    QVariant committedEditor(const QString& sql) const { return committedValue(editorPath(), sql); }

    // Opens and ends the dataset's transactions as the editor does.
    void beginDataset() { session.transactions.emplace(session); }
    // The transactions begun by beginDataset, which must have run first; beginDataset throws when
    // the editor database is already inside a transaction.
    appModule::DatasetTransactions& transactions() { return session.openTransactions(); }

    QTemporaryDir dir;
    // Holds both connections, as the program's session does.
    appModule::Session session;
    // Not owning: both stay valid only while the session holds the connections.
    SQLite::Database* game = nullptr;
    SQLite::Database* editor = nullptr;
};

// As an SQLite commit hook, a non-zero return turns the COMMIT into a rollback.
int refuseCommit(void*)
{
    return 1;
}

} // namespace

TEST_F(StoreTest, ReadsTheDatasetRowWholeAndRefusesRowsWithoutReadableDatesInTheUsersWords)
{
    const editorStore::DatasetRow row = editorStore::readDataset(*editor, 1);
    // Leading and trailing spaces are kept: the name is not trimmed.
    EXPECT_EQ(row.name, " Padded ");
    EXPECT_EQ(row.description, "Two\nlines");
    // The code comes back as stored, in lower case.
    EXPECT_EQ(row.languageCode, "de");
    EXPECT_EQ(row.created, QDateTime(QDate(2024, 3, 1), QTime(10, 0)));
    EXPECT_EQ(row.updated, QDateTime(QDate(2024, 3, 2), QTime(11, 30)));
    // A NULL publication moment gives an empty optional.
    EXPECT_FALSE(row.published);

    editor->exec("UPDATE tblDatasets SET datasetPublished = '2024-04-01 09:15:00'");
    EXPECT_EQ(editorStore::readDataset(*editor, 1).published.value(), QDateTime(QDate(2024, 4, 1), QTime(9, 15)));
    // A published moment that cannot be read is shown as such; it keeps nobody from the dataset.
    editor->exec("UPDATE tblDatasets SET datasetPublished = 'soon'");
    // Text that cannot be read gives a present but invalid moment, and the row is still returned.
    ASSERT_TRUE(editorStore::readDataset(*editor, 1).published);
    EXPECT_FALSE(editorStore::readDataset(*editor, 1).published->isValid());

    // An ID with no row throws instead of giving an empty row.
    EXPECT_THROW(editorStore::readDataset(*editor, 99), std::exception);
    // Each change applies on top of the one before, so the second first restores the creation
    // moment; February 30 then leaves only the last-change moment unreadable.
    const struct {
        const char* change;
        const char* saying;
    } refused[] = {
        { "UPDATE tblDatasets SET datasetCreated = NULL", "of its creation" },
        { "UPDATE tblDatasets SET datasetCreated = '2024-03-01 10:00:00', datasetUpdated = '2024-02-30 10:00:00'",
            "of its last change" },
    };
    for (const auto& c : refused) {
        editor->exec(c.change);
        try {
            editorStore::readDataset(*editor, 1);
            ADD_FAILURE() << c.change << " was read";
        } catch (const std::exception& error) {
            // The message must name the moment in words and must not contain the column name.
            const std::string message = error.what();
            EXPECT_NE(message.find(c.saying), std::string::npos) << message;
            // The adjacent literals join into the column name at compile time, so the search is
            // for exactly that text.
            EXPECT_EQ(message.find("dataset" "Created"), std::string::npos) << message;
            EXPECT_EQ(message.find("dataset" "Updated"), std::string::npos) << message;
        }
    }
}

TEST(StoreLanguages, FindsTheLastMatchingCodeIgnoringCase)
{
    // Two entries match "en" ignoring case, at indices 1 and 2, and the expected 2 shows that the
    // last one wins; "de" matches "DE" at 0, and an unknown or empty code gives -1.
    const std::vector<languageClass> languages { { "DE", "Deutsch" }, { "EN", "English" }, { "en", "English (2)" } };
    const struct {
        const char* code;
        int64_t expected;
    } cases[] = { { "EN", 2 }, { "de", 0 }, { "XX", -1 }, { "", -1 } };
    for (const auto& c : cases)
        EXPECT_EQ(editorStore::findLanguage(languages, c.code), c.expected) << c.code;
}

TEST_F(StoreTest, ListsAndReadsRegionsOfOneLanguageByRegionID)
{
    // Only regions 1 and 2 have German rows, so the list has two entries, Europa first.
    const std::vector<regionClass> german = editorStore::readRegions(*game, "DE");
    ASSERT_EQ(german.size(), 2u);
    EXPECT_EQ(german[0].regionID, 1);
    EXPECT_EQ(german[0].regionName, "Europa");
    EXPECT_EQ(german[1].regionID, 2);

    // The English rows have row IDs 1 to 3 for regions 2, 0 and 1.
    const std::vector<regionClass> english = editorStore::readRegions(*game, "EN");
    ASSERT_EQ(english.size(), 3u);
    EXPECT_EQ(english[0].regionName, "World"); // ordered by ID, not by row

    const auto asia = editorStore::readRegion(*game, "DE", 2);
    ASSERT_TRUE(asia.has_value());
    EXPECT_EQ(asia->regionName, "Asien");
    // The association name comes from the region's fifaCode in tblRegions, not from the language
    // row.
    EXPECT_EQ(asia->associationName, "AFC");
    EXPECT_EQ(asia->cupShortName, "AM");
    // No German row for region 0 gives no value rather than an empty region.
    EXPECT_FALSE(editorStore::readRegion(*game, "DE", 0).has_value());
}

TEST_F(StoreTest, WritesEachRegionFieldToItsRowAndMarksOnlyThatRow)
{
    // Writes refuse to run outside a transaction, so one is begun by hand here.
    game->exec("BEGIN");
    // Field numbers map to columns: 0 region name, 1 FIFA code in tblRegions, 2 cup name, 3 cup
    // short name, 4 title holder; every field but 1 writes the language row.
    const struct {
        int field;
        const char* sql;
    } cases[] = {
        { 0, "SELECT regionName FROM tblLanguageRegions WHERE regionID = 1 AND languageCode = 'DE'" },
        { 1, "SELECT fifaCode FROM tblRegions WHERE ID = 1" },
        { 2, "SELECT cupName FROM tblLanguageRegions WHERE regionID = 1 AND languageCode = 'DE'" },
        { 3, "SELECT cupShortName FROM tblLanguageRegions WHERE regionID = 1 AND languageCode = 'DE'" },
        { 4, "SELECT titleHolderName FROM tblLanguageRegions WHERE regionID = 1 AND languageCode = 'DE'" },
    };
    for (const auto& c : cases) {
        // The text closes a quote and adds a statement; reading it back unchanged, with the table
        // still there, shows it went in as a bound value.
        const QString text = QStringLiteral("x'); DROP TABLE tblRegions; -- %1").arg(c.field);
        editorStore::writeRegionField(*game, c.field, 1, "DE", text);
        EXPECT_EQ(valueOn(*game, c.sql).toString(), text) << c.field;
    }
    // Five writes still mark just one language row and one region row; the counts below rule out
    // any other marked row.
    EXPECT_EQ(valueOn(*game, "SELECT isChanged FROM tblLanguageRegions WHERE regionID = 1 AND languageCode = 'DE'"), 1);
    EXPECT_EQ(valueOn(*game, "SELECT isChanged FROM tblRegions WHERE ID = 1"), 1);
    EXPECT_EQ(valueOn(*game, "SELECT count(*) FROM tblLanguageRegions WHERE isChanged = 1"), 1);
    EXPECT_EQ(valueOn(*game, "SELECT count(*) FROM tblRegions WHERE isChanged = 1"), 1);
    EXPECT_EQ(valueOn(*game, "SELECT regionName FROM tblLanguageRegions WHERE regionID = 1 AND languageCode = 'EN'"),
        "Europe");
    // Nothing is visible outside the transaction yet.
    EXPECT_EQ(committedGame("SELECT count(*) FROM tblLanguageRegions WHERE isChanged = 1"), 0);
    // Field 5 is past the last column.
    EXPECT_THROW(editorStore::writeRegionField(*game, 5, 1, "DE", "x"), std::out_of_range);
}

TEST_F(StoreTest, RefusesToWriteOutsideATransaction)
{
    // Both writes throw, and the committed values show that neither wrote anything.
    EXPECT_THROW(editorStore::writeRegionField(*game, 0, 1, "DE", "Loose"), std::exception);
    EXPECT_THROW(editorStore::writeDatasetField(*editor, editorStore::DatasetName, 1, "Loose"), std::exception);
    EXPECT_EQ(committedGame("SELECT regionName FROM tblLanguageRegions WHERE ID = 4"), "Europa");
    EXPECT_EQ(committedEditor("SELECT datasetName FROM tblDatasets"), " Padded ");
}

TEST_F(StoreTest, SavingCommitsBothStampsTheMomentAndBeginsAgain)
{
    beginDataset();
    // Region 2's English row has row ID 1, which the check below reads.
    editorStore::writeRegionField(*game, 0, 2, "EN", "Orient");
    editorStore::writeDatasetField(*editor, editorStore::DatasetUserEmail, 1, "new@b.c");

    // A fixed moment lets the stamp be checked as the exact text "2025-01-02 03:04:05".
    transactions().commit(1, QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)), true);

    EXPECT_EQ(committedGame("SELECT regionName FROM tblLanguageRegions WHERE ID = 1"), "Orient");
    EXPECT_EQ(committedEditor("SELECT datasetUserEmail FROM tblDatasets"), "new@b.c");
    EXPECT_EQ(committedEditor("SELECT datasetUpdated FROM tblDatasets"), "2025-01-02 03:04:05");
    // Saving leaves both databases inside a transaction again, ready for the next edit.
    EXPECT_TRUE(inTransaction(*game));
    EXPECT_TRUE(inTransaction(*editor));
}

TEST_F(StoreTest, AFailingStampCommitsNothingAndKeepsBothTransactions)
{
    beginDataset();
    editorStore::writeRegionField(*game, 0, 2, "EN", "Orient");
    editorStore::writeDatasetField(*editor, editorStore::DatasetName, 1, "Renamed");
    // The temporary trigger aborts any update of datasetUpdated, so only the stamp fails.
    editor->exec("CREATE TEMP TRIGGER refuseStamp BEFORE UPDATE OF datasetUpdated ON tblDatasets "
                 "BEGIN SELECT RAISE(ABORT, 'stamp refused'); END;");

    EXPECT_THROW(transactions().commit(1, QDateTime::currentDateTime(), true),
        std::exception);

    // The game edit is not committed either, so the stamp is written before anything is committed,
    // and both transactions remain for another try.
    EXPECT_TRUE(inTransaction(*game));
    EXPECT_TRUE(inTransaction(*editor));
    EXPECT_EQ(committedGame("SELECT regionName FROM tblLanguageRegions WHERE ID = 1"), "Asia");
    EXPECT_EQ(committedEditor("SELECT datasetName FROM tblDatasets"), " Padded ");

    // Once the cause is gone, saving again keeps every edit.
    editor->exec("DROP TRIGGER temp.refuseStamp");
    // The same transactions still hold both edits, so nothing was lost by the failed attempt.
    transactions().commit(1, QDateTime::currentDateTime(), true);
    EXPECT_EQ(committedGame("SELECT regionName FROM tblLanguageRegions WHERE ID = 1"), "Orient");
    EXPECT_EQ(committedEditor("SELECT datasetName FROM tblDatasets"), "Renamed");
}

TEST_F(StoreTest, AFailingEditorCommitReportsTheLossAndBeginsNothingOverIt)
{
    beginDataset();
    editorStore::writeRegionField(*game, 0, 2, "EN", "Orient");
    editorStore::writeDatasetField(*editor, editorStore::DatasetName, 1, "Renamed");
    // A refused commit becomes a rollback: the editor database's edits are gone.
    sqlite3_commit_hook(editor->getHandle(), refuseCommit, nullptr);

    // TransactionLost, not a plain error, tells the caller that the editor database's edits are
    // gone.
    EXPECT_THROW(transactions().commit(1, QDateTime::currentDateTime(), false),
        editorStore::TransactionLost);

    // The game database was committed before and goes on in a new, empty transaction; the editor
    // database is left outside one, so the next write reports the loss instead of hiding it.
    EXPECT_EQ(committedGame("SELECT regionName FROM tblLanguageRegions WHERE ID = 1"), "Orient");
    EXPECT_EQ(committedEditor("SELECT datasetName FROM tblDatasets"), " Padded ");
    EXPECT_TRUE(inTransaction(*game));
    // The new game transaction holds no writes yet.
    EXPECT_FALSE(editorStore::holdsWrites(*game));
    EXPECT_FALSE(inTransaction(*editor));
    // With the hook removed, a write and a save still report the loss, since the editor database
    // is outside its transaction, and the committed name stays the old one.
    sqlite3_commit_hook(editor->getHandle(), nullptr, nullptr);
    EXPECT_THROW(editorStore::writeDatasetField(*editor, editorStore::DatasetName, 1, "Later"),
        editorStore::TransactionLost);
    EXPECT_THROW(transactions().commit(1, QDateTime::currentDateTime(), true),
        editorStore::TransactionLost);
    EXPECT_EQ(committedEditor("SELECT datasetName FROM tblDatasets"), " Padded ");
}

TEST_F(StoreTest, AWriteThatMakesSQLiteDropTheTransactionIsReportedAsLost)
{
    beginDataset();
    editorStore::writeRegionField(*game, 0, 2, "EN", "Orient");
    // holdsWrites turns true once a write is inside the transaction.
    EXPECT_TRUE(editorStore::holdsWrites(*game));
    // A full disk: the file may not grow, and SQLite rolls the whole transaction back.
    const int64_t pages = game->execAndGet("PRAGMA page_count").getInt64();
    // The page limit is set to the current page count, so a 100000-character cup name cannot be
    // stored without new pages.
    game->exec("PRAGMA max_page_count = " + std::to_string(pages));
    try {
        editorStore::writeRegionField(*game, 2, 2, "EN", QString(100000, QChar('x')));
        FAIL() << "the write succeeded";
    } catch (const editorStore::TransactionLost& lost) {
        EXPECT_STREQ(lost.what(), "the disk is full");
    }
    // Read through the same connection, region 2 is Asia again: the earlier Orient write went with
    // the transaction.
    EXPECT_FALSE(inTransaction(*game));
    EXPECT_EQ(valueOn(*game, "SELECT regionName FROM tblLanguageRegions WHERE ID = 1"), "Asia");

    // A failure that leaves the transaction in place is no loss.
    game->exec("BEGIN");
    // Field 1 writes the FIFA code in tblRegions, which this trigger refuses; RAISE(ABORT) undoes
    // only the statement, so the transaction begun above stays.
    game->exec("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON tblRegions BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    try {
        editorStore::writeRegionField(*game, 1, 2, "EN", "AFC 2");
        FAIL() << "the write succeeded";
    } catch (const editorStore::TransactionLost&) {
        FAIL() << "reported as lost";
    } catch (const std::exception& error) {
        // The trigger's own message comes through as the error text.
        EXPECT_STREQ(error.what(), "refused");
    }
    EXPECT_TRUE(inTransaction(*game));
}

TEST_F(StoreTest, DroppingRollsBackBothAndAFailedBeginLeavesNoTransaction)
{
    beginDataset();
    // Field 1 of region 0 is its FIFA code, WFF before this write.
    editorStore::writeRegionField(*game, 1, 0, "EN", "Gone");
    editorStore::writeDatasetField(*editor, editorStore::DatasetDescription, 1, "Gone");
    // One rollback ends both transactions and undoes both edits.
    transactions().rollback();
    EXPECT_FALSE(inTransaction(*game));
    EXPECT_FALSE(inTransaction(*editor));
    EXPECT_EQ(committedGame("SELECT fifaCode FROM tblRegions WHERE ID = 0"), "WFF");
    EXPECT_EQ(committedEditor("SELECT datasetDescription FROM tblDatasets"), "Two\nlines");

    // The editor database already inside a transaction: the game database's begin is undone.
    session.transactions.reset();
    // Begun by hand, so the editor database is already in a transaction when beginDataset runs.
    editor->exec("BEGIN");
    EXPECT_THROW(beginDataset(), std::exception);
    EXPECT_FALSE(inTransaction(*game));
}

TEST_F(StoreTest, TheTransactionsRollBackWhatIsStillOpenWhenTheyGo)
{
    // Ended with both open: nothing of the edits stays.
    beginDataset();
    editorStore::writeRegionField(*game, 0, 2, "EN", "Orient");
    editorStore::writeDatasetField(*editor, editorStore::DatasetName, 1, "Renamed");
    // Destroying the transactions rolls both back; reads on the same connections show the old
    // values.
    session.transactions.reset();
    EXPECT_FALSE(inTransaction(*game));
    EXPECT_FALSE(inTransaction(*editor));
    EXPECT_EQ(valueOn(*game, "SELECT regionName FROM tblLanguageRegions WHERE ID = 1"), "Asia");
    EXPECT_EQ(valueOn(*editor, "SELECT datasetName FROM tblDatasets"), " Padded ");

    // Ended after Exit's commit: what was committed stays, and the game database may close first.
    beginDataset();
    editorStore::writeRegionField(*game, 0, 2, "EN", "Orient");
    transactions().commit(1, QDateTime::currentDateTime(), false);
    // The game connection is reset before the transactions are destroyed, so their destructor must
    // cope without it.
    session.gameDB.reset();
    session.transactions.reset();
    // The editor database ends outside any transaction.
    EXPECT_FALSE(inTransaction(*editor));
    EXPECT_EQ(committedGame("SELECT regionName FROM tblLanguageRegions WHERE ID = 1"), "Orient");
}
