// Failures in the middle of an editing session, on a real dataset in the real editor (offscreen):
// a full disk that makes SQLite drop the transaction, writes refused while another program holds a
// lock or the file may only be read, and reads that fail while the selection moves. The user then goes on (Save, Exit), and the
// files and the screen must agree.
#include "editor_fixture.h"
#include "app/main_window.h"
#include "core/session/app_module.h"
#include "core/storage/editor_store.h"
#include "core/session/language_module.h"
#include "core/storage/pages_store.h"
#include "core/session/platform.h"
#include "ui/editor/edit_container.h"
#include "ui/dialogs/icon_grid.h"
#include "ui/pages/page_controls.h"
#include "ui/dialogs/select_picture_window.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <SQLiteCpp/Database.h>
#include <cstdio>
#include <functional>
#include <iterator>
#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>
#include <unistd.h>

using appModule::session;

using namespace editor_tests;

namespace {

using testing_support::OutsideLock;

// While alive, answers every error message and keeps its text; each takes the focus as its box would.
// How many messages one failure shows depends on how the focus moves afterwards; the first says why.
class ErrorBoxes : public testing_support::AcknowledgedMessages {
public:
    ErrorBoxes()
        : AcknowledgedMessages(testing_support::anotherWindowTakesTheFocus)
    {
    }
};

class EditorFailures : public OpenEditor {
protected:
    void SetUp() override
    {
        OpenEditor::SetUp();
        if (HasFatalFailure())
            return;
        // The lock tests hold their locks across each step; waiting for them would only slow the test.
        session().gameDB->setBusyTimeout(0);
        session().editorDB->setBusyTimeout(0);
    }

    // Rows of the game database that edits have marked, as the open connection sees them.
    int64_t markedRows() const
    {
        return valueOn(*session().gameDB,
            "SELECT (SELECT count(*) FROM tblRegions WHERE isChanged = 1)"
            " + (SELECT count(*) FROM tblLanguageRegions WHERE isChanged = 1)"
            " + (SELECT count(*) FROM tblCountries WHERE isChanged = 1)"
            " + (SELECT count(*) FROM tblLanguageCountries WHERE isChanged = 1)"
            " + (SELECT count(*) FROM tblPlayers WHERE isChanged = 1)")
            .toLongLong();
    }
    // Saves, so that the game connection holds no lock until its next read (a transaction keeps the
    // read lock of its first read); with nothing stored, Save says so and begins anew all the same.
    void save()
    {
        editor->markChanged();
        const QStringList seen = withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).cmdSave()); });
        ASSERT_TRUE(seen.value(1) == languageModule::localText_ChangesSaved()
            || seen.value(1) == languageModule::localText_NothingToSave())
            << seen.join(" | ").toStdString();
    }
};

} // namespace

TEST_F(EditorFailures, AFullDiskLosesTheUnsavedGameEditsSaysSoAndNeverReportsThemSaved)
{
    typeAndLeave(controls(editor).txtDatabaseDetails(0), "Kept Name", controls(editor).txtDetails());
    controls(editor).tabEdit()->setCurrentIndex(1);
    const QString europe = committedRegion("regionName", 1);
    const QString asiaCup = committedRegion("cupName", 5);
    controls(editor).lstRegions()->setCurrentRow(1);
    typeAndLeave(controls(editor).txtRegionEdit(0), "Renamed Europe", controls(editor).txtRegionEdit(1));
    controls(editor).lstRegions()->setCurrentRow(5);
    typeAndLeave(controls(editor).txtRegionEdit(0), "Renamed Asia", controls(editor).txtRegionEdit(1));

    // The disk fills up: the file may not grow any more, and the next edit needs room.
    const int64_t pages = valueOn(*session().gameDB, "PRAGMA page_count").toLongLong();
    session().gameDB->exec("PRAGMA max_page_count = " + std::to_string(pages));
    QApplication::clipboard()->setText(QString(30000, QChar('C')));
    {
        ErrorBoxes errors;
        controls(editor).txtRegionEdit(2)->setFocus();
        QTest::keyClick(controls(editor).txtRegionEdit(2), Qt::Key_V, Qt::ControlModifier);
        controls(editor).txtRegionEdit(3)->setFocus();
        const QString lost = errors.first();
        EXPECT_TRUE(lost.contains("lost") && lost.contains("regions, countries and players")
            && lost.contains("the disk is full"))
            << lost.toStdString();
        EXPECT_FALSE(lost.contains("dataset's name")) << "the Dataset page's edit is still in its transaction";
    }
    // The pages show what is stored, inside a new transaction.
    EXPECT_EQ(controls(editor).lstRegions()->item(1)->text(), europe);
    EXPECT_EQ(controls(editor).txtRegionEdit(0)->text(), committedRegion("regionName", 5));
    EXPECT_EQ(controls(editor).txtRegionEdit(2)->text(), asiaCup);
    EXPECT_TRUE(editorStore::inTransaction(*session().gameDB));
    EXPECT_EQ(valueOn(*session().gameDB,
                  "SELECT regionName FROM tblLanguageRegions WHERE regionID = 1 AND languageCode = 'EN'"),
        europe);
    EXPECT_EQ(controls(editor).txtDatabaseDetails(0)->text(), "Kept Name");
    EXPECT_TRUE(controls(editor).cmdSave()->isEnabled()) << "the Dataset page's edit is still unsaved";

    // Room again: Save keeps what the screen shows, and says "saved" only for that.
    session().gameDB->exec("PRAGMA max_page_count = 1073741823");
    const QStringList seen = withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).cmdSave()); });
    EXPECT_EQ(seen.value(1), languageModule::localText_ChangesSaved());
    EXPECT_EQ(committedRegion("regionName", 1), europe);
    EXPECT_EQ(committedRegion("cupName", 5), asiaCup);
    EXPECT_EQ(committedEditor("datasetName"), "Kept Name");

    // And the session goes on: a new edit is stored and saved.
    typeAndLeave(controls(editor).txtRegionEdit(0), "Asia Again", controls(editor).txtRegionEdit(1));
    withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).cmdExit()); });
    EXPECT_TRUE(editorGone());
    EXPECT_EQ(committedRegion("regionName", 5), "Asia Again");
}

class CommitTurnedIntoRollback : public EditorFailures, public testing::WithParamInterface<const char*> {};

