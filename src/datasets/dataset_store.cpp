/*
 * Creates, opens, lists and deletes datasets. Each dataset is a row in the editor database's
 * tblDatasets plus a game database file in the editor folder, copied from a template.
 * createDataset picks a free timestamped file name, copies the template, opens the copy as
 * appModule::gameDB, adds an isChanged column to each change-tracked table and registers the row
 * in its own transaction; any failure closes and deletes the copy. openEditor builds an
 * editContainer and fills it, undoing everything through abandonEditor when that fails.
 * createAndOpenDataset chains the two and deletes the new dataset again when the editor cannot be
 * opened.
 */
#include "dataset_store.h"

#include "editor/edit_container.h"
#include "editor/editor_store.h"
#include "shell/app.h"
#include "shell/app_module.h"
#include "shell/main_window.h"
#include "shell/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <optional>
#include <stdexcept>

namespace datasets {

namespace {

// Caps the number of candidate names: attempt 1 is the bare stamp, attempts 2 to 100 add "_2" to
// "_100", and the 101st would throw.
constexpr int maxNameAttempts = 100;

// Turns a Qt message into a std::runtime_error through toStdString, so callers catch one exception
// type for every failure raised here.
std::runtime_error error(const QString& message)
{
    return std::runtime_error(message.toStdString());
}

// Every editor-database access in this file goes through this check, so a closed editor database
// gives a readable error instead of a null dereference.
SQLite::Database& editorDatabase()
{
    if (!appModule::editorDB)
        throw error(QStringLiteral("The editor database is not open."));
    return *appModule::editorDB;
}

QString templatePath()
{
    return platform::resourcePath(QStringLiteral("input_database_editor.db"));
}

// A name for the new game database that no file holds yet. Two datasets made within the same
// second get "_2", "_3" ... after the stamp, so no dataset's file is ever overwritten.
QString freeGameDatabaseName(const QDir& folder, const QString& stamp)
{
    const QString base = QStringLiteral("game_database_") + stamp;
    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt) {
        // With stamp S, attempt 1 gives "game_database_S.db" and attempt 3 gives
        // "game_database_S_3.db".
        const QString name = base + (attempt == 1 ? QString() : QStringLiteral("_%1").arg(attempt))
            + QStringLiteral(".db");
        if (!QFileInfo::exists(folder.filePath(name)))
            return name;
    }
    // Reached only when all 100 candidate names already exist as files in the folder.
    throw error(QStringLiteral("No free file name for the new game database in %1.").arg(folder.path()));
}

void copyTemplate(const QString& target)
{
    QFile source(templatePath());
    // QFile::copy does not overwrite an existing target, so the free name chosen beforehand is
    // what lets this copy succeed.
    if (!source.copy(target))
        throw error(QStringLiteral("The template database %1 cannot be copied to %2: %3")
                        .arg(source.fileName(), target, source.errorString()));
    // The template may be shipped read-only; the copy must be writable.
    QFile::setPermissions(target,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

// Adds a nullable INTEGER isChanged column to each listed table; SQLite rejects a column that
// already exists, and that exception reaches createDataset's cleanup.
void addChangeMarks(SQLite::Database& db)
{
    // Table names come from the fixed list only.
    for (const char* table : changeTrackedTables())
        db.exec(std::string("ALTER TABLE ") + table + " ADD isChanged INTEGER;");
}

// Inserts the dataset row and reads back its ID inside one transaction; if anything throws before
// commit, the SQLite::Transaction destructor rolls the insert back, so no half-registered row
// stays.
int64_t registerDataset(const NewDatasetInput& input, const QString& fileName, const QString& languageCode,
    const QString& created)
{
    SQLite::Database& db = editorDatabase();
    SQLite::Transaction transaction(db);
    SQLite::Statement insert(db,
        "INSERT INTO tblDatasets (datasetName, datasetDescription, datasetUserName, datasetUserEmail, "
        "datasetDatabaseFile, datasetLanguageCode, datasetCreated, datasetUpdated, datasetPublishCode) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);");
    // The name is trimmed and then title-cased; the other three texts are only trimmed, and the
    // creation moment is written as both created and updated.
    platform::bindText(insert, 1, titleCase(input.name.trimmed()));
    platform::bindText(insert, 2, input.description.trimmed());
    platform::bindText(insert, 3, input.userName.trimmed());
    platform::bindText(insert, 4, input.email.trimmed());
    platform::bindText(insert, 5, fileName);
    platform::bindText(insert, 6, languageCode);
    platform::bindText(insert, 7, created);
    platform::bindText(insert, 8, created);
    // A new dataset starts with publish code 0.
    insert.bind(9, static_cast<int64_t>(0));
    insert.exec();

    // Takes the largest ID in the table as the new row's ID; it is read inside the same
    // transaction as the insert.
    SQLite::Statement newID(db, "SELECT ID FROM tblDatasets ORDER BY ID DESC LIMIT 1;");
    if (!newID.executeStep())
        throw error(QStringLiteral("The new dataset was not registered."));
    const int64_t id = newID.getColumn(0).getInt64();
    // Commits only after the ID has been read, so a failed read leaves no row behind.
    transaction.commit();
    return id;
}

// The stored file name of a dataset; empty optional when the dataset has no row.
std::optional<QString> storedFileName(int64_t datasetID)
{
    // A row with an empty file name yields an empty string, not an empty optional; only a missing
    // row gives nullopt.
    SQLite::Statement query(editorDatabase(), "SELECT datasetDatabaseFile FROM tblDatasets WHERE ID = ?;");
    query.bind(1, datasetID);
    if (!query.executeStep())
        return std::nullopt;
    return platform::columnText(query, 0);
}

// Does nothing for a null connection or one with no open transaction; a failing ROLLBACK is
// swallowed so the cleanup can go on.
void rollBackIfOpen(SQLite::Database* db)
{
    if (!db || !editorStore::inTransaction(*db))
        return;
    try {
        db->exec("ROLLBACK;");
    } catch (const std::exception&) {
        // Nothing more can be done; the connection is dropped or kept as it is.
    }
}

// Puts everything back as it was before an editor was opened, so the start menu can be used again.
void abandonEditor(mainWindow* window, editContainer* container)
{
    // Rolls back the game database first, then the editor database; only gameDB is closed
    // afterwards, and the editor database stays open.
    rollBackIfOpen(appModule::gameDB.get());
    rollBackIfOpen(appModule::editorDB.get());
    appModule::gameDB.reset();
    appModule::isJustOpenedDatabase = false;
    window->isChanged = false;
    // The container is null when its construction threw; deleteLater defers the deletion to the
    // event loop instead of deleting it at once.
    if (container) {
        container->hide();
        container->deleteLater();
    }
    window->myContainer = nullptr;
    window->setEntriesEnabled(true);
}

} // namespace

const std::vector<const char*>& changeTrackedTables()
{
    // Built once on first call and returned by reference; it holds fifteen table names, and
    // addChangeMarks walks them in this order.
    static const std::vector<const char*> tables {
        "tblCountries",
        "tblCurrencies",
        "tblInjuries",
        "tblLanguageCountries",
        "tblLanguageInjuries",
        "tblLanguagePlayerPositions",
        "tblLanguagePractice",
        "tblLanguageRegions",
        "tblLanguageSkills",
        "tblLanguageTeamPositions",
        "tblLanguageVenues",
        "tblPlayers",
        "tblRegions",
        "tblSettings",
        "tblVenues",
    };
    return tables;
}

QString editorFolder()
{
    // Uses the App's own folder only when an App exists and its folderString is non-empty;
    // otherwise it falls back to startup::folderName() inside the documents folder.
    if (App* app = theApp(); app && !app->folderString.isEmpty())
        return app->editorFolder();
    return QDir(platform::documentsFolder()).filePath(startup::folderName());
}

QString creationStamp(const QDateTime& moment)
{
    // Strips '/', '-' and ':' and turns the space into '_', so a text shaped like "YYYY-MM-DD
    // HH:MM:SS" becomes "YYYYMMDD_HHMMSS".
    QString stamp = platform::sqlDateTime(moment);
    stamp.remove(QLatin1Char('/'));
    stamp.replace(QLatin1Char(' '), QLatin1Char('_'));
    stamp.remove(QLatin1Char(':'));
    stamp.remove(QLatin1Char('-'));
    return stamp;
}

QString titleCase(const QString& text)
{
    QString result = text;
    bool wordStart = true;
    // Any QChar::isSpace character, tabs and line breaks included, starts a new word; "mIXed
    // case" becomes "MIXed  Case", and empty text stays empty.
    for (QChar& c : result) {
        if (c.isSpace()) {
            wordStart = true;
        } else {
            if (wordStart)
                c = c.toUpper();
            wordStart = false;
        }
    }
    return result;
}

int64_t createDataset(const NewDatasetInput& input, const QDateTime& now)
{
    const auto& languages = appModule::languageItem;
    // Checked before any file is touched, so a negative or too large index throws with nothing
    // created.
    if (input.languageIndex < 0 || input.languageIndex >= static_cast<int64_t>(languages.size()))
        throw error(QStringLiteral("No language is selected for the new dataset."));
    const QString languageCode = languages[static_cast<size_t>(input.languageIndex)].languageCode;

    const QDir folder(editorFolder());
    const QString fileName = freeGameDatabaseName(folder, creationStamp(now));
    const QString target = folder.filePath(fileName);

    // Closes any previous game connection before the template is copied over a fresh name.
    appModule::gameDB.reset();
    copyTemplate(target);
    try {
        // Opened without OPEN_CREATE, so the connection only succeeds on the file just copied.
        appModule::gameDB = std::make_unique<SQLite::Database>(target.toStdString(), SQLite::OPEN_READWRITE);
        addChangeMarks(*appModule::gameDB);
        const int64_t id = registerDataset(input, fileName, languageCode, platform::sqlDateTime(now));
        // The selections change only after the row is committed, so a failed creation leaves the
        // previous selection as it was.
        appModule::intSelectedLanguage = input.languageIndex;
        appModule::intSelectedDataset = id;
        return id;
    } catch (...) {
        // An unregistered copy is of no use to anyone: take it away again.
        appModule::gameDB.reset();
        // By this point any registration transaction has already rolled back, so removing the file
        // leaves neither file nor row.
        QFile::remove(target);
        throw;
    }
}

void connectGameDatabase(int64_t datasetID)
{
    // Resetting first means a failed lookup or open leaves gameDB closed rather than pointing at
    // the previous dataset.
    appModule::gameDB.reset();
    const std::optional<QString> fileName = storedFileName(datasetID);
    if (!fileName)
        throw error(QStringLiteral("The dataset %1 is not registered.").arg(datasetID));
    // The game database lies in the editor folder; a stored path would lead elsewhere.
    if (!platform::isPlainFileName(*fileName))
        throw error(QStringLiteral("The dataset's database file is not a plain file name."));
    const QString path = QDir(editorFolder()).filePath(*fileName);
    // Opening without OPEN_CREATE: a missing file fails and creates nothing.
    appModule::gameDB = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE);
}

editContainer* openEditor()
{
    mainWindow* window = windows::mainWindow();
    editContainer* container = nullptr;
    try {
        container = new editContainer();
        // Stored in the window before openGameDatabase runs, so that method can find the editor
        // through myContainer.
        window->myContainer = container;
        window->openGameDatabase();
        container->embedIn(window);
        window->setEntriesEnabled(false);
        appModule::isJustOpenedDatabase = false;
        return container;
    } catch (...) {
        // The container may still be null here; abandonEditor handles both cases and restores the
        // start menu entries.
        abandonEditor(window, container);
        throw;
    }
}

int64_t createAndOpenDataset(const NewDatasetInput& input, const QDateTime& now)
{
    const int64_t id = createDataset(input, now);
    try {
        // Only success or failure of openEditor matters here; the returned container is not used.
        openEditor();
    } catch (...) {
        try {
            // A failure of this cleanup is dropped so that the bare throw below rethrows
            // openEditor's original exception.
            deleteDataset(id);
        } catch (const std::exception&) {
            // The editor's error is the one the user needs to see.
        }
        throw;
    }
    return id;
}

void deleteDataset(int64_t datasetID)
{
    std::optional<QString> fileName;
    bool lookedUp = false;
    // A SQLite error during the lookup does not stop the deletion; lookedUp stays false and the
    // DELETE below surfaces the broken database.
    try {
        fileName = storedFileName(datasetID);
        lookedUp = true;
    } catch (const SQLite::Exception&) {
        // The row's removal below reports a broken editor database.
    }
    // A successful lookup that finds no row ends here, so deleting an unknown ID touches neither
    // files nor table.
    if (lookedUp && !fileName)
        return; // no such dataset: nothing to remove
    // A row with an empty file name, or a lookup that failed, skips the file step and only removes
    // the row.
    if (fileName && !fileName->isEmpty()) {
        // Only a file of the editor folder is ever removed.
        if (!platform::isPlainFileName(*fileName))
            throw error(QStringLiteral("The dataset was not deleted: its database file is not a plain file "
                                       "name inside the editor folder."));
        const QString path = QDir(editorFolder()).filePath(*fileName);
        if (QFileInfo::exists(path))
            QFile::remove(path); // a file that cannot be removed stays; the dataset goes regardless
    }
    // Runs even when the file could not be removed, so the row never outlives a failed file
    // removal.
    SQLite::Statement remove(editorDatabase(), "DELETE FROM tblDatasets WHERE ID = ?;");
    remove.bind(1, datasetID);
    remove.exec();
}

std::vector<DatasetEntry> listDatasets()
{
    std::vector<DatasetEntry> entries;
    // An empty table gives an empty list; names are compared as SQLite's default collation orders
    // them.
    SQLite::Statement query(editorDatabase(), "SELECT ID, datasetName FROM tblDatasets ORDER BY datasetName;");
    while (query.executeStep())
        entries.push_back({ query.getColumn(0).getInt64(), platform::columnText(query, 1) });
    return entries;
}

DatasetDetails readDatasetDetails(int64_t datasetID)
{
    SQLite::Statement query(editorDatabase(),
        "SELECT datasetName, datasetDescription, datasetCreated, datasetUpdated, datasetLanguageCode "
        "FROM tblDatasets WHERE ID = ?;");
    query.bind(1, datasetID);
    if (!query.executeStep())
        throw error(QStringLiteral("The dataset %1 is not registered.").arg(datasetID));
    DatasetDetails details;
    details.name = platform::columnText(query, "datasetName");
    details.description = platform::columnText(query, "datasetDescription");
    details.languageCode = platform::columnText(query, "datasetLanguageCode");
    // Only the updated moment is parsed, and an unparsable one throws instead of returning an
    // invalid date.
    details.updated = platform::parseSqlDateTime(platform::columnText(query, "datasetUpdated"));
    if (!details.updated.isValid())
        throw error(QStringLiteral("The dataset's change date cannot be read."));
    return details;
}

} // namespace datasets
