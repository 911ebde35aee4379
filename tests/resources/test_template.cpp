// Checks the generated template database and pictures against what the editor
// relies on without testing at run time. QUILLORY_TEMPLATE_DB may name another
// template (the large one); pictures always come from the resources folder.

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Opens the template database read-only, once for the whole suite, and checks it against what the
// editor depends on. The checks cover tables and column order, region numbering, one translation
// row per key and language, value formats, picture files, the editor's own statements, index use
// in query plans, and a writable copy. Every test shares the static handle opened in
// SetUpTestSuite and released in TearDownTestSuite, so the template itself is never written. The
// last test writes only to a backup in a temporary folder. Small helpers wrap one-off statements
// on that handle, and Offenders gathers per-row failures into one assertion result.
const QString kResources = QStringLiteral(QUILLORY_RESOURCES_DIR);

// An unset variable and an empty one both give an empty QByteArray, so either falls back to the
// file in the resources folder.
std::string templatePath()
{
    const QByteArray other = qgetenv("QUILLORY_TEMPLATE_DB");
    if (!other.isEmpty())
        return other.toStdString();
    return QDir(kResources).filePath("input_database_editor.db").toStdString();
}

// Names fifteen tables. The first test requires each of them to exist without an isChanged column,
// and the last test adds that column to each one.
const std::vector<std::string> kGameTables = {
    "tblCountries", "tblCurrencies", "tblInjuries", "tblLanguageCountries", "tblLanguageInjuries",
    "tblLanguagePlayerPositions", "tblLanguagePractice", "tblLanguageRegions", "tblLanguageSkills",
    "tblLanguageTeamPositions", "tblLanguageVenues", "tblPlayers", "tblRegions", "tblSettings",
    "tblVenues"};

// Reports at most a few offenders so a broken generator gives a readable failure.
class Offenders {
public:
    explicit Offenders(std::string what) : what_(std::move(what)) {}
    void add(const std::string &item)
    {
        // count_ keeps rising past five so the message gives the full total, while only the first
        // five items are kept. For example, eight offenders report "8 <what>, e.g.:" followed by
        // five lines.
        if (++count_ <= 5)
            list_ += "\n  " + item;
    }
    ::testing::AssertionResult result() const
    {
        // With nothing added the result is a success, so callers can always wrap it in
        // EXPECT_TRUE.
        if (count_ == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << count_ << " " << what_ << ", e.g.:" << list_;
    }

private:
    std::string what_, list_;
    int count_ = 0;
};

class Template : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Opened read-only so no test can change what the others read. SQLite::Database throws if
        // the file cannot be opened.
        db = std::make_unique<SQLite::Database>(templatePath(), SQLite::OPEN_READONLY);
    }
    static void TearDownTestSuite() { db.reset(); }

    static std::vector<std::string> columns(const std::string &table)
    {
        SQLite::Statement q(*db, "SELECT name FROM pragma_table_info(?)");
        q.bind(1, table);
        std::vector<std::string> names;
        while (q.executeStep())
            names.push_back(q.getColumn(0).getString());
        return names;
    }

    static std::vector<std::string> languages()
    {
        // Codes come sorted by languageName rather than by code. Callers use them only as the set
        // of languages to loop over or search.
        SQLite::Statement q(*db, "SELECT languageCode FROM tblLanguages ORDER BY languageName");
        std::vector<std::string> codes;
        while (q.executeStep())
            codes.push_back(q.getColumn(0).getString());
        return codes;
    }

    static int count(const std::string &sql)
    {
        // execAndGet reads the first column of the first row, so callers pass single-row
        // aggregates. A NULL result, such as min over an empty table, reads as 0 through getInt.
        return db->execAndGet(sql).getInt();
    }

    // Defined inline in the class and shared by every test in the suite.
    static inline std::unique_ptr<SQLite::Database> db;
};

