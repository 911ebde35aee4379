// The new-dataset and load-dataset dialogs, driven offscreen from the start menu.
#include "dataset_window_fixture.h"
#include "support/cases.h"
#include "support/editor_controls.h"

#include "app/main_window.h"
#include "core/session/app_module.h"
#include "core/storage/dataset_store.h"
#include "core/session/language_module.h"
#include "core/session/platform.h"
#include "ui/editor/edit_container.h"
#include "ui/dialogs/load_dataset_window.h"
#include "ui/dialogs/new_dataset_window.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <SQLiteCpp/Database.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sys/resource.h>

using appModule::session;

using namespace datasetTests;
using testing_support::rows;
using testing_support::withReplies;
using Reply = ui::Reply;

namespace {

// Clicks a start menu entry; `inDialog` runs on the modal dialog that the entry shows.
template <class Dialog>
void throughStartMenu(int entry, std::function<void(Dialog*)> inDialog)
{
    // Becomes true only when the modal that appears is a Dialog. It stays false both when a modal
    // of another type shows and when no modal shows at all, so the check after the click catches
    // either case.
    bool reached = false;
    // The callback is registered before the click below, so it is already in place when the entry
    // opens its modal dialog. It then runs with that dialog on screen.
    testing_support::whenModalShown([&](QWidget* modal) {
        auto* dialog = qobject_cast<Dialog*>(modal);
        reached = dialog != nullptr;
        // A modal of the wrong type is closed at once, so the click can return. The test then
        // fails on `reached` instead of waiting on a dialog nobody drives.
        if (!dialog) {
            modal->close();
            return;
        }
        // `inDialog` may end the dialog itself, for instance by Cancel answered with Yes or by
        // clicking the dialog's own buttons.
        inDialog(dialog);
        // Closes the dialog only when `inDialog` left it open. This ends the modal dialog, so the
        // click below can return and the next test starts from the start menu.
        if (dialog->isVisible() && QPointer<Dialog>(dialog)) // leave no dialog behind
            dialog->close();
    });
    // In this file, entry 0 opens New Dataset and entry 1 opens Load Dataset.
    QTest::mouseClick(windows::mainWindow()->lblHeader[entry], Qt::LeftButton);
    // The streamed text is printed only when the expectation fails.
    EXPECT_TRUE(reached) << "the start menu showed no such dialog";
}

// Shows New Dataset without the start menu and without a modal loop. The test body can then drive
// the dialog directly once the window is exposed, and must close it itself.
newDatasetWindow* shownNewDataset()
{
    // The same pattern as the load helper below: fetch the dialog from `windows`, show it, and
    // wait until the window system has exposed it.
    newDatasetWindow* dialog = windows::newDatasetWindow();
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
    return dialog;
}

loadDatasetWindow* shownLoadDataset()
{
    // Exposure is awaited so that sizes, focus and clicks on the list behave as they do on screen.
    loadDatasetWindow* dialog = windows::loadDatasetWindow();
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
    return dialog;
}

// Sets the three single-line fields with `setText` instead of keys. The OK-enabling cases below
// show that the dialog reacts to these programmatic changes as it does to typing.
void fill(newDatasetWindow* dialog, const QString& name, const QString& user, const QString& email)
{
    dialog->txtDatabaseName->setText(name);
    dialog->txtYourName->setText(user);
    dialog->txtEmail->setText(email);
}

// True only when no detail label is hidden. A dialog with an empty `lblDetails` would count as
// showing its details.
bool detailsShown(loadDatasetWindow* dialog)
{
    for (QLabel* value : dialog->lblDetails)
        if (value->isHidden())
            return false;
    return true;
}

// Waits, up to `QTest::qWaitFor`'s default of five seconds, until the dialog object has been
// deleted. A dialog that is merely hidden does not count as gone.
bool gone(const QPointer<QDialog>& dialog)
{
    // `QPointer` becomes null only on destruction, so this tells a deleted dialog from one that
    // was closed but kept.
    return QTest::qWaitFor([&] { return dialog.isNull(); });
}

} // namespace

// Adds the two end states that the dialog tests compare against: the untouched start menu, and the
// editor open on one dataset.
class DatasetDialogs : public DatasetWindowFixture {
protected:
    // The state after a cancel or a failed creation or load: no game database in the session, no
    // just-opened flag, no editor container, and the start menu entries usable.
    void expectStartMenuAsBefore()
    {
        EXPECT_FALSE(session().gameDB);
        EXPECT_FALSE(session().isJustOpenedDatabase);
        // `inTransaction(false)` must be off here, while an open editor has both
        // `inTransaction(true)` and `inTransaction(false)` on.
        EXPECT_FALSE(inTransaction(false));
        EXPECT_FALSE(windows::mainWindow()->myContainer);
        EXPECT_TRUE(startMenuEntriesEnabled());
    }

    // Checks that dataset `id` is selected and that its game database is the open one. It also
    // checks that the editor container covers the main window and that the start menu is disabled.
    void expectEditorOpenOn(int64_t id)
    {
        mainWindow* window = windows::mainWindow();
        EXPECT_EQ(session().intSelectedDataset, id);
        ASSERT_TRUE(session().gameDB);
        // The open file's name is a full path, while the row's `datasetDatabaseFile` holds only
        // the name inside the editor folder. Hence `endsWith`, not equality.
        EXPECT_TRUE(QString::fromStdString(session().gameDB->getFilename())
                        .endsWith(datasetColumn(id, "datasetDatabaseFile")));
        EXPECT_FALSE(session().isJustOpenedDatabase);
        EXPECT_FALSE(startMenuEntriesEnabled());
        ASSERT_TRUE(window->myContainer);
        editContainer* editor = window->myContainer;
        EXPECT_EQ(editor->parentWidget(), window);
        // The editor fills the main window's client area at 800 by 600 from its top-left corner.
        EXPECT_EQ(editor->geometry(), QRect(0, 0, 800, 600));
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(inTransaction(true));
        EXPECT_TRUE(inTransaction(false));
    }
};

// ---- New dataset ----

TEST_F(DatasetDialogs, NewDatasetOpensFromTheStartMenuEmptyWithTheHintAndOKDisabled)
{
    // Entry 0 of the start menu; everything below runs while the dialog is modal.
    throughStartMenu<newDatasetWindow>(0, [](newDatasetWindow* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "New Dataset");
        EXPECT_EQ(dialog->size(), QSize(640, 480));
        EXPECT_TRUE(dialog->txtDatabaseName->text().isEmpty());
        EXPECT_TRUE(dialog->txtYourName->text().isEmpty());
        EXPECT_TRUE(dialog->txtEmail->text().isEmpty());
        // The description does not start empty: it holds the hint text, which the later tests show
        // being replaced or stored trimmed.
        EXPECT_EQ(dialog->txtDescription->toPlainText(), languageModule::localText_DatasetDescriptionHint());
        EXPECT_FALSE(dialog->cmdOK->isEnabled());
        EXPECT_TRUE(dialog->cmdCancel->isEnabled());
        EXPECT_EQ(dialog->cmdCancel->text(), "Cancel");
        EXPECT_EQ(dialog->cmdOK->text(), "OK");

        // The combo box mirrors `session().languageItem` item by item and starts on
        // `intSelectedLanguage`. In this fixture that is the language coded "EN".
        ASSERT_EQ(dialog->cboLanguage->count(), static_cast<int>(session().languageItem.size()));
        for (int i = 0; i < dialog->cboLanguage->count(); ++i)
            EXPECT_EQ(dialog->cboLanguage->itemText(i), session().languageItem[i].languageName);
        EXPECT_EQ(dialog->cboLanguage->currentIndex(), session().intSelectedLanguage);
        EXPECT_EQ(session().selectedLanguageCode(), "EN");

        // Every field refuses characters beyond its limit.
        const QString longText(200, QChar('x'));
        // Types 200 characters into each field. Each keeps exactly its limit: 20 for the name, 30
        // for the user, 50 for the address.
        for (auto [field, limit] : { std::pair { dialog->txtDatabaseName, 20 }, std::pair { dialog->txtYourName, 30 },
                 std::pair { dialog->txtEmail, 50 } }) {
            field->clear();
            QTest::keyClicks(field, longText);
            EXPECT_EQ(field->text().length(), limit);
        }
        // The description's limit is 160. It holds for typed keys and, just below, for text
        // inserted by code at the end of a full area.
        dialog->txtDescription->clear();
        QTest::keyClicks(dialog->txtDescription, longText);
        EXPECT_EQ(dialog->txtDescription->toPlainText(), QString(160, QChar('x')));
        dialog->txtDescription->moveCursor(QTextCursor::End);
        // After the area is full, inserting "pasted" by code still leaves 160 characters.
        dialog->txtDescription->insertPlainText("pasted");
        EXPECT_EQ(dialog->txtDescription->toPlainText().length(), 160);

        // Yes on Cancel's question closes it.
        withReplies({ Reply::Yes }, [&] { QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton); });
    });
    // Cancelled with Yes, the dialog leaves no game file in the editor folder and no row in
    // `tblDatasets`.
    EXPECT_TRUE(gameFiles().isEmpty());
    EXPECT_EQ(datasetRows(), 0);
}

