// Shared test fixtures: a temporary home with its own documents folder, started editor state,
// and helpers that answer modal dialogs.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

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

} // namespace testing_support
