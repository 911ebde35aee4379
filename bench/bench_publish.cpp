// Building the publish file once, as the program does it when the user publishes (a new connection, the
// text built in memory on the build's own thread, the end reported through the event loop), for every
// player of the large template marked, against its floor: the sqlite3 shell running the same five SELECTs
// with -json into a file, a process of its own (its start is small beside a whole file's build). The two
// run alternately, in pairs. Before them, the memory one build takes at its peak on a dataset whose
// players, every one marked, number a hundred times the shipped template's (`--scale N` for another
// multiple), beside the size of the text it holds.
//
//   bench_publish [--pairs N] [--scale N]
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
#include <SQLiteCpp/Statement.h>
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

// A copy of the large template with the change marks added and its players copied, as new players of
// the same countries, until there are `players`, every one marked.
void prepareScaledDatabase(const QString& copy, int64_t players)
{
    int64_t marked = 0;
    prepareDatabase(copy, marked);
    SQLite::Database db(copy.toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction transaction(db);
    const int64_t original = marked;
    while (marked < players) {
        SQLite::Statement more(db,
            "INSERT INTO tblPlayers (firstName, lastName, countryID, picture, skill, talent, birthday, position, "
            "isChanged) SELECT firstName, lastName, countryID, picture, skill, talent, birthday, position, 1 "
            "FROM tblPlayers ORDER BY ID LIMIT ?;");
        more.bind(1, std::min(original, players - marked));
        marked += more.exec();
    }
    transaction.commit();
}

// The players of the shipped template.
int64_t shippedPlayers()
{
    SQLite::Database db(QUILLORY_SHIPPED_TEMPLATE, SQLite::OPEN_READONLY);
    return db.execAndGet("SELECT count(*) FROM tblPlayers;").getInt64();
}

// A figure of /proc/self/status, in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long long statusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Lets the peak of the memory taken (VmHWM) start again from what is taken now.
bool resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// One build from start to the report of its end, and the text it built; throws when it failed.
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
    if (written)
        *written = build.text();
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

        // The peak first, while nothing else this program does has raised it.
        {
            const int scale = std::max(1, bench::optionValue(app.arguments(), QStringLiteral("--scale"), 100));
            const int64_t players = scale * shippedPlayers();
            const QString scaled = QDir(folder.path()).filePath(QStringLiteral("game_database_scaled.db"));
            prepareScaledDatabase(scaled, players);
            const long long before = statusKb("VmRSS");
            if (!resetPeakMemory())
                std::printf("(the peak cannot be reset: it counts from the program's start)\n");
            QByteArray text;
            const double ms = buildOnce(scaled, &text);
            const long long peak = statusKb("VmHWM");
            std::printf("%d times the shipped template's players: %lld marked players, publish file %lld kB, built "
                        "in %.0f ms; memory at the peak %lld kB, %lld kB above the %lld kB before the build\n",
                scale, static_cast<long long>(players), static_cast<long long>(text.size() / 1024), ms, peak,
                peak - before, before);
            QFile::remove(scaled);
        }
        const QString database = QDir(folder.path()).filePath(QStringLiteral("game_database_bench.db"));
        int64_t players = 0;
        prepareDatabase(database, players);

        // The text holds every marked player, and nothing else: the build timed is a whole one.
        QByteArray written;
        buildOnce(database, &written);
        {
            rapidjson::Document parsed;
            parsed.Parse(written.constData(), static_cast<size_t>(written.size()));
            if (parsed.HasParseError() || !parsed.IsObject() || parsed.MemberCount() != 1
                || !parsed.HasMember("tblPlayers") || !parsed["tblPlayers"].IsArray()
                || parsed["tblPlayers"].Size() != static_cast<rapidjson::SizeType>(players))
                throw std::runtime_error("the built text does not hold the marked players alone");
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
