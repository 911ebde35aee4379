// Checks the generated template database and pictures against what the editor
// relies on without testing at run time. QUILLORY_TEMPLATE_DB may name another
// template (the large one); pictures always come from the resources folder.

#include "core/storage/dataset_store.h"
#include "core/storage/editor_store.h"
#include "core/storage/pages_store.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDate>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Compile-time resources folder; both the default template path and every picture path are built
// from it with QDir::filePath.
const QString kResources = QStringLiteral(QUILLORY_RESOURCES_DIR);

// Returns the environment variable when it is set and non-empty; an empty value falls back to the
// resources template. It is read once per suite, when the shared connection opens.
std::string templatePath()
{
    const QByteArray other = qgetenv("QUILLORY_TEMPLATE_DB");
    if (!other.isEmpty())
        return other.toStdString();
    return QDir(kResources).filePath("input_database_editor.db").toStdString();
}

// Reports at most a few offenders so a broken generator gives a readable failure.
class Offenders {
public:
    // what_ is the noun phrase of the failure message, e.g. "players with bad values".
    explicit Offenders(std::string what) : what_(std::move(what)) {}
    void add(const std::string &item)
    {
        // Every offender is counted but only the first five are kept, so eight bad rows print "8
        // players with bad values, e.g.:" followed by five lines.
        if (++count_ <= 5)
            list_ += "\n  " + item;
    }
    ::testing::AssertionResult result() const
    {
        // With no add calls the result is success, so EXPECT_TRUE on it passes.
        if (count_ == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << count_ << " " << what_ << ", e.g.:" << list_;
    }

private:
    std::string what_, list_;
    int count_ = 0;
};

// One connection is shared by every test in the suite. It is opened before the first test and
// dropped after the last. Tests that write do so on a backup copy, never on this connection.
class Template : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Read-only, so no test can alter the template file through db; SQLiteCpp throws here if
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

    // Ordered by language name, not by code; the result is used only for iteration and the EN
    // check.
    static std::vector<std::string> languages()
    {
        SQLite::Statement q(*db, "SELECT languageCode FROM tblLanguages ORDER BY languageName");
        std::vector<std::string> codes;
        while (q.executeStep())
            codes.push_back(q.getColumn(0).getString());
        return codes;
    }

    // Returns the first column of the first row. It also serves min(ID) queries, where an empty
    // table gives NULL and so 0.
    static int count(const std::string &sql)
    {
        return db->execAndGet(sql).getInt();
    }

    // inline static lets the member be defined inside the class, with no separate definition.
    static inline std::unique_ptr<SQLite::Database> db;
};

TEST_F(Template, HoldsEveryGameTableWithoutIsChanged)
{
    // Each tracked table must exist, shown by a non-empty column list. It must also lack isChanged
    // in any letter case, because the copy test adds that column with ALTER TABLE, and SQLite
    // rejects a duplicate column name.
    for (const char *table : datasets::changeTrackedTables()) {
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
    // expected is the full column list in order. forbidden holds names that belong to the paired
    // language or base table, where a stray copy would make an unqualified name in a join
    // ambiguous.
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
        // Vector equality checks order and count together, so an extra trailing column fails too.
        EXPECT_EQ(names, c.expected) << c.table;
        for (const auto &name : names)
            EXPECT_EQ(c.forbidden.count(name), 0u) << c.table << " has " << name;
    }
    EXPECT_EQ(columns("tblLanguages"), (std::vector<std::string>{"languageCode", "languageName"}));
}

TEST_F(Template, RegionsAreNumberedFromZeroWithoutGaps)
{
    // LEFT JOIN keeps regions that have no country; min over no rows is NULL, which is what the
    // region-0 check expects.
    SQLite::Statement q(*db, "SELECT tblRegions.ID, min(tblCountries.ID) FROM tblRegions LEFT JOIN tblCountries "
                             "ON tblCountries.regionID = tblRegions.ID GROUP BY tblRegions.ID "
                             "ORDER BY tblRegions.ID");
    // expected walks 0, 1, 2, ...; any gap shows as a mismatch, e.g. IDs 0, 1, 3 fail on the third
    // row with 3 against 2.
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
    // At least the world level and one real region.
    EXPECT_GE(expected, 2);
    // Every country's regionID must be an integer from 1 to the highest region ID. The typeof
    // clause also rejects values stored as text or real, even when they are in range.
    EXPECT_EQ(count("SELECT count(*) FROM tblCountries WHERE regionID NOT BETWEEN 1 AND "
                    "(SELECT max(ID) FROM tblRegions) OR typeof(regionID) <> 'integer'"),
              0);
}

