// Focus, typing, undo and limits in the real editor, driven by the event sequences a display produces:
// another window activated and this one again, a context menu's entries, a click as press, events,
// release, Tab and Return on the focused control.
#include "editor_fixture.h"
#include "app/main_window.h"
#include "core/session/app_module.h"
#include "core/session/language_module.h"
#include "ui/pages/countries_page.h"
#include "ui/pages/page_controls.h"
#include "ui/pages/players_page.h"
#include "ui/pages/regions_page.h"
#include "ui/editor/edit_container.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

using appModule::session;

using namespace editor_tests;

namespace {

QString textOf(QWidget* control)
{
    if (auto* area = qobject_cast<QPlainTextEdit*>(control))
        return area->toPlainText();
    return static_cast<QLineEdit*>(control)->text();
}

void cursorToEnd(QWidget* control)
{
    QTest::keyClick(control, Qt::Key_End, qobject_cast<QPlainTextEdit*>(control) ? Qt::ControlModifier : Qt::NoModifier);
}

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
        return valueOn(*session().editorDB, QString("SELECT %1 FROM tblDatasets WHERE ID = ?").arg(column),
            { QVariant::fromValue(datasetID) })
            .toString();
    }

    // What the page shows in its first field, as stored: the dataset's name, the region's, the
    // country's and the player's first name.
    QString storedFirstField(int page) const
    {
        switch (page) {
        case 0:
            return datasetColumn("datasetName");
        case 1:
            return valueOn(*session().gameDB,
                "SELECT regionName FROM tblLanguageRegions WHERE regionID = ? AND languageCode = 'EN'",
                { QVariant::fromValue(editor->regionsPage().selectedRegion()) })
                .toString();
        case 2:
            return valueOn(*session().gameDB,
                "SELECT countryName FROM tblLanguageCountries WHERE countryID = ? AND languageCode = 'EN'",
                { QVariant::fromValue(editor->countriesPage().selectedCountry()) })
                .toString();
        default:
            return valueOn(*session().gameDB, "SELECT firstName FROM tblPlayers WHERE ID = ?",
                { QVariant::fromValue(editor->playersPage().selectedPlayer()) })
                .toString();
        }
    }

    // The record whose first field the page shows (the dataset for its own page), and that field as
    // the database file holds it: only what is committed counts.
    int64_t recordOfPage(int page) const
    {
        switch (page) {
        case 0:
            return datasetID;
        case 1:
            return editor->regionsPage().selectedRegion();
        case 2:
            return editor->countriesPage().selectedCountry();
        default:
            return editor->playersPage().selectedPlayer();
        }
    }
    QString committedFirstField(int page, int64_t record) const
    {
        static const char* const queries[] = { "",
            "SELECT regionName FROM tblLanguageRegions WHERE regionID = ? AND languageCode = 'EN'",
            "SELECT countryName FROM tblLanguageCountries WHERE countryID = ? AND languageCode = 'EN'",
            "SELECT firstName FROM tblPlayers WHERE ID = ?" };
        if (page == 0)
            return committedEditor("datasetName").toString();
        return committedGame(queries[page], { QVariant::fromValue(record) }).toString();
    }

    // Another program's window becomes active; the editor's window is inactive until back().
    void away()
    {
        other = std::make_unique<QWidget>();
        other->resize(200, 100);
        other->show();
        other->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(other.get()));
    }
    void back()
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        other.reset();
    }

    // Right-click menu of a text control (opened as the Menu key does), then its entry `entry`
    // ("Paste", "Undo"), which must be enabled.
    static void fromContextMenu(QWidget* control, const QString& entry)
    {
        const QPoint at(5, 5);
        QContextMenuEvent open(QContextMenuEvent::Keyboard, at, control->mapToGlobal(at));
        QApplication::sendEvent(control, &open);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "no context menu";
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions())
            if (action->text().remove('&').startsWith(entry))
                chosen = action;
        ASSERT_NE(chosen, nullptr) << "no " << entry.toStdString() << " in the context menu";
        EXPECT_TRUE(chosen->isEnabled()) << entry.toStdString() << " is grey";
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        testing_support::handlePendingEvents();
        // The offscreen platform lets the pop-up take the activation; a desktop gives it back.
        control->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(control->window()));
    }

    std::unique_ptr<QWidget> other;
};

// The first single-line field of each page.
const FieldOnPage firstFieldOfEachPage[] = { { "txtDatabaseDetails0", 0 }, { "txtRegionEdit0", 1 },
    { "txtCountryEdit0", 2 }, { "txtPlayerEdit0", 3 } };
// The second single-line field of each page, by the page's index.
const char* const secondFieldOfPage[] = { "txtDatabaseDetails1", "txtRegionEdit1", "txtCountryEdit1",
    "txtPlayerEdit1" };

