// The program's one way out: Exit Editor, and the termination signals SIGTERM and SIGHUP (a logout, a
// shutdown) and SIGINT (Ctrl+C in the terminal it was started from). Each only asks for the end; the
// event loops then end and the program's end runs as for Exit Editor: a box on the screen counts as
// dismissed and none shows after it, the work beside the window is let go and waited for within its
// bounds (an upload's clean-up on the server runs, a publish file's build stops), and the open
// dataset's edits are dropped unsaved, as a kill would drop them, without a question.
#pragma once

#include <optional>

namespace platform {

// From now on SIGTERM, SIGHUP and SIGINT end the program through endProgram, with the status 128 + the
// signal's number, as a shell reports a program that a signal ended. A signal the program was started
// with ignored (nohup) stays ignored; the same signal a second time ends the program at once, without
// its clean-up. Once per run, on the application object's thread, before its event loop runs. Where the
// process has no file descriptor left for that, the signals end it at once.
void quitOnTerminationSignals();

// Asks for the program's end with `status`: every running event loop ends, and one started later
// returns at once. The first status asked for stands, so a signal that ends a start-up message keeps
// its own. On the application object's thread.
void endProgram(int status);

// The status the program's end was asked with; nothing while the program goes on.
std::optional<int> endingStatus();

} // namespace platform
