// The publish file built from a small game database holding the five published tables by the build
// beside the window, in memory.
#include "built_publish_file.h"
#include "peer_process.h"
#include "support/cases.h"
#include "support/test_support.h"

#include "core/publishing/publish_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

namespace {

class PublishFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<SQLite::Database>(dir.filePath("game.db").toStdString(),
            SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // Extra columns (extraColumn, isChanged) and a column order unlike the published one.
        db->exec("CREATE TABLE tblCountries (ID integer, extraColumn text, description text, regionID integer, "
                 "fifaCode text, pictureHex text, pictureSqr text, pictureRect text, foundedYear integer, "
                 "joinedFIFAYear integer, colorDark text, colorLight text, fifaPoints text, prestige integer, "
                 "isChanged INTEGER);");
        db->exec("CREATE TABLE tblLanguageCountries (ID integer, countryID integer, languageCode text, "
                 "countryName text, isChanged INTEGER);");
        db->exec("CREATE TABLE tblLanguageRegions (ID integer, regionID integer, languageCode text, regionName text, "
                 "cupName text, cupShortName text, titleHolderName text, isChanged INTEGER);");
        db->exec("CREATE TABLE tblPlayers (ID integer, firstName text, lastName text, countryID integer, "
                 "picture text, skill integer, talent integer, birthday text, position integer, isChanged INTEGER);");
        db->exec("CREATE TABLE tblRegions (isChanged INTEGER, ID integer, description text, shortCode text, "
                 "fifaCode text, cupImage text);");
    }

    void addPlayer(int id, const char* first, const char* isChanged)
    {
        db->exec(std::string("INSERT INTO tblPlayers VALUES (") + std::to_string(id) + ", '" + first
            + "', 'Lastname', 7, 'player03.png', 9, 4, '1999-04-02', 2, " + isChanged + ");");
    }

    // Every kind of value in marked rows of every table, written as the publish file has always had them.
    void addOddValues();

    // What a build of the test's database reports: its failure, empty when the file is complete, and
    // the file.
    testing_support::BuiltPublishFile build() const { return testing_support::buildPublishFile(dir.filePath("game.db")); }
    // The file of a build that must succeed.
    std::string publishFile() const
    {
        const testing_support::BuiltPublishFile built = build();
        EXPECT_TRUE(built.reported && built.failure.isEmpty()) << built.failure.toStdString();
        return built.bytes;
    }

    QTemporaryDir dir;
    std::unique_ptr<SQLite::Database> db;
};

TEST_F(PublishFile, NoMarkedRowGivesAnEmptyObject)
{
    addPlayer(1, "Never", "NULL");
    addPlayer(2, "Zero", "0");
    addPlayer(3, "Two", "2");
    EXPECT_EQ(publishFile(), "{}");
}

TEST_F(PublishFile, MarkedRowsOnlyWithTheirTablesInFixedOrderAndColumns)
{
    addPlayer(1, "Ana", "1");
    addPlayer(2, "Skipped", "NULL");
    addPlayer(3, "Bo", "1");
    db->exec("INSERT INTO tblRegions VALUES (1, 4, 'Europe', 'EU', 'UEFA', 'cup4.png');");
    db->exec("INSERT INTO tblCountries VALUES (12, 'x', 'Trelmark', 4, 'TRM', 'hex.png', 'sqr.png', 'rect.png', "
             "1901, 1920, '10;20;30', '255;255;255', '1234', 80, 1);");

    // Exact text: tables in the fixed order, members in the fixed order, compact, ranking points a number.
    EXPECT_EQ(publishFile(),
        R"({"tblCountries":[{"ID":12,"description":"Trelmark","regionID":4,"fifaCode":"TRM","pictureHex":"hex.png",)"
        R"("pictureSqr":"sqr.png","pictureRect":"rect.png","foundedYear":1901,"joinedFIFAYear":1920,)"
        R"("colorDark":"10;20;30","colorLight":"255;255;255","fifaPoints":1234,"prestige":80}],)"
        R"("tblPlayers":[{"ID":1,"firstName":"Ana","lastName":"Lastname","countryID":7,"picture":"player03.png",)"
        R"("skill":9,"talent":4,"birthday":"1999-04-02","position":2},)"
        R"({"ID":3,"firstName":"Bo","lastName":"Lastname","countryID":7,"picture":"player03.png",)"
        R"("skill":9,"talent":4,"birthday":"1999-04-02","position":2}],)"
        R"("tblRegions":[{"ID":4,"description":"Europe","shortCode":"EU","fifaCode":"UEFA","cupImage":"cup4.png"}]})");
}