TEST_F(Template, HoldsEveryGameTableWithoutIsChanged)
{
    for (const auto &table : kGameTables) {
        const auto names = columns(table);
        EXPECT_FALSE(names.empty()) << table << " is missing";
        for (const auto &name : names)
            EXPECT_NE(QString::fromStdString(name).toLower(), "ischanged") << table;
    }
}

// The publish file writes SELECT * in column order, and the editor's joins name
// columns without their table, so both the order and the absences matter.
TEST_F(Template, ColumnsOfTheEditedTablesInOrderWithoutJoinCollisions)
{
    // expected is compared as a whole vector, so an extra, missing or reordered column fails.
    // forbidden lists names that must not appear anywhere in the table.
    struct Case {
        std::string table;
        std::vector<std::string> expected;
        std::set<std::string> forbidden;
    };
    const std::vector<Case> cases = {
        {"tblRegions", {"ID", "description", "shortCode", "fifaCode", "cupImage"},
         {"regionID", "languageCode", "regionName", "cupName", "cupShortName", "titleHolderName"}},
        {"tblLanguageRegions",
         {"ID", "regionID", "languageCode", "regionName", "cupName", "cupShortName", "titleHolderName"},
         {"fifaCode"}},
        {"tblCountries",
         {"ID", "description", "regionID", "fifaCode", "pictureHex", "pictureSqr", "pictureRect",
          "foundedYear", "joinedFIFAYear", "colorDark", "colorLight", "fifaPoints", "prestige"},
         {"countryName", "languageCode", "countryID"}},
        {"tblLanguageCountries", {"ID", "countryID", "languageCode", "countryName"},
         {"regionID", "pictureHex", "pictureSqr", "colorDark", "colorLight", "fifaPoints", "fifaCode"}},
        {"tblPlayers",
         {"ID", "firstName", "lastName", "countryID", "picture", "skill", "talent", "birthday",
          "position"},
         {"languageCode", "positionName", "positionID"}},
        {"tblLanguagePlayerPositions", {"positionID", "languageCode", "positionName"},
         {"ID", "firstName", "lastName", "skill", "countryID", "position"}},
    };
    for (const auto &c : cases) {
        const auto names = columns(c.table);
        EXPECT_EQ(names, c.expected) << c.table;
        for (const auto &name : names)
            EXPECT_EQ(c.forbidden.count(name), 0u) << c.table << " has " << name;
    }
    // tblLanguages has no forbidden set; only its exact column list is checked.
    EXPECT_EQ(columns("tblLanguages"), (std::vector<std::string>{"languageCode", "languageName"}));
}

TEST_F(Template, RegionsAreNumberedFromZeroWithoutGaps)
{
    // The LEFT JOIN keeps regions that have no countries. Each region appears once, with the
    // smallest ID among its countries, or NULL if it has none.
    SQLite::Statement q(*db, "SELECT tblRegions.ID, min(tblCountries.ID) FROM tblRegions LEFT JOIN tblCountries "
                             "ON tblCountries.regionID = tblRegions.ID GROUP BY tblRegions.ID "
                             "ORDER BY tblRegions.ID");
    // expected tracks the row index. Since rows come ordered by ID, any ID that differs from its
    // index reveals a gap or a start other than 0; for example, IDs 0, 1, 3 fail at the third row.
    int expected = 0;
    while (q.executeStep()) {
        EXPECT_EQ(q.getColumn(0).getInt(), expected);
        // Region 0 is the world level; every other region has countries of its own.
        if (expected == 0)
            EXPECT_TRUE(q.getColumn(1).isNull()) << "a country belongs to region 0";
        else
            EXPECT_FALSE(q.getColumn(1).isNull()) << "region " << expected << " has no country";
        ++expected;
    }
    // At least the world level and one region with countries must exist.
    EXPECT_GE(expected, 2);
    // The join above only sees regions, so this catches countries whose regionID lies outside 1 up
    // to the largest region ID, or is stored as text or real. A NULL regionID is counted too,
    // since typeof gives 'null'.
    EXPECT_EQ(count("SELECT count(*) FROM tblCountries WHERE regionID NOT BETWEEN 1 AND "
                    "(SELECT max(ID) FROM tblRegions) OR typeof(regionID) <> 'integer'"),
              0);
}

