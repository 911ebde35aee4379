/*
 * Turns failures met while creating, reading or opening datasets into UserError messages in the
 * user's words, naming the file concerned. openingFailure does the main sorting: it returns a
 * UserError unchanged, unwraps nested exceptions and recurses on the cause, hands a new dataset to
 * creationFailure, and names a failed read after the connection whose last error matches. Other
 * failures it sorts into damaged, in use, read-only or incomplete files. requireWritableDataset
 * throws DatasetNotWritable, which also carries a shorter reason that openingFailure shows when
 * the dataset is a new one.
 */
#include "dataset_failures.h"

#include "core/session/local_texts.h"
#include "core/session/platform.h"
#include "core/storage/editor_files.h"
#include "core/storage/editor_store.h"
#include "core/storage/folder_gate.h"

#include <QFileInfo>
#include <SQLiteCpp/Exception.h>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sqlite3.h>
#include <system_error>

namespace datasets {

namespace {

// A game table or column that the editor needs is missing, or one the template should not have is there.
bool lacksWhatTheEditorNeeds(const QString& engine)
{
    // The decision rests on the engine's English message text for these errors.
    return engine.contains(QLatin1String("no such table")) || engine.contains(QLatin1String("no such column"))
        || engine.contains(QLatin1String("duplicate column"));
}

// The system's error behind the last failed call on the connection's database file, or 0.
int systemErrorOf(SQLite::Database* connection)
{
    // SQLITE_FCNTL_LAST_ERRNO fills in the errno of the last failed system call on the main file;
    // a null connection gives 0, meaning no system cause.
    int error = 0;
    if (connection)
        sqlite3_file_control(connection->getHandle(), "main", SQLITE_FCNTL_LAST_ERRNO, &error);
    return error;
}

// The connection's last error is `failure`: it happened there.
bool failedOn(SQLite::Database* connection, const std::exception& failure)
{
    // Equal extended codes mean the failure is taken as this connection's last error; a null
    // connection or an exception from outside SQLite gives false.
    const auto* database = dynamic_cast<const SQLite::Exception*>(&failure);
    return connection && database
        && sqlite3_extended_errcode(connection->getHandle()) == database->getExtendedErrorCode();
}

} // namespace

QString shownStoredName(const QString& name)
{
    QString shown(QLatin1Char('"'));
    for (const QChar c : name) {
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            break;
        default:
            shown += c;
        }
    }
    return shown + QLatin1Char('"');
}

QString editorDatabaseFailure(const std::exception& error, SQLite::Database& editorDB)
{
    if (editorStore::fileGone(editorDB))
        return languageModule::fillIn(languageModule::localText_EditorDatabaseGone(),
            { { "_FILE_", platform::shownPath(QString::fromStdString(editorDB.getFilename())) } });
    return editorStore::failureReason(error, QStringLiteral("the editor database"), &editorDB);
}

UserError templateNotRead(const QString& source, int failure)
{
    return UserError(languageModule::fillIn(languageModule::localText_TemplateNotRead(),
        { { "_FILE_", platform::shownPath(source) },
            { "_ERRORTEXT_", QString::fromLocal8Bit(std::strerror(failure)) } }));
}

bool isReadFailure(const std::exception& failure, SQLite::Database* connection)
{
    const auto* database = dynamic_cast<const SQLite::Exception*>(&failure);
    if (!database)
        return false;
    // The low byte of an extended code is its primary code, so SQLITE_IOERR_READ counts as
    // SQLITE_IOERR.
    const int code = database->getErrorCode() & 0xff;
    // A corruption report counts as a failed read only when the system also recorded an error on
    // the file.
    return code == SQLITE_IOERR || code == SQLITE_CANTOPEN
        || (code == SQLITE_CORRUPT && systemErrorOf(connection) != 0);
}

