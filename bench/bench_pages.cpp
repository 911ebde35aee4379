// Choosing a region, a country and a player on the Countries and Players pages of an editor opened,
// through the load-dataset dialog, on the large template (hundreds of countries, tens of thousands of
// players). A choice is timed from the change of the row until the page has painted it. Its floor is
// what a bare Qt program would wait for: the statements the choice ran, replayed in the process on the
// same connection, their rows shown in a bare Qt list until it has painted. The two run alternately,
// in pairs.
//
// Each choice should answer without a noticeable pause: one refill per list and per choice, and only
// indexed lookups of the players. The goals, as median ratios to the floor: at most 3 for a choice that
// refills a list, at most 15 for one that shows a single record.
//
//   bench_pages [--pairs N]
#include "bench_editor.h"

#include "app/app.h"
#include "app/main_window.h"
#include "core/session/app_module.h"
#include "ui/editor/edit_container.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QListWidget>
#include <QTabWidget>
#include <QTableView>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A choice that refills a list puts the rows the floor's list shows into the page's list, and then shows
// the first row's record in the page's controls: at most three times the floor.
constexpr double listGoal = 3;
// A choice that shows one record puts it into a dozen controls (fields, pictures and colours; the
// calendar and the sliders) and repaints them, where the floor paints one row of a list: at most
// fifteen times the floor.
constexpr double recordGoal = 15;

constexpr int countriesPage = 2;
constexpr int playersPage = 3;

editContainer* theEditor = nullptr;

// The editor's controls by the names it gives them.
template <class Control>
Control* control(const QString& name)
{
    auto* found = theEditor->findChild<Control*>(name);
    if (!found)
        throw std::runtime_error("the editor has no " + name.toStdString());
    return found;
}
QComboBox* regionPopup(int page)
{
    return control<QComboBox>(QStringLiteral("cboRegion%1").arg(page));
}
QListWidget* countryList()
{
    return control<QListWidget>(QStringLiteral("lstCountries0"));
}
QComboBox* countryPopup()
{
    return control<QComboBox>(QStringLiteral("cboCountries"));
}
QTableView* playerList()
{
    return control<QTableView>(QStringLiteral("lstPlayers"));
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

// The countries of every region: the world level.
void showWorldOnCountriesPage()
{
    regionPopup(0)->setCurrentIndex(0);
}

void showWorldOnPlayersPage()
{
    regionPopup(1)->setCurrentIndex(0);
}

struct Choice {
    const char* what;
    int page;
    double goal;
    // What puts the page where the choices start, or nothing.
    void (*prepare)();
    void (*choose)();
};

const Choice choices[] = {
    { "choosing a region on the Countries page", countriesPage, listGoal, nullptr, chooseNextRegionOnCountriesPage },
    { "choosing a country on the Countries page", countriesPage, recordGoal, showWorldOnCountriesPage,
        chooseNextCountryOnCountriesPage },
    { "choosing a region on the Players page", playersPage, listGoal, nullptr, chooseNextRegionOnPlayersPage },
    { "choosing a country on the Players page", playersPage, listGoal, showWorldOnPlayersPage,
        chooseNextCountryOnPlayersPage },
    { "choosing a player on the Players page", playersPage, recordGoal, nullptr, chooseNextPlayer },
};

// Counts how often a list is emptied, so that a choice that refills a list twice shows.
class RefillCounter {
public:
    RefillCounter(const char* name, QAbstractItemModel* model)
        : name(name)
        , removed(QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, [this] { ++refills; }))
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

    const char* name;
    QMetaObject::Connection removed;
    QMetaObject::Connection reset;
    int refills = 0;
};

// The choice, from the change of the row until the editor has painted it; what it ran into `statements`.
double choose(const Choice& choice, std::vector<bench::RecordedStatement>& statements)
{
    bench::settle();
    statements.clear();
    bench::recordStatements(&statements);
    QElapsedTimer clock;
    clock.start();
    choice.choose();
    const double ms = bench::untilPainted(windows::mainWindow(), clock);
    bench::recordStatements(nullptr);
    return ms;
}

// The floor: the same statements replayed on the editor's connections that ran them, their rows shown
// in the bare list until it has painted.
double replayChoice(const std::vector<bench::RecordedStatement>& statements, bench::BareList& list)
{
    bench::settle();
    QElapsedTimer clock;
    clock.start();
    QStringList rows;
    for (const bench::RecordedStatement& statement : statements)
        bench::runStatement(statement.connection, statement.sql, rows);
    return list.show(rows, clock);
}

void benchmarkChoice(const Choice& choice, int pairs, bench::BareList& list)
{
    control<QTabWidget>(QStringLiteral("tabEdit"))->setCurrentIndex(choice.page);
    if (choice.prepare)
        choice.prepare();
    const std::array<RefillCounter, 3> counters { { { "country list", countryList()->model() },
        { "country pop-up", countryPopup()->model() }, { "player list", playerList()->model() } } };
    constexpr int warmUps = 3;
    std::vector<bench::RecordedStatement> statements;
    const std::vector<bench::Pair> measured = bench::runPairs(
        pairs, warmUps, [&] { return choose(choice, statements); }, [&] { return replayChoice(statements, list); });
    bench::reportPairs(QString::fromLatin1(choice.what) + QStringLiteral(" until painted"),
        QStringLiteral("its statements replayed in the process, their rows in a bare Qt list until painted"), measured,
        choice.goal);
    std::string refills;
    for (const RefillCounter& counter : counters)
        if (counter.refills > 0)
            refills += (refills.empty() ? "" : ", ") + std::string(counter.name) + " "
                + QString::number(static_cast<double>(counter.refills) / (pairs + warmUps), 'g', 3).toStdString();
    std::printf("  refills per choice: %s; statements per choice: %zu\n", refills.empty() ? "none" : refills.c_str(),
        statements.size());
}

// Whether SQLite answers the player-list query through an index; a "SCAN tblPlayers" would mean every
// choice of a country reads all players.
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
        scans = scans || step.starts_with("SCAN tblPlayers");
    }
    return !scans;
}

} // namespace

int main(int argc, char** argv)
{
    bench::EditorHome home;
    App app(argc, argv);
    const int pairs = std::max(1, bench::optionValue(app.arguments(), QStringLiteral("--pairs"), 101));
    try {
        bench::prepareEditor(app);
        bench::openThroughDialog();
        theEditor = windows::mainWindow()->myContainer;
        if (!playersQueryUsesIndex(*appModule::session().gameDB))
            std::fprintf(stderr, "warning: the player list query scans every player\n");
        std::printf("%d regions, %d countries listed at world level\n", regionPopup(0)->count(),
            countryList()->count());
        bench::BareList list;
        for (const Choice& choice : choices)
            benchmarkChoice(choice, pairs, list);
        bench::exitEditor();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_pages: %s\n", error.what());
        return 1;
    }
    return 0;
}
