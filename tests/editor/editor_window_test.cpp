// The real editor, offscreen, on a dataset made from the template: opening, the Dataset and Regions
// pages, and Save and Exit with the two transactions behind them.
#include "editor_fixture.h"
#include "app/main_window.h"
#include "core/session/app_module.h"
#include "core/storage/dataset_store.h"
#include "core/storage/editor_store.h"
#include "core/session/language_module.h"
#include "core/session/platform.h"
#include "ui/pages/countries_page.h"
#include "ui/editor/edit_container.h"
#include "ui/pages/players_page.h"
#include "ui/pages/regions_page.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <SQLiteCpp/Statement.h>
#include <functional>
#include <string>
#include <gtest/gtest.h>
#include <sqlite3.h>

using appModule::session;

using namespace editor_tests;

namespace {

// Adds two helpers to the OpenEditor fixture: a query on the editor's own game connection, and a
// switch to the Regions page. Each test starts with the dataset already open in the editor.
class EditorWindow : public OpenEditor {
protected:
    // Reads through session().gameDB, the connection that holds the editor's open transaction. A
    // connection sees its own uncommitted changes, so this shows edits before Save commits them.
    // That is why tests pair it with the committed... helpers to tell "written" apart from
    // "saved".
    QVariant openGame(const QString& sql, const QVariantList& params = {}) const
    {
        return valueOn(*session().gameDB, sql, params);
    }
    // Index 1 is the Regions page: the first test checks that tab 1 carries PanelHeader2. Region
    // fields are only reached after switching here.
    void showRegions() { controls(editor).tabEdit()->setCurrentIndex(1); }
};

} // namespace

TEST_F(EditorWindow, OpensOnTheDatasetPageWithTheStoredRowAndNothingChanged)
{
    // The editor fills a fixed 800 by 600 area at the origin.
    EXPECT_EQ(editor->geometry(), QRect(0, 0, 800, 600));
    EXPECT_EQ(controls(editor).tabEdit()->currentIndex(), 0);
    EXPECT_EQ(controls(editor).tabEdit()->tabText(1), languageModule::localText_PanelHeader2());
    EXPECT_EQ(controls(editor).txtDatabaseDetails(0)->text(), "My League");
    EXPECT_EQ(controls(editor).txtDetails()->toPlainText(), "Spring edition");
    EXPECT_EQ(controls(editor).lblDatabaseDetails(0)->text(), "English");
    EXPECT_EQ(controls(editor).lblDatabaseDetails(3)->text(), languageModule::localText_NotYetPublished());
    // The Created label is the committed datasetCreated string, parsed and then formatted for the
    // locale. Formatting the expected text through the same platform functions keeps the check
    // independent of the machine's locale.
    const QString created = committedEditor("datasetCreated").toString();
    EXPECT_EQ(controls(editor).lblDatabaseDetails(1)->text(), platform::localeDateTime(platform::parseSqlDateTime(created)));
    EXPECT_EQ(controls(editor).cmdNextRegion()->text(), languageModule::localText_nextRegion() + "  >");

    EXPECT_FALSE(session().isChanged);
    EXPECT_FALSE(controls(editor).cmdSave()->isEnabled());
    EXPECT_TRUE(controls(editor).cmdPublish()->isEnabled());
    // Both transactions are already open at the moment the editor opens. Every later edit is
    // written at once but stays uncommitted until Save.
    EXPECT_TRUE(editorStore::inTransaction(*session().gameDB));
    EXPECT_TRUE(editorStore::inTransaction(*session().editorDB));
    EXPECT_FALSE(window->lblHeader[0]->isEnabled());

    // The list shows the dataset language's regions by ID, and region 0 stands in the fields.
    ASSERT_EQ(controls(editor).lstRegions()->count(), static_cast<int>(editor->Region.size()));
    // More than one region is required, because the later row selections and the Previous/Next
    // wrapping need somewhere to move.
    ASSERT_GT(controls(editor).lstRegions()->count(), 1);
    EXPECT_EQ(controls(editor).lstRegions()->currentRow(), 0);
    EXPECT_EQ(controls(editor).lstRegions()->item(0)->text(), committedRegion("regionName", 0));
    EXPECT_EQ(controls(editor).txtRegionEdit(2)->text(), committedRegion("cupName", 0));
}