// SQLite turns a commit into a rollback: the game database's, so nothing is stored, or the editor
// database's after the game database's went through, so the regions are stored and the Dataset page's
// texts and the moment of the Save are not. The message says which, naming only what was edited.
TEST_P(CommitTurnedIntoRollback, ACommitThatSQLiteTurnsIntoARollbackIsReportedLostNotSaved)
{
    struct Case {
        const char* name;
        const char* button;
        // The editor database's commit fails, after the game database's; otherwise the game database's.
        bool editorCommit;
        // The dataset's name is edited too, besides a region.
        bool nameEdited;
    };
    const Case cases[] = {
        Case { "Save", "cmdSave", false, false },
        Case { "Exit", "cmdExit", false, false },
        Case { "Save, the editor database's commit", "cmdSave", true, false },
        Case { "Exit, the editor database's commit", "cmdExit", true, false },
        Case { "Save, the editor database's commit, the dataset's name edited", "cmdSave", true, true },
        Case { "Exit, the editor database's commit, the dataset's name edited", "cmdExit", true, true },
    };
    for (const Case& c : testing_support::onlyCase<Case>(cases, &Case::name, GetParam())) {
        const QString name = committedEditor("datasetName").toString();
        const QVariant updated = committedEditor("datasetUpdated");
        const QString changedOn = controls(editor).lblDatabaseDetails(2)->text();
        if (c.nameEdited)
            typeAndLeave(controls(editor).txtDatabaseDetails(0), "Lost Name", controls(editor).txtDetails());
        controls(editor).tabEdit()->setCurrentIndex(1);
        const QString stored = committedRegion("titleHolderName", 0);
        typeAndLeave(controls(editor).txtRegionEdit(4), "Title Edited", controls(editor).txtRegionEdit(3));
        SQLite::Database& failing = c.editorCommit ? *session().editorDB : *session().gameDB;
        sqlite3_commit_hook(failing.getHandle(), [](void*) { return 1; }, nullptr);

        const QStringList seen = withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).find<QPushButton>(c.button)); });
        sqlite3_commit_hook(failing.getHandle(), nullptr, nullptr);

        ASSERT_EQ(seen.size(), 2);
        const QString& said = seen[1];
        EXPECT_NE(said, languageModule::localText_ChangesSaved());
        ASSERT_FALSE(editorGone());
        EXPECT_TRUE(editorStore::inTransaction(*session().gameDB));
        EXPECT_TRUE(editorStore::inTransaction(*session().editorDB));
        // Neither the name nor the moment of the Save is stored, and the page says the date stored.
        EXPECT_EQ(committedEditor("datasetName").toString(), name);
        EXPECT_EQ(controls(editor).txtDatabaseDetails(0)->text(), name);
        EXPECT_EQ(committedEditor("datasetUpdated"), updated);
        EXPECT_EQ(controls(editor).lblDatabaseDetails(2)->text(), changedOn);
        if (!c.editorCommit) {
            EXPECT_TRUE(said.contains("lost") && said.contains("regions, countries and players") && !said.contains("are saved"))
                << said.toStdString();
            EXPECT_EQ(controls(editor).txtRegionEdit(4)->text(), stored);
            EXPECT_EQ(committedRegion("titleHolderName", 0), stored);
            continue;
        }
        // The region is stored, and nothing waits for a Save.
        EXPECT_EQ(committedRegion("titleHolderName", 0), "Title Edited");
        EXPECT_EQ(controls(editor).txtRegionEdit(4)->text(), "Title Edited");
        EXPECT_FALSE(session().isChanged);
        EXPECT_FALSE(controls(editor).cmdSave()->isEnabled());
        EXPECT_TRUE(said.startsWith("The regions, countries and players are saved")) << said.toStdString();
        EXPECT_TRUE(said.contains("the date of this save could not be stored", Qt::CaseInsensitive)
            && said.contains("“Changed on” keeps the date stored before"))
            << said.toStdString();
        EXPECT_EQ(said.contains("The unsaved changes to the dataset's name are lost"), c.nameEdited) << said.toStdString();
        for (const char* untouched : { "description", "user name", "e-mail" })
            EXPECT_FALSE(said.contains(untouched)) << said.toStdString();
    }
    // The session goes on and saves.
    controls(editor).tabEdit()->setCurrentIndex(1);
    typeAndLeave(controls(editor).txtRegionEdit(4), "Stored", controls(editor).txtRegionEdit(3));
    withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).cmdSave()); });
    EXPECT_EQ(committedRegion("titleHolderName", 0), "Stored");
}

INSTANTIATE_TEST_SUITE_P(Buttons, CommitTurnedIntoRollback,
    testing::Values("Save", "Exit", "Save, the editor database's commit", "Exit, the editor database's commit",
        "Save, the editor database's commit, the dataset's name edited",
        "Exit, the editor database's commit, the dataset's name edited"),
    testing_support::CaseNames());