// The controls of the editor that the focus enters while it lives, in order; those the window gives
// the focus back to when it is active again included.
class FocusEntries : public QObject {
public:
    explicit FocusEntries(const QWidget* editor)
        : editor(editor)
    {
        QApplication::instance()->installEventFilter(this);
    }
    ~FocusEntries() override { QApplication::instance()->removeEventFilter(this); }
    FocusEntries(const FocusEntries&) = delete;
    FocusEntries& operator=(const FocusEntries&) = delete;

    // The names of the controls entered other than `expected`.
    std::string besides(const QWidget* expected) const
    {
        QStringList names;
        for (const QPointer<QWidget>& control : entered)
            if (control != expected)
                names << (control ? control->objectName() : QStringLiteral("(gone)"));
        return names.join(", ").toStdString();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()
            && editor->isAncestorOf(static_cast<QWidget*>(watched)))
            entered << static_cast<QWidget*>(watched);
        return false;
    }

private:
    const QWidget* editor;
    QList<QPointer<QWidget>> entered;
};

} // namespace

class EditorFocusComingBack : public EditorFocus, public testing::WithParamInterface<FieldOnPage> {};

TEST_P(EditorFocusComingBack, ComingBackToTheWindowKeepsTheCursorAndWritesNothingOnTheWay)
{
    QWidget* control = controls(editor).find(GetParam().name);
    controls(editor).tabEdit()->setCurrentIndex(GetParam().page);
    control->setFocus(Qt::TabFocusReason);
    cursorToEnd(control);
    QTest::keyClicks(control, " 2026");
    const QString typed = textOf(control);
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
    ASSERT_TRUE(control->hasFocus());
    // Back in the window, the cursor is where it was: the next key is added, it replaces nothing.
    QTest::keyClicks(control, "Z");
    EXPECT_EQ(textOf(control), typed + "Z");
}

INSTANTIATE_TEST_SUITE_P(Fields, EditorFocusComingBack,
    testing::Values(FieldOnPage { "txtRegionEdit2", 1 }, FieldOnPage { "txtDetails", 0 }), testing_support::CaseNames());

TEST_F(EditorFocus, PasteFromTheContextMenuGoesInAtTheCursor)
{
    controls(editor).tabEdit()->setCurrentIndex(1);
    QLineEdit* field = controls(editor).txtRegionEdit(3);
    field->setFocus(Qt::TabFocusReason);
    field->selectAll();
    QTest::keyClicks(field, "WC");
    QApplication::clipboard()->setText(" 2026");
    fromContextMenu(field, "Paste");
    EXPECT_EQ(field->text(), "WC 2026");

    // The same in the two-line description.
    controls(editor).tabEdit()->setCurrentIndex(0);
    controls(editor).txtDetails()->setFocus(Qt::TabFocusReason);
    cursorToEnd(controls(editor).txtDetails());
    const QString before = controls(editor).txtDetails()->toPlainText();
    fromContextMenu(controls(editor).txtDetails(), "Paste");
    EXPECT_EQ(controls(editor).txtDetails()->toPlainText(), before + " 2026");
}

class EditorFocusClick : public EditorFocus, public testing::WithParamInterface<FieldOnPage> {};

TEST_P(EditorFocusClick, AClickAsADisplaySendsItSelectsTheWholeText)
{
    QWidget* control = controls(editor).find(GetParam().name);
    controls(editor).tabEdit()->setCurrentIndex(GetParam().page);
    controls(editor).cmdExit()->setFocus(Qt::TabFocusReason);
    testing_support::clickAsADisplay(clickTarget(control), QPoint(30, 12));
    ASSERT_TRUE(control->hasFocus());
    QTest::keyClicks(control, "Z");
    EXPECT_EQ(textOf(control).toStdString(), "Z");
}

INSTANTIATE_TEST_SUITE_P(Fields, EditorFocusClick,
    testing::Values(FieldOnPage { "txtDetails", 0 }, FieldOnPage { "txtDatabaseDetails1", 0 }, FieldOnPage { "txtRegionEdit2", 1 }),
    testing_support::CaseNames());

class EditorFocusWayBack : public EditorFocus, public testing::WithParamInterface<FieldOnPage> {};