TEST_F(EditorWindow, RegionEditsGoToTheDatasetLanguageRowsInsideTheTransaction)
{
    // Selects region 2, so the writes below can be told apart from region 0, which is selected on
    // opening.
    showRegions();
    controls(editor).lstRegions()->setCurrentRow(2);
    const QString germanBefore = committedRegion("regionName", 2, "DE");

    // The order of these names matches txtRegionEdit's index. Index 1, fifaCode, is the only one
    // kept in tblRegions; the others live in the per-language rows of tblLanguageRegions.
    const char* columns[5] = { "regionName", "fifaCode", "cupName", "cupShortName", "titleHolderName" };
    for (int i = 0; i < 5; ++i) {
        // The surrounding spaces test the trimming. For example, "  Edited 0  " is stored as
        // "Edited 0", while the field and the list entry keep both spaces.
        const QString text = QStringLiteral("  Edited %1  ").arg(i);
        typeAndLeave(controls(editor).txtRegionEdit(i), text, controls(editor).lstRegions());
        const QString sql = i == 1
            ? QStringLiteral("SELECT fifaCode FROM tblRegions WHERE ID = 2")
            : QStringLiteral("SELECT %1 FROM tblLanguageRegions WHERE regionID = 2 AND languageCode = 'EN'").arg(columns[i]);
        EXPECT_EQ(openGame(sql).toString(), text.trimmed()) << columns[i];
        // The field keeps the text as typed.
        EXPECT_EQ(controls(editor).txtRegionEdit(i)->text(), text);
    }
    EXPECT_EQ(controls(editor).lstRegions()->item(2)->text(), "  Edited 0  ");
    EXPECT_EQ(openGame("SELECT isChanged FROM tblRegions WHERE ID = 2"), 1);
    EXPECT_EQ(openGame("SELECT isChanged FROM tblLanguageRegions WHERE regionID = 2 AND languageCode = 'EN'"), 1);
    // Five edits to the same region mark just one language row: the EN row of region 2. The German
    // row of the same region stays as it was.
    EXPECT_EQ(openGame("SELECT count(*) FROM tblLanguageRegions WHERE isChanged = 1"), 1);
    EXPECT_EQ(committedRegion("regionName", 2, "DE"), germanBefore);

    // Nothing is committed yet, and Save and Publish show the unsaved state.
    EXPECT_NE(committedRegion("regionName", 2), "Edited 0");
    EXPECT_TRUE(session().isChanged);
    EXPECT_TRUE(controls(editor).cmdSave()->isEnabled());
    EXPECT_FALSE(controls(editor).cmdPublish()->isEnabled());
}

// A Return with no key typed before it writes nothing and leaves Save disabled. Only after a key
// has marked the dataset changed does Return write, and focus stays in the field.
TEST_F(EditorWindow, ReturnWritesOnlyAfterAKeyMarkedTheDatasetChanged)
{
    showRegions();
    QLineEdit* name = controls(editor).txtRegionEdit(0);
    name->setFocus();
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_FALSE(controls(editor).cmdSave()->isEnabled());
    EXPECT_EQ(openGame("SELECT count(*) FROM tblLanguageRegions WHERE isChanged = 1"), 0);

    QTest::keyClicks(name, "Earth");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(name->hasFocus());
    // The stored value is exactly "Earth", so the typed keys replaced the field's earlier region
    // name instead of being appended to it.
    EXPECT_EQ(openGame("SELECT regionName FROM tblLanguageRegions WHERE regionID = 0 AND languageCode = 'EN'"), "Earth");
}

// Parameterised by FieldOnPage: a control's name and the tab page it sits on.
class EditorWindowClick : public EditorWindow, public testing::WithParamInterface<FieldOnPage> {};

TEST_P(EditorWindowClick, AClickIntoAFieldSelectsItsWholeTextSoTheNextKeyReplacesIt)
{
    QWidget* field = controls(editor).find(GetParam().name);
    controls(editor).tabEdit()->setCurrentIndex(GetParam().page);
    // After one click, a single typed "Z" must become the whole text. So the click has to select
    // everything the field held.
    testing_support::clickAsADisplay(clickTarget(field), QPoint(30, 12));
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, "Z");
    // txtDetails is a multi-line QPlainTextEdit, and the other fields are QLineEdits, hence the
    // two ways of reading the text.
    const QString text = field == controls(editor).txtDetails() ? controls(editor).txtDetails()->toPlainText()
                                                                : static_cast<QLineEdit*>(field)->text();
    EXPECT_EQ(text.toStdString(), "Z");
}

// Covers a Dataset page line edit, the multi-line description and a Regions page field.
INSTANTIATE_TEST_SUITE_P(Fields, EditorWindowClick,
    testing::Values(FieldOnPage { "txtDatabaseDetails0", 0 }, FieldOnPage { "txtDetails", 0 }, FieldOnPage { "txtRegionEdit2", 1 }),
    testing_support::CaseNames());

