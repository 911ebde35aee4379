// Test helpers of the windows' tests: driving modal dialogs.
#pragma once

#include "support/test_support.h"

#include <QString>
#include <functional>

class QWidget;

namespace testing_support {

// The next modal dialog (message box or question) that appears is handed to `act` once shown.
// Returns immediately; `act` runs from a timer while the dialog's own loop runs.
void whenModalShown(std::function<void(QWidget* dialog)> act, int timeoutMs = 5000);
// Answers the next message box or Yes/No question by the button with this caption,
// storing the message text in `seenText` when given.
void answerNextMessageBox(const QString& buttonCaption, QString* seenText = nullptr);
// Presses Escape in the next modal dialog.
void escapeNextModal(QString* seenText = nullptr);

} // namespace testing_support
