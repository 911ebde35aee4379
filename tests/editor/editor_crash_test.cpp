// The program killed while a dataset is open with unsaved edits, or at random steps while it edits
// and saves: both database files stay intact and hold the last saved state. The child is this test
// program run again with a filter and an environment variable that points it at the parent's home
// folder.
#include "editor_fixture.h"
#include "support/child_steps.h"
#include "app/main_window.h"
#include "core/app_module.h"
#include "core/dataset_store.h"
#include "core/language_module.h"
#include "ui/edit_container.h"
#include "ui/open_editor.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

using appModule::session;

using namespace editor_tests;

namespace {

constexpr char childHomeVariable[] = "QUILLORY_EDITOR_CRASH_HOME";
constexpr char childDatasetVariable[] = "QUILLORY_EDITOR_CRASH_DATASET";
constexpr int childReachedTheEnd = 42;

QString integrity(const QString& file)
{
    return committedValue(file, "PRAGMA integrity_check").toString();
}

constexpr char regionQuery[] = "SELECT regionName FROM tblLanguageRegions WHERE regionID = 0 AND languageCode = 'EN'";
constexpr char datasetNameQuery[] = "SELECT datasetName FROM tblDatasets WHERE ID = ?";

class KilledEditor : public OpenEditor {
protected:
    // The editor left with its edits saved (Exit asks only when there are some), and the state reset
    // as in a new process.
    void leaveEditor()
    {
        const auto exit = [&] { QTest::mouseClick(controls(editor).cmdExit(), Qt::LeftButton); };
        if (session().isChanged)
            withReplies({ Reply::Yes, Reply::Ok }, exit);
        else
            exit();
        ASSERT_FALSE(session().gameDB);
        testing_support::resetAppState();
    }

    // This program again, running only `childTest` on this test's home folder and dataset.
    void startChild(QProcess& child, const char* childTest)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(childHomeVariable, home->path());
        environment.insert(childDatasetVariable, QString::number(datasetID));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=") + childTest });
        ASSERT_TRUE(child.waitForStarted(60000));
    }
};

// The child's side: the dataset of the parent open in the editor, as after Load.
editContainer* openParentsDataset()
{
    const QByteArray home = qgetenv(childHomeVariable);
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    testing_support::resetAppState();
    testing_support::runOpenStep();
    const int64_t id = qgetenv(childDatasetVariable).toLongLong();
    session().intSelectedDataset = id;
    datasets::connectGameDatabase(session(), id);
    return datasets::openEditor();
}

} // namespace

// Runs only as the child: opens the dataset, writes unsaved edits into both databases and dies.
TEST(KilledEditorChild, EditsAndDies)
{
    if (qEnvironmentVariableIsEmpty(childHomeVariable))
        GTEST_SKIP() << "runs only as the child of KilledEditor";
    editContainer* editor = openParentsDataset();
    ASSERT_NE(editor, nullptr);
    const int64_t id = session().intSelectedDataset;

    editor->markChanged();
    controls(editor).tabEdit()->setCurrentIndex(1);
    controls(editor).txtRegionEdit(0)->setText("Unsaved Region");
    editor->regionsPage().saveRegion(0);
    controls(editor).txtDatabaseDetails(0)->setText("Unsaved Name");
    editor->datasetPage().txtDatabaseDetails_LostFocus(0);
    ASSERT_EQ(valueOn(*session().gameDB, regionQuery), "Unsaved Region");
    ASSERT_EQ(valueOn(*session().editorDB, datasetNameQuery, { QVariant::fromValue(id) }), "Unsaved Name");
    _exit(childReachedTheEnd);
}

// Runs only as the child: edits both databases and saves, round after round, saying on its output
// which round the program has told the user was saved, and reporting each statement as a step,
// until it is killed.
TEST(KilledEditorChild, EditsAndSavesUntilKilled)
{
    if (qEnvironmentVariableIsEmpty(childHomeVariable))
        GTEST_SKIP() << "runs only as the child of KilledEditor";
    editContainer* editor = openParentsDataset();
    ASSERT_NE(editor, nullptr);
    testing_support::reportStatementsAsSteps();
    for (int round = 1;; ++round) {
        const QString name = QStringLiteral("Round %1").arg(round);
        editor->markChanged();
        controls(editor).txtRegionEdit(0)->setText(name);
        editor->regionsPage().saveRegion(0);
        controls(editor).txtDatabaseDetails(0)->setText(name);
        editor->datasetPage().txtDatabaseDetails_LostFocus(0);
        const QStringList shown = withReplies({ Reply::Yes, Reply::Ok }, [&] { controls(editor).cmdSave()->click(); });
        ASSERT_EQ(shown.size(), 2);
        ASSERT_EQ(shown.last(), languageModule::localText_ChangesSaved());
        std::printf("saved %d\n", round);
        std::fflush(stdout);
    }
}