// A paste changes the text without a key press. It must still mark the dataset changed, and
// leaving the field must still write.
TEST_F(EditorWindow, AnEditWithoutAKeyIsMarkedAndWrittenAndTheRegionStaysSelected)
{
    // The context menu's Paste: no key is pressed, yet the text changes.
    QApplication::clipboard()->setText("Pasted");
    controls(editor).txtDatabaseDetails(1)->setFocus();
    controls(editor).txtDatabaseDetails(1)->paste();
    EXPECT_TRUE(session().isChanged);
    EXPECT_TRUE(controls(editor).cmdSave()->isEnabled());
    // Moving focus away is the step that writes the pasted user name to the open editor
    // transaction.
    controls(editor).txtDatabaseDetails(2)->setFocus();
    EXPECT_EQ(valueOn(*session().editorDB, "SELECT datasetUserName FROM tblDatasets WHERE ID = ?",
                  { QVariant::fromValue(datasetID) }),
        "Pasted");

    showRegions();
    // Clears the flag the first paste set. The second paste must then mark the change on its own
    // for its region write to happen.
    session().isChanged = false;
    controls(editor).txtRegionEdit(3)->setFocus();
    controls(editor).txtRegionEdit(3)->paste();
    controls(editor).txtRegionEdit(4)->setFocus();
    EXPECT_EQ(openGame("SELECT cupShortName FROM tblLanguageRegions WHERE regionID = 0 AND languageCode = 'EN'"),
        "Pasted");

    // A Ctrl-click on the selected row does not leave the list without a selection.
    QListWidget* list = controls(editor).lstRegions();
    // A Ctrl-click on the selected row is the gesture that can deselect it. The list must keep row
    // 0 both current and selected, so the region fields always have a row behind them.
    testing_support::clickAsADisplay(list->viewport(), list->visualItemRect(list->item(0)).center(), Qt::ControlModifier);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(list->item(0)->isSelected());
}

TEST_F(EditorWindow, DatasetPageWritesTheRowTrimmedAndTheDescriptionAsTyped)
{
    // The name is stored trimmed, but the description is stored exactly as typed, with its leading
    // spaces and newline.
    typeAndLeave(controls(editor).txtDatabaseDetails(0), "  Summer Cup  ", controls(editor).txtDetails());
    typeAndLeave(controls(editor).txtDetails(), "  line one\nline two", controls(editor).txtDatabaseDetails(1));
    typeAndLeave(controls(editor).txtDatabaseDetails(2), "x');DROP_TABLE_tblDatasets;--@example.org", controls(editor).txtDatabaseDetails(1));

    auto inOpen = [&](const char* column) {
        return valueOn(*session().editorDB, QStringLiteral("SELECT %1 FROM tblDatasets WHERE ID = ?").arg(column),
            { QVariant::fromValue(datasetID) })
            .toString();
    };
    EXPECT_EQ(inOpen("datasetName"), "Summer Cup");
    EXPECT_EQ(inOpen("datasetDescription"), "  line one\nline two");
    EXPECT_EQ(inOpen("datasetUserEmail"), "x');DROP_TABLE_tblDatasets;--@example.org");
    // The new name exists only in the open editor transaction. The committed row still holds the
    // original.
    EXPECT_EQ(committedEditor("datasetName"), "My League");
    EXPECT_EQ(controls(editor).txtDatabaseDetails(0)->text(), "  Summer Cup  ");
}

TEST_F(EditorWindow, StoredTextsLongerThanTheFieldLimitsAreShownAndWrittenBackWhole)
{
    // 26 characters, over the name field's limit of 20 (see the limits table below). Likewise, 35
    // exceeds the user-name limit of 30, and 170 exceeds the description's 160.
    const QString longName = QString(26, QChar('N'));
    const QString longMail = QStringLiteral("someone.with.a.long.name@example.org"); // 36 > 30 and < 50
    editor->datasetPage().showDatasetTexts(longName, QString(35, QChar('U')), longMail, QString(170, QChar('d')));
    EXPECT_EQ(controls(editor).txtDatabaseDetails(0)->text(), longName);
    EXPECT_EQ(controls(editor).txtDatabaseDetails(1)->text().length(), 35);
    EXPECT_EQ(controls(editor).txtDetails()->toPlainText().length(), 170);

    // Leaving the fields unedited after another edit writes them back whole.
    editor->markChanged();
    // Moving focus into field 0 and then out to field 1 runs field 0's leave handler, which writes
    // its untouched 26 characters back whole.
    controls(editor).txtDatabaseDetails(0)->setFocus();
    controls(editor).txtDatabaseDetails(1)->setFocus();
    EXPECT_EQ(valueOn(*session().editorDB, "SELECT datasetName FROM tblDatasets WHERE ID = ?",
                  { QVariant::fromValue(datasetID) }),
        longName);

    // Typing cannot lengthen the long text, and a short one stops at its field's limit.
    QTest::keyClick(controls(editor).txtDatabaseDetails(1), Qt::Key_End);
    QTest::keyClicks(controls(editor).txtDatabaseDetails(1), "more");
    EXPECT_EQ(controls(editor).txtDatabaseDetails(1)->text().length(), 35);
    const struct {
        int field;
        int limit;
    } limits[] = { { 0, 20 }, { 1, 30 }, { 2, 50 } };
    // Empties all four texts so each field starts from nothing. Then 60 typed characters stop at
    // 20, 30 and 50 respectively.
    editor->datasetPage().showDatasetTexts("", "", "", "");
    for (const auto& c : limits) {
        QTest::keyClicks(controls(editor).txtDatabaseDetails(c.field), QString(60, QChar('k')));
        EXPECT_EQ(controls(editor).txtDatabaseDetails(c.field)->text().length(), c.limit) << c.field;
    }
    controls(editor).txtDetails()->setFocus();
    QTest::keyClicks(controls(editor).txtDetails(), QString(170, QChar('k')));
    // The description stops at 160 of the 170 typed characters.
    EXPECT_EQ(controls(editor).txtDetails()->toPlainText().length(), 160);
}

