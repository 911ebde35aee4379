// Test helpers of the windows' tests: replies to the program's messages and questions through its
// message seam, the one way to drive a modal window that is not a message, and clicks and typing as
// a user gives them.
#pragma once

#include "support/test_support.h"
#include "ui/shared/messages.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>

class QListWidget;
class QMessageBox;
class QWidget;

namespace testing_support {

// Turns the message seam on for the tests: a message or question without a fitting reply queued
// fails the test (the windows' test main does this once; RealMessageBoxes does it again).
void useMessageSeam();

// Queues replies to the next messages and questions, in order, and sees the texts they showed.
// Every reply must have been taken before it goes.
class Replies {
public:
    Replies(std::initializer_list<ui::Reply> replies);
    ~Replies();
    Replies(const Replies&) = delete;
    Replies& operator=(const Replies&) = delete;

    // The texts of the messages and questions shown since it was made.
    QStringList seen() const;

private:
    qsizetype firstText;
};

// Runs `step` with `replies` queued for its messages and questions, and returns the texts they showed.
QStringList withReplies(std::initializer_list<ui::Reply> replies, const std::function<void()>& step);

// While it lives, every message that finds no reply queued is answered OK and its text kept: for a
// step that shows as many error messages as it meets failures. `whileShown` runs for each message,
// as if its box were on the screen.
class AcknowledgedMessages {
public:
    explicit AcknowledgedMessages(std::function<void()> whileShown = {});
    ~AcknowledgedMessages();
    AcknowledgedMessages(const AcknowledgedMessages&) = delete;
    AcknowledgedMessages& operator=(const AcknowledgedMessages&) = delete;

    QString first() const { return seen.value(0); }
    QStringList seen;
};

// What a message box does to the focus while it is on the screen: another window becomes active and
// takes the focus; the window the box came from stays inactive until something activates it again.
void anotherWindowTakesTheFocus();

// While it lives the seam is off and the real message boxes show: for the tests of the boxes themselves.
class RealMessageBoxes {
public:
    RealMessageBoxes();
    ~RealMessageBoxes();
};

// Hands the next modal window to `act` once it shows: the picker, the colour dialog, the dataset
// dialogs, the publishing dialog, or a real message box. Returns at once; `act` runs from a timer
// while the window's own loop runs. Fails the test when none shows within `timeoutMs`.
void whenModalShown(std::function<void(QWidget* dialog)> act, int timeoutMs = 5000);
// The same for a real message box (RealMessageBoxes): a modal window of another kind fails the test
// and is closed.
void whenMessageBoxShown(std::function<void(QMessageBox* box)> act, int timeoutMs = 5000);

// Handles every event already on its way, and those they cause in turn, until a round of the event
// loop finds none: for a check that nothing more follows a step, made without a wait by the clock.
void handlePendingEvents();

// A left click at `at` in `target` as a display sends it: the press, its events processed, the
// release, its events processed.
void clickAsADisplay(QWidget* target, QPoint at, Qt::KeyboardModifiers modifiers = {});

// A country's flag: two code points (four UTF-16 units) that show as one character.
QString flag(const char* countryCode);

// Puts `text` on the clipboard and pastes it into a text control with the paste key.
void pasteInto(QWidget* control, const QString& text);

// Types `text` into a text control as an input method does (an emoji picker, a compose key): one
// committed text, not keys.
void typeByInputMethod(QWidget* control, const QString& text);

// The window manager closes a window (its close box, Alt+F4): the close comes to the window from the
// platform, not from the program.
void closeFromWindowManager(QWidget* window);

// Gives a field the focus (activating its window first when it is inactive), types `text`
// (replacing the selected whole text; a line break as Return) and moves the focus on to `next`.
void typeAndLeave(QWidget* field, const QString& text, QWidget* next);

// The texts of a list's rows, in order.
QStringList rows(const QListWidget* list);

} // namespace testing_support
