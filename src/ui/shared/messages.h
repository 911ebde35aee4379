// Every message and question of the program goes through the helpers below, and through them
// through one seam: answers(), where the tests stand in for the user. Once the program's end is asked
// for (platform::endProgram: Exit Editor, a termination signal), none shows and each returns what
// dismissing it returns: a question on the screen then counts as dismissed.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

class QWidget;

namespace ui {

// A message box titled with the editor's title.
void showMessage(const QString& text, QWidget* parent = nullptr);
// A Yes/No question titled with the editor's title; Escape answers No. True for Yes.
bool askYesNo(const QString& question, QWidget* parent = nullptr);

// The answers of a Yes/No question that the user may also dismiss.
enum class Answer { Yes, No, Dismissed };
// A Yes/No question titled with the editor's title for a choice that must not be made by accident:
// Escape or closing the question answers Dismissed; only the No button answers No.
Answer askYesNoOrDismiss(const QString& question, QWidget* parent = nullptr);

// A reply given in place of the user: a message's OK, a question's Yes or No, or dismissing either
// (Escape or the close box).
enum class Reply { Ok, Yes, No, Dismiss };

// The seam between the messages and questions and the user. Off, as the program runs, every helper
// shows its box. On, as the tests run, no box shows: each message or question takes the next queued
// reply and its text is kept. One that finds no reply queued, or one that does not fit it (Yes or No
// to a message, OK to a question), is told to `complain` and dismissed, so that a test fails at once
// instead of waiting for a click that never comes.
class Answers {
public:
    void turnOn(std::function<void(const QString& problem)> complain);
    void turnOff();
    bool isOn() const { return on; }

    void push(Reply reply);
    // Replies queued and not yet taken.
    qsizetype pending() const { return static_cast<qsizetype>(queue.size()); }
    // While set, a message that finds no reply queued is answered OK after this runs with its text:
    // for a step that shows as many error messages as its failures cause.
    std::function<void(const QString& text)> acknowledge;
    // The texts of the messages and questions answered while on, in order.
    const QStringList& shown() const { return texts; }
    // Forgets the queued replies and the texts.
    void clear();

    // The helpers' part: the reply to a message (`question` false) or question with this text.
    Reply take(const QString& text, bool question);

private:
    bool on = false;
    std::function<void(const QString& problem)> complain;
    std::deque<Reply> queue;
    QStringList texts;
};

// The program's one seam.
Answers& answers();

} // namespace ui
