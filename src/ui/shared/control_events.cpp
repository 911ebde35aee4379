#include "control_events.h"

#include "ui/shared/guarded.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <utility>

namespace ui {

bool isReturnKey(const QKeyEvent* key)
{
    return key && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->text() == QStringLiteral("\r"));
}

void selectWholeText(QWidget* textControl)
{
    if (auto* line = qobject_cast<QLineEdit*>(textControl)) {
        line->setSelection(0, line->text().length());
    } else if (auto* area = qobject_cast<QPlainTextEdit*>(textControl)) {
        area->selectAll();
    } else if (auto* rich = qobject_cast<QTextEdit*>(textControl)) {
        rich->selectAll();
    }
}

namespace {

QString textOf(const QWidget* control)
{
    if (auto* line = qobject_cast<const QLineEdit*>(control))
        return line->text();
    if (auto* area = qobject_cast<const QPlainTextEdit*>(control))
        return area->toPlainText();
    if (auto* rich = qobject_cast<const QTextEdit*>(control))
        return rich->toPlainText();
    return QString();
}

bool hasSelectedText(const QWidget* control)
{
    if (auto* line = qobject_cast<const QLineEdit*>(control))
        return line->hasSelectedText();
    if (auto* area = qobject_cast<const QPlainTextEdit*>(control))
        return area->textCursor().hasSelection();
    if (auto* rich = qobject_cast<const QTextEdit*>(control))
        return rich->textCursor().hasSelection();
    return false;
}

// Selects a text control's whole text once the click that gave it the focus is over. It watches the
// control and, for a text area, its viewport (which gets the mouse events), and goes at the first
// release or when the focus leaves.
class SelectAfterClick : public QObject {
public:
    static QString name() { return QStringLiteral("selectAfterClick"); }

    explicit SelectAfterClick(QWidget* control)
        : QObject(control)
        , control(control)
        , before(textOf(control))
    {
        setObjectName(name());
        control->installEventFilter(this);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
            area->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            // The control handles the release after this filter; select once it has.
            QTimer::singleShot(0, control, guarded([control = control, before = before] {
                if (control->hasFocus() && textOf(control) == before && !hasSelectedText(control))
                    selectWholeText(control);
            }));
            finish();
        } else if (event->type() == QEvent::FocusOut) {
            finish();
        }
        return false;
    }

private:
    void finish()
    {
        control->removeEventFilter(this);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
            area->viewport()->removeEventFilter(this);
        deleteLater();
    }

    QWidget* control;
    QString before;
};

} // namespace

void selectWholeTextOnFocus(QWidget* textControl)
{
    const auto* mapper = textControl->findChild<ControlEvents*>(QString(), Qt::FindDirectChildrenOnly);
    if (mapper && mapper->focusReason() == Qt::MouseFocusReason) {
        // At most one watcher: a second focus by click before the first click ended replaces it.
        for (QObject* pending :
            textControl->findChildren<QObject*>(SelectAfterClick::name(), Qt::FindDirectChildrenOnly))
            delete pending;
        new SelectAfterClick(textControl);
        return;
    }
    selectWholeText(textControl);
}

namespace {
// Return and Enter click the button they are pressed on.
class ReturnPresses : public QObject {
public:
    explicit ReturnPresses(QPushButton* button)
        : QObject(button)
        , button(button)
    {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!isReturnKey(key) || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // One press, one action: a held key does not repeat it.
        if (!key->isAutoRepeat() && button->isEnabled())
            button->click();
        return true;
    }

private:
    QPushButton* button;
};

} // namespace

QPushButton* pressOnReturn(QPushButton* button)
{
    // Return on the button is handled here; the dialog must not make the focused button its default.
    button->setAutoDefault(false);
    new ReturnPresses(button);
    return button;
}

void setEnabledKeepingFocus(QWidget* control, bool enabled, QWidget* holder)
{
    // The window's focus, also while the window is inactive: it gets the focus back when active again.
    QWidget* focused = control->window()->focusWidget();
    if (!enabled && focused && (focused == control || control->isAncestorOf(focused))) {
        if (holder && holder->isEnabled() && !control->isAncestorOf(holder) && holder != control)
            holder->setFocus(Qt::OtherFocusReason);
        else
            focused->clearFocus();
    }
    control->setEnabled(enabled);
}

void leaveFocusedField(const QWidget* scope, QWidget* holder)
{
    // The window's focus, also while the window is inactive.
    QWidget* field = scope->window()->focusWidget();
    if (!field || !scope->isAncestorOf(field) || !isTextField(field))
        return;
    // In the active window moving the focus sends FocusOut, which runs LostFocus.
    const bool active = field->hasFocus();
    if (holder && holder != field)
        holder->setFocus(Qt::OtherFocusReason);
    if (field->window()->focusWidget() == field)
        field->clearFocus();
    if (active)
        return;
    if (auto* mapper = field->findChild<ControlEvents*>(QString(), Qt::FindDirectChildrenOnly))
        runGuarded([mapper] { mapper->leftForGood(); });
}

bool isTextField(const QWidget* control)
{
    return qobject_cast<const QLineEdit*>(control) || qobject_cast<const QPlainTextEdit*>(control)
        || qobject_cast<const QTextEdit*>(control);
}

ControlEvents::ControlEvents(QWidget* control)
    : QObject(control)
{
    control->installEventFilter(this);
    // A text area takes its clicks in its viewport.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
        area->viewport()->installEventFilter(this);
}

void ControlEvents::detach()
{
    onEnter = nullptr;
    onExit = nullptr;
    onMouseDown = nullptr;
    onMouseUp = nullptr;
    onGotFocus = nullptr;
    onLostFocus = nullptr;
    onKeyDown = nullptr;
}