QString readFailureCause(int system, const std::exception& failure)
{
    return system != 0 ? QString::fromLocal8Bit(std::strerror(system)) : QString::fromUtf8(failure.what());
}

UserError datasetNotRead(const QString& file, const QString& cause)
{
    return UserError(languageModule::fillIn(languageModule::localText_DatasetNotRead(),
        { { "_FILE_", platform::shownPath(file) }, { "_ERRORTEXT_", cause } }));
}

UserError editorDatabaseNotRead(SQLite::Database& editorDB, const std::exception& failure)
{
    if (const std::optional<startup::RefusedEntry> refused = startup::refusedEntry(failure))
        return startup::refusal(*refused);
    return UserError(languageModule::fillIn(languageModule::localText_EditorDatabaseNotRead(),
        { { "_FILE_", platform::shownPath(QString::fromStdString(editorDB.getFilename())) },
            { "_ERRORTEXT_", readFailureCause(systemErrorOf(&editorDB), failure) } }));
}

int openFailureOf(const QString& path)
{
    sqlite3* probe = nullptr;
    // A separate read-only probe, which does not follow a symbolic link, finds the system error
    // that stops opening; a successful open gives 0.
    const int result = sqlite3_open_v2(path.toUtf8().constData(), &probe, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW,
        nullptr);
    const int error = result == SQLITE_OK ? 0 : sqlite3_system_errno(probe);
    // sqlite3_open_v2 may return a handle even when it fails, so the probe is closed either way;
    // sqlite3_close accepts null.
    sqlite3_close(probe);
    return error;
}

UserError newDatasetNotMade(const QString& reason)
{
    return UserError(languageModule::fillIn(languageModule::localText_NewDatasetNotMade(),
        { { "_FILE_", platform::shownPath(startup::editorFolder()) }, { "_ERRORTEXT_", reason } }));
}

UserError creationFailure(const std::exception& cause, SQLite::Database* copy)
{
    using namespace languageModule;
    if (const auto* shown = dynamic_cast<const UserError*>(&cause))
        return *shown;
    const QString engine = QString::fromUtf8(cause.what());
    // Only an engine error can blame the template: a damaged copy, or a missing or duplicated game
    // table or column, comes from the file it was copied from.
    if (dynamic_cast<const SQLite::Exception*>(&cause)
        && (editorStore::troubleOf(cause, copy) == editorStore::DatabaseTrouble::Damaged
            || lacksWhatTheEditorNeeds(engine)))
        return UserError(fillIn(localText_TemplateDamaged(),
            { { "_FILE_", platform::shownPath(startup::templatePath()) }, { "_ERRORTEXT_", engine } }));
    // Any other cause is reported as the new dataset not being made in the editor folder.
    return newDatasetNotMade(editorStore::failureReason(cause, QStringLiteral("the new dataset's database"), copy));
}

