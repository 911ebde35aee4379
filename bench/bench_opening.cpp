// Opening a dataset of the large template as the user does: the load-dataset dialog's OK, until the
// editor is filled and shown over the start menu and has painted. Cold is the first opening in the
// process (each measured in a process of its own), warm every later one. The SQL statements recorded
// while the editor opened are run through SQLite directly in the same process, for comparison, and by
// the sqlite3 shell: that is the floor, what the user would wait for without the editor.
//
//   bench_opening [--cold-runs N] [--warm-runs N] [--list]
//
// The goal: cold and warm each at most the shell's time.
#include "bench_support.h"

#include "app/app.h"
#include "app/main_window.h"
#include "core/app_module.h"
#include "core/dataset_store.h"
#include "core/platform.h"
#include "ui/edit_container.h"
#include "ui/load_dataset_window.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <utility>
#include <vector>

using appModule::session;

namespace {

// ---- The statements an opening runs, recorded from every connection ----

sqlite3* editorConnection = nullptr;

bool onGame(const bench::RecordedStatement& statement)
{
    return statement.connection != editorConnection;
}

// What the replay read, kept so that reading is not optimised away.
int64_t consumed = 0;

void runStatement(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "replay: %s: %s\n", sqlite3_errmsg(db), sql.c_str());
        return;
    }
    // Every value read, as the editor reads it.
    int64_t sink = 0;
    while (sqlite3_step(statement) == SQLITE_ROW)
        for (int column = 0; column < sqlite3_column_count(statement); ++column)
            sink += sqlite3_column_type(statement, column) == SQLITE_INTEGER
                ? sqlite3_column_int64(statement, column)
                : sqlite3_column_bytes(statement, column);
    sqlite3_finalize(statement);
    consumed += sink;
}

// Runs the recorded statements on a new connection to the game database (as opening connects one) and
// on a connection to the editor database that stays open (as the editor's does). Milliseconds.
double replay(const std::vector<bench::RecordedStatement>& statements, const QString& gameFile, sqlite3* editorDatabase)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3* game = nullptr;
    sqlite3_open_v2(gameFile.toUtf8().constData(), &game, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(game, 5000);
    for (const bench::RecordedStatement& statement : statements)
        runStatement(onGame(statement) ? game : editorDatabase, statement.sql);
    const double elapsed = bench::milliseconds(timer);
    // What the statements began is ended outside the time, as Exit ends it.
    for (sqlite3* db : { game, editorDatabase })
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(game);
    return elapsed;
}

// ---- One opening through the load-dataset dialog ----

// Notes the editor's first paint after the OK.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<editContainer*>(watched))
            painted = true;
        return false;
    }
};

struct Opening {
    double opened = 0; // OK pressed until the dialog's OK returned: the editor filled and embedded
    double painted = 0; // OK pressed until the editor has painted
};

// OK pressed, until the editor has painted; what it ran recorded into `statements` when given.
Opening pressOK(loadDatasetWindow* dialog, std::vector<bench::RecordedStatement>* statements)
{
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    Opening times;
    bench::recordStatements(statements);
    QElapsedTimer timer;
    timer.start();
    dialog->cmdOK->click();
    times.opened = bench::milliseconds(timer);
    while (!watch.painted && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    times.painted = bench::milliseconds(timer);
    bench::recordStatements(nullptr);
    qApp->removeEventFilter(&watch);
    if (!watch.painted || !windows::mainWindow()->myContainer)
        throw std::runtime_error("the editor did not open");
    return times;
}

// The openings by kind, for a profiler: valgrind --tool=callgrind --toggle-collect='*warmOpening*'.
[[gnu::noinline]] Opening coldOpening(loadDatasetWindow* dialog, std::vector<bench::RecordedStatement>* statements)
{
    return pressOK(dialog, statements);
}
[[gnu::noinline]] Opening warmOpening(loadDatasetWindow* dialog, std::vector<bench::RecordedStatement>* statements)
{
    return pressOK(dialog, statements);
}

bool openedBefore = false;

Opening openThroughDialog(std::vector<bench::RecordedStatement>* statements = nullptr)
{
    loadDatasetWindow* dialog = windows::loadDatasetWindow();
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog))
        throw std::runtime_error("the load-dataset dialog was not shown");
    dialog->lstDatasets->setCurrentRow(0);
    if (!dialog->cmdOK->isEnabled())
        throw std::runtime_error("the dataset cannot be chosen");
    return std::exchange(openedBefore, true) ? warmOpening(dialog, statements) : coldOpening(dialog, statements);
}

void exitEditor()
{
    // Nothing was changed: Exit asks nothing.
    windows::mainWindow()->myContainer->cmdExit_Action();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    if (session().gameDB)
        throw std::runtime_error("Exit left the dataset open");
}

// ---- The process: a home of its own, the started editor, one dataset of the large template ----

struct Setup {
    QString gameFile;
    QString editorFile;
};

void prepare(Setup& setup, App& app)
{
    // The large template's folder holds its pictures, so it stands in for the resources folder.
    platform::setResourcesFolder(QFileInfo(bench::largeTemplate()).absolutePath());
    app.Event_Open();
    editorConnection = session().editorDB->getHandle();
    bench::traceStatements(editorConnection);
    bench::traceNewConnections();

    datasets::NewDatasetInput input;
    input.name = QStringLiteral("Large");
    input.userName = QStringLiteral("Bench");
    input.email = QStringLiteral("bench@example.org");
    input.languageIndex = session().intSelectedLanguage;
    const int64_t id = datasets::createDataset(session(), input);
    setup.gameFile = QString::fromStdString(session().gameDB->getFilename());
    setup.editorFile = QString::fromStdString(session().editorDB->getFilename());
    session().gameDB.reset();
    session().intSelectedDataset = id;

    mainWindow* window = windows::mainWindow();
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        throw std::runtime_error("the start menu was not shown");
}

