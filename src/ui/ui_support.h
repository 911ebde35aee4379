// What every window shares: guarded handlers, the message and question helpers with their seam,
// control events and default instances.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

class QColor;
class QFont;
class QWidget;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QKeyEvent;
class QMouseEvent;

namespace ui {

// Shows an error that reached a handler: a message box with the error's message.
void reportError(const std::exception& error);
void reportError(const QString& message);

// While one lives, errors that reach handlers are kept instead of shown, so that a step which raises
// handlers (filling the editor) can fail as a whole with one message. Captures nest; the innermost
// one keeps the errors.
class ErrorCapture {
public:
    ErrorCapture();
    ~ErrorCapture();
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;
    // Throws the first error kept, if any.
    void rethrowFirst() const;
    // Keeps the error being handled (or the message); false when no capture lives.
    static bool keep(const QString& message);

private:
    std::exception_ptr first;
    ErrorCapture* outer;
};

// Runs a handler so that no exception crosses the event loop.
template <class F>
void runGuarded(F&& handler)
{
    try {
        std::forward<F>(handler)();
    } catch (const std::exception& error) {
        reportError(error);
    }
}

// Calls a handler with the signal's arguments, or without them when it takes none. A template of its
// own, so that both calls depend on the arguments' types and only the one taken is compiled: Clang
// checks a call that depends on nothing where it is written, and refuses handler() for a handler
// that needs arguments.
template <class F, class... Args>
void callHandler(F& handler, Args&&... args)
{
    if constexpr (std::is_invocable_v<F&, Args...>)
        handler(std::forward<Args>(args)...);
    else
        handler();
}

// Wraps a handler for connect(): the returned callable runs it guarded. A handler that takes
// none of the signal's arguments is called without them.
template <class F>
auto guarded(F handler)
{
    return [handler = std::move(handler)](auto&&... args) mutable {
        runGuarded([&] { callHandler(handler, std::forward<decltype(args)>(args)...); });
    };
}

// ---- Messages and questions ----
// Every message and question of the program goes through the helpers below, and through them
// through one seam: answers(), where the tests stand in for the user.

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

// True for the Return and Enter keys, which end the typing in an edit field.
bool isReturnKey(const QKeyEvent* key);

// The system font at a size from a window's layout table. The layouts were drawn for screens on
// which a point is one pixel, so the size is set in pixels: on a 96-dpi screen points would grow
// every text by a third and cut it off in its fixed-size control.
QFont designFont(int points, bool bold = false);

// Sets the colour of a control's text (labels and fields alike).
void setTextColor(QWidget* control, const QColor& color);

// Shared handlers: select the whole text of a field or area; the Cancel caption.
void selectWholeText(QWidget* textControl);
// The select-all handler of a field that the user has just moved the focus to. Focus that came with
// a click is selected once the click is over: the press and the release place the cursor (a text
// area's release clears a selection the press fell into), so selecting at the press would be undone.
// A selection the user dragged is kept. The first key typed then replaces the whole text.
void selectWholeTextOnFocus(QWidget* textControl);

// ---- Characters ----
// Limits and minimums count characters as the user sees them: a letter with its accents, a flag, an
// emoji with its skin tone is one character (a grapheme cluster), whatever its length in UTF-16 units,
// and a text is never cut inside one, so what a field shows is what is stored.
int characterCount(const QString& text);

// A text area's limit in characters: refuseTypingBeyond refuses a key or input-method text that does not
// fit (or would lengthen a longer text the program put there); dropOverflow, run on every change of the
// text, takes out the characters beyond `maxCharacters` that were just pasted or dropped (those before
// the cursor, the rest from after it), as part of the same edit, so that one Undo takes back both. It
// is false when the text was within the limit.
void refuseTypingBeyond(QPlainTextEdit* area, int maxCharacters);
bool dropOverflow(QPlainTextEdit* area, int maxCharacters);

void setCancelCaption(QPushButton* button);

// The limit of a single-line field that has none of its own (QLineEdit's own, in characters).
constexpr int noCharacterLimit = 32767;

// Makes a single-line field refuse control characters wherever they come from (typing, paste, drop,
// text set by the program): each run of them becomes one blank, so pasted lines stay words apart.
// And it holds the field to `maxCharacters` characters: no edit of the user makes the text longer than
// that, or than the text already is when the program put a longer one there (a stored text is shown
// and written back whole); a key that does not fit is refused, and a paste, drop or input-method text
// is cut after its last whole character that fits. The field's own undo keeps every edit.
QLineEdit* singleLine(QLineEdit* field, int maxCharacters = noCharacterLimit);

// Return and Enter press a push button that has the focus, as Space does and as desktop dialogs do;
// elsewhere in a dialog they still press its default button (the button is never made the default
// by taking the focus: its autoDefault is off).
QPushButton* pressOnReturn(QPushButton* button);

// True for a control that the user types text into (a single-line field or a text area).
bool isTextField(const QWidget* control);

// Maps a widget's platform events to handlers, before the widget acts on them.
//
// Focus: GotFocus and LostFocus run when the focus really moves to or from the control (Tab, Backtab,
// a click, a shortcut, or the program on the user's behalf), but not when it only steps away and comes
// back by itself: another window became active (a message box, another program) or a pop-up opened (a
// context menu). Coming back must not select the text that the next key or Paste would then replace,
// leaving is no edit ending, and a message box shown by a failed write would otherwise run the write a
// second time. Back in its window, the control keeps its cursor for the keys typed next; but a click
// before any key is the user coming back into the control, and runs GotFocus as a click into it does.
class ControlEvents : public QObject {
    // Needed so that events() finds this mapper and not some other child of the control.
    Q_OBJECT
public:
    explicit ControlEvents(QWidget* control);

    std::function<void()> onEnter;
    std::function<void()> onExit;
    std::function<bool(int x, int y)> onMouseDown;
    std::function<void(int x, int y)> onMouseUp;
    std::function<void()> onGotFocus;
    std::function<void()> onLostFocus;
    // Returns true when the key is consumed and must not reach the control.
    std::function<bool(QKeyEvent* key)> onKeyDown;

    // How the control got the focus last.
    Qt::FocusReason focusReason() const { return lastFocusReason; }
    // Drops every handler: no event of the control reaches its window any more.
    void detach();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A left click on the control before any key since its window came back runs GotFocus.
    void clickAfterComingBack(const QMouseEvent* press);

    Qt::FocusReason lastFocusReason = Qt::OtherFocusReason;
    // The focus came back with the window, and no key or click has come since.
    bool backWithWindow = false;
};

// Attaches (or returns the attached) event mapper of a control.
ControlEvents* events(QWidget* control);

// Ends a window's handlers before its controls are destroyed. Qt deletes a widget's children in
// ~QWidget, after the window's own destructor and members have run; the focus and selection
// changes that their deletion causes would otherwise run handlers (and writes) on a half-destroyed
// window. A window whose controls call its methods holds one as a member: when the member goes, every
// event mapper under the window is detached and every signal of its controls disconnected from it.
class HandlerScope {
public:
    explicit HandlerScope(QWidget* owner)
        : owner(owner)
    {
    }
    ~HandlerScope() { close(); }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

    // Detaches at once, for a window taken out of use before it is destroyed.
    void close();

private:
    QWidget* owner;
};

// The default-instance accessor: the live window, or a new one when none is open.
template <class W>
W* defaultInstance(QPointer<W>& slot)
{
    if (!slot)
        slot = new W();
    return slot.data();
}

} // namespace ui
