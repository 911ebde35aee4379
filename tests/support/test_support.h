// Shared test fixtures: a temporary home with its own documents folder, started editor state,
// and helpers that answer modal dialogs.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/types.h>
#include <thread>

class QWidget;

namespace testing_support {

// Points HOME and the XDG folders at a fresh temporary folder and clears the application state.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return dir.path(); }
    QString documents() const;
    // The editor folder that start-up uses ("SolvantaQuillory" in the documents folder).
    QString editorFolder() const;

private:
    QTemporaryDir dir;
};

// Clears every global of the application state (connections, lists, indexes, flags).
void resetAppState();

// Runs start-up's open step against the temporary home (throws what start-up throws).
void runOpenStep();

// Fixture: a fresh temporary home and a completed open step.
class StartedEditor : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<TempHome> home;
};

// The next modal dialog (message box or question) that appears is handed to `act` once shown.
// Returns immediately; `act` runs from a timer while the dialog's own loop runs.
void whenModalShown(std::function<void(QWidget* dialog)> act, int timeoutMs = 5000);
// Answers the next message box or Yes/No question by the button with this caption,
// storing the message text in `seenText` when given.
void answerNextMessageBox(const QString& buttonCaption, QString* seenText = nullptr);
// Presses Escape in the next modal dialog.
void escapeNextModal(QString* seenText = nullptr);

// Another program's exclusive lock on a database file: a second connection on its own thread holds
// "BEGIN EXCLUSIVE" from construction until `hold` has passed or release() is called.
class OutsideLock {
public:
    explicit OutsideLock(const QString& databaseFile, std::chrono::milliseconds hold = std::chrono::hours(1));
    ~OutsideLock();
    void release();

private:
    struct Shared;
    std::shared_ptr<Shared> shared;
    std::thread holder;
};

// Runs as an ordinary user while it lives, so that file modes apply (tests run as root in CI, and root
// writes any file). Without root it changes nothing: the caller's own user is ordinary already.
// The folders on the way to a test's files must be searchable by that user (see makeReachable).
class AsOrdinaryUser {
public:
    AsOrdinaryUser();
    ~AsOrdinaryUser();
    // False when the user could not be changed; the test should then skip.
    bool active() const { return ok; }
    static constexpr uid_t ordinaryUser = 65534;

private:
    bool ok = true;
    bool switched = false;
};

// Lets every user search the folders from `path` up to the temporary home (whose folders are private).
void makeReachable(const QString& path, const QString& upTo);
// Makes a file or folder readable (and searchable) by everyone, and writable by everyone or by nobody,
// so that whichever user runs the check meets the mode.
void setModeForEveryone(const QString& path, bool writable);

} // namespace testing_support
