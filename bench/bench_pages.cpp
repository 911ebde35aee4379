// Choosing a region, a country and a player on the Countries and Players pages of an editor
// opened on the large template (hundreds of countries, tens of thousands of players).
// Each choice should answer without a noticeable pause: one refill per list and per choice,
// and only indexed lookups of the players. Each is set against its floor, the sqlite3 shell running
// the statements of one choice, and its goal is to take at most the shell's time.
#include "bench_support.h"

#include "app/main_window.h"
#include "core/app_module.h"
#include "core/pages_store.h"
#include "core/platform.h"
#include "ui/edit_container.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

editContainer* theEditor = nullptr;
QString theGameFile;

// The editor's controls by the names it gives them.
QComboBox* regionPopup(int page)
{
    return theEditor->findChild<QComboBox*>(QStringLiteral("cboRegion%1").arg(page));
}
QListWidget* countryList()
{
    return theEditor->findChild<QListWidget*>(QStringLiteral("lstCountries0"));
}
QComboBox* countryPopup()
{
    return theEditor->findChild<QComboBox*>(QStringLiteral("cboCountries"));
}
QTableView* playerList()
{
    return theEditor->findChild<QTableView*>(QStringLiteral("lstPlayers"));
}

// Counts how often a list is emptied, so a choice that refills a list twice shows in the counters.
struct RefillCounter {
    explicit RefillCounter(QAbstractItemModel* model)
        : removed(QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, [this] { ++refills; }))
        , reset(QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, [this] { ++refills; }))
    {
    }
    ~RefillCounter()
    {
        QObject::disconnect(removed);
        QObject::disconnect(reset);
    }
    RefillCounter(const RefillCounter&) = delete;
    RefillCounter& operator=(const RefillCounter&) = delete;
    QMetaObject::Connection removed;
    QMetaObject::Connection reset;
    int64_t refills = 0;
};

void reportRefills(benchmark::State& state, const char* name, const RefillCounter& counter)
{
    state.counters[name] = benchmark::Counter(static_cast<double>(counter.refills) / state.iterations());
}

// ---- One choice of each kind, each on the next row of its list ----

// The regions from the first after the world level, round and round.
void chooseNextRegion(QComboBox* regions)
{
    regions->setCurrentIndex(regions->currentIndex() % (regions->count() - 1) + 1);
}

void chooseNextRegionOnCountriesPage()
{
    chooseNextRegion(regionPopup(0));
}

void chooseNextCountryOnCountriesPage()
{
    QListWidget* list = countryList();
    list->setCurrentRow((list->currentRow() + 1) % list->count());
}

void chooseNextRegionOnPlayersPage()
{
    chooseNextRegion(regionPopup(1));
}

void chooseNextCountryOnPlayersPage()
{
    QComboBox* countries = countryPopup();
    countries->setCurrentIndex((countries->currentIndex() + 1) % countries->count());
}

void chooseNextPlayer()
{
    QTableView* list = playerList();
    list->setCurrentIndex(list->model()->index((list->currentIndex().row() + 1) % list->model()->rowCount(), 0));
}

int64_t queriedCountry = 1;

void queryPlayersOfNextCountry()
{
    const QString language = appModule::session().selectedLanguageCode();
    benchmark::DoNotOptimize(pages::playersOfCountry(appModule::session().openGameDB(), language, queriedCountry));
    queriedCountry = queriedCountry % 200 + 1;
}

// The countries of every region: the world level.
void showWorldOnCountriesPage()
{
    regionPopup(0)->setCurrentIndex(0);
}

void showWorldOnPlayersPage()
{
    regionPopup(1)->setCurrentIndex(0);
}

// ---- The benchmarks ----

void BM_ChooseRegionOnCountriesPage(benchmark::State& state)
{
    RefillCounter countries(countryList()->model());
    for (auto _ : state)
        chooseNextRegionOnCountriesPage();
    reportRefills(state, "country_list_refills_per_choice", countries);
}

void BM_ChooseCountryOnCountriesPage(benchmark::State& state)
{
    showWorldOnCountriesPage();
    for (auto _ : state)
        chooseNextCountryOnCountriesPage();
}

void BM_ChooseRegionOnPlayersPage(benchmark::State& state)
{
    RefillCounter countries(countryPopup()->model());
    RefillCounter players(playerList()->model());
    for (auto _ : state)
        chooseNextRegionOnPlayersPage();
    reportRefills(state, "country_popup_refills_per_choice", countries);
    reportRefills(state, "player_list_refills_per_choice", players);
}

void BM_ChooseCountryOnPlayersPage(benchmark::State& state)
{
    showWorldOnPlayersPage();
    RefillCounter players(playerList()->model());
    for (auto _ : state)
        chooseNextCountryOnPlayersPage();
    reportRefills(state, "player_list_refills_per_choice", players);
}

void BM_ChoosePlayer(benchmark::State& state)
{
    for (auto _ : state)
        chooseNextPlayer();
}

void BM_PlayersOfCountryQuery(benchmark::State& state)
{
    for (auto _ : state)
        queryPlayersOfNextCountry();
}

BENCHMARK(BM_ChooseRegionOnCountriesPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseCountryOnCountriesPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseRegionOnPlayersPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseCountryOnPlayersPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChoosePlayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayersOfCountryQuery)->Unit(benchmark::kMillisecond);

// ---- The floors and the verdicts ----

// Each benchmark's choice, and what puts the page where the benchmark makes it.
struct Choice {
    const char* benchmark;
    void (*prepare)();
    void (*choose)();
};