TEST_F(Template, EveryLanguageHasExactlyOneRowPerRegionCountryAndPosition)
{
    const auto codes = languages();
    // At least five languages, EN among them; the index and copy tests look things up in EN.
    EXPECT_GE(codes.size(), 5u);
    EXPECT_NE(std::find(codes.begin(), codes.end(), "EN"), codes.end());

    // key is the table's key column; keys is a subquery that yields every valid key under the
    // alias id.
    struct Case {
        std::string table, key, keys;
    };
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
        EXPECT_EQ(count("SELECT count(*) FROM " + c.table + " WHERE " + c.key + " IS NULL"), 0);
    }
}

TEST_F(Template, CountryValuesHaveTheFormsTheEditorReads)
{
    // Three decimal numbers of one to three digits without leading zeros, separated by semicolons.
    // The toInt checks then cap each at 255: "12;0;255" passes, while "012;0;0" and "256;0;0"
    // fail.
    const QRegularExpression triple("^(0|[1-9]\\d{0,2});(0|[1-9]\\d{0,2});(0|[1-9]\\d{0,2})$");
    const QRegularExpression digits("^\\d+$");
    Offenders bad("countries with bad values");
    // Casting to text lets an integer and digit text both pass; a real such as 12.0 becomes "12.0"
    // and fails. Column 5 is the country's player count.
    SQLite::Statement q(*db, "SELECT ID, fifaCode, colorDark, colorLight, CAST(fifaPoints AS TEXT), "
                             "(SELECT count(*) FROM tblPlayers WHERE countryID = tblCountries.ID) "
                             "FROM tblCountries");
    int countries = 0;
    while (q.executeStep()) {
        ++countries;
        const std::string id = q.getColumn(0).getString();
        const QString code = QString::fromStdString(q.getColumn(1).getString());
        // The short code must be one to three characters with no surrounding whitespace.
        if (code.isEmpty() || code.size() > 3 || code.trimmed() != code)
            bad.add(id + ": short name \"" + code.toStdString() + "\"");
        for (int column : {2, 3}) {
            const auto m = triple.match(QString::fromStdString(q.getColumn(column).getString()));
            if (!m.hasMatch() || m.captured(1).toInt() > 255 || m.captured(2).toInt() > 255 ||
                m.captured(3).toInt() > 255)
                bad.add(id + ": colour \"" + q.getColumn(column).getString() + "\"");
        }
        if (!digits.match(QString::fromStdString(q.getColumn(4).getString())).hasMatch())
            bad.add(id + ": ranking points \"" + q.getColumn(4).getString() + "\"");
        if (q.getColumn(5).getInt() == 0)
            bad.add(id + ": no players");
    }
    EXPECT_TRUE(bad.result());
    EXPECT_GE(countries, 48);
    // A country name may appear only once within each language.
    EXPECT_EQ(count("SELECT count(*) FROM (SELECT countryName FROM tblLanguageCountries "
                    "GROUP BY languageCode, countryName HAVING count(*) > 1)"),
              0)
        << "two countries share a name in one language";
}

