#include "dataset_store.h"

#include "core/session/app_module.h"
#include "core/storage/editor_files.h"
#include "core/storage/editor_store.h"
#include "core/storage/folder_gate.h"
#include "core/session/local_texts.h"
#include "core/session/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace datasets {

namespace {

using platform::EntryKind;
using platform::entryKind;
using platform::kindText;
using platform::removePlainFile;

constexpr int maxNameAttempts = 100;

std::runtime_error error(const QString& message)
{
    return std::runtime_error(message.toStdString());
}

// A new game database is built under its final name with this ending, which no dataset file has.
const QLatin1String partialSuffix(".partial");

// True when nothing at all (not even a link to nowhere) stands under a database's name or its journals'.
bool nothingUnder(const QString& database)
{
    for (const char* ending : { "", "-journal", "-wal", "-shm" })
        if (entryKind(database + QLatin1String(ending)) != EntryKind::None)
            return false;
    return true;
}

// A name for the new game database that nothing holds yet, finished or not, nor their journals' names,
// which the new file's database would open. Two datasets made within the same second get "_2", "_3" ...
// after the stamp, so no dataset's file is ever overwritten.
QString freeGameDatabaseName(const QDir& folder, const QString& stamp)
{
    const QString base = QStringLiteral("game_database_") + stamp;
    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt) {
        QString name = base + (attempt == 1 ? QString() : QStringLiteral("_%1").arg(attempt)) + QStringLiteral(".db");
        if (nothingUnder(folder.filePath(name)) && nothingUnder(folder.filePath(name + partialSuffix)))
            return name;
    }
    throw error(QStringLiteral("No free file name for the new game database in %1.").arg(folder.path()));
}

// Makes a finished file's directory entry (its creation or its move) last through a power cut.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// One step of the file system: the file has either its old name or its new one.
bool renameFile(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

void removeBuildFiles(const QString& partial)
{
    removePlainFile(partial);
    removePlainFile(partial + QStringLiteral("-journal"));
}

// The name the editor gives a game database it makes (freeGameDatabaseName), as a whole name: only a file
// of this form is ever opened as a dataset or removed.
bool hasDatasetFileForm(const QString& name)
{
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("game_database_[0-9]{8}_[0-9]{6}(_[0-9]+)?\\.db")));
    return form.match(name).hasMatch();
}

// Opens a dataset's game database for reading and writing (editor_files.h).
std::unique_ptr<SQLite::Database> openDatasetFile(const QString& path)
{
    return startup::openFolderDatabase(path, SQLite::OPEN_READWRITE);
}

// A row of tblDatasets, other than `except`'s when given, names the file, letter for letter as the file
// system compares names.
bool namedByDataset(SQLite::Database& editorDB, const QString& fileName, std::optional<int64_t> except = {})
{
    SQLite::Statement query(editorDB,
        "SELECT 1 FROM tblDatasets WHERE datasetDatabaseFile = ? AND ID IS NOT ? LIMIT 1;");
    platform::bindText(query, 1, fileName);
    if (except)
        query.bind(2, *except);
    return query.executeStep();
}

// Removes a file; false with errno set when it stays.
bool removeFile(const QString& path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

// Copies the template to `target`, a new file, writable whatever the template's mode. A template that
// cannot be read is named; a copy that cannot be written (a full disk, a folder that may not be written)
// throws the system's error. Nothing of a failed copy is left.
void copyTemplate(const QString& target)
{
    const QString source = startup::templatePath();
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw templateNotRead(source, errno);
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        const int failure = errno;
        ::close(in);
        throw std::system_error(failure, std::generic_category());
    }
    std::vector<char> buffer(1 << 16);
    int failure = 0;
    bool readFailed = false;
    while (failure == 0) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0) {
            if (errno != EINTR) {
                failure = errno;
                readFailed = true;
            }
            continue;
        }
        for (ssize_t done = 0; done < got && failure == 0;) {
            const ssize_t put = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
            if (put >= 0)
                done += put;
            else if (errno != EINTR)
                failure = errno;
        }
    }
    // Some file systems report a full disk only when the file is closed.
    if (::close(out) != 0 && failure == 0)
        failure = errno;
    ::close(in);
    if (failure == 0)
        return;
    QFile::remove(target);
    if (readFailed)
        throw templateNotRead(source, failure);
    throw std::system_error(failure, std::generic_category());
}

void addChangeMarks(SQLite::Database& db)
{
    // Table names come from the fixed list only.
    for (const char* table : changeTrackedTables())
        db.exec(std::string("ALTER TABLE ") + table + " ADD isChanged INTEGER;");
}

