/*
 * Reads and writes the countries and players of the game database for the Countries and Players
 * pages, and converts the values those pages show to and from text. Reads bind a language code and
 * an ID into fixed statements and turn each row into a record through editorStore's row readers.
 * Writes run inside editorStore::transactionStep and set isChanged = 1 next to the changed value.
 * Writes of one column by row ID look the column up in a single table of enum values, tables and
 * column names, so a statement is built only from those names.
 */
#include "pages_store.h"

#include "core/storage/editor_store.h"
#include "core/session/platform.h"

#include <algorithm>
#include <iterator>
#include <QLocale>
#include <QStringList>
#include <SQLiteCpp/Statement.h>
#include <stdexcept>
#include <string>
#include <variant>

namespace pages {

using platform::bindText;
using platform::columnText;

SQLite::Database& gameForEdit(appModule::Session& session)
{
    // The transaction check comes after opening and before returning, so any caller holding the
    // reference has passed it.
    SQLite::Database& db = session.openGameDB();
    editorStore::requireTransaction(db);
    return db;
}

std::vector<countryClass> countriesOfRegion(SQLite::Database& db, const QString& languageCode, int64_t regionRow)
{
    // A negative row, meaning nothing is selected in the pop-up, gives an empty list without
    // touching the database.
    if (regionRow < 0)
        return {};
    // Row 0 is the world level; any other row k is the region with ID k, which the region index serves.
    const char* everyCountry
        = "SELECT regionID, tblCountries.ID, countryName FROM tblCountries INNER JOIN tblLanguageCountries "
          "ON tblCountries.ID = tblLanguageCountries.countryID WHERE tblLanguageCountries.languageCode = ? "
          "ORDER BY countryName;";
    const char* oneRegion
        = "SELECT regionID, tblCountries.ID, countryName FROM tblCountries INNER JOIN tblLanguageCountries "
          "ON tblCountries.ID = tblLanguageCountries.countryID WHERE tblLanguageCountries.languageCode = ? "
          "AND regionID = ? ORDER BY countryName;";
    // Only the per-region statement has a second parameter, so the region is bound only when the
    // row is not 0.
    SQLite::Statement query(db, regionRow == 0 ? everyCountry : oneRegion);
    bindText(query, 1, languageCode);
    if (regionRow != 0)
        query.bind(2, regionRow);
    // Rows come back in the statement's name order; columns are read by name, not by position.
    return editorStore::readRows(query, [](SQLite::Statement& row) {
        countryClass country;
        country.countryID = row.getColumn("ID").getInt64();
        country.regionID = row.getColumn("regionID").getInt64();
        country.countryName = columnText(row, "countryName");
        return country;
    });
}

std::optional<CountryValues> countryValues(SQLite::Database& db, const QString& languageCode, int64_t countryID)
{
    SQLite::Statement query(db,
        "SELECT tblCountries.ID, pictureHex, pictureSqr, colorDark, colorLight, fifaPoints, countryName, fifaCode "
        "FROM tblCountries INNER JOIN tblLanguageCountries ON tblCountries.ID = tblLanguageCountries.countryID "
        "WHERE tblLanguageCountries.languageCode = ? AND tblCountries.ID = ?;");
    bindText(query, 1, languageCode);
    query.bind(2, countryID);
    // Because of the inner join on languageCode, a country with no name in that language yields no
    // row, and the result is empty.
    return editorStore::readFirstRow(query, [](SQLite::Statement& row) {
        CountryValues values;
        values.countryID = row.getColumn("ID").getInt64();
        values.pictureHex = columnText(row, "pictureHex");
        values.pictureSqr = columnText(row, "pictureSqr");
        values.colorDark = columnText(row, "colorDark");
        values.colorLight = columnText(row, "colorLight");
        values.fifaPoints = columnText(row, "fifaPoints");
        values.countryName = columnText(row, "countryName");
        values.fifaCode = columnText(row, "fifaCode");
        return values;
    });
}

void writeCountryName(SQLite::Database& db, int64_t countryID, const QString& languageCode, const QString& name)
{
    // Names are kept per language, so this write keys on both countryID and languageCode, unlike
    // the writes by ID alone below.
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
// Every column the pages write by a row's ID, with its table: the only text ever joined into these
// statements.
using EditedColumn = std::variant<CountryColumn, PlayerTextColumn, PlayerNumberColumn>;
struct ColumnName {
    EditedColumn column;
    const char* table;
    const char* name;
};
// Each enum value appears exactly once; a value that is not listed here makes columnName throw
// instead of building a statement.
constexpr ColumnName columnNames[] = {
    { CountryColumn::fifaCode, "tblCountries", "fifaCode" },
    { CountryColumn::fifaPoints, "tblCountries", "fifaPoints" },
    { CountryColumn::colorDark, "tblCountries", "colorDark" },
    { CountryColumn::colorLight, "tblCountries", "colorLight" },
    { PlayerTextColumn::firstName, "tblPlayers", "firstName" },
    { PlayerTextColumn::lastName, "tblPlayers", "lastName" },
    { PlayerTextColumn::birthday, "tblPlayers", "birthday" },
    { PlayerTextColumn::picture, "tblPlayers", "picture" },
    { PlayerNumberColumn::skill, "tblPlayers", "skill" },
    { PlayerNumberColumn::talent, "tblPlayers", "talent" },
};

const ColumnName& columnName(const EditedColumn& column)
{
    // Variant equality needs the same alternative and the same value, so CountryColumn::fifaCode
    // does not match PlayerTextColumn::firstName, even though both are the first value of their
    // enum.
    const auto* found = std::ranges::find(columnNames, column, &ColumnName::column);
    if (found == std::ranges::end(columnNames))
        throw std::invalid_argument(
            std::holds_alternative<CountryColumn>(column) ? "unknown country column" : "unknown player column");
    return *found;
}

// These overloads let writeById bind text or an integer according to Value, with one template body
// for both.
void bindValue(SQLite::Statement& update, int index, const QString& value)
{
    bindText(update, index, value);
}
void bindValue(SQLite::Statement& update, int index, int64_t value)
{
    update.bind(index, value);
}

// Writes one column of one row, marked for publishing.
template <class Value>
void writeById(SQLite::Database& db, const EditedColumn& column, int64_t id, const Value& value)
{
    const ColumnName& written = columnName(column);
    // Only the looked-up table and column names enter the SQL text; the value and the ID are
    // bound. For example, PlayerNumberColumn::skill gives "UPDATE tblPlayers SET skill = ?,
    // isChanged = 1 WHERE ID = ?;".
    const std::string sql = std::string("UPDATE ") + written.table + " SET " + written.name
        + " = ?, isChanged = 1 WHERE ID = ?;";
    editorStore::transactionStep(db, [&] {
        SQLite::Statement update(db, sql);
        bindValue(update, 1, value);
        update.bind(2, id);
        update.exec();
    });
}
} // namespace

void writeCountryText(SQLite::Database& db, CountryColumn column, int64_t countryID, const QString& value)
{
    writeById(db, column, countryID, value);
}

std::vector<playerClass> playersOfCountry(SQLite::Database& db, const QString& languageCode, int64_t countryID)
{
    // The inner join on position leaves out any player whose position has no name in languageCode.
    // Sorting is by the position code, not by the translated name.
    SQLite::Statement query(db,
        "SELECT tblPlayers.ID AS playerID, firstName || ' ' || lastName AS playerName, skill, positionName "
        "FROM tblPlayers INNER JOIN tblLanguagePlayerPositions ON tblPlayers.position = "
        "tblLanguagePlayerPositions.positionID WHERE languageCode = ? AND countryID = ? "
        "ORDER BY position, skill DESC, lastName;");
    bindText(query, 1, languageCode);
    query.bind(2, countryID);
    return editorStore::readRows(query, [](SQLite::Statement& row) {
        playerClass player;
        player.playerID = row.getColumn("playerID").getInt64();
        player.fullName = columnText(row, "playerName");
        player.skill = row.getColumn("skill").getInt64();
        player.positionString = columnText(row, "positionName");
        return player;
    });
}

std::optional<PlayerValues> playerValues(SQLite::Database& db, int64_t playerID)
{
    SQLite::Statement query(db,
        "SELECT firstName, lastName, birthday, picture, skill, talent FROM tblPlayers WHERE ID = ?;");
    query.bind(1, playerID);
    return editorStore::readFirstRow(query, [](SQLite::Statement& row) {
        PlayerValues values;
        values.firstName = columnText(row, "firstName");
        values.lastName = columnText(row, "lastName");
        values.birthday = columnText(row, "birthday");
        values.picture = columnText(row, "picture");
        values.skill = row.getColumn("skill").getInt64();
        values.talent = row.getColumn("talent").getInt64();
        return values;
    });
}

void writePlayerText(SQLite::Database& db, PlayerTextColumn column, int64_t playerID, const QString& value)
{
    writeById(db, column, playerID, value);
}

void writePlayerNumber(SQLite::Database& db, PlayerNumberColumn column, int64_t playerID, int64_t value)
{
    writeById(db, column, playerID, value);
}

QString colorTriple(const QColor& color)
{
    return QStringLiteral("%1;%2;%3").arg(color.red()).arg(color.green()).arg(color.blue());
}

std::optional<QColor> parseColorTriple(const QString& triple)
{
    // Parts after the third are ignored. For example, "12; 300;-4;x" gives 12, 300 and -4 after
    // trimming, which are then clamped to 12, 255 and 0.
    const QStringList parts = triple.split(QLatin1Char(';'));
    if (parts.size() < 3)
        return std::nullopt;
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        rgb[i] = parts[i].trimmed().toInt(&ok);
        // Any of the first three parts that is not a whole number rejects the whole triple.
        if (!ok)
            return std::nullopt;
        rgb[i] = std::clamp(rgb[i], 0, 255);
    }
    return QColor(rgb[0], rgb[1], rgb[2]);
}

int64_t parseRankingPoints(const QString& text)
{
    bool ok = false;
    // The C locale makes "1234" read the same whatever the user's locale is; text like "12.5" or
    // "" fails and is quoted in the exception.
    const qlonglong points = QLocale::c().toLongLong(text.trimmed(), &ok);
    if (!ok)
        throw std::invalid_argument("The ranking points \"" + text.toStdString() + "\" are not a whole number.");
    return points;
}

QString rankingPointsText(int64_t points)
{
    // QString::number does not depend on the locale, so its text parses back through
    // parseRankingPoints.
    return QString::number(points);
}

QString playerPictureName(int64_t number)
{
    // rightJustified only pads and never cuts, so 7 gives "player07.png" and 123 gives
    // "player123.png".
    return QStringLiteral("player") + QLocale::c().toString(number).rightJustified(2, QLatin1Char('0'))
        + QStringLiteral(".png");
}

} // namespace pages