TEST_F(EditorFailures, AnEditorCommitRefusedAfterTheGameCommitKeepsTheDatasetEditsForTheNextSave)
{
    // Named now: gameFile() reads the editor database, which the refused commit keeps from new readers.
    const QString game = gameFile();
    const auto committedCup = [&] {
        return committedValue(game, "SELECT cupName FROM tblLanguageRegions WHERE regionID = 0 AND languageCode = 'EN'");
    };
    const struct {
        const char* name;
        const char* cup;
        // The dataset's name edited too, or only a region.
        const char* datasetName;
        // What the message says is not stored yet.
        const char* waiting;
    } rounds[] = {
        { "a region edited", "First Cup", nullptr, "but the date of this save is not: " },
        { "a region and the dataset's name edited", "Kept Cup", "Kept Name",
            "but the changes to the dataset's name are not: " },
    };
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.name);
        const QString changedOn = controls(editor).lblDatabaseDetails(2)->text();
        if (round.datasetName) {
            controls(editor).tabEdit()->setCurrentIndex(0);
            typeAndLeave(controls(editor).txtDatabaseDetails(0), round.datasetName, controls(editor).txtDetails());
        }
        controls(editor).tabEdit()->setCurrentIndex(1);
        typeAndLeave(controls(editor).txtRegionEdit(2), round.cup, controls(editor).txtRegionEdit(3));

        // Another program reads the editor database: the writes there go on, its commit has to wait.
        OutsideLock reader(editorFile(), OutsideLock::Reader);
        const QStringList seen = withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).cmdSave()); });
        ASSERT_EQ(seen.size(), 2);
        EXPECT_EQ(seen[0], languageModule::localText_SaveChanges());
        EXPECT_NE(seen[1], languageModule::localText_ChangesSaved());
        // What is stored and what is not, and why.
        EXPECT_TRUE(seen[1].startsWith(QStringLiteral("The regions, countries and players are saved, ") + round.waiting))
            << seen[1].toStdString();
        EXPECT_TRUE(seen[1].contains("another program is using the editor database")) << seen[1].toStdString();
        // The game database was committed first; the Dataset page's edit and the stamp wait in its transaction.
        EXPECT_EQ(committedCup(), round.cup);
        EXPECT_EQ(controls(editor).lblDatabaseDetails(2)->text(), changedOn);
        EXPECT_EQ(controls(editor).txtRegionEdit(2)->text(), round.cup);
        EXPECT_TRUE(session().isChanged);
        EXPECT_TRUE(controls(editor).cmdSave()->isEnabled());
        EXPECT_TRUE(editorStore::inTransaction(*session().gameDB));
        EXPECT_TRUE(editorStore::inTransaction(*session().editorDB));

        // The reader is done: Save again stores the rest.
        reader.release();
        const QStringList again = withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).cmdSave()); });
        EXPECT_EQ(again.value(1), languageModule::localText_ChangesSaved());
    }
    // Exit asks nothing more.
    press(controls(editor).cmdExit());
    EXPECT_TRUE(editorGone());
    EXPECT_EQ(committedRegion("cupName", 0), "Kept Cup");
    EXPECT_EQ(committedEditor("datasetName"), "Kept Name");
}

TEST_F(EditorFailures, ARefusedWriteStoresNothingShowsTheStoredValueAndSaveKeepsWhatIsShown)
{
    enum Refusal { GameLocked, EditorLocked, GameReadOnly, GameJournalTaken };
    struct Case {
        const char* name;
        int page;
        Refusal refusal;
        // What the first error box says.
        const char* says;
        std::function<void()> edit;
        // What the control shows against what the file holds.
        std::function<QString()> shown;
        std::function<QString()> stored;
    };
    // A database outside the editor folder, put under the name of the dataset's journal as a hard link while
    // the dataset is open: the editor's gate refuses to open it, so nothing is written through it.
    const QString outside = home->path() + "/outside.db";
    {
        SQLite::Database db(outside.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE keep (x integer);");
    }
    const auto contentsOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray outsideBefore = contentsOf(outside);
    struct JournalTaken {
        JournalTaken(bool on, const QString& outside, const QString& journal)
            : journal(on ? QFile::encodeName(journal) : QByteArray())
        {
            if (on) {
                EXPECT_EQ(::link(QFile::encodeName(outside).constData(), this->journal.constData()), 0);
            }
        }
        ~JournalTaken()
        {
            if (!journal.isEmpty())
                ::unlink(journal.constData());
        }
        QByteArray journal;
    };
    // The game connection refuses every write, as on a file it may only read.
    struct ReadOnly {
        explicit ReadOnly(bool on)
            : on(on)
        {
            if (on)
                session().gameDB->exec("PRAGMA query_only = ON");
        }
        ~ReadOnly()
        {
            if (on)
                session().gameDB->exec("PRAGMA query_only = OFF");
        }
        bool on;
    };
    QTableView* players = controls(editor).lstPlayers();
    const Case cases[] = {
        { "region field", 1, GameLocked, "not stored: another program",
            [&] {
                typeAndLeave(controls(editor).txtRegionEdit(2), "Blocked Cup", controls(editor).cmdExit());
            },
            [&] { return controls(editor).txtRegionEdit(2)->text(); }, [&] { return committedRegion("cupName", 0); } },
        { "dataset field", 0, EditorLocked, "not stored: another program",
            [&] {
                typeAndLeave(controls(editor).txtDatabaseDetails(1), "Blocked Name", controls(editor).cmdExit());
            },
            [&] { return controls(editor).txtDatabaseDetails(1)->text(); },
            [&] { return committedEditor("datasetUserName").toString(); } },
        { "country short name", 2, GameLocked, "not stored: another program",
            [&] {
                typeAndLeave(controls(editor).txtCountryEdit(1), "BLK", controls(editor).cmdExit());
            },
            [&] { return controls(editor).txtCountryEdit(1)->text(); },
            [&] {
                return committedGame("SELECT fifaCode FROM tblCountries WHERE ID = ?",
                    { QVariant::fromValue(editor->countriesPage().selectedCountry()) })
                    .toString();
            } },
        { "skill slider", 3, GameLocked, "not stored: another program",
            [&] {
                controls(editor).sliderSkill()->setFocus();
                QTest::keyClick(controls(editor).sliderSkill(), Qt::Key_Left);
            },
            [&] {
                return QStringLiteral("%1 %2 %3")
                    .arg(controls(editor).sliderSkill()->value())
                    .arg(controls(editor).lblSkill()->text(), players->currentIndex().siblingAtColumn(1).data().toString());
            },
            [&] {
                const QString skill = committedGame("SELECT skill FROM tblPlayers WHERE ID = ?",
                    { QVariant::fromValue(editor->playersPage().selectedPlayer()) })
                                          .toString();
                return QStringLiteral("%1 %1 %1").arg(skill);
            } },
        { "region field of a read-only dataset", 1, GameReadOnly, "not stored: the dataset's database file cannot",
            [&] { typeAndLeave(controls(editor).txtRegionEdit(1), "Read Only", controls(editor).cmdExit()); },
            [&] { return controls(editor).txtRegionEdit(1)->text(); },
            [&] { return committedGame("SELECT fifaCode FROM tblRegions WHERE ID = 0").toString(); } },
        { "birthday", 3, GameLocked, "not stored: another program",
            [&] {
                auto* days = controls(editor).DateTimePicker1()->findChild<QTableView*>();
                days->setFocus();
                QTest::keyClick(days, Qt::Key_Right);
            },
            [&] { return platform::sqlDate(controls(editor).DateTimePicker1()->selectedDate()); },
            [&] {
                return committedGame("SELECT birthday FROM tblPlayers WHERE ID = ?",
                    { QVariant::fromValue(editor->playersPage().selectedPlayer()) })
                    .toString();
            } },
        // The picker stays open on the refused choice; the page shows the stored picture again.
        { "player picture", 3, GameLocked, "not stored: another program",
            [&] {
                testing_support::whenModalShown([this](QWidget* dialog) {
                    auto* picker = qobject_cast<selectPictureWindow*>(dialog);
                    ASSERT_NE(picker, nullptr);
                    // Another picture than the stored one: the first, or the second when the first is stored.
                    const bool firstStored = valueOn(*session().gameDB, "SELECT picture FROM tblPlayers WHERE ID = ?",
                                                 { QVariant::fromValue(editor->playersPage().selectedPlayer()) })
                        == "player01.png";
                    IconGrid* grid = picker->lstPictures;
                    const QPoint cell = grid->visualRect(grid->model()->index(0, firstStored ? 1 : 0)).center();
                    testing_support::clickAsADisplay(grid->viewport(), cell);
                    picker->cmdOK->click();
                    // The refused write leaves the picker open; the user cancels it.
                    if (picker->isVisible())
                        picker->cmdCancel->click();
                });
                controls(editor).cmdChangePicture()->click();
            },
            [&] { return pictureKey(controls(editor).imgPlayer()->pixmap()); },
            [&] {
                return pictureKey(resourcePicture(committedGame("SELECT picture FROM tblPlayers WHERE ID = ?",
                    { QVariant::fromValue(editor->playersPage().selectedPlayer()) })
                                                             .toString()));
            } },
        { "region field under a journal name that another file took", 1, GameJournalTaken,
            "not stored: _GAME_-journal, the name under which the database _GAME_ keeps its journal, holds a hard link",
            [&] { typeAndLeave(controls(editor).txtRegionEdit(3), "Through A Link", controls(editor).cmdExit()); },
            [&] { return controls(editor).txtRegionEdit(3)->text(); },
            [&] { return committedRegion("cupShortName", 0); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Off any text field first, so only the edit under test writes while the lock is held: each
        // edit leaves its field for Exit, as a field left for another writes again once the window,
        // which the last case's message left inactive, comes back.
        if (!window->isActiveWindow())
            activateWindow();
        controls(editor).tabEdit()->setCurrentIndex(c.page);
        controls(editor).cmdExit()->setFocus();
        std::optional<OutsideLock> other;
        if (c.refusal == GameLocked || c.refusal == EditorLocked)
            other.emplace(c.refusal == EditorLocked ? editorFile() : gameFile(), OutsideLock::Immediate);
        ReadOnly readOnly(c.refusal == GameReadOnly);
        JournalTaken taken(c.refusal == GameJournalTaken, outside, gameFile() + "-journal");
        ErrorBoxes errors;
        c.edit();
        const QString says = QString::fromUtf8(c.says).replace("_GAME_", gameFile());
        EXPECT_TRUE(errors.first().contains(says)) << errors.first().toStdString();
        EXPECT_EQ(c.shown(), c.stored());
        EXPECT_TRUE(controls(editor).cmdSave()->isEnabled());
    }

    // The refusals are gone. No edit was stored, so Save stores and stamps nothing, says so, and is off;
    // the file holds exactly what every control shows.
    const QString updated = committedEditor("datasetUpdated").toString();
    const QStringList seen = withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).cmdSave()); });
    EXPECT_EQ(seen.value(1), languageModule::localText_NothingToSave());
    EXPECT_FALSE(controls(editor).cmdSave()->isEnabled());
    EXPECT_TRUE(controls(editor).cmdPublish()->isEnabled());
    EXPECT_EQ(committedEditor("datasetUpdated").toString(), updated);
    for (const Case& c : cases)
        EXPECT_EQ(c.shown(), c.stored()) << c.name;

    // So does Exit, Yes after another refused edit, and the editor goes.
    {
        const Case& last = cases[std::size(cases) - 1];
        controls(editor).tabEdit()->setCurrentIndex(last.page);
        JournalTaken taken(true, outside, gameFile() + "-journal");
        ErrorBoxes errors;
        last.edit();
    }
    const QStringList atExit = withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).cmdExit()); });
    EXPECT_EQ(atExit.value(1), languageModule::localText_NothingToSave());
    EXPECT_TRUE(editorGone());
    EXPECT_EQ(committedEditor("datasetUpdated").toString(), updated);
    EXPECT_EQ(contentsOf(outside), outsideBefore);
}

