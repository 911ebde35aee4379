// A helper program of the program's end tests (ProgramEnd in start_messages_test.cpp): the program as
// main runs it (App::run), offscreen, on the home it is given, with real boxes. It says on its output
// each message box as it shows ("shown: " and its text, its lines joined by " | "), so that the test
// sends its signal once a box is up; as its first argument says, it first:
// - start: does nothing more (the test makes the start fail, or holds the editor folder as another copy);
// - exit-editor: clicks Exit Editor on the start menu;
// - question, yes-no-question, message: from the event loop, runs a handler that shows a box of that
//   kind (askYesNoOrDismiss, askYesNo, showMessage) and then, in the same handler, one box of each kind,
//   saying what each returned ("answered: " yes, no, dismissed or ok).
//
//   ending_child start|exit-editor|question|yes-no-question|message
#include "app/app.h"
#include "app/main_window.h"
#include "core/session/platform.h"
#include "ui/shared/messages.h"

#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

void sayAnswer(ui::Answer answer)
{
    switch (answer) {
    case ui::Answer::Yes:
        say(QStringLiteral("answered: yes"));
        break;
    case ui::Answer::No:
        say(QStringLiteral("answered: no"));
        break;
    case ui::Answer::Dismissed:
        say(QStringLiteral("answered: dismissed"));
        break;
    }
}

void sayAnswer(bool yes)
{
    say(QStringLiteral("answered: ") + (yes ? "yes" : "no"));
}

// Says each message box as it shows.
class BoxWatcher : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (const auto* box = qobject_cast<QMessageBox*>(watched))
                say(QStringLiteral("shown: ") + box->text().split(QLatin1Char('\n')).join(QStringLiteral(" | ")));
        return false;
    }
};

// A box of `kind`, then one of each kind in the same handler.
void askThenMore(const QByteArray& kind)
{
    if (kind == "question")
        sayAnswer(ui::askYesNoOrDismiss(QStringLiteral("the first question")));
    else if (kind == "yes-no-question")
        sayAnswer(ui::askYesNo(QStringLiteral("the first question")));
    else {
        ui::showMessage(QStringLiteral("the first message"));
        say(QStringLiteral("answered: ok"));
    }
    ui::showMessage(QStringLiteral("a later message"));
    say(QStringLiteral("answered: ok"));
    sayAnswer(ui::askYesNo(QStringLiteral("a later yes-no question")));
    sayAnswer(ui::askYesNoOrDismiss(QStringLiteral("a later question")));
}

} // namespace

int main(int argc, char** argv)
{
    App app(argc, argv);
    const QByteArray mode = argc == 2 ? QByteArray(argv[1]) : QByteArray();
    const bool asking = mode == "question" || mode == "yes-no-question" || mode == "message";
    if (mode != "start" && mode != "exit-editor" && !asking) {
        std::fprintf(stderr, "usage: ending_child start|exit-editor|question|yes-no-question|message\n");
        return 2;
    }
    platform::setResourcesFolder(QStringLiteral(QUILLORY_RESOURCES_DIR));
    BoxWatcher watcher;
    app.installEventFilter(&watcher);
    if (mode == "exit-editor") {
        QTimer::singleShot(0, [] {
            QLabel* exitEditor = windows::mainWindow()->lblHeader[2];
            QTest::mousePress(exitEditor, Qt::LeftButton, {}, QPoint(50, 30));
            QTest::mouseRelease(exitEditor, Qt::LeftButton, {}, QPoint(50, 30));
        });
    } else if (asking) {
        QTimer::singleShot(0, [mode] { askThenMore(mode); });
    }
    return app.run();
}