TEST_F(EditorWindow, AStoredTextLongerThanItsFieldIsShownFromItsBeginning)
{
    const QString stored = QStringLiteral("Beginning ") + QString(300, QChar('x')) + QStringLiteral(" end");
    // Stores the long text in one row through the editor's own connection.
    const auto store = [&stored](const char* sql, int64_t key) {
        SQLite::Statement update(*session().gameDB, sql);
        update.bind(1, stored.toStdString());
        update.bind(2, key);
        update.exec();
    };
    struct Case {
        const char* name;
        int page;
        QLineEdit* field;
        std::function<void()> storeAndShow;
    };
    // Four fields, one per page (pages 0 to 3). Each case stores or shows the long text, and
    // selecting the row makes the page load it.
    const Case cases[] = {
        { "dataset name", 0, controls(editor).txtDatabaseDetails(0),
            [&] { editor->datasetPage().showDatasetTexts(stored, "Alex Doe", "alex@example.org", "Spring edition"); } },
        { "region name", 1, controls(editor).txtRegionEdit(0),
            [&] {
                store("UPDATE tblLanguageRegions SET regionName = ? WHERE regionID = ?", 2);
                controls(editor).lstRegions()->setCurrentRow(2);
            } },
        { "country name", 2, controls(editor).txtCountryEdit(0),
            [&] {
                store("UPDATE tblLanguageCountries SET countryName = ? WHERE countryID = ?", editor->countriesPage().countries()[1].countryID);
                controls(editor).lstCountries(0)->setCurrentRow(1);
            } },
        { "player's last name", 3, controls(editor).txtPlayerEdit(1),
            [&] {
                store("UPDATE tblPlayers SET lastName = ? WHERE ID = ?", editor->playersPage().players()[1].playerID);
                controls(editor).lstPlayers()->setCurrentIndex(controls(editor).lstPlayers()->model()->index(1, 0));
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controls(editor).tabEdit()->setCurrentIndex(c.page);
        c.storeAndShow();
        EXPECT_EQ(c.field->text(), stored);
        // Cursor position 0 means the line edit shows the text from its first character, not
        // scrolled to the end.
        EXPECT_EQ(c.field->cursorPosition(), 0);
    }
}

TEST_F(EditorWindow, OnlyExitAnsweredNoDropsTheEditsEscapeOrClosingTheQuestionKeepsThem)
{
    const QString nameBefore = committedRegion("regionName", 1);
    showRegions();
    controls(editor).lstRegions()->setCurrentRow(1);
    typeAndLeave(controls(editor).txtRegionEdit(0), "Kept", controls(editor).txtRegionEdit(1));
    controls(editor).tabEdit()->setCurrentIndex(0);
    typeAndLeave(controls(editor).txtDatabaseDetails(1), "Kept", controls(editor).txtDatabaseDetails(2));

    // The question dismissed (Escape or its close box, as the message helpers' own test shows): the
    // user stays in the editor with every edit.
    withReplies({ Reply::Dismiss }, [&] { press(controls(editor).cmdExit()); });
    ASSERT_FALSE(editorGone());
    EXPECT_TRUE(session().isChanged);
    EXPECT_TRUE(controls(editor).cmdSave()->isEnabled());
    EXPECT_EQ(openGame("SELECT regionName FROM tblLanguageRegions WHERE regionID = 1 AND languageCode = 'EN'"), "Kept");
    EXPECT_EQ(valueOn(*session().editorDB, "SELECT datasetUserName FROM tblDatasets WHERE ID = ?",
                  { QVariant::fromValue(datasetID) }),
        "Kept");
    // Escape on the Save question still answers No: nothing happens.
    withReplies({ Reply::Dismiss }, [&] { press(controls(editor).cmdSave()); });
    EXPECT_TRUE(session().isChanged);
    EXPECT_NE(committedRegion("regionName", 1), "Kept");

    // The returned list holds the texts of the boxes that were shown. No on Exit shows only the
    // SaveChanges question.
    const QStringList seen = withReplies({ Reply::No }, [&] { press(controls(editor).cmdExit()); });
    EXPECT_EQ(seen, QStringList { languageModule::localText_SaveChanges() });
    EXPECT_TRUE(editorGone());
    // Exit drops the game connection entirely. The editor connection stays open but is back
    // outside any transaction, and all edits are rolled back.
    EXPECT_FALSE(session().gameDB);
    EXPECT_FALSE(editorStore::inTransaction(*session().editorDB));
    EXPECT_TRUE(window->lblDescription[2]->isEnabled());
    EXPECT_EQ(committedRegion("regionName", 1), nameBefore);
    EXPECT_EQ(committedGame("SELECT count(*) FROM tblLanguageRegions WHERE isChanged = 1"), 0);
    EXPECT_EQ(committedEditor("datasetUserName"), "Alex Doe");
}

TEST_F(EditorWindow, SaveAnsweredYesSurvivesARestartAndNoChangesNothing)
{
    showRegions();
    typeAndLeave(controls(editor).txtRegionEdit(4), "Brazil", controls(editor).txtRegionEdit(3));

    // No on the Save question leaves everything uncommitted, with Save still enabled and Publish
    // still disabled.
    withReplies({ Reply::No }, [&] { press(controls(editor).cmdSave()); });
    EXPECT_TRUE(session().isChanged);
    EXPECT_TRUE(controls(editor).cmdSave()->isEnabled());
    EXPECT_FALSE(controls(editor).cmdPublish()->isEnabled());
    EXPECT_NE(committedRegion("titleHolderName", 0), "Brazil");

    // The stored stamp has whole-second precision, as the '2001-02-03 04:05:06' form elsewhere
    // shows. One second of slack keeps a stamp truncated to the same second at or after this
    // moment.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // Yes answers the SaveChanges question, and Ok dismisses the ChangesSaved message that
    // follows.
    const QStringList seen = withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).cmdSave()); });
    EXPECT_EQ(seen, (QStringList { languageModule::localText_SaveChanges(), languageModule::localText_ChangesSaved() }));
    EXPECT_FALSE(session().isChanged);
    EXPECT_FALSE(controls(editor).cmdSave()->isEnabled());
    EXPECT_TRUE(controls(editor).cmdPublish()->isEnabled());
    // After committing, Save opens fresh transactions on both connections, so editing continues
    // the same way.
    EXPECT_TRUE(editorStore::inTransaction(*session().gameDB));
    EXPECT_TRUE(editorStore::inTransaction(*session().editorDB));
    const QDateTime stamped = platform::parseSqlDateTime(committedEditor("datasetUpdated").toString());
    EXPECT_GE(stamped, before);

    // Exit right after saving asks nothing.
    press(controls(editor).cmdExit());
    EXPECT_TRUE(editorGone());

    // A restart: every connection closed, the editor database opened again from disk.
    testing_support::resetAppState();
    testing_support::runOpenStep();
    reopen();
    controls(editor).tabEdit()->setCurrentIndex(1);
    EXPECT_EQ(controls(editor).txtRegionEdit(4)->text(), "Brazil");
    // The row's isChanged mark was committed along with the text, so it survives the restart.
    EXPECT_EQ(openGame("SELECT isChanged FROM tblLanguageRegions WHERE regionID = 0 AND languageCode = 'EN'"), 1);
}

