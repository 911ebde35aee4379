// The Countries page on a real editor, offscreen.
#include "pages_fixture.h"

#include "app/main_window.h"
#include "core/session/app_module.h"
#include "support/window_support.h"
#include "ui/pages/page_controls.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QTabWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <SQLiteCpp/Statement.h>
#include <functional>

using appModule::session;

using namespace pages_test;
using testing_support::rows;
using testing_support::whenModalShown;

// Fixture for the Countries page: list() is its country list and field(i) its i-th text field.
class CountriesPage : public PagesEditor {
protected:
    QListWidget* list() const { return controls(editor).lstCountries(0); }
    QLineEdit* field(int i) const { return controls(editor).txtCountryEdit(i); }
    void selectCountry(const QString& name)
    {
        // Exactly one exact match is required, so a duplicate or misspelt name fails here instead
        // of selecting the wrong row.
        const auto found = list()->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        list()->setCurrentItem(found[0]);
    }
};

TEST_F(CountriesPage, OpensOnEveryCountryAndShowsTheFirst)
{
    // Four region entries, the first chosen; the tests below show index 1 listing France and
    // Germany, index 2 Ghana and Nigeria, and index 3 nothing.
    EXPECT_EQ(controls(editor).cboRegion(0)->count(), 4);
    EXPECT_EQ(controls(editor).cboRegion(0)->currentIndex(), 0);
    EXPECT_EQ(rows(list()), QStringList({ "France", "Germany", "Ghana", "Nigeria" }));
    EXPECT_EQ(list()->currentRow(), 0);
    EXPECT_EQ(editor->countriesPage().selectedCountry(), France);
    EXPECT_EQ(field(0)->text(), "France");
    EXPECT_EQ(controls(editor).lblLabelCountryEdit(3)->text(), "Home Color");
    // The flag is cleared once opening is over.
    EXPECT_FALSE(session().isJustOpenedDatabase);
}

TEST_F(CountriesPage, RegionFiltersAndEmptyRegionShowsDisabledFields)
{
    controls(editor).cboRegion(0)->setCurrentIndex(2);
    EXPECT_EQ(rows(list()), QStringList({ "Ghana", "Nigeria" }));
    EXPECT_EQ(field(0)->text(), "Ghana");

    controls(editor).cboRegion(0)->setCurrentIndex(3);
    EXPECT_EQ(list()->count(), 0);
    EXPECT_FALSE(editor->countriesPage().isCountryShown());
    // With no country shown, the first three fields are empty and disabled.
    for (int i = 0; i < 3; ++i) {
        QLineEdit* f = controls(editor).txtCountryEdit(i);
        EXPECT_TRUE(f->text().isEmpty());
        EXPECT_FALSE(f->isEnabled());
    }
    EXPECT_FALSE(controls(editor).UpDownArrows1()->isEnabled());
    // The disabled ranking points look as disabled as the other fields.
    EXPECT_EQ(field(2)->palette().color(QPalette::Disabled, QPalette::Base),
        field(1)->palette().color(QPalette::Disabled, QPalette::Base));
    // The enabled ranking field's base colour is pinned to exactly 254,255,255.
    EXPECT_EQ(field(2)->palette().color(QPalette::Active, QPalette::Base), QColor(254, 255, 255));
    EXPECT_EQ(controls(editor).recHome()->fillColor(), QColor(Qt::white));
    // Nothing to edit: previous, next and the arrows do nothing, no edit reaches a hidden country.
    editor->countriesPage().cmdNextCountry_Action();
    editor->countriesPage().cmdPreviousCountry_Action();
    editor->countriesPage().UpDownArrows1_Up();
    // The changed flag is forced on, so only the page's own check stops the save; zero marked rows
    // in both tables shows nothing was written.
    session().isChanged = true;
    editor->countriesPage().saveCountry(0);
    EXPECT_EQ(markedRows("tblCountries") + markedRows("tblLanguageCountries"), 0);

    // Choosing a region with countries enables the fields again and shows its first country.
    controls(editor).cboRegion(0)->setCurrentIndex(1);
    EXPECT_TRUE(field(0)->isEnabled());
    EXPECT_EQ(field(0)->text(), "France");
}