namespace {
// A focus change that only steps away and comes back by itself: another window became active, or a
// pop-up opened and closed. For the handlers the control keeps the focus through it.
bool passingFocusChange(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason;
}
} // namespace

bool ControlEvents::eventFilter(QObject* watched, QEvent* event)
{
    auto* control = static_cast<QWidget*>(parent());
    if (watched != control) {
        // The viewport of a text area: only a click, which may be the user coming back into the area.
        if (event->type() == QEvent::MouseButtonPress) {
            runGuarded([&] { pressed(static_cast<QMouseEvent*>(event)); });
        } else if (event->type() == QEvent::MouseButtonRelease) {
            noteRelease(static_cast<QMouseEvent*>(event));
        }
        return QObject::eventFilter(watched, event);
    }
    bool consumed = false;
    runGuarded([&] {
        switch (event->type()) {
        case QEvent::Enter:
            if (onEnter)
                onEnter();
            break;
        case QEvent::Leave:
            if (onExit)
                onExit();
            break;
        case QEvent::MouseButtonPress:
            pressed(static_cast<QMouseEvent*>(event));
            if (onMouseDown) {
                const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
                consumed = onMouseDown(p.x(), p.y());
            }
            break;
        case QEvent::MouseButtonRelease:
            noteRelease(static_cast<QMouseEvent*>(event));
            if (onMouseUp) {
                const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
                onMouseUp(p.x(), p.y());
                consumed = true;
            }
            break;
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            lastFocusReason = reason;
            if (reason == Qt::ActiveWindowFocusReason) {
                focusBackWithWindow();
            } else if (!passingFocusChange(reason)) {
                backWithWindow = false;
                pressedWhileAway = false;
                if (onGotFocus)
                    onGotFocus();
            }
            break;
        }
        case QEvent::FocusOut: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::ActiveWindowFocusReason) {
                leftWithWindow = true;
                watchWindow(true);
            } else if (!passingFocusChange(reason)) {
                backWithWindow = false;
                leftWithWindow = false;
                watchWindow(false);
                if (onLostFocus)
                    onLostFocus();
            }
            break;
        }
        case QEvent::KeyPress:
            backWithWindow = false;
            if (onKeyDown)
                consumed = onKeyDown(static_cast<QKeyEvent*>(event));
            break;
        default:
            break;
        }
    });
    return consumed || QObject::eventFilter(watched, event);
}

void ControlEvents::noteRelease(const QMouseEvent* release)
{
    if (pressedWhileAway && release->button() == Qt::LeftButton)
        releasedWhileAway = true;
}

void ControlEvents::focusBackWithWindow()
{
    const bool clicked = pressedWhileAway;
    const bool held = leftWithWindow;
    pressedWhileAway = false;
    leftWithWindow = false;
    watchWindow(false);
    if (held && !clicked) {
        backWithWindow = true;
        return;
    }
    // A click brought the window back into this control, or the window gave the focus to a control
    // that did not hold it: the user enters it. A click already over selects at once.
    backWithWindow = false;
    lastFocusReason = clicked && !releasedWhileAway ? Qt::MouseFocusReason : Qt::OtherFocusReason;
    if (onGotFocus)
        onGotFocus();
}

void ControlEvents::windowBack()
{
    auto* control = static_cast<QWidget*>(parent());
    const QWidget* now = control->window()->focusWidget();
    // Still the window's focus: the activation gives it back, or the click was on a control that
    // takes no focus.
    if (leftWithWindow && (now == control || (now && control->isAncestorOf(now))))
        return;
    watchWindow(false);
    if (leftWithWindow)
        leftForGood();
}

void ControlEvents::leftForGood()
{
    leftWithWindow = false;
    backWithWindow = false;
    watchWindow(false);
    if (onLostFocus)
        onLostFocus();
}

namespace {
// While a control's window is inactive: a click into the window, after the click has moved the
// window's focus and before the clicked control acts on it, and the window's return.
class WindowReturnWatch : public QObject {
public:
    WindowReturnWatch(QObject* owner, QWidget* window, std::function<void()> check)
        : QObject(owner)
        , window(window)
        , check(std::move(check))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::WindowActivate)
            && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window)
            check();
        return false;
    }

private:
    QWidget* window;
    std::function<void()> check;
};
} // namespace

void ControlEvents::watchWindow(bool on)
{
    if (returnWatch) {
        // Possibly inside the watch's own filter: taken off at once, deleted later.
        QCoreApplication::instance()->removeEventFilter(returnWatch);
        returnWatch->deleteLater();
        returnWatch = nullptr;
    }
    if (on)
        returnWatch = new WindowReturnWatch(this, static_cast<QWidget*>(parent())->window(),
            [this] { runGuarded([this] { windowBack(); }); });
}

void ControlEvents::pressed(const QMouseEvent* press)
{
    if (press->button() != Qt::LeftButton)
        return;
    pressedWhileAway = !static_cast<QWidget*>(parent())->window()->isActiveWindow();
    releasedWhileAway = false;
    if (!backWithWindow)
        return;
    backWithWindow = false;
    // The click, not the window, brings the user into the control.
    lastFocusReason = Qt::MouseFocusReason;
    if (onGotFocus)
        onGotFocus();
}

ControlEvents* events(QWidget* control)
{
    if (auto* existing = control->findChild<ControlEvents*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new ControlEvents(control);
}

void HandlerScope::close()
{
    for (QObject* part : owner->findChildren<QObject*>()) {
        if (auto* mapper = qobject_cast<ControlEvents*>(part))
            mapper->detach();
        else
            QObject::disconnect(part, nullptr, owner, nullptr);
    }
}

} // namespace ui
