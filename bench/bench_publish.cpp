// Building the publish file for 50,000 marked players of the large template, in memory, against the
// same SELECTs producing the same JSON inside SQLite (json_object / json_group_array).
// Prints the time per marked row of both and their ratio, measured in the same run.
#include "core/publish_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>

namespace {

constexpr int64_t markedPlayers = 50000;
std::unique_ptr<SQLite::Database> gameDB;

// The table's marked rows as one JSON array made by SQLite, with the publish file's members and types
// (a number read as an integer, a text as text, NULL as 0 or "").
std::string sqliteArrayQuery(const publishing::PublishedTable& table)
{
    std::string members;
    for (const publishing::PublishedMember& member : table.members) {
        if (!members.empty())
            members += ", ";
        members += std::string("'") + member.name + "', "
            + (member.isNumber ? std::string("ifnull(CAST(") + member.name + " AS INTEGER), 0)"
                               : std::string("ifnull(CAST(") + member.name + " AS TEXT), '')");
    }
    std::string query = table.query;
    query.pop_back(); // the ";"
    return "SELECT count(*), json_group_array(json_object(" + members + ")) FROM (" + query + ");";
}

std::string sqliteJson(SQLite::Database& db)
{
    std::string out = "{";
    for (const publishing::PublishedTable& table : publishing::publishedTables()) {
        SQLite::Statement query(db, sqliteArrayQuery(table));
        query.executeStep();
        if (query.getColumn(0).getInt64() == 0)
            continue;
        if (out.size() > 1)
            out += ',';
        out += std::string("\"") + table.name + "\":" + query.getColumn(1).getString();
    }
    return out + "}";
}

void report(benchmark::State& state, size_t bytes)
{
    state.counters["rows"] = static_cast<double>(markedPlayers);
    state.counters["bytes"] = static_cast<double>(bytes);
    // Seconds per marked row.
    state.counters["time_per_row"] = benchmark::Counter(static_cast<double>(markedPlayers),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CreatePublishFile(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = publishing::createPublishFile(*gameDB);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    report(state, bytes);
}
BENCHMARK(BM_CreatePublishFile)->Unit(benchmark::kMillisecond);

void BM_SqliteJson(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = sqliteJson(*gameDB);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    report(state, bytes);
}
BENCHMARK(BM_SqliteJson)->Unit(benchmark::kMillisecond);

// Keeps the fastest repetition of each benchmark, for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            auto [at, added] = fastest.emplace(run.run_name.function_name, seconds);
            if (!added && seconds < at->second)
                at->second = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> fastest;
};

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
    const bool same = publishing::createPublishFile(*gameDB) == sqliteJson(*gameDB);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto writer = reporter.fastest.find("BM_CreatePublishFile");
    const auto sqlite = reporter.fastest.find("BM_SqliteJson");
    if (writer != reporter.fastest.end() && sqlite != reporter.fastest.end()) {
        std::printf("publish file: %.3f us per row; SQLite json_object/json_group_array: %.3f us per row; "
                    "ratio %.2fx; same text: %s\n",
            writer->second * 1e6 / markedPlayers, sqlite->second * 1e6 / markedPlayers,
            writer->second / sqlite->second, same ? "yes" : "no");
    }
    benchmark::Shutdown();
    gameDB.reset();
    return same ? 0 : 1;
}