TEST_F(Template, PlayerValuesHaveTheFormsTheEditorWrites)
{
    // Only player01.png through player25.png match; "player1.png" and "player26.png" fail.
    const QRegularExpression picture("^player(0[1-9]|1\\d|2[0-5])\\.png$");
    Offenders bad("players with bad values");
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
        // Skill runs 1–12, talent 1–6, and skill may exceed talent by at most 6; e.g. talent 2
        // allows skill up to 8.
        if (q.getColumn(7).getString() != "integer" || q.getColumn(8).getString() != "integer" ||
            skill < 1 || skill > 12 || talent < 1 || talent > 6 || skill > talent + 6)
            bad.add(id + ": skill " + std::to_string(skill) + ", talent " + std::to_string(talent));
        const QString birthday = QString::fromStdString(q.getColumn(6).getString());
        // Converting back and comparing accepts only the exact canonical text, and years before
        // 1950 are rejected.
        const QDate date = QDate::fromString(birthday, "yyyy-MM-dd");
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
        // size is consulted only under Size::Exact.
        QSize size;
        // false means transparency is not checked, not that the picture must be opaque.
        bool transparent;  // clear at the corner, opaque somewhere
    };
    std::vector<Picture> pictures = {
        {"image_background_startmenu.png", Size::Exact, {800, 600}, false},
        {"Trelmark_Logo_EN.png", Size::Exact, {500, 200}, true},
    };
    // Zero-padding to two digits gives the same names the player-picture pattern accepts.
    for (int i = 1; i <= 25; ++i)
        pictures.push_back({QString("player%1.png").arg(i, 2, 10, QChar('0')), Size::Cell, {}, false});
    // Each column has its own rule: hex pictures are 118 x 118 and transparent, square pictures
    // are 118 x 118, and rectangular ones may be any size. A file listed in several rows is simply
    // checked again.
    SQLite::Statement q(*db, "SELECT DISTINCT pictureHex, pictureSqr, pictureRect FROM tblCountries");
    while (q.executeStep()) {
        pictures.push_back({QString::fromStdString(q.getColumn(0).getString()), Size::Exact, {118, 118}, true});
        pictures.push_back({QString::fromStdString(q.getColumn(1).getString()), Size::Exact, {118, 118}, false});
        pictures.push_back({QString::fromStdString(q.getColumn(2).getString()), Size::Any, {}, false});
    }
    // Cup pictures may be any size but must be transparent.
    SQLite::Statement cups(*db, "SELECT cupImage FROM tblRegions");
    while (cups.executeStep())
        pictures.push_back({QString::fromStdString(cups.getColumn(0).getString()), Size::Any, {}, true});

    Offenders bad("pictures missing or wrong");
    for (const auto &p : pictures) {
        // A null QImage means the file is missing or could not be decoded.
        const QImage image(QDir(kResources).filePath(p.name));
        if (image.isNull()) {
            bad.add(p.name.toStdString() + ": missing or unreadable");
            continue;
        }
        // With markShown 5, a cell picture may be at most 90 wide and 80 high. The height loses a
        // further 5 on each side for the shift above centre.
        const bool sizeOk = p.rule == Size::Any ||
                            (p.rule == Size::Exact && image.size() == p.size) ||
                            (p.rule == Size::Cell && image.width() <= 100 - 2 * markShown &&
                             image.height() <= 100 - 2 * (markShown + 5));
        if (!sizeOk)
            bad.add(p.name.toStdString() + ": size " + std::to_string(image.width()) + "x" +
                    std::to_string(image.height()));
        if (p.transparent) {
            // Converting to ARGB32 lets qAlpha read every format alike; the scan stops at the
            // first fully opaque pixel.
            const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
            bool opaque = false;
            for (int y = 0; y < argb.height() && !opaque; ++y)
                for (int x = 0; x < argb.width() && !opaque; ++x)
                    opaque = qAlpha(argb.pixel(x, y)) == 255;
            // Requires an alpha channel, a fully clear top-left pixel, and at least one pixel with
            // alpha 255.
            if (!image.hasAlphaChannel() || qAlpha(argb.pixel(0, 0)) != 0 || !opaque)
                bad.add(p.name.toStdString() + ": not a transparent picture");
        }
    }
    EXPECT_TRUE(bad.result());
}

// The editor's own statements, run through its stores against the template.
TEST_F(Template, EditorQueriesReturnRowsInEveryLanguage)
{
    // Totals are taken once from the template and compared in every language.
    const int regions = count("SELECT count(*) FROM tblRegions");
    const int countries = count("SELECT count(*) FROM tblCountries");
    const int players = count("SELECT count(*) FROM tblPlayers");
    for (const auto &code : languages()) {
        SCOPED_TRACE(code);
        const QString language = QString::fromStdString(code);
        // The region list's row index is used as the region's ID.
        const std::vector<regionClass> list = editorStore::readRegions(*db, language);
        EXPECT_EQ(int(list.size()), regions);
        for (size_t row = 0; row < list.size(); ++row) {
            // The row index must equal regionID, which works only because the IDs are numbered
            // from zero without gaps.
            EXPECT_EQ(list[row].regionID, int64_t(row));
            EXPECT_FALSE(list[row].regionName.isEmpty()) << "region " << row;
            // All five texts must be present and non-empty for each region.
            const auto texts = editorStore::readRegion(*db, language, int64_t(row));
            EXPECT_TRUE(texts) << "region " << row;
            if (texts) {
                for (const QString &text : {texts->regionName, texts->associationName, texts->cupName,
                                            texts->cupShortName, texts->titleHolderName})
                    EXPECT_FALSE(text.isEmpty()) << "region " << row;
            }
        }

        // Every country is listed on the world level and shows; every player is listed: no position
        // lacks a name in this language.
        const std::vector<countryClass> all = pages::countriesOfRegion(*db, language, 0);
        // Region 0, the world level, must list every country.
        EXPECT_EQ(int(all.size()), countries);
        int listed = 0;
        for (const countryClass &country : all) {
            const auto values = pages::countryValues(*db, language, country.countryID);
            EXPECT_TRUE(values && values->countryID == country.countryID) << "country " << country.countryID;
            // A player whose country is not listed, or whose row drops out in this language, makes
            // the sum fall short of the total.
            listed += int(pages::playersOfCountry(*db, language, country.countryID).size());
        }
        EXPECT_EQ(listed, players);
    }
    // playerValues takes no language, so it is called once, with the smallest player ID.
    EXPECT_TRUE(pages::playerValues(*db, count("SELECT min(ID) FROM tblPlayers")));
}