TEST_F(DatasetDialogs, OKIsEnabledExactlyWhileNameEmailAndUserHoldThreeCharacters)
{
    // Shown directly, so the loop can change the fields and read OK's state without a modal loop
    // in between.
    newDatasetWindow* dialog = shownNewDataset();
    struct Case {
        const char* name;
        const char* user;
        const char* email;
        bool enabled;
    };
    // Each case fills all three fields, so no case inherits the previous case's text. OK must be
    // on exactly when each field counts at least three displayed characters.
    for (const Case& c : std::initializer_list<Case> {
             { "ab", "abc", "abc", false },
             { "abc", "abc", "abc", true },
             { "abc", "ab", "abc", false },
             { "abc", "abc", "ab", false },
             { "   ", "   ", "   ", true }, // blanks count, and the address is not tested for its form
             { "", "", "", false },
             // Characters as shown: two emoji are two, whatever their UTF-16 length; three flags are three.
             { "\U0001F600\U0001F600", "abc", "abc", false },
             { "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1EE\U0001F1F9", "abc", "abc", true },
         }) {
        // `fill` replaces all three texts at once; OK's state is read after the last of them.
        fill(dialog, c.name, c.user, c.email);
        // The three values, separated by bars, name the failing case in the output.
        EXPECT_EQ(dialog->cmdOK->isEnabled(), c.enabled) << c.name << "|" << c.user << "|" << c.email;
    }

    // Typing and deleting the third character of the name flips it; the description and language never do.
    fill(dialog, "ab", "abc", "abc");
    // `setText` leaves the cursor at the end, so the key turns "ab" into "abc" and OK comes on.
    QTest::keyClick(dialog->txtDatabaseName, Qt::Key_C);
    EXPECT_TRUE(dialog->cmdOK->isEnabled());
    // An empty description and another language leave OK as it was. Only the three counted fields
    // decide it.
    dialog->txtDescription->clear();
    dialog->cboLanguage->setCurrentIndex(0);
    EXPECT_TRUE(dialog->cmdOK->isEnabled());
    // Backspace takes the name back to "ab", two characters, and OK goes off again.
    QTest::keyClick(dialog->txtDatabaseName, Qt::Key_Backspace);
    EXPECT_FALSE(dialog->cmdOK->isEnabled());
    dialog->close();
}

TEST_F(DatasetDialogs, OpensWithTheFocusInTheNameFieldSoTypingStraightAwayNamesTheDataset)
{
    // Through the start menu, so the focus is the one a user gets when the dialog opens modally.
    throughStartMenu<newDatasetWindow>(0, [](newDatasetWindow* dialog) {
        // Until the dialog is the active window, `QApplication::focusWidget` may still name a
        // widget of the main window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        EXPECT_EQ(QApplication::focusWidget(), dialog->txtDatabaseName);
        // Types into whatever holds the focus, so the name field gets the text only if it really
        // has the focus.
        QTest::keyClicks(QApplication::focusWidget(), "Cup");
        EXPECT_EQ(dialog->txtDatabaseName->text(), "Cup");
    });
}

TEST_F(DatasetDialogs, AClickIntoAFieldSelectsItsWholeTextSoTheFirstKeyReplacesIt)
{
    // Shown and activated first, so the clicks below can move real keyboard focus.
    newDatasetWindow* dialog = shownNewDataset();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // Gives the user field a text of its own, so the click has something to select. The
    // description still holds the hint.
    dialog->txtYourName->setText("Ann Smith");
    // The description still holds the hint: a click and one key replace it. The click is a display's:
    // press, events processed, release.
    for (QWidget* clicked : { dialog->txtDescription->viewport(), static_cast<QWidget*>(dialog->txtYourName) }) {
        // Names the clicked class in any failure inside the loop.
        SCOPED_TRACE(clicked->metaObject()->className());
        // Moving the focus away to Cancel first makes the click, not an earlier focus, bring the
        // focus into the field.
        dialog->cmdCancel->setFocus(Qt::TabFocusReason);
        // Press and release at a point inside the text. The whole text ends up selected, so one
        // key replaces it.
        testing_support::clickAsADisplay(clicked, QPoint(40, 10));
        // If the click had left a bare cursor instead of a selection, "Z" would be added to the
        // old text and the checks below would fail.
        QTest::keyClicks(QApplication::focusWidget(), "Z");
    }
    // Both the hint and "Ann Smith" were replaced by the single key.
    EXPECT_EQ(dialog->txtDescription->toPlainText().toStdString(), "Z");
    EXPECT_EQ(dialog->txtYourName->text().toStdString(), "Z");
    dialog->close();
}

TEST_F(DatasetDialogs, SingleLineFieldsTurnPastedControlCharactersIntoBlanksAndUndoTakesThePasteBack)
{
    newDatasetWindow* dialog = shownNewDataset();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // Each single-line field is empty here and gets the same typed prefix and pasted text.
    for (QLineEdit* field : { dialog->txtDatabaseName, dialog->txtYourName, dialog->txtEmail }) {
        // Tab focus selects the field's whole (here empty) text before typing.
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(field, "My ");
        // The expected "My Gold Cup X" has one blank where CR and LF stood and one where the tab
        // and NUL stood.
        testing_support::pasteInto(field, QString("Gold\r\nCup\t") + QChar(0) + "X");
        EXPECT_EQ(field->text().toStdString(), "My Gold Cup X");
        // One Ctrl+Z restores "My ". The paste and the blanks it became form a single undo step.
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(field->text().toStdString(), "My ");
    }
    dialog->close();
}

// The description is a text area: it keeps its line breaks and blanks every other control character,
// as the Dataset page's does; the paste and its blanks are one edit.
TEST_F(DatasetDialogs, TheDescriptionTurnsPastedControlCharactersIntoBlanksButKeepsItsLineBreaks)
{
    // Shown and activated so that the typing, paste and undo reach the area.
    newDatasetWindow* dialog = shownNewDataset();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // The area takes the same steps as the single-line fields, but it keeps line breaks.
    QPlainTextEdit* area = dialog->txtDescription;
    area->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(area, "My");
    // The pasted text mixes CR+LF pairs, a tab, NUL, DEL and a lone CR.
    testing_support::pasteInto(area, QString("\r\nGold\r\nCup\t") + QChar(0) + "X" + QChar(0x7f) + "\rEnd");
    // Traced: each CR+LF and the lone CR became one line break; the tab and NUL became one blank;
    // DEL became one blank before the last break.
    EXPECT_EQ(area->toPlainText().toStdString(), "My\nGold\nCup X \nEnd");
    // One undo takes back the paste with all its changes, back to the typed "My".
    QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(area->toPlainText().toStdString(), "My");
    dialog->close();
}

