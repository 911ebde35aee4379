// How a control's events reach its window's handlers: the event mapper with its focus rules, the
// scope that ends a window's handlers, select-on-focus, and the Return key.
#pragma once

#include <QObject>
#include <functional>

class QWidget;
class QPushButton;
class QKeyEvent;
class QMouseEvent;

namespace ui {

// True for the Return and Enter keys, which end the typing in an edit field.
bool isReturnKey(const QKeyEvent* key);

// Return and Enter press a push button that has the focus, as Space does and as desktop dialogs do;
// elsewhere in a dialog they still press its default button (the button is never made the default
// by taking the focus: its autoDefault is off).
QPushButton* pressOnReturn(QPushButton* button);

// True for a control that the user types text into (a single-line field or a text area).
bool isTextField(const QWidget* control);

// Selects the whole text of a field or area.
void selectWholeText(QWidget* textControl);
// The select-all handler of a field that the user has just moved the focus to. Focus that came with
// a click is selected once the click is over: the press and the release place the cursor (a text
// area's release clears a selection the press fell into), so selecting at the press would be undone.
// A selection the user dragged is kept. The first key typed then replaces the whole text.
void selectWholeTextOnFocus(QWidget* textControl);

// Turns a control on or off. A control turned off while it holds its window's focus (a button that
// turns itself off: Save once saved, a page's Next once nothing can be shown) first gives the focus
// to `holder`, a place the user types nothing into. Qt would pass it on to the next control of the
// focus chain, which the user never chose: a field entered without a click that selects its text,
// or a button that the next Space presses.
void setEnabledKeepingFocus(QWidget* control, bool enabled, QWidget* holder);

// Ends the typing in the text field under `scope` that holds its window's focus, before an action that
// acts on what was typed (Save, Exit, Publish): the focus goes to `holder` and the field's LostFocus
// runs, which writes its edit. Qt keeps a window's focus while the window is inactive but sends no focus
// event then, and a click into the inactive window can press a button that takes no focus before the
// window is active again: the field is told all the same.
void leaveFocusedField(const QWidget* scope, QWidget* holder);

// Maps a widget's platform events to handlers, before the widget acts on them.
//
// Focus: GotFocus and LostFocus run when the focus really moves to or from the control (Tab, Backtab,
// a click, a shortcut, or the program on the user's behalf), but not when it only steps away and comes
// back by itself: another window became active (a message box, another program) or a pop-up opened (a
// context menu). Coming back must not select the text that the next key or Paste would then replace,
// leaving is no edit ending, and a message box shown by a failed write would otherwise run the write a
// second time. Back in its window, the control keeps its cursor for the keys typed next; but a click
// before any key is the user coming back into the control, and runs GotFocus as a click into it does.
// Without a window manager, or with one that passes the click on first, the click into an inactive
// window comes before the window's activation, which then hands the focus to the control clicked: that
// control runs GotFocus, and the control that held the focus when the window left runs LostFocus as
// soon as the click or the window's return takes the focus elsewhere, before the click acts (a list
// clicked must not change the record under an edit not yet written).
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
    // The focus was taken from the control for good while its window is inactive, which sends no
    // FocusOut: runs LostFocus as that would have.
    void leftForGood();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A left click on the control: noted when its window is inactive; before any key since its window
    // came back, it runs GotFocus.
    void pressed(const QMouseEvent* press);
    void noteRelease(const QMouseEvent* release);
    void focusBackWithWindow();
    // A click into the inactive window, or its return: the control that held the focus when the window
    // left and no longer holds it has left for good.
    void windowBack();
    void watchWindow(bool on);

    Qt::FocusReason lastFocusReason = Qt::OtherFocusReason;
    // The focus came back with the window, and no key or click has come since.
    bool backWithWindow = false;
    // The control held the focus when its window became inactive.
    bool leftWithWindow = false;
    // A left click on the control came while its window was inactive, and whether it is over.
    bool pressedWhileAway = false;
    bool releasedWhileAway = false;
    QObject* returnWatch = nullptr;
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

} // namespace ui