TEST_F(Template, EveryLanguageHasExactlyOneRowPerRegionCountryAndPosition)
{
    const auto codes = languages();
    // At least five languages are required, and EN must be among them. The index test uses the
    // literal 'EN'.
    EXPECT_GE(codes.size(), 5u);
    EXPECT_NE(std::find(codes.begin(), codes.end(), "EN"), codes.end());

    // table is the translation table, key is its column pointing at the base row, and keys is a
    // query yielding every valid key as column id.
    struct Case {
        std::string table, key, keys;
    };
    // Positions take their keys from the union of positions that players use and positions already
    // translated. So a translated position that no player uses still needs a row in every
    // language.
    const std::vector<Case> cases = {
        {"tblLanguageRegions", "regionID", "SELECT ID AS id FROM tblRegions"},
        {"tblLanguageCountries", "countryID", "SELECT ID AS id FROM tblCountries"},
        {"tblLanguagePlayerPositions", "positionID",
         "SELECT position AS id FROM tblPlayers UNION SELECT positionID FROM tblLanguagePlayerPositions"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table);
        // Every (key, language) pair has exactly one row ...
        SQLite::Statement q(*db, "SELECT * FROM (SELECT k.id, l.languageCode, (SELECT count(*) FROM " +
                                     c.table + " t WHERE t." + c.key + " = k.id AND t.languageCode = "
                                     "l.languageCode) AS n FROM (" + c.keys + ") AS k CROSS JOIN "
                                     "tblLanguages AS l) WHERE n <> 1");
        // The query cross-joins every key with every language, counts the matching rows, and keeps
        // pairs whose count is not 1. For example, a language with no row for region 3 yields "3
        // <code>: 0 rows", and a duplicated row yields "2 rows".
        Offenders missing("keys without exactly one row in a language");
        while (q.executeStep())
            missing.add(q.getColumn(0).getString() + " " + q.getColumn(1).getString() + ": " +
                        q.getColumn(2).getString() + " rows");
        EXPECT_TRUE(missing.result());
        // ... and no row names an unknown key or language.
        EXPECT_EQ(count("SELECT count(*) FROM " + c.table + " WHERE languageCode NOT IN "
                        "(SELECT languageCode FROM tblLanguages) OR " + c.key + " NOT IN (" +
                        c.keys + ")"),
                  0);
        // Checked separately because key NOT IN (...) evaluates to NULL, not true, for a NULL key,
        // so the count above would miss such rows.
        EXPECT_EQ(count("SELECT count(*) FROM " + c.table + " WHERE " + c.key + " IS NULL"), 0);
    }
}