TEST_F(PublishFile, TextsAreEscapedEmptyAndNullValuesStayTyped)
{
    SQLite::Statement insert(*db, "INSERT INTO tblLanguageRegions VALUES (5, 2, 'EN', ?, '', NULL, ?, 1);");
    insert.bind(1, "Quote \" back\\slash\nnew line");
    insert.bind(2, "Ünïcödé");
    insert.exec();
    db->exec("INSERT INTO tblLanguageCountries VALUES (NULL, 3, 'DE', 'Land', 1);");

    rapidjson::Document parsed;
    parsed.Parse(publishFile().c_str());
    ASSERT_FALSE(parsed.HasParseError());
    const rapidjson::Value& region = parsed["tblLanguageRegions"][0];
    EXPECT_STREQ(region["regionName"].GetString(), "Quote \" back\\slash\nnew line");
    EXPECT_STREQ(region["cupName"].GetString(), "");
    EXPECT_STREQ(region["cupShortName"].GetString(), ""); // NULL text: an empty string, never null
    EXPECT_STREQ(region["titleHolderName"].GetString(), "Ünïcödé");
    EXPECT_EQ(parsed["tblLanguageCountries"][0]["ID"].GetInt64(), 0); // NULL number: 0, never null
    EXPECT_STREQ(parsed.MemberBegin()->name.GetString(), "tblLanguageCountries");
}

void PublishFile::addOddValues()
{
    SQLite::Statement region(*db, "INSERT INTO tblLanguageRegions VALUES (?, ?, ?, ?, ?, ?, ?, 1);");
    const auto addRegion = [&](int64_t id, int64_t regionID, const std::string& code, const std::string& name,
                               const std::string& cup, const std::string& shortName, const std::string& holder) {
        region.reset();
        region.bind(1, id);
        region.bind(2, regionID);
        region.bind(3, code);
        region.bind(4, name);
        region.bind(5, cup);
        region.bind(6, shortName);
        region.bind(7, holder);
        region.exec();
    };
    std::string controls;
    for (char c = 1; c < 0x20; ++c)
        controls += c;
    controls += '\x7f';
    addRegion(9223372036854775807LL, -9223372036854775807LL - 1, "EN",
        "Quote \" back\\slash / solidus", controls, std::string("nul\0inside", 10), "");
    addRegion(-1, 0, "\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 \xE2\x80\xA8 \xEF\xBF\xBD",
        "lone\x80" "continuation", "cut at end\xC3", "overlong\xC0\xAF" "and\xED\xA0\x80" "surrogate",
        "\xFF\xFE" "bytes\xE2\x82" "A\xF8\x88\x80\x80\x80" "five\xF4\x90\x80\x80" "big");
    // Values of other storage classes in text and number columns, and NULLs.
    db->exec("INSERT INTO tblLanguageCountries VALUES (7.9, -2.5, 1.5, 42, 1);");
    db->exec("INSERT INTO tblLanguageCountries VALUES (1e30, ' 42abc', 1e100, X'E282AC41FF', 1);");
    db->exec("INSERT INTO tblLanguageCountries VALUES ('abc', X'3132', NULL, -0.0, 1);");
    db->exec("INSERT INTO tblLanguageCountries VALUES (NULL, '-17', '', 'x', 1);");
    db->exec("INSERT INTO tblCountries VALUES (1, 'x', 'Tab\tand\r\nbreaks', -3, '', NULL, 'a\"b', '\\\\', "
             "'1901.6', '', '0;0;0', '255;255;255', '  99  ', 'NaN', 1);");
    db->exec("INSERT INTO tblRegions VALUES (1, 0, '', '', '', '');");
    addPlayer(5, "O''Brien", "1");
}

// Every kind of stored value a marked row can hold, written byte for byte as the publish file has
// always written it: escapes, invalid UTF-8 replaced, numbers read from texts, reals and NULLs.
TEST_F(PublishFile, OddValuesKeepTheirExactBytes)
{
    addOddValues();
    const std::string text = publishFile();
    QFile expected(QStringLiteral(QUILLORY_SOURCE_DIR "/tests/publishing/data/odd_values.json"));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    const QByteArray wanted = expected.readAll();
    if (text != wanted.toStdString()) {
        // Kept for comparing by eye.
        QFile actual(QStringLiteral(QUILLORY_BINARY_DIR "/odd_values.actual.json"));
        if (actual.open(QIODevice::WriteOnly))
            actual.write(text.data(), static_cast<qint64>(text.size()));
        ADD_FAILURE() << "the publish file differs; written to " << actual.fileName().toStdString();
    }
}

// Texts longer than the room the build's buffer starts with, and than its growth at a time, come out
// whole, in plain and in escaped characters.
TEST_F(PublishFile, TextsLongerThanTheBuffersRoomComeOutWhole)
{
    SQLite::Statement longTexts(*db, "INSERT INTO tblPlayers VALUES (9, ?, ?, 7, 'p.png', 9, 4, '1999-04-02', 2, 1);");
    longTexts.bind(1, std::string(700 * 1024, 'a'));
    longTexts.bind(2, std::string(300 * 1024, '\x01'));
    longTexts.exec();
    std::string escaped;
    for (int i = 0; i < 300 * 1024; ++i)
        escaped += "\\u0001";
    const std::string expected = R"({"tblPlayers":[{"ID":9,"firstName":")" + std::string(700 * 1024, 'a')
        + R"(","lastName":")" + escaped
        + R"(","countryID":7,"picture":"p.png","skill":9,"talent":4,"birthday":"1999-04-02","position":2}]})";
    const std::string text = publishFile();
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected) << "the file differs";
}

