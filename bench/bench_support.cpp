#include "bench_support.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <stdexcept>
#include <string_view>

namespace bench {

namespace {

std::vector<RecordedStatement>* recording = nullptr;

int recordStatement(unsigned type, void*, void* prepared, void* text)
{
    const char* sql = static_cast<const char*>(text);
    // Trigger programs report themselves as comments; they run inside their statement.
    if (type != SQLITE_TRACE_STMT || !recording || !sql || std::string_view(sql).starts_with("--"))
        return 0;
    auto* statement = static_cast<sqlite3_stmt*>(prepared);
    char* expanded = sqlite3_expanded_sql(statement);
    recording->push_back({ sqlite3_db_handle(statement), expanded ? expanded : sql });
    sqlite3_free(expanded);
    return 0;
}

int traceConnection(sqlite3* db, const char**, const sqlite3_api_routines*)
{
    traceStatements(db);
    return SQLITE_OK;
}

} // namespace

QString largeTemplate()
{
    const QString file = QStringLiteral(QUILLORY_LARGE_TEMPLATE);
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
    return values[values.size() / 2];
}

double milliseconds(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double runShell(const QStringList& arguments, const QByteArray& input, const QString& outputFile)
{
    static const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        throw std::runtime_error("the sqlite3 shell, which every goal is set against, is not installed");
    QProcess process;
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    QElapsedTimer timer;
    timer.start();
    process.start(shell, arguments);
    process.write(input);
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(60000);
    const double ms = milliseconds(timer);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("the sqlite3 shell failed: " + process.readAllStandardError().toStdString());
    process.readAll();
    return ms;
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

void appendStatement(QByteArray& script, const std::string& sql)
{
    script += QByteArray::fromStdString(sql) + (sql.ends_with(';') ? "\n" : ";\n");
}

bool reportGoal(const QString& what, double ms, const QString& floor, double floorMs, double goal)
{
    const bool met = ms <= goal * floorMs;
    std::printf("%s: %.2f ms; %s: %.2f ms; ratio %.2fx, goal at most %gx: %s\n", what.toUtf8().constData(), ms,
        floor.toUtf8().constData(), floorMs, ms / floorMs, goal, met ? "goal met" : "goal NOT met");
    return met;
}

} // namespace bench