TEST_F(Template, CountryValuesHaveTheFormsTheEditorReads)
{
    // Accepts three numbers of one to three digits, separated by semicolons, with no leading
    // zeros. Values above 255 are rejected below, so "12;0;255" passes while "256;0;0" and
    // "01;2;3" fail.
    const QRegularExpression triple("^(0|[1-9]\\d{0,2});(0|[1-9]\\d{0,2});(0|[1-9]\\d{0,2})$");
    const QRegularExpression digits("^\\d+$");
    Offenders bad("countries with bad values");
    // fifaPoints is cast to text so a stored integer and a stored digit string read alike. The
    // sub-select puts each country's player count in the same row.
    SQLite::Statement q(*db, "SELECT ID, fifaCode, colorDark, colorLight, CAST(fifaPoints AS TEXT), "
                             "(SELECT count(*) FROM tblPlayers WHERE countryID = tblCountries.ID) "
                             "FROM tblCountries");
    int countries = 0;
    while (q.executeStep()) {
        ++countries;
        const std::string id = q.getColumn(0).getString();
        const QString code = QString::fromStdString(q.getColumn(1).getString());
        // A short name must be one to three UTF-16 characters with no surrounding whitespace.
        if (code.isEmpty() || code.size() > 3 || code.trimmed() != code)
            bad.add(id + ": short name \"" + code.toStdString() + "\"");
        for (int column : {2, 3}) {
            const auto m = triple.match(QString::fromStdString(q.getColumn(column).getString()));
            if (!m.hasMatch() || m.captured(1).toInt() > 255 || m.captured(2).toInt() > 255 ||
                m.captured(3).toInt() > 255)
                bad.add(id + ": colour \"" + q.getColumn(column).getString() + "\"");
        }
        // Only digits pass, so a sign, a decimal point or an empty value fails.
        if (!digits.match(QString::fromStdString(q.getColumn(4).getString())).hasMatch())
            bad.add(id + ": ranking points \"" + q.getColumn(4).getString() + "\"");
        if (q.getColumn(5).getInt() == 0)
            bad.add(id + ": no players");
    }
    EXPECT_TRUE(bad.result());
    EXPECT_GE(countries, 48);
    // Names must be unique within one language; the same name may recur across languages.
    EXPECT_EQ(count("SELECT count(*) FROM (SELECT countryName FROM tblLanguageCountries "
                    "GROUP BY languageCode, countryName HAVING count(*) > 1)"),
              0)
        << "two countries share a name in one language";
}

TEST_F(Template, PlayerValuesHaveTheFormsTheEditorWrites)
{
    // Accepts player01.png through player25.png with exactly two digits; player00.png,
    // player26.png and player1.png all fail.
    const QRegularExpression picture("^player(0[1-9]|1\\d|2[0-5])\\.png$");
    Offenders bad("players with bad values");
    // typeof is read alongside the values because getInt would turn text such as '7' into 7 and
    // hide a value stored as text.
    SQLite::Statement q(*db, "SELECT ID, firstName, lastName, picture, skill, talent, birthday, "
                             "typeof(skill), typeof(talent) FROM tblPlayers");
    while (q.executeStep()) {
        const std::string id = q.getColumn(0).getString();
        for (int column : {1, 2}) {
            const QString name = QString::fromStdString(q.getColumn(column).getString());
            if (name.isEmpty() || name.trimmed() != name)
                bad.add(id + ": name \"" + name.toStdString() + "\"");
        }
        if (!picture.match(QString::fromStdString(q.getColumn(3).getString())).hasMatch())
            bad.add(id + ": picture \"" + q.getColumn(3).getString() + "\"");
        const int skill = q.getColumn(4).getInt(), talent = q.getColumn(5).getInt();
        // skill must lie in 1..12 and talent in 1..6, and skill may exceed talent by at most 6.
        // For example, talent 2 allows skill up to 8, so skill 9 with talent 2 fails.
        if (q.getColumn(7).getString() != "integer" || q.getColumn(8).getString() != "integer" ||
            skill < 1 || skill > 12 || talent < 1 || talent > 6 || skill > talent + 6)
            bad.add(id + ": skill " + std::to_string(skill) + ", talent " + std::to_string(talent));
        const QString birthday = QString::fromStdString(q.getColumn(6).getString());
        const QDate date = QDate::fromString(birthday, "yyyy-MM-dd");
        // A date that does not exist, such as 2001-02-30, gives an invalid QDate. Text that parses
        // but is not written back identically fails the comparison, and so does any year before
        // 1950.
        if (!date.isValid() || date.toString("yyyy-MM-dd") != birthday || date.year() < 1950)
            bad.add(id + ": birthday \"" + birthday.toStdString() + "\"");
    }
    EXPECT_TRUE(bad.result());
}