TEST_F(DatasetDialogs, LimitsCountCharactersAsShownAndTheDatasetStoresWhatTheFieldsShow)
{
    // Sixteen flags of two code points each; a thumb with a skin tone; a family joined by ZWJs.
    QString flags;
    // Each flag is two code points, each of four UTF-16 units. `flags.left(15 * 4)` is fifteen
    // flags, which with the five characters of "Copa " make the name's limit of 20.
    for (const char* country : { "AR", "BR", "CL", "DE", "ES", "FR", "GB", "IT", "NL", "PT", "UY", "MX", "JP", "KR",
             "NG", "SN" })
        flags += testing_support::flag(country);
    // One displayed character of four UTF-16 units: a thumb followed by a skin-tone modifier.
    const QString thumb = QString::fromUtf8("\U0001F44D\U0001F3FD");
    // One displayed character of eight UTF-16 units: three emoji of two units each joined by two
    // zero-width joiners.
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");

    // Kept as a `QPointer`, so `gone` can tell when OK has deleted the dialog.
    QPointer<QDialog> dialog = shownNewDataset();
    auto* window = static_cast<newDatasetWindow*>(dialog.data());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    const struct {
        QWidget* control;
        QString pasted;
        QString shown;
    } cases[] = {
        { window->txtDatabaseName, "Copa " + flags, "Copa " + flags.left(15 * 4) }, // 20 characters
        { window->txtYourName, QString(28, 'A') + thumb + thumb + thumb, QString(28, 'A') + thumb + thumb },
        { window->txtEmail, "ann@example.org" + QString(35, 'x'), "ann@example.org" + QString(35, 'x') },
        { window->txtDescription, QString(158, 'x') + family + family + family, QString(158, 'x') + family + family },
    };
    // Each control is pasted over, tested for refusal, undone, then pasted again. This leaves each
    // field holding its cut text for OK.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control->metaObject()->className());
        // Reads either kind of control, since the case list mixes line edits and the plain-text
        // area.
        const auto text = [&] {
            if (auto* area = qobject_cast<QPlainTextEdit*>(c.control))
                return area->toPlainText();
            return static_cast<QLineEdit*>(c.control)->text();
        };
        // For the description this is the hint; for the line edits it is empty. Undo must return
        // to exactly this.
        const QString before = text();
        // Tab selects the whole text, which the paste replaces.
        c.control->setFocus(Qt::TabFocusReason);
        testing_support::pasteInto(c.control, c.pasted);
        // The field shows only whole displayed characters up to its limit. No emoji is split into
        // pieces.
        EXPECT_EQ(text(), c.shown);
        // A full field refuses the next character, typed or from an input method.
        QTest::keyClick(c.control, Qt::Key_Z);
        testing_support::typeByInputMethod(c.control, thumb);
        EXPECT_EQ(text(), c.shown);
        // The paste with its cut is one step of undo.
        QTest::keyClick(c.control, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(text(), before);
        // Select all and paste once more, so OK sees the cut text of every field.
        QTest::keyClick(c.control, Qt::Key_A, Qt::ControlModifier);
        testing_support::pasteInto(c.control, c.pasted);
    }

    // OK stores the four texts exactly as the controls show them, which the column checks compare.
    QTest::mouseClick(window->cmdOK, Qt::LeftButton);
    ASSERT_TRUE(gone(dialog));
    const int64_t id = session().intSelectedDataset;
    EXPECT_EQ(datasetColumn(id, "datasetName"), cases[0].shown);
    EXPECT_EQ(datasetColumn(id, "datasetUserName"), cases[1].shown);
    EXPECT_EQ(datasetColumn(id, "datasetUserEmail"), cases[2].shown);
    EXPECT_EQ(datasetColumn(id, "datasetDescription"), cases[3].shown);
}

// Runs the address test once for each string of the instantiation below, taken as UTF-8.
class AnyAddress : public DatasetDialogs, public testing::WithParamInterface<const char*> {};

TEST_P(AnyAddress, ThreeCharactersMakeAnAddressThatIsStoredTrimmedWhateverItsForm)
{
    QPointer<QDialog> dialog = shownNewDataset();
    auto* window = static_cast<newDatasetWindow*>(dialog.data());
    const QString address = QString::fromUtf8(GetParam());
    fill(window, "League", "Ann", address);
    // No replies are given, so any message box OK raised would show up in `messages`, which must
    // stay empty.
    const QStringList messages = withReplies({}, [&] { QTest::mouseClick(window->cmdOK, Qt::LeftButton); });
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    ASSERT_TRUE(gone(dialog));
    EXPECT_EQ(datasetColumn(session().intSelectedDataset, "datasetUserEmail"), address.trimmed());
}

// Only the mail tests an address: none of these is refused here.
INSTANTIATE_TEST_SUITE_P(Addresses, AnyAddress,
    testing::Values("abc", "ann @example.org", "<ann@example.org>", "   ", "  ann@example.org "),
    testing_support::CaseNames());

namespace {
// A way to leave New Dataset without creating anything.
struct CancelWay {
    // The case name shown in the test output.
    const char* name;
    // Triggers the cancel on the shown dialog; each way must ask the same question first.
    void (*cancel)(newDatasetWindow* window);
};
// The third way goes through the window manager's close, the path of the close box and of Alt+F4.
const CancelWay cancelWays[] = {
    { "Cancel", [](newDatasetWindow* window) { QTest::mouseClick(window->cmdCancel, Qt::LeftButton); } },
    { "Escape", [](newDatasetWindow* window) { QTest::keyClick(window->txtYourName, Qt::Key_Escape); } },
    { "close box or Alt+F4", [](newDatasetWindow* window) { testing_support::closeFromWindowManager(window); } },
};
} // namespace

// Runs the cancel test once for each entry of `cancelWays`.
class CancelNewDataset : public DatasetDialogs, public testing::WithParamInterface<CancelWay> {};

TEST_P(CancelNewDataset, CancelEscapeAndTheWindowManagersCloseAskFirstAndNoKeepsTheInput)
{
    // Kept as a `QPointer` so the test can see whether the dialog survived each answer.
    QPointer<QDialog> dialog = shownNewDataset();
    auto* window = static_cast<newDatasetWindow*>(dialog.data());
    fill(window, "Mine", "Ann", "ann@example.org");

    // Answered No, every way raises exactly one question, the `localText_AreYouSure` text, and
    // nothing more.
    EXPECT_EQ(withReplies({ Reply::No }, [&] { GetParam().cancel(window); }),
        QStringList { languageModule::localText_AreYouSure() });
    // No keeps the dialog alive, visible and with its input.
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(window->txtDatabaseName->text(), "Mine");

    // The second leave always uses the window manager's close, whatever way was tested first. Yes
    // then ends the dialog.
    withReplies({ Reply::Yes }, [&] { testing_support::closeFromWindowManager(window); });
    // Yes destroys the dialog and creates nothing: no game file and no row.
    EXPECT_TRUE(gone(dialog));
    EXPECT_TRUE(gameFiles().isEmpty());
    EXPECT_EQ(datasetRows(), 0);

    // The next dialog is a new one, with empty fields again.
    newDatasetWindow* next = shownNewDataset();
    // A stale dialog would still show "Mine" here.
    EXPECT_TRUE(next->txtDatabaseName->text().isEmpty());
    // Closed without a question: the fields are empty.
    next->close();
}

INSTANTIATE_TEST_SUITE_P(Ways, CancelNewDataset, testing::ValuesIn(cancelWays), testing_support::CaseNames());

TEST_F(DatasetDialogs, ReturnPressesTheButtonThatHasTheFocus)
{
    // Load Dataset: the first Down chooses the dataset, Tab goes on to Delete, Return deletes after
    // its question instead of opening the dataset.
    const int64_t id = datasets::createDataset(session(), { "Apple", "", "Ann", "ann@example.org", 0 });
    // Clears the session's game database, as leaving the editor does, so the Load Dataset dialog
    // starts from the start-menu state.
    session().gameDB.reset();
    loadDatasetWindow* load = shownLoadDataset();
    ASSERT_TRUE(QTest::qWaitForWindowActive(load));
    // The first Down selects the first row, which the dedicated test further down checks in
    // detail.
    QTest::keyClick(load->lstDatasets, Qt::Key_Down);
    QTest::keyClick(load->lstDatasets, Qt::Key_Tab);
    // From the list, Tab reaches Delete first. It is enabled now that a dataset is chosen.
    ASSERT_EQ(QApplication::focusWidget(), load->cmdDelete);
    // Return presses the focused Delete, not the default button. Its question is the delete
    // question, and No opens nothing.
    EXPECT_EQ(withReplies({ Reply::No }, [&] { QTest::keyClick(load->cmdDelete, Qt::Key_Return); }),
        QStringList { languageModule::localText_AreYouSure1() });
    EXPECT_FALSE(session().gameDB);
    EXPECT_TRUE(load->isVisible());
    // The second Return answered Yes removes the row and its file.
    withReplies({ Reply::Yes }, [&] { QTest::keyClick(load->cmdDelete, Qt::Key_Return); });
    EXPECT_EQ(datasetColumn(id, "ID"), "<no row>");
    EXPECT_TRUE(gameFiles().isEmpty());
    // Delete turned itself off: the focus is back on the list, not on Cancel, which Return would press.
    EXPECT_EQ(QApplication::focusWidget(), load->lstDatasets);
    // Closing the Load dialog before the New Dataset part starts from a clean screen.
    load->close();

    // New Dataset filled in: Tab from the last field to Cancel, Return asks Cancel's question; on to
    // OK, Return creates the dataset.
    QPointer<QDialog> dialog = shownNewDataset();
    auto* window = static_cast<newDatasetWindow*>(dialog.data());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    fill(window, "Mine", "Ann", "ann@example.org");
    // Tab focus on the address field, so the next Tab moves on in the dialog's focus order.
    window->txtEmail->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window->txtEmail, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window->cmdCancel);
    // Return on the focused Cancel asks the cancel question; answered No, nothing is created and
    // the dialog stays.
    EXPECT_EQ(withReplies({ Reply::No }, [&] { QTest::keyClick(window->cmdCancel, Qt::Key_Return); }),
        QStringList { languageModule::localText_AreYouSure() });
    EXPECT_EQ(datasetRows(), 0);
    ASSERT_TRUE(dialog);
    // Tab from Cancel reaches OK.
    QTest::keyClick(window->cmdCancel, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window->cmdOK);
    // Return on OK creates exactly one dataset and ends the dialog.
    QTest::keyClick(window->cmdOK, Qt::Key_Return);
    EXPECT_TRUE(gone(dialog));
    EXPECT_EQ(datasetRows(), 1);
}

