// The publish file built from a small game database holding the five published tables by the build
// beside the window, which streams it into a temporary file.
#include "built_publish_file.h"
#include "peer_process.h"

#include "core/publishing/publish_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>
#include <unistd.h>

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

    // The files of the publish file's name form beside the test's database.
    QStringList publishFiles() const
    {
        return QDir(dir.path()).entryList({ "quillory-publish-*" }, QDir::Files | QDir::Hidden);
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

// Texts longer than the pieces in which the build writes its file come out whole, in plain and in
// escaped characters.
TEST_F(PublishFile, TextsLongerThanTheWritesComeOutWhole)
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

// A build that fails says why, and its file goes with it.
TEST_F(PublishFile, FailedBuildReportsTheCauseAndLeavesNoFile)
{
    db->exec("DROP TABLE tblRegions;");
    const testing_support::BuiltPublishFile built = build();
    EXPECT_EQ(built.failure, "no such table: tblRegions");
    EXPECT_TRUE(publishFiles().isEmpty()) << publishFiles().join(", ").toStdString();
}

// The file is written beside the dataset's file, in the editor folder that one running copy holds, not in
// the system's temporary folder; a build removes what a crash left there, and nothing else: not the file
// of another build of this copy, which an upload may be about to open, nor any file of another name.
TEST_F(PublishFile, TheFileLiesBesideTheDatasetAndABuildRemovesOnlyWhatACrashLeft)
{
    const testing_support::OwnTemporaryFolder temporary;
    addPlayer(1, "Ana", "1");
    const QStringList leftovers { "quillory-publish-k3x9q0.json", "quillory-publish-000000.json" };
    const QStringList others { "quillory-publish-K3X9Q0.json", "quillory-publish-k3x9q0.json.old", "notes.json" };
    for (const QString& name : leftovers + others) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }

    publishing::PublishFileBuild first;
    first.start(dir.filePath("game.db"));
    const QString firstFile = first.filePath();
    EXPECT_EQ(QFileInfo(firstFile).absolutePath(), dir.path());
    EXPECT_TRUE(QRegularExpression("^quillory-publish-[a-z0-9]{6}\\.json$").match(QFileInfo(firstFile).fileName()).hasMatch())
        << firstFile.toStdString();
    // It holds the user's rows: no one else may read it.
    EXPECT_EQ(QFile::permissions(firstFile) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_TRUE(temporary.files().isEmpty()) << temporary.files().join(", ").toStdString();
    for (const QString& name : leftovers)
        EXPECT_FALSE(QFile::exists(dir.filePath(name))) << name.toStdString();

    // A second build while the first one's file is still held.
    const testing_support::BuiltPublishFile second = build();
    EXPECT_TRUE(second.failure.isEmpty()) << second.failure.toStdString();
    EXPECT_TRUE(QFile::exists(firstFile));
    for (const QString& name : others)
        EXPECT_TRUE(QFile::exists(dir.filePath(name))) << name.toStdString();
    first.cancel();
    EXPECT_FALSE(QFile::exists(firstFile));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first.running(); }, 30000));
    // Of that name form only the files of other names are left.
    EXPECT_EQ(publishFiles(), (QStringList { "quillory-publish-K3X9Q0.json", "quillory-publish-k3x9q0.json.old" }));
}

// Cancelled while it runs, a build stops within a row: no report, no file, and the rows after it are
// never written. It follows the build's progress (its file growing), not the clock.
TEST_F(PublishFile, CancelledBuildStopsAtOnceAndLeavesNoFile)
{
    constexpr int64_t players = 1000000;
    SQLite::Statement many(*db,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        "INSERT INTO tblPlayers SELECT i, 'Many', 'Players', 7, 'player01.png', 9, 4, '1990-01-01', 2, 1 FROM n;");
    many.bind(1, players);
    many.exec();

    publishing::PublishFileBuild build;
    QSignalSpy finished(&build, &publishing::PublishFileBuild::finished);
    build.start(dir.filePath("game.db"));
    EXPECT_TRUE(build.running());
    // Held open here, the file can still be measured once the cancel has removed its name.
    const int held = ::open(QFile::encodeName(build.filePath()).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0) << std::strerror(errno);
    const auto written = [&] {
        struct stat status { };
        return ::fstat(held, &status) == 0 ? static_cast<int64_t>(status.st_size) : -1;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return written() > 0 || !build.running(); }, 30000));
    const bool runningWhenCancelled = build.running();
    build.cancel();
    const int64_t writtenBefore = written();
    EXPECT_FALSE(QFile::exists(build.filePath()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !build.running(); }, 30000));
    EXPECT_TRUE(runningWhenCancelled) << "the build ended before it was cancelled";
    // At most the piece that was being written when it stopped, nothing of the rest: the whole file
    // is over a hundred megabytes.
    EXPECT_LT(written() - writtenBefore, 1024 * 1024) << written() << " bytes, " << writtenBefore << " when cancelled";
    ::close(held);
    // A report is posted before the build lets go; none is waiting to be delivered.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);
}

} // namespace
