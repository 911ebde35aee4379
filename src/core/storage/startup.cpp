#include "startup.h"

#include "core/session/app_module.h"
#include "core/storage/dataset_store.h"
#include "core/storage/editor_files.h"
#include "core/storage/editor_store.h"
#include "core/storage/folder_gate.h"
#include "core/session/local_texts.h"
#include "core/session/platform.h"
#include "core/publishing/publish_file.h"
#include "core/upload/side_names.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <SQLiteCpp/Statement.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

const char* const createDatasetsTable
    = "CREATE TABLE tblDatasets (ID integer NOT NULL PRIMARY KEY AUTOINCREMENT, datasetName text, "
      "datasetDescription text, datasetUserName text, datasetUserEmail text, datasetDatabaseFile text, "
      "datasetLanguageCode text, datasetCreated datetime, datasetUpdated datetime, datasetPublishCode "
      "integer, datasetPublished datetime);";

const char* const datasetColumns[] = { "ID", "datasetName", "datasetDescription", "datasetUserName", "datasetUserEmail",
    "datasetDatabaseFile", "datasetLanguageCode", "datasetCreated", "datasetUpdated", "datasetPublishCode",
    "datasetPublished" };

// A file that cannot serve as the editor database, and how to get a working one back.
UserError unusableEditorDatabase(const QString& whatIsWrong)
{
    return UserError(whatIsWrong + QStringLiteral("\n\n")
        + languageModule::fillIn(languageModule::localText_MoveEditorDatabaseAside()));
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
    case editorStore::DatabaseTrouble::DiskFull:
        return UserError(fillIn(localText_DiskFull(), { { "_FILE_", file } }));
    default:
        return UserError(
            fillIn(localText_EditorDatabaseNotOpened(), { { "_FILE_", file }, { "_ERRORTEXT_", engine } }));
    }
}

// Why the editor folder (or the lock file in it) cannot be made or taken, from the system's error:
// a file in the way, a full disk, a folder that may not be written, or the system's own words.
UserError editorFolderFailure(int error, const QString& folder, const QString& inTheWay)
{
    using namespace languageModule;
    const std::system_error cause(error, std::generic_category());
    switch (editorStore::troubleOf(cause)) {
    case editorStore::DatabaseTrouble::InTheWay:
        return UserError(fillIn(localText_EditorFolderInTheWay(), { { "_FILE_", platform::shownPath(inTheWay) } }));
    case editorStore::DatabaseTrouble::DiskFull:
        return UserError(fillIn(localText_DiskFull(), { { "_FILE_", platform::shownPath(folder) } }));
    case editorStore::DatabaseTrouble::FolderReadOnly:
        return UserError(fillIn(localText_EditorFolderReadOnly(), { { "_FILE_", platform::shownPath(folder) } }));
    default:
        return UserError(fillIn(localText_EditorFolderNotUsable(),
            { { "_FILE_", platform::shownPath(folder) },
                { "_ERRORTEXT_", QString::fromLocal8Bit(std::strerror(error)) } }));
    }
}

// Creates the editor folder and the folders above it that are missing. Throws a UserError that names
// what is in the way or why a folder cannot be made: a folder that may not be written is the one that
// was to hold the missing one, not the editor folder, which does not exist.
void makeEditorFolder(const QString& folder)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QString path;
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString parent = path.isEmpty() ? QStringLiteral("/") : path;
        path += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(path);
        struct stat found { };
        if (::stat(native.constData(), &found) == 0) {
            if (!S_ISDIR(found.st_mode))
                throw editorFolderFailure(ENOTDIR, folder, path);
            continue;
        }
        if (::mkdir(native.constData(), 0777) == 0 || errno == EEXIST)
            continue;
        const int error = errno;
        if (editorStore::troubleOf(std::system_error(error, std::generic_category()))
            == editorStore::DatabaseTrouble::FolderReadOnly)
            throw UserError(languageModule::fillIn(languageModule::localText_EditorFolderNotMade(),
                { { "_FILE_", platform::shownPath(folder) }, { "_FOLDER_", platform::shownPath(parent) } }));
        throw editorFolderFailure(error, folder, path);
    }
}
} // namespace