TEST_F(DatasetDialogs, OKCreatesTheDatasetAndOpensItOverTheStartMenu)
{
    // Filled in inside the modal callback, so deletion can be checked after the start menu's click
    // has returned.
    QPointer<QDialog> seen;
    throughStartMenu<newDatasetWindow>(0, [&](newDatasetWindow* dialog) {
        seen = dialog;
        // Typed with outer blanks and in lower case. The stored name is checked below as "Spring
        // League": trimmed, with each word starting in capitals.
        QTest::keyClicks(dialog->txtDatabaseName, "  spring league  ");
        QTest::keyClicks(dialog->txtYourName, "Ann");
        QTest::keyClicks(dialog->txtEmail, "ann@example.org");
        // Return in a field presses the default button, OK.
        QTest::keyClick(dialog->txtEmail, Qt::Key_Return);
    });
    EXPECT_TRUE(gone(seen));

    // Exactly one game file came from the creation.
    ASSERT_EQ(gameFiles().size(), 1);
    const QString file = gameFiles().first();
    // The file name is "game_database_", eight digits, an underscore, six digits and ".db".
    EXPECT_TRUE(QRegularExpression("^game_database_\\d{8}_\\d{6}\\.db$").match(file).hasMatch()) << file.toStdString();
    // The created copy's `tblVenues` ends with an `isChanged` column. The creation failure cases
    // show that a template already carrying such a column in `tblCountries` is refused.
    EXPECT_EQ(columnsOf(QDir(editorFolder()).filePath(file), "tblVenues").last(), "isChanged");
    ASSERT_EQ(datasetRows(), 1);
    const int64_t id = session().intSelectedDataset;
    EXPECT_EQ(datasetColumn(id, "datasetName"), "Spring League");
    // A description left as the hint is stored as the hint trimmed.
    EXPECT_EQ(datasetColumn(id, "datasetDescription"), languageModule::localText_DatasetDescriptionHint().trimmed());
    EXPECT_EQ(datasetColumn(id, "datasetDatabaseFile"), file);
    // A stored creation time of the form "YYYY-MM-DD hh:mm:ss", with its dashes and colons removed
    // and the blank turned into an underscore, becomes "YYYYMMDD_hhmmss". These 15 characters must
    // match the file name after its 14-character "game_database_" prefix.
    EXPECT_EQ(datasetColumn(id, "datasetCreated").remove('-').remove(':').replace(' ', '_'),
        file.mid(14, 15));
    // The new dataset is the selected one and is open in the editor.
    expectEditorOpenOn(id);
}

TEST_F(DatasetDialogs, FailedCreationKeepsTheDialogAndInputAndTheNextOKStartsClean)
{
    // Shown directly so that the failed and the later successful OK both act on the same dialog.
    QPointer<QDialog> dialog = shownNewDataset();
    auto* window = static_cast<newDatasetWindow*>(dialog.data());
    fill(window, "League", "Ann", "ann@example.org");
    {
        // While this override is in scope, OK's creation fails with a message naming the template
        // file. The override ends at the closing brace.
        TemplateOverride missing("", true);
        const QString message
            = withReplies({ Reply::Ok }, [&] { QTest::mouseClick(window->cmdOK, Qt::LeftButton); }).value(0);
        EXPECT_TRUE(message.contains("input_database_editor.db")) << message.toStdString();
    }
    // The failure keeps the dialog open with the typed name, and leaves no file, no row and no
    // open editor.
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(window->txtDatabaseName->text(), "League");
    EXPECT_TRUE(gameFiles().isEmpty());
    EXPECT_EQ(datasetRows(), 0);
    expectStartMenuAsBefore();

    // With the override gone, the same input creates the dataset. Nothing of the failed try stands
    // in its way.
    QTest::mouseClick(window->cmdOK, Qt::LeftButton);
    EXPECT_TRUE(gone(dialog));
    EXPECT_EQ(gameFiles().size(), 1);
    EXPECT_EQ(datasetRows(), 1);
    expectEditorOpenOn(session().intSelectedDataset);
}

namespace {
// While it lives, no file of the process may grow past `bytes`: a write beyond it fails, as on a disk
// with no room left.
class FileSizeLimit {
public:
    // Saves the current limit, then sets `SIGXFSZ` to be ignored before lowering the limit. A
    // write past the limit then fails with an error instead of the signal ending the test process.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &before);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit changes. The hard limit is kept, since a soft limit may not exceed
        // it.
        const rlimit limit { bytes, before.rlim_max };
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is restored before the signal handler. The other order would leave a window in
    // which an oversized write could raise `SIGXFSZ` with its old action.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    // The limit in force before construction, restored by the destructor.
    rlimit before {};
    // The handler that was in place before `SIG_IGN`, put back last.
    void (*previousHandler)(int) = nullptr;
};
} // namespace

namespace {
// A creation that fails, and what its one message says.
struct CreationFailure {
    // The case name shown in the test output.
    const char* name;
    // SQL applied to the template for this case; empty means the template is used as it is.
    const char* templateChange;
    // When true, the process's file size is limited to 16 KiB during OK.
    bool noRoom;
    // What the message says, given the template's path and the editor folder.
    QStringList (*saying)(const QString& templateFile, const QString& editorFolder);
    // The system's error for which SQLite cannot open the new dataset's file for writing, once it is in place.
    int writeOpenError = 0;
};
// Four creations that fail at different stages. Each must end in one message and leave nothing
// behind.
const CreationFailure creationFailures[] = {
    // The copy is made and registered; the editor finds no regionName when it opens it.
    { "a template lacking a column the editor reads",
        "ALTER TABLE tblLanguageRegions RENAME COLUMN regionName TO regionTitle;", false,
        [](const QString& templateFile, const QString&) {
            // The message names the damaged template's path and the column the editor could not
            // find.
            return QStringList { "The template database " + templateFile + " is damaged", "regionName" };
        } },
    { "a template marked already", "ALTER TABLE tblCountries ADD isChanged INTEGER;", false,
        [](const QString& templateFile, const QString&) {
            // A template that already carries `isChanged` is reported as damaged, naming that
            // column.
            return QStringList { "The template database " + templateFile + " is damaged", "isChanged" };
        } },
    { "no room on the disk for the copy", "", true,
        [](const QString&, const QString& editorFolder) {
            // The file size limit makes the copy's writes fail, which the message reports as a
            // full disk in the editor folder.
            return QStringList { "The new dataset cannot be made in the editor folder " + editorFolder,
                "the disk is full" };
        } },
    // SQLite opens it for reading instead; the editor refuses it, and the dataset goes again.
    { "the new file opened for reading only", "", false,
        [](const QString&, const QString& editorFolder) {
            // The system's text for `EIO` is read in the local encoding, as `strerror` returns it.
            return QStringList { "The new dataset cannot be made in the editor folder " + editorFolder
                    + ": its file could not be opened for writing, although the file itself may be written: "
                    + QString::fromLocal8Bit(std::strerror(EIO)),
                "Nothing of it was kept" };
        },
        EIO },
};
} // namespace

