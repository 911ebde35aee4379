// Building the publish file once, as the program does it when the user publishes (a new connection, the
// rows streamed into a new temporary file on the build's own thread, the end reported through the event
// loop), for every player of the large template marked, against the sqlite3 shell running the same five
// SELECTs with -json into a file. Runs both several times, alternating, and prints the median of each
// and whether the build takes at most what the shell needs.
#include "core/publish_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int runs = 9;

// A copy of the large template with the change marks added and every player marked.
bool prepareDatabase(const QString& copy, int64_t& markedPlayers)
{
    const QString source = QStringLiteral(QUILLORY_LARGE_TEMPLATE);
    if (!QFile::copy(source, copy)) {
        std::fprintf(stderr, "The large template is missing: %s (build target quillory_large_template)\n",
            source.toUtf8().constData());
        return false;
    }
    SQLite::Database db(copy.toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction transaction(db);
    for (const publishing::PublishedTable& table : publishing::publishedTables())
        db.exec(std::string("ALTER TABLE ") + table.name + " ADD isChanged INTEGER;");
    markedPlayers = db.exec("UPDATE tblPlayers SET isChanged = 1;");
    transaction.commit();
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One build from start to the report of its end; the bytes it wrote, or -1 when it failed.
double buildOnce(const QString& database, QByteArray* written)
{
    publishing::PublishFileBuild build;
    QEventLoop loop;
    QString failure;
    QObject::connect(&build, &publishing::PublishFileBuild::finished, &loop, [&](const QString& reported) {
        failure = reported;
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    build.start(database);
    loop.exec();
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "the build failed: %s\n", failure.toUtf8().constData());
        return -1;
    }
    if (written) {
        QFile file(build.filePath());
        if (file.open(QIODevice::ReadOnly))
            *written = file.readAll();
    }
    return ms;
}

// The shell as a process of its own, from its start to its end, writing its JSON into a file.
double shellOnce(const QString& shell, const QString& database, const QString& output)
{
    std::string statements;
    for (const publishing::PublishedTable& table : publishing::publishedTables())
        statements += table.query;
    QProcess process;
    process.setStandardOutputFile(output);
    QElapsedTimer clock;
    clock.start();
    process.start(shell, { QStringLiteral("-json"), database, QString::fromStdString(statements) });
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        std::fprintf(stderr, "the sqlite3 shell failed: %s\n", process.readAllStandardError().constData());
        return -1;
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString database = QDir(folder.path()).filePath(QStringLiteral("game_database_bench.db"));
    int64_t players = 0;
    if (!folder.isValid() || !prepareDatabase(database, players))
        return 1;
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        std::fprintf(stderr, "The sqlite3 shell is not installed.\n");
        return 1;
    }

    // The file holds exactly what the build in memory gives.
    QByteArray written;
    if (buildOnce(database, &written) < 0)
        return 1;
    {
        SQLite::Database db(database.toStdString(), SQLite::OPEN_READONLY);
        if (written.toStdString() != publishing::createPublishFile(db)) {
            std::fprintf(stderr, "the built file differs from the publish file built in memory\n");
            return 1;
        }
    }

    std::vector<double> built;
    std::vector<double> shelled;
    const QString shellOutput = QDir(folder.path()).filePath(QStringLiteral("shell.json"));
    for (int run = 0; run < runs; ++run) {
        const double shellMs = shellOnce(shell, database, shellOutput);
        const double buildMs = buildOnce(database, nullptr);
        if (shellMs < 0 || buildMs < 0)
            return 1;
        shelled.push_back(shellMs);
        built.push_back(buildMs);
    }
    const double build = median(built);
    const double sqlite = median(shelled);
    std::printf("%lld marked players, publish file %lld bytes (the shell's JSON %lld bytes)\n",
        static_cast<long long>(players), static_cast<long long>(written.size()),
        static_cast<long long>(QFileInfo(shellOutput).size()));
    std::printf("one-shot build of the publish file: %.1f ms; sqlite3 -json for the same five SELECTs: %.1f ms "
                "(medians of %d runs each); ratio %.2fx\n",
        build, sqlite, runs, build / sqlite);
    std::printf("goal, the build taking at most what the shell needs: %s\n", build <= sqlite ? "met" : "NOT met");
    return 0;
}
