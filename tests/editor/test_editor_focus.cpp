// Focus and typing in the real editor, driven by the event sequences a display produces: another
// window activated and this one again, a context menu's Paste, a click as press, events, release.
#include "editor_fixture.h"
#include "app/main_window.h"
#include "core/app_module.h"
#include "core/language_module.h"
#include "ui/edit_container.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <utility>

using appModule::session;

using namespace editor_tests;

namespace {

// Reads the text of either kind of text control used here: a QPlainTextEdit gives its plain text,
// and any other control is taken to be a QLineEdit and cast without a check, so callers must pass
// only these two types.
QString textOf(QWidget* control)
{
    if (auto* area = qobject_cast<QPlainTextEdit*>(control))
        return area->toPlainText();
    return static_cast<QLineEdit*>(control)->text();
}

void cursorToEnd(QWidget* control)
{
    // In a QPlainTextEdit, End alone stops at the end of the current line, so Ctrl+End is sent to
    // reach the end of the whole text; a QLineEdit gets plain End.
    QTest::keyClick(control, Qt::Key_End, qobject_cast<QPlainTextEdit*>(control) ? Qt::ControlModifier : Qt::NoModifier);
}

// Adds helpers that read stored values straight from the session's databases and that move window
// activation away from the editor and back.
class EditorFocus : public OpenEditor {
protected:
    QString regionName() const
    {
        return valueOn(*session().gameDB,
            "SELECT regionName FROM tblLanguageRegions WHERE regionID = 0 AND languageCode = 'EN'")
            .toString();
    }
    QString datasetColumn(const char* column) const
    {
        // The column name is spliced into the SQL text because a placeholder can bind only values;
        // callers pass fixed literals, and the dataset ID is bound as a parameter.
        return valueOn(*session().editorDB, QString("SELECT %1 FROM tblDatasets WHERE ID = ?").arg(column),
            { QVariant::fromValue(datasetID) })
            .toString();
    }

    // Another program's window becomes active; the editor's window is inactive until back().
    void away()
    {
        // A new top-level widget stands in for another program's window; keeping it in other holds
        // it alive until back() drops it.
        other = std::make_unique<QWidget>();
        other->resize(200, 100);
        other->show();
        other->activateWindow();
        // Fails at once if activation never moved, so the later checks never run against a window
        // that kept it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(other.get()));
    }
    void back()
    {
        // The editor's window is activated before the other window is destroyed, so activation
        // returns through this call and not through the other window closing.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        other.reset();
    }

    // Right-click menu of a text control (opened as the Menu key does), then its Paste.
    static void pasteFromContextMenu(QWidget* control)
    {
        const QPoint at(5, 5);
        // A Keyboard-reason event opens the menu as the Menu key does; the global position comes
        // from the same local point, so the menu opens beside the control.
        QContextMenuEvent open(QContextMenuEvent::Keyboard, at, control->mapToGlobal(at));
        QApplication::sendEvent(control, &open);
        // The menu is found as the active pop-up; if the control opened none, the assertion ends
        // the helper.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "no context menu";
        QAction* paste = nullptr;
        // Accelerator ampersands are removed before matching, so "&Paste" also counts; if several
        // actions match, the last one is used.
        for (QAction* action : menu->actions())
            if (action->text().remove('&').startsWith("Paste"))
                paste = action;
        ASSERT_NE(paste, nullptr) << "no Paste in the context menu";
        // Clicks the centre of the action's rectangle, the way a user picks it.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(paste).center());
        // Lets the paste and any handlers it queues run before activation is moved back.
        testing_support::handlePendingEvents();
        // The offscreen platform lets the pop-up take the activation; a desktop gives it back.
        control->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(control->window()));
    }

    // Null except between away() and back().
    std::unique_ptr<QWidget> other;
};

} // namespace

// Each case names a control and the tab page that holds it.
class EditorFocusComingBack : public EditorFocus, public testing::WithParamInterface<FieldOnPage> {};

