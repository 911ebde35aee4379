// The editor's database work, without widgets: the dataset row, the regions, and how a write finds
// out that SQLite ended the transaction it was meant for.
#pragma once

#include "core/session/records.h"

#include <QDateTime>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace editorStore {

// ---- Rows into records ----

// Runs a bound query and makes a record of each of its rows with `record`, in the order they come.
template <class Record>
auto readRows(SQLite::Statement& query, Record&& record)
{
    std::vector<std::invoke_result_t<Record&, SQLite::Statement&>> rows;
    while (query.executeStep())
        rows.push_back(record(query));
    return rows;
}

// The record of a bound query's first row; nothing when it has none.
template <class Record>
auto readFirstRow(SQLite::Statement& query, Record&& record)
    -> std::optional<std::invoke_result_t<Record&, SQLite::Statement&>>
{
    if (!query.executeStep())
        return std::nullopt;
    return record(query);
}

// ---- tblDatasets ----

struct DatasetRow {
    QString name;
    QString description;
    QString userName;
    QString email;
    QString languageCode;
    QDateTime created;
    QDateTime updated;
    std::optional<QDateTime> published; // none while never published
};

// Reads the dataset's row. Throws when there is no row, or when its created or updated moment is missing
// or no date-time; a published moment that cannot be read is read as invalid.
DatasetRow readDataset(SQLite::Database& editorDB, int64_t datasetID);

// The index of a language code in a list (records.h), found as getLanguageName finds it.
using appModule::findLanguage;

// The Dataset page's editable texts, by field: 0 name, 1 user name, 2 e-mail address, 3 description.
enum DatasetField { DatasetName = 0, DatasetUserName = 1, DatasetUserEmail = 2, DatasetDescription = 3 };
// Writes the text as given (the caller trims where the page trims). Requires an open transaction.
void writeDatasetField(SQLite::Database& editorDB, int field, int64_t datasetID, const QString& text);
// Stamps datasetUpdated with updatedText(moment).
void stampUpdated(SQLite::Database& editorDB, int64_t datasetID, const QDateTime& moment);
// The text stampUpdated stores for `moment`: its SQL date-time, to the second.
QString updatedText(const QDateTime& moment);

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
// True while the connection's transaction holds a write that is not committed yet.
bool holdsWrites(SQLite::Database& db);

// A connection was found outside the transaction that held the open dataset's unsaved edits:
// SQLite rolled it back by itself after an error (disk full, I/O error, out of memory...), so
// those edits are gone. what() gives the cause in words a user understands.
class TransactionLost : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Save stored the game database's edits, but the editor database's commit failed: the Dataset page's
// edits are still in its transaction. The cause is nested.
class OnlyGameSaved : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when the connection's database file is no longer the file at its path: removed, moved away or
// replaced by another file since the connection opened it. What it commits then goes into a file that
// nothing will open again.
bool fileGone(SQLite::Database& db);

// A file of the open dataset is gone (see fileGone), so nothing can be kept. what() says so, in the
// user's words, naming the file.
class FileGone : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The kinds of failure that each have their own words for the user.
enum class DatabaseTrouble { Damaged, InUse, ReadOnly, FolderReadOnly, DiskFull, DiskError, NoMemory, InTheWay, Other };
// The kind of an engine error, or of a file step's system error (a std::system_error carrying errno);
// Other for anything else. An engine's I/O error is told apart by the system's error of `connection`,
// the connection it happened on, asked before anything else runs there.
DatabaseTrouble troubleOf(const std::exception& error, SQLite::Database* connection = nullptr);

// A failure's cause in words a user understands; `where` names the database it happened in, and
// `connection`, when given, is the one it happened on (see troubleOf). An entry that the editor folder's
// gate refused to open (folder_gate.h) is named with what it is.
QString failureReason(const std::exception& error, const QString& where = QStringLiteral("the dataset's database"),
    SQLite::Database* connection = nullptr);

// Throws TransactionLost unless a transaction is open, so that no edit is ever written outside one
// and a lost transaction is never replaced silently.
void requireTransaction(SQLite::Database& db);

// Runs one step (statements, a commit) on `db`. When it fails and the connection has left the
// transaction it was in, TransactionLost replaces the error; any other error passes unchanged.
template <class Step>
decltype(auto) transactionStep(SQLite::Database& db, Step&& step)
{
    const bool inside = inTransaction(db);
    try {
        return std::forward<Step>(step)();
    } catch (const TransactionLost&) {
        throw;
    } catch (const std::exception& error) {
        if (inside && !inTransaction(db))
            throw TransactionLost(failureReason(error, QStringLiteral("the dataset's database"), &db).toStdString());
        throw;
    }
}

// An edit's write: requires the open transaction, and reports its loss.
template <class Step>
decltype(auto) editStep(SQLite::Database& db, Step&& step)
{
    requireTransaction(db);
    return transactionStep(db, std::forward<Step>(step));
}

} // namespace editorStore