TEST_F(PublishFile, MissingColumnFailsOnlyWhenItsTableHasMarkedRows)
{
    db->exec("DROP TABLE tblPlayers;");
    db->exec("CREATE TABLE tblPlayers (ID integer, firstName text, isChanged INTEGER);");
    db->exec("INSERT INTO tblPlayers VALUES (1, 'Ana', NULL);");
    EXPECT_EQ(publishFile(), "{}");

    db->exec("UPDATE tblPlayers SET isChanged = 1;");
    EXPECT_EQ(build().failure, "Unknown column name: lastName");

    db->exec("DROP TABLE tblPlayers;");
    EXPECT_EQ(build().failure, "no such table: tblPlayers");
}

// The folder's entries with their sizes and modification times.
QStringList entriesOf(const QString& folder)
{
    QStringList entries;
    for (const QFileInfo& entry :
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        entries << QStringLiteral("%1 %2 %3")
                       .arg(entry.fileName())
                       .arg(entry.size())
                       .arg(entry.lastModified().toMSecsSinceEpoch());
    return entries;
}

// The text is built in memory: with the local disk full (no file of this process may take a single
// byte) the build succeeds, and nothing changes in the dataset's folder, where the editor keeps its files,
// nor in the temporary folder; the publish files an earlier version left are the start's to remove.
TEST_F(PublishFile, BuildsInMemoryWithTheLocalDiskFull)
{
    const testing_support::OwnTemporaryFolder temporary;
    addPlayer(1, "Ana", "1");
    db->exec("INSERT INTO tblRegions VALUES (1, 4, 'Europe', 'EU', 'UEFA', 'cup4.png');");
    for (const char* name : { "quillory-publish-k3x9q0.json", "notes.json" }) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }
    db.reset();
    const QStringList before = entriesOf(dir.path());

    testing_support::BuiltPublishFile built;
    {
        const testing_support::FileSizeLimit diskFull(0);
        built = build();
    }
    EXPECT_TRUE(built.reported && built.failure.isEmpty()) << built.failure.toStdString();
    EXPECT_EQ(built.bytes,
        R"({"tblPlayers":[{"ID":1,"firstName":"Ana","lastName":"Lastname","countryID":7,"picture":"player03.png",)"
        R"("skill":9,"talent":4,"birthday":"1999-04-02","position":2}],)"
        R"("tblRegions":[{"ID":4,"description":"Europe","shortCode":"EU","fifaCode":"UEFA","cupImage":"cup4.png"}]})");
    EXPECT_EQ(entriesOf(dir.path()), before);
    EXPECT_TRUE(temporary.files().isEmpty()) << temporary.files().join(", ").toStdString();
}

// How a build is kept running until it is cancelled: a table that is a view of endless rows.
struct EndlessTable {
    const char* name;
    // Whether its rows are marked: the build writes row after row, else it scans without ever finding one.
    bool marked;
};

void PrintTo(const EndlessTable& c, std::ostream* out)
{
    *out << c.name;
}

class CancelledBuild : public PublishFile, public ::testing::WithParamInterface<EndlessTable> { };

// Cancelled, a build that would never end by itself stops, between two rows or inside a long scan: its
// thread lets go, and nothing is reported.
TEST_P(CancelledBuild, StopsAtOnceAndReportsNothing)
{
    db->exec("DROP TABLE tblPlayers;");
    db->exec(std::string("CREATE VIEW tblPlayers AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                         "SELECT i AS ID, 'Many' AS firstName, 'Players' AS lastName, 7 AS countryID, "
                         "'player01.png' AS picture, 9 AS skill, 4 AS talent, '1990-01-01' AS birthday, "
                         "2 AS position, ")
        // Unmarked rows through a test of each row: a constant 0 would let SQLite see at once that no row is
        // marked, and the build would end by itself.
        + (GetParam().marked ? "1" : "(i < 0)") + " AS isChanged FROM n;");

    publishing::PublishFileBuild build;
    QSignalSpy finished(&build, &publishing::PublishFileBuild::finished);
    build.start(dir.filePath("game.db"));
    EXPECT_TRUE(build.running());
    build.cancel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !build.running(); }, 30000)) << "the build did not stop";
    // A report is posted before the build lets go; none is waiting to be delivered.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(build.text().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Tables, CancelledBuild,
    ::testing::Values(EndlessTable { "endless_marked_rows", true }, EndlessTable { "endless_unmarked_rows", false }),
    testing_support::CaseNames());

} // namespace
