// The program's end on a termination signal: SIGTERM and SIGHUP (a logout, a shutdown), SIGINT (Ctrl+C
// in the terminal it was started from). The signal only notes itself; the event loop then ends the
// program the way Exit Editor does, so that what the program's end does happens on these signals too: an
// upload's clean-up on the server runs, and the open dataset's edits are dropped unsaved, as a kill
// would drop them, without a question.
#pragma once

namespace platform {

// From now on SIGTERM, SIGHUP and SIGINT end every running event loop, and so the program, with the
// status 128 + the signal's number, as a shell reports a program that a signal ended. A signal the
// program was started with ignored (nohup) stays ignored; the same signal a second time ends the
// program at once, without its clean-up. Once per run, on the application object's thread, before its
// event loop runs. Where the process has no file descriptor left for that, the signals end it at once.
void quitOnTerminationSignals();

} // namespace platform
