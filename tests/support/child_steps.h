// Killing a child process at a point of its own progress, not of the clock, so that a kill test is
// as strong on a slow or loaded machine as on a fast one. The child reports each step it takes on
// its standard output, and the parent kills it right after the step it chose. A step is an SQL
// statement of the child's, reported as it starts: the kill falls inside the statement or soon
// after it, in whatever the child does next.
#pragma once

#include <QByteArray>
#include <optional>

class QProcess;

namespace testing_support {

// The child's side: says "ready" and from then on reports every statement of the session's
// connections, and of every connection opened later, as a line "step".
void reportStatementsAsSteps();

// The parent's side: waits until the child is ready and has reported `steps` steps, then kills it
// and waits for its end. Returns all the child wrote on its standard output; fails the test, and
// returns nothing, when the child ends before it is killed.
std::optional<QByteArray> killAfterSteps(QProcess& child, int steps);

} // namespace testing_support