TEST_P(EditorFocusComingBack, ComingBackToTheWindowKeepsTheCursorAndWritesNothingOnTheWay)
{
    QWidget* control = controls(editor).find(GetParam().name);
    controls(editor).tabEdit()->setCurrentIndex(GetParam().page);
    control->setFocus(Qt::TabFocusReason);
    cursorToEnd(control);
    QTest::keyClicks(control, " 2026");
    const QString typed = textOf(control);
    // Both stored values are read before leaving, so either case's column can be compared with
    // what it held before.
    const QString cupName = valueOn(*session().gameDB,
        "SELECT cupName FROM tblLanguageRegions WHERE regionID = 0 AND languageCode = 'EN'")
                                .toString();
    const QString description = datasetColumn("datasetDescription");

    away();
    // Leaving the window ends no edit: nothing is written.
    EXPECT_EQ(valueOn(*session().gameDB,
                  "SELECT cupName FROM tblLanguageRegions WHERE regionID = 0 AND languageCode = 'EN'")
                  .toString(),
        cupName);
    EXPECT_EQ(datasetColumn("datasetDescription"), description);
    back();
    // Activation must bring the focus back to the same control.
    ASSERT_TRUE(control->hasFocus());
    // Back in the window, the cursor is where it was: the next key is added, it replaces nothing.
    QTest::keyClicks(control, "Z");
    // If coming back had selected the text, "Z" would replace it and the text would be only "Z".
    EXPECT_EQ(textOf(control), typed + "Z");
}

INSTANTIATE_TEST_SUITE_P(Fields, EditorFocusComingBack,
    testing::Values(FieldOnPage { "txtRegionEdit2", 1 }, FieldOnPage { "txtDetails", 0 }), testing_support::CaseNames());

TEST_F(EditorFocus, PasteFromTheContextMenuGoesInAtTheCursor)
{
    controls(editor).tabEdit()->setCurrentIndex(1);
    QLineEdit* field = controls(editor).txtRegionEdit(3);
    field->setFocus(Qt::TabFocusReason);
    // Selecting all first makes the typed "WC" replace the old content, so the text before the
    // paste is known.
    field->selectAll();
    QTest::keyClicks(field, "WC");
    // Pasted at the cursor after "WC", " 2026" gives "WC 2026".
    QApplication::clipboard()->setText(" 2026");
    pasteFromContextMenu(field);
    EXPECT_EQ(field->text(), "WC 2026");

    // The same in the two-line description.
    controls(editor).tabEdit()->setCurrentIndex(0);
    controls(editor).txtDetails()->setFocus(Qt::TabFocusReason);
    // The cursor sits at the end, so the paste must append.
    cursorToEnd(controls(editor).txtDetails());
    const QString before = controls(editor).txtDetails()->toPlainText();
    pasteFromContextMenu(controls(editor).txtDetails());
    EXPECT_EQ(controls(editor).txtDetails()->toPlainText(), before + " 2026");
}

class EditorFocusClick : public EditorFocus, public testing::WithParamInterface<FieldOnPage> {};

TEST_P(EditorFocusClick, AClickAsADisplaySendsItSelectsTheWholeText)
{
    QWidget* control = controls(editor).find(GetParam().name);
    controls(editor).tabEdit()->setCurrentIndex(GetParam().page);
    // The Exit button takes the focus first, so it is the click that brings the focus into the
    // field.
    controls(editor).cmdExit()->setFocus(Qt::TabFocusReason);
    testing_support::clickAsADisplay(clickTarget(control), QPoint(30, 12));
    ASSERT_TRUE(control->hasFocus());
    QTest::keyClicks(control, "Z");
    // The click selected the whole text, so one key leaves only "Z".
    EXPECT_EQ(textOf(control).toStdString(), "Z");
}

INSTANTIATE_TEST_SUITE_P(Fields, EditorFocusClick,
    testing::Values(FieldOnPage { "txtDetails", 0 }, FieldOnPage { "txtDatabaseDetails1", 0 }, FieldOnPage { "txtRegionEdit2", 1 }),
    testing_support::CaseNames());