TEST_F(EditorFailures, AWriteTheEditorDatabaseRefusesShowsWhatTheEditorStoredThereWithoutReadingIt)
{
    // A name stored and saved before: what the page puts back is what the editor stored, not the
    // value it read at the opening.
    typeAndLeave(controls(editor).txtDatabaseDetails(0), "Kept Name", controls(editor).txtDetails());
    save();
    const QString user = committedEditor("datasetUserName").toString();
    {
        // Another program holds the editor database: neither the write nor any read gets through.
        OutsideLock other(editorFile(), OutsideLock::Exclusive);
        ErrorBoxes errors;
        typeAndLeave(controls(editor).txtDatabaseDetails(1), "Locked User", controls(editor).txtDatabaseDetails(2));
        EXPECT_TRUE(errors.first().contains("not stored: another program is using the editor database"))
            << errors.first().toStdString();
        EXPECT_EQ(controls(editor).txtDatabaseDetails(1)->text(), user);
        EXPECT_EQ(controls(editor).txtDatabaseDetails(0)->text(), "Kept Name");
        EXPECT_TRUE(editorStore::inTransaction(*session().editorDB));
    }
    // The lock is gone: Save stores what the page shows.
    const QStringList seen = withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).cmdSave()); });
    EXPECT_EQ(seen.value(1), languageModule::localText_ChangesSaved());
    EXPECT_EQ(controls(editor).txtDatabaseDetails(1)->text(), user);
    EXPECT_EQ(committedEditor("datasetUserName").toString(), user);
    EXPECT_EQ(committedEditor("datasetName").toString(), "Kept Name");
}

