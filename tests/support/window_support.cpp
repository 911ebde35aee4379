/*
 * Drives the program's message seam and Qt widgets the way a user, a display and a window manager
 * would, for the windows' tests. Replies, AcknowledgedMessages and RealMessageBoxes all work on
 * the one state returned by ui::answers(): Replies pushes queued replies and slices the shown
 * texts, AcknowledgedMessages installs its acknowledge callback for its lifetime, and
 * RealMessageBoxes turns the seam off until its destructor turns it on again through
 * useMessageSeam. whenModalShown and whenMessageBoxShown must be called before the step that opens
 * the dialog, because they act from a polling timer that fires inside the dialog's own event loop.
 */
#include "window_support.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <memory>

namespace testing_support {

void useMessageSeam()
{
    // The callback records a non-fatal test failure with the problem's text, so the test goes on
    // and can report further failures.
    ui::answers().turnOn([](const QString& problem) { ADD_FAILURE() << "message seam: " << problem.toStdString(); });
}

Replies::Replies(std::initializer_list<ui::Reply> queued)
    : firstText(ui::answers().shown().size())
{
    // Replies go in the order given, so the first message or question asked takes the first one.
    for (ui::Reply reply : queued)
        ui::answers().push(reply);
}

Replies::~Replies()
{
    // Taken at scope end, so a reply queued for a message that the step never showed fails the
    // test here.
    EXPECT_EQ(ui::answers().pending(), 0) << "replies queued but never asked for";
}

QStringList Replies::seen() const
{
    // Only the texts added since construction: with firstText 3 and 5 texts shown now, the last 2
    // come back.
    return ui::answers().shown().mid(firstText);
}

QStringList withReplies(std::initializer_list<ui::Reply> replies, const std::function<void()>& step)
{
    // Lives until the return, so its destructor checks the pending replies after seen() has been
    // read.
    const Replies queued(replies);
    step();
    return queued.seen();
}

AcknowledgedMessages::AcknowledgedMessages(std::function<void()> whileShown)
{
    // Captures this, so the callback must not outlive the object; copying is deleted and the
    // destructor clears it.
    ui::answers().acknowledge = [this, whileShown](const QString& text) {
        seen << text;
        if (whileShown)
            whileShown();
    };
}

AcknowledgedMessages::~AcknowledgedMessages()
{
    // Later messages no longer reach a destroyed object's list.
    ui::answers().acknowledge = nullptr;
}

void anotherWindowTakesTheFocus()
{
    QWidget box;
    // A plain top-level widget, shown and activated, stands for the box; waiting for it to become
    // active moves the focus away from the test's window.
    box.show();
    box.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
    box.close();
    // Lets the close and the focus change be delivered before the caller checks the focus.
    QApplication::processEvents();
}

RealMessageBoxes::RealMessageBoxes()
{
    // Until the destructor, messages and questions show as real boxes instead of taking queued
    // replies.
    ui::answers().turnOff();
}

RealMessageBoxes::~RealMessageBoxes()
{
    useMessageSeam();
}

void whenModalShown(std::function<void(QWidget*)> act, int timeoutMs)
{
    // No parent: the timer deletes itself through deleteLater in both ending branches, so it does
    // not leak whichever way the wait ends.
    auto timer = new QTimer;
    // Shared so the lambda's copies all read the same clock started here.
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    // Polls every 10 ms; the function returns at once, so the caller then runs the step whose
    // modal loop lets the timer fire.
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act, elapsed, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        // A modal widget that exists but is not yet visible waits for the next tick.
        if (modal && modal->isVisible()) {
            timer->stop();
            // deleteLater rather than delete, since this runs inside the timer's own timeout
            // signal.
            timer->deleteLater();
            // The timer is stopped before act runs, so an act that opens a nested loop cannot be
            // called twice for the same dialog.
            act(modal);
        } else if (elapsed->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            // After timeoutMs (5000 by default) without a visible modal widget the wait ends with
            // a failure instead of polling forever.
            ADD_FAILURE() << "no modal dialog appeared";
        }
    });
    timer->start();
}

