/*
 * Reads and writes the dataset's row in the editor database and the region texts in a game
 * database, and turns failures into words a user understands. Column names are never taken from
 * input: a fixed index picks one from a constant list, and every value is bound. Edits go through
 * editStep, so they are written only inside an open transaction and report its loss as
 * TransactionLost. troubleOf sorts engine and system errors into DatabaseTrouble kinds, and
 * failureReason, which transactionStep also calls, gives each kind its own phrase.
 */
#include "editor_store.h"

#include "core/session/platform.h"
#include "core/storage/folder_gate.h"

#include <QFileInfo>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <array>
#include <cerrno>
#include <exception>
#include <sqlite3.h>
#include <stdexcept>
#include <system_error>

namespace editorStore {

namespace {

// Carries the user's message as what(), as UTF-8, so callers can show it unchanged.
std::runtime_error failure(const QString& message)
{
    return std::runtime_error(message.toStdString());
}

// A date-time column the dataset must hold to be opened; the message says which in the user's words.
QDateTime requiredMoment(SQLite::Statement& row, const char* column, const QString& what)
{
    // Both a missing value and text that does not parse give an invalid moment, so both reach the
    // same message, e.g. "…date and time of its creation…".
    QDateTime moment = platform::parseSqlDateTime(platform::columnText(row, column));
    if (!moment.isValid())
        throw failure(QStringLiteral("The dataset cannot be opened: the list of datasets holds no readable date and "
                                     "time of its %1. It can still be deleted.")
                          .arg(what));
    return moment;
}

// The only text ever joined into a statement: a column chosen by a fixed index.
const char* datasetColumn(int field)
{
    static constexpr std::array<const char*, 4> columns { "datasetName", "datasetUserName", "datasetUserEmail",
        "datasetDescription" };
    // An index outside 0–3, such as 4 or -1, throws before any statement text is built.
    if (field < 0 || field >= static_cast<int>(columns.size()))
        throw std::out_of_range("no such dataset field");
    return columns[static_cast<size_t>(field)];
}

const char* regionColumn(int field)
{
    // Index 1 ("fifaCode") is only range-checked here; writeRegionField writes that field with its
    // own statement on tblRegions.
    static constexpr std::array<const char*, 5> columns { "regionName", "fifaCode", "cupName", "cupShortName",
        "titleHolderName" };
    if (field < 0 || field >= static_cast<int>(columns.size()))
        throw std::out_of_range("no such region field");
    return columns[static_cast<size_t>(field)];
}

} // namespace

DatasetRow readDataset(SQLite::Database& editorDB, int64_t datasetID)
{
    // Every column is read by name below, so the order of the table's columns does not matter.
    SQLite::Statement query(editorDB, "SELECT * FROM tblDatasets WHERE ID = ?;");
    query.bind(1, datasetID);
    // No row gives nullopt, and the dataset-not-found message below.
    std::optional<DatasetRow> found = readFirstRow(query, [](SQLite::Statement& dataset) {
        DatasetRow row;
        row.name = platform::columnText(dataset, "datasetName");
        row.userName = platform::columnText(dataset, "datasetUserName");
        row.email = platform::columnText(dataset, "datasetUserEmail");
        row.description = platform::columnText(dataset, "datasetDescription");
        row.languageCode = platform::columnText(dataset, "datasetLanguageCode");
        row.created = requiredMoment(dataset, "datasetCreated", QStringLiteral("creation"));
        row.updated = requiredMoment(dataset, "datasetUpdated", QStringLiteral("last change"));
        // Only a NULL leaves published empty; a value that does not parse still sets it, to an
        // invalid QDateTime.
        if (!dataset.getColumn("datasetPublished").isNull())
            row.published = platform::parseSqlDateTime(platform::columnText(dataset, "datasetPublished"));
        return row;
    });
    if (!found)
        throw failure(QStringLiteral("The dataset cannot be found in the editor database."));
    return std::move(*found);
}

void writeDatasetField(SQLite::Database& editorDB, int field, int64_t datasetID, const QString& text)
{
    // A bad field throws out_of_range here, before editStep checks for a transaction.
    const std::string sql = std::string("UPDATE tblDatasets SET ") + datasetColumn(field) + " = ? WHERE ID = ?;";
    // Without an open transaction this throws TransactionLost; a failure that makes SQLite end the
    // transaction is also reported as TransactionLost.
    editStep(editorDB, [&] {
        SQLite::Statement update(editorDB, sql);
        platform::bindText(update, 1, text);
        update.bind(2, datasetID);
        update.exec();
    });
}

void stampUpdated(SQLite::Database& editorDB, int64_t datasetID, const QDateTime& moment)
{
    // Not wrapped in editStep: it runs with or without an open transaction, and its errors pass
    // unchanged.
    SQLite::Statement update(editorDB, "UPDATE tblDatasets SET datasetUpdated = ? WHERE ID = ?;");
    platform::bindText(update, 1, updatedText(moment));
    update.bind(2, datasetID);
    update.exec();
}

QString updatedText(const QDateTime& moment)
{
    return platform::sqlDateTime(moment);
}

std::vector<regionClass> readRegions(SQLite::Database& gameDB, const QString& languageCode)
{
    // The inner join leaves out regions with no text in this language.
    SQLite::Statement query(gameDB,
        "SELECT tblLanguageRegions.regionID, tblLanguageRegions.regionName FROM tblRegions INNER JOIN "
        "tblLanguageRegions ON tblRegions.ID = tblLanguageRegions.regionID WHERE languageCode = ? "
        "ORDER BY tblRegions.ID;");
    platform::bindText(query, 1, languageCode);
    return readRows(query, [](SQLite::Statement& row) {
        regionClass region;
        // Taken from tblLanguageRegions, which the join makes equal to tblRegions.ID.
        region.regionID = row.getColumn("regionID").getInt64();
        region.regionName = platform::columnText(row, "regionName");
        return region;
    });
}

std::optional<RegionTexts> readRegion(SQLite::Database& gameDB, const QString& languageCode, int64_t regionID)
{
    SQLite::Statement query(gameDB,
        "SELECT fifaCode, regionID, languageCode, regionName, cupName, cupShortName, titleHolderName FROM "
        "tblRegions INNER JOIN tblLanguageRegions ON tblRegions.ID = tblLanguageRegions.regionID WHERE "
        "languageCode = ? and regionID = ?;");
    platform::bindText(query, 1, languageCode);
    query.bind(2, regionID);
    // More than one matching row is possible only in the data, and then only the first row is
    // read.
    return readFirstRow(query, [](SQLite::Statement& row) {
        RegionTexts texts;
        texts.regionName = platform::columnText(row, "regionName");
        // The association name is stored in tblRegions, so it is the same text whatever language
        // is asked for.
        texts.associationName = platform::columnText(row, "fifaCode");
        texts.cupName = platform::columnText(row, "cupName");
        texts.cupShortName = platform::columnText(row, "cupShortName");
        texts.titleHolderName = platform::columnText(row, "titleHolderName");
        return texts;
    });
}

void writeRegionField(SQLite::Database& gameDB, int field, int64_t regionID, const QString& languageCode,
    const QString& text)
{
    // Looked up before the transaction check, so a bad field throws out_of_range even when no
    // transaction is open.
    const char* column = regionColumn(field);
    editStep(gameDB, [&] {
        // fifaCode belongs to the region and not to a language, so languageCode is ignored and the
        // tblRegions row gets the change mark.
        if (field == 1) {
            SQLite::Statement update(gameDB, "UPDATE tblRegions SET fifaCode = ?, isChanged = 1 WHERE ID = ?;");
            platform::bindText(update, 1, text);
            update.bind(2, regionID);
            update.exec();
            return;
        }
        // A region with no row in this language matches nothing: the update then changes no row
        // and raises no error.
        const std::string sql = std::string("UPDATE tblLanguageRegions SET ") + column
            + " = ?, isChanged = 1 WHERE regionID = ? AND languageCode = ?";
        SQLite::Statement update(gameDB, sql);
        platform::bindText(update, 1, text);
        update.bind(2, regionID);
        platform::bindText(update, 3, languageCode);
        update.exec();
    });
}

bool inTransaction(SQLite::Database& db)
{
    // SQLite leaves autocommit mode only while a BEGIN is open, and returns to it when a commit, a
    // rollback or an error ends the transaction.
    return sqlite3_get_autocommit(db.getHandle()) == 0;
}

bool holdsWrites(SQLite::Database& db)
{
    // With a null schema every attached database is checked; a transaction that has only read
    // gives SQLITE_TXN_READ, and so false.
    return sqlite3_txn_state(db.getHandle(), nullptr) == SQLITE_TXN_WRITE;
}

bool fileGone(SQLite::Database& db)
{
    // SQLite compares the file it holds open with the one at its path, by inode.
    int moved = 0;
    // A failing file control counts as not moved, so this can say a file is gone only when SQLite
    // reports it.
    return sqlite3_file_control(db.getHandle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

namespace {
// The folder that holds a connection's database file.
QString folderOf(SQLite::Database& db)
{
    // The absolute folder of the path the connection was opened with.
    return QFileInfo(QString::fromStdString(db.getFilename())).absolutePath();
}

// A file step's system error, in the kinds the user is told about.
DatabaseTrouble troubleOfSystemError(int error)
{
    switch (error) {
    // No room for the file to grow: the disk, the user's quota, or the largest file allowed.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return DatabaseTrouble::DiskFull;
    // Files are made and removed in a folder: a refusal is the folder's.
    case EACCES:
    case EPERM:
    case EROFS:
        return DatabaseTrouble::FolderReadOnly;
    case EIO:
        return DatabaseTrouble::DiskError;
    case ENOMEM:
        return DatabaseTrouble::NoMemory;
    case ENOTDIR:
        return DatabaseTrouble::InTheWay;
    case EBUSY:
    case ETXTBSY:
        return DatabaseTrouble::InUse;
    default:
        return DatabaseTrouble::Other;
    }
}
} // namespace

DatabaseTrouble troubleOf(const std::exception& error, SQLite::Database* connection)
{
    // Only errno-style codes are mapped; an error code of any other category is Other.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return system->code().category() == std::generic_category()
                || system->code().category() == std::system_category()
            ? troubleOfSystemError(system->code().value())
            : DatabaseTrouble::Other;
    const auto* database = dynamic_cast<const SQLite::Exception*>(&error);
    if (!database)
        return DatabaseTrouble::Other;
    // Masking keeps the primary code, e.g. SQLITE_IOERR_WRITE (778) & 0xff gives SQLITE_IOERR
    // (10).
    switch (database->getErrorCode() & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return DatabaseTrouble::Damaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DatabaseTrouble::InUse;
    case SQLITE_READONLY:
        // The journal beside the file cannot be made: it is the folder that may not be written.
        return database->getExtendedErrorCode() == SQLITE_READONLY_DIRECTORY ? DatabaseTrouble::FolderReadOnly
                                                                             : DatabaseTrouble::ReadOnly;
    case SQLITE_FULL:
        return DatabaseTrouble::DiskFull;
    case SQLITE_IOERR: {
        // The system's error, when SQLite kept it, says more; a journal the folder does not let be made
        // or removed is the folder's refusal.
        const DatabaseTrouble system = connection ? troubleOfSystemError(sqlite3_system_errno(connection->getHandle()))
                                                  : DatabaseTrouble::Other;
        if (system == DatabaseTrouble::DiskFull || system == DatabaseTrouble::FolderReadOnly)
            return system;
        // Without a useful errno, a folder that cannot be written is taken as the cause, since the
        // journal is made and removed there.
        if (connection && !platform::isWritableFolder(folderOf(*connection)))
            return DatabaseTrouble::FolderReadOnly;
        return DatabaseTrouble::DiskError;
    }
    case SQLITE_NOMEM:
        return DatabaseTrouble::NoMemory;
    default:
        return DatabaseTrouble::Other;
    }
}

QString failureReason(const std::exception& error, const QString& where, SQLite::Database* connection)
{
    // Its text was already put in the user's words when it was thrown, so it is not sorted again.
    if (dynamic_cast<const TransactionLost*>(&error))
        return QString::fromUtf8(error.what());
    // A journal, or a file of the editor folder, that the folder's gate would not open.
    if (const std::optional<startup::RefusedEntry> refused = startup::refusedEntry(error))
        return startup::refusalReason(*refused);
    // `where` fills in the phrases that name a database, e.g. "another program is using the
    // dataset's database".
    switch (troubleOf(error, connection)) {
    case DatabaseTrouble::InUse:
        return QStringLiteral("another program is using %1").arg(where);
    case DatabaseTrouble::DiskFull:
        return QStringLiteral("the disk is full");
    case DatabaseTrouble::ReadOnly:
        return QStringLiteral("%1 file cannot be written").arg(where);
    case DatabaseTrouble::FolderReadOnly:
        // With a connection, the folder of its file is named; without one, the editor folder is
        // assumed.
        return connection ? QStringLiteral("the folder %1 is read-only").arg(platform::shownPath(folderOf(*connection)))
                          : QStringLiteral("the editor folder is read-only");
    case DatabaseTrouble::DiskError:
        return QStringLiteral("the disk could not be read or written");
    case DatabaseTrouble::NoMemory:
        return QStringLiteral("the computer ran out of memory");
    case DatabaseTrouble::Damaged:
        return QStringLiteral("%1 file is damaged").arg(where);
    case DatabaseTrouble::InTheWay:
        return QStringLiteral("a file is in the way");
    case DatabaseTrouble::Other:
        break;
    }
    // Other, and any kind without its own phrase, falls back to the exception's own text.
    return QString::fromUtf8(error.what());
}

void requireTransaction(SQLite::Database& db)
{
    // Catches a transaction that SQLite already rolled back, before an edit would be written in
    // autocommit mode.
    if (!inTransaction(db))
        throw TransactionLost("an earlier error ended the transaction that held them");
}

} // namespace editorStore
