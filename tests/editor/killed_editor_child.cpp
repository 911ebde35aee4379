// A helper program of the editor's kill tests (KilledEditor in editor_crash_test.cpp). It starts on the
// editor folder of the home it is given and opens the dataset it is given in the real editor, offscreen
// under the application object, as after Load; then, as its first argument says:
// - edits-and-dies writes unsaved edits into both databases and dies inside its transactions, with the
//   status killed_editor::reachedTheEnd;
// - edits-and-saves edits both databases and saves, round after round, saying on its output which
//   round the program has told the user was saved ("saved N"), and reporting each statement as a step
//   (support/child_steps.h), until it is killed;
// - edits-and-waits writes unsaved edits into both databases and runs the event loop, the termination
//   signals taken as the program takes them, until one ends it, and ends through the program's end;
//   edits-and-asks does so with Exit's question whether to save them on the screen (a real box, not
//   the message seam's), edits-and-asks-to-save with Save's. Each says killed_editor::waiting once it
//   waits.
// Anything it expects that does not hold ends it with status 1 and says what on its error output.
//
//   killed_editor_child edits-and-dies|edits-and-saves|edits-and-waits|edits-and-asks|edits-and-asks-to-save
//       <home folder> <dataset ID>
#include "killed_editor.h"
#include "support/child_steps.h"
#include "support/editor_controls.h"
#include "support/window_support.h"

#include "app/app.h"
#include "core/session/app_module.h"
#include "core/storage/dataset_store.h"
#include "core/session/language_module.h"
#include "core/session/platform.h"
#include "core/session/termination_signals.h"
#include "ui/pages/dataset_page.h"
#include "ui/editor/edit_container.h"
#include "ui/editor/open_editor.h"
#include "ui/pages/regions_page.h"

#include <QApplication>
#include <QByteArray>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <unistd.h>

using appModule::session;
using testing_support::controls;
using testing_support::valueOn;
using ui::Reply;

namespace {

// The messages and questions the seam found no fitting reply for.
QStringList seamProblems;

void require(bool holds, const QString& what)
{
    if (!holds)
        throw std::runtime_error(what.toStdString());
}

void requireNoSeamProblem()
{
    require(seamProblems.isEmpty(), QStringLiteral("message seam: ") + seamProblems.join(QStringLiteral("; ")));
}

// The dataset open in the editor, as after Load.
editContainer* openDataset(const QByteArray& home, int64_t id)
{
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    testing_support::runOpenStep();
    session().intSelectedDataset = id;
    datasets::connectGameDatabase(session(), id);
    editContainer* editor = datasets::openEditor();
    require(editor != nullptr, QStringLiteral("the editor did not open"));
    return editor;
}

// Unsaved edits in both databases: a region name in the game database, the dataset's name in the editor's.
void editUnsaved(editContainer* editor)
{
    const int64_t id = session().intSelectedDataset;
    editor->markChanged();
    controls(editor).tabEdit()->setCurrentIndex(1);
    controls(editor).txtRegionEdit(0)->setText("Unsaved Region");
    editor->regionsPage().saveRegion(0);
    controls(editor).txtDatabaseDetails(0)->setText("Unsaved Name");
    editor->datasetPage().txtDatabaseDetails_LostFocus(0);
    requireNoSeamProblem();
    const QString region = valueOn(*session().gameDB, killed_editor::regionQuery).toString();
    require(region == "Unsaved Region", "the game database holds the region name " + region);
    const QString name
        = valueOn(*session().editorDB, killed_editor::datasetNameQuery, { QVariant::fromValue(id) }).toString();
    require(name == "Unsaved Name", "the editor database holds the dataset name " + name);
}

[[noreturn]] void editAndDie(editContainer* editor)
{
    editUnsaved(editor);
    _exit(killed_editor::reachedTheEnd);
}

// Runs the event loop until a termination signal ends it, with the question of `asking` (Exit or Save)
// on the screen, if any, and returns its status.
int editAndWait(editContainer* editor, QPushButton* asking)
{
    editUnsaved(editor);
    // From here on every box shows and waits for the user, as in the program.
    ui::answers().turnOff();
    if (asking)
        QTimer::singleShot(0, asking, &QPushButton::click);
    QTimer waitingYet;
    QObject::connect(&waitingYet, &QTimer::timeout, [&] {
        if (asking && !QApplication::activeModalWidget())
            return;
        waitingYet.stop();
        std::printf("%s\n", killed_editor::waiting);
        std::fflush(stdout);
    });
    waitingYet.start(10);
    return QApplication::exec();
}

[[noreturn]] void editAndSaveUntilKilled(editContainer* editor)
{
    testing_support::reportStatementsAsSteps();
    for (int round = 1;; ++round) {
        const QString name = QStringLiteral("Round %1").arg(round);
        editor->markChanged();
        controls(editor).txtRegionEdit(0)->setText(name);
        editor->regionsPage().saveRegion(0);
        controls(editor).txtDatabaseDetails(0)->setText(name);
        editor->datasetPage().txtDatabaseDetails_LostFocus(0);
        const QStringList shown = testing_support::withReplies({ Reply::Yes, Reply::Ok },
            [&] { controls(editor).cmdSave()->click(); });
        requireNoSeamProblem();
        require(shown.size() == 2 && shown.last() == languageModule::localText_ChangesSaved(),
            "Save showed: " + shown.join(QStringLiteral(" | ")));
        std::printf("saved %d\n", round);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Its runtime folder is the parent's (XDG_RUNTIME_DIR), gone with the parent: a killed child leaves none.
    App app(argc, argv);
    platform::quitOnTerminationSignals();
    const auto mode = [&](const char* name) { return argc == 4 && std::strcmp(argv[1], name) == 0; };
    if (!mode(killed_editor::editsAndDies) && !mode(killed_editor::editsAndSaves) && !mode(killed_editor::editsAndWaits)
        && !mode(killed_editor::editsAndAsks) && !mode(killed_editor::editsAndAsksToSave)) {
        std::fprintf(stderr, "usage: killed_editor_child %s|%s|%s|%s|%s <home folder> <dataset ID>\n",
            killed_editor::editsAndDies, killed_editor::editsAndSaves, killed_editor::editsAndWaits,
            killed_editor::editsAndAsks, killed_editor::editsAndAsksToSave);
        return 2;
    }
    platform::setResourcesFolder(QStringLiteral(QUILLORY_RESOURCES_DIR));
    // Messages and questions take the replies queued for them; no box waits for a click.
    ui::answers().turnOn([](const QString& problem) { seamProblems << problem; });
    try {
        editContainer* editor = openDataset(argv[2], QByteArray(argv[3]).toLongLong());
        if (mode(killed_editor::editsAndDies))
            editAndDie(editor);
        if (mode(killed_editor::editsAndWaits))
            return app.end(editAndWait(editor, nullptr));
        if (mode(killed_editor::editsAndAsks))
            return app.end(editAndWait(editor, controls(editor).cmdExit()));
        if (mode(killed_editor::editsAndAsksToSave))
            return app.end(editAndWait(editor, controls(editor).cmdSave()));
        editAndSaveUntilKilled(editor);
    } catch (const std::exception& error) {
        // The parent shows this with the status.
        std::fprintf(stderr, "killed_editor_child: %s\n", error.what());
        return 1;
    }
}