int64_t registerDataset(SQLite::Database& db, const NewDatasetInput& input, const QString& fileName,
    const QString& languageCode, const QString& created)
{
    SQLite::Transaction transaction(db);
    SQLite::Statement insert(db,
        "INSERT INTO tblDatasets (datasetName, datasetDescription, datasetUserName, datasetUserEmail, "
        "datasetDatabaseFile, datasetLanguageCode, datasetCreated, datasetUpdated, datasetPublishCode) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);");
    platform::bindText(insert, 1, titleCase(input.name.trimmed()));
    platform::bindText(insert, 2, input.description.trimmed());
    platform::bindText(insert, 3, input.userName.trimmed());
    platform::bindText(insert, 4, input.email.trimmed());
    platform::bindText(insert, 5, fileName);
    platform::bindText(insert, 6, languageCode);
    platform::bindText(insert, 7, created);
    platform::bindText(insert, 8, created);
    insert.bind(9, static_cast<int64_t>(0));
    insert.exec();

    SQLite::Statement newID(db, "SELECT ID FROM tblDatasets ORDER BY ID DESC LIMIT 1;");
    if (!newID.executeStep())
        throw error(QStringLiteral("The new dataset was not registered."));
    const int64_t id = newID.getColumn(0).getInt64();
    transaction.commit();
    return id;
}

// The stored file name of a dataset; empty optional when the dataset has no row.
std::optional<QString> storedFileName(SQLite::Database& editorDB, int64_t datasetID)
{
    SQLite::Statement query(editorDB, "SELECT datasetDatabaseFile FROM tblDatasets WHERE ID = ?;");
    query.bind(1, datasetID);
    if (!query.executeStep())
        return std::nullopt;
    return platform::columnText(query, 0);
}

// Copies the template to `partial` and adds the change marks there; the file is closed and complete
// when this returns. On failure nothing of it is left.
void buildGameDatabase(const QString& partial)
{
    try {
        copyTemplate(partial);
    } catch (const std::exception& failure) {
        throw creationFailure(failure);
    }
    std::unique_ptr<SQLite::Database> db;
    try {
        db = startup::openConnection(partial, SQLite::OPEN_READWRITE);
        // The file is not a dataset until it is moved into place, so one transaction serves.
        SQLite::Transaction transaction(*db);
        addChangeMarks(*db);
        transaction.commit();
    } catch (const std::exception& failure) {
        // Judged while the connection still holds the system's error behind an I/O failure.
        const UserError reason = creationFailure(failure, db.get());
        db.reset();
        removeBuildFiles(partial);
        throw reason;
    }
}

// Moves the finished file to its final name. The editor folder is this copy's alone (its lock), so no
// other file can take the name between the test and the move.
void moveIntoPlace(const QString& partial, const QString& target)
{
    if (entryKind(target) != EntryKind::None)
        throw error(QStringLiteral("The new game database %1 exists already.").arg(platform::shownPath(target)));
    if (!renameFile(partial, target))
        throw std::system_error(errno, std::generic_category(),
            QStringLiteral("The new game database cannot be moved into place as %1")
                .arg(platform::shownPath(target))
                .toStdString());
}

void removeRow(SQLite::Database& editorDB, int64_t datasetID)
{
    SQLite::Statement remove(editorDB, "DELETE FROM tblDatasets WHERE ID = ?;");
    remove.bind(1, datasetID);
    remove.exec();
}

} // namespace

