#include "startup.h"

#include "core/app_module.h"
#include "core/dataset_store.h"
#include "core/editor_store.h"
#include "core/language_module.h"
#include "core/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <SQLiteCpp/Statement.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

const char* const createDatasetsTable =
    "CREATE TABLE tblDatasets (ID integer NOT NULL PRIMARY KEY AUTOINCREMENT, datasetName text, "
    "datasetDescription text, datasetUserName text, datasetUserEmail text, datasetDatabaseFile text, "
    "datasetLanguageCode text, datasetCreated datetime, datasetUpdated datetime, datasetPublishCode "
    "integer, datasetPublished datetime);";

const char* const datasetColumns[] = { "ID", "datasetName", "datasetDescription", "datasetUserName",
    "datasetUserEmail", "datasetDatabaseFile", "datasetLanguageCode", "datasetCreated", "datasetUpdated",
    "datasetPublishCode", "datasetPublished" };

// A file that cannot serve as the editor database, and how to get a working one back.
UserError unusableEditorDatabase(const QString& whatIsWrong)
{
    return UserError(whatIsWrong + QStringLiteral("\n\n") + languageModule::fillIn(
        languageModule::localText_MoveEditorDatabaseAside()));
}

// Refuses an editor database whose tblDatasets is missing or lacks columns that the editor reads or writes.
void checkDatasetsTable(SQLite::Database& db, const QString& file)
{
    SQLite::Statement query(db, "SELECT name FROM pragma_table_info('tblDatasets');");
    QSet<QString> present;
    while (query.executeStep())
        present.insert(platform::columnText(query, 0).toLower());
    QString whatIsWrong;
    if (present.isEmpty()) {
        whatIsWrong = languageModule::localText_EditorTableMissing();
    } else {
        QStringList missing;
        for (const char* column : datasetColumns)
            if (!present.contains(QString::fromLatin1(column).toLower()))
                missing << QString::fromLatin1(column);
        if (missing.isEmpty())
            return;
        whatIsWrong = languageModule::fillIn(languageModule::localText_EditorColumnsMissing(),
            { { "_ERRORTEXT_", missing.join(QStringLiteral(", ")) } });
    }
    throw unusableEditorDatabase(languageModule::fillIn(languageModule::localText_EditorDatabaseWrongForm(),
        { { "_FILE_", file }, { "_ERRORTEXT_", whatIsWrong } }));
}

UserError editorDatabaseFailure(const SQLite::Exception& error, const QString& file)
{
    using namespace languageModule;
    const QString engine = QString::fromUtf8(error.what());
    switch (editorStore::troubleOf(error)) {
    case editorStore::DatabaseTrouble::Damaged:
        return unusableEditorDatabase(
            fillIn(localText_EditorDatabaseNotADatabase(), { { "_FILE_", file }, { "_ERRORTEXT_", engine } }));
    case editorStore::DatabaseTrouble::InUse:
        return UserError(fillIn(localText_EditorDatabaseInUse(), { { "_FILE_", file } }));
    case editorStore::DatabaseTrouble::ReadOnly:
        return UserError(fillIn(localText_EditorDatabaseReadOnly(), { { "_FILE_", file } }));
    default:
        return UserError(fillIn(localText_EditorDatabaseNotOpened(), { { "_FILE_", file }, { "_ERRORTEXT_", engine } }));
    }
}
} // namespace

UserError::UserError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