TEST_F(EditorWindow, ExitAnsweredYesStampsAndSavesWithoutBeginningAgain)
{
    typeAndLeave(controls(editor).txtDatabaseDetails(0), "Kept", controls(editor).txtDetails());
    const QStringList seen = withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).cmdExit()); });
    // Element 1 is the second box shown, after the SaveChanges question.
    EXPECT_EQ(seen.value(1), languageModule::localText_ChangesSaved());
    EXPECT_TRUE(editorGone());
    EXPECT_FALSE(session().isChanged);
    // Unlike Save, Exit answered Yes leaves the editor connection outside a transaction instead of
    // beginning a new one.
    EXPECT_FALSE(editorStore::inTransaction(*session().editorDB));
    EXPECT_EQ(committedEditor("datasetName"), "Kept");
}

TEST_F(EditorWindow, AFailingSaveShowsTheErrorAndTheUserCanStillSaveDropOrLeave)
{
    showRegions();
    typeAndLeave(controls(editor).txtRegionEdit(3), "ZZ", controls(editor).txtRegionEdit(2));
    // The trigger aborts any update of datasetUpdated, so the stamp step of Save fails. A TEMP
    // trigger exists only on this connection and does not touch the file.
    session().editorDB->exec("CREATE TEMP TRIGGER refuseStamp BEFORE UPDATE OF datasetUpdated ON tblDatasets "
                              "BEGIN SELECT RAISE(ABORT, 'disk says no'); END;");

    QStringList seen = withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).cmdSave()); });
    ASSERT_EQ(seen.size(), 2);
    // The second box carries the trigger's own error text.
    EXPECT_TRUE(seen[1].contains("disk says no")) << seen[1].toStdString();
    EXPECT_TRUE(session().isChanged);
    EXPECT_TRUE(controls(editor).cmdSave()->isEnabled());
    // After the failure both transactions are still open with the edit inside them, so a later
    // Save can still commit it.
    EXPECT_TRUE(editorStore::inTransaction(*session().gameDB));
    EXPECT_TRUE(editorStore::inTransaction(*session().editorDB));
    EXPECT_NE(committedRegion("cupShortName", 0), "ZZ");

    // Exit answered Yes fails the same way and keeps the editor open.
    seen = withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).cmdExit()); });
    EXPECT_FALSE(editorGone());
    EXPECT_TRUE(seen.value(1).contains("disk says no"));

    // Once the cause is gone, Save keeps the edit.
    session().editorDB->exec("DROP TRIGGER temp.refuseStamp");
    withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).cmdSave()); });
    EXPECT_EQ(committedRegion("cupShortName", 0), "ZZ");
    EXPECT_FALSE(session().isChanged);
}