// Runs the creation failure test once for each entry of `creationFailures`.
class FailedCreation : public DatasetDialogs, public testing::WithParamInterface<CreationFailure> {};

TEST_P(FailedCreation, AFailedCreationNamesItsCauseAndNoneOfTheFilesItTookAway)
{
    // The `CreationFailure` case being run.
    const CreationFailure& c = GetParam();
    QPointer<QDialog> dialog = shownNewDataset();
    auto* window = static_cast<newDatasetWindow*>(dialog.data());
    // The same valid input every time, so only the prepared failure can make OK fail.
    fill(window, "League", "Ann", "ann@example.org");
    // Filled by the OK click inside the scope below.
    QStringList seen;
    // Computed inside the scope, while the template is changed.
    QStringList expected;
    {
        // Every change made for the case lives until the closing brace, so the checks below run
        // with the template, file size and file calls restored.
        TemplateOverride changed(c.templateChange);
        expected = c.saying(platform::resourcePath("input_database_editor.db"), editorFolder());
        // Only the "no room" case gets the limit. The others leave the optional empty.
        std::optional<FileSizeLimit> noRoom;
        if (c.noRoom)
            noRoom.emplace(16 * 1024);
        // Only the finished file's name ends in ".db"; the template's copy is built under another.
        std::optional<FailingFileCalls> failingOpen;
        // Write opens of files whose names end in ".db" fail with the case's error, which only the
        // last case sets.
        if (c.writeOpenError != 0)
            failingOpen.emplace(FailingFileCalls::WriteOpens, ".db", c.writeOpenError, FailingFileCalls::Ending);
        // One Ok is ready for the failure message.
        seen = withReplies({ Reply::Ok }, [&] { QTest::mouseClick(window->cmdOK, Qt::LeftButton); });
    }
    // Exactly one message; the failure must not raise a second.
    ASSERT_EQ(seen.size(), 1) << seen.join(" | ").toStdString();
    for (const QString& words : expected)
        EXPECT_TRUE(seen[0].contains(words)) << seen[0].toStdString();
    // Nothing is left to open again.
    EXPECT_FALSE(seen[0].contains("open the dataset again")) << seen[0].toStdString();
    // The files it made are gone again, and are not named.
    EXPECT_FALSE(seen[0].contains("game_database_") || seen[0].contains(".partial")) << seen[0].toStdString();
    // Any game file or leftover copy would show up here, so the failure must remove what it made.
    EXPECT_TRUE(gameFiles().isEmpty()) << gameFiles().join(", ").toStdString();
    // No row of `tblDatasets` may remain from the failed creation.
    EXPECT_EQ(datasetRows(), 0);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    // The dialog stays open over an unchanged start menu.
    expectStartMenuAsBefore();
    window->close();
}

INSTANTIATE_TEST_SUITE_P(Causes, FailedCreation, testing::ValuesIn(creationFailures), testing_support::CaseNames());

// ---- Load dataset ----

TEST_F(DatasetDialogs, LoadListsDatasetsInByteOrderAndShowsTheSelectedOnesDetails)
{
    // The fourth argument of `insertDataset` is the date the details show in `lblDetails[3]`. The
    // fifth is the description, and the third is the language code.
    const int64_t beta = insertDataset("beta", "b.db");
    // "DE" becomes "Deutsch" in the details.
    const int64_t upperAlpha = insertDataset("Alpha", "a1.db", "DE", "2023-01-02 03:04:05", "first");
    insertDataset("alpha", "a2.db");
    insertDataset("Zeta", "z.db");
    // A second "Alpha" with the unknown language code "XX".
    const int64_t secondAlpha = insertDataset("Alpha", "a3.db", "XX", "2022-06-07 08:09:10", "second");
    // A description of one word longer than the details are wide.
    const QString longWord(60, QLatin1Char('W'));
    // This row sorts last, at index 5, and is used for the line-break check.
    insertDataset("wordy", "w.db", "EN", "2024-03-05 14:07:09", longWord);

    // Entry 1 opens Load Dataset modally; the callback drives it.
    throughStartMenu<loadDatasetWindow>(1, [&](loadDatasetWindow* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Load Dataset");
        EXPECT_EQ(dialog->cmdOK->text(), "Load Dataset");
        EXPECT_EQ(dialog->size(), QSize(600, 400));
        // Byte order puts capitals first: 'Z' is 0x5A and 'a' is 0x61, so "Zeta" sorts before
        // "alpha" and "beta".
        EXPECT_EQ(rows(dialog->lstDatasets), (QStringList { "Alpha", "Alpha", "Zeta", "alpha", "beta", "wordy" }));
        // `datasetID` runs parallel to the rows, so "beta" at row 4 holds its id.
        ASSERT_EQ(dialog->datasetID.size(), 6u);
        EXPECT_EQ(dialog->datasetID[4], beta);
        // Nothing is selected yet, so neither button can act and the details are hidden.
        EXPECT_FALSE(dialog->cmdOK->isEnabled());
        EXPECT_FALSE(dialog->cmdDelete->isEnabled());
        EXPECT_FALSE(detailsShown(dialog));
        // Focus alone selects nothing.
        dialog->lstDatasets->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(dialog->cmdOK->isEnabled());

        // The two "Alpha" rows share a name, and the test does not fix their order. It finds the
        // one holding `upperAlpha` by id.
        const int upperRow = dialog->datasetID[0] == upperAlpha ? 0 : 1;
        // Choosing a row sets `session().intSelectedDataset` and fills the details.
        dialog->lstDatasets->setCurrentRow(upperRow);
        EXPECT_EQ(session().intSelectedDataset, upperAlpha);
        EXPECT_EQ(dialog->lblDetails[0]->text(), "Alpha");
        EXPECT_EQ(dialog->lblDetails[1]->text(), "first");
        EXPECT_EQ(dialog->lblDetails[2]->text(), "Deutsch");
        // The stored text is read as a date and time and shown in the locale's form.
        EXPECT_EQ(dialog->lblDetails[3]->text(),
            platform::localeDateTime(QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5))));
        EXPECT_TRUE(detailsShown(dialog));
        EXPECT_TRUE(dialog->cmdOK->isEnabled());
        EXPECT_TRUE(dialog->cmdDelete->isEnabled());

        // Once chosen, a selection can move but not be cleared: Ctrl+click and Ctrl+Space keep it.
        QListWidget* list = dialog->lstDatasets;
        // A Ctrl+click on the selected row, which in a list that allows toggling would clear the
        // selection.
        testing_support::clickAsADisplay(
            list->viewport(), list->visualItemRect(list->item(upperRow)).center(), Qt::ControlModifier);
        EXPECT_EQ(list->selectedItems().size(), 1);
        QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
        EXPECT_EQ(list->selectedItems().size(), 1);
        EXPECT_TRUE(dialog->cmdOK->isEnabled());
        EXPECT_TRUE(detailsShown(dialog));

        // The other row of the same name shows its own dataset; an unknown language shows empty.
        dialog->lstDatasets->setCurrentRow(1 - upperRow);
        EXPECT_EQ(session().intSelectedDataset, secondAlpha);
        EXPECT_EQ(dialog->lblDetails[1]->text(), "second");
        // The unknown code "XX" leaves the language label empty, but OK stays enabled.
        EXPECT_EQ(dialog->lblDetails[2]->text(), "");
        EXPECT_TRUE(dialog->cmdOK->isEnabled());

        // A change date that cannot be read is said so; the dataset is not opened but can be deleted.
        session().editorDB->exec("UPDATE tblDatasets SET datasetUpdated = 'soon' WHERE datasetName = 'Zeta';");
        dialog->lstDatasets->setCurrentRow(2);
        EXPECT_EQ(dialog->lblDetails[0]->text(), "Zeta");
        EXPECT_EQ(dialog->lblDetails[3]->text(), "Not a readable date");
        EXPECT_TRUE(detailsShown(dialog));
        // An unreadable change date keeps OK off but leaves Delete on.
        EXPECT_FALSE(dialog->cmdOK->isEnabled());
        EXPECT_TRUE(dialog->cmdDelete->isEnabled());

        // A word too long for a line breaks inside it, as on the Dataset page, instead of being cut off at the
        // right edge: its letters stand on more than one line.
        dialog->lstDatasets->setCurrentRow(5);
        QLabel* description = dialog->lblDetails[1];
        EXPECT_EQ(description->text(), longWord);
        // Renders the label onto white so that any dark pixel is the label's ink.
        QImage shown(description->size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::white);
        description->render(&shown);
        // Both values stay -1 if the label draws no ink at all.
        int firstInk = -1;
        int lastInk = -1;
        // Scans every pixel. A gray value below 128 counts as ink; the first and last rows holding
        // ink are kept.
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (qGray(shown.pixel(x, y)) < 128) {
                    firstInk = firstInk < 0 ? y : firstInk;
                    lastInk = y;
                }
        // An ink span wider than one line spacing means the word was broken over at least two
        // lines.
        EXPECT_GT(lastInk - firstInk, description->fontMetrics().lineSpacing()) << firstInk << " to " << lastInk;

        // Cancel ends the modal dialog, so the start menu's click can return.
        QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
    });
}

