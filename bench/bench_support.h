// What the benchmarks share: the large template they run on, the sqlite3 shell each is set against
// (what the user would otherwise wait for), the statements a step runs, and the verdict line.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

struct sqlite3;

namespace bench {

// The large template's file; throws when it has not been built.
QString largeTemplate();

double median(std::vector<double> values);
double milliseconds(const QElapsedTimer& timer);

// Runs the sqlite3 shell once as a process of its own: `arguments`, `input` on its standard input, its
// output into `outputFile` (read and dropped when none is named). Milliseconds from its start to its
// end; throws when the shell is missing or fails.
double runShell(const QStringList& arguments, const QByteArray& input = {}, const QString& outputFile = {});

// A statement as SQLite ran it, its parameters written in, and the connection that ran it.
struct RecordedStatement {
    sqlite3* connection;
    std::string sql;
};

// Records what `db` runs while a recording is on.
void traceStatements(sqlite3* db);
// Records what every connection opened from now on runs as well.
void traceNewConnections();
// Records into `into` from now on; nullptr ends the recording.
void recordStatements(std::vector<RecordedStatement>* into);
// Appends one statement to a script for the shell.
void appendStatement(QByteArray& script, const std::string& sql);

// The goal of every benchmark: a ratio to the shell of at most 1, no longer than the shell takes.
constexpr double atMostTheShell = 1;

// Prints the time measured against its floor, their ratio and plainly whether the goal, a ratio of at
// most `goal`, is met; returns whether it is.
bool reportGoal(const QString& what, double ms, const QString& floor, double floorMs, double goal);

} // namespace bench
