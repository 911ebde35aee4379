// Building the publish file for 50,000 marked players of the large template, in memory.
// Reports the time per marked row; the whole document is built and written in one piece.
#include "publishing/publish_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

constexpr int64_t markedPlayers = 50000;
std::unique_ptr<SQLite::Database> gameDB;

void BM_CreatePublishFile(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = publishing::createPublishFile(*gameDB);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["rows"] = static_cast<double>(markedPlayers);
    state.counters["bytes"] = static_cast<double>(bytes);
    // Seconds per marked row.
    state.counters["time_per_row"] = benchmark::Counter(static_cast<double>(markedPlayers),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CreatePublishFile)->Unit(benchmark::kMillisecond);

// A copy of the large template with the change marks added and exactly 50,000 players marked
// (players are copied under new IDs when the template has fewer).
bool prepareDatabase(const QString& folder)
{
    const QString source = QStringLiteral(QUILLORY_LARGE_TEMPLATE);
    const QString copy = QDir(folder).filePath(QStringLiteral("game_database_bench.db"));
    if (!QFile::copy(source, copy)) {
        std::fprintf(stderr, "The large template is missing: %s (build target quillory_large_template)\n",
            source.toUtf8().constData());
        return false;
    }
    gameDB = std::make_unique<SQLite::Database>(copy.toStdString(), SQLite::OPEN_READWRITE);
    for (const char* table : { "tblCountries", "tblLanguageCountries", "tblLanguageRegions", "tblPlayers", "tblRegions" })
        gameDB->exec(std::string("ALTER TABLE ") + table + " ADD isChanged INTEGER;");
    SQLite::Transaction transaction(*gameDB);
    int64_t players = gameDB->execAndGet("SELECT count(*) FROM tblPlayers;").getInt64();
    while (players < markedPlayers) {
        SQLite::Statement more(*gameDB,
            "INSERT INTO tblPlayers (ID, firstName, lastName, countryID, picture, skill, talent, birthday, position) "
            "SELECT ID + (SELECT max(ID) FROM tblPlayers), firstName, lastName, countryID, picture, skill, talent, "
            "birthday, position FROM tblPlayers ORDER BY ID LIMIT ?;");
        more.bind(1, markedPlayers - players);
        players += more.exec();
    }
    SQLite::Statement mark(*gameDB, "UPDATE tblPlayers SET isChanged = 1 WHERE ID IN "
                                    "(SELECT ID FROM tblPlayers ORDER BY ID LIMIT ?);");
    mark.bind(1, markedPlayers);
    mark.exec();
    transaction.commit();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir folder;
    if (!folder.isValid() || !prepareDatabase(folder.path()))
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gameDB.reset();
    return 0;
}
