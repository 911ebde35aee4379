// The program's messages and questions: the real boxes, and the seam the tests answer them through.
#include "core/session/language_module.h"
#include "support/window_support.h"
#include "ui/shared/messages.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <functional>

using namespace testing_support;
using ui::Reply;

namespace {

// The buttons' captions of a box, in order.
QStringList captions(QMessageBox* box)
{
    QStringList result;
    for (QAbstractButton* button : box->buttons())
        result << button->text();
    return result;
}

// Returns the first button whose caption matches exactly, or null when the box has none; press()
// clicks the result at once, so it must only be given a caption the box has.
QAbstractButton* buttonOf(QMessageBox* box, const QString& caption)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == caption)
            return button;
    return nullptr;
}

// Runs `ask` while the real box it shows is answered by `answer`; checks the box on the way.
void onRealBox(const QString& text, const QStringList& expectedCaptions,
    const std::function<void(QMessageBox*)>& answer, const std::function<void()>& ask)
{
    bool reached = false;
    // The handler is registered before ask() runs because the box is modal: ask() does not return
    // until the handler has answered it, so every check here runs while the box is up.
    whenMessageBoxShown([&](QMessageBox* box) {
        reached = true;
        EXPECT_EQ(box->windowTitle(), languageModule::localText_AppTitle());
        EXPECT_EQ(box->text(), text);
        EXPECT_EQ(captions(box), expectedCaptions);
        answer(box);
    });
    ask();
    // Stays false if ask() returned without a real box ever showing, so a call that never reached
    // the screen fails here.
    EXPECT_TRUE(reached);
}

const auto press = [](const QString& caption) {
    return [caption](QMessageBox* box) { buttonOf(box, caption)->click(); };
};
const auto escape = [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); };
const auto closeBox = [](QMessageBox* box) { box->close(); };

} // namespace

TEST(Messages, TheRealBoxesAreTitledWithTheEditorAndAnsweredByTheirButtons)
{
    // Real boxes for this test's scope: each call below puts up a QMessageBox that onRealBox
    // inspects and then answers.
    const RealMessageBoxes real;
    const QStringList yesNo { "Yes", "No" };
    onRealBox("Saved.", { "OK" }, press("OK"), [] { ui::showMessage("Saved."); });

    struct Case {
        const char* how;
        std::function<void(QMessageBox*)> answer;
        bool yes;
        ui::Answer answered;
    };
    const Case cases[] = {
        { "Yes", press("Yes"), true, ui::Answer::Yes },
        { "No", press("No"), false, ui::Answer::No },
        // Escape is No to a question, and dismisses one that must not be answered by accident.
        { "Escape", escape, false, ui::Answer::Dismissed },
        { "close box", closeBox, false, ui::Answer::Dismissed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Starts as the opposite of the expected result, so the check below also catches a call
        // that never assigns it.
        bool yes = !c.yes;
        onRealBox("Sure?", yesNo, c.answer, [&] { yes = ui::askYesNo("Sure?"); });
        EXPECT_EQ(yes, c.yes);
        ui::Answer answered = ui::Answer::No;
        onRealBox("Save?", yesNo, c.answer, [&] { answered = ui::askYesNoOrDismiss("Save?"); });
        EXPECT_EQ(answered, c.answered);
    }
    // Answering real boxes records nothing in the seam's list of shown texts.
    EXPECT_TRUE(ui::answers().shown().isEmpty());
}

TEST(Messages, TheSeamAnswersFromTheQueueInOrderAndKeepsWhatWasShown)
{
    // One reply is taken per call, in queue order: Yes makes "first" true, Ok acknowledges
    // "second", Dismiss makes askYesNo "third" false, No and Dismiss give No and Dismissed for
    // "fourth" and "fifth", and Yes answers "sixth".
    const QStringList seen = withReplies(
        { Reply::Yes, Reply::Ok, Reply::Dismiss, Reply::No, Reply::Dismiss, Reply::Yes }, [] {
            EXPECT_TRUE(ui::askYesNo("first"));
            ui::showMessage("second");
            EXPECT_FALSE(ui::askYesNo("third"));
            EXPECT_EQ(ui::askYesNoOrDismiss("fourth"), ui::Answer::No);
            EXPECT_EQ(ui::askYesNoOrDismiss("fifth"), ui::Answer::Dismissed);
            EXPECT_EQ(ui::askYesNoOrDismiss("sixth"), ui::Answer::Yes);
        });
    // Messages and questions alike are recorded, in the order they were shown.
    EXPECT_EQ(seen, (QStringList { "first", "second", "third", "fourth", "fifth", "sixth" }));
}

TEST(Messages, AMessageOrQuestionWithoutAFittingReplyIsReportedAtOnce)
{
    QStringList problems;
    // Each call without a fitting reply hands one problem text to this reporter, so the test can
    // count and read them.
    ui::answers().turnOn([&](const QString& problem) { problems << problem; });
    ui::showMessage("nobody expects this");
    EXPECT_FALSE(ui::askYesNo("nor this"));
    // With nothing queued, askYesNo answers false and askYesNoOrDismiss answers Dismissed.
    EXPECT_EQ(ui::askYesNoOrDismiss("nor that"), ui::Answer::Dismissed);
    ui::answers().push(Reply::Ok);
    EXPECT_FALSE(ui::askYesNo("OK to a question"));
    ui::answers().push(Reply::Yes);
    ui::showMessage("Yes to a message");
    useMessageSeam();

    // Five problems: three for the unqueued calls, one for Ok given to a question, one for Yes
    // given to a message; problems[2] is checked only through this count.
    ASSERT_EQ(problems.size(), 5);
    EXPECT_TRUE(problems[0].contains("no reply queued") && problems[0].contains("nobody expects this"));
    EXPECT_TRUE(problems[1].contains("nor this"));
    EXPECT_TRUE(problems[3].contains("OK queued for a question"));
    EXPECT_TRUE(problems[4].contains("Yes or No queued for a message"));
}

TEST(Messages, AcknowledgedMessagesAreAnsweredWithoutAReplyButQuestionsAreNot)
{
    QStringList problems;
    ui::answers().turnOn([&](const QString& problem) { problems << problem; });
    {
        int shownWhile = 0;
        // While it lives, showMessage is answered without a queued reply, its texts are collected
        // in seen, and the callback runs once for each message.
        AcknowledgedMessages messages([&] { ++shownWhile; });
        ui::showMessage("one");
        ui::showMessage("two");
        EXPECT_FALSE(ui::askYesNo("a question still needs its reply"));
        EXPECT_EQ(messages.seen, (QStringList { "one", "two" }));
        EXPECT_EQ(shownWhile, 2);
    }
    ui::showMessage("after");
    useMessageSeam();
    // Two problems: the question inside the scope, which still needed its reply, and "after",
    // shown once the scope had ended.
    EXPECT_EQ(problems.size(), 2);
}