TEST_P(EditorFocusWayBack, ComingBackToTheFieldAClickSelectsItsWholeTextWhateverTookTheFocusAway)
{
    auto* field = controls(editor).find<QLineEdit>(GetParam().name);
    const int page = GetParam().page;
    auto* bar = qobject_cast<QTabBar*>(controls(editor).tabEdit()->focusProxy());
    ASSERT_NE(bar, nullptr);
    QWindow* keyboard = window->windowHandle();
    const auto clickTab = [&](int index) { testing_support::clickAsADisplay(bar, bar->tabRect(index).center()); };
    const struct {
        const char* name;
        std::function<void()> awayAndBack;
        // Whether the field still holds the focus when the user is back: only a window that took the
        // activation gives it back.
        bool fieldKeepsFocus;
    } ways[] = {
        { "another page by the tab bar",
            [&] {
                clickTab((page + 1) % 4);
                clickTab(page);
            },
            false },
        // Back by the tab bar: a pop-up menu, which the next page may give the focus, keeps Ctrl+Tab.
        { "another page by Ctrl+Tab",
            [&] {
                QTest::keyClick(keyboard, Qt::Key_Tab, Qt::ControlModifier);
                ASSERT_EQ(controls(editor).tabEdit()->currentIndex(), (page + 1) % 4);
                clickTab(page);
            },
            false },
        { "a dialog",
            [&] {
                testing_support::anotherWindowTakesTheFocus();
                activateWindow();
            },
            true },
        { "Save",
            [&] {
                withReplies({ Reply::Yes, Reply::Ok },
                    [&] { testing_support::clickAsADisplay(controls(editor).cmdSave(), QPoint(10, 10)); });
            },
            false },
    };
    controls(editor).tabEdit()->setCurrentIndex(page);
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        controls(editor).tabEdit()->setFocus(Qt::TabFocusReason);
        testing_support::clickAsADisplay(field, QPoint(30, 12));
        QTest::keyClicks(field, "New World");
        ASSERT_EQ(field->text(), "New World");

        way.awayAndBack();
        ASSERT_EQ(controls(editor).tabEdit()->currentIndex(), page);
        EXPECT_EQ(field->hasFocus(), way.fieldKeepsFocus);
        QWidget* focused = QApplication::focusWidget();
        EXPECT_FALSE(!way.fieldKeepsFocus && (qobject_cast<QLineEdit*>(focused) || qobject_cast<QPlainTextEdit*>(focused)))
            << focused->objectName().toStdString() << " has the focus";

        testing_support::clickAsADisplay(field, QPoint(30, 12));
        QTest::keyClicks(field, "Old");
        EXPECT_EQ(field->text(), "Old");
    }
}

INSTANTIATE_TEST_SUITE_P(FirstFieldOfEachPage, EditorFocusWayBack, testing::ValuesIn(firstFieldOfEachPage),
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
    testing_support::AcknowledgedMessages boxes([&] {
        if (std::exchange(first, false))
            testing_support::anotherWindowTakesTheFocus();
    });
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
    ASSERT_TRUE(session().isChanged);
    // The focused field loses the focus while the editor is taken apart: no write may follow.
    delete window->myContainer.data();
    EXPECT_EQ(regionName(), stored);
}

TEST_F(EditorFocus, SingleLineFieldsStoreNoControlCharacters)
{
    QApplication::clipboard()->setText(QString("Gold\r\nCup\t") + QChar(0) + "X");
    for (const FieldOnPage& c : firstFieldOfEachPage) {
        SCOPED_TRACE(c.name);
        QLineEdit* field = controls(editor).find<QLineEdit>(c.name);
        controls(editor).tabEdit()->setCurrentIndex(c.page);
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(field->text().toStdString(), "Gold Cup X");
    }
    // What is written is what the field holds.
    controls(editor).tabEdit()->setCurrentIndex(1);
    controls(editor).txtRegionEdit(1)->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(regionName(), "Gold Cup X");
    controls(editor).tabEdit()->setCurrentIndex(0);
    controls(editor).txtDatabaseDetails(1)->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(datasetColumn("datasetName"), "Gold Cup X");
}