// SQLite ends the editor database's transaction after a Save: the page shows what that Save stored,
// never a text from before it, and a later Save keeps it.
TEST_F(EditorFailures, ADatasetEditLostAfterASaveShowsWhatThatSaveStored)
{
    typeAndLeave(controls(editor).txtDatabaseDetails(0), "Saved Name", controls(editor).txtDetails());
    save();
    typeAndLeave(controls(editor).txtDatabaseDetails(0), "Lost Name", controls(editor).txtDetails());
    sqlite3_commit_hook(session().editorDB->getHandle(), [](void*) { return 1; }, nullptr);
    const QStringList seen = withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).cmdSave()); });
    sqlite3_commit_hook(session().editorDB->getHandle(), nullptr, nullptr);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[1].contains("lost")) << seen[1].toStdString();
    EXPECT_EQ(committedEditor("datasetName").toString(), "Saved Name");
    EXPECT_EQ(controls(editor).txtDatabaseDetails(0)->text(), "Saved Name");

    // The user goes on: leaving the field writes what it shows, and Save keeps that.
    controls(editor).tabEdit()->setCurrentIndex(1);
    typeAndLeave(controls(editor).txtRegionEdit(2), "Kept Cup", controls(editor).txtRegionEdit(3));
    controls(editor).tabEdit()->setCurrentIndex(0);
    typeAndLeave(controls(editor).txtDatabaseDetails(1), "Next User", controls(editor).txtDatabaseDetails(0));
    controls(editor).txtDatabaseDetails(2)->setFocus(Qt::TabFocusReason);
    save();
    EXPECT_EQ(committedEditor("datasetName").toString(), "Saved Name");
    EXPECT_EQ(committedEditor("datasetUserName").toString(), "Next User");
}

namespace {
// The real message boxes, met as a user meets them: the mouse button held on the editor is let go
// over the box, then OK is clicked. Counts the boxes and keeps their texts.
class UserAtTheBoxes {
public:
    UserAtTheBoxes()
    {
        watcher.setInterval(5);
        QObject::connect(&watcher, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            texts << box->text();
            QTest::mouseRelease(box, Qt::LeftButton);
            box->button(QMessageBox::Ok)->click();
        });
        watcher.start();
    }
    QStringList texts;

private:
    testing_support::RealMessageBoxes real;
    QTimer watcher;
};

// The step a slider repeats while its button is held (its own protected state, read through the
// base class's member).
QAbstractSlider::SliderAction repeatedStep(QAbstractSlider* slider)
{
    struct Reader : QAbstractSlider {
        using QAbstractSlider::repeatAction;
    };
    return (slider->*(&Reader::repeatAction))();
}

// Where a slider's groove lies, as its style draws it.
QRect grooveOf(QSlider* slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.subControls = QStyle::SC_All;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
}

// A slider whose write is refused while it is pressed, and why the write fails.
enum class Refusal { LockedUntilTheBoxCloses, NoChangeMark };
struct SliderRefusal {
    const char* name;
    const char* slider;
    const char* column;
    Refusal refusal;
};
const SliderRefusal sliderRefusals[] = {
    { "skill, while another program writes", "sliderSkill", "skill", Refusal::LockedUntilTheBoxCloses },
    { "potential, while another program writes", "sliderTalent", "talent", Refusal::LockedUntilTheBoxCloses },
    // Every write fails, for as long as the dataset is open.
    { "skill, on players without a change mark", "sliderSkill", "skill", Refusal::NoChangeMark },
};
} // namespace

class InterruptedSliderPress : public EditorFailures, public testing::WithParamInterface<SliderRefusal> {};

