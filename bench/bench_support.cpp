/*
 * Shared helpers for the benchmarks: finding the built large template, medians and elapsed
 * milliseconds, integer options, timing a step against its floor in alternating pairs and
 * reporting their ratios. A file-wide pointer set by recordStatements decides whether the trace
 * callback, installed per connection or on every later connection, records each statement SQLite
 * runs. runStatement replays one such statement as text rows, and runShell times one run of the
 * sqlite3 shell as a separate process.
 */
#include "bench_support.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <sqlite3.h>
#include <stdexcept>
#include <string_view>

namespace bench {

namespace {

// The vector traced statements are appended to; while it is null the callback records nothing. It
// is never freed here.
std::vector<RecordedStatement>* recording = nullptr;

// For SQLITE_TRACE_STMT, SQLite passes the prepared statement as the third argument and its SQL
// text as the fourth.
int recordStatement(unsigned type, void*, void* prepared, void* text)
{
    const char* sql = static_cast<const char*>(text);
    // Trigger programs report themselves as comments; they run inside their statement.
    if (type != SQLITE_TRACE_STMT || !recording || !sql || std::string_view(sql).starts_with("--"))
        return 0;
    auto* statement = static_cast<sqlite3_stmt*>(prepared);
    // The SQL with bound values written in; when it comes back null the raw text is kept instead.
    // It must be released with sqlite3_free.
    char* expanded = sqlite3_expanded_sql(statement);
    recording->push_back({ sqlite3_db_handle(statement), expanded ? expanded : sql });
    sqlite3_free(expanded);
    return 0;
}

// SQLite calls this for every connection opened after registration, so each one gets the trace
// callback; SQLITE_OK lets the open go on.
int traceConnection(sqlite3* db, const char**, const sqlite3_api_routines*)
{
    traceStatements(db);
    return SQLITE_OK;
}

} // namespace

QString largeTemplate()
{
    QString file = QStringLiteral(QUILLORY_LARGE_TEMPLATE);
    if (!QFileInfo::exists(file))
        throw std::runtime_error(
            "build the target quillory_large_template first: " + file.toStdString() + " is missing");
    return file;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // For an even count the upper middle value is taken: {1, 2, 3, 4} gives index 2, so 3.
    return values[values.size() / 2];
}

double milliseconds(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

int optionValue(const QStringList& args, const QString& name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    // A missing name, or a name in last place, gives the fallback; a following value that is not a
    // number gives 0.
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

std::vector<Pair> runPairs(int pairs, int warmUps, const std::function<double()>& step,
    const std::function<double()>& floor)
{
    std::vector<Pair> measured;
    // With 1 warm-up and 5 pairs, six rounds run and the first is dropped; in each round the step
    // runs before its floor.
    for (int run = 0; run < warmUps + pairs; ++run) {
        Pair pair;
        pair.step = step();
        pair.floor = floor();
        if (run >= warmUps)
            measured.push_back(pair);
    }
    return measured;
}

bool reportPairs(const QString& step, const QString& floor, const std::vector<Pair>& pairs, double goal)
{
    std::vector<double> steps, floors, ratios;
    for (const Pair& pair : pairs) {
        steps.push_back(pair.step);
        floors.push_back(pair.floor);
        // A floor of zero or less gives an infinite ratio, which sorts last and can only raise the
        // median.
        ratios.push_back(pair.floor > 0 ? pair.step / pair.floor : std::numeric_limits<double>::infinity());
    }
    const double ratio = median(ratios);
    // No pairs prove nothing.
    const bool met = !ratios.empty() && ratio <= goal;
    std::printf("%s\n  against %s, %zu pairs\n  step %.2f ms, floor %.2f ms (medians); ratio median %.2fx, "
                "minimum %.2fx; goal a median ratio of at most %gx: %s\n",
        step.toUtf8().constData(), floor.toUtf8().constData(), pairs.size(), median(steps), median(floors), ratio,
        ratios.empty() ? 0.0 : *std::min_element(ratios.begin(), ratios.end()), goal,
        met ? "goal met" : "goal NOT met");
    std::fflush(stdout);
    return met;
}

void traceStatements(sqlite3* db)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, recordStatement, nullptr);
}

void traceNewConnections()
{
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceConnection));
}

void recordStatements(std::vector<RecordedStatement>* into)
{
    recording = into;
}

void runStatement(sqlite3* db, const std::string& sql, QStringList& rows)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error("the replay failed: " + std::string(sqlite3_errmsg(db)) + ": " + sql);
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
        QString row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            // The text is fetched before its byte count, so that the count is the one of the text
            // just read.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            if (column > 0)
                row += QLatin1Char(' ');
            row += QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
        }
        rows.push_back(row);
    }
    // The message is copied before finalizing, since finalizing can change the connection's error
    // state.
    const std::string failure = status == SQLITE_DONE ? std::string() : sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    if (status != SQLITE_DONE)
        throw std::runtime_error("the replay failed: " + failure + ": " + sql);
}

double runShell(const QStringList& arguments, const QString& outputFile)
{
    // Looked up on PATH once per process; later calls reuse the result.
    static const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        throw std::runtime_error("the sqlite3 shell, the floor of this benchmark, is not installed");
    QProcess process;
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    QElapsedTimer timer;
    timer.start();
    process.start(shell, arguments);
    // Closing its input lets the shell see end of input instead of waiting on stdin.
    process.closeWriteChannel();
    // A shell still running after 60 seconds counts as failed.
    const bool finished = process.waitForFinished(60000);
    const double ms = milliseconds(timer);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("the sqlite3 shell failed: " + process.readAllStandardError().toStdString());
    process.readAll();
    return ms;
}

} // namespace bench
