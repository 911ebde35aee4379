// A helper program of the publish file's tests, started by PublishFileBuildWhenTheProgramQuits: it starts
// building the publish file of the game database it is given, as Publish does, says so, and ends the
// program with the build under way and never ended, as a program does that quits with the publishing
// dialog still open. With "on-signal" it takes the termination signals as the program does and runs its
// event loop until one ends it. Last of all it says whether the build's thread was still running.
//
//   build_quit_child <game database> [on-signal]
#include "core/publishing/publish_file.h"
#include "core/session/termination_signals.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The build, never ended nor freed, as the dialog's build whose dialog stays to the process's end.
publishing::PublishFileBuild* quittingBuild = nullptr;

} // namespace

int main(int argc, char** argv)
{
    // Registered before anything of the build's is set up, so it runs after all of the end's clean-up.
    std::atexit([] {
        std::puts(quittingBuild && quittingBuild->running() ? "the build's thread still ran at the end"
                                                            : "the build's thread had ended");
        std::fflush(stdout);
    });
    QCoreApplication app(argc, argv);
    const bool onSignal = argc == 3 && std::strcmp(argv[2], "on-signal") == 0;
    if (argc != 2 && !onSignal) {
        std::fprintf(stderr, "usage: build_quit_child <game database> [on-signal]\n");
        return 2;
    }
    if (onSignal)
        platform::quitOnTerminationSignals();
    quittingBuild = new publishing::PublishFileBuild;
    quittingBuild->start(QString::fromLocal8Bit(argv[1]));
    if (!quittingBuild->running()) {
        std::fprintf(stderr, "build_quit_child: the build is not under way\n");
        return 1;
    }
    if (!onSignal) {
        std::puts("quitting with the build under way");
        return 0;
    }
    // Announced from the running event loop, once it has waited (a timer fires only after that), so that
    // the signal comes while the program waits in its loop, as a session's signal does. Before the loop's
    // first wait, the signal would meet the set-up of the thread's first blocking call, which GCC 12's
    // ThreadSanitizer runtime does without guarding it against a signal: the signal would be lost.
    QTimer announce;
    announce.setSingleShot(true);
    QObject::connect(&announce, &QTimer::timeout, [] {
        std::puts("waiting for a signal with the build under way");
        std::fflush(stdout);
    });
    announce.start(0);
    return QCoreApplication::exec();
}