TEST_F(Template, NamedPicturesExistWithTheirSizes)
{
    // Cell: drawn unscaled in the picker's 100 x 100 cell, 5 pixels above its centre, whole, with at
    // least `markShown` pixels of the chosen cell's mark showing on every side.
    enum class Size { Exact, Cell, Any };
    constexpr int markShown = 5;
    struct Picture {
        QString name;
        Size rule;
        QSize size;
        bool transparent;  // clear at the corner, opaque somewhere
    };
    std::vector<Picture> pictures = {
        {"image_background_startmenu.png", Size::Exact, {800, 600}, false},
        {"Trelmark_Logo_EN.png", Size::Exact, {500, 200}, true},
    };
    // Twenty-five player pictures, named with two-digit numbers, the same set the player picture
    // pattern accepts.
    for (int i = 1; i <= 25; ++i)
        pictures.push_back({QString("player%1.png").arg(i, 2, 10, QChar('0')), Size::Cell, {}, false});
    // Each distinct combination adds three entries: the first two must be 118 x 118, with the
    // first one transparent, and the third may have any size.
    SQLite::Statement q(*db, "SELECT DISTINCT pictureHex, pictureSqr, pictureRect FROM tblCountries");
    while (q.executeStep()) {
        pictures.push_back({QString::fromStdString(q.getColumn(0).getString()), Size::Exact, {118, 118}, true});
        pictures.push_back({QString::fromStdString(q.getColumn(1).getString()), Size::Exact, {118, 118}, false});
        pictures.push_back({QString::fromStdString(q.getColumn(2).getString()), Size::Any, {}, false});
    }
    // Cup pictures may have any size but must be transparent.
    SQLite::Statement cups(*db, "SELECT cupImage FROM tblRegions");
    while (cups.executeStep())
        pictures.push_back({QString::fromStdString(cups.getColumn(0).getString()), Size::Any, {}, true});

    Offenders bad("pictures missing or wrong");
    for (const auto &p : pictures) {
        const QImage image(QDir(kResources).filePath(p.name));
        // A null image covers both an absent file and one Qt cannot decode; the remaining checks
        // are skipped for it.
        if (image.isNull()) {
            bad.add(p.name.toStdString() + ": missing or unreadable");
            continue;
        }
        // For Cell, width may be at most 100 - 2*5 = 90 and height at most 100 - 2*(5+5) = 80. The
        // extra 5 per side on the height allows for the 5-pixel upward shift, so 90 x 80 passes
        // and 90 x 81 fails.
        const bool sizeOk = p.rule == Size::Any ||
                            (p.rule == Size::Exact && image.size() == p.size) ||
                            (p.rule == Size::Cell && image.width() <= 100 - 2 * markShown &&
                             image.height() <= 100 - 2 * (markShown + 5));
        if (!sizeOk)
            bad.add(p.name.toStdString() + ": size " + std::to_string(image.width()) + "x" +
                    std::to_string(image.height()));
        if (p.transparent) {
            // Converting to ARGB32 lets qAlpha read every source format the same way, palette
            // images included.
            const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
            bool opaque = false;
            // The scan stops at the first fully opaque pixel.
            for (int y = 0; y < argb.height() && !opaque; ++y)
                for (int x = 0; x < argb.width() && !opaque; ++x)
                    opaque = qAlpha(argb.pixel(x, y)) == 255;
            // The image needs an alpha channel, a fully clear top-left pixel and at least one
            // fully opaque pixel, so a wholly clear or wholly opaque image fails.
            if (!image.hasAlphaChannel() || qAlpha(argb.pixel(0, 0)) != 0 || !opaque)
                bad.add(p.name.toStdString() + ": not a transparent picture");
        }
    }
    EXPECT_TRUE(bad.result());
}

