// The program killed while a dataset is open with unsaved edits, or at random steps while it edits
// and saves: both database files stay intact and hold the last saved state; ended by a termination
// signal with unsaved edits, it drops them as a kill does, through its own end and without asking. The
// program killed is killed_editor_child, a helper program on this test's home folder and dataset.
#include "editor_fixture.h"
#include "killed_editor.h"
#include "support/child_steps.h"
#include "app/main_window.h"
#include "core/session/app_module.h"
#include "ui/editor/edit_container.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

using appModule::session;
using killed_editor::datasetNameQuery;
using killed_editor::regionQuery;

using namespace editor_tests;

namespace {

QString integrity(const QString& file)
{
    return committedValue(file, "PRAGMA integrity_check").toString();
}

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

    // The helper program, doing `what` on this test's home folder and dataset. It takes this program's
    // runtime folder, which goes with it: a killed child leaves none behind.
    void startChild(QProcess& child, const char* what)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(QUILLORY_KILLED_EDITOR_CHILD), { what, home->path(), QString::number(datasetID) });
        ASSERT_TRUE(child.waitForStarted(60000));
    }
};

} // namespace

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
    startChild(child, killed_editor::editsAndDies);
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), killed_editor::reachedTheEnd) << child.readAll().toStdString();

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
        startChild(child, killed_editor::editsAndSaves);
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

class SignalledEditor : public KilledEditor, public ::testing::WithParamInterface<const char*> { };

// SIGTERM, as a logout or a shutdown sends it, with unsaved edits in both databases, the editor idle or
// asking whether to save them (on Exit or on Save): the program ends through its own end, with the
// status a shell shows for the signal, the question counts as dismissed and holds nothing up, and the
// edits are rolled back, not committed nor left to a journal.
TEST_P(SignalledEditor, EndsWithoutSavingOrAsking)
{
    const QString game = gameFile();
    const QString editorDatabase = editorFile();
    const QVariant region = committedValue(game, regionQuery);
    leaveEditor();

    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    startChild(child, GetParam());
    QByteArray output;
    while (!output.contains(killed_editor::waiting) && child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(1000);
        output += child.readAll();
    }
    ASSERT_TRUE(output.contains(killed_editor::waiting)) << output.toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), SIGTERM), 0);
    ASSERT_TRUE(child.waitForFinished(60000)) << "the program did not end";
    output += child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 128 + SIGTERM) << output.toStdString();

    EXPECT_FALSE(QFileInfo::exists(game + "-journal"));
    EXPECT_FALSE(QFileInfo::exists(editorDatabase + "-journal"));
    EXPECT_EQ(committedValue(game, regionQuery), region);
    EXPECT_EQ(committedValue(editorDatabase, datasetNameQuery, { QVariant::fromValue(datasetID) }), "My League");
}

INSTANTIATE_TEST_SUITE_P(Editor, SignalledEditor,
    ::testing::Values(killed_editor::editsAndWaits, killed_editor::editsAndAsks, killed_editor::editsAndAsksToSave),
    testing_support::CaseNames());