const std::vector<const char*>& changeTrackedTables()
{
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

QString creationStamp(const QDateTime& moment)
{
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

int64_t createDataset(appModule::Session& session, const NewDatasetInput& input, const QDateTime& now)
{
    SQLite::Database& editorDB = session.openEditorDB();
    const auto& languages = session.languageItem;
    if (input.languageIndex < 0 || input.languageIndex >= static_cast<int64_t>(languages.size()))
        throw error(QStringLiteral("No language is selected for the new dataset."));
    const QString languageCode = languages[static_cast<size_t>(input.languageIndex)].languageCode;

    const QDir folder(startup::editorFolder());
    const QString fileName = freeGameDatabaseName(folder, creationStamp(now));
    const QString target = folder.filePath(fileName);
    const QString partial = target + partialSuffix;

    session.gameDB.reset();
    buildGameDatabase(partial);
    syncFolder(folder.path());
    int64_t id = 0;
    try {
        // The stored row is what makes the file a dataset: from here on a crash is completed at the next start.
        id = registerDataset(editorDB, input, fileName, languageCode, platform::sqlDateTime(now));
    } catch (const std::exception& failure) {
        removeBuildFiles(partial);
        throw newDatasetNotMade(editorDatabaseFailure(failure, editorDB));
    }
    bool moved = false;
    try {
        moveIntoPlace(partial, target);
        moved = true;
        syncFolder(folder.path());
        session.gameDB = openDatasetFile(target);
    } catch (...) {
        // A dataset without its file is of no use to anyone: take both away again.
        session.gameDB.reset();
        bool rowRemoved = false;
        try {
            removeRow(editorDB, id);
            rowRemoved = true;
        } catch (const std::exception&) {
            // The row stays with its file, and the next start finishes the creation if need be.
        }
        if (rowRemoved) {
            // A file that held the name before the move is not this dataset's.
            if (moved)
                QFile::remove(target);
            removeBuildFiles(partial);
        }
        throw;
    }
    session.intSelectedLanguage = input.languageIndex;
    session.intSelectedDataset = id;
    return id;
}

void finishInterruptedCreations(appModule::Session& session)
{
    SQLite::Database& editorDB = session.openEditorDB();
    const QDir folder(startup::editorFolder());
    const QLatin1String journalSuffix("-journal");
    try {
        for (const QString& partial :
            folder.entryList({ QStringLiteral("*") + partialSuffix }, QDir::Files | QDir::Hidden | QDir::System)) {
            const QString fileName = partial.chopped(partialSuffix.size());
            // Only a plain file of the editor's own name form is its own; a link, pipe or folder so named is not.
            if (!hasDatasetFileForm(fileName) || !platform::isFileUnderItsName(entryKind(folder.filePath(partial))))
                continue;
            // Registered means complete: a new file's row is stored only after the file was finished, and a
            // deleted dataset's file is parked only while its row still stands. It goes back under its own
            // name, unless something else took that name.
            if (namedByDataset(editorDB, fileName)) {
                if (entryKind(folder.filePath(fileName)) == EntryKind::None) {
                    moveIntoPlace(folder.filePath(partial), folder.filePath(fileName));
                    syncFolder(folder.path());
                }
            } else {
                removeBuildFiles(folder.filePath(partial));
            }
        }
        for (const QString& journal :
            folder.entryList({ QStringLiteral("game_database_*.db") + partialSuffix + journalSuffix },
                QDir::Files | QDir::Hidden | QDir::System))
            if (hasDatasetFileForm(journal.chopped(partialSuffix.size() + journalSuffix.size())))
                removePlainFile(folder.filePath(journal));
    } catch (const std::exception&) {
        // Left as found; the start goes on.
    }
}

void connectGameDatabase(appModule::Session& session, int64_t datasetID)
{
    using namespace languageModule;
    session.gameDB.reset();
    SQLite::Database& editorDB = session.openEditorDB();
    std::optional<QString> fileName;
    try {
        fileName = storedFileName(editorDB, datasetID);
    } catch (const SQLite::Exception& failure) {
        if (isReadFailure(failure, &editorDB))
            throw editorDatabaseNotRead(editorDB, failure);
        throw;
    }
    if (!fileName)
        throw UserError(localText_DatasetNotRegistered());
    if (fileName->isEmpty())
        throw UserError(fillIn(localText_DatasetNoFileName()));
    // The game database lies in the editor folder under the name the editor gave it; a stored path would
    // lead elsewhere, and any other name is not a dataset's file.
    if (!hasDatasetFileForm(*fileName))
        throw UserError(fillIn(platform::leadsOutOfFolder(*fileName) ? localText_DatasetOutsideFolder()
                                                                     : localText_DatasetNotADatasetFile(),
            { { "_FILE_", shownStoredName(*fileName) } }));
    const QString path = QDir(startup::editorFolder()).filePath(*fileName);
    try {
        // Opening without OPEN_CREATE: a missing file fails and creates nothing. An entry that is no plain
        // file is refused by the folder's gate, without being opened.
        session.gameDB = openDatasetFile(path);
    } catch (const std::exception& failure) {
        if (const std::optional<startup::RefusedEntry> refused = startup::refusedEntry(failure, path))
            throw startup::refusal(*refused);
        if (entryKind(path) == EntryKind::None)
            throw UserError(localText_databaseError1());
        // The engine keeps no system error of a file it could not open: the file is asked itself.
        const int system = isReadFailure(failure) ? openFailureOf(startup::resolvedFolderPath(path)) : 0;
        if (system != 0)
            throw datasetNotRead(path, readFailureCause(system, failure));
        throw openingFailure(failure, platform::shownPath(path));
    }
    try {
        // The first read: a file that cannot be read, or is no database, is named here.
        session.gameDB->execAndGet("SELECT count(*) FROM sqlite_master;");
    } catch (const std::exception& failure) {
        const UserError reason = openingFailure(failure, platform::shownPath(path), false, &session);
        session.gameDB.reset();
        throw reason;
    }
}

QString deleteDataset(appModule::Session& session, int64_t datasetID)
{
    using namespace languageModule;
    SQLite::Database& editorDB = session.openEditorDB();
    std::optional<QString> fileName;
    bool lookedUp = false;
    bool shared = false;
    QString lookUpFailure;
    try {
        fileName = storedFileName(editorDB, datasetID);
        if (fileName && !fileName->isEmpty())
            shared = namedByDataset(editorDB, *fileName, datasetID);
        lookedUp = true;
    } catch (const SQLite::Exception& failure) {
        // The row's removal below reports a broken editor database; its file is not touched.
        lookUpFailure = editorDatabaseFailure(failure, editorDB);
    }
    if (lookedUp && !fileName)
        return QString(); // no such dataset: nothing to remove

    // What stays when the row goes, and why; a row without a file name has no file to remove. Only a plain
    // file is removed: a link, pipe or folder of the name keeps it.
    QString note;
    QString path;
    if (!lookedUp) {
        note = fillIn(localText_DatasetDeletedNameNotRead(), { { "_ERRORTEXT_", lookUpFailure } });
    } else if (!fileName->isEmpty() && !hasDatasetFileForm(*fileName)) {
        note = fillIn(localText_DatasetDeletedFileKept(), { { "_FILE_", shownStoredName(*fileName) } });
    } else if (!fileName->isEmpty() && shared) {
        note = fillIn(localText_DatasetDeletedFileShared(), { { "_FILE_", shownStoredName(*fileName) } });
    } else if (!fileName->isEmpty()) {
        const QString candidate = QDir(startup::editorFolder()).filePath(*fileName);
        const EntryKind kind = entryKind(candidate);
        // A file that has other names too goes under this one alone.
        if (platform::isFileUnderItsName(kind))
            path = candidate;
        else if (kind != EntryKind::None)
            note = fillIn(localText_DatasetDeletedNotAFile(),
                { { "_FILE_", shownStoredName(*fileName) }, { "_KIND_", kindText(kind) } });
    }
    // The file waits under its temporary name until the row is gone: a crash in between gives the
    // dataset back whole at the next start, and one after it leaves only a file the start clears. A
    // file that cannot be set aside keeps its own name until the row is gone.
    const QString waiting = path + partialSuffix;
    QString parked;
    if (!path.isEmpty() && entryKind(waiting) == EntryKind::None && renameFile(path, waiting))
        parked = waiting;
    try {
        removeRow(editorDB, datasetID);
    } catch (const std::exception& error) {
        if (!parked.isEmpty())
            renameFile(parked, path);
        std::throw_with_nested(
            std::runtime_error(QStringLiteral("The dataset was not deleted: %1. It stays in the list with its file.")
                                   .arg(editorDatabaseFailure(error, editorDB))
                                   .toStdString()));
    }
    if (path.isEmpty())
        return note;
    const int failure = removeFile(parked.isEmpty() ? path : parked) ? 0 : errno;
    if (failure != 0 && failure != ENOENT) {
        const QString reason = QString::fromLocal8Bit(std::strerror(failure));
        // A parked file is the start's to remove; one under its own name stays as it is.
        if (!parked.isEmpty())
            return fillIn(localText_DatasetDeletedFileWaits(),
                { { "_FILE_", platform::shownPath(path) }, { "_ERRORTEXT_", reason },
                    { "_PARKED_", platform::shownPath(parked) } });
        return fillIn(localText_DatasetDeletedFileNotRemoved(),
            { { "_FILE_", platform::shownPath(path) }, { "_ERRORTEXT_", reason } });
    }
    // A journal left by a crash while the dataset was open belongs to the file just removed.
    removePlainFile(path + QStringLiteral("-journal"));
    return QString();
}

std::vector<DatasetEntry> listDatasets(appModule::Session& session)
{
    std::vector<DatasetEntry> entries;
    SQLite::Statement query(session.openEditorDB(), "SELECT ID, datasetName FROM tblDatasets ORDER BY datasetName;");
    while (query.executeStep())
        entries.push_back({ query.getColumn(0).getInt64(), platform::columnText(query, 1) });
    return entries;
}

DatasetDetails readDatasetDetails(appModule::Session& session, int64_t datasetID)
{
    SQLite::Statement query(session.openEditorDB(),
        "SELECT datasetName, datasetDescription, datasetCreated, datasetUpdated, datasetLanguageCode "
        "FROM tblDatasets WHERE ID = ?;");
    query.bind(1, datasetID);
    if (!query.executeStep())
        throw error(QStringLiteral("The dataset %1 is not registered.").arg(datasetID));
    DatasetDetails details;
    details.name = platform::columnText(query, "datasetName");
    details.description = platform::columnText(query, "datasetDescription");
    details.languageCode = platform::columnText(query, "datasetLanguageCode");
    details.updated = platform::parseSqlDateTime(platform::columnText(query, "datasetUpdated"));
    return details;
}

} // namespace datasets
