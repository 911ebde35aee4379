// The program killed while a dataset is open with unsaved edits: both database files stay intact
// and hold the last saved state. The child is this test program run again with a filter and an
// environment variable that points it at the parent's home folder.
#include "editor_fixture.h"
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
#include <QTabWidget>
#include <QTest>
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

class KilledEditor : public OpenEditor { };

} // namespace

// Runs only as the child: opens the dataset, writes unsaved edits into both databases and dies.
TEST(KilledEditorChild, EditsAndDies)
{
    const QByteArray home = qgetenv(childHomeVariable);
    if (home.isEmpty())
        GTEST_SKIP() << "runs only as the child of KilledEditor";
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    testing_support::resetAppState();
    testing_support::runOpenStep();
    const int64_t id = qgetenv(childDatasetVariable).toLongLong();
    session().intSelectedDataset = id;
    datasets::connectGameDatabase(session(), id);
    editContainer* editor = datasets::openEditor();
    ASSERT_NE(editor, nullptr);

    editor->markChanged();
    controls(editor).tabEdit()->setCurrentIndex(1);
    controls(editor).txtRegionEdit(0)->setText("Unsaved Region");
    editor->regionsPage().saveRegion(0);
    controls(editor).txtDatabaseDetails(0)->setText("Unsaved Name");
    editor->datasetPage().txtDatabaseDetails_LostFocus(0);
    ASSERT_EQ(valueOn(*session().gameDB,
                  "SELECT regionName FROM tblLanguageRegions WHERE regionID = 0 AND languageCode = 'EN'"),
        "Unsaved Region");
    ASSERT_EQ(
        valueOn(*session().editorDB, "SELECT datasetName FROM tblDatasets WHERE ID = ?", { QVariant::fromValue(id) }),
        "Unsaved Name");
    _exit(childReachedTheEnd);
}

TEST_F(KilledEditor, LeavesBothFilesIntactWithTheLastSavedState)
{
    // Saved state: one edit saved through the editor, then the editor left.
    controls(editor).tabEdit()->setCurrentIndex(1);
    typeAndLeave(controls(editor).txtRegionEdit(0), "Saved Region", controls(editor).txtRegionEdit(1));
    withReplies({ Reply::Yes, Reply::Ok }, [&] { QTest::mouseClick(controls(editor).cmdExit(), Qt::LeftButton); });
    ASSERT_FALSE(session().gameDB);
    const QString game = gameFile();
    const QString editorDatabase = editorFile();
    testing_support::resetAppState();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childHomeVariable, home->path());
    environment.insert(childDatasetVariable, QString::number(datasetID));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), { "--gtest_filter=KilledEditorChild.EditsAndDies" });
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), childReachedTheEnd) << child.readAll().toStdString();

    // The child died inside its transactions: the game database's journal is still there.
    EXPECT_TRUE(QFileInfo::exists(game + "-journal"));
    EXPECT_TRUE(QFileInfo::exists(editorDatabase + "-journal"));
    EXPECT_EQ(integrity(game), "ok");
    EXPECT_EQ(integrity(editorDatabase), "ok");
    EXPECT_EQ(committedValue(game, "SELECT regionName FROM tblLanguageRegions WHERE regionID = 0 AND languageCode = 'EN'"),
        "Saved Region");
    EXPECT_EQ(committedValue(editorDatabase, "SELECT datasetName FROM tblDatasets WHERE ID = ?",
                  { QVariant::fromValue(datasetID) }),
        "My League");

    // And the dataset opens again in the editor.
    testing_support::runOpenStep();
    reopen();
    EXPECT_EQ(controls(editor).txtDatabaseDetails(0)->text(), "My League");
    EXPECT_EQ(controls(editor).lstRegions()->item(0)->text(), "Saved Region");
}