TEST_F(EditorFocus, TheDescriptionTurnsControlCharactersIntoBlanksButKeepsItsLineBreaks)
{
    QPlainTextEdit* area = controls(editor).txtDetails();
    area->setFocus(Qt::TabFocusReason);
    cursorToEnd(area);
    // "\r\n" and "\r" are line breaks as "\n" is; a run of other control characters is one blank.
    QApplication::clipboard()->setText(QString("\r\nGold\r\nCup\t") + QChar(0) + "X" + QChar(0x7f) + "\rEnd");
    QTest::keyClick(area, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(area->toPlainText().toStdString(), "Spring edition\nGold\nCup X \nEnd");
    // The paste and its blanks are one edit.
    QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(area->toPlainText().toStdString(), "Spring edition");
    QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    // What is written is what the area holds.
    controls(editor).txtDatabaseDetails(1)->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(datasetColumn("datasetDescription").toStdString(), "Spring edition\nGold\nCup X \nEnd");

    // A stored description shows its control characters as blanks, as the fields do theirs.
    withReplies({ Reply::Yes, Reply::Ok }, [&] { press(controls(editor).cmdExit()); });
    ASSERT_TRUE(editorGone());
    session().editorDB->exec("UPDATE tblDatasets SET datasetDescription = 'one' || char(1, 2) || 'two' || char(10) || 'three'");
    reopen();
    EXPECT_EQ(controls(editor).txtDetails()->toPlainText().toStdString(), "one two\nthree");
}

class EditorFocusEmail : public EditorFocus, public testing::WithParamInterface<const char*> {};

TEST_P(EditorFocusEmail, TheEmailFieldStoresWhatItHoldsTrimmedWhateverItsForm)
{
    QLineEdit* email = controls(editor).txtDatabaseDetails(2);
    const QString typed = QString::fromUtf8(GetParam());
    const QStringList seen = withReplies({}, [&] {
        // Tab selects the stored address, which Delete takes away.
        email->setFocus(Qt::TabFocusReason);
        QTest::keyClick(email, Qt::Key_Delete);
        typeAndLeave(email, typed, controls(editor).txtDatabaseDetails(0));
    });
    testing_support::handlePendingEvents();
    EXPECT_TRUE(seen.isEmpty()) << seen.join('|').toStdString();
    EXPECT_EQ(datasetColumn("datasetUserEmail"), typed.trimmed());
    EXPECT_EQ(email->text(), typed);
}

// An emptied field, and addresses that no mail can go to: only the mail tests an address.
INSTANTIATE_TEST_SUITE_P(Addresses, EditorFocusEmail,
    testing::Values("", "abc", "alex example.org", "<alex@example.org>", " new@example.org "),
    testing_support::CaseNames());

class EditorFocusUndo : public EditorFocus, public testing::WithParamInterface<FieldOnPage> {};

TEST_P(EditorFocusUndo, EveryFieldUndoesItsEditsAlsoAfterAClickSelectedItsWholeText)
{
    QLineEdit* field = controls(editor).find<QLineEdit>(GetParam().name);
    controls(editor).tabEdit()->setCurrentIndex(GetParam().page);
    const QString stored = field->text();
    controls(editor).cmdExit()->setFocus(Qt::TabFocusReason);
    testing_support::clickAsADisplay(field, QPoint(30, 12));
    QTest::keyClicks(field, "Zed");
    ASSERT_EQ(field->text(), "Zed");
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), stored);

    // A paste that had to be cleaned is one step of its own, undone by the context menu.
    field->selectAll();
    QTest::keyClicks(field, "Gold");
    testing_support::pasteInto(field, "\nCup");
    ASSERT_EQ(field->text(), "Gold Cup");
    fromContextMenu(field, "Undo");
    EXPECT_EQ(field->text(), "Gold");
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), stored);
}

INSTANTIATE_TEST_SUITE_P(FirstFieldOfEachPage, EditorFocusUndo, testing::ValuesIn(firstFieldOfEachPage),
    testing_support::CaseNames());

TEST_F(EditorFocus, LimitsCountCharactersAndTheStoredTextIsWhatTheFieldShows)
{
    using testing_support::flag;
    QString flags;
    for (const char* country : { "AR", "BR", "CL", "DE", "ES", "FR", "GB", "IT", "NL", "PT", "UY", "MX", "JP", "KR",
             "NG", "SN" })
        flags += flag(country);
    const QString thumb = QString::fromUtf8("\U0001F44D\U0001F3FD");
    const int64_t country = editor->countriesPage().selectedCountry();
    const struct {
        int page;
        QWidget* control;
        QString pasted;
        QString shown;
        std::function<QString()> stored;
    } cases[] = {
        { 0, controls(editor).txtDatabaseDetails(0), "Liga " + flags, "Liga " + flags.left(15 * 4),
            [&] { return datasetColumn("datasetName"); } },
        { 0, controls(editor).txtDetails(), QString(159, 'x') + thumb + thumb, QString(159, 'x') + thumb,
            [&] { return datasetColumn("datasetDescription"); } },
        { 2, controls(editor).txtCountryEdit(1), "A" + flag("DE") + flag("FR") + flag("IT"),
            "A" + flag("DE") + flag("FR"),
            [&] {
                return valueOn(*session().gameDB, "SELECT fifaCode FROM tblCountries WHERE ID = ?",
                    { QVariant::fromValue(country) })
                    .toString();
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control->objectName().toStdString());
        controls(editor).tabEdit()->setCurrentIndex(c.page);
        c.control->setFocus(Qt::TabFocusReason);
        testing_support::pasteInto(c.control, c.pasted);
        EXPECT_EQ(textOf(c.control), c.shown);
        QTest::keyClick(c.control, Qt::Key_K);
        EXPECT_EQ(textOf(c.control), c.shown);
        // Leaving the field writes it.
        controls(editor).tabEdit()->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(c.stored(), c.shown);
    }
}

TEST_F(EditorFocus, ReturnPressesTheButtonThatHasTheFocus)
{
    controls(editor).tabEdit()->setCurrentIndex(1);
    controls(editor).cmdNextRegion()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(controls(editor).cmdNextRegion(), Qt::Key_Return);
    EXPECT_EQ(controls(editor).lstRegions()->currentRow(), 1);

    typeAndLeave(controls(editor).txtRegionEdit(0), "Earth", controls(editor).cmdSave());
    ASSERT_EQ(QApplication::focusWidget(), controls(editor).cmdSave());
    EXPECT_EQ(withReplies({ Reply::No }, [&] { QTest::keyClick(controls(editor).cmdSave(), Qt::Key_Return); }),
        QStringList { languageModule::localText_SaveChanges() });
    controls(editor).cmdExit()->setFocus(Qt::TabFocusReason);
    withReplies({ Reply::No }, [&] { QTest::keyClick(controls(editor).cmdExit(), Qt::Key_Enter, Qt::KeypadModifier); });
    EXPECT_TRUE(window->myContainer.isNull());
}

TEST_F(EditorFocus, EachOpeningPutsTheFocusOnTheTabPanelSoSpaceLeavesNothing)
{
    QWidget* tabs = controls(editor).tabEdit()->focusProxy();
    ASSERT_NE(tabs, nullptr);
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        ASSERT_EQ(QApplication::focusWidget(), tabs);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        ASSERT_FALSE(window->myContainer.isNull());
        // Left by its button, the last thing clicked, then opened again.
        press(controls(editor).cmdExit());
        ASSERT_TRUE(window->myContainer.isNull());
        reopen();
    }
}