TEST_F(EditorWindow, ChangedOnShowsTheStampThatSaveStoredAndNeverOneThatWasNotStored)
{
    // The last save lies years back, so a stamp of today shows otherwise.
    press(controls(editor).cmdExit());
    ASSERT_TRUE(editorGone());
    session().editorDB->exec("UPDATE tblDatasets SET datasetUpdated = '2001-02-03 04:05:06'");
    reopen();
    const QString opened = controls(editor).lblDatabaseDetails(2)->text();
    // On opening, the Changed-on label shows the stored stamp formatted for the locale.
    ASSERT_EQ(opened, platform::localeDateTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6))));

    struct Case {
        const char* name;
        std::function<void()> refuse;
        std::function<void()> allow;
    };
    SQLite::Database& editorDB = *session().editorDB;
    const Case refusals[] = {
        { "stamp refused",
            [&] {
                editorDB.exec("CREATE TEMP TRIGGER refuseStamp BEFORE UPDATE OF datasetUpdated ON tblDatasets "
                              "BEGIN SELECT RAISE(ABORT, 'disk says no'); END;");
            },
            [&] { editorDB.exec("DROP TRIGGER temp.refuseStamp"); } },
        // The stamp is written, then rolled back with the commit.
        { "editor commit turned into a rollback",
            [&] { sqlite3_commit_hook(editorDB.getHandle(), [](void*) { return 1; }, nullptr); },
            [&] { sqlite3_commit_hook(editorDB.getHandle(), nullptr, nullptr); } },
    };
    showRegions();
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        // Each round types its own text, so there is always an unsaved edit for Save to try.
        typeAndLeave(controls(editor).txtRegionEdit(3), c.name, controls(editor).txtRegionEdit(2));
        c.refuse();
        const QStringList seen = withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).cmdSave()); });
        // Removes the refusal right after the attempt, so neither the next case nor the final Save
        // is affected by it.
        c.allow();
        EXPECT_NE(seen.value(1), languageModule::localText_ChangesSaved());
        // A save that was refused must not advance the stored stamp or the label. The label shows
        // only a stamp that is actually committed.
        EXPECT_EQ(committedEditor("datasetUpdated"), "2001-02-03 04:05:06");
        EXPECT_EQ(controls(editor).lblDatabaseDetails(2)->text(), opened);
    }

    typeAndLeave(controls(editor).txtRegionEdit(3), "Saved", controls(editor).txtRegionEdit(2));
    const QStringList seen = withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).cmdSave()); });
    ASSERT_EQ(seen.value(1), languageModule::localText_ChangesSaved());
    const QString stored = committedEditor("datasetUpdated").toString();
    EXPECT_NE(stored, "2001-02-03 04:05:06");
    // After a successful save, the label matches the newly committed stamp read back from the
    // store.
    EXPECT_EQ(controls(editor).lblDatabaseDetails(2)->text(), platform::shownStoredDateTime(platform::parseSqlDateTime(stored)));
}

