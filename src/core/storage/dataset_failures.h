// The failures of creating, opening and deleting datasets turned into messages that name their cause
// and the file they concern, in the user's words.
#pragma once

#include "core/session/app_module.h"
#include "core/session/user_error.h"

#include <QString>
#include <SQLiteCpp/Database.h>
#include <exception>

namespace datasets {

// The reason an opening failed, in the user's words; `file` is the game database's path. An error
// that a page's handler wrapped is judged by the engine's error inside it. A `newDataset` that fails
// to open is taken away again, so its file is never named and the message says it was not made: a copy
// that lacks what the editor needs blames the template. An entry that the folder's gate refused is
// named. A file that could not be read is named as such: the editor database when only `session`'s
// editor connection reports the failure (asked while both connections are open), else `file`.
UserError openingFailure(const std::exception& failure, const QString& file, bool newDataset = false,
    appModule::Session* session = nullptr);

// A dataset whose file or folder cannot be written. what() says so for a dataset being opened; `reason`
// says why as the reason a new dataset was not made, without naming its file, which is gone again.
class DatasetNotWritable : public UserError {
public:
    DatasetNotWritable(const QString& message, const QString& reason);
    QString reason;
};

// Refuses a dataset whose file or folder cannot be written, with a DatasetNotWritable: its edits would only
// fail one by one. A file that SQLite opened for reading only although it may be written is refused with the
// system's reason.
void requireWritableDataset(SQLite::Database& gameDB);

// A file name read from tblDatasets as the user is shown it: in quotes, with every character that would
// not show as itself (a line break, a tab, a direction mark) written as its code.
QString shownStoredName(const QString& name);

// Why a statement on the editor database failed: a file removed or replaced under the running editor is
// said to be gone, not to be read-only.
QString editorDatabaseFailure(const std::exception& error, SQLite::Database& editorDB);

// The template `source` could not be read, with the system's reason (an errno).
UserError templateNotRead(const QString& source, int failure);

// The engine failed to read or open a file: an I/O error, or (on `connection`, when given) damage that
// it reports when the system's read failed, as a failing disk's read does.
bool isReadFailure(const std::exception& failure, SQLite::Database* connection = nullptr);

// What the system said when a read failed (`system`, an errno), else the engine's words.
QString readFailureCause(int system, const std::exception& failure);

// The dataset's file, or the editor database, could not be read, and why.
UserError datasetNotRead(const QString& file, const QString& cause);
UserError editorDatabaseNotRead(SQLite::Database& editorDB, const std::exception& failure);

// Why the engine cannot open a database file, as the system says it (an errno), or 0 when it can or
// the system said nothing: a connection that failed to open is gone with what it knew, so one that only
// reads is opened to ask.
int openFailureOf(const QString& path);

// The new dataset was not made in the editor folder, for `reason`.
UserError newDatasetNotMade(const QString& reason);

// Why the new dataset's file could not be made, never naming it, as it is gone again. A failure in the
// copy of the template that shows it lacks what the editor needs is the template's fault; anything else
// is said with its cause, which `copy`, the connection it happened on, tells for an I/O failure.
UserError creationFailure(const std::exception& cause, SQLite::Database* copy = nullptr);

} // namespace datasets
