// The session: the one owner of the state that the stores and the windows share (appModule), with the
// transactions of the open dataset.
#pragma once

#include "core/session/records.h"

#include <QDateTime>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace appModule {

class Session;

// The two transactions an open dataset keeps from its opening to Save or Exit: one on the game
// database and one on the editor database. Every edit is written inside them. They act on the
// session's connections as they stand, so closing or replacing a connection never leaves this
// pointing at a closed one. What is still open when the object goes is rolled back.
class DatasetTransactions {
public:
    // Begins on the game database, then on the editor database. When the second fails the first is
    // rolled back, so no transaction stays open, and the error is rethrown.
    explicit DatasetTransactions(Session& session);
    ~DatasetTransactions();
    DatasetTransactions(const DatasetTransactions&) = delete;
    DatasetTransactions& operator=(const DatasetTransactions&) = delete;

    // Save: stamps datasetUpdated, commits the game database, then the editor database, and (when
    // `beginAgain`) begins new transactions on both. Throws editorStore::FileGone, with nothing
    // stamped or committed, when a file is gone (requireFilesInPlace); editorStore::TransactionLost when a
    // connection is found outside its transaction, before or after a failing step; nothing is begun
    // over a lost one, and OnlyGameSaved when the editor database's commit fails after the game
    // database's. Any other failure leaves both databases inside a transaction (a game database
    // committed already is inside a new, empty one) and is rethrown.
    void commit(int64_t datasetID, const QDateTime& moment, bool beginAgain);

    // True while both transactions are open and no statement has stored a change in either since they
    // began: every edit since was refused, so Save has nothing to store.
    bool nothingStored();
    // Save with nothing stored: ends both transactions and begins them again, so that no lock a refused
    // write took stays held. Throws as rollback() does, or when a transaction cannot be begun.
    void restart();

    // What Save says when the game database's or the editor database's file is no longer the one open
    // (editorStore::fileGone), naming that file; nothing while both are in place.
    std::optional<QString> goneFile();
    // Throws editorStore::FileGone with goneFile's words. commit() checks it before anything is
    // stamped or committed.
    void requireFilesInPlace();

    // Drop the edits: rolls back the editor database, then the game database. When the editor
    // database cannot be rolled back both stay inside a transaction and the error is rethrown; a
    // failing game rollback is left to the connection's closing, which discards it.
    void rollback();

    // Exit without changes: rolls back the editor database's transaction (throws when it stays open).
    void rollbackEditor();

    // Publishing succeeded: commits the editor database's transaction and begins a new one.
    void commitEditor();

    // After SQLite ended a transaction by itself: begins a new one where none is open. A failure is
    // left to the next write, which finds no transaction and says so.
    void beginWhereMissing();

    // Rolls back whatever transaction is open on the connection; never throws.
    static void rollbackIfOpen(SQLite::Database* db);

private:
    // Begins on one connection and counts its changes from there.
    void beginOn(SQLite::Database& db);
    void beginBoth();
    // Begins a new transaction after a commit where none is open; a failure here is left to the next
    // write, which reports the missing transaction.
    void beginQuietly(SQLite::Database* db);

    Session& session;
    // Each connection's count of changed rows when its transaction began.
    int64_t gameChangesAtBegin = 0;
    int64_t editorChangesAtBegin = 0;
};

// The one owner of the editing session's state: the two connections and the transactions an open
// dataset keeps on them, the selected dataset and language, and the loading and changed flags.
// The stores receive it; the windows reach the program's one through session().
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Open for the whole run once start-up has set it.
    std::unique_ptr<SQLite::Database> editorDB;
    // The open dataset's game database; reset (closed) when the editor is left.
    std::unique_ptr<SQLite::Database> gameDB;
    int64_t intSelectedDataset = 0;
    int64_t intSelectedLanguage = 0;
    // True while the editor's controls are filled from the database: their handlers write nothing.
    bool isJustOpenedDatabase = false;
    std::vector<languageClass> languageItem;
    // True while the dataset open in the editor has unsaved edits.
    bool isChanged = false;
    // The open dataset's two transactions, from its opening until it is closed. Declared after the
    // connections, so that it goes first.
    std::optional<DatasetTransactions> transactions;

    // The open connections; each throws when its database is not open.
    SQLite::Database& openGameDB();
    SQLite::Database& openEditorDB();
    // The open dataset's transactions; throws when no dataset is open.
    DatasetTransactions& openTransactions();

    // The language code of the language in use, or empty when the index is out of range.
    QString selectedLanguageCode() const;

    // Leaves the open dataset: rolls back whatever is still open on either connection and closes the
    // game database.
    void closeDataset();
};

// The program's session.
Session& session();

} // namespace appModule
