// What the benchmarks share: the large template they run on, the statements a step runs and their
// replay, the sqlite3 shell, and the one way every benchmark times a step against its floor: the two
// run alternately, in pairs, and the verdict is drawn from the per-pair ratios.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;

namespace bench {

// The large template's file; throws when it has not been built.
QString largeTemplate();

double median(std::vector<double> values);
double milliseconds(const QElapsedTimer& timer);

// The value of `--name N` among the arguments, else `fallback`.
int optionValue(const QStringList& args, const QString& name, int fallback);

// ---- Step and floor, in pairs ----

// One step and the floor run right after it. Milliseconds.
struct Pair {
    double step = 0;
    double floor = 0;
};

// Runs `warmUps` pairs that are not kept, then `pairs` pairs: each the step, then its floor, so that
// the two meet the machine in the same state; each returns its milliseconds.
std::vector<Pair> runPairs(int pairs, int warmUps, const std::function<double()>& step,
    const std::function<double()>& floor);

// Prints what was timed against its floor: the number of pairs, the median of each side, the median
// and the minimum of the per-pair ratios (step / floor) and plainly whether the goal, a median ratio of
// at most `goal`, is met; returns whether it is.
bool reportPairs(const QString& step, const QString& floor, const std::vector<Pair>& pairs, double goal);

// ---- Statements ----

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

// Runs one statement on `db` and reads every value of every row as text, each row into `rows` as one
// line; throws when SQLite refuses it.
void runStatement(sqlite3* db, const std::string& sql, QStringList& rows);

// Runs the sqlite3 shell once as a process of its own: `arguments`, its output into `outputFile`
// (read and dropped when none is named). Milliseconds from its start to its end; throws when the shell
// is missing or fails.
double runShell(const QStringList& arguments, const QString& outputFile = {});

} // namespace bench
