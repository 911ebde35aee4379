/*
 * Reads and writes the editor's country and player rows in the game database through SQLiteCpp,
 * with text bound and read as UTF-8 by the platform helpers. Reads return a vector, or an empty
 * optional when no row matches. Each write runs as one editorStore::transactionStep and sets
 * isChanged = 1, which marks the row for publishing. Writes to a chosen column map a small enum to
 * a fixed column name and build the UPDATE text from it. The last functions convert between shown
 * text and stored form: colour triples, ranking points and player picture names.
 */
#include "pages_store.h"

#include "core/editor_store.h"
#include "core/platform.h"

#include <algorithm>
#include <QLocale>
#include <QStringList>
#include <SQLiteCpp/Statement.h>
#include <stdexcept>

namespace pages {

using platform::bindText;
using platform::columnText;

// The database reaches the caller only after editorStore::requireTransaction has run on it;
// whatever that call throws passes straight through.
SQLite::Database& gameForEdit(appModule::Session& session)
{
    SQLite::Database& db = session.openGameDB();
    editorStore::requireTransaction(db);
    return db;
}

std::vector<countryClass> countriesOfRegion(SQLite::Database& db, const QString& languageCode, int64_t regionRow)
{
    std::vector<countryClass> countries;
    // A negative row gives an empty list without querying the database.
    if (regionRow < 0)
        return countries;
    // Row 0 is the world level; any other row k is the region with ID k, which the region index serves.
    const char* everyCountry
        = "SELECT regionID, tblCountries.ID, countryName FROM tblCountries INNER JOIN tblLanguageCountries "
          "ON tblCountries.ID = tblLanguageCountries.countryID WHERE tblLanguageCountries.languageCode = ? "
          "ORDER BY countryName;";
    const char* oneRegion
        = "SELECT regionID, tblCountries.ID, countryName FROM tblCountries INNER JOIN tblLanguageCountries "
          "ON tblCountries.ID = tblLanguageCountries.countryID WHERE tblLanguageCountries.languageCode = ? "
          "AND regionID = ? ORDER BY countryName;";
    SQLite::Statement query(db, regionRow == 0 ? everyCountry : oneRegion);
    bindText(query, 1, languageCode);
    // Only the one-region statement has a second placeholder, so the world query binds just the
    // language.
    if (regionRow != 0)
        query.bind(2, regionRow);
    while (query.executeStep()) {
        countryClass country;
        // Columns are read by their selected names; "ID" is tblCountries.ID, the only ID column in
        // the select list.
        country.countryID = query.getColumn("ID").getInt64();
        country.regionID = query.getColumn("regionID").getInt64();
        country.countryName = columnText(query, "countryName");
        countries.push_back(country);
    }
    return countries;
}

std::optional<CountryValues> countryValues(SQLite::Database& db, const QString& languageCode, int64_t countryID)
{
    SQLite::Statement query(db,
        "SELECT tblCountries.ID, pictureHex, pictureSqr, colorDark, colorLight, fifaPoints, countryName, fifaCode "
        "FROM tblCountries INNER JOIN tblLanguageCountries ON tblCountries.ID = tblLanguageCountries.countryID "
        "WHERE tblLanguageCountries.languageCode = ? AND tblCountries.ID = ?;");
    bindText(query, 1, languageCode);
    query.bind(2, countryID);
    // The inner join drops a country with no name row in this language, so that case gives no
    // value, just like an unknown ID.
    if (!query.executeStep())
        return std::nullopt;
    CountryValues values;
    values.countryID = query.getColumn("ID").getInt64();
    values.pictureHex = columnText(query, "pictureHex");
    values.pictureSqr = columnText(query, "pictureSqr");
    values.colorDark = columnText(query, "colorDark");
    values.colorLight = columnText(query, "colorLight");
    values.fifaPoints = columnText(query, "fifaPoints");
    values.countryName = columnText(query, "countryName");
    values.fifaCode = columnText(query, "fifaCode");
    return values;
}

void writeCountryName(SQLite::Database& db, int64_t countryID, const QString& languageCode, const QString& name)
{
    // The update runs as one step of the editor's transaction. A country and language pair with no
    // row matches nothing and changes nothing, without an error.
    editorStore::transactionStep(db, [&] {
        SQLite::Statement update(db,
            "UPDATE tblLanguageCountries SET countryName = ?, isChanged = 1 WHERE countryID = ? AND languageCode = ?");
        bindText(update, 1, name);
        update.bind(2, countryID);
        bindText(update, 3, languageCode);
        update.exec();
    });
}

namespace {
const char* columnName(CountryColumn column)
{
    // Every enumerator returns its column. A value outside the enum, such as one cast from an
    // integer, falls through to the throw, and no SQL is built from it.
    switch (column) {
    case CountryColumn::fifaCode:
        return "fifaCode";
    case CountryColumn::fifaPoints:
        return "fifaPoints";
    case CountryColumn::colorDark:
        return "colorDark";
    case CountryColumn::colorLight:
        return "colorLight";
    }
    throw std::invalid_argument("unknown country column");
}

const char* columnName(PlayerTextColumn column)
{
    switch (column) {
    case PlayerTextColumn::firstName:
        return "firstName";
    case PlayerTextColumn::lastName:
        return "lastName";
    case PlayerTextColumn::birthday:
        return "birthday";
    case PlayerTextColumn::picture:
        return "picture";
    }
    throw std::invalid_argument("unknown player column");
}

const char* columnName(PlayerNumberColumn column)
{
    switch (column) {
    case PlayerNumberColumn::skill:
        return "skill";
    case PlayerNumberColumn::talent:
        return "talent";
    }
    throw std::invalid_argument("unknown player column");
}

// The only text joined into these statements is a column name from the fixed lists above.
std::string updateById(const char* table, const char* column)
{
    // For example, updateById("tblPlayers", "skill") gives "UPDATE tblPlayers SET skill = ?,
    // isChanged = 1 WHERE ID = ?;".
    return std::string("UPDATE ") + table + " SET " + column + " = ?, isChanged = 1 WHERE ID = ?;";
}

// Writes one text column of one row, marked for publishing.
void writeTextById(SQLite::Database& db, const char* table, const char* column, int64_t id, const QString& value)
{
    // The text is built before the step, so the transaction step only prepares, binds and runs it.
    const std::string sql = updateById(table, column);
    editorStore::transactionStep(db, [&] {
        SQLite::Statement update(db, sql);
        bindText(update, 1, value);
        update.bind(2, id);
        update.exec();
    });
}
} // namespace

void writeCountryText(SQLite::Database& db, CountryColumn column, int64_t countryID, const QString& value)
{
    writeTextById(db, "tblCountries", columnName(column), countryID, value);
}

std::vector<playerClass> playersOfCountry(SQLite::Database& db, const QString& languageCode, int64_t countryID)
{
    // The full name is first and last name joined by one space. A player whose position has no
    // name in this language is left out by the inner join. Rows are ordered by position, then
    // highest skill first, then last name.
    SQLite::Statement query(db,
        "SELECT tblPlayers.ID AS playerID, firstName || ' ' || lastName AS playerName, skill, positionName "
        "FROM tblPlayers INNER JOIN tblLanguagePlayerPositions ON tblPlayers.position = "
        "tblLanguagePlayerPositions.positionID WHERE languageCode = ? AND countryID = ? "
        "ORDER BY position, skill DESC, lastName;");
    bindText(query, 1, languageCode);
    query.bind(2, countryID);
    std::vector<playerClass> players;
    while (query.executeStep()) {
        playerClass player;
        player.playerID = query.getColumn("playerID").getInt64();
        player.fullName = columnText(query, "playerName");
        player.skill = query.getColumn("skill").getInt64();
        player.positionString = columnText(query, "positionName");
        players.push_back(player);
    }
    return players;
}

std::optional<PlayerValues> playerValues(SQLite::Database& db, int64_t playerID)
{
    SQLite::Statement query(db,
        "SELECT firstName, lastName, birthday, picture, skill, talent FROM tblPlayers WHERE ID = ?;");
    query.bind(1, playerID);
    if (!query.executeStep())
        return std::nullopt;
    PlayerValues values;
    values.firstName = columnText(query, "firstName");
    values.lastName = columnText(query, "lastName");
    values.birthday = columnText(query, "birthday");
    values.picture = columnText(query, "picture");
    values.skill = query.getColumn("skill").getInt64();
    values.talent = query.getColumn("talent").getInt64();
    return values;
}

void writePlayerText(SQLite::Database& db, PlayerTextColumn column, int64_t playerID, const QString& value)
{
    writeTextById(db, "tblPlayers", columnName(column), playerID, value);
}

void writePlayerNumber(SQLite::Database& db, PlayerNumberColumn column, int64_t playerID, int64_t value)
{
    // This follows the same path as writeTextById, but the value is bound as a 64-bit integer
    // instead of text.
    const std::string sql = updateById("tblPlayers", columnName(column));
    editorStore::transactionStep(db, [&] {
        SQLite::Statement update(db, sql);
        update.bind(1, value);
        update.bind(2, playerID);
        update.exec();
    });
}

QString colorTriple(const QColor& color)
{
    // For example, QColor(255, 128, 0) becomes "255;128;0", the form parseColorTriple reads back.
    return QStringLiteral("%1;%2;%3").arg(color.red()).arg(color.green()).arg(color.blue());
}

std::optional<QColor> parseColorTriple(const QString& triple)
{
    const QStringList parts = triple.split(QLatin1Char(';'));
    // Parts after the third are ignored, so "10;20;30;40" gives (10, 20, 30). Fewer than three
    // parts give no colour.
    if (parts.size() < 3)
        return std::nullopt;
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // Each part is trimmed before parsing. A part that is not an integer fails the whole
        // triple, and out-of-range values are clamped: "300; -5 ;7" gives (255, 0, 7).
        rgb[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        rgb[i] = std::clamp(rgb[i], 0, 255);
    }
    return QColor(rgb[0], rgb[1], rgb[2]);
}

int64_t parseRankingPoints(const QString& text)
{
    bool ok = false;
    // The C locale makes the parse independent of the user's locale. Text such as "12.5" or an
    // empty string is not accepted.
    const qlonglong points = QLocale::c().toLongLong(text.trimmed(), &ok);
    if (!ok)
        throw std::invalid_argument("The ranking points \"" + text.toStdString() + "\" are not a whole number.");
    return points;
}

QString rankingPointsText(int64_t points)
{
    // This is the inverse of parseRankingPoints for every value the parse accepts, written with no
    // group separators.
    return QString::number(points);
}

QString playerPictureName(int64_t number)
{
    // The number is padded with zeros to at least two digits: 7 gives "player07.png", and 123
    // gives "player123.png".
    return QStringLiteral("player") + QLocale::c().toString(number).rightJustified(2, QLatin1Char('0'))
        + QStringLiteral(".png");
}

} // namespace pages
