// Building the publish file once, as the program does it when the user publishes (a new connection, the
// rows streamed into a new temporary file on the build's own thread, the end reported through the event
// loop), for every player of the large template marked, against its floor: the sqlite3 shell running
// the same five SELECTs with -json into a file, a process of its own (its start is small beside a
// whole file's build). The two run alternately, in pairs.
//
//   bench_publish [--pairs N]
#include "bench_support.h"

#include "core/publishing/publish_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <cstdio>
#include <rapidjson/document.h>
#include <stdexcept>
#include <vector>

namespace {

// The build writes the same rows as JSON that the shell writes: at most the shell's time.
constexpr double goal = 1;

// A copy of the large template with the change marks added and every player marked.
void prepareDatabase(const QString& copy, int64_t& markedPlayers)
{
    if (!QFile::copy(bench::largeTemplate(), copy))
        throw std::runtime_error("the large template could not be copied to " + copy.toStdString());
    SQLite::Database db(copy.toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction transaction(db);
    for (const publishing::PublishedTable& table : publishing::publishedTables())
        db.exec(std::string("ALTER TABLE ") + table.name + " ADD isChanged INTEGER;");
    markedPlayers = db.exec("UPDATE tblPlayers SET isChanged = 1;");
    transaction.commit();
}

// One build from start to the report of its end, and the bytes it wrote; throws when it failed.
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
    const double ms = bench::milliseconds(clock);
    if (!failure.isEmpty())
        throw std::runtime_error("the build failed: " + failure.toStdString());
    if (written) {
        QFile file(build.filePath());
        if (file.open(QIODevice::ReadOnly))
            *written = file.readAll();
    }
    return ms;
}

// The shell as a process of its own, from its start to its end, writing its JSON into a file.
double shellOnce(const QString& database, const QString& output)
{
    std::string statements;
    for (const publishing::PublishedTable& table : publishing::publishedTables())
        statements += table.query;
    return bench::runShell({ QStringLiteral("-json"), database, QString::fromStdString(statements) }, output);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        QTemporaryDir folder;
        if (!folder.isValid())
            throw std::runtime_error("no temporary folder");
        const QString database = QDir(folder.path()).filePath(QStringLiteral("game_database_bench.db"));
        int64_t players = 0;
        prepareDatabase(database, players);

        // The file holds every marked player, and nothing else: the build timed is a whole one.
        QByteArray written;
        buildOnce(database, &written);
        {
            rapidjson::Document parsed;
            parsed.Parse(written.constData(), static_cast<size_t>(written.size()));
            if (parsed.HasParseError() || !parsed.IsObject() || parsed.MemberCount() != 1
                || !parsed.HasMember("tblPlayers") || !parsed["tblPlayers"].IsArray()
                || parsed["tblPlayers"].Size() != static_cast<rapidjson::SizeType>(players))
                throw std::runtime_error("the built file does not hold the marked players alone");
        }

        const int pairs = std::max(1, bench::optionValue(app.arguments(), QStringLiteral("--pairs"), 15));
        const QString shellOutput = QDir(folder.path()).filePath(QStringLiteral("shell.json"));
        const std::vector<bench::Pair> measured = bench::runPairs(
            pairs, 1, [&] { return buildOnce(database, nullptr); }, [&] { return shellOnce(database, shellOutput); });
        std::printf("%lld marked players, publish file %lld bytes (the shell's JSON %lld bytes)\n",
            static_cast<long long>(players), static_cast<long long>(written.size()),
            static_cast<long long>(QFileInfo(shellOutput).size()));
        bench::reportPairs(QStringLiteral("one-shot build of the publish file"),
            QStringLiteral("sqlite3 -json running the same five SELECTs into a file"), measured, goal);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_publish: %s\n", error.what());
        return 1;
    }
    return 0;
}
