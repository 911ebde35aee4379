#include "termination_signals.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace platform {

namespace {

// The signals' way to the event loop: the handler writes the signal's number into the pipe, which
// the loop reads. A write is all a handler may safely do.
int noted[2] = { -1, -1 };

// The status the program's end was asked with, once asked.
std::optional<int> asked;

extern "C" void noteSignal(int number)
{
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    // Never blocks: the pipe does not wait, and a full one has a signal to read already.
    [[maybe_unused]] const ssize_t written = ::write(noted[1], &byte, 1);
    errno = saved;
}

} // namespace

void quitOnTerminationSignals()
{
    if (noted[0] >= 0)
        return;
    if (::pipe2(noted, O_CLOEXEC | O_NONBLOCK) != 0) {
        noted[0] = -1;
        return;
    }
    auto* notifier = new QSocketNotifier(noted[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        unsigned char number = 0;
        if (::read(noted[0], &number, 1) == 1)
            endProgram(128 + number);
    });
    for (const int number : { SIGTERM, SIGHUP, SIGINT }) {
        struct sigaction action { };
        if (::sigaction(number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
            continue;
        action = {};
        action.sa_handler = &noteSignal;
        sigemptyset(&action.sa_mask);
        // Once handled, the same signal again ends the program at once: the user means it. A session's
        // stop sends SIGTERM and SIGHUP together, so the others stay handled.
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        ::sigaction(number, &action, nullptr);
    }
}

void endProgram(int status)
{
    if (!asked)
        asked = status;
    QCoreApplication::exit(*asked);
}

std::optional<int> endingStatus()
{
    return asked;
}

} // namespace platform