TEST_P(InterruptedSliderPress, AMessageThatInterruptsASliderPressEndsItAndOnePressGivesOneMessage)
{
    controls(editor).tabEdit()->setCurrentIndex(3);
    const SliderRefusal& c = GetParam();
    const auto stored = [this](const char* column) {
        return valueOn(*session().gameDB, QStringLiteral("SELECT %1 FROM tblPlayers WHERE ID = ?").arg(column),
            { QVariant::fromValue(editor->playersPage().selectedPlayer()) })
            .toInt();
    };
    save();
    QSlider* slider = controls(editor).find<QSlider>(c.slider);
    const int before = stored(c.column);
    ASSERT_EQ(slider->value(), before);
    ASSERT_LT(slider->minimum(), slider->maximum());
    // On the groove, at the end away from the thumb: the press steps that way and, held, repeats.
    const bool down = before > slider->minimum();
    const QRect groove = grooveOf(slider);
    const QPoint onTheGroove(down ? groove.left() + 1 : groove.right() - 1, groove.center().y());

    std::optional<OutsideLock> other;
    if (c.refusal == Refusal::LockedUntilTheBoxCloses)
        other.emplace(gameFile(), OutsideLock::Immediate);
    else
        session().gameDB->exec("ALTER TABLE tblPlayers DROP COLUMN isChanged;");
    UserAtTheBoxes user;
    QTest::mousePress(slider, Qt::LeftButton, {}, onTheGroove);
    QCoreApplication::processEvents();
    ASSERT_EQ(user.texts.size(), 1);
    EXPECT_TRUE(user.texts[0].contains("not stored")) << user.texts[0].toStdString();
    other.reset();

    // The press is over for the slider: nothing repeats. What a repeat would do, step by step:
    EXPECT_EQ(repeatedStep(slider), QAbstractSlider::SliderNoAction);
    for (int step = 0; step < 3 && repeatedStep(slider) != QAbstractSlider::SliderNoAction; ++step) {
        slider->triggerAction(repeatedStep(slider));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(user.texts.size(), 1) << user.texts.join(" | ").toStdString();
    EXPECT_EQ(slider->value(), before);
    EXPECT_EQ(stored(c.column), before);

    if (c.refusal == Refusal::LockedUntilTheBoxCloses) {
        // The next press is the user's again: one step, stored.
        testing_support::clickAsADisplay(slider, onTheGroove);
        EXPECT_EQ(slider->value(), before + (down ? -1 : 1));
        EXPECT_EQ(stored(c.column), slider->value());
        EXPECT_EQ(user.texts.size(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Sliders, InterruptedSliderPress, testing::ValuesIn(sliderRefusals), testing_support::CaseNames());

namespace {
// What becomes of the dataset's file while it is open.
struct FileGone {
    const char* name;
    void (*takeAway)(const QString& game);
};
const FileGone filesGone[] = {
    { "removed", [](const QString& game) { ASSERT_TRUE(QFile::remove(game)); } },
    { "replaced by another file",
        [](const QString& game) {
            const QString other = game + ".other";
            ASSERT_TRUE(QFile::copy(platform::resourcePath("input_database_editor.db"), other));
            ASSERT_EQ(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(game).constData()), 0);
        } },
};
} // namespace

class DatasetFileGone : public EditorFailures, public testing::WithParamInterface<FileGone> {};

TEST_P(DatasetFileGone, ADatasetFileThatIsGoneKeepsNothingSaveSaysSoAndExitLeavesWithoutAsking)
{
    const FileGone& c = GetParam();
    const QString game = gameFile();
    const QString updated = committedEditor("datasetUpdated").toString();
    const QString name = committedEditor("datasetName").toString();
    typeAndLeave(controls(editor).txtDatabaseDetails(0), "Never Kept", controls(editor).txtDetails());
    controls(editor).tabEdit()->setCurrentIndex(1);
    typeAndLeave(controls(editor).txtRegionEdit(2), "Before", controls(editor).txtRegionEdit(3));
    const QByteArray left = [&] {
        c.takeAway(game);
        QFile file(game);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    typeAndLeave(controls(editor).txtRegionEdit(2), "After", controls(editor).txtRegionEdit(3));

    // Save asks nothing, stamps nothing, and says what happened to which file.
    const QStringList seen = withReplies({ Reply::Ok }, [&] { press(controls(editor).cmdSave()); });
    ASSERT_EQ(seen.size(), 1) << seen.join(" | ").toStdString();
    EXPECT_TRUE(seen[0].contains(game + " is gone") && seen[0].contains("nothing was saved")) << seen[0].toStdString();
    EXPECT_EQ(committedEditor("datasetUpdated").toString(), updated);
    EXPECT_FALSE(editorGone());
    EXPECT_TRUE(controls(editor).cmdSave()->isEnabled());

    // Exit leaves without asking whether to save, and keeps nothing.
    const QStringList atExit = withReplies({ Reply::Ok }, [&] { press(controls(editor).cmdExit()); });
    EXPECT_EQ(atExit, seen);
    EXPECT_TRUE(editorGone());
    EXPECT_FALSE(editorStore::inTransaction(*session().editorDB));
    EXPECT_EQ(committedEditor("datasetName").toString(), name);
    EXPECT_EQ(committedEditor("datasetUpdated").toString(), updated);
    // Whatever stands at the dataset's path now was not written to.
    QFile now(game);
    EXPECT_EQ(now.open(QIODevice::ReadOnly) ? now.readAll() : QByteArray(), left);
}

INSTANTIATE_TEST_SUITE_P(Files, DatasetFileGone, testing::ValuesIn(filesGone), testing_support::CaseNames());

TEST_F(EditorFailures, SaveInAFolderMadeReadOnlySaysSoAndNeverThatItSaved)
{
    // Edits in both databases: their journals stand in the folder when it stops taking changes.
    typeAndLeave(controls(editor).txtDatabaseDetails(0), "Kept Name", controls(editor).txtDetails());
    controls(editor).tabEdit()->setCurrentIndex(1);
    typeAndLeave(controls(editor).txtRegionEdit(2), "Kept Cup", controls(editor).txtRegionEdit(3));
    const QString folder = home->editorFolder();
    testing_support::makeReachable(folder, home->path());
    testing_support::setModeForEveryone(folder, false);
    QStringList seen;
    {
        testing_support::AsOrdinaryUser ordinary;
        if (!ordinary.active()) {
            testing_support::setModeForEveryone(folder, true);
            GTEST_SKIP() << "cannot run as an ordinary user";
        }
        seen = withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).cmdSave()); });
    }
    testing_support::setModeForEveryone(folder, true);
    ASSERT_EQ(seen.size(), 2) << seen.join(" | ").toStdString();
    EXPECT_NE(seen[1], languageModule::localText_ChangesSaved());
    EXPECT_TRUE(seen[1].contains("the folder " + folder + " is read-only")) << seen[1].toStdString();
    EXPECT_NE(committedRegion("cupName", 0), "Kept Cup");

    // The folder takes changes again: the region chosen again, the edit made again is saved.
    controls(editor).lstRegions()->setCurrentRow(1);
    controls(editor).lstRegions()->setCurrentRow(0);
    typeAndLeave(controls(editor).txtRegionEdit(2), "Kept Cup", controls(editor).txtRegionEdit(3));
    const QStringList again = withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).cmdSave()); });
    EXPECT_EQ(again.value(1), languageModule::localText_ChangesSaved());
    EXPECT_EQ(committedRegion("cupName", 0), "Kept Cup");
}

class LostEdits : public EditorFailures, public testing::WithParamInterface<const char*> {};