TEST_F(EditorFocus, AFailedWriteShowsOneErrorBox)
{
    controls(editor).tabEdit()->setCurrentIndex(1);
    QLineEdit* field = controls(editor).txtRegionEdit(0);
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(field, "Earth");
    // Every write of a region name fails from here on.
    session().gameDB->exec("ALTER TABLE tblLanguageRegions RENAME TO tblLanguageRegionsAway");
    // The error's box takes the focus from the field while it is shown.
    bool first = true;
    // The callback runs for each message box; std::exchange yields true only on the first call, so
    // only the first box lets another window take the focus.
    testing_support::AcknowledgedMessages boxes([&] {
        if (std::exchange(first, false))
            testing_support::anotherWindowTakesTheFocus();
    });
    // Return attempts the write; the box's focus then leaves the field, and this must not produce
    // a second box.
    QTest::keyClick(field, Qt::Key_Return);
    testing_support::handlePendingEvents();
    EXPECT_EQ(boxes.seen.size(), 1) << boxes.seen.join(" | ").toStdString();
}

TEST_F(EditorFocus, DestroyingTheEditorRunsNoHandlerOfIt)
{
    controls(editor).tabEdit()->setCurrentIndex(1);
    QLineEdit* field = controls(editor).txtRegionEdit(0);
    field->setFocus(Qt::TabFocusReason);
    const QString stored = regionName();
    QTest::keyClicks(field, "Gone");
    // The session is marked changed, so there is an edit that a focus-loss handler could write.
    ASSERT_TRUE(session().isChanged);
    // The focused field loses the focus while the editor is taken apart: no write may follow.
    delete window->myContainer.data();
    EXPECT_EQ(regionName(), stored);
}

TEST_F(EditorFocus, SingleLineFieldsStoreNoControlCharacters)
{
    // The clipboard holds CR LF between the words, then a tab and a NUL before X.
    QApplication::clipboard()->setText(QString("Gold\r\nCup\t") + QChar(0) + "X");
    // One single-line field on each of the first four pages.
    const struct {
        int page;
        QLineEdit* field;
    } cases[] = {
        { 0, controls(editor).txtDatabaseDetails(0) },
        { 1, controls(editor).txtRegionEdit(0) },
        { 2, controls(editor).txtCountryEdit(0) },
        { 3, controls(editor).txtPlayerEdit(0) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        controls(editor).tabEdit()->setCurrentIndex(c.page);
        c.field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(c.field, Qt::Key_V, Qt::ControlModifier);
        // Each run of control characters becomes one space: CR LF gives one, and tab plus NUL give
        // one.
        EXPECT_EQ(c.field->text().toStdString(), "Gold Cup X");
    }
    // What is written is what the field holds.
    controls(editor).tabEdit()->setCurrentIndex(1);
    // The stored values are read after the focus has moved to another field on each page.
    controls(editor).txtRegionEdit(1)->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(regionName(), "Gold Cup X");
    controls(editor).tabEdit()->setCurrentIndex(0);
    controls(editor).txtDatabaseDetails(1)->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(datasetColumn("datasetName"), "Gold Cup X");
}

class EditorFocusEmail : public EditorFocus, public testing::WithParamInterface<const char*> {};

TEST_P(EditorFocusEmail, TheEmailFieldRefusesWhatCanNeverBeAnAddressWhenLeft)
{
    QLineEdit* email = controls(editor).txtDatabaseDetails(2);
    const char* typed = GetParam();
    // withReplies answers the one expected box with Ok and returns the texts shown.
    const QStringList seen
        = withReplies({ Reply::Ok }, [&] { typeAndLeave(email, typed, controls(editor).txtDatabaseDetails(0)); });
    testing_support::handlePendingEvents();
    ASSERT_EQ(seen.size(), 1);
    // The warning names the typed text, then the address that is kept.
    EXPECT_EQ(seen.first(),
        languageModule::localText_InvalidEmail().replace("_EMAIL_", typed) + " "
            + languageModule::localText_EmailKept().replace("_EMAIL_", "alex@example.org"));
    // Both the stored column and the field keep the previous address.
    EXPECT_EQ(datasetColumn("datasetUserEmail"), "alex@example.org");
    EXPECT_EQ(email->text(), "alex@example.org");

    typeAndLeave(email, " new@example.org ", controls(editor).txtDatabaseDetails(0));
    // Surrounding spaces are trimmed before the address is stored.
    EXPECT_EQ(datasetColumn("datasetUserEmail"), "new@example.org");
}

// An address without @, one with nothing after @, and one in angle brackets.
INSTANTIATE_TEST_SUITE_P(Addresses, EditorFocusEmail, testing::Values("alex example.org", "alex@", "<alex@example.org>"),
    testing_support::CaseNames());
