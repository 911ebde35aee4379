// The editor is built once and filled again at each opening: a later opening shows exactly what a
// newly built editor shows, and nothing of a dataset stays on screen or reachable once it is left.
#include "editor_fixture.h"
#include "app/main_window.h"
#include "core/session/app_module.h"
#include "core/storage/dataset_store.h"
#include "core/storage/editor_store.h"
#include "ui/editor/edit_container.h"
#include "ui/editor/open_editor.h"
#include "ui/pages/page_controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using appModule::session;

using namespace editor_tests;

namespace {

// Writes a boolean as "1" or "0", so each state of a control becomes one field of a comparable
// text line.
QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// One line per named control of the editor with what it shows and how it stands (rows, selection,
// scrolling, limits, undo), the control that has the focus, and a picture of each page. Two editors
// that show the same give the same lines.
QStringList shownState(editContainer* editor)
{
    // Lets pending events run first, so layouts, scroll positions and repaints from the last
    // change are in place before anything is read.
    QApplication::processEvents();
    QStringList lines;
    // findChildren searches every descendant, not only direct children; controls without an object
    // name are skipped, so only named controls are compared.
    for (QWidget* control : editor->findChildren<QWidget*>()) {
        if (control->objectName().isEmpty())
            continue;
        // Every line starts with the name, the class, whether the control would be visible once
        // the editor is shown, and whether it is enabled; the fields after these depend on the
        // first type below that matches.
        QStringList line { control->objectName(), control->metaObject()->className(),
            flag(control->isVisibleTo(editor)), flag(control->isEnabled()) };
        // A field filled with the same text still differs if its cursor, its selection or its undo
        // history was left over from an earlier opening.
        if (auto* field = qobject_cast<QLineEdit*>(control)) {
            line << field->text() << QString::number(field->maxLength()) << QString::number(field->cursorPosition())
                 << field->selectedText() << flag(field->isUndoAvailable());
        } else if (auto* area = qobject_cast<QPlainTextEdit*>(control)) {
            line << area->toPlainText() << flag(area->document()->isUndoAvailable())
                 << QString::number(area->verticalScrollBar()->value());
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            // A picture is reduced to its key, and a label without one adds an empty field, so
            // both lines keep the same number of fields.
            line << label->text() << (label->pixmap().isNull() ? QString() : pictureKey(label->pixmap()));
        } else if (auto* popup = qobject_cast<QComboBox*>(control)) {
            for (int row = 0; row < popup->count(); ++row)
                line << popup->itemText(row);
            line << QString::number(popup->currentIndex());
        } else if (auto* list = qobject_cast<QListWidget*>(control)) {
            for (int row = 0; row < list->count(); ++row)
                line << list->item(row)->text() + (list->item(row)->isSelected() ? "*" : "");
            line << QString::number(list->currentRow()) << QString::number(list->verticalScrollBar()->value());
        } else if (auto* table = qobject_cast<QTableView*>(control)) {
            // Headers come first, then every cell row by row; a model with 2 columns and 3 rows
            // adds 2 + 6 fields.
            const QAbstractItemModel* rows = table->model();
            for (int column = 0; column < rows->columnCount(); ++column)
                line << rows->headerData(column, Qt::Horizontal).toString();
            for (int row = 0; row < rows->rowCount(); ++row)
                for (int column = 0; column < rows->columnCount(); ++column)
                    line << rows->index(row, column).data().toString();
            line << QString::number(table->currentIndex().row()) << QString::number(table->verticalScrollBar()->value());
        } else if (auto* slider = qobject_cast<QSlider*>(control)) {
            line << QString::number(slider->minimum()) << QString::number(slider->maximum())
                 << QString::number(slider->value());
        } else if (auto* calendar = qobject_cast<QCalendarWidget*>(control)) {
            // The shown year and month are read apart from the selected date, since a calendar can
            // be paged away from its selection.
            line << calendar->selectedDate().toString(Qt::ISODate) << QString::number(calendar->yearShown())
                 << QString::number(calendar->monthShown());
        } else if (auto* colour = qobject_cast<ColorRect*>(control)) {
            line << colour->fillColor().name(QColor::HexArgb);
        } else if (auto* tabs = qobject_cast<QTabWidget*>(control)) {
            for (int page = 0; page < tabs->count(); ++page)
                line << tabs->tabText(page);
            line << QString::number(tabs->currentIndex());
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            line << button->text();
        }
        lines << line.join(QLatin1Char('|'));
    }
    // By name: the order of a widget's children follows which page was raised last.
    lines.sort();
    // The focused widget may be null; then the line is just "focus|".
    QWidget* focused = QApplication::focusWidget();
    lines << QStringLiteral("focus|") + (focused ? focused->objectName() + "|" + focused->metaObject()->className() : "");
    // The four flags are written without separators, e.g. "0100" for Save disabled, Publish
    // enabled, no changes and not just opened.
    lines << QStringLiteral("save and publish|") + flag(controls(editor).cmdSave()->isEnabled())
            + flag(controls(editor).cmdPublish()->isEnabled()) + flag(session().isChanged)
            + flag(session().isJustOpenedDatabase);
    // Last, as it moves between the pages: what each page paints.
    QTabWidget* tabs = controls(editor).tabEdit();
    // Events are processed after each page is raised, so the grab shows that page and not the one
    // before.
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        QApplication::processEvents();
        lines << QStringLiteral("page %1|").arg(page) + pictureKey(editor->grab());
    }
    // Always ends on the first page, whatever page was current before, so reading the state twice
    // gives the same lines.
    tabs->setCurrentIndex(0);
    return lines;
}

