// Opening a dataset of the large template as the user does: the load-dataset dialog's OK, until the
// editor is filled, shown over the start menu and painted. Its floor is what a bare Qt program would
// wait for: the statements the opening ran, replayed in the process on a new connection to the game
// database (and on one to the editor database that stays open, as the editor's does), their rows shown
// in a bare Qt list until it has painted. The two run alternately, in pairs.
//
// Cold: the page cache is emptied before each side (as root, and checked), each pair in a process of
// its own. Without root it cannot be (nor does it let go of a dataset on tmpfs), and the pair is only
// the first opening in a process, and named so.
// Warm: every later opening in one process.
//
//   bench_opening [--cold-runs N] [--warm-pairs N] [--list]
#include "bench_editor.h"

#include "app/app.h"
#include "core/session/app_module.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// The goals, as median ratios to the floor. Warm, the editor puts the rows the floor's list shows into
// its pages' lists and shows the first record of each page: at most three times the floor. Cold, the
// first opening in a process also builds the editor and reads its pictures, where the floor reads the
// database alone: at most four times.
constexpr double warmGoal = 3;
constexpr double coldGoal = 4;

// The pages of `file` held in the page cache.
size_t residentPages(const QString& file)
{
    QFile data(file);
    if (!data.open(QIODevice::ReadOnly) || data.size() == 0)
        throw std::runtime_error("cannot read " + file.toStdString());
    uchar* mapped = data.map(0, data.size());
    if (!mapped)
        throw std::runtime_error("cannot map " + file.toStdString());
    const auto pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages((static_cast<size_t>(data.size()) + pageSize - 1) / pageSize);
    const bool known = mincore(mapped, static_cast<size_t>(data.size()), pages.data()) == 0;
    data.unmap(mapped);
    if (!known)
        throw std::runtime_error("cannot tell which pages of " + file.toStdString() + " are cached");
    return static_cast<size_t>(std::count_if(pages.begin(), pages.end(), [](unsigned char page) { return page & 1; }));
}

// How a cold side began, the worst last.
enum class Cache { emptied, notAllowed, stillHeld };

// Empties the page cache, which only root may do, and checks that `file` has left it (a file on a
// memory file system such as tmpfs never does).
Cache emptyPageCache(const QString& file)
{
    sync();
    const int drop = open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (drop < 0)
        return Cache::notAllowed;
    const bool written = write(drop, "3", 1) == 1;
    close(drop);
    if (!written)
        return Cache::notAllowed;
    return residentPages(file) == 0 ? Cache::emptied : Cache::stillHeld;
}

QString coldName(Cache cache)
{
    switch (cache) {
    case Cache::emptied:
        return QStringLiteral(
            "cold opening until painted, the page cache emptied before each side (a process per pair)");
    case Cache::notAllowed:
        return QStringLiteral("first opening in a process until painted (the page cache could not be emptied: that "
                              "needs root; a process per pair)");
    case Cache::stillHeld:
        return QStringLiteral("first opening in a process until painted (the page cache still held the dataset after "
                              "it was emptied, as it holds a file in memory such as on tmpfs; a process per pair)");
    }
    return {};
}

