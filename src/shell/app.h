// The application object and the open step that prepares the editor folder and the languages.
#pragma once

#include "app_module.h"

#include <QApplication>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <memory>
#include <stdexcept>

class QLockFile;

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

class App : public QApplication {
public:
    App(int& argc, char** argv);
    ~App() override;

    // The editor folder's name in the user's documents folder.
    QString folderString;

    // Prepares the editor folder (taken for this running copy), the editor database and the
    // language list. Throws AlreadyRunning, or a UserError that says what is wrong with which file.
    void Event_Open();

    // The editor folder's full path.
    QString editorFolder() const;

    // Lets go of the editor folder, so that another copy may take it.
    void releaseEditorFolder();

private:
    std::unique_ptr<QLockFile> folderLock;
};

// The one application object.
App* theApp();

namespace startup {

// How long a statement waits for another program's lock on a database before it fails.
constexpr int busyTimeoutMs = 5000;
// A connection with that busy time-out; every connection of the editor is opened through it.
std::unique_ptr<SQLite::Database> openConnection(const QString& path, int flags);

// True when this process may create and change files in the folder (checked as the effective user,
// the one the files are written as).
bool isWritableFolder(const QString& folder);

// The name of the lock file in the editor folder.
QString lockFileName();

// The open step's parts, usable without an App (tests call them with a plain QApplication).
QString folderName();
// Takes the editor folder for this running copy. The lock is the operating system's, so a copy that
// was killed leaves no lasting lock. Throws AlreadyRunning while another copy holds the folder, and a
// UserError when the folder cannot be written.
std::unique_ptr<QLockFile> lockEditorFolder(const QString& editorFolder);
// Opens the editor database, creating it (or its table, in a database without any table) when
// missing; refuses a file that is no database, lacks the list of datasets or cannot be written.
void openEditorDatabase(appModule::Session& session, const QString& editorFolder);
void readLanguages(appModule::Session& session, const QString& templatePath);

} // namespace startup