// The statements that the stores run on a connection, with their values filled in.
class StatementLog {
public:
    explicit StatementLog(SQLite::Database &db) : db_(db)
    {
        // SQLITE_TRACE_STMT calls record as each statement starts to run. A connection has one
        // trace callback, so this replaces any other, and the destructor turns tracing off.
        sqlite3_trace_v2(db_.getHandle(), SQLITE_TRACE_STMT, record, this);
    }
    ~StatementLog() { sqlite3_trace_v2(db_.getHandle(), 0, nullptr, nullptr); }
    std::vector<std::string> statements;

private:
    static int record(unsigned, void *self, void *statement, void *)
    {
        // The expanded SQL has bound values written in, so it can be rerun under EXPLAIN without
        // binding. A NULL result is stored as an empty string, and the memory is returned with
        // sqlite3_free.
        char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(statement));
        static_cast<StatementLog *>(self)->statements.push_back(sql ? sql : "");
        sqlite3_free(sql);
        return 0;
    }
    SQLite::Database &db_;
};

TEST_F(Template, PerCountryLookupsUseAnIndex)
{
    struct Case {
        std::string table;
        std::function<void()> lookUp;
    };
    const std::vector<Case> cases = {
        {"tblPlayers", [] { pages::playersOfCountry(*db, "EN", 1); }},
        {"tblLanguageCountries", [] { pages::countryValues(*db, "EN", 1); }},
    };
    for (const auto &c : cases) {
        std::vector<std::string> statements;
        {
            // Scoped so tracing stops before the EXPLAIN statements run, which keeps them out of
            // the log.
            StatementLog log(*db);
            c.lookUp();
            statements = log.statements;
        }
        // Exactly one statement per lookup, so the plan check below covers the whole lookup.
        EXPECT_EQ(statements.size(), 1u) << c.table;
        for (const auto &sql : statements) {
            SQLite::Statement plan(*db, "EXPLAIN QUERY PLAN " + sql);
            while (plan.executeStep()) {
                // Column 3 of EXPLAIN QUERY PLAN is the detail text. A line that starts with "SCAN
                // <table>" and has no INDEX is a full read, while SEARCH lines and covering-index
                // scans pass. rfind from 0 is a prefix test.
                const std::string detail = plan.getColumn(3).getString();
                EXPECT_FALSE(detail.rfind("SCAN " + c.table, 0) == 0 &&
                             detail.find("INDEX") == std::string::npos)
                    << c.table << " is read in full: " << detail << "\n" << sql;
            }
        }
    }
}

// Dataset creation copies the template and adds isChanged to fifteen tables;
// the editor then writes ranking points as text and must read them back unchanged.
TEST_F(Template, CopyTakesIsChangedAndEditorWrites)
{
    // The directory and the copy inside it are removed when dir goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string copy = dir.filePath("game_database_test.db").toStdString();
    // backup writes the template into a new file, leaving the read-only template untouched.
    db->backup(copy.c_str(), SQLite::Database::Save);

    SQLite::Database game(copy, SQLite::OPEN_READWRITE);
    // Each ALTER would throw if the column already existed, which the first test rules out.
    for (const char *table : datasets::changeTrackedTables())
        EXPECT_NO_THROW(game.exec(std::string("ALTER TABLE ") + table + " ADD COLUMN isChanged INTEGER")) << table;

    const int id = game.execAndGet("SELECT min(ID) FROM tblCountries").getInt();
    {
        // The write happens inside a transaction; without commit, the Transaction destructor rolls
        // it back.
        SQLite::Transaction edit(game);
        pages::writeCountryText(game, pages::CountryColumn::fifaPoints, id, "1234");
        edit.commit();
    }
    const auto values = pages::countryValues(game, "EN", id);
    ASSERT_TRUE(values);
    // Points written as the text "1234" must read back as that same text.
    EXPECT_EQ(values->fifaPoints, "1234");
    // Exactly one country is expected to be flagged, and no player.
    EXPECT_EQ(game.execAndGet("SELECT count(*) FROM tblCountries WHERE isChanged = 1").getInt(), 1);
    EXPECT_EQ(game.execAndGet("SELECT count(*) FROM tblPlayers WHERE isChanged = 1").getInt(), 0);
}

}  // namespace
