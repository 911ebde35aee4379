// Choosing a region, a country and a player on the Countries and Players pages of an editor
// opened on the large template (hundreds of countries, tens of thousands of players).
// Each choice should answer without a noticeable pause: one refill per list and per choice,
// and only indexed lookups of the players.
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
#include <memory>

namespace {

editContainer* theEditor = nullptr;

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

void BM_ChooseRegionOnCountriesPage(benchmark::State& state)
{
    QComboBox* regions = regionPopup(0);
    RefillCounter countries(countryList()->model());
    int row = 0;
    for (auto _ : state) {
        row = row % (regions->count() - 1) + 1;
        regions->setCurrentIndex(row);
    }
    reportRefills(state, "country_list_refills_per_choice", countries);
}

void BM_ChooseCountryOnCountriesPage(benchmark::State& state)
{
    regionPopup(0)->setCurrentIndex(0);
    QListWidget* list = countryList();
    for (auto _ : state)
        list->setCurrentRow((list->currentRow() + 1) % list->count());
}

void BM_ChooseRegionOnPlayersPage(benchmark::State& state)
{
    QComboBox* regions = regionPopup(1);
    RefillCounter countries(countryPopup()->model());
    RefillCounter players(playerList()->model());
    int row = 0;
    for (auto _ : state) {
        row = row % (regions->count() - 1) + 1;
        regions->setCurrentIndex(row);
    }
    reportRefills(state, "country_popup_refills_per_choice", countries);
    reportRefills(state, "player_list_refills_per_choice", players);
}

void BM_ChooseCountryOnPlayersPage(benchmark::State& state)
{
    regionPopup(1)->setCurrentIndex(0);
    QComboBox* countries = countryPopup();
    RefillCounter players(playerList()->model());
    for (auto _ : state)
        countries->setCurrentIndex((countries->currentIndex() + 1) % countries->count());
    reportRefills(state, "player_list_refills_per_choice", players);
}

void BM_ChoosePlayer(benchmark::State& state)
{
    QTableView* list = playerList();
    const QAbstractItemModel* rows = list->model();
    for (auto _ : state)
        list->setCurrentIndex(rows->index((list->currentIndex().row() + 1) % rows->rowCount(), 0));
}

void BM_PlayersOfCountryQuery(benchmark::State& state)
{
    const QString language = appModule::session().selectedLanguageCode();
    int64_t country = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pages::playersOfCountry(appModule::session().openGameDB(), language, country));
        country = country % 200 + 1;
    }
}

BENCHMARK(BM_ChooseRegionOnCountriesPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseCountryOnCountriesPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseRegionOnPlayersPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseCountryOnPlayersPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChoosePlayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayersOfCountryQuery)->Unit(benchmark::kMillisecond);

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

    const QString largeTemplate = QStringLiteral(QUILLORY_LARGE_TEMPLATE);
    if (!QFileInfo::exists(largeTemplate)) {
        std::fprintf(stderr, "Build the target quillory_large_template first: %s is missing\n",
            largeTemplate.toLocal8Bit().constData());
        return 1;
    }
    QTemporaryDir work;
    const QString gameFile = work.filePath("game.db");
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

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete theEditor;
    session.gameDB.reset();
    return 0;
}