TEST_F(CountriesPage, ShowsValuesColoursAndFlags)
{
    selectCountry("Germany");
    EXPECT_EQ(editor->countriesPage().selectedCountry(), Germany);
    EXPECT_EQ(field(0)->text(), "Germany");
    EXPECT_EQ(field(1)->text(), "GER");
    EXPECT_EQ(field(2)->text(), "1705");
    EXPECT_EQ(controls(editor).recHome()->fillColor(), QColor(20, 20, 20));
    EXPECT_EQ(controls(editor).recAway()->fillColor(), QColor(255, 255, 255));
    EXPECT_FALSE(controls(editor).imgHex()->pixmap().isNull());
    EXPECT_FALSE(controls(editor).imgSqr()->pixmap().isNull());
    // Missing and unreadable flags leave the wells empty.
    selectCountry("Nigeria");
    EXPECT_TRUE(controls(editor).imgHex()->pixmap().isNull());
    EXPECT_TRUE(controls(editor).imgSqr()->pixmap().isNull());
    EXPECT_EQ(field(0)->text(), "Nigeria");
}

TEST_F(CountriesPage, PreviousAndNextWrapAround)
{
    // Previous on row 0 wraps to the last row, 3; Next on the last row wraps to 0.
    controls(editor).cmdPreviousCountry()->click();
    EXPECT_EQ(list()->currentRow(), 3);
    EXPECT_EQ(field(0)->text(), "Nigeria");
    controls(editor).cmdNextCountry()->click();
    EXPECT_EQ(list()->currentRow(), 0);
    EXPECT_EQ(field(0)->text(), "France");
    controls(editor).cmdNextCountry()->click();
    EXPECT_EQ(field(0)->text(), "Germany");
}

TEST_F(CountriesPage, NameAndShortNameWriteOnReturnOrFocusLossInTheLanguageOnly)
{
    showActive(2);
    selectCountry("Germany");
    // Before anything is changed, leaving a field writes nothing.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(field(0), &in);
    leave(field(0));
    EXPECT_EQ(markedRows("tblLanguageCountries"), 0);

    typeInto(field(0), "  Germania ");
    EXPECT_TRUE(session().isChanged);
    QTest::keyClick(field(0), Qt::Key_Return);
    // Only the EN row changes; the DE row keeps Deutschland, and one row is marked.
    EXPECT_EQ(value("tblLanguageCountries", "countryName", "countryID", Germany, "EN"), "Germania");
    EXPECT_EQ(value("tblLanguageCountries", "countryName", "countryID", Germany, "DE"), "Deutschland");
    EXPECT_EQ(changedMark("tblLanguageCountries", "countryID", Germany, "EN"), 1);
    EXPECT_EQ(markedRows("tblLanguageCountries"), 1);
    // The stored name is trimmed, but the list shows the text as typed.
    EXPECT_EQ(list()->currentItem()->text(), "  Germania ");

    typeInto(field(1), "DEU");
    EXPECT_EQ(field(1)->text(), "DEU") << "at most three characters";
    typeInto(field(1), "GERX");
    // Only the first three characters of "GERX" are kept.
    EXPECT_EQ(field(1)->text(), "GER");
    typeAndLeave(field(1), "DE ", field(0));
    // The trailing space of "DE " is dropped before the write.
    EXPECT_EQ(value("tblCountries", "fifaCode", "ID", Germany), "DE");
    EXPECT_EQ(changedMark("tblCountries", "ID", Germany), 1);
    EXPECT_EQ(markedRows("tblCountries"), 1);

    // The ranking points field writes nothing on Return or focus loss.
    QTest::keyClick(field(2), Qt::Key_Return);
    leave(field(2));
    // Return and focus loss leave the stored 1705 as it was.
    EXPECT_EQ(value("tblCountries", "fifaPoints", "ID", Germany), "1705");
}