// The editor's own statements, as it runs them, against the template.
TEST_F(Template, EditorQueriesReturnRowsInEveryLanguage)
{
    // Totals taken from the base tables, which every language's lists must reach.
    const int regions = count("SELECT count(*) FROM tblRegions");
    const int countries = count("SELECT count(*) FROM tblCountries");
    for (const auto &code : languages()) {
        SCOPED_TRACE(code);
        // The region list's row index is used as the region's ID.
        SQLite::Statement list(*db, "SELECT tblLanguageRegions.regionID, tblLanguageRegions.regionName "
                                    "FROM tblRegions INNER JOIN tblLanguageRegions ON tblRegions.ID = "
                                    "tblLanguageRegions.regionID WHERE languageCode = ? ORDER BY "
                                    "tblRegions.ID;");
        list.bind(1, code);
        int row = 0;
        while (list.executeStep()) {
            // Rows come ordered by ID and each must equal its row index, so region IDs must run 0,
            // 1, 2, ... in every language. That is what lets the list's row stand in for the ID.
            EXPECT_EQ(list.getColumn(0).getInt(), row);
            EXPECT_FALSE(list.getColumn(1).getString().empty());
            ++row;
        }
        EXPECT_EQ(row, regions);

        // Each region fetched by ID must exist in this language with all seven columns non-empty.
        // The ASSERT ends the whole test at the first region not found.
        for (int region = 0; region < regions; ++region) {
            SQLite::Statement one(*db, "SELECT fifaCode, regionID, languageCode, regionName, cupName, "
                                       "cupShortName, titleHolderName FROM tblRegions INNER JOIN "
                                       "tblLanguageRegions ON tblRegions.ID = tblLanguageRegions.regionID "
                                       "WHERE languageCode = ? and regionID = ?;");
            one.bind(1, code);
            one.bind(2, region);
            ASSERT_TRUE(one.executeStep()) << "region " << region;
            for (int c = 0; c < 7; ++c)
                EXPECT_FALSE(one.getColumn(c).getString().empty()) << "region " << region << " column " << c;
        }

        SQLite::Statement all(*db, "SELECT regionID, tblCountries.ID, countryName FROM tblCountries "
                                   "INNER JOIN tblLanguageCountries ON tblCountries.ID = "
                                   "tblLanguageCountries.countryID WHERE tblLanguageCountries.languageCode "
                                   "= ? ORDER BY countryName;");
        all.bind(1, code);
        std::vector<int> ids;
        while (all.executeStep())
            ids.push_back(all.getColumn(1).getInt());
        // The inner join drops countries without a name in this language, so a shortfall means a
        // missing translation. An empty list skips the per-country checks.
        EXPECT_EQ(int(ids.size()), countries);
        if (ids.empty())
            continue;

        SQLite::Statement country(*db, "SELECT tblCountries.ID, pictureHex, pictureSqr, colorDark, "
                                       "colorLight, fifaPoints, countryName, fifaCode FROM tblCountries "
                                       "INNER JOIN tblLanguageCountries ON tblCountries.ID = "
                                       "tblLanguageCountries.countryID WHERE "
                                       "tblLanguageCountries.languageCode = ? AND tblCountries.ID = ?;");
        country.bind(1, code);
        // Only the first country in name order is fetched, which confirms the single-country
        // statement finds a row and returns the requested ID.
        country.bind(2, ids.front());
        ASSERT_TRUE(country.executeStep());
        EXPECT_EQ(country.getColumn(0).getInt(), ids.front());

        // Every player is listed: no position lacks a name in this language.
        int listed = 0;
        // Each player has one countryID, so running the per-country statement for every country
        // covers each player at most once. A player whose countryID names no country is not listed
        // either.
        for (int id : ids) {
            SQLite::Statement players(*db, "SELECT tblPlayers.ID AS playerID, firstName || ' ' || "
                                           "lastName AS playerName, skill, positionName FROM tblPlayers "
                                           "INNER JOIN tblLanguagePlayerPositions ON tblPlayers.position "
                                           "= tblLanguagePlayerPositions.positionID WHERE languageCode = "
                                           "? AND countryID = ? ORDER BY position, skill DESC, lastName;");
            players.bind(1, code);
            players.bind(2, id);
            while (players.executeStep())
                ++listed;
        }
        EXPECT_EQ(listed, count("SELECT count(*) FROM tblPlayers"));
    }

    SQLite::Statement player(*db, "SELECT firstName, lastName, birthday, picture, skill, talent FROM "
                                  "tblPlayers WHERE ID = ?;");
    // count returns the first column as an int, so it fetches the smallest player ID here; the
    // single-player statement must then find that player.
    player.bind(1, count("SELECT min(ID) FROM tblPlayers"));
    ASSERT_TRUE(player.executeStep());
}

