// The SQL of the Countries and Players pages and their value formats, without widgets.
#pragma once

#include "core/session/app_module.h"

#include <QColor>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <optional>
#include <vector>

namespace pages {

// The session's game database for an edit; refuses when it is not open or no transaction is open,
// so no edit is stored outside Save and Exit.
SQLite::Database& gameForEdit(appModule::Session& session);

// True when `row` is an index of a list of `size` records.
inline bool inRange(int row, size_t size)
{
    return row >= 0 && static_cast<size_t>(row) < size;
}
// The row that previous / next moves to, wrapping around at both ends.
inline int previousRow(int row, int count)
{
    return row <= 0 ? count - 1 : row - 1;
}
inline int nextRow(int row, int count)
{
    return row >= count - 1 ? 0 : row + 1;
}

// The countries of one language that region pop-up row `regionRow` lets through, in name order:
// row 0 lets every country through, row k the countries whose regionID is k, no row (-1) none.
std::vector<countryClass> countriesOfRegion(SQLite::Database& db, const QString& languageCode, int64_t regionRow);

struct CountryValues {
    int64_t countryID = 0;
    QString pictureHex;
    QString pictureSqr;
    QString colorDark;
    QString colorLight;
    QString fifaPoints;
    QString countryName;
    QString fifaCode;
};
// One country in one language; nothing when it has no row in that language.
std::optional<CountryValues> countryValues(SQLite::Database& db, const QString& languageCode, int64_t countryID);

// Each write also marks the row for publishing (isChanged = 1); a write that leaves the connection
// outside the transaction it was in throws editorStore::TransactionLost.
void writeCountryName(SQLite::Database& db, int64_t countryID, const QString& languageCode, const QString& name);
enum class CountryColumn { fifaCode, fifaPoints, colorDark, colorLight };
void writeCountryText(SQLite::Database& db, CountryColumn column, int64_t countryID, const QString& value);

// The players of a country with their position names in one language,
// by position code, skill (highest first) and last name.
std::vector<playerClass> playersOfCountry(SQLite::Database& db, const QString& languageCode, int64_t countryID);

struct PlayerValues {
    QString firstName;
    QString lastName;
    QString birthday; // SQL date text as stored
    QString picture;
    int64_t skill = 0;
    int64_t talent = 0;
};
std::optional<PlayerValues> playerValues(SQLite::Database& db, int64_t playerID);

enum class PlayerTextColumn { firstName, lastName, birthday, picture };
enum class PlayerNumberColumn { skill, talent };
void writePlayerText(SQLite::Database& db, PlayerTextColumn column, int64_t playerID, const QString& value);
void writePlayerNumber(SQLite::Database& db, PlayerNumberColumn column, int64_t playerID, int64_t value);

// "r;g;b" in decimal; the transparency is not stored.
QString colorTriple(const QColor& color);
// Reads a triple back as an opaque colour; nothing when it has fewer than three whole numbers.
std::optional<QColor> parseColorTriple(const QString& triple);

// Ranking points as the field shows them: a whole decimal number independent of the locale.
// Throws std::invalid_argument for any other text.
int64_t parseRankingPoints(const QString& text);
QString rankingPointsText(int64_t points);

// "player" + two-digit number + ".png", always in the C locale.
QString playerPictureName(int64_t number);

} // namespace pages