const Choice choices[] = {
    { "BM_ChooseRegionOnCountriesPage", nullptr, chooseNextRegionOnCountriesPage },
    { "BM_ChooseCountryOnCountriesPage", showWorldOnCountriesPage, chooseNextCountryOnCountriesPage },
    { "BM_ChooseRegionOnPlayersPage", nullptr, chooseNextRegionOnPlayersPage },
    { "BM_ChooseCountryOnPlayersPage", showWorldOnPlayersPage, chooseNextCountryOnPlayersPage },
    { "BM_ChoosePlayer", nullptr, chooseNextPlayer },
    { "BM_PlayersOfCountryQuery", nullptr, queryPlayersOfNextCountry },
};

constexpr int floorSamples = 11;

// The sqlite3 shell running what one choice ran, a process for each of several choices: the median.
double shellFloor(const Choice& choice)
{
    if (choice.prepare)
        choice.prepare();
    std::vector<double> times;
    for (int sample = 0; sample < floorSamples; ++sample) {
        std::vector<bench::RecordedStatement> statements;
        bench::recordStatements(&statements);
        choice.choose();
        bench::recordStatements(nullptr);
        QByteArray script;
        for (const bench::RecordedStatement& statement : statements)
            bench::appendStatement(script, statement.sql);
        times.push_back(bench::runShell({ QStringLiteral("-batch"), theGameFile }, script));
    }
    return bench::median(times);
}

// The console's table, and each benchmark's time per choice kept for its verdict.
class VerdictReporter : public benchmark::ConsoleReporter {
public:
    // In colour on a terminal only, as the library's own console.
    VerdictReporter()
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_Color : OO_None)
    {
    }

    std::map<std::string, std::vector<double>> milliseconds;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                milliseconds[run.run_name.function_name].push_back(
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3);
    }
};

void reportGoals(const VerdictReporter& reporter)
{
    // Only now: the timed choices run without the recorder.
    bench::traceStatements(appModule::session().gameDB->getHandle());
    for (const Choice& choice : choices) {
        const auto measured = reporter.milliseconds.find(choice.benchmark);
        if (measured == reporter.milliseconds.end())
            continue;
        bench::reportGoal(QString::fromLatin1(choice.benchmark), bench::median(measured->second),
            QStringLiteral("the sqlite3 shell running its statements (median of %1 choices)").arg(floorSamples),
            shellFloor(choice), bench::atMostTheShell);
    }
}

// Prints how SQLite answers the player-list query; a "SCAN tblPlayers" would mean every choice
// of a country reads all players.
bool playersQueryUsesIndex(SQLite::Database& db)
{
    SQLite::Statement plan(db,
        "EXPLAIN QUERY PLAN SELECT tblPlayers.ID AS playerID, firstName || ' ' || lastName AS playerName, skill, "
        "positionName FROM tblPlayers INNER JOIN tblLanguagePlayerPositions ON tblPlayers.position = "
        "tblLanguagePlayerPositions.positionID WHERE languageCode = ? AND countryID = ? "
        "ORDER BY position, skill DESC, lastName;");
    plan.bind(1, "EN");
    plan.bind(2, int64_t(1));
    bool scans = false;
    while (plan.executeStep()) {
        const std::string step = plan.getColumn("detail").getString();
        std::fprintf(stderr, "player list plan: %s\n", step.c_str());
        scans = scans || step.rfind("SCAN tblPlayers", 0) == 0;
    }
    return !scans;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    QString largeTemplate;
    try {
        largeTemplate = bench::largeTemplate();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_pages: %s\n", error.what());
        return 1;
    }
    QTemporaryDir work;
    const QString gameFile = work.filePath("game.db");
    theGameFile = gameFile;
    QFile::copy(largeTemplate, gameFile);
    // The large template's folder holds its pictures, so it stands in for the resources folder.
    platform::setResourcesFolder(QFileInfo(largeTemplate).absolutePath());

    appModule::Session& session = appModule::session();
    session.gameDB = std::make_unique<SQLite::Database>(gameFile.toStdString(), SQLite::OPEN_READWRITE);
    {
        SQLite::Statement languages(*session.gameDB,
            "SELECT languageCode, languageName FROM tblLanguages ORDER BY languageName;");
        while (languages.executeStep()) {
            session.languageItem.push_back({ platform::columnText(languages, 0), platform::columnText(languages, 1) });
            if (session.languageItem.back().languageCode.compare(QLatin1String("EN"), Qt::CaseInsensitive) == 0)
                session.intSelectedLanguage = static_cast<int64_t>(session.languageItem.size()) - 1;
        }
    }
    if (!playersQueryUsesIndex(*session.gameDB))
        std::fprintf(stderr, "warning: the player list query scans every player\n");

    // As opening a dataset does: regions read, then the editor embedded, which fills both pages.
    theEditor = new editContainer();
    windows::mainWindow()->myContainer = theEditor;
    theEditor->fillRegionLSTCBO();
    session.isJustOpenedDatabase = true;
    theEditor->embedIn(windows::mainWindow());
    std::fprintf(stderr, "%d regions, %d countries listed at world level\n", regionPopup(0)->count(),
        countryList()->count());

    VerdictReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    int status = 0;
    try {
        reportGoals(reporter);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_pages: %s\n", error.what());
        status = 1;
    }
    benchmark::Shutdown();
    delete theEditor;
    session.gameDB.reset();
    return status;
}