TEST_F(DatasetDialogs, TheFirstDownKeySelectsTheFirstDatasetAndShowsIt)
{
    // "Alpha" sorts first, so it is row 0.
    const int64_t first = insertDataset("Alpha", "a.db");
    insertDataset("Beta", "b.db");
    throughStartMenu<loadDatasetWindow>(1, [&](loadDatasetWindow* dialog) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        // The list is first in the focus order, so the dialog opens with the focus in it.
        ASSERT_EQ(QApplication::focusWidget(), dialog->lstDatasets);
        // With nothing selected, the first Down selects row 0 instead of moving past it.
        QTest::keyClick(dialog->lstDatasets, Qt::Key_Down);
        EXPECT_EQ(dialog->lstDatasets->selectedItems().size(), 1);
        EXPECT_EQ(dialog->lstDatasets->currentRow(), 0);
        EXPECT_EQ(session().intSelectedDataset, first);
        EXPECT_TRUE(detailsShown(dialog));
        EXPECT_EQ(dialog->lblDetails[0]->text(), "Alpha");
        EXPECT_TRUE(dialog->cmdOK->isEnabled());
        // The next Down moves on.
        QTest::keyClick(dialog->lstDatasets, Qt::Key_Down);
        EXPECT_EQ(dialog->lblDetails[0]->text(), "Beta");
        QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
    });
}

TEST_F(DatasetDialogs, LoadOpensTheSelectedDatasetInTheEditor)
{
    // Created the normal way, so its file and row are whole.
    const int64_t id = datasets::createDataset(session(), { "Saved", "", "Ann", "ann@example.org", 0 });
    session().gameDB.reset(); // as leaving the editor does
    // "Other" sorts before "Saved" ('O' is 0x4F and 'S' is 0x53), so "Saved" is row 1.
    insertDataset("Other", "other.db");

    QPointer<QDialog> seen;
    throughStartMenu<loadDatasetWindow>(1, [&](loadDatasetWindow* dialog) {
        seen = dialog;
        // Row 1 is "Saved", the dataset with a real game file.
        dialog->lstDatasets->setCurrentRow(1);
        QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    });
    EXPECT_TRUE(gone(seen));
    expectEditorOpenOn(id);
}

// The wall clock of 29 March 2026, 02:mm, as the user is shown it: a time that Berlin's clocks skip.
QString shownBerlinGap(int minute)
{
    // A UTC `QDateTime` keeps the hour-2 reading exactly as given, where a local-time value would
    // fall in the skipped hour. It is formatted with the same helper the dialogs use.
    return platform::localeDateTime(QDateTime(QDate(2026, 3, 29), QTime(2, minute), Qt::UTC));
}

TEST_F(DatasetDialogs, DatesThatTheZoneNowInEffectSkipsAreShownAsStoredAndTheDatasetOpens)
{
    // The time zone holds only while `berlin` lives.
    const testing_support::InTimeZone berlin("Europe/Berlin");
    const int64_t id = datasets::createDataset(session(), { "Spring", "", "Ann", "ann@example.org", 0 });
    session().gameDB.reset();
    // All three dates fall inside the skipped hour.
    session().editorDB->exec("UPDATE tblDatasets SET datasetCreated = '2026-03-29 02:05:00', "
                             "datasetUpdated = '2026-03-29 02:30:00', datasetPublished = '2026-03-29 02:55:00';");

    throughStartMenu<loadDatasetWindow>(1, [&](loadDatasetWindow* dialog) {
        dialog->lstDatasets->setCurrentRow(0);
        // The change date is shown as stored, 2:30, not moved out of the gap.
        EXPECT_EQ(dialog->lblDetails[3]->text(), shownBerlinGap(30));
        EXPECT_TRUE(dialog->lblDetails[3]->text().contains("2:30")) << dialog->lblDetails[3]->text().toStdString();
        EXPECT_TRUE(dialog->cmdDelete->isEnabled());
        QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    });
    expectEditorOpenOn(id);
    // The editor's Dataset page is reached through its controls once the dataset is open.
    const auto page = testing_support::controls(windows::mainWindow()->myContainer);
    // Worked: detail 1 is the creation at minute 5, detail 2 the change at minute 30, and detail 3
    // the publication at minute 55. All are shown as stored.
    EXPECT_EQ(page.lblDatabaseDetails(1)->text(), shownBerlinGap(5));
    EXPECT_EQ(page.lblDatabaseDetails(2)->text(), shownBerlinGap(30));
    EXPECT_EQ(page.lblDatabaseDetails(3)->text(), shownBerlinGap(55));
}

TEST_F(DatasetDialogs, ADatasetWhoseDatesCannotBeReadIsShownSoIsNotOpenedAndCanBeDeleted)
{
    // Created the normal way, so it has a real file to delete later.
    const int64_t id = datasets::createDataset(session(), { "Blurred", "", "Ann", "ann@example.org", 0 });
    session().gameDB.reset();
    // Kept, so the end of the test can check that the file went with the row.
    const QString file = QDir(editorFolder()).filePath(datasetColumn(id, "datasetDatabaseFile"));

    // An unreadable change date: the details say so, OK stays off, Delete is offered.
    session().editorDB->exec("UPDATE tblDatasets SET datasetUpdated = '2026-02-30 10:00:00';");
    throughStartMenu<loadDatasetWindow>(1, [&](loadDatasetWindow* dialog) {
        dialog->lstDatasets->setCurrentRow(0);
        EXPECT_TRUE(dialog->lblDetails[3]->isVisible());
        EXPECT_EQ(dialog->lblDetails[3]->text(), "Not a readable date");
        EXPECT_FALSE(dialog->cmdOK->isEnabled());
        EXPECT_TRUE(dialog->cmdDelete->isEnabled());
        // `reject` ends the modal dialog without opening anything.
        dialog->reject();
    });

    // A missing creation date: OK is offered, and opening says why it cannot, in the user's words.
    session().editorDB->exec("UPDATE tblDatasets SET datasetCreated = NULL, datasetUpdated = '2026-02-28 10:00:00';");
    // The message appears while the modal dialog is up, so the replies wrap the whole start menu
    // round.
    const QStringList messages = withReplies({ Reply::Ok }, [&] {
        throughStartMenu<loadDatasetWindow>(1, [&](loadDatasetWindow* dialog) {
            dialog->lstDatasets->setCurrentRow(0);
            ASSERT_TRUE(dialog->cmdOK->isEnabled());
            QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
            // After the failed open the dialog is still there.
            EXPECT_TRUE(dialog->isVisible());
            dialog->reject();
        });
    });
    // A single Ok was given, and a single message must come.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("no readable date and time of its creation")) << messages[0].toStdString();
    // The adjacent literals join into the column name, which the user's message must not contain.
    EXPECT_FALSE(messages[0].contains("dataset" "Created")) << messages[0].toStdString();
    // The failed open left the start menu without an editor and without a game database.
    EXPECT_FALSE(windows::mainWindow()->myContainer);
    EXPECT_FALSE(session().gameDB);

    // A third round: Delete still removes the dataset whose dates are not readable.
    throughStartMenu<loadDatasetWindow>(1, [&](loadDatasetWindow* dialog) {
        dialog->lstDatasets->setCurrentRow(0);
        ASSERT_TRUE(dialog->cmdDelete->isEnabled());
        withReplies({ Reply::Yes }, [&] { QTest::mouseClick(dialog->cmdDelete, Qt::LeftButton); });
        EXPECT_TRUE(rows(dialog->lstDatasets).isEmpty());
    });
    // Both the row and the game file are removed.
    EXPECT_EQ(datasetRows(), 0);
    EXPECT_FALSE(QFile::exists(file));
}