TEST_F(KilledEditor, LeavesBothFilesIntactWithTheLastSavedState)
{
    // Saved state: one edit saved through the editor, then the editor left.
    controls(editor).tabEdit()->setCurrentIndex(1);
    typeAndLeave(controls(editor).txtRegionEdit(0), "Saved Region", controls(editor).txtRegionEdit(1));
    const QString game = gameFile();
    const QString editorDatabase = editorFile();
    leaveEditor();

    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    startChild(child, "KilledEditorChild.EditsAndDies");
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), childReachedTheEnd) << child.readAll().toStdString();

    // The child died inside its transactions: the game database's journal is still there.
    EXPECT_TRUE(QFileInfo::exists(game + "-journal"));
    EXPECT_TRUE(QFileInfo::exists(editorDatabase + "-journal"));
    EXPECT_EQ(integrity(game), "ok");
    EXPECT_EQ(integrity(editorDatabase), "ok");
    EXPECT_EQ(committedValue(game, regionQuery), "Saved Region");
    EXPECT_EQ(committedValue(editorDatabase, datasetNameQuery, { QVariant::fromValue(datasetID) }), "My League");

    // And the dataset opens again in the editor.
    testing_support::runOpenStep();
    reopen();
    EXPECT_EQ(controls(editor).txtDatabaseDetails(0)->text(), "My League");
    EXPECT_EQ(controls(editor).lstRegions()->item(0)->text(), "Saved Region");
}

// kill -9 at random steps while the editor edits and saves, again and again: each time both files
// are intact, and each holds the round last reported saved or the one being saved when it died.
TEST_F(KilledEditor, AtRandomStepsWhileSavingLosesNothingSaved)
{
    const QString game = gameFile();
    const QString editorDatabase = editorFile();
    leaveEditor();
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    SCOPED_TRACE("random seed " + std::to_string(seed));

    // What each file held after the trial before: the template's name and the dataset's own at first.
    int lastInGame = 0;
    int lastInEditor = 0;
    // A round of two edits and a save runs about 8 statements: the kills fall anywhere in the child's
    // first three rounds.
    constexpr int stepsToChooseFrom = 24;
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        QProcess child;
        startChild(child, "KilledEditorChild.EditsAndSavesUntilKilled");
        const std::optional<QByteArray> output
            = testing_support::killAfterSteps(child, static_cast<int>(random.bounded(1, stepsToChooseFrom + 1)));
        ASSERT_TRUE(output);

        int acknowledged = 0;
        for (const QByteArray& line : output->split('\n'))
            if (line.startsWith("saved "))
                acknowledged = line.mid(6).toInt();
        ASSERT_EQ(integrity(game), "ok");
        ASSERT_EQ(integrity(editorDatabase), "ok");
        // Each child starts from round 1 again: what it saved replaces what the one before saved.
        const auto round = [&](const QVariant& stored) {
            const QString text = stored.toString();
            return text.startsWith("Round ") ? text.mid(6).toInt() : 0;
        };
        const int inGame = round(committedValue(game, regionQuery));
        const int inEditor = round(committedValue(editorDatabase, datasetNameQuery, { QVariant::fromValue(datasetID) }));
        if (acknowledged == 0) {
            // Killed before its first save was reported: the last trial's state, or this child's round 1.
            EXPECT_TRUE(inGame == lastInGame || inGame == 1) << inGame;
            EXPECT_TRUE(inEditor == lastInEditor || inEditor == 1) << inEditor;
        } else {
            EXPECT_TRUE(inGame == acknowledged || inGame == acknowledged + 1) << inGame << " after " << acknowledged;
            EXPECT_TRUE(inEditor == acknowledged || inEditor == acknowledged + 1)
                << inEditor << " after " << acknowledged;
        }
        lastInGame = inGame;
        lastInEditor = inEditor;
    }

    // The dataset opens again in the editor, showing what was stored.
    testing_support::runOpenStep();
    reopen();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(controls(editor).lstRegions()->item(0)->text(), committedValue(game, regionQuery).toString());
}
