#include "app_module.h"

#include "core/storage/editor_store.h"
#include "core/session/local_texts.h"
#include "core/session/platform.h"

#include <sqlite3.h>
#include <stdexcept>

namespace appModule {

namespace {

// The open dataset's session-long transactions begin, commit and roll back here alone. The datasets'
// store (creating and registering a dataset) and the publish file's build (its read on a connection
// of its own) run short transactions of their own.
void begin(SQLite::Database& db)
{
    db.exec("BEGIN");
}

void commitOpen(SQLite::Database& db)
{
    db.exec("COMMIT");
}

void rollbackOpen(SQLite::Database& db)
{
    db.exec("ROLLBACK");
}

// Rows that the connection's statements changed since it opened, stored or not.
int64_t changesOf(SQLite::Database& db)
{
    return sqlite3_total_changes64(db.getHandle());
}

// Begins on the game database, then on the editor database; undoes the first when the second fails.
void beginGameThenEditor(SQLite::Database& gameDB, SQLite::Database& editorDB)
{
    begin(gameDB);
    try {
        begin(editorDB);
    } catch (const std::exception&) {
        try {
            rollbackOpen(gameDB);
        } catch (const std::exception&) {
            // The begin failure is the one to report.
        }
        throw;
    }
}

} // namespace

DatasetTransactions::DatasetTransactions(Session& session)
    : session(session)
{
    beginBoth();
}

void DatasetTransactions::beginOn(SQLite::Database& db)
{
    begin(db);
    (&db == session.gameDB.get() ? gameChangesAtBegin : editorChangesAtBegin) = changesOf(db);
}

void DatasetTransactions::beginBoth()
{
    SQLite::Database& gameDB = session.openGameDB();
    SQLite::Database& editorDB = session.openEditorDB();
    beginGameThenEditor(gameDB, editorDB);
    gameChangesAtBegin = changesOf(gameDB);
    editorChangesAtBegin = changesOf(editorDB);
}

bool DatasetTransactions::nothingStored()
{
    SQLite::Database* gameDB = session.gameDB.get();
    SQLite::Database* editorDB = session.editorDB.get();
    return gameDB && editorDB && editorStore::inTransaction(*gameDB) && editorStore::inTransaction(*editorDB)
        && changesOf(*gameDB) == gameChangesAtBegin && changesOf(*editorDB) == editorChangesAtBegin;
}

void DatasetTransactions::restart()
{
    rollback();
    beginBoth();
}

DatasetTransactions::~DatasetTransactions()
{
    rollbackIfOpen(session.gameDB.get());
    rollbackIfOpen(session.editorDB.get());
}

void DatasetTransactions::rollbackIfOpen(SQLite::Database* db)
{
    if (!db || !editorStore::inTransaction(*db))
        return;
    try {
        rollbackOpen(*db);
    } catch (const std::exception&) {
        // Nothing more can be done; the connection is dropped or kept as it is.
    }
}

void DatasetTransactions::commit(int64_t datasetID, const QDateTime& moment, bool beginAgain)
{
    SQLite::Database& gameDB = session.openGameDB();
    SQLite::Database& editorDB = session.openEditorDB();
    requireFilesInPlace();
    editorStore::requireTransaction(gameDB);
    editorStore::requireTransaction(editorDB);
    // The stamp goes first: when it fails nothing has been committed yet.
    editorStore::transactionStep(editorDB, [&] { editorStore::stampUpdated(editorDB, datasetID, moment); });
    editorStore::transactionStep(gameDB, [&] { commitOpen(gameDB); });
    try {
        editorStore::transactionStep(editorDB, [&] { commitOpen(editorDB); });
    } catch (const editorStore::TransactionLost&) {
        // The game database's edits are stored; a new transaction there hides nothing.
        beginQuietly(&gameDB);
        throw;
    } catch (const std::exception& error) {
        beginQuietly(&gameDB);
        std::throw_with_nested(editorStore::OnlyGameSaved(
            editorStore::failureReason(error, QStringLiteral("the editor database")).toStdString()));
    }
    if (beginAgain)
        beginBoth();
}

std::optional<QString> DatasetTransactions::goneFile()
{
    for (SQLite::Database* db : { &session.openGameDB(), &session.openEditorDB() })
        if (editorStore::fileGone(*db))
            return languageModule::fillIn(languageModule::localText_FileGone(),
                { { "_FILE_", platform::shownPath(QString::fromStdString(db->getFilename())) } });
    return std::nullopt;
}

void DatasetTransactions::requireFilesInPlace()
{
    if (const std::optional<QString> gone = goneFile())
        throw editorStore::FileGone(gone->toStdString());
}

void DatasetTransactions::rollback()
{
    rollbackEditor();
    // A failure is left to closing the game database, which ends its transaction uncommitted.
    rollbackIfOpen(session.gameDB.get());
}

void DatasetTransactions::rollbackEditor()
{
    SQLite::Database& editorDB = session.openEditorDB();
    if (!editorStore::inTransaction(editorDB))
        return;
    try {
        rollbackOpen(editorDB);
    } catch (const std::exception&) {
        // Only a transaction that is still open is a failure: the next opening could not begin one.
        if (editorStore::inTransaction(editorDB))
            throw;
    }
}

void DatasetTransactions::commitEditor()
{
    SQLite::Database& editorDB = session.openEditorDB();
    // A transaction SQLite ended by itself took unsaved edits with it: reported, never begun over.
    editorStore::requireTransaction(editorDB);
    editorStore::transactionStep(editorDB, [&] { commitOpen(editorDB); });
    beginOn(editorDB);
}

void DatasetTransactions::beginWhereMissing()
{
    beginQuietly(session.gameDB.get());
    beginQuietly(session.editorDB.get());
}

void DatasetTransactions::beginQuietly(SQLite::Database* db)
{
    try {
        if (db && !editorStore::inTransaction(*db))
            beginOn(*db);
    } catch (const std::exception&) {
        // Left to the next write, which finds no transaction and says so.
    }
}

Session::Session() = default;

Session::~Session() = default;

namespace {
// Every "not open" refusal of the stores and windows.
SQLite::Database& requireOpen(const std::unique_ptr<SQLite::Database>& connection, const char* whenMissing)
{
    if (!connection)
        throw std::runtime_error(whenMissing);
    return *connection;
}
} // namespace

SQLite::Database& Session::openGameDB()
{
    return requireOpen(gameDB, "No dataset is open.");
}

SQLite::Database& Session::openEditorDB()
{
    return requireOpen(editorDB, "The editor database is not open.");
}

DatasetTransactions& Session::openTransactions()
{
    if (!transactions)
        throw std::runtime_error("No dataset is open.");
    return *transactions;
}

QString Session::selectedLanguageCode() const
{
    if (intSelectedLanguage < 0 || intSelectedLanguage >= static_cast<int64_t>(languageItem.size()))
        return QString();
    return languageItem[static_cast<size_t>(intSelectedLanguage)].languageCode;
}

void Session::closeDataset()
{
    transactions.reset();
    // Also when no dataset's transactions hold them (a failed opening).
    DatasetTransactions::rollbackIfOpen(gameDB.get());
    DatasetTransactions::rollbackIfOpen(editorDB.get());
    gameDB.reset();
}

Session& session()
{
    static Session theSession;
    return theSession;
}

} // namespace appModule