class LoadFailure : public DatasetDialogs, public testing::WithParamInterface<const char*> {};

TEST_P(LoadFailure, EachLoadFailureSaysItsOwnReasonOnceAndKeepsTheStartMenuUsable)
{
    // A copy of the template outside the editor folder, used as a target that a stored path might
    // reach.
    const QString outside = QDir(home->path()).filePath("outside.db");
    QFile::copy(platform::resourcePath("input_database_editor.db"), outside);
    // A dataset made the normal way, then changed by `damage` (SQL on its game database) when given.
    const auto dataset = [this](const char* damage = nullptr) {
        const int64_t id = datasets::createDataset(session(), { "Broken", "", "Ann", "ann@example.org", 0 },
            QDateTime::currentDateTime().addSecs(datasetRows()));
        // The damage is run on the game database that the creation left open, before the handle is
        // dropped.
        if (damage)
            session().gameDB->exec(damage);
        // Dropping the handle leaves the session as the start menu expects before Load Dataset is
        // shown.
        session().gameDB.reset();
        return id;
    };
    // The full path of a dataset's game file inside the editor folder.
    const auto gamePath = [this](int64_t id) {
        return QDir(editorFolder()).filePath(datasetColumn(id, "datasetDatabaseFile"));
    };
    // Set by the locked-file case just before OK and released right after the click.
    std::unique_ptr<testing_support::OutsideLock> outsideLock;
    // `what` names the case, `make` prepares the dataset, `saying` gives the phrases the message
    // must contain, and `beforeOK` acts after the selection.
    struct Case {
        const char* what;
        std::function<int64_t()> make;
        std::function<QStringList(int64_t id)> saying;
        std::function<void(int64_t id)> beforeOK = nullptr;
    };
    // Each entry makes one kind of dataset that cannot be opened.
    const std::vector<Case> cases {
        { "missing game database", [&] { return insertDataset("Broken", "game_database_20000101_000000.db"); },
            [](int64_t) { return QStringList { "Cannot find the database. Please try again." }; } },
        { "path outside the editor folder", [&] { return insertDataset("Broken", "../../outside.db"); },
            [](int64_t) { return QStringList { "../../outside.db", "is not a file of the editor folder" }; } },
        { "absolute path", [&] { return insertDataset("Broken", outside); },
            [&](int64_t) { return QStringList { outside, "is not a file of the editor folder" }; } },
        { "file that is no database",
            [&] {
                // A real dataset whose game file is then overwritten.
                const int64_t id = dataset();
                QFile file(gamePath(id));
                file.open(QIODevice::WriteOnly);
                // 8192 bytes of 'x' carry no SQLite header, which SQLite reports as "file is not a
                // database".
                file.write(QByteArray(8192, 'x'));
                return id;
            },
            [&](int64_t id) { return QStringList { gamePath(id), "is damaged", "file is not a database" }; } },
        { "game tables missing", [&] { return dataset("DROP TABLE tblLanguageRegions;"); },
            [&](int64_t id) { return QStringList { gamePath(id), "is damaged", "no such table" }; } },
        // Found only by the pages' handlers while the editor is filled.
        { "players missing", [&] { return dataset("DROP TABLE tblPlayers;"); },
            [&](int64_t id) { return QStringList { gamePath(id), "is damaged", "tblPlayers" }; } },
        { "language the editor does not have",
            [&] {
                // At this point the only row is the one just made, so the update changes only its
                // language.
                const int64_t id = dataset();
                // Sets a language code the editor does not have.
                session().editorDB->exec("UPDATE tblDatasets SET datasetLanguageCode = 'XX';");
                return id;
            },
            [](int64_t) { return QStringList { "\"XX\"", "is not one of the languages" }; } },
        { "row deleted after the selection", [&] { return dataset(); },
            [](int64_t) { return QStringList { "no longer in the list of datasets" }; },
            [&](int64_t id) {
                // Deletes the row after the list showed it and after it was selected, but before
                // OK.
                session().editorDB->exec("DELETE FROM tblDatasets WHERE ID = " + std::to_string(id) + ";");
            } },
        // Held longer than the busy time-out.
        { "file locked by another program", [&] { return dataset(); },
            [&](int64_t id) { return QStringList { gamePath(id), "in use by another program" }; },
            [&](int64_t id) { outsideLock = std::make_unique<testing_support::OutsideLock>(gamePath(id)); } },
    };
    // `onlyCase` yields the case whose `what` equals the test's parameter, so each test instance
    // runs one case.
    for (const Case& c : testing_support::onlyCase<Case>(cases, &Case::what, GetParam())) {
        SCOPED_TRACE(c.what);
        // Each case makes its own dataset.
        const int64_t id = c.make();
        const QStringList expected = c.saying(id);
        // Taken before the load, so the check below can prove the failure added, renamed or
        // removed no file.
        const QStringList filesBefore = QDir(editorFolder()).entryList(QDir::Files);

        QPointer<QDialog> dialog = shownLoadDataset();
        auto* window = static_cast<loadDatasetWindow*>(dialog.data());
        // At this point the table holds only this case's row, so row 0 is its dataset.
        window->lstDatasets->setCurrentRow(0);
        ASSERT_EQ(session().intSelectedDataset, id);
        // Only the deleted-row and locked-file cases act at this moment.
        if (c.beforeOK)
            c.beforeOK(id);
        {
            // One message, and only one: a second would find no reply.
            const QStringList seen
                = withReplies({ Reply::Ok }, [&] { QTest::mouseClick(window->cmdOK, Qt::LeftButton); });
            // A second message would also leave this list with more than one entry.
            ASSERT_EQ(seen.size(), 1) << seen.join(" | ").toStdString();
            for (const QString& words : expected)
                EXPECT_TRUE(seen.first().contains(words)) << seen.first().toStdString();
        }
        // The outside lock ends before the state checks.
        outsideLock.reset();

        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        // A failed load leaves OK enabled, so the user can try again or choose another dataset.
        EXPECT_TRUE(window->cmdOK->isEnabled());
        // The failed load neither added nor removed any file.
        EXPECT_EQ(QDir(editorFolder()).entryList(QDir::Files), filesBefore);
        expectStartMenuAsBefore();
        EXPECT_FALSE(inTransaction(false));
        window->close();
        // Empties the list so the sound dataset below is row 0.
        session().editorDB->exec("DELETE FROM tblDatasets;");
    }

    // After it a sound dataset still opens.
    const int64_t sound = dataset();
    QPointer<QDialog> dialog = shownLoadDataset();
    // Row 0 is the sound dataset, the only row left.
    static_cast<loadDatasetWindow*>(dialog.data())->lstDatasets->setCurrentRow(0);
    QTest::mouseClick(static_cast<loadDatasetWindow*>(dialog.data())->cmdOK, Qt::LeftButton);
    EXPECT_TRUE(gone(dialog));
    expectEditorOpenOn(sound);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadFailure,
    testing::Values("missing game database", "path outside the editor folder", "absolute path",
        "file that is no database", "game tables missing", "players missing", "language the editor does not have",
        "row deleted after the selection", "file locked by another program"),
    testing_support::CaseNames());