namespace startup {

namespace {

// Refuses an entry of the editor folder that is anything but an ordinary file or nothing (a link, a named
// pipe, a folder, a hard link), with `text` naming it and what it is: the editor opens, creates and follows
// none of them.
void requireOrdinaryOrNothing(const QString& path, platform::EntryKind kind, const QString& text)
{
    if (kind != platform::EntryKind::None && kind != platform::EntryKind::Regular)
        throw UserError(languageModule::fillIn(text,
            { { "_FILE_", platform::shownPath(path) }, { "_KIND_", platform::kindText(kind) } }));
}

// Takes the editor folder for this running copy. The lock is the operating system's, held on the open
// lock file, so a copy that was killed, at whatever step, leaves no lock behind; what the file holds
// is never read. Throws AlreadyRunning while another copy holds the folder, and a UserError when the
// folder cannot be written or the lock file is no ordinary file (judged before it is opened, and again
// on what was opened: opening a named pipe would wait for a writer).
std::unique_ptr<FolderLock> lockEditorFolder(const QString& editorFolder)
{
    const QString path = QDir(editorFolder).filePath(lockFileName());
    const QString notOrdinary = languageModule::localText_LockNotARegularFile();
    requireOrdinaryOrNothing(path, platform::entryKind(path), notOrdinary);
    const int descriptor = ::open(QFile::encodeName(path).constData(),
        O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        const int error = errno;
        // Put in its place meanwhile.
        requireOrdinaryOrNothing(path, platform::entryKind(path), notOrdinary);
        throw editorFolderFailure(error, editorFolder, path);
    }
    auto lock = std::make_unique<FolderLock>(descriptor);
    requireOrdinaryOrNothing(path, platform::openEntryKind(descriptor), notOrdinary);
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            throw AlreadyRunning(languageModule::fillIn(languageModule::localText_AlreadyRunning(),
                { { "_FILE_", platform::shownPath(editorFolder) } }));
        throw editorFolderFailure(error, editorFolder, path);
    }
    // An existing lock file opens in a folder that may not be written; the databases need to write there.
    if (!platform::isWritableFolder(editorFolder))
        throw editorFolderFailure(EACCES, editorFolder, path);
    // Earlier builds left this beside the lock file; it holds nothing.
    platform::removePlainFile(path + QStringLiteral(".rmlock"));
    return lock;
}

// Opens the editor database, creating it (or its table, in a database without any table) when
// missing; refuses an entry under its name or its journals' that is no ordinary file (the folder's gate),
// a file that is no database, lacks the list of datasets or cannot be written.
void openEditorDatabase(appModule::Session& session, const QString& editorFolder)
{
    const QString path = QDir(editorFolder).filePath(editorDatabaseName());
    const QString file = platform::shownPath(path);
    try {
        std::unique_ptr<SQLite::Database> db = openFolderDatabase(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The first read: a file that is no database fails here.
        const int objects = db->execAndGet("SELECT count(*) FROM sqlite_master;").getInt();
        if (const auto readOnly = readOnlyOpening(*db)) {
            using namespace languageModule;
            if (readOnly->fileReadOnly)
                throw UserError(fillIn(localText_EditorDatabaseReadOnly(), { { "_FILE_", file } }));
            throw UserError(fillIn(localText_EditorDatabaseNotOpenedForWriting(),
                { { "_FILE_", file }, { "_ERRORTEXT_", readOnly->reason } }));
        }
        // A database without any table is a new one, or one whose first start was cut short.
        if (objects == 0)
            db->exec(createDatasetsTable);
        else
            checkDatasetsTable(*db, file);
        // Where an upload notes the names it may leave on the server; earlier versions had none.
        publishing::createSideNamesTable(*db);
        session.editorDB = std::move(db);
    } catch (const SQLite::Exception& error) {
        if (const std::optional<RefusedEntry> refused = refusedEntry(error, path))
            throw refusal(*refused);
        throw editorDatabaseFailure(error, file);
    }
}

} // namespace

FolderLock::FolderLock(int descriptor)
    : descriptor(descriptor)
{
}

FolderLock::~FolderLock()
{
    // Closing the only descriptor of the open file lets go of the lock.
    ::close(descriptor);
}

std::unique_ptr<FolderLock> openEditorFolder(appModule::Session& session)
{
    // The one folder every store of the datasets works in.
    const QString folder = editorFolder();
    makeEditorFolder(folder);
    // From here on every file SQLite opens in the folder passes its gate.
    gateFolder(folder);

    std::unique_ptr<FolderLock> lock = lockEditorFolder(folder);
    openEditorDatabase(session, folder);
    // Holding the folder, this copy alone may finish or clear what a killed copy left half made.
    datasets::finishInterruptedCreations(session);
    publishing::removeLeftoverPublishFiles(folder);
    readLanguages(session, templatePath());
    return lock;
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