TEST_F(CountriesPage, StoredTextsLongerThanTheFieldLimitAreShownAndWrittenBackWhole)
{
    // Each case stores a text longer than its field allows straight in the database, then shows
    // the field that holds it.
    struct Case {
        const char* table;
        const char* column;
        int64_t key;
        QString stored;
        std::function<QLineEdit*()> show;
    };
    const Case cases[] = {
        // The short name field takes at most three characters when typed into.
        { "tblCountries", "fifaCode", Germany, "GERMA",
            [this] {
                selectCountry("Germany");
                return field(1);
            } },
        // Past QLineEdit's own limit, which a name field has in place of none.
        { "tblPlayers", "lastName", Neuer, QString(editorPages::EditorPage::noFieldLimit + 5, QChar('n')),
            [this] {
                showGermanyOnPlayersPage();
                EXPECT_EQ(editor->playersPage().selectedPlayer(), Neuer);
                return controls(editor).txtPlayerEdit(1);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // A short failure message, even for the long name.
        const auto whole = [&c](const QString& text) {
            if (text == c.stored)
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << text.left(12).toStdString() << "... (" << text.length()
                                                 << " characters, stored " << c.stored.length() << ")";
        };
        // Writes the long text behind the editor's back; table and column come from the case
        // literals, the values are bound.
        SQLite::Statement store(
            *session().gameDB, std::string("UPDATE ") + c.table + " SET " + c.column + " = ? WHERE ID = ?");
        store.bind(1, c.stored.toStdString());
        store.bind(2, c.key);
        store.exec();
        QLineEdit* shown = c.show();
        EXPECT_TRUE(whole(shown->text()));

        // Focus in and out after another edit writes it back whole.
        editor->markChanged();
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(shown, &in);
        leave(shown);
        EXPECT_TRUE(whole(value(c.table, c.column, "ID", c.key)));
        EXPECT_EQ(changedMark(c.table, "ID", c.key), 1);

        // So does Return.
        session().gameDB->exec(std::string("UPDATE ") + c.table + " SET " + c.column + " = 'x' WHERE ID = "
            + std::to_string(c.key));
        QTest::keyClick(shown, Qt::Key_Return);
        EXPECT_TRUE(whole(value(c.table, c.column, "ID", c.key)));

        // Typing cannot lengthen it.
        QTest::keyClick(shown, Qt::Key_End);
        QTest::keyClicks(shown, "Z");
        // End then "Z" leaves the text equal to the stored one, so the field takes no addition.
        EXPECT_TRUE(whole(shown->text()));
    }
}

TEST_F(CountriesPage, EachCountryListKeepsItsOwnRecords)
{
    showActive(2);
    selectCountry("Germany");
    // The Players page's pop-up refills for Africa; this page still lists every country.
    controls(editor).cboRegion(1)->setCurrentIndex(2);
    selectCountry("France");
    EXPECT_EQ(editor->countriesPage().selectedCountry(), France);
    // The write goes to France, the country selected on this page.
    typeAndLeave(field(0), "Gaul", field(1));
    EXPECT_EQ(value("tblLanguageCountries", "countryName", "countryID", France, "EN"), "Gaul");
    EXPECT_EQ(markedRows("tblLanguageCountries"), 1);

    // And the other way round: this page's refill leaves the pop-up's countries alone.
    controls(editor).cboRegion(0)->setCurrentIndex(1);
    // Index 1 of the pop-up is still Nigeria, so refilling this page's list left the pop-up's
    // Africa list as it was.
    controls(editor).cboCountries()->setCurrentIndex(1);
    EXPECT_EQ(controls(editor).cboCountries()->currentText(), "Nigeria");
    EXPECT_EQ(editor->playersPage().selectedCountry(), Nigeria);
    EXPECT_EQ(editor->playersPage().selectedPlayer(), Osimhen);
}

TEST_F(CountriesPage, ArrowsChangeRankingPoints)
{
    struct Case {
        const char* country;
        bool up;
        const char* shown;
        const char* stored;
    };
    const Case cases[] = {
        { "Ghana", true, "100", "100" },
        { "France", false, "0", "0" },
        { "Nigeria", false, "0", "0" }, // already 0: nothing happens
    };
    for (const Case& c : cases) {
        selectCountry(c.country);
        // Cleared for each case, so the flag reflects only that click.
        session().isChanged = false;
        (c.up ? controls(editor).UpDownArrows1()->upButton() : controls(editor).UpDownArrows1()->downButton())->click();
        EXPECT_EQ(field(2)->text(), c.shown) << c.country;
        const int64_t id = QString(c.country) == "Ghana" ? Ghana : QString(c.country) == "France" ? France : Nigeria;
        EXPECT_EQ(value("tblCountries", "fifaPoints", "ID", id), c.stored) << c.country;
        // Nigeria already has 0 points, so the down arrow changes, marks and flags nothing.
        const bool changed = QString(c.country) != "Nigeria";
        EXPECT_EQ(changedMark("tblCountries", "ID", id), changed ? 1 : 0) << c.country;
        EXPECT_EQ(session().isChanged, changed) << c.country;
    }
    // The arrows never take the keyboard focus.
    EXPECT_EQ(controls(editor).UpDownArrows1()->focusPolicy(), Qt::NoFocus);
}

TEST_F(CountriesPage, ColourPickerSetsTheColourOfTheRightTeam)
{
    selectCountry("Germany");
    // The callback runs while the picker is shown modally, before click() returns.
    whenModalShown([this](QWidget* dialog) {
        auto* picker = qobject_cast<QColorDialog*>(dialog);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->windowTitle(), "Home Color");
        // Centred on the editor at the size it shows, from its first showing on.
        const QSize room = editor->size() - picker->size();
        // The picker's top-left corner is half the spare room inside the editor in each direction,
        // mapped to global coordinates.
        EXPECT_EQ(picker->pos(), editor->mapToGlobal(QPoint(room.width() / 2, room.height() / 2)));
        EXPECT_EQ(picker->currentColor(), QColor(20, 20, 20));
        // The colour has alpha 128: the database stores only "18;52;86", while the swatch shows
        // the alpha until the country is shown again.
        picker->setCurrentColor(QColor(18, 52, 86, 128));
        picker->accept();
    });
    controls(editor).butHomeColor()->click();
    EXPECT_EQ(value("tblCountries", "colorDark", "ID", Germany), "18;52;86");
    // Picking the home colour leaves the away colour unchanged.
    EXPECT_EQ(value("tblCountries", "colorLight", "ID", Germany), "255;255;255");
    EXPECT_EQ(controls(editor).recHome()->fillColor(), QColor(18, 52, 86, 128));
    EXPECT_TRUE(session().isChanged);

    // Cancelled: nothing changes.
    session().isChanged = false;
    whenModalShown([](QWidget* dialog) {
        static_cast<QDialog*>(dialog)->reject();
    });
    controls(editor).butAwayColor()->click();
    EXPECT_EQ(value("tblCountries", "colorLight", "ID", Germany), "255;255;255");
    EXPECT_EQ(controls(editor).recAway()->fillColor(), QColor(255, 255, 255));
    EXPECT_FALSE(session().isChanged);

    whenModalShown([](QWidget* dialog) {
        auto* picker = static_cast<QColorDialog*>(dialog);
        picker->setCurrentColor(QColor(1, 2, 3));
        picker->accept();
    });
    controls(editor).butAwayColor()->click();
    EXPECT_EQ(value("tblCountries", "colorLight", "ID", Germany), "1;2;3");
    EXPECT_EQ(value("tblCountries", "colorDark", "ID", Germany), "18;52;86");
    // Shown again, the colour is opaque.
    selectCountry("France");
    selectCountry("Germany");
    // Shown again from the stored value, the swatch has no alpha.
    EXPECT_EQ(controls(editor).recHome()->fillColor(), QColor(18, 52, 86));
}

TEST_F(CountriesPage, WhileLoadingArrowsAndColoursShowAndMarkButWriteNothing)
{
    selectCountry("Ghana");
    // With the loading flag set, the page's handlers update the display but write no row.
    session().isJustOpenedDatabase = true;
    editor->countriesPage().UpDownArrows1_Up();
    editor->countriesPage().ColorPicker1_ColorSelected(QColor(9, 9, 9));
    session().isJustOpenedDatabase = false;
    EXPECT_EQ(field(2)->text(), "100");
    EXPECT_EQ(controls(editor).recHome()->fillColor(), QColor(9, 9, 9));
    EXPECT_TRUE(session().isChanged);
    // The field, the swatch and the changed flag all change, yet no row is marked.
    EXPECT_EQ(markedRows("tblCountries"), 0);
}

TEST_F(CountriesPage, TabVisitsTheFieldsButtonsAndFlagsInPageOrder)
{
    // The expected Tab order, from the region box through the flags to the colour buttons.
    const QList<QWidget*> order = { controls(editor).cboRegion(0), list(), field(0), field(1), controls(editor).cmdPreviousCountry(),
        controls(editor).cmdNextCountry(), field(2), controls(editor).imgSqr(), controls(editor).imgHex(), controls(editor).butHomeColor(), controls(editor).butAwayColor() };
    EXPECT_EQ(tabVisits(order), order);
}

// A field of the page, the column it writes and its language (none for a column of tblCountries).
struct CountryField {
    // The column the field writes.
    const char* name; // the column
    // Index passed to field().
    int field;
    const char* table;
    // Language code of the row in tblLanguageCountries.
    const char* language;
};

class CountriesPageField : public CountriesPage, public testing::WithParamInterface<CountryField> {};

TEST_P(CountriesPageField, ClickSelectsTheWholeTextPasteIsWrittenAndTheListKeepsItsRow)
{
    const CountryField& c = GetParam();
    showActive(2);
    selectCountry("Germany");
    session().isChanged = false;
    // The click that gives the focus leaves the whole text selected, so the next key replaces it.
    testing_support::clickAsADisplay(field(c.field), QPoint(30, 12));
    ASSERT_TRUE(field(c.field)->hasFocus());
    EXPECT_EQ(field(c.field)->selectedText(), field(c.field)->text());
    // The context menu's Paste presses no key, yet it marks the dataset changed and is written.
    QApplication::clipboard()->setText("Teu");
    // paste() presses no key.
    field(c.field)->paste();
    EXPECT_TRUE(session().isChanged);
    leave(field(c.field));
    // The language table is keyed by countryID, tblCountries by ID.
    const char* key = c.field == 0 ? "countryID" : "ID";
    EXPECT_EQ(value(c.table, c.name, key, Germany, c.language), "Teu");

    // A Ctrl-click on the selected row leaves it selected.
    const QRect row = list()->visualItemRect(list()->currentItem());
    // A Ctrl-click on the current row must not deselect it or change the selected country.
    testing_support::clickAsADisplay(list()->viewport(), row.center(), Qt::ControlModifier);
    EXPECT_TRUE(list()->currentItem()->isSelected());
    EXPECT_EQ(editor->countriesPage().selectedCountry(), Germany);
}

INSTANTIATE_TEST_SUITE_P(Fields, CountriesPageField,
    testing::Values(CountryField { "countryName", 0, "tblLanguageCountries", "EN" }, CountryField { "fifaCode", 1, "tblCountries", "" }),
    testing_support::CaseNames());

TEST_F(CountriesPage, ARegionChoiceRefillsTheCountryListOnce)
{
    // Counts resets of the list's model.
    QSignalSpy emptied(list()->model(), &QAbstractItemModel::modelReset);
    // Down moves the region box from index 0 to index 1.
    QTest::keyClick(controls(editor).cboRegion(0), Qt::Key_Down); // World to Europe
    // The list's model is reset exactly once for one region choice.
    EXPECT_EQ(emptied.count(), 1);
    EXPECT_EQ(rows(list()), QStringList({ "France", "Germany" }));
}