TEST_F(DatasetDialogs, AListThatCannotBeReadIsSaidSoAndNeverShownAsAnEmptyList)
{
    // One dataset, so a readable list would show "Apple".
    datasets::createDataset(session(), { "Apple", "", "Ann", "ann@example.org", 0 });
    // Returns the session to the start-menu state before the list is read.
    session().gameDB.reset();
    const QString editorFile = QString::fromStdString(session().editorDB->getFilename());
    // The lock below outlasts any busy time-out; waiting for it would only slow the test.
    session().editorDB->setBusyTimeout(0);
    // True when any Load Dataset window is a visible top-level widget.
    const auto visibleLoadDialog = [] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<loadDatasetWindow*>(window) && window->isVisible())
                return true;
        return false;
    };
    {
        // Another program holds the editor database: not even reading is let through.
        testing_support::OutsideLock other(editorFile, testing_support::OutsideLock::Exclusive);
        // A dialog that shows all the same is seen and closed again, so the test goes on.
        bool dialogShown = false;
        // Queued with zero delay, so it runs once events are next processed: inside the click's
        // handling or at the `processEvents` below. It records whether a Load Dataset window was
        // visible and closes any that exist.
        QTimer::singleShot(0, [&] {
            dialogShown = visibleLoadDialog();
            for (QWidget* window : QApplication::topLevelWidgets())
                if (qobject_cast<loadDatasetWindow*>(window))
                    window->close();
        });
        // The click on entry 1 must raise only the read error, answered by the single Ok.
        const QStringList seen
            = withReplies({ Reply::Ok }, [&] { QTest::mouseClick(windows::mainWindow()->lblHeader[1], Qt::LeftButton); });
        // Lets the queued check run if the click did not already process events.
        QCoreApplication::processEvents();
        ASSERT_EQ(seen.size(), 1) << seen.join(" | ").toStdString();
        // The message begins with the cannot-read sentence, names the editor database file and
        // gives the lock as the cause.
        EXPECT_TRUE(seen[0].startsWith("The list of datasets cannot be read")) << seen[0].toStdString();
        EXPECT_TRUE(seen[0].contains(editorFile)) << seen[0].toStdString();
        EXPECT_TRUE(seen[0].contains("another program is using the editor database")) << seen[0].toStdString();
        // A shown dialog here would have offered an empty list as if there were no datasets.
        EXPECT_FALSE(dialogShown) << "the dialog showed a list it could not read";
        EXPECT_FALSE(visibleLoadDialog());
        // The start menu stays usable after the error.
        EXPECT_TRUE(startMenuEntriesEnabled());
    }
    // The other program is done: the list shows the dataset.
    throughStartMenu<loadDatasetWindow>(1, [](loadDatasetWindow* dialog) {
        // With the lock released, reading works and the one dataset appears.
        EXPECT_EQ(rows(dialog->lstDatasets), QStringList { "Apple" });
    });
}

TEST_F(DatasetDialogs, DeleteAsksThenRemovesTheFileAndRowAndRefillsTheList)
{
    // Two datasets, both created the normal way.
    const int64_t first = datasets::createDataset(session(), { "Apple", "", "Ann", "ann@example.org", 0 });
    // Created five seconds later than the first, so the two files get different names.
    const int64_t second =
        datasets::createDataset(
            session(), { "Berry", "", "Ann", "ann@example.org", 0 }, QDateTime::currentDateTime().addSecs(5));
    session().gameDB.reset();
    // The first dataset's file, which must survive No and vanish after Yes.
    const QString firstFile = QDir(editorFolder()).filePath(datasetColumn(first, "datasetDatabaseFile"));

    QPointer<QDialog> dialog = shownLoadDataset();
    auto* window = static_cast<loadDatasetWindow*>(dialog.data());
    // "Apple" sorts before "Berry", so row 0 is the first dataset.
    window->lstDatasets->setCurrentRow(0);
    ASSERT_EQ(session().intSelectedDataset, first);

    // No keeps the file, both rows and the shown details.
    const QStringList questions
        = withReplies({ Reply::No }, [&] { QTest::mouseClick(window->cmdDelete, Qt::LeftButton); });
    EXPECT_EQ(questions, QStringList { languageModule::localText_AreYouSure1() });
    EXPECT_TRUE(QFile::exists(firstFile));
    EXPECT_EQ(datasetRows(), 2);
    EXPECT_TRUE(detailsShown(window));

    // Yes removes the file and the row, then refills the list from the table.
    withReplies({ Reply::Yes }, [&] { QTest::mouseClick(window->cmdDelete, Qt::LeftButton); });
    EXPECT_FALSE(QFile::exists(firstFile));
    EXPECT_EQ(datasetColumn(first, "ID"), "<no row>");
    EXPECT_EQ(rows(window->lstDatasets), QStringList { "Berry" });
    // `datasetID` follows the refilled list, holding only the second id.
    EXPECT_EQ(window->datasetID, std::vector<int64_t> { second });
    // The refilled list has no selection, so the details hide and both buttons go off.
    EXPECT_TRUE(window->lstDatasets->selectedItems().isEmpty());
    EXPECT_FALSE(detailsShown(window));
    EXPECT_FALSE(window->cmdOK->isEnabled());
    EXPECT_FALSE(window->cmdDelete->isEnabled());
    // The dialog stays open after a delete, for further choices.
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    window->close();
}

TEST_F(DatasetDialogs, ADeleteRefusedByAnotherProgramKeepsTheFileTheRowAndTheListEntry)
{
    // One dataset; the lock below stops its delete.
    const int64_t id = datasets::createDataset(session(), { "Apple", "", "Ann", "ann@example.org", 0 });
    session().gameDB.reset();
    const QString fileName = datasetColumn(id, "datasetDatabaseFile");
    // The lock below outlasts any busy time-out; waiting for it would only slow the test.
    session().editorDB->setBusyTimeout(0);

    // Shown directly; the Delete click is driven without a modal loop.
    loadDatasetWindow* window = shownLoadDataset();
    window->lstDatasets->setCurrentRow(0);
    {
        // Another program writes to the editor database: the row can be read but not removed.
        testing_support::OutsideLock writer(
            QString::fromStdString(session().editorDB->getFilename()), testing_support::OutsideLock::Immediate);
        // Yes answers the delete question and Ok answers the refusal that follows.
        const QStringList seen
            = withReplies({ Reply::Yes, Reply::Ok }, [&] { QTest::mouseClick(window->cmdDelete, Qt::LeftButton); });
        ASSERT_EQ(seen.size(), 2);
        EXPECT_EQ(seen[0], languageModule::localText_AreYouSure1());
        // The refusal says the dataset and its file were kept.
        EXPECT_EQ(seen[1], "The dataset was not deleted: another program is using the editor database. It stays in "
                           "the list with its file.");
        // The file is back under its own name, beside nothing half-removed.
        EXPECT_EQ(gameFiles(), QStringList { fileName });
        // The row is still present: the column reads back its own id.
        EXPECT_EQ(datasetColumn(id, "ID"), QString::number(id));
        // The list, the id vector, the details and Delete are all as before the refused delete.
        EXPECT_EQ(rows(window->lstDatasets), QStringList { "Apple" });
        EXPECT_EQ(window->datasetID, std::vector<int64_t> { id });
        EXPECT_TRUE(detailsShown(window));
        EXPECT_TRUE(window->cmdDelete->isEnabled());
    }

    // The other program is done: Delete now removes it all.
    withReplies({ Reply::Yes }, [&] { QTest::mouseClick(window->cmdDelete, Qt::LeftButton); });
    // Once the lock is gone, the same Delete removes the file, the row and the list entry.
    EXPECT_TRUE(gameFiles().isEmpty()) << gameFiles().join(", ").toStdString();
    EXPECT_EQ(datasetColumn(id, "ID"), "<no row>");
    EXPECT_TRUE(rows(window->lstDatasets).isEmpty());
    window->close();
}

TEST_F(DatasetDialogs, DeletingADatasetStoredAsAPathRemovesOnlyTheRowAndSaysSo)
{
    // An absolute path outside the editor folder, stored as a dataset's file.
    const QString victim = QDir(home->path()).filePath("victim.db");
    QFile::copy(platform::resourcePath("input_database_editor.db"), victim);
    // The stored file name is the whole outside path.
    const int64_t id = insertDataset("Sneaky", victim);

    loadDatasetWindow* window = shownLoadDataset();
    window->lstDatasets->setCurrentRow(0);
    // The second message is the delete's report, after the question answered Yes.
    const QString message = withReplies({ Reply::Yes, Reply::Ok }, [&] {
        QTest::mouseClick(window->cmdDelete, Qt::LeftButton);
    }).value(1);

    // The report says the row was removed, names the stored path and says no file was removed.
    EXPECT_TRUE(message.contains("deleted from the list")) << message.toStdString();
    EXPECT_TRUE(message.contains(victim)) << message.toStdString();
    EXPECT_TRUE(message.contains("no file was removed")) << message.toStdString();
    // The file behind the stored path is left in place.
    EXPECT_TRUE(QFile::exists(victim));
    // The row is gone and the list is empty.
    EXPECT_EQ(datasetColumn(id, "ID"), "<no row>");
    EXPECT_TRUE(rows(window->lstDatasets).isEmpty());
    window->close();
}
