// The editor's database work, without widgets: the dataset row, the regions, and the two
// transactions (game database and editor database) that an open dataset keeps.
#pragma once

#include "shell/app_module.h"

#include <QDateTime>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <optional>
#include <vector>

namespace editorStore {

// ---- tblDatasets ----

struct DatasetRow {
    QString name;
    QString description;
    QString userName;
    QString email;
    QString languageCode;
    QDateTime created;
    QDateTime updated;
    QDateTime published; // invalid while never published
};

// Reads the dataset's row. Throws when there is no row or when its created or updated moment is
// missing or is no date-time.
DatasetRow readDataset(SQLite::Database& editorDB, int64_t datasetID);

// Index of the last entry whose code equals `code` (letter case ignored, as getLanguageName), or -1.
int64_t findLanguage(const std::vector<languageClass>& languages, const QString& code);

// The Dataset page's editable texts, by field: 0 name, 1 user name, 2 e-mail address, 3 description.
enum DatasetField { DatasetName = 0, DatasetUserName = 1, DatasetUserEmail = 2, DatasetDescription = 3 };
// Writes the text as given (the caller trims where the page trims). Requires an open transaction.
void writeDatasetField(SQLite::Database& editorDB, int field, int64_t datasetID, const QString& text);
// Stamps datasetUpdated with the SQL date-time text of `moment`.
void stampUpdated(SQLite::Database& editorDB, int64_t datasetID, const QDateTime& moment);

// ---- Regions ----

// The regions of a language in ascending tblRegions.ID.
std::vector<regionClass> readRegions(SQLite::Database& gameDB, const QString& languageCode);

struct RegionTexts {
    QString regionName;
    QString associationName; // tblRegions.fifaCode, one text for all languages
    QString cupName;
    QString cupShortName;
    QString titleHolderName;
};
// One region's five texts in a language; nothing when the region has no row in that language.
std::optional<RegionTexts> readRegion(SQLite::Database& gameDB, const QString& languageCode, int64_t regionID);

// Writes one of the Regions page's fields (0 region name, 1 association name, 2 tournament name,
// 3 tournament short name, 4 champion) and marks the row changed. Requires an open transaction.
void writeRegionField(SQLite::Database& gameDB, int field, int64_t regionID, const QString& languageCode,
    const QString& text);

// ---- Transactions ----

bool inTransaction(SQLite::Database& db);
// Throws unless a transaction is open, so that no edit is ever written outside one.
void requireTransaction(SQLite::Database& db);

// Begins on the game database, then on the editor database. When the second fails the first is
// rolled back, so no transaction stays open, and the error is rethrown.
void beginTransactions(SQLite::Database& gameDB, SQLite::Database& editorDB);

// Save: stamps datasetUpdated, commits the game database, then the editor database, and (when
// `beginAgain`) begins new transactions on both. On any failure both databases are left inside a
// transaction again (what was committed stays committed) and the error is rethrown.
void commitTransactions(SQLite::Database& gameDB, SQLite::Database& editorDB, int64_t datasetID,
    const QDateTime& moment, bool beginAgain);

// Drop the edits: rolls back the editor database, then the game database. When the editor database
// cannot be rolled back both stay inside a transaction and the error is rethrown; a failing game
// rollback is left to the connection's closing, which discards it.
void rollbackTransactions(SQLite::Database& gameDB, SQLite::Database& editorDB);

// Exit without changes: rolls back the editor database's transaction (throws when it stays open).
void rollbackEditorTransaction(SQLite::Database& editorDB);

} // namespace editorStore

