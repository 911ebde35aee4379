// Opening a dataset of the large template as the user does: the load-dataset dialog's OK, until the
// editor is filled and shown over the start menu and has painted. Cold is the first opening in the
// process (each measured in a process of its own), warm every later one. Each is set against the same
// SQL statements, recorded while the editor opened, run through SQLite directly in the same process.
//
//   bench_opening [--cold-runs N] [--warm-runs N]
//
// The goal: warm at most 3 times the statements, cold at most 5 times.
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
#include <QStandardPaths>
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

struct Statement {
    bool onGame;
    std::string sql;
};

std::vector<Statement>* recording = nullptr;
sqlite3* editorConnection = nullptr;

int recordStatement(unsigned type, void*, void* prepared, void* text)
{
    const char* sql = static_cast<const char*>(text);
    // Trigger programs report themselves as comments; they run inside their statement.
    if (type != SQLITE_TRACE_STMT || !recording || !sql || std::string_view(sql).starts_with("--"))
        return 0;
    auto* statement = static_cast<sqlite3_stmt*>(prepared);
    char* expanded = sqlite3_expanded_sql(statement);
    recording->push_back({ sqlite3_db_handle(statement) != editorConnection, expanded ? expanded : sql });
    sqlite3_free(expanded);
    return 0;
}

int traceConnection(sqlite3* db, const char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, recordStatement, nullptr);
    return SQLITE_OK;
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
double replay(const std::vector<Statement>& statements, const QString& gameFile, sqlite3* editorDatabase)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3* game = nullptr;
    sqlite3_open_v2(gameFile.toUtf8().constData(), &game, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(game, 5000);
    for (const Statement& statement : statements)
        runStatement(statement.onGame ? game : editorDatabase, statement.sql);
    const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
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

// OK pressed, until the editor has painted.
Opening pressOK(loadDatasetWindow* dialog)
{
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    Opening times;
    QElapsedTimer timer;
    timer.start();
    if (recording)
        recording->clear();
    dialog->cmdOK->click();
    times.opened = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    while (!watch.painted && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    times.painted = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    qApp->removeEventFilter(&watch);
    if (!watch.painted || !windows::mainWindow()->myContainer)
        throw std::runtime_error("the editor did not open");
    return times;
}

// The openings by kind, for a profiler: valgrind --tool=callgrind --toggle-collect='*warmOpening*'.
[[gnu::noinline]] Opening coldOpening(loadDatasetWindow* dialog)
{
    return pressOK(dialog);
}
[[gnu::noinline]] Opening warmOpening(loadDatasetWindow* dialog)
{
    return pressOK(dialog);
}

bool openedBefore = false;

Opening openThroughDialog()
{
    loadDatasetWindow* dialog = windows::loadDatasetWindow();
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog))
        throw std::runtime_error("the load-dataset dialog was not shown");
    dialog->lstDatasets->setCurrentRow(0);
    if (!dialog->cmdOK->isEnabled())
        throw std::runtime_error("the dataset cannot be chosen");
    return std::exchange(openedBefore, true) ? warmOpening(dialog) : coldOpening(dialog);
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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// ---- The process: a home of its own, the started editor, one dataset of the large template ----

struct Setup {
    QString gameFile;
    QString editorFile;
};

void prepare(Setup& setup, App& app)
{
    const QString largeTemplate = QStringLiteral(QUILLORY_LARGE_TEMPLATE);
    if (!QFileInfo::exists(largeTemplate))
        throw std::runtime_error("build the target quillory_large_template first: " + largeTemplate.toStdString()
            + " is missing");
    // The large template's folder holds its pictures, so it stands in for the resources folder.
    platform::setResourcesFolder(QFileInfo(largeTemplate).absolutePath());
    app.Event_Open();
    editorConnection = session().editorDB->getHandle();
    sqlite3_trace_v2(editorConnection, SQLITE_TRACE_STMT, recordStatement, nullptr);
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceConnection));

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
std::vector<Statement> recordOpening(Opening* times)
{
    std::vector<Statement> statements;
    recording = &statements;
    const Opening measured = openThroughDialog();
    recording = nullptr;
    if (times)
        *times = measured;
    exitEditor();
    return statements;
}

double replayMedian(const std::vector<Statement>& statements, const Setup& setup, int runs)
{
    sqlite3* editorDatabase = nullptr;
    sqlite3_open_v2(setup.editorFile.toUtf8().constData(), &editorDatabase, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(editorDatabase, 5000);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(replay(statements, setup.gameFile, editorDatabase));
    sqlite3_close(editorDatabase);
    return median(times);
}

// The same statements run by the sqlite3 command-line shell, as one process per opening (the editor
// database attached), for comparison with the shell. Milliseconds; 0 without the shell.
double shellMedian(const std::vector<Statement>& statements, const Setup& setup, int runs)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        return 0;
    QByteArray script = "ATTACH '" + setup.editorFile.toUtf8() + "' AS editorDatabase;\n";
    bool begun = false;
    for (const Statement& statement : statements) {
        // One connection holds both files: a single transaction stands for the editor's two.
        if (statement.sql == "BEGIN" && std::exchange(begun, true))
            continue;
        script += QByteArray::fromStdString(statement.sql) + (statement.sql.ends_with(';') ? "\n" : ";\n");
    }
    script += "ROLLBACK;\n";
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        process.start(shell, { QStringLiteral("-batch"), setup.gameFile });
        process.write(script);
        process.closeWriteChannel();
        process.waitForFinished(30000);
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        process.readAll();
    }
    return median(times);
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
            const std::vector<Statement> statements = recordOpening(&cold);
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
        const std::vector<Statement> statements = recordOpening(nullptr);
        if (args.contains("--list"))
            for (const Statement& statement : statements)
                std::printf("%s: %s\n", statement.onGame ? "game" : "editor", statement.sql.c_str());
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
            paints.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
        exitEditor();

        const double statementsMs = median(sql);
        const double coldStatementsMs = median(coldSql);
        std::printf("statements per opening: %zu (%d on the game database)\n", statements.size(),
            static_cast<int>(std::count_if(statements.begin(), statements.end(), [](const Statement& s) { return s.onGame; })));
        std::printf("%-8s %12s %12s %12s %8s\n", "opening", "filled ms", "painted ms", "SQL ms", "ratio");
        std::printf("%-8s %12.2f %12.2f %12.2f %7.2fx   (median of %d processes)\n", "cold", median(coldOpened),
            median(coldPainted), coldStatementsMs, median(coldPainted) / coldStatementsMs, coldRuns);
        std::printf("%-8s %12.2f %12.2f %12.2f %7.2fx   (median of %d)\n", "warm", median(warmOpened),
            median(warmPainted), statementsMs, median(warmPainted) / statementsMs, warmRuns);
        std::printf("one paint of the open editor alone, off the screen: %.2f ms (no opening shows in less)\n", median(paints));
        std::printf("goal: warm <= 3x, cold <= 5x\n");
        if (const double shell = shellMedian(statements, setup, 11); shell > 0)
            std::printf("the sqlite3 shell runs the statements in %.2f ms: warm %.2fx, cold %.2fx of it\n", shell,
                median(warmPainted) / shell, median(coldPainted) / shell);
        std::fprintf(stderr, "(checksum %lld)\n", static_cast<long long>(consumed));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_opening: %s\n", error.what());
        return 1;
    }
    return 0;
}