// Fails once for every line that differs, naming the control.
void expectSameState(const QStringList& fresh, const QStringList& reused)
{
    // On a different count the lines are not compared one by one, since one extra control would
    // shift every later line; ASSERT_EQ returns from this helper only.
    ASSERT_EQ(fresh.size(), reused.size()) << "different controls";
    for (qsizetype i = 0; i < fresh.size(); ++i)
        EXPECT_EQ(fresh[i].toStdString(), reused[i].toStdString()) << "line " << i;
}

// The window, the editor and datasetID used below come from OpenEditor.
class ReusedEditor : public OpenEditor {
protected:
    // A second dataset in German, whose first player has a name the first dataset does not have.
    int64_t createOther()
    {
        datasets::NewDatasetInput input;
        input.name = QStringLiteral("Zweite Liga");
        input.description = QStringLiteral("Herbst");
        input.userName = QStringLiteral("Kim Roe");
        input.email = QStringLiteral("kim@example.org");
        // findLanguage gives the index of the last entry whose code matches "DE" ignoring case, or
        // -1 when none does.
        input.languageIndex = editorStore::findLanguage(session().languageItem, "DE");
        const int64_t id = datasets::createDataset(session(), input);
        // createDataset leaves the session's game connection on the new dataset, so this renames
        // that dataset's players only; the reset closes it so the next opening connects by itself.
        session().gameDB->exec("UPDATE tblPlayers SET firstName = 'Otherfirst'");
        session().gameDB.reset();
        return id;
    }
    void exitUnchanged()
    {
        // With no change marked, Exit asks nothing.
        session().isChanged = false;
        controls(editor).cmdExit()->click();
        ASSERT_FALSE(window->myContainer);
    }
    // Edits and moves on every page, then Exit answered No.
    void editEverywhereAndDropIt()
    {
        const auto c = controls(editor);
        // Each edit is typed and then left for another field, so it ends the way a user ends an
        // edit.
        typeAndLeave(c.txtDatabaseDetails(0), "Stale Name", c.txtDetails());
        typeAndLeave(c.txtDetails(), "Stale description", c.txtDatabaseDetails(1));
        // Besides text, these steps move selections, combo choices, the spinner, the slider, the
        // calendar's month and the scroll position: each a kind of state that shownState records.
        c.tabEdit()->setCurrentIndex(1);
        c.lstRegions()->setCurrentRow(3);
        typeAndLeave(c.txtRegionEdit(2), "Stale Cup", c.txtRegionEdit(3));
        c.tabEdit()->setCurrentIndex(2);
        c.cboRegion(0)->setCurrentIndex(2);
        c.lstCountries(0)->setCurrentRow(c.lstCountries(0)->count() - 1);
        typeAndLeave(c.txtCountryEdit(0), "Stale Country", c.txtCountryEdit(1));
        c.UpDownArrows1()->upButton()->click();
        c.tabEdit()->setCurrentIndex(3);
        c.cboRegion(1)->setCurrentIndex(1);
        c.cboCountries()->setCurrentIndex(c.cboCountries()->count() - 1);
        c.lstPlayers()->setCurrentIndex(c.lstPlayers()->model()->index(c.lstPlayers()->model()->rowCount() - 1, 0));
        c.lstPlayers()->scrollToBottom();
        c.sliderTalent()->setValue(c.sliderTalent()->maximum());
        c.DateTimePicker1()->showNextMonth();
        typeAndLeave(c.txtPlayerEdit(1), "Stale", c.txtPlayerEdit(0));
        c.txtPlayerEdit(0)->setFocus();
        // Without a marked change Exit would not ask, and the No reply below would go unanswered.
        ASSERT_TRUE(session().isChanged);
        withReplies({ Reply::No }, [&] { c.cmdExit()->click(); });
        ASSERT_FALSE(window->myContainer);
    }
};

} // namespace