TEST_F(EditorFocus, AfterExitNoControlOfTheEditorHoldsTheFocusOrTakesAKey)
{
    const struct {
        const char* name;
        bool edited;
        Reply answer;
    } ways[] = { { "saved", true, Reply::Yes }, { "dropped", true, Reply::No }, { "nothing changed", false, Reply::Ok } };
    QWindow* keyboard = window->windowHandle();
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        if (way.edited)
            typeAndLeave(controls(editor).txtDatabaseDetails(0), "Edited", controls(editor).txtDetails());
        // Exit from the keyboard; the message that the changes were saved takes the window's activation.
        controls(editor).cmdExit()->setFocus(Qt::TabFocusReason);
        {
            std::optional<testing_support::Replies> question;
            if (way.edited)
                question.emplace(std::initializer_list<Reply> { way.answer });
            testing_support::AcknowledgedMessages saved(testing_support::anotherWindowTakesTheFocus);
            QTest::keyClick(keyboard, Qt::Key_Return);
            EXPECT_EQ(saved.seen.size(), way.answer == Reply::Yes ? 1 : 0);
        }
        ASSERT_TRUE(editorGone());
        activateWindow();
        EXPECT_FALSE(editor->isAncestorOf(QApplication::focusWidget()));
        EXPECT_FALSE(editor->isAncestorOf(window->focusWidget()));

        // Return and Space on the start menu, and even on the hidden Exit button itself, run nothing of
        // the editor: the message seam fails the test on any message.
        for (Qt::Key key : { Qt::Key_Return, Qt::Key_Space }) {
            QTest::keyClick(keyboard, key);
            QTest::keyClick(controls(editor).cmdExit(), key);
        }
        testing_support::handlePendingEvents();
        EXPECT_TRUE(window->myContainer.isNull());
        EXPECT_TRUE(window->lblHeader[1]->isEnabled());
        reopen();
    }
}

TEST_F(EditorFocus, SaveLeavesTheFocusWhereItWasUnlessThatWasAField)
{
    controls(editor).tabEdit()->setCurrentIndex(1);
    QListWidget* regions = controls(editor).lstRegions();
    regions->setFocus(Qt::TabFocusReason);
    editor->markChanged();
    withReplies({ Reply::Yes, Reply::Ok },
        [&] { testing_support::clickAsADisplay(controls(editor).cmdSave(), QPoint(10, 10)); });
    EXPECT_EQ(QApplication::focusWidget(), regions);

    // Save took the focus from the field to store its edit; it does not put it back.
    controls(editor).tabEdit()->setCurrentIndex(0);
    QLineEdit* name = controls(editor).txtDatabaseDetails(0);
    name->setFocus(Qt::TabFocusReason);
    QTest::keyClick(name, Qt::Key_End);
    QTest::keyClicks(name, " Cup");
    withReplies({ Reply::Yes, Reply::Ok },
        [&] { testing_support::clickAsADisplay(controls(editor).cmdSave(), QPoint(10, 10)); });
    EXPECT_EQ(committedEditor("datasetName").toString(), "My League Cup");
    EXPECT_EQ(QApplication::focusWidget(), controls(editor).tabEdit()->focusProxy());

    // Saved from the keyboard, the focus cannot stay on Save, now off: it goes to the tab panel, not on to Exit.
    editor->markChanged();
    controls(editor).cmdSave()->setFocus(Qt::TabFocusReason);
    withReplies({ Reply::Yes, Reply::Ok }, [&] { QTest::keyClick(controls(editor).cmdSave(), Qt::Key_Space); });
    EXPECT_EQ(QApplication::focusWidget(), controls(editor).tabEdit()->focusProxy());
}

class EditorFocusAfterSave : public EditorFocus, public testing::WithParamInterface<FieldOnPage> {};

