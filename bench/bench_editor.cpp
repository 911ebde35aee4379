/*
 * Sets up and drives the editor for the window benchmarks. EditorHome gives the process an
 * offscreen platform and a temporary home, and must exist before the application. prepareEditor
 * then opens the application, sets up statement tracing, creates one dataset and shows the start
 * menu. openThroughDialog and exitEditor open and leave that dataset, timing from the OK click
 * until an editContainer paints. Every timing waits in untilPainted, which watches all paint
 * events through an application-wide filter; settle runs first so that an earlier pending paint is
 * not mistaken for the measured one.
 */
#include "bench_editor.h"

#include "app/app.h"
#include "app/main_window.h"
#include "core/session/app_module.h"
#include "core/storage/dataset_store.h"
#include "core/session/platform.h"
#include "ui/editor/edit_container.h"
#include "ui/dialogs/load_dataset_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QListWidget>
#include <QStringListModel>
#include <QPushButton>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <functional>
#include <stdexcept>
#include <utility>

using appModule::session;

namespace bench {

namespace {

// Notes the first paint of a widget that `paints` names.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(std::function<bool(QWidget*)> paints)
        : paints(std::move(paints))
    {
        // The filter is installed on the application so it sees every widget's events; the
        // destructor removes it, so a watch only observes within its scope.
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && paints(static_cast<QWidget*>(watched)))
            painted = true;
        // Returning false lets every event through unchanged; the watch only observes.
        return false;
    }

private:
    std::function<bool(QWidget*)> paints;
};

double untilPainted(const std::function<bool(QWidget*)>& paints, const QElapsedTimer& clock)
{
    PaintWatch watch(paints);
    while (!watch.painted) {
        // The minute is measured on the caller's clock, so time spent before this call counts
        // towards it.
        if (clock.elapsed() > 60000)
            throw std::runtime_error("nothing was painted within a minute");
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // The reading comes from the caller's clock, so the result includes whatever ran between
    // clock.start() and the wait.
    return milliseconds(clock);
}

} // namespace

EditorHome::EditorHome()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("HOME", QFile::encodeName(home.path()));
    // With these unset, the XDG locations fall back to folders under the temporary HOME.
    for (const char* variable : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        qunsetenv(variable);
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
}

Dataset prepareEditor(App& app)
{
    // The large template's folder holds its pictures, so it stands in for the resources folder.
    platform::setResourcesFolder(QFileInfo(largeTemplate()).absolutePath());
    app.Event_Open();
    Dataset dataset;
    dataset.editorConnection = session().editorDB->getHandle();
    traceStatements(dataset.editorConnection);
    traceNewConnections();

    datasets::NewDatasetInput input;
    input.name = QStringLiteral("Large");
    input.userName = QStringLiteral("Bench");
    input.email = QStringLiteral("bench@example.org");
    input.languageIndex = session().intSelectedLanguage;
    const int64_t id = datasets::createDataset(session(), input);
    dataset.gameFile = QString::fromStdString(session().gameDB->getFilename());
    dataset.editorFile = QString::fromStdString(session().editorDB->getFilename());
    // Closes the game database that creation left open, matching the state that exitEditor checks
    // for after each Exit.
    session().gameDB.reset();
    session().intSelectedDataset = id;

    mainWindow* window = windows::mainWindow();
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        throw std::runtime_error("the start menu was not shown");
    return dataset;
}

double openThroughDialog(std::vector<RecordedStatement>* statements)
{
    loadDatasetWindow* dialog = windows::loadDatasetWindow();
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog))
        throw std::runtime_error("the load-dataset dialog was not shown");
    dialog->lstDatasets->setCurrentRow(0);
    if (!dialog->cmdOK->isEnabled())
        throw std::runtime_error("the dataset cannot be chosen");
    // Pending events and paints are delivered before recording and timing start, so they count
    // towards neither.
    settle();
    recordStatements(statements);
    QElapsedTimer clock;
    clock.start();
    dialog->cmdOK->click();
    // The editor's own paint, not the start menu's below the closing dialog.
    const double ms = untilPainted([](QWidget* widget) { return qobject_cast<editContainer*>(widget) != nullptr; },
        clock);
    // Recording stops once the paint is seen; statements run after this point are not collected.
    recordStatements(nullptr);
    if (!windows::mainWindow()->myContainer)
        throw std::runtime_error("the editor did not open");
    return ms;
}

void exitEditor()
{
    windows::mainWindow()->myContainer->cmdExit_Action();
    // Deferred deletions are delivered immediately, before the remaining events are processed and
    // the check is made.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    if (session().gameDB)
        throw std::runtime_error("Exit left the dataset open");
}

void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

double untilPainted(QWidget* window, const QElapsedTimer& clock)
{
    // Matches any widget whose top-level window is `window`, so the paint of any child counts.
    return untilPainted([window](QWidget* widget) { return widget->window() == window; }, clock);
}

BareList::BareList()
    : model(std::make_unique<QStringListModel>())
    , list(std::make_unique<QListView>())
{
    list->setModel(model.get());
    list->setUniformItemSizes(true);
    list->setObjectName(QStringLiteral("bareList"));
    list->resize(800, 600);
    list->show();
    if (!QTest::qWaitForWindowExposed(list.get()))
        throw std::runtime_error("the bare list was not shown");
    // The start menu stays the active window, as it is while the user chooses.
    QWidget* menu = windows::mainWindow();
    // Showing the list can take activation, so the start menu is made active again before any
    // measurement.
    menu->activateWindow();
    if (!QTest::qWaitForWindowActive(menu))
        throw std::runtime_error("the start menu could not be made active again");
    settle();
}

BareList::~BareList() = default;

double BareList::show(const QStringList& rows, const QElapsedTimer& clock)
{
    // Replaces every row at once; the wait then ends at the list window's first paint after the
    // change.
    model->setStringList(rows);
    return untilPainted(list.get(), clock);
}

} // namespace bench