TEST_F(ReusedEditor, ALaterOpeningShowsExactlyWhatANewEditorShowsAndNothingOfTheDatasetBefore)
{
    const int64_t first = datasetID;
    exitUnchanged();
    const int64_t other = createOther();
    // A newly built editor shows the other dataset.
    for (editContainer* built : window->findChildren<editContainer*>())
        delete built;
    // With every old editor deleted, this opening has to build a new one; its state is the
    // standard the reused editor must meet.
    reopen(other);
    editContainer* built = editor;
    const QStringList fresh = shownState(editor);
    exitUnchanged();

    reopen(first);
    // An equal address shows that no new editor was built.
    EXPECT_EQ(editor, built) << "the editor is built once";
    editEverywhereAndDropIt();

    reopen(other);
    EXPECT_EQ(editor, built);
    // After a dirty opening of the first dataset, the reused editor must give, line for line, what
    // the newly built one gave.
    expectSameState(fresh, shownState(editor));
    // What the other dataset holds, and nothing of the first one.
    const auto c = controls(editor);
    EXPECT_EQ(c.txtDatabaseDetails(0)->text(), "Zweite Liga");
    EXPECT_EQ(c.lblDatabaseDetails(0)->text(), "Deutsch");
    // The name written by createOther's update, so the players come from the other dataset.
    EXPECT_EQ(c.txtPlayerEdit(0)->text(), "Otherfirst");
    for (const QString& line : shownState(editor))
        EXPECT_FALSE(line.contains("Stale") || line.contains("My League") || line.contains("Spring edition"))
            << line.toStdString();
}

TEST_F(ReusedEditor, AfterExitNoControlHoldsTheDatasetAndNoHandlerWrites)
{
    editEverywhereAndDropIt();
    // Exit hides the editor; the object stays and is filled again at the next opening.
    ASSERT_FALSE(editor->isVisible());
    // The data behind the pages is emptied as well, not only the controls that show it.
    EXPECT_TRUE(editor->Region.empty());
    EXPECT_TRUE(editor->countriesPage().countries().empty());
    EXPECT_TRUE(editor->playersPage().players().empty());
    const auto c = controls(editor);
    // Only line edits whose names start with "txt" are checked.
    for (QLineEdit* field : editor->findChildren<QLineEdit*>()) {
        if (field->objectName().startsWith("txt")) {
            EXPECT_TRUE(field->text().isEmpty()) << field->objectName().toStdString();
        }
    }
    EXPECT_TRUE(c.txtDetails()->toPlainText().isEmpty());
    EXPECT_EQ(c.lstRegions()->count(), 0);
    EXPECT_EQ(c.lstCountries(0)->count(), 0);
    EXPECT_EQ(c.cboCountries()->count(), 0);
    EXPECT_EQ(c.lstPlayers()->model()->rowCount(), 0);
    EXPECT_TRUE(c.lblDatabaseDetails(1)->text().isEmpty());

    // An edit ending in a field of the closed editor writes nothing and shows no error (the message
    // seam fails the test on any message).
    const QString name = committedEditor("datasetName").toString();
    session().isChanged = true;
    for (QLineEdit* field : { c.txtDatabaseDetails(0), c.txtRegionEdit(0), c.txtCountryEdit(0), c.txtPlayerEdit(0) }) {
        QTest::keyClicks(field, "Late");
        // The event a Tab away from the field would deliver, sent by hand to the hidden field.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(field, &out);
    }
    // The page handlers are also called directly; with the pages emptied, none of them may write
    // or leave a transaction open.
    editor->regionsPage().saveRegion(0);
    editor->countriesPage().saveCountry(1);
    editor->countriesPage().UpDownArrows1_Up();
    editor->playersPage().savePlayer(0);
    editor->playersPage().sliderSkill_ValueChanged();
    session().isChanged = false;
    EXPECT_EQ(committedEditor("datasetName"), name);
    EXPECT_FALSE(editorStore::inTransaction(*session().editorDB));
}

TEST_F(ReusedEditor, AFailedOpeningLeavesTheStartMenuUsableAndTheNextOpeningShowsItsDatasetWhole)
{
    // Taken before anything else, as the standard for the reopening of the same dataset after the
    // failure.
    const QStringList firstOpening = shownState(editor);
    const int64_t first = datasetID;
    exitUnchanged();
    const int64_t other = createOther();
    // The other dataset's players cannot be read: its opening fails half-way through filling the pages.
    datasets::connectGameDatabase(session(), other);
    // Only the players table is renamed, so the opening gets as far as the players before it
    // fails.
    session().gameDB->exec("ALTER TABLE tblPlayers RENAME TO tblPlayersGone");
    session().gameDB.reset();
    EXPECT_ANY_THROW(datasets::openDataset(other));

    // Nothing of the half-done opening may remain: no container, no game connection, no
    // just-opened mark and no open editor transaction.
    EXPECT_FALSE(window->myContainer);
    EXPECT_FALSE(session().gameDB);
    EXPECT_FALSE(session().isJustOpenedDatabase);
    EXPECT_FALSE(editorStore::inTransaction(*session().editorDB));
    // The three header and description labels of the start menu must be enabled again.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(window->lblHeader[i]->isEnabled() && window->lblDescription[i]->isEnabled());

    // The first dataset must show exactly what its first opening showed, with nothing from the
    // failed one.
    reopen(first);
    expectSameState(firstOpening, shownState(editor));
}