TEST_P(EditorFocusAfterSave, SaveSendsTheFocusIntoNoControlAndTheNextClickIntoAFieldSelectsItsText)
{
    const int page = GetParam().page;
    auto* field = controls(editor).find<QLineEdit>(GetParam().name);
    QWidget* beside = controls(editor).find(secondFieldOfPage[page]);
    QPushButton* save = controls(editor).cmdSave();
    QWidget* tabs = controls(editor).tabEdit()->focusProxy();
    const struct {
        const char* name;
        // Save has the focus (Tab took it there from the field) when it turns itself off; otherwise
        // the field keeps it through the click on Save, and gives it up for its edit to be written.
        bool onSave;
        bool messageTakesTheActivation;
        // The click into the field comes while the window is still inactive and brings it back, as
        // without a window manager: the activation follows the click.
        bool clickBringsTheWindowBack;
    } ways[] = {
        { "a click on Save", false, false, false },
        { "Space on Save", true, false, false },
        { "Space on Save, the message taking the window's activation", true, true, false },
        { "a click on Save, the message taking the window's activation, the click into the field bringing it back",
            false, true, true },
    };
    controls(editor).tabEdit()->setCurrentIndex(page);
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        testing_support::clickAsADisplay(field, QPoint(30, 12));
        QTest::keyClicks(field, "First");
        ASSERT_EQ(field->text(), "First");
        if (way.onSave)
            save->setFocus(Qt::TabFocusReason);

        {
            const FocusEntries entries(editor);
            const testing_support::Replies question { Reply::Yes };
            const testing_support::AcknowledgedMessages saved(
                way.messageTakesTheActivation ? testing_support::anotherWindowTakesTheFocus : std::function<void()>());
            if (way.onSave)
                QTest::keyClick(save, Qt::Key_Space);
            else
                testing_support::clickAsADisplay(save, QPoint(10, 10));
            ASSERT_EQ(saved.seen, QStringList { languageModule::localText_ChangesSaved() });
            testing_support::handlePendingEvents();
            // Back in the window, the focus is on the tab panel, and it has entered nothing else on the way.
            if (!window->isActiveWindow() && !way.clickBringsTheWindowBack)
                activateWindow();
            EXPECT_EQ(entries.besides(tabs), "");
        }
        EXPECT_EQ(storedFirstField(page), "First");
        EXPECT_FALSE(session().isChanged);
        EXPECT_EQ(window->focusWidget(), tabs);

        // The first click into the field selects its whole text, which the keys typed next replace.
        testing_support::clickAsADisplay(field, QPoint(30, 12));
        if (way.clickBringsTheWindowBack) {
            ASSERT_FALSE(window->isActiveWindow());
            activateWindow();
            ASSERT_TRUE(field->hasFocus());
        }
        QTest::keyClicks(field, "Second");
        testing_support::clickAsADisplay(beside, QPoint(30, 12));
        EXPECT_EQ(field->text(), "Second");
        EXPECT_EQ(storedFirstField(page), "Second");
    }
}