namespace startup {

namespace {

// How long a statement waits for another program's lock on a database before it fails.
constexpr int busyTimeoutMs = 5000;

// Takes the editor folder for this running copy. The lock is the operating system's, so a copy that
// was killed leaves no lasting lock. Throws AlreadyRunning while another copy holds the folder, and a
// UserError when the folder cannot be written.
std::unique_ptr<QLockFile> lockEditorFolder(const QString& editorFolder)
{
    auto lock = std::make_unique<QLockFile>(QDir(editorFolder).filePath(lockFileName()));
    // Only a dead owner makes the lock stale, never its age: a copy may run for days.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return lock;
    const QString folder = platform::shownPath(editorFolder);
    if (lock->error() == QLockFile::LockFailedError)
        throw AlreadyRunning(
            languageModule::fillIn(languageModule::localText_AlreadyRunning(), { { "_FILE_", folder } }));
    throw UserError(languageModule::fillIn(languageModule::localText_EditorFolderReadOnly(), { { "_FILE_", folder } }));
}

// Opens the editor database, creating it (or its table, in a database without any table) when
// missing; refuses a file that is no database, lacks the list of datasets or cannot be written.
void openEditorDatabase(appModule::Session& session, const QString& editorFolder)
{
    const QString path = QDir(editorFolder).filePath(editorDatabaseName());
    const QString file = platform::shownPath(path);
    try {
        std::unique_ptr<SQLite::Database> db = openConnection(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The first read: a file that is no database fails here.
        const int objects = db->execAndGet("SELECT count(*) FROM sqlite_master;").getInt();
        if (sqlite3_db_readonly(db->getHandle(), "main") == 1)
            throw UserError(
                languageModule::fillIn(languageModule::localText_EditorDatabaseReadOnly(), { { "_FILE_", file } }));
        // A database without any table is a new one, or one whose first start was cut short.
        if (objects == 0)
            db->exec(createDatasetsTable);
        else
            checkDatasetsTable(*db, file);
        session.editorDB = std::move(db);
    } catch (const SQLite::Exception& error) {
        throw editorDatabaseFailure(error, file);
    }
}

} // namespace

std::unique_ptr<SQLite::Database> openConnection(const QString& path, int flags)
{
    return std::make_unique<SQLite::Database>(path.toStdString(), flags, busyTimeoutMs);
}

bool isWritableFolder(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    return faccessat(AT_FDCWD, native.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

QString lockFileName()
{
    return QStringLiteral("editor.lock");
}

QString editorDatabaseName()
{
    return QStringLiteral("editor_database.db");
}

QString templatePath()
{
    return platform::resourcePath(QStringLiteral("input_database_editor.db"));
}

std::unique_ptr<QLockFile> openEditorFolder(appModule::Session& session)
{
    // The one folder every store of the datasets works in.
    const QString folder = editorFolder();
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder))
        throw UserError(languageModule::fillIn(languageModule::localText_EditorFolderNotCreated(),
            { { "_FILE_", platform::shownPath(folder) } }));

    std::unique_ptr<QLockFile> lock = lockEditorFolder(folder);
    openEditorDatabase(session, folder);
    // Holding the folder, this copy alone may finish or clear what a killed copy left half made.
    datasets::finishInterruptedCreations(session);
    readLanguages(session, templatePath());
    return lock;
}

QString editorFolder()
{
    return QDir(platform::documentsFolder()).filePath(folderName());
}

QString folderName()
{
    QString game = languageModule::localText_GameTitle();
    QString app = languageModule::localText_AppTitle();
    game.remove(QLatin1Char(' '));
    app.remove(QLatin1Char(' '));
    return game + app;
}

void readLanguages(appModule::Session& session, const QString& templateFile)
{
    try {
        SQLite::Database templateDB(templateFile.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement query(templateDB,
            "SELECT languageCode, languageName FROM tblLanguages ORDER BY languageName;");
        while (query.executeStep()) {
            languageClass entry;
            entry.languageCode = platform::columnText(query, "languageCode");
            entry.languageName = platform::columnText(query, "languageName");
            session.languageItem.push_back(entry);
            if (entry.languageCode.compare(QLatin1String("EN"), Qt::CaseInsensitive) == 0)
                session.intSelectedLanguage = static_cast<int64_t>(session.languageItem.size()) - 1;
        }
    } catch (const SQLite::Exception& error) {
        throw UserError(languageModule::fillIn(languageModule::localText_LanguagesNotRead(),
            { { "_FILE_", platform::shownPath(templateFile) }, { "_ERRORTEXT_", QString::fromUtf8(error.what()) } }));
    }
}

} // namespace startup