// Records the statements of one opening (the editor open and painted), then leaves it again.
std::vector<bench::RecordedStatement> recordOpening(Opening* times)
{
    std::vector<bench::RecordedStatement> statements;
    const Opening measured = openThroughDialog(&statements);
    if (times)
        *times = measured;
    exitEditor();
    return statements;
}

double replayMedian(const std::vector<bench::RecordedStatement>& statements, const Setup& setup, int runs)
{
    sqlite3* editorDatabase = nullptr;
    sqlite3_open_v2(setup.editorFile.toUtf8().constData(), &editorDatabase, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(editorDatabase, 5000);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(replay(statements, setup.gameFile, editorDatabase));
    sqlite3_close(editorDatabase);
    return bench::median(times);
}

// The same statements run by the sqlite3 command-line shell, as one process per opening (the editor
// database attached): the floor. Milliseconds.
double shellMedian(const std::vector<bench::RecordedStatement>& statements, const Setup& setup, int runs)
{
    QByteArray script = "ATTACH '" + setup.editorFile.toUtf8() + "' AS editorDatabase;\n";
    bool begun = false;
    for (const bench::RecordedStatement& statement : statements) {
        // One connection holds both files: a single transaction stands for the editor's two.
        if (statement.sql == "BEGIN" && std::exchange(begun, true))
            continue;
        bench::appendStatement(script, statement.sql);
    }
    script += "ROLLBACK;\n";
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(bench::runShell({ QStringLiteral("-batch"), setup.gameFile }, script));
    return bench::median(times);
}

int optionValue(const QStringList& args, const QString& name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    for (const char* variable : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        qunsetenv(variable);
    QDir(home.path()).mkpath("Documents");

    App app(argc, argv);
    const QStringList args = app.arguments();
    const bool coldChild = args.contains("--cold-child");
    const int coldRuns = std::max(0, optionValue(args, "--cold-runs", 5));
    const int warmRuns = std::max(1, optionValue(args, "--warm-runs", 20));
    try {
        Setup setup;
        prepare(setup, app);

        if (coldChild) {
            // One cold opening, and the statements it ran; the parent reads this line.
            Opening cold;
            const std::vector<bench::RecordedStatement> statements = recordOpening(&cold);
            std::printf("cold %.3f %.3f %.3f %zu\n", cold.opened, cold.painted, replayMedian(statements, setup, 21),
                statements.size());
            return 0;
        }

        std::vector<double> coldPainted, coldOpened, coldSql;
        for (int run = 0; run < coldRuns; ++run) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), { "--cold-child" });
            if (!child.waitForFinished(120000) || child.exitCode() != 0)
                throw std::runtime_error("a cold run failed: " + child.readAllStandardError().toStdString());
            const QStringList line
                = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (line.size() < 4 || line[0] != "cold")
                throw std::runtime_error("a cold run printed nothing");
            coldOpened.push_back(line[1].toDouble());
            coldPainted.push_back(line[2].toDouble());
            coldSql.push_back(line[3].toDouble());
        }

        // This process's own first opening is cold; the ones after it are warm.
        const std::vector<bench::RecordedStatement> statements = recordOpening(nullptr);
        if (args.contains("--list"))
            for (const bench::RecordedStatement& statement : statements)
                std::printf("%s: %s\n", onGame(statement) ? "game" : "editor", statement.sql.c_str());
        std::vector<double> warmOpened, warmPainted, sql;
        for (int run = 0; run < warmRuns; ++run) {
            Opening warm;
            recordOpening(&warm);
            warmOpened.push_back(warm.opened);
            warmPainted.push_back(warm.painted);
            sql.push_back(replayMedian(statements, setup, 3));
        }

        // What one paint of the open editor costs with nothing changed: the floor under every opening.
        openThroughDialog();
        std::vector<double> paints;
        for (int run = 0; run < 21; ++run) {
            QElapsedTimer timer;
            timer.start();
            QWidget* window = windows::mainWindow()->myContainer->window();
            QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
            window->render(&image);
            paints.push_back(bench::milliseconds(timer));
        }
        exitEditor();

        const double shell = shellMedian(statements, setup, 11);
        std::printf("statements per opening: %zu (%d on the game database)\n", statements.size(),
            static_cast<int>(std::count_if(statements.begin(), statements.end(), onGame)));
        std::printf("%-8s %12s %12s %12s\n", "opening", "filled ms", "painted ms", "SQLite ms");
        std::printf("%-8s %12.2f %12.2f %12.2f   (median of %d processes)\n", "cold", bench::median(coldOpened),
            bench::median(coldPainted), bench::median(coldSql), coldRuns);
        std::printf("%-8s %12.2f %12.2f %12.2f   (median of %d)\n", "warm", bench::median(warmOpened),
            bench::median(warmPainted), bench::median(sql), warmRuns);
        std::printf("one paint of the open editor alone, off the screen: %.2f ms (no opening shows in less)\n",
            bench::median(paints));
        const QString floor = QStringLiteral("the sqlite3 shell running its statements (median of 11)");
        if (coldRuns > 0)
            bench::reportGoal(QStringLiteral("cold opening until painted"), bench::median(coldPainted), floor,
                shell, bench::atMostTheShell);
        bench::reportGoal(QStringLiteral("warm opening until painted"), bench::median(warmPainted), floor, shell,
            bench::atMostTheShell);
        std::fprintf(stderr, "(checksum %lld)\n", static_cast<long long>(consumed));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_opening: %s\n", error.what());
        return 1;
    }
    return 0;
}