// SQLite drops the transaction that held edits on every page. Where the dataset can still be read, every
// list, pop-up and field shows what is stored, with the same rows chosen; where it cannot, the message
// says so instead of saying that the pages show what is stored. And where Save stored nothing at all,
// nothing is lost: the message says the edits are kept, the pages keep them and the next Save stores them.
TEST_P(LostEdits, EveryListAndFieldShowsWhatIsStoredOrTheMessageSaysItCannotBeRead)
{
    enum Outcome { ShownAsStored, Unreadable, Kept };
    struct Case {
        const char* name;
        // Loses the edits; returns the message that says so (empty when the case cannot run here).
        std::function<QString()> lose;
        Outcome outcome;
    };
    const auto pressSave = [this] {
        const QStringList seen = withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).cmdSave()); });
        return seen.value(1);
    };
    // Save in the editor folder made read-only, as an ordinary user (root writes anywhere).
    const auto saveInReadOnlyFolder = [&] {
        const QString folder = home->editorFolder();
        testing_support::makeReachable(folder, home->path());
        testing_support::setModeForEveryone(folder, false);
        QString said;
        {
            testing_support::AsOrdinaryUser ordinary;
            if (ordinary.active())
                said = pressSave();
        }
        testing_support::setModeForEveryone(folder, true);
        return said;
    };
    const Case cases[] = {
        { "Save whose commit SQLite turns into a rollback",
            [&] {
                sqlite3_commit_hook(session().gameDB->getHandle(), [](void*) { return 1; }, nullptr);
                const QString said = pressSave();
                sqlite3_commit_hook(session().gameDB->getHandle(), nullptr, nullptr);
                return said;
            },
            ShownAsStored },
        { "an edit on a full disk",
            [&] {
                const int64_t pages = valueOn(*session().gameDB, "PRAGMA page_count").toLongLong();
                session().gameDB->exec("PRAGMA max_page_count = " + std::to_string(pages));
                QApplication::clipboard()->setText(QString(30000, QChar('C')));
                ErrorBoxes errors;
                controls(editor).tabEdit()->setCurrentIndex(1);
                controls(editor).txtRegionEdit(2)->setFocus();
                QTest::keyClick(controls(editor).txtRegionEdit(2), Qt::Key_V, Qt::ControlModifier);
                controls(editor).txtRegionEdit(3)->setFocus();
                session().gameDB->exec("PRAGMA max_page_count = 1073741823");
                return errors.first();
            },
            ShownAsStored },
        // The commit writes the file, then cannot remove its journal: the next read has to roll the
        // file back, which the folder does not allow either. The Dataset page is edited too, so the
        // editor database's journal stands in the folder already and the stamp that Save writes before
        // any commit needs no new file, whether or not it changes the stored second.
        { "Save in a folder made read-only",
            [&] {
                controls(editor).tabEdit()->setCurrentIndex(0);
                typeAndLeave(controls(editor).txtDatabaseDetails(0), "Unsaved Name", controls(editor).txtDetails());
                return saveInReadOnlyFolder();
            },
            Unreadable },
        // With only the game database edited, the stamp is the editor database's first write: its journal
        // cannot be made, so nothing is committed. The stamp stored last is another second's, so the
        // stamp always changes it.
        { "Save whose stamp a folder made read-only refuses",
            [&] {
                SQLite::Database(editorFile().toStdString(), SQLite::OPEN_READWRITE)
                    .exec("UPDATE tblDatasets SET datasetUpdated = '2001-02-03 04:05:06'");
                return saveInReadOnlyFolder();
            },
            Kept },
    };
    const auto storedCountry = [](int64_t id) {
        return valueOn(*session().gameDB, "SELECT countryName FROM tblLanguageCountries WHERE countryID = ? AND languageCode = 'EN'",
            { QVariant::fromValue(id) })
            .toString();
    };
    const auto storedPlayer = [this](const char* column) {
        return valueOn(*session().gameDB, QStringLiteral("SELECT %1 FROM tblPlayers WHERE ID = ?").arg(column),
            { QVariant::fromValue(editor->playersPage().selectedPlayer()) })
            .toString();
    };
    const auto c = controls(editor);
    QTableView* players = c.lstPlayers();
    for (const Case& lost : testing_support::onlyCase<Case>(cases, &Case::name, GetParam())) {
        // A rename saved: the region pop-ups keep the name they were filled with.
        c.tabEdit()->setCurrentIndex(1);
        c.lstRegions()->setCurrentRow(1);
        typeAndLeave(c.txtRegionEdit(0), "Saved Europe", c.txtRegionEdit(1));
        save();
        ASSERT_NE(c.cboRegion(0)->itemText(1), "Saved Europe");

        // Unsaved renames on every page, shown in every list that lists them.
        typeAndLeave(c.txtRegionEdit(0), "Unsaved Europe", c.txtRegionEdit(1));
        c.tabEdit()->setCurrentIndex(2);
        c.lstCountries(0)->setCurrentRow(2);
        const int64_t country = editor->countriesPage().selectedCountry();
        const QString countryName = storedCountry(country);
        typeAndLeave(c.txtCountryEdit(0), "Unsaved Country", c.txtCountryEdit(1));
        c.tabEdit()->setCurrentIndex(3);
        c.cboRegion(1)->setCurrentIndex(1);
        c.cboRegion(1)->setCurrentIndex(0);
        // Listed by name, the renamed country has moved.
        const int countryRow = c.cboCountries()->findText("Unsaved Country");
        ASSERT_GE(countryRow, 0);
        c.cboCountries()->setCurrentIndex(countryRow);
        players->setCurrentIndex(players->model()->index(1, 0));
        typeAndLeave(c.txtPlayerEdit(0), "Unsaved", c.txtPlayerEdit(1));

        const QString said = lost.lose();
        if (said.isEmpty())
            GTEST_SKIP() << "cannot run as an ordinary user";
        if (lost.outcome == Kept) {
            EXPECT_TRUE(said.startsWith("The changes were not saved") && said.contains("They are kept")
                && said.contains("read-only") && !said.contains("lost"))
                << said.toStdString();
            EXPECT_EQ(c.txtRegionEdit(0)->text(), "Unsaved Europe");
            EXPECT_EQ(c.lstCountries(0)->item(2)->text(), "Unsaved Country");
            EXPECT_EQ(c.txtPlayerEdit(0)->text(), "Unsaved");
            EXPECT_TRUE(c.cmdSave()->isEnabled());
            // The folder takes changes again: Save stores what the pages kept.
            EXPECT_EQ(pressSave(), languageModule::localText_ChangesSaved());
            EXPECT_EQ(committedRegion("regionName", 1), "Unsaved Europe");
            EXPECT_EQ(committedGame("SELECT countryName FROM tblLanguageCountries WHERE countryID = ? AND languageCode = 'EN'",
                          { QVariant::fromValue(country) }),
                "Unsaved Country");
            continue;
        }
        EXPECT_TRUE(said.contains("are lost")) << said.toStdString();
        if (lost.outcome == Unreadable) {
            EXPECT_FALSE(said.contains("now show the dataset as it is stored")) << said.toStdString();
            EXPECT_TRUE(said.contains("cannot be read right now")) << said.toStdString();
            // No field shows a lost text as if it were stored.
            for (QLineEdit* field : { c.txtRegionEdit(0), c.txtCountryEdit(0), c.txtPlayerEdit(0) })
                EXPECT_FALSE(field->text().startsWith("Unsaved")) << field->objectName().toStdString();
            continue;
        }
        EXPECT_TRUE(said.contains("now show the dataset as it is stored")) << said.toStdString();
        EXPECT_EQ(committedRegion("regionName", 1), "Saved Europe");
        EXPECT_EQ(c.lstRegions()->currentRow(), 1);
        EXPECT_EQ(c.lstRegions()->item(1)->text(), "Saved Europe");
        EXPECT_EQ(c.txtRegionEdit(0)->text(), "Saved Europe");
        EXPECT_EQ(c.cboRegion(0)->itemText(1), "Saved Europe");
        EXPECT_EQ(c.cboRegion(1)->itemText(1), "Saved Europe");
        EXPECT_EQ(c.lstCountries(0)->currentRow(), 2);
        EXPECT_EQ(c.lstCountries(0)->item(2)->text(), countryName);
        EXPECT_EQ(c.txtCountryEdit(0)->text(), countryName);
        EXPECT_EQ(c.cboCountries()->currentIndex(), countryRow);
        EXPECT_EQ(c.cboCountries()->currentText(), countryName);
        EXPECT_EQ(players->currentIndex().row(), 1);
        EXPECT_EQ(players->currentIndex().siblingAtColumn(2).data().toString(),
            storedPlayer("firstName") + " " + storedPlayer("lastName"));
        EXPECT_EQ(c.txtPlayerEdit(0)->text(), storedPlayer("firstName"));
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, LostEdits,
    testing::Values("Save whose commit SQLite turns into a rollback", "an edit on a full disk",
        "Save in a folder made read-only", "Save whose stamp a folder made read-only refuses"),
    testing_support::CaseNames());