TEST_F(EditorWindow, AFailedEditorCommitStillLetsTheUserLeaveWithNothingOutsideATransaction)
{
    typeAndLeave(controls(editor).txtDatabaseDetails(0), "Never", controls(editor).txtDetails());
    // A refused commit becomes a rollback: the Dataset page's edit is lost, and the user is told.
    sqlite3_commit_hook(session().editorDB->getHandle(), [](void*) { return 1; }, nullptr);
    const QStringList seen = withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).cmdSave()); });
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[1].contains("lost") && seen[1].contains("dataset's name")) << seen[1].toStdString();
    // The field shows the stored name again, and the dataset is no longer marked changed, since
    // its edit is gone.
    EXPECT_EQ(controls(editor).txtDatabaseDetails(0)->text(), "My League");
    EXPECT_FALSE(session().isChanged);
    // A new editor transaction is already open, so the next edit is again written uncommitted.
    EXPECT_TRUE(editorStore::inTransaction(*session().editorDB));
    sqlite3_commit_hook(session().editorDB->getHandle(), nullptr, nullptr);

    // A later edit stays inside the transaction, and Exit answered No drops it.
    typeAndLeave(controls(editor).txtDatabaseDetails(1), "Later", controls(editor).txtDatabaseDetails(2));
    EXPECT_EQ(committedEditor("datasetUserName"), "Alex Doe");
    withReplies({ Reply::No }, [&] { press(controls(editor).cmdExit()); });
    EXPECT_TRUE(editorGone());
    EXPECT_FALSE(editorStore::inTransaction(*session().editorDB));
    EXPECT_EQ(committedEditor("datasetName"), "My League");
}

TEST_F(EditorWindow, RegionsAreIdentifiedByTheirIDAndAnEmptyListIsHarmless)
{
    // Without an English row for region 0 the list starts at region 1.
    press(controls(editor).cmdExit());
    ASSERT_TRUE(editorGone());
    // With the editor closed and the game connection dropped, a separate connection changes the
    // file directly.
    SQLite::Database(gameFile().toStdString(), SQLite::OPEN_READWRITE)
        .exec("DELETE FROM tblLanguageRegions WHERE regionID = 0 AND languageCode = 'EN'");
    reopen();
    showRegions();
    ASSERT_EQ(editor->Region.front().regionID, 1);
    const int last = controls(editor).lstRegions()->count() - 1;
    // Previous from the first row wraps to the last, and Next from the last wraps back to row 0.
    controls(editor).cmdPreviousRegion()->click();
    EXPECT_EQ(controls(editor).lstRegions()->currentRow(), last);
    controls(editor).cmdNextRegion()->click();
    EXPECT_EQ(controls(editor).lstRegions()->currentRow(), 0);
    // Row 0 now holds region ID 1. Selection and writes go by that ID, not by the row number.
    EXPECT_EQ(editor->regionsPage().selectedRegion(), 1);
    typeAndLeave(controls(editor).txtRegionEdit(0), "First Listed", controls(editor).txtRegionEdit(1));
    EXPECT_EQ(openGame("SELECT regionName FROM tblLanguageRegions WHERE regionID = 1 AND languageCode = 'EN'"),
        "First Listed");

    // No region in the language at all: the page stays empty and writes nothing.
    withReplies({ Reply::No }, [&] { press(controls(editor).cmdExit()); });
    ASSERT_TRUE(editorGone());
    // Removes every English region row, so the language has no regions at all.
    SQLite::Database(gameFile().toStdString(), SQLite::OPEN_READWRITE)
        .exec("DELETE FROM tblLanguageRegions WHERE languageCode = 'EN'");
    reopen();
    showRegions();
    EXPECT_EQ(controls(editor).lstRegions()->count(), 0);
    // Navigation on an empty list must do nothing and raise no error.
    controls(editor).cmdNextRegion()->click();
    controls(editor).cmdPreviousRegion()->click();
    EXPECT_FALSE(controls(editor).txtRegionEdit(0)->isEnabled());
    // Even with the dataset marked changed, direct handler calls (including a null key event) must
    // write no row.
    editor->markChanged();
    editor->regionsPage().saveRegion(0);
    editor->regionsPage().txtRegionEdit_KeyDown(1, nullptr);
    EXPECT_EQ(openGame("SELECT count(*) FROM tblLanguageRegions WHERE isChanged = 1"), 0);
    EXPECT_EQ(openGame("SELECT count(*) FROM tblRegions WHERE isChanged = 1"), 0);
}