// The floor: the statements replayed on a new connection to the game database and on `editorDatabase`,
// their rows shown in `list` until it has painted. Milliseconds.
double replayOpening(const std::vector<bench::RecordedStatement>& statements, const bench::Dataset& dataset,
    sqlite3* editorDatabase, bench::BareList& list)
{
    QElapsedTimer clock;
    clock.start();
    sqlite3* game = nullptr;
    if (sqlite3_open_v2(dataset.gameFile.toUtf8().constData(), &game, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(game);
        throw std::runtime_error("the floor cannot open " + dataset.gameFile.toStdString());
    }
    sqlite3_busy_timeout(game, 5000);
    QStringList rows;
    for (const bench::RecordedStatement& statement : statements)
        bench::runStatement(statement.connection == dataset.editorConnection ? editorDatabase : game, statement.sql,
            rows);
    const double ms = list.show(rows, clock);
    // What the statements began is ended outside the time, as Exit ends it.
    for (sqlite3* db : { game, editorDatabase })
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(game);
    return ms;
}

// The floor's own connection to the editor database, open for the process as the editor's is.
struct EditorDatabase {
    explicit EditorDatabase(const QString& file)
    {
        if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("the floor cannot open " + file.toStdString());
        sqlite3_busy_timeout(db, 5000);
    }
    ~EditorDatabase() { sqlite3_close(db); }
    EditorDatabase(const EditorDatabase&) = delete;
    EditorDatabase& operator=(const EditorDatabase&) = delete;
    sqlite3* db = nullptr;
};

// One cold pair, in this process, printed for the parent: "pair <step ms> <floor ms> <Cache>".
void coldPair(const bench::Dataset& dataset)
{
    EditorDatabase editorDatabase(dataset.editorFile);
    bench::BareList list;
    std::vector<bench::RecordedStatement> statements;
    const Cache beforeStep = emptyPageCache(dataset.gameFile);
    const double step = bench::openThroughDialog(&statements);
    bench::exitEditor();
    const Cache beforeFloor = emptyPageCache(dataset.gameFile);
    const double floor = replayOpening(statements, dataset, editorDatabase.db, list);
    std::printf("pair %.3f %.3f %d\n", step, floor, static_cast<int>(std::max(beforeStep, beforeFloor)));
}

// Each cold pair from a process of its own; in `cache`, how the worst of their sides began.
std::vector<bench::Pair> coldPairs(int runs, Cache& cache)
{
    std::vector<bench::Pair> pairs;
    cache = Cache::emptied;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--cold-child") });
        if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            throw std::runtime_error("a cold run failed: " + child.readAllStandardError().toStdString());
        const QStringList line
            = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (line.size() < 4 || line[0] != QLatin1String("pair"))
            throw std::runtime_error("a cold run printed no pair");
        pairs.push_back({ line[1].toDouble(), line[2].toDouble() });
        cache = std::max(cache, static_cast<Cache>(std::clamp(line[3].trimmed().toInt(), 0, 2)));
    }
    return pairs;
}

} // namespace

int main(int argc, char** argv)
{
    bench::EditorHome home;
    App app(argc, argv);
    const QStringList args = app.arguments();
    try {
        const bench::Dataset dataset = bench::prepareEditor(app);
        if (args.contains(QStringLiteral("--cold-child"))) {
            coldPair(dataset);
            return 0;
        }
        const int coldRuns = std::max(0, bench::optionValue(args, QStringLiteral("--cold-runs"), 7));
        const int warmPairs = std::max(1, bench::optionValue(args, QStringLiteral("--warm-pairs"), 61));

        Cache cache = Cache::emptied;
        const std::vector<bench::Pair> cold = coldPairs(coldRuns, cache);

        // This process's own first openings are left out: warm is every later one.
        EditorDatabase editorDatabase(dataset.editorFile);
        bench::BareList list;
        std::vector<bench::RecordedStatement> statements;
        const std::vector<bench::Pair> warm = bench::runPairs(
            warmPairs, 2,
            [&] {
                statements.clear();
                const double ms = bench::openThroughDialog(&statements);
                bench::exitEditor();
                return ms;
            },
            [&] { return replayOpening(statements, dataset, editorDatabase.db, list); });

        if (args.contains(QStringLiteral("--list")))
            for (const bench::RecordedStatement& statement : statements)
                std::printf("%s: %s\n", statement.connection == dataset.editorConnection ? "editor" : "game",
                    statement.sql.c_str());
        std::printf("statements per opening: %zu (%d on the game database)\n", statements.size(),
            static_cast<int>(
                std::count_if(statements.begin(), statements.end(), [&](const bench::RecordedStatement& statement) {
                    return statement.connection != dataset.editorConnection;
                })));
        const QString floor = QStringLiteral(
            "its statements replayed in the process, their rows in a bare Qt list until painted");
        if (coldRuns > 0)
            bench::reportPairs(coldName(cache), cache == Cache::emptied ? floor + QStringLiteral(", cold too") : floor,
                cold, coldGoal);
        bench::reportPairs(QStringLiteral("warm opening until painted"), floor, warm, warmGoal);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_opening: %s\n", error.what());
        return 1;
    }
    return 0;
}
