/*
 * Gives every SQLite connection of a child process a statement trace that prints "step" for each
 * statement, so the parent can kill the child at a counted point. reportStatementsAsSteps hooks
 * the session's open connections and registers an auto extension for connections opened later,
 * then prints "ready". killAfterSteps ignores lines before "ready", counts "step" lines after it,
 * kills the child and requires a crash exit.
 */
#include "child_steps.h"

#include "core/session/app_module.h"

#include <QProcess>
#include <cstdio>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace testing_support {

namespace {

// Each line is flushed at once, so the parent sees the step before the statement goes on. The
// return value 0 is what the trace callback must return.
int reportStep(unsigned, void*, void*, void*)
{
    std::fputs("step\n", stdout);
    std::fflush(stdout);
    return 0;
}

void watch(sqlite3* db)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, reportStep, nullptr);
}

// Runs for every connection the process opens from its registration on.
int watchNewConnection(sqlite3* db, char**, const sqlite3_api_routines*)
{
    watch(db);
    return SQLITE_OK;
}

} // namespace

void reportStatementsAsSteps()
{
    appModule::Session& session = appModule::session();
    for (SQLite::Database* db : { session.editorDB.get(), session.gameDB.get() })
        if (db)
            watch(db->getHandle());
    // The auto extension is process-wide and runs on each later connection open, which covers
    // databases the child opens after this call.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(watchNewConnection));
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
}

std::optional<QByteArray> killAfterSteps(QProcess& child, int steps)
{
    QByteArray output;
    qsizetype parsed = 0;
    bool ready = false;
    int seen = 0;
    const auto childEnded = [&] {
        output += child.readAllStandardOutput();
        ADD_FAILURE() << "the child ended or stopped reporting after " << seen << " of " << steps << " steps:\n"
                      << output.toStdString() << child.readAllStandardError().toStdString();
        return std::nullopt;
    };
    while (seen < steps) {
        // Only a guard against a child that hangs: the kill itself follows the steps.
        if (!child.waitForReadyRead(60000))
            return childEnded();
        output += child.readAllStandardOutput();
        // `parsed` marks where unread text starts. Counting stops at `steps` even if more lines
        // have already arrived.
        for (qsizetype end; seen < steps && (end = output.indexOf('\n', parsed)) >= 0; parsed = end + 1) {
            const QByteArray line = output.mid(parsed, end - parsed);
            if (line == "ready")
                ready = true;
            else if (ready && line == "step")
                ++seen;
        }
    }
    child.kill();
    // A kill ends the child with CrashExit; a normal exit means the child finished before the kill
    // reached it.
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::CrashExit)
        return childEnded();
    return output + child.readAllStandardOutput();
}

} // namespace testing_support