TEST_F(EditorWindow, FieldSetHandlersGivenAnIndexOutsideTheirSetDoNothing)
{
    // Each page's field set with its three handlers, by the set's size.
    struct FieldSet {
        const char* name;
        int64_t size;
        std::function<void(int64_t)> gotFocus;
        std::function<void(int64_t)> lostFocus;
        std::function<bool(int64_t, QKeyEvent*)> keyDown;
    };
    editorPages::RegionsPage& regions = editor->regionsPage();
    editorPages::CountriesPage& countries = editor->countriesPage();
    editorPages::PlayersPage& players = editor->playersPage();
    // The sizes 5, 3 and 2 are each set's field count. Index size and above, and -1, lie outside
    // the set.
    const FieldSet sets[] = {
        { "txtRegionEdit", 5, [&](int64_t i) { regions.txtRegionEdit_GotFocus(i); },
            [&](int64_t i) { regions.txtRegionEdit_LostFocus(i); },
            [&](int64_t i, QKeyEvent* key) { return regions.txtRegionEdit_KeyDown(i, key); } },
        { "txtCountryEdit", 3, [&](int64_t i) { countries.txtCountryEdit_GotFocus(i); },
            [&](int64_t i) { countries.txtCountryEdit_LostFocus(i); },
            [&](int64_t i, QKeyEvent* key) { return countries.txtCountryEdit_KeyDown(i, key); } },
        { "txtPlayerEdit", 2, [&](int64_t i) { players.txtPlayerEdit_GotFocus(i); },
            [&](int64_t i) { players.txtPlayerEdit_LostFocus(i); },
            [&](int64_t i, QKeyEvent* key) { return players.txtPlayerEdit_KeyDown(i, key); } },
    };
    editor->markChanged();
    // The connection's total-changes count rises with every row written, so an equal count
    // afterwards proves no handler wrote anything.
    const int64_t changesBefore = session().gameDB->getTotalChanges();
    QKeyEvent returnKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    for (const FieldSet& set : sets) {
        // Covers one below the set, the first and second past its end, and a far-off index.
        for (const int64_t index : { int64_t { -1 }, set.size, set.size + 1, int64_t { 1000 } }) {
            SCOPED_TRACE(std::string(set.name) + "(" + std::to_string(index) + ")");
            set.gotFocus(index);
            set.lostFocus(index);
            // A Return key at an invalid index is not handled, so it is reported as not consumed.
            EXPECT_FALSE(set.keyDown(index, &returnKey));
        }
    }
    EXPECT_EQ(session().gameDB->getTotalChanges(), changesBefore);
}

TEST_F(EditorWindow, ADatasetInAnUnknownLanguageIsRefusedBeforeAnyTransaction)
{
    press(controls(editor).cmdExit());
    ASSERT_TRUE(editorGone());
    // 'XX' is a language code that opening must refuse.
    session().editorDB->exec("UPDATE tblDatasets SET datasetLanguageCode = 'XX'");
    const int64_t languageBefore = session().intSelectedLanguage;
    try {
        reopen();
        FAIL() << "the dataset opened";
    } catch (const std::exception& error) {
        // The error names the unknown code.
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains("XX")) << error.what();
    }
    // The refusal happens before any state changes: the selected language, the transaction and the
    // just-opened flag are all as before.
    EXPECT_EQ(session().intSelectedLanguage, languageBefore);
    EXPECT_FALSE(editorStore::inTransaction(*session().editorDB));
    EXPECT_FALSE(session().isJustOpenedDatabase);
}

TEST_F(EditorWindow, OpensInTheDatasetsOwnLanguageAndEditsOnlyItsRows)
{
    press(controls(editor).cmdExit());
    ASSERT_TRUE(editorGone());
    openNewDataset("DE");
    press(controls(editor).cmdExit());
    ASSERT_TRUE(editorGone());
    // Selects English, so the reopen has to switch to the dataset's own German language.
    session().intSelectedLanguage = editorStore::findLanguage(session().languageItem, "EN");

    reopen();
    EXPECT_EQ(session().intSelectedLanguage, editorStore::findLanguage(session().languageItem, "DE"));
    EXPECT_EQ(controls(editor).lblDatabaseDetails(0)->text(), "Deutsch");
    showRegions();
    // The list shows the German region names, and the edit below writes only the DE row. The EN
    // row of the same region keeps its text.
    EXPECT_EQ(controls(editor).lstRegions()->item(1)->text(), committedRegion("regionName", 1, "DE"));
    controls(editor).lstRegions()->setCurrentRow(1);
    const QString englishBefore = committedRegion("titleHolderName", 1, "EN");
    typeAndLeave(controls(editor).txtRegionEdit(4), "Italien", controls(editor).txtRegionEdit(3));
    EXPECT_EQ(openGame("SELECT titleHolderName FROM tblLanguageRegions WHERE regionID = 1 AND languageCode = 'DE'"),
        "Italien");
    EXPECT_EQ(openGame("SELECT titleHolderName FROM tblLanguageRegions WHERE regionID = 1 AND languageCode = 'EN'"),
        englishBefore);
}