TEST_F(Template, PerCountryLookupsUseAnIndex)
{
    // Each entry pairs the table that must not be read in full with the statement to plan. EXPLAIN
    // QUERY PLAN runs nothing, so the literal 'EN' and ID 1 need no matching rows.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"tblPlayers", "SELECT tblPlayers.ID AS playerID, firstName || ' ' || lastName AS playerName, "
                       "skill, positionName FROM tblPlayers INNER JOIN tblLanguagePlayerPositions ON "
                       "tblPlayers.position = tblLanguagePlayerPositions.positionID WHERE languageCode = "
                       "'EN' AND countryID = 1 ORDER BY position, skill DESC, lastName"},
        {"tblLanguageCountries", "SELECT tblCountries.ID, countryName FROM tblCountries INNER JOIN "
                                 "tblLanguageCountries ON tblCountries.ID = tblLanguageCountries.countryID "
                                 "WHERE tblLanguageCountries.languageCode = 'EN' AND tblCountries.ID = 1"},
    };
    for (const auto &[table, sql] : cases) {
        SQLite::Statement plan(*db, "EXPLAIN QUERY PLAN " + sql);
        while (plan.executeStep()) {
            // Column 3 of EXPLAIN QUERY PLAN output is the detail text, such as "SCAN tblPlayers"
            // or "SEARCH tblPlayers USING INDEX ...".
            const std::string detail = plan.getColumn(3).getString();
            // The rfind at position 0 is a prefix test. A step fails only if it starts with SCAN
            // and the table name and mentions no index, so any SEARCH step passes, and so does a
            // SCAN that uses an index.
            EXPECT_FALSE(detail.rfind("SCAN " + table, 0) == 0 &&
                         detail.find("INDEX") == std::string::npos)
                << table << " is read in full: " << detail;
        }
    }
}

// Dataset creation copies the template and adds isChanged to fifteen tables;
// the editor then writes ranking points as text and must read them back unchanged.
TEST_F(Template, CopyTakesIsChangedAndEditorWrites)
{
    // The copy lives in a folder that is deleted when dir goes out of scope, keeping every write
    // away from the template.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string copy = dir.filePath("game_database_test.db").toStdString();
    // Copies the open read-only database to a new file through SQLite's backup interface.
    db->backup(copy.c_str(), SQLite::Database::Save);

    SQLite::Database game(copy, SQLite::OPEN_READWRITE);
    // ALTER TABLE succeeds only if the table exists and has no column of that name, the same
    // condition the first test checks.
    for (const auto &table : kGameTables)
        EXPECT_NO_THROW(game.exec("ALTER TABLE " + table + " ADD COLUMN isChanged INTEGER")) << table;

    const int id = game.execAndGet("SELECT min(ID) FROM tblCountries").getInt();
    SQLite::Statement update(game, "UPDATE tblCountries SET fifaPoints = ?, isChanged = 1 WHERE ID = ?;");
    // fifaPoints is bound as the text "1234" and must read back as that same string.
    update.bind(1, "1234");
    update.bind(2, id);
    // exec returns the number of changed rows, so 1 confirms the ID matched exactly one country.
    EXPECT_EQ(update.exec(), 1);
    SQLite::Statement read(game, "SELECT fifaPoints FROM tblCountries WHERE ID = ?");
    read.bind(1, id);
    ASSERT_TRUE(read.executeStep());
    EXPECT_EQ(read.getColumn(0).getString(), "1234");
    // The new column starts NULL in every row, so only the updated country counts and no player
    // row does.
    EXPECT_EQ(game.execAndGet("SELECT count(*) FROM tblCountries WHERE isChanged = 1").getInt(), 1);
    EXPECT_EQ(game.execAndGet("SELECT count(*) FROM tblPlayers WHERE isChanged = 1").getInt(), 0);
}

}  // namespace
