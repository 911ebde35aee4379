// Opening a dataset into the editor over the start menu, and every way it can fail.
#include "dataset_window_fixture.h"

#include "app/main_window.h"
#include "core/session/app_module.h"
#include "core/storage/dataset_store.h"
#include "ui/editor/edit_container.h"
#include "ui/editor/open_editor.h"

#include <QDir>
#include <QFileInfo>
#include <SQLiteCpp/Database.h>
#include <cerrno>
#include <cstring>
#include <functional>

using appModule::session;

using namespace datasetTests;

// Adds nothing to DatasetWindowFixture and only gives these opening tests a suite of their own.
class DatasetOpening : public DatasetWindowFixture {};

TEST_F(DatasetOpening, ADatasetThatCannotBeWrittenIsRefusedBeforeTheEditorOpens)
{
    const int64_t id = datasets::createDataset(session(), someInput(), moment);
    const QString game = QString::fromStdString(session().gameDB->getFilename());
    // The creation leaves the new dataset connected; closing it here makes openDataset open the
    // file itself, which is the step whose refusals are tested.
    session().gameDB.reset();

    // Each attempt must throw, and the message must name the path and the expected reason. Whether
    // it throws or not, the session must end with no game connection, no editor transaction, no
    // editor container and the start menu usable again.
    const auto expectRefused = [&](const std::function<void()>& open, const QString& named, const QString& saying) {
        try {
            open();
            ADD_FAILURE() << "opened for editing";
        } catch (const std::exception& error) {
            EXPECT_TRUE(QString(error.what()).contains(named)) << error.what();
            EXPECT_TRUE(QString(error.what()).contains(saying)) << error.what();
            // Both sides are compared so the read-only wording appears only where it is the
            // reason: for EIO or EMFILE the expected text lacks "read-only", so the message must
            // lack it too.
            EXPECT_EQ(QString(error.what()).contains("read-only"), saying.contains("read-only")) << error.what();
        }
        EXPECT_FALSE(session().gameDB);
        EXPECT_FALSE(inTransaction(false));
        EXPECT_FALSE(windows::mainWindow()->myContainer);
        EXPECT_TRUE(startMenuEntriesEnabled());
    };

    // SQLite opens for reading a file it fails to open for writing: the file may be written, so the
    // failure is named, with the system's reason.
    for (const int error : { EIO, EMFILE }) {
        SCOPED_TRACE(error);
        // The match is on the file's name, so it also catches every name SQLite opens that
        // contains it, such as the file's journal.
        const FailingFileCalls failingOpen(FailingFileCalls::WriteOpens, QFileInfo(game).fileName(), error);
        expectRefused([&] { datasets::openDataset(id); }, game,
            "could not be opened for writing, although the file itself may be written: "
                + QString::fromLocal8Bit(std::strerror(error)));
    }

    // The file, then the folder, by their modes for an ordinary user.
    const QString folder = editorFolder();
    testing_support::makeReachable(folder, home->path());
    struct Case {
        const char* what;
        bool folderWritable, fileWritable;
        QString named;
        const char* saying;
    };
    // Each case makes exactly one of the two unwritable: the file case expects the game file's
    // path with "is read-only", the folder case the folder's path with its own wording.
    for (const Case& c : { Case { "file", true, false, game, "is read-only" },
             Case { "folder", false, true, folder, "cannot write to the editor folder" } }) {
        SCOPED_TRACE(c.what);
        testing_support::setModeForEveryone(folder, c.folderWritable);
        testing_support::setModeForEveryone(game, c.fileWritable);
        // The mode checks only mean something for a user without root's rights; where the switch
        // is impossible the test is skipped.
        testing_support::AsOrdinaryUser ordinary;
        if (!ordinary.active())
            GTEST_SKIP() << "cannot run as an ordinary user";
        expectRefused([&] { datasets::openDataset(id); }, c.named, c.saying);
    }
    // Gives the folder its write mode back once both cases have run.
    testing_support::setModeForEveryone(folder, true);
}

TEST_F(DatasetOpening, AReadThatFailsWhileTheEditorIsFilledNamesTheDatabaseItFailedOn)
{
    const int64_t id = datasets::createDataset(session(), someInput(), moment);
    session().gameDB.reset();
    // The path is built from the row's stored name, so it is the file openEditor will read.
    const QString game = QDir(editorFolder()).filePath(datasetColumn(id, "datasetDatabaseFile"));
    const QString editorDatabase = QDir(editorFolder()).filePath("editor_database.db");
    // Each database fails in turn while the other reads normally, and the message must name only
    // the one that failed.
    for (const auto& [failing, other] : { std::pair { game, editorDatabase }, std::pair { editorDatabase, game } }) {
        SCOPED_TRACE(failing.toStdString());
        // The connection is made before the failing reads begin, so the failure falls on
        // openEditor's reads and not on the opening.
        datasets::connectGameDatabase(session(), id);
        QString message;
        {
            // The disk fails once the dataset's file is open, while the editor reads both databases.
            const FailingFileCalls failingDisk(FailingFileCalls::Reads, QFileInfo(failing).fileName(), EIO);
            try {
                datasets::openEditor();
                ADD_FAILURE() << "opened";
            } catch (const std::exception& error) {
                message = QString::fromUtf8(error.what());
            }
        }
        // The expected form is "<path> could not be read: <system reason>", with the reason as
        // strerror gives it.
        EXPECT_TRUE(message.contains(failing + " could not be read: " + QString::fromLocal8Bit(std::strerror(EIO))))
            << message.toStdString();
        EXPECT_FALSE(message.contains(other)) << message.toStdString();
        EXPECT_FALSE(session().gameDB);
        EXPECT_FALSE(windows::mainWindow()->myContainer);
        EXPECT_TRUE(startMenuEntriesEnabled());
    }
}

TEST_F(DatasetOpening, EditorThatCannotLoadTheDatasetLeavesEverythingClean)
{
    // The copy gets its marks, but the editor's region query finds no regionName.
    TemplateOverride changed("ALTER TABLE tblLanguageRegions RENAME COLUMN regionName TO regionTitle;");

    // The creation itself succeeds against the changed template; the throw comes from loading the
    // editor afterwards.
    EXPECT_ANY_THROW(datasets::createAndOpenDataset(someInput(), moment));

    // expectNothingLeft also checks the game file and the row, so a failed load must undo the
    // creation too, not only the opening.
    expectNothingLeft();
    mainWindow* window = windows::mainWindow();
    EXPECT_FALSE(window->myContainer);
    EXPECT_FALSE(session().isChanged);
    EXPECT_TRUE(startMenuEntriesEnabled());
}

TEST_F(DatasetOpening, OpeningOverAnOpenEditorTransactionRollsBackBoth)
{
    const int64_t id = datasets::createDataset(session(), someInput(), moment);
    session().gameDB.reset();
    datasets::connectGameDatabase(session(), id);
    // A transaction that nobody closed makes the editor's own BEGIN on the editor database fail.
    session().editorDB->exec("BEGIN;");

    // openEditor must throw when its own BEGIN fails on the already open transaction.
    EXPECT_ANY_THROW(datasets::openEditor());

    // Both halves are undone: the game connection is closed, the editor transaction is rolled
    // back, and the just-opened flag is cleared.
    EXPECT_FALSE(session().gameDB);
    EXPECT_FALSE(inTransaction(false));
    EXPECT_FALSE(session().isJustOpenedDatabase);
    EXPECT_FALSE(windows::mainWindow()->myContainer);
    EXPECT_TRUE(startMenuEntriesEnabled());
}
