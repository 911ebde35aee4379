// The open step without the application object: the editor folder taken for this running copy, the
// editor database and the language list. What it refuses it reports as a UserError (user_error.h).
#pragma once

#include "core/session/app_module.h"
#include "core/session/user_error.h"

#include <QString>
#include <memory>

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

// The open step: creates the editor folder (editor_files.h) when missing and takes it for this running copy, opens the
// editor database, finishes or clears what a killed copy left half made (datasets, publish files), and reads the
// language list into the session. Returns the folder's lock, held for as long as the copy runs. Throws AlreadyRunning,
// or a UserError that says what is wrong with which file.
std::unique_ptr<FolderLock> openEditorFolder(appModule::Session& session);

// The open step's last part: reads the language list of a template database into the session.
void readLanguages(appModule::Session& session, const QString& templateFile);

} // namespace startup