TEST_F(EditorFailures, AWriteRefusedWhereTheStoredValuesCannotBeReadEitherSaysSo)
{
    controls(editor).tabEdit()->setCurrentIndex(1);
    const QString game = gameFile();
    save();
    // Another program holds the dataset's file: neither the write nor the reads that follow get through.
    OutsideLock other(game, OutsideLock::Exclusive);
    ErrorBoxes errors;
    typeAndLeave(controls(editor).txtRegionEdit(2), "Blocked Cup", controls(editor).txtRegionEdit(3));
    const QString said = errors.first();
    EXPECT_TRUE(said.startsWith("The change was not stored: another program")) << said.toStdString();
    EXPECT_TRUE(said.contains("cannot be read right now either")) << said.toStdString();
    EXPECT_FALSE(said.contains("shows the stored values again")) << said.toStdString();
    EXPECT_NE(controls(editor).txtRegionEdit(2)->text(), "Blocked Cup");
}

class FailedRead : public EditorFailures, public testing::WithParamInterface<const char*> {};

TEST_P(FailedRead, AFailedReadShowsNoRecordAndNoEditReachesTheNewlySelectedOne)
{
    struct Case {
        const char* name;
        int page;
        QWidget* moved; // the list or pop-up the user moves with the Down key
        std::function<bool()> recordShown;
        std::function<void()> tryEdits;
        std::function<void()> chooseAgain;
    };
    const auto regionShown = [this] { return controls(editor).txtRegionEdit(0)->isEnabled() && !controls(editor).txtRegionEdit(0)->text().isEmpty(); };
    const auto countryShown = [this] { return editor->countriesPage().isCountryShown() && controls(editor).txtCountryEdit(0)->isEnabled(); };
    const auto playerShown = [this] { return editor->playersPage().isPlayerShown() && controls(editor).txtPlayerEdit(0)->isEnabled(); };
    const auto regionEdits = [this] {
        for (int i = 0; i < 5; ++i)
            editor->regionsPage().saveRegion(i);
    };
    const auto countryEdits = [this] {
        editor->countriesPage().saveCountry(0);
        editor->countriesPage().saveCountry(1);
        editor->countriesPage().UpDownArrows1_Up();
        editor->countriesPage().ColorPicker1_ColorSelected(QColor(1, 2, 3));
    };
    const auto playerEdits = [this] {
        editor->playersPage().savePlayer(0);
        editor->playersPage().savePlayer(1);
        editor->playersPage().sliderSkill_ValueChanged();
        editor->playersPage().sliderTalent_ValueChanged();
        editor->playersPage().DateTimePicker1_DateChanged(QDate(2001, 1, 1));
    };
    const Case cases[] = {
        { "region list", 1, controls(editor).lstRegions(), regionShown, regionEdits,
            [this] { controls(editor).lstRegions()->setCurrentRow(1); } },
        { "country list", 2, controls(editor).lstCountries(0), countryShown, countryEdits,
            [this] { controls(editor).lstCountries(0)->setCurrentRow(1); } },
        { "Countries page's region pop-up", 2, controls(editor).cboRegion(0), countryShown, countryEdits,
            [this] { controls(editor).cboRegion(0)->setCurrentIndex(1); } },
        { "Players page's region pop-up", 3, controls(editor).cboRegion(1), playerShown, playerEdits,
            [this] { controls(editor).cboRegion(1)->setCurrentIndex(1); } },
        { "country pop-up", 3, controls(editor).cboCountries(), playerShown, playerEdits,
            [this] { controls(editor).cboCountries()->setCurrentIndex(1); } },
        { "player list", 3, controls(editor).lstPlayers(), playerShown, playerEdits,
            [this] { controls(editor).lstPlayers()->setCurrentIndex(controls(editor).lstPlayers()->model()->index(1, 0)); } },
    };
    const QString europe = committedRegion("regionName", 1);
    for (const Case& c : testing_support::onlyCase<Case>(cases, &Case::name, GetParam())) {
        SCOPED_TRACE(c.name);
        controls(editor).tabEdit()->setCurrentIndex(c.page);
        c.moved->setFocus();
        ASSERT_TRUE(c.recordShown());
        save();
        {
            OutsideLock other(gameFile(), OutsideLock::Exclusive);
            ErrorBoxes errors;
            QTest::keyClick(c.moved, Qt::Key_Down);
            EXPECT_TRUE(errors.first().contains("could not be read") && errors.first().contains("another program"))
                << errors.first().toStdString();
            EXPECT_FALSE(c.recordShown());
        }
        // Once the lock is gone, nothing the page does reaches a record it does not show.
        editor->markChanged();
        const int64_t marked = markedRows();
        c.tryEdits();
        EXPECT_EQ(markedRows(), marked);
        c.chooseAgain();
        EXPECT_TRUE(c.recordShown());
    }
    withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).cmdExit()); });
    EXPECT_TRUE(editorGone());
    EXPECT_EQ(committedRegion("regionName", 1), europe);
}

INSTANTIATE_TEST_SUITE_P(Selections, FailedRead,
    testing::Values("region list", "country list", "Countries page's region pop-up", "Players page's region pop-up",
        "country pop-up", "player list"),
    testing_support::CaseNames());
