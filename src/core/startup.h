// The open step without the application object: the editor folder taken for this running copy, the
// editor database and the language list; and the errors it reports in the user's words.
#pragma once

#include "core/app_module.h"

#include <QString>
#include <SQLiteCpp/Database.h>
#include <memory>
#include <stdexcept>

// An error whose message is written for the user (localised, naming the file concerned): it is
// shown as it stands.
class UserError : public std::runtime_error {
public:
    explicit UserError(const QString& message);
};

// Another running copy of the editor holds the editor folder.
class AlreadyRunning : public UserError {
public:
    using UserError::UserError;
};

namespace startup {

// The editor folder held by this running copy: an advisory lock (flock) on the lock file, kept on the
// file open for the whole run. The system lets go of it when the process ends, however it ends, so a
// copy that is not running never holds the folder, whatever the file holds.
class FolderLock {
public:
    explicit FolderLock(int descriptor);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int descriptor;
};

// A connection that waits a while for another program's lock on the database before a statement
// fails; every connection of the editor is opened through it.
std::unique_ptr<SQLite::Database> openConnection(const QString& path, int flags);

// The name of the lock file in the editor folder.
QString lockFileName();
// The name of the editor database in the editor folder.
QString editorDatabaseName();
// The template database: every new dataset is a copy of it, and it holds the language list.
QString templatePath();

// The editor folder's name in the user's documents folder (App.folderString), and its full path.
QString folderName();
QString editorFolder();

// The open step: creates the editor folder (editorFolder()) when missing and takes it for this running copy, opens the
// editor database, finishes or clears what a killed copy left half made, and reads the language list
// into the session. Returns the folder's lock, held for as long as the copy runs. Throws AlreadyRunning,
// or a UserError that says what is wrong with which file.
std::unique_ptr<FolderLock> openEditorFolder(appModule::Session& session);

// The open step's last part: reads the language list of a template database into the session.
void readLanguages(appModule::Session& session, const QString& templateFile);

} // namespace startup