void whenMessageBoxShown(std::function<void(QMessageBox*)> act, int timeoutMs)
{
    whenModalShown(
        [act = std::move(act)](QWidget* modal) {
            // qobject_cast gives null for any modal widget that is not a QMessageBox.
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                ADD_FAILURE() << "the modal window is not a message box";
                // Closed so the modal loop the test is blocked in can end and the test can report
                // the failure.
                modal->close();
                return;
            }
            act(box);
        },
        timeoutMs);
}

void handlePendingEvents()
{
    // Sees every event the application delivers, to any object.
    struct Counter : QObject {
        // Counts deliveries to any object; returning false lets every event reach its receiver
        // unchanged.
        int events = 0;
        bool eventFilter(QObject*, QEvent*) override
        {
            ++events;
            return false;
        }
    } counter;
    // A filter on the application object sees every event the application delivers.
    QCoreApplication::instance()->installEventFilter(&counter);
    // Rounds, not time: a chain of events that never ends is a fault of its own.
    for (int round = 0; round < 1000; ++round) {
        // Each round processes what is queued and the deferred deletions; a round in which the
        // filter counted nothing means the queue is empty. Up to 1000 rounds are tried.
        const int before = counter.events;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Objects scheduled with deleteLater are sent their deletion here as well, so they are
        // gone before the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (counter.events == before)
            return;
    }
    ADD_FAILURE() << "the events never stopped coming";
}

void clickAsADisplay(QWidget* target, QPoint at, Qt::KeyboardModifiers modifiers)
{
    // Processing events between press and release lets the widget react to the press before the
    // release arrives, as with separate input events.
    QTest::mousePress(target, Qt::LeftButton, modifiers, at);
    QCoreApplication::processEvents();
    QTest::mouseRelease(target, Qt::LeftButton, modifiers, at);
    QCoreApplication::processEvents();
}

QString flag(const char* countryCode)
{
    // Each letter is offset from 'A' and added to 0x1F1E6: "DE" gives 0x1F1E9 and 0x1F1EA. Needs
    // at least two uppercase ASCII letters; both code points lie above the BMP, so each becomes a
    // surrogate pair in UTF-16.
    const char32_t letters[2]
        = { char32_t(0x1F1E6 + (countryCode[0] - 'A')), char32_t(0x1F1E6 + (countryCode[1] - 'A')) };
    return QString::fromUcs4(letters, 2);
}

void pasteInto(QWidget* control, const QString& text)
{
    // Replaces the clipboard's text for the whole session, not just for this control.
    QApplication::clipboard()->setText(text);
    // Ctrl+V goes through the control's own key handling, as a user's paste does.
    QTest::keyClick(control, Qt::Key_V, Qt::ControlModifier);
}

void typeByInputMethod(QWidget* control, const QString& text)
{
    QInputMethodEvent input;
    // Only a commit string, with no preedit text, so the control receives the whole text in one
    // event.
    input.setCommitString(text);
    QApplication::sendEvent(control, &input);
}

void closeFromWindowManager(QWidget* window)
{
    // Sent to the platform window, the close reaches the widget as the platform's (spontaneous) one.
    QCloseEvent close;
    // Needs a shown window, since windowHandle() gives the platform window that the event is sent
    // to.
    QApplication::sendEvent(window->windowHandle(), &close);
    QApplication::processEvents();
}

void typeAndLeave(QWidget* field, const QString& text, QWidget* next)
{
    // A closed message box may leave the window inactive, and an inactive window has no focus.
    if (!field->window()->isActiveWindow()) {
        // Activation waits for the window manager; ASSERT_TRUE returns from this helper only, not
        // from the test.
        field->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(field->window()));
    }
    field->setFocus();
    // Focus can only be taken by a field in an active window, hence the activation above.
    ASSERT_TRUE(field->hasFocus()) << "the field did not get the focus";
    // "a\nb" types "a", then Return, then "b".
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClicks(field, lines[i]);
    }
    next->setFocus();
    // Moving the focus on is what ends the edit in the field; the check confirms the focus really
    // left it.
    ASSERT_FALSE(field->hasFocus());
}

QStringList rows(const QListWidget* list)
{
    QStringList texts;
    // Reads the rows by index from 0 to count()-1, so the list keeps its own row order.
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

} // namespace testing_support