UserError openingFailure(const std::exception& failure, const QString& file, bool newDataset,
    appModule::Session* session)
{
    using namespace languageModule;
    // For a new dataset, only the reason is shown, inside the message that no dataset was made;
    // for an existing dataset, the full message stands.
    if (const auto* notWritable = dynamic_cast<const DatasetNotWritable*>(&failure); notWritable && newDataset)
        return newDatasetNotMade(notWritable->reason);
    if (const auto* shown = dynamic_cast<const UserError*>(&failure))
        return *shown;
    // A page's handler wraps the engine's error in its own words: the engine's error says what is wrong
    // with the file.
    if (const auto* wrapper = dynamic_cast<const std::nested_exception*>(&failure)) {
        try {
            // The wrapped cause is sorted by the same rules; a cause that is no std::exception
            // falls through to the wrapper's own handling.
            wrapper->rethrow_nested();
        } catch (const std::exception& cause) {
            return openingFailure(cause, file, newDataset, session);
        } catch (...) {
        }
    }
    // A new dataset's failure is treated as a creation failure, without consulting the session's
    // connections.
    if (newDataset)
        return creationFailure(failure);
    if (const std::optional<startup::RefusedEntry> refused = startup::refusedEntry(failure))
        return startup::refusal(*refused);
    const QString engine = QString::fromUtf8(failure.what());
    if (!dynamic_cast<const SQLite::Exception*>(&failure)) // the editor's own checks already say what is wrong
        return UserError(engine);
    // A read that failed is named for the database it failed on: the dataset's, unless only the editor
    // database's connection reports the failure.
    SQLite::Database* game = session ? session->gameDB.get() : nullptr;
    SQLite::Database* editor = session ? session->editorDB.get() : nullptr;
    // The dataset's connection is tried first; if neither connection matches, failed stays null
    // and the read is named for the dataset file.
    SQLite::Database* failed = failedOn(game, failure) ? game : failedOn(editor, failure) ? editor : nullptr;
    if (isReadFailure(failure, failed)) {
        if (failed && failed == editor)
            return editorDatabaseNotRead(*editor, failure);
        return datasetNotRead(file, readFailureCause(systemErrorOf(failed), failure));
    }
    // A game table or column that the editor reads is missing: the file is not a whole dataset.
    const bool incomplete = lacksWhatTheEditorNeeds(engine);
    // A damaged, busy or read-only file gets its own message; an incomplete one is reported as
    // damaged only when none of these applies.
    switch (editorStore::troubleOf(failure)) {
    case editorStore::DatabaseTrouble::Damaged:
        return UserError(fillIn(localText_DatasetDamaged(), { { "_FILE_", file }, { "_ERRORTEXT_", engine } }));
    case editorStore::DatabaseTrouble::InUse:
        return UserError(fillIn(localText_DatasetInUse(), { { "_FILE_", file } }));
    case editorStore::DatabaseTrouble::ReadOnly:
        return UserError(fillIn(localText_DatasetReadOnly(), { { "_FILE_", file } }));
    default:
        if (incomplete)
            return UserError(fillIn(localText_DatasetDamaged(), { { "_FILE_", file }, { "_ERRORTEXT_", engine } }));
        break;
    }
    // Any other engine error is shown with its text alone.
    return UserError(fillIn(localText_DatasetNotOpened(), { { "_ERRORTEXT_", engine } }));
}

DatasetNotWritable::DatasetNotWritable(const QString& message, const QString& reason)
    : UserError(message)
    , reason(reason)
{
}

void requireWritableDataset(SQLite::Database& game)
{
    using namespace languageModule;
    const QString path = QString::fromStdString(game.getFilename());
    // Each throw carries two texts: the full message for an existing dataset, and the reason shown
    // when the dataset is new.
    if (const auto readOnly = startup::readOnlyOpening(game)) {
        // SQLite opens for reading a file that it fails to open for writing, whatever the cause.
        if (readOnly->fileReadOnly)
            throw DatasetNotWritable(fillIn(localText_DatasetReadOnly(), { { "_FILE_", platform::shownPath(path) } }),
                localText_NewDatasetReadOnly());
        throw DatasetNotWritable(fillIn(localText_DatasetNotOpenedForWriting(),
                                     { { "_FILE_", platform::shownPath(path) }, { "_ERRORTEXT_", readOnly->reason } }),
            fillIn(localText_NewDatasetNotOpenedForWriting(), { { "_ERRORTEXT_", readOnly->reason } }));
    }
    // SQLite writes its journal beside the file.
    const QString folder = QFileInfo(path).absolutePath();
    // EACCES stands for the refused folder, so failureReason words it as a system permission
    // error.
    if (!platform::isWritableFolder(folder)) {
        const QString message = fillIn(localText_EditorFolderReadOnly(), { { "_FILE_", platform::shownPath(folder) } });
        throw DatasetNotWritable(message,
            editorStore::failureReason(std::system_error(EACCES, std::generic_category()), QString()));
    }
}

} // namespace datasets