// The user types into a field, goes to another program and comes back with a click into another
// field. Without a window manager the click comes before the window's activation, which then hands
// the focus straight to the field clicked: the field left behind still writes its edit, and the one
// clicked selects its whole text, as with the activation first.
TEST_P(EditorFocusAfterSave, AClickThatBringsTheWindowBackWritesTheFieldLeftBehindAndSelectsTheOneClicked)
{
    const int page = GetParam().page;
    auto* field = controls(editor).find<QLineEdit>(GetParam().name);
    auto* beside = controls(editor).find<QLineEdit>(secondFieldOfPage[page]);
    controls(editor).tabEdit()->setCurrentIndex(page);
    const QString besideText = beside->text();
    const struct {
        const char* name;
        bool activationFirst;
    } orders[] = { { "the window activated before the click", true },
        { "the click before the window's activation", false } };
    for (const auto& order : orders) {
        SCOPED_TRACE(order.name);
        const QString typed = order.activationFirst ? QStringLiteral("Typed first") : QStringLiteral("Typed later");
        testing_support::clickAsADisplay(field, QPoint(30, 12));
        QTest::keyClicks(field, typed);
        away();
        if (order.activationFirst)
            back();
        testing_support::clickAsADisplay(beside, QPoint(30, 12));
        if (!order.activationFirst)
            back();
        ASSERT_TRUE(beside->hasFocus());
        EXPECT_EQ(storedFirstField(page), typed) << "the edit left behind was not written";
        EXPECT_EQ(beside->selectedText(), besideText);
        // The keys typed next replace the whole text (short enough for a country's short name); put
        // it back for the next round.
        QTest::keyClicks(beside, "XY");
        EXPECT_EQ(beside->text(), "XY");
        QTest::keyClick(beside, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(beside, besideText);
        QTest::keyClick(beside, Qt::Key_Return);
    }
}

// The same return by a click into the page's list, on another record: the edit left behind is written
// to its own record before the click chooses the other, whichever comes first, the click or the window.
TEST_F(EditorFocus, AClickIntoTheListThatBringsTheWindowBackWritesTheEditToItsOwnRecord)
{
    const struct {
        const char* name;
        int page;
        QLineEdit* field;
        QAbstractItemView* list;
        std::function<int64_t()> selected;
        const char* stored;
    } lists[] = {
        { "regions", 1, controls(editor).txtRegionEdit(0), controls(editor).lstRegions(),
            [&] { return editor->regionsPage().selectedRegion(); },
            "SELECT regionName FROM tblLanguageRegions WHERE regionID = ? AND languageCode = 'EN'" },
        { "countries", 2, controls(editor).txtCountryEdit(0), controls(editor).lstCountries(0),
            [&] { return editor->countriesPage().selectedCountry(); },
            "SELECT countryName FROM tblLanguageCountries WHERE countryID = ? AND languageCode = 'EN'" },
        { "players", 3, controls(editor).txtPlayerEdit(0), controls(editor).lstPlayers(),
            [&] { return editor->playersPage().selectedPlayer(); }, "SELECT firstName FROM tblPlayers WHERE ID = ?" },
    };
    for (const auto& list : lists) {
        controls(editor).tabEdit()->setCurrentIndex(list.page);
        for (const bool activationFirst : { true, false }) {
            SCOPED_TRACE(std::string(list.name) + (activationFirst ? ", window first" : ", click first"));
            const int64_t edited = list.selected();
            const QString typed = activationFirst ? QStringLiteral("Typed First") : QStringLiteral("Typed Later");
            testing_support::clickAsADisplay(list.field, QPoint(30, 12));
            QTest::keyClicks(list.field, typed);
            const QModelIndex other = list.list->model()->index(list.list->currentIndex().row() == 1 ? 2 : 1, 0);
            away();
            if (activationFirst)
                back();
            testing_support::clickAsADisplay(list.list->viewport(), list.list->visualRect(other).center());
            if (!activationFirst)
                back();
            ASSERT_NE(list.selected(), edited) << "the click chose no other record";
            EXPECT_EQ(valueOn(*session().gameDB, list.stored, { QVariant::fromValue(edited) }).toString(), typed);
            EXPECT_EQ(valueOn(*session().gameDB, list.stored, { QVariant::fromValue(list.selected()) }).toString(),
                list.field->text());
        }
    }
}

// The user types into a field, goes to another program and comes back with a click on Save or Exit.
// Without a window manager, or with one that passes the click on first, the whole click can come
// before the window's activation (a touchpad's tap, a testing tool): the button takes no focus, so the
// field still holds the window's focus, with no focus event to tell it. Its edit is stored all the
// same, before the question, whichever comes first, the click or the window.
TEST_P(EditorFocusAfterSave, SaveOrExitClickedIntoTheInactiveWindowStoresTheEditTypedBefore)
{
    const int page = GetParam().page;
    const struct {
        const char* name;
        const char* button;
        bool activationFirst;
        const char* typed;
    } ways[] = {
        { "Save clicked before the window's activation", "cmdSave", false, "Clicked Away" },
        { "Save clicked after the window's activation", "cmdSave", true, "Window First" },
        { "Exit clicked before the window's activation, answered Yes", "cmdExit", false, "Exit Away" },
        { "Exit clicked after the window's activation, answered Yes", "cmdExit", true, "Exit Back" },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        controls(editor).tabEdit()->setCurrentIndex(page);
        auto* field = controls(editor).find<QLineEdit>(GetParam().name);
        const int64_t record = recordOfPage(page);
        testing_support::clickAsADisplay(field, QPoint(30, 12));
        QTest::keyClicks(field, way.typed);
        ASSERT_EQ(field->text(), way.typed);
        away();
        if (way.activationFirst)
            back();
        ASSERT_EQ(window->isActiveWindow(), way.activationFirst);
        const QStringList seen = withReplies({ Reply::Yes, Reply::Ok },
            [&] { testing_support::clickAsADisplay(controls(editor).find<QPushButton>(way.button), QPoint(10, 10)); });
        if (!way.activationFirst)
            back();
        EXPECT_EQ(seen,
            (QStringList { languageModule::localText_SaveChanges(), languageModule::localText_ChangesSaved() }));
        EXPECT_EQ(committedFirstField(page, record), way.typed);
        EXPECT_FALSE(session().isChanged);
        if (QString(way.button) == "cmdExit") {
            ASSERT_TRUE(editorGone());
            reopen();
            continue;
        }
        EXPECT_EQ(field->text(), way.typed);
        EXPECT_FALSE(controls(editor).cmdSave()->isEnabled());
        EXPECT_TRUE(controls(editor).cmdPublish()->isEnabled());
        EXPECT_EQ(window->focusWidget(), controls(editor).tabEdit()->focusProxy());
    }
}

INSTANTIATE_TEST_SUITE_P(FirstFieldOfEachPage, EditorFocusAfterSave, testing::ValuesIn(firstFieldOfEachPage),
    testing_support::CaseNames());

TEST_F(EditorFocus, AnEditThatTurnsOffPublishWhileItHasTheFocusPutsTheFocusOnTheTabPanel)
{
    controls(editor).tabEdit()->setCurrentIndex(2);
    controls(editor).cmdPublish()->setFocus(Qt::TabFocusReason);
    const FocusEntries entries(editor);
    // The arrows take no focus: Publish keeps it through the click, and the edit turns Publish off.
    testing_support::clickAsADisplay(controls(editor).UpDownArrows1()->upButton(), QPoint(5, 5));
    ASSERT_TRUE(session().isChanged);
    ASSERT_FALSE(controls(editor).cmdPublish()->isEnabled());
    // Not on to Exit, which the next Space would press.
    QWidget* tabs = controls(editor).tabEdit()->focusProxy();
    EXPECT_EQ(QApplication::focusWidget(), tabs);
    EXPECT_EQ(entries.besides(tabs), "");
}

TEST_F(EditorFocus, AControlThatAFailedReadTurnsOffWhileItHasTheFocusLeavesItWithItsPage)
{
    const struct {
        const char* name;
        int page;
        QWidget* control;
        const char* table;
        std::function<void(QWidget*)> act;
    } cases[] = {
        // The write fails, and so does the read of what is stored: the page turns its fields off.
        { "a region name written with Return", 1, controls(editor).txtRegionEdit(0), "tblLanguageRegions",
            [](QWidget* field) {
                QTest::keyClicks(field, "Earth");
                QTest::keyClick(field, Qt::Key_Return);
            } },
        { "the next country", 2, controls(editor).cmdNextCountry(), "tblCountries",
            [](QWidget* next) { QTest::keyClick(next, Qt::Key_Space); } },
        { "the next player", 3, controls(editor).cmdNextPlayer(), "tblPlayers",
            [](QWidget* next) { QTest::keyClick(next, Qt::Key_Space); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controls(editor).tabEdit()->setCurrentIndex(c.page);
        QWidget* page = controls(editor).tabEdit()->currentWidget();
        c.control->setFocus(Qt::TabFocusReason);
        session().gameDB->exec(QString("ALTER TABLE %1 RENAME TO away").arg(c.table).toStdString());
        {
            const FocusEntries entries(editor);
            testing_support::AcknowledgedMessages failed;
            c.act(c.control);
            EXPECT_EQ(failed.seen.size(), 1) << failed.seen.join(" | ").toStdString();
            ASSERT_FALSE(c.control->isEnabled());
            // Not on to the next control, which the user never chose (Publish, for the next player).
            EXPECT_EQ(QApplication::focusWidget(), page);
            EXPECT_EQ(entries.besides(page), "");
        }
        session().gameDB->exec(QString("ALTER TABLE away RENAME TO %1").arg(c.table).toStdString());
    }
}

namespace {
// A page of the editor: its tab's index, and a name for the case.
struct Page {
    const char* name;
    int index;
};
} // namespace

class EditorFocusTab : public EditorFocus, public testing::WithParamInterface<Page> {};

TEST_P(EditorFocusTab, TabGoesThroughThePageShownBeforeTheFrameButtons)
{
    const QList<QWidget*> frame { controls(editor).cmdPublish(), controls(editor).cmdSave(),
        controls(editor).cmdExit() };
    QWidget* tabs = controls(editor).tabEdit()->focusProxy();
    controls(editor).tabEdit()->setCurrentIndex(GetParam().index);
    tabs->setFocus(Qt::TabFocusReason);
    // Every stop from the tab panel round to it again.
    QList<QWidget*> stops;
    for (int i = 0; i < 60 && (stops.isEmpty() || QApplication::focusWidget() != tabs); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        stops << QApplication::focusWidget();
    }
    ASSERT_EQ(stops.last(), tabs);
    stops.removeLast();
    ASSERT_FALSE(stops.isEmpty());
    EXPECT_FALSE(frame.contains(stops.first())) << stops.first()->objectName().toStdString();
    // The page's own controls, then the frame buttons.
    const auto firstFrame = std::find_if(stops.begin(), stops.end(), [&](QWidget* w) { return frame.contains(w); });
    for (auto stop = stops.begin(); stop != stops.end(); ++stop) {
        const bool onPage = controls(editor).tabEdit()->currentWidget()->isAncestorOf(*stop);
        EXPECT_EQ(onPage, stop < firstFrame) << (*stop)->objectName().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, EditorFocusTab,
    testing::Values(Page { "Dataset", 0 }, Page { "Regions", 1 }, Page { "Countries", 2 }, Page { "Players", 3 }),
    testing_support::CaseNames());
