/*
 * Builds, for each test, a throwaway resources folder and a small game database from the template
 * schema, then reads values back out of it. SetUp writes 25 coloured player pictures, two flag
 * files for GER and one file that is not an image into the temporary folder, and points the
 * platform resources folder at it. It then creates the schema in game.db there, adds isChanged
 * columns, inserts the rows and selects English in the session. TearDown resets the app state and
 * restores the resources folder saved by SetUp. value, changedMark and markedRows query the
 * session's gameDB, so they only work between SetUp and TearDown.
 */
#include "pages_data.h"

#include "core/session/app_module.h"
#include "core/session/platform.h"
#include "support/test_support.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <SQLiteCpp/Statement.h>

using appModule::session;

namespace pages_test {

namespace {
// Writes one square PNG of a single colour; if the save fails, the fatal failure ends only this
// helper, and the path is printed with it.
void savePicture(const QString& path, int size, const QColor& color)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

void exec(SQLite::Database& db, const std::string& sql)
{
    db.exec(sql);
}
} // namespace

void PagesData::SetUp()
{
    testing_support::resetAppState();
    ASSERT_TRUE(folder.isValid());
    previousResources = platform::resourcesFolder();
    platform::setResourcesFolder(folder.path());
    // Names are padded to two digits, so k = 3 gives player03.png. Hues step by 14 degrees (k = 25
    // gives 350), so neighbouring pictures differ and can be told apart when compared.
    for (int k = 1; k <= 25; ++k)
        savePicture(folder.filePath(QStringLiteral("player%1.png").arg(k, 2, 10, QLatin1Char('0'))), 100,
            QColor::fromHsv((k * 14) % 360, 200, 200));
    // Both flags are 118 pixels square; the hex flag is fully transparent and the square one
    // opaque red. No files are written for the FRA flag names, so those rows point at missing
    // pictures.
    savePicture(folder.filePath("flag_hex_ger.png"), 118, QColor(0, 0, 0, 0));
    savePicture(folder.filePath("flag_sqr_ger.png"), 118, QColor(200, 0, 0));
    // broken.png holds plain text, so any image loader fails on it while the file itself exists.
    QFile broken(folder.filePath("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();

    // The path is glued from the compile definition and a literal at compile time, so the test
    // reads the schema from the source tree, not from the temporary folder.
    QFile schema(QStringLiteral(QUILLORY_SOURCE_DIR "/resources/template/schema.sql"));
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
    const std::string schemaSql = schema.readAll().toStdString();

    const std::string path = folder.filePath("game.db").toStdString();
    // The session owns the connection; OPEN_CREATE makes a fresh file in the temporary folder for
    // each test.
    session().gameDB = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    SQLite::Database& db = *session().gameDB;
    exec(db, schemaSql);
    // The added column is NULL on every row inserted below, which is why changedMark reads it
    // through ifnull and markedRows counts only rows set to 1.
    for (const char* table : { "tblCountries", "tblLanguageCountries", "tblLanguageRegions", "tblPlayers", "tblRegions" })
        exec(db, std::string("ALTER TABLE ") + table + " ADD isChanged INTEGER;");
    // Region 3 has no countries and country 4 has no players. Player 15 has position 9, which has
    // no name row in tblLanguagePlayerPositions, and player 30 points at a picture that does not
    // exist.
    exec(db, R"(
        INSERT INTO tblLanguages VALUES ('EN', 'English'), ('DE', 'Deutsch');
        INSERT INTO tblRegions (ID, description, fifaCode) VALUES (0, 'World', 'World Federation'),
            (1, 'Europe', 'European Union'), (2, 'Africa', 'African Confederation'), (3, 'Oceania', 'Oceanian Union');
        INSERT INTO tblLanguageRegions (ID, regionID, languageCode, regionName) VALUES
            (1, 0, 'EN', 'World'), (2, 1, 'EN', 'Europe'), (3, 2, 'EN', 'Africa'), (4, 3, 'EN', 'Oceania'),
            (5, 0, 'DE', 'Welt'), (6, 1, 'DE', 'Europa'), (7, 2, 'DE', 'Afrika'), (8, 3, 'DE', 'Ozeanien');
        INSERT INTO tblCountries (ID, regionID, fifaCode, pictureHex, pictureSqr, colorDark, colorLight, fifaPoints) VALUES
            (1, 1, 'GER', 'flag_hex_ger.png', 'flag_sqr_ger.png', '20;20;20', '255;255;255', 1705),
            (2, 1, 'FRA', 'flag_hex_fra.png', 'flag_sqr_fra.png', '0;35;149', '255;255;255', 1),
            (3, 2, 'NGA', 'missing.png', 'broken.png', '0;135;81', '255;255;255', 0),
            (4, 2, 'GHA', 'missing.png', 'missing.png', '206;17;38', '255;255;255', 99);
        INSERT INTO tblLanguageCountries (ID, countryID, languageCode, countryName) VALUES
            (1, 1, 'EN', 'Germany'), (2, 2, 'EN', 'France'), (3, 3, 'EN', 'Nigeria'), (4, 4, 'EN', 'Ghana'),
            (5, 1, 'DE', 'Deutschland'), (6, 2, 'DE', 'Frankreich'), (7, 3, 'DE', 'Nigeria'), (8, 4, 'DE', 'Ghana');
        INSERT INTO tblLanguagePlayerPositions (positionID, languageCode, positionName) VALUES
            (1, 'EN', 'GK'), (2, 'EN', 'DF'), (3, 'EN', 'MF'), (4, 'EN', 'FW'),
            (1, 'DE', 'TW'), (2, 'DE', 'AB'), (3, 'DE', 'MF'), (4, 'DE', 'ST');
        INSERT INTO tblPlayers (ID, firstName, lastName, countryID, picture, skill, talent, birthday, position) VALUES
            (10, 'Manuel', 'Neuer', 1, 'player03.png', 10, 5, '1986-03-27', 1),
            (11, 'Toni', 'Kroos', 1, 'player04.png', 11, 6, '1990-01-04', 3),
            (12, 'Jamal', 'Musiala', 1, 'player05.png', 11, 6, '2003-02-26', 3),
            (13, 'Leon', 'Goretzka', 1, 'player06.png', 9, 4, '1995-02-06', 3),
            (14, 'Antonio', 'Rudiger', 1, 'player07.png', 9, 3, '1993-03-03', 2),
            (15, 'Kai', 'Havertz', 1, 'player08.png', 10, 5, '1999-06-11', 9),
            (20, 'Kylian', 'Mbappe', 2, 'player09.png', 12, 6, '1998-12-20', 4),
            (30, 'Victor', 'Osimhen', 3, 'missing.png', 7, 1, '1998-12-29', 4);
    )");
    // Ordered by name, as start-up reads them; English is the dataset's language.
    session().languageItem = { { "DE", "Deutsch" }, { "EN", "English" } };
    // Index 1 picks EN, because languageItem is ordered by code as start-up orders it.
    session().intSelectedLanguage = 1;
    // With both flags cleared, page handlers behave as they do after a dataset is fully loaded and
    // still unedited.
    session().isJustOpenedDatabase = false;
    session().isChanged = false;
}

void PagesData::TearDown()
{
    // The resources folder is put back only after the app state is reset, so the next test starts
    // from the real folder.
    testing_support::resetAppState();
    platform::setResourcesFolder(previousResources);
}

QString PagesData::value(const char* table, const char* column, const char* keyColumn, int64_t key,
    const QString& languageCode)
{
    // Table, column and key column names are pasted into the SQL text and only the key and
    // language code are bound, so callers pass literal names.
    std::string sql = std::string("SELECT ") + column + " FROM " + table + " WHERE " + keyColumn + " = ?";
    // The language filter is added only for a non-empty code, and the second bind below follows
    // the same test, so the placeholder count and the binds always match.
    if (!languageCode.isEmpty())
        sql += " AND languageCode = ?";
    SQLite::Statement query(*session().gameDB, sql);
    query.bind(1, key);
    if (!languageCode.isEmpty())
        platform::bindText(query, 2, languageCode);
    // A missing row yields this placeholder text instead of an exception, so a comparison in a
    // test fails with a readable value.
    if (!query.executeStep())
        return QStringLiteral("<no row>");
    return platform::columnText(query, 0);
}

int64_t PagesData::changedMark(const char* table, const char* keyColumn, int64_t key, const QString& languageCode)
{
    // A NULL mark reads as 0 through ifnull; the "<no row>" placeholder also converts to 0, so a
    // missing row reads as unmarked.
    return value(table, "ifnull(isChanged, 0)", keyColumn, key, languageCode).toLongLong();
}

// Counts only rows whose mark is exactly 1; rows still NULL from the fixture's inserts are not
// counted.
int64_t PagesData::markedRows(const char* table)
{
    return session().gameDB->execAndGet(std::string("SELECT count(*) FROM ") + table + " WHERE isChanged = 1")
        .getInt64();
}

} // namespace pages_test
