// The Players page on a real editor, offscreen.
#include "pages_fixture.h"

#include "app/main_window.h"
#include "core/session/app_module.h"
#include "core/session/platform.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHeaderView>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPalette>
#include <QSet>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>
#include <QTabWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <SQLiteCpp/Statement.h>

using appModule::session;

using namespace pages_test;

namespace {
// QCalendarWidget draws its day grid as a table view, so the first table view among its children
// is that grid; the helpers below read and click it.
QTableView* calendarDays(QCalendarWidget* calendar)
{
    return calendar->findChild<QTableView*>();
}

// True when the calendar shows a day as the selected one: some of its day grid is drawn in the colour
// the style gives a selection in an enabled window. (A disabled one's is the grey of other months' days.)
bool marksADay(QCalendarWidget* calendar)
{
    // Only the grid's viewport is grabbed, so the navigation bar and the weekday header cannot add
    // a highlight-coloured pixel.
    QWidget* grid = calendarDays(calendar)->viewport();
    const QImage drawn = grid->grab().toImage();
    // The application palette for the grid's class is used, not the grid's own, so a disabled
    // calendar is still compared with the enabled selection colours; only the Active and Inactive
    // groups go into the set.
    const QPalette standard = QApplication::palette(calendarDays(calendar));
    QSet<QRgb> selection;
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive })
        selection.insert(standard.color(group, QPalette::Highlight).rgb());
    // Every pixel is scanned and the first match ends the search; an empty grab has no pixels and
    // gives false.
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (selection.contains(drawn.pixel(x, y)))
                return true;
    return false;
}

// True when the calendar shows the month of `since` or of today (a month may end in between).
bool showsTheCurrentMonth(QCalendarWidget* calendar, const QDate& since)
{
    // `since` is read before the page acts and today after it, so across midnight at a month's end
    // either month passes: taken on 31 January, checked on 1 February, January or February counts.
    for (const QDate& day : { since, QDate::currentDate() })
        if (calendar->yearShown() == day.year() && calendar->monthShown() == day.month())
            return true;
    return false;
}

// Clicks a day of the month the calendar shows, as a display does: press, events, release.
void clickDay(QCalendarWidget* calendar, int day)
{
    QTableView* view = calendarDays(calendar);
    const QAbstractItemModel* model = view->model();
    // Row 0 of the model holds the weekday names, so the search starts at row 1. Cells are read
    // row by row and the first with the day's number wins: for day 1, the earlier cells of row 1
    // hold the previous month's days above 21.
    for (int row = 1; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex cell = model->index(row, column);
            // The neighbouring months' days are shown too: the month before ends the first row with
            // days after 21, the month after begins the last rows again with 1.
            if (model->data(cell).toString() != QString::number(day))
                continue;
            // The click goes to the centre of the cell's rectangle in the viewport, where the grid
            // takes mouse input.
            testing_support::clickAsADisplay(view->viewport(), view->visualRect(cell).center());
            return;
        }
    // A non-fatal failure, so the calling test goes on to report its own checks as well.
    ADD_FAILURE() << "no day " << day << " in the calendar";
}
} // namespace

// The fixture opens each test on the Players page showing Germany; its helpers read the players
// list through its model.
class PlayersPage : public PagesEditor {
protected:
    void SetUp() override
    {
        PagesEditor::SetUp();
        // A fatal failure in the base set-up leaves no editor to show, so the page is not opened.
        if (HasFatalFailure())
            return;
        showGermanyOnPlayersPage();
    }
    QTableView* list() const { return controls(editor).lstPlayers(); }
    QAbstractItemModel* rows() const { return list()->model(); }
    QString cell(int row, int column) const { return rows()->index(row, column).data().toString(); }
    Qt::Alignment alignment(int row, int column) const
    {
        // The alignment role holds an int; the tests mask it down to its horizontal flags.
        return Qt::Alignment(rows()->index(row, column).data(Qt::TextAlignmentRole).toInt());
    }
    QString heading(int column) const { return rows()->headerData(column, Qt::Horizontal).toString(); }
    // Moving the current index, on column 0, is how these tests choose a player: the page follows
    // the list's current row.
    void selectRow(int row) { list()->setCurrentIndex(rows()->index(row, 0)); }
    // Gives -1 when the list has no current index.
    int currentRow() const { return list()->currentIndex().row(); }
};

TEST_F(PlayersPage, ListsPlayersByPositionSkillAndLastName)
{
    // France and Germany, France first, as PreviousAndNextWrapAround relies on.
    EXPECT_EQ(controls(editor).cboCountries()->count(), 2);
    ASSERT_EQ(rows()->rowCount(), 5);
    // Goalkeeper, defender, then midfielders by falling skill; same skill by last name.
    const QStringList names = { "Manuel Neuer", "Antonio Rudiger", "Toni Kroos", "Jamal Musiala", "Leon Goretzka" };
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(cell(row, 2), names[row]);
    EXPECT_EQ(cell(1, 0), "DF");
    EXPECT_EQ(cell(2, 1), "11");
    EXPECT_EQ(heading(0), "P");
    EXPECT_EQ(heading(1), "SK");
    EXPECT_EQ(heading(2), "Player");
    // Masking drops the vertical flags, so only the skill column's right alignment and the
    // position column's centring are compared.
    EXPECT_EQ(alignment(0, 1) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(alignment(0, 0) & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // Filling the list makes its first row current, and so the first player is the one shown.
    EXPECT_EQ(currentRow(), 0);
    EXPECT_EQ(editor->playersPage().selectedPlayer(), Neuer);
}

TEST_F(PlayersPage, ShowsThePlayerWithoutWritingOrMarking)
{
    selectRow(2);
    EXPECT_EQ(editor->playersPage().selectedPlayer(), Kroos);
    EXPECT_EQ(controls(editor).txtPlayerEdit(0)->text(), "Toni");
    EXPECT_EQ(controls(editor).txtPlayerEdit(1)->text(), "Kroos");
    // Kroos's stored birthday, skill 11 and potential 6 reach the calendar, the sliders and the
    // labels.
    EXPECT_EQ(controls(editor).DateTimePicker1()->selectedDate(), QDate(1990, 1, 4));
    EXPECT_EQ(controls(editor).sliderTalent()->value(), 6);
    EXPECT_EQ(controls(editor).sliderSkill()->value(), 11);
    // The skill slider's maximum is the potential plus 6: 6 gives 12, and Rudiger's 3 gives 9.
    EXPECT_EQ(controls(editor).sliderSkill()->maximum(), 12);
    EXPECT_EQ(controls(editor).lblSkill()->text(), "11");
    EXPECT_EQ(controls(editor).lblTalent()->text(), "6");
    EXPECT_FALSE(controls(editor).imgPlayer()->pixmap().isNull());
    selectRow(1); // Rudiger: potential 3, so skill at most 9
    EXPECT_EQ(controls(editor).sliderSkill()->maximum(), 9);
    EXPECT_EQ(controls(editor).lblTalent()->text(), "3");
    // Only showing a player: the session stays unchanged, the database does not count as just
    // opened, and no row is marked.
    EXPECT_FALSE(session().isChanged);
    EXPECT_FALSE(session().isJustOpenedDatabase);
    EXPECT_EQ(markedRows("tblPlayers"), 0);
}

TEST_F(PlayersPage, PreviousAndNextWrapAround)
{
    // From the first row, Previous wraps to the last, row 4.
    controls(editor).cmdPreviousPlayer()->click();
    EXPECT_EQ(currentRow(), 4);
    EXPECT_EQ(editor->playersPage().selectedPlayer(), Goretzka);
    controls(editor).cmdNextPlayer()->click();
    EXPECT_EQ(currentRow(), 0);
    EXPECT_EQ(controls(editor).txtPlayerEdit(1)->text(), "Neuer");
    // With a single player, Next and Previous both wrap back to row 0.
    controls(editor).cboCountries()->setCurrentIndex(0); // France: one player
    controls(editor).cmdNextPlayer()->click();
    controls(editor).cmdPreviousPlayer()->click();
    EXPECT_EQ(currentRow(), 0);
    EXPECT_EQ(editor->playersPage().selectedPlayer(), Mbappe);
}

TEST_F(PlayersPage, NamesWriteOnReturnOrFocusLossAndMarkTheirRow)
{
    // Typing only sets isChanged; the name is stored on Return. The database gets " Jamie "
    // trimmed to "Jamie", while the list's name cell shows the text as typed.
    showActive(3);
    selectRow(3); // Musiala
    typeInto(controls(editor).txtPlayerEdit(0), " Jamie ");
    EXPECT_TRUE(session().isChanged);
    QTest::keyClick(controls(editor).txtPlayerEdit(0), Qt::Key_Return);
    EXPECT_EQ(value("tblPlayers", "firstName", "ID", Musiala), "Jamie");
    EXPECT_EQ(cell(3, 2), " Jamie  Musiala");
    // Moving the focus to the first-name field writes the last name.
    typeAndLeave(controls(editor).txtPlayerEdit(1), "Musiala-Smith", controls(editor).txtPlayerEdit(0));
    EXPECT_EQ(value("tblPlayers", "lastName", "ID", Musiala), "Musiala-Smith");
    // Two columns written to one player make one marked row, with its mark at 1.
    EXPECT_EQ(changedMark("tblPlayers", "ID", Musiala), 1);
    EXPECT_EQ(markedRows("tblPlayers"), 1);
}

TEST_F(PlayersPage, BirthdaySkillAndPotentialWriteAtOnce)
{
    selectRow(2); // Kroos: skill 11, potential 6
    // The calendar and both sliders write as soon as they change, with no Return or focus loss. A
    // leap day is stored in ISO form.
    controls(editor).DateTimePicker1()->setSelectedDate(QDate(2000, 2, 29));
    EXPECT_EQ(value("tblPlayers", "birthday", "ID", Kroos), "2000-02-29");
    EXPECT_TRUE(session().isChanged);

    controls(editor).sliderSkill()->setValue(7);
    EXPECT_EQ(value("tblPlayers", "skill", "ID", Kroos), "7");
    EXPECT_EQ(controls(editor).lblSkill()->text(), "7");
    EXPECT_EQ(cell(2, 1), "7");

    // Potential 4 gives a skill maximum of 4 + 6 = 10, which still holds the stored 7, so the
    // skill is kept.
    controls(editor).sliderTalent()->setValue(4);
    EXPECT_EQ(value("tblPlayers", "talent", "ID", Kroos), "4");
    EXPECT_EQ(controls(editor).lblTalent()->text(), "4");
    EXPECT_EQ(controls(editor).sliderSkill()->maximum(), 10);
    EXPECT_EQ(markedRows("tblPlayers"), 1);
}

TEST_F(PlayersPage, LoweredPotentialBringsShownAndStoredSkillDownTogether)
{
    selectRow(2); // Kroos: skill 11, potential 6
    // Potential 1 gives a maximum of 7, below the skill of 11. The slider clamps to 7, and the
    // clamped value is also shown, listed and stored.
    controls(editor).sliderTalent()->setValue(1);
    EXPECT_EQ(controls(editor).sliderSkill()->maximum(), 7);
    EXPECT_EQ(controls(editor).sliderSkill()->value(), 7);
    EXPECT_EQ(controls(editor).lblSkill()->text(), "7");
    EXPECT_EQ(cell(2, 1), "7");
    EXPECT_EQ(value("tblPlayers", "skill", "ID", Kroos), "7");
    EXPECT_EQ(value("tblPlayers", "talent", "ID", Kroos), "1");
}

TEST_F(PlayersPage, ShowingAPlayerAlwaysEndsTheLoadingState)
{
    // A player whose row has gone: the page shows nothing, and later edits are not dropped.
    session().gameDB->exec("DELETE FROM tblPlayers WHERE ID = 13");
    // ID 13 is Goretzka, row 4. The list still has his row, but the page finds no player for it.
    // It shows none and disables the name fields, yet it still clears the loading flag.
    session().isJustOpenedDatabase = true;
    selectRow(4);
    EXPECT_FALSE(session().isJustOpenedDatabase);
    EXPECT_FALSE(editor->playersPage().isPlayerShown());
    EXPECT_FALSE(controls(editor).txtPlayerEdit(0)->isEnabled());

    // A failing query: the error reaches the guard, and the flag is still cleared.
    session().gameDB->exec("ALTER TABLE tblPlayers RENAME TO tblPlayersGone");
    session().isJustOpenedDatabase = true;
    EXPECT_THROW(editor->playersPage().lstPlayers_Change(), std::exception);
    EXPECT_FALSE(session().isJustOpenedDatabase);
    // The table gets its name back so that the edit below, and the rest of the fixture, find it.
    session().gameDB->exec("ALTER TABLE tblPlayersGone RENAME TO tblPlayers");

    selectRow(0);
    // Without a stale loading flag, the edit is stored at once.
    controls(editor).sliderSkill()->setValue(3);
    EXPECT_EQ(value("tblPlayers", "skill", "ID", Neuer), "3");
}

TEST_F(PlayersPage, CountryWithoutPlayersOrRegionWithoutCountriesShowsEmptyDisabledFields)
{
    // Choosing a region refills the countries and selects the first, Ghana, which has no players.
    controls(editor).cboRegion(1)->setCurrentIndex(2); // Africa: Ghana (no players), Nigeria
    EXPECT_EQ(controls(editor).cboCountries()->currentText(), "Ghana");
    EXPECT_EQ(rows()->rowCount(), 0);
    EXPECT_FALSE(editor->playersPage().isPlayerShown());
    EXPECT_TRUE(controls(editor).txtPlayerEdit(0)->text().isEmpty());
    EXPECT_FALSE(controls(editor).txtPlayerEdit(0)->isEnabled());
    EXPECT_FALSE(controls(editor).sliderSkill()->isEnabled());
    EXPECT_FALSE(controls(editor).cmdChangePicture()->isEnabled());
    // No edit goes to the player shown before.
    session().isChanged = true;
    editor->playersPage().savePlayer(0);
    editor->playersPage().sliderSkill_ValueChanged();
    editor->playersPage().sliderTalent_ValueChanged();
    editor->playersPage().DateTimePicker1_DateChanged(QDate(2001, 1, 1));
    editor->playersPage().cmdNextPlayer_Action();
    EXPECT_EQ(markedRows("tblPlayers"), 0);

    // With no countries there is no player list, and the fields stay disabled.
    controls(editor).cboRegion(1)->setCurrentIndex(3); // Oceania: no countries
    EXPECT_EQ(controls(editor).cboCountries()->count(), 0);
    EXPECT_EQ(rows()->rowCount(), 0);
    EXPECT_FALSE(controls(editor).txtPlayerEdit(1)->isEnabled());

    controls(editor).cboRegion(1)->setCurrentIndex(2);
    // Osimhen's missing picture leaves the image empty. Potential 1 still sets the label and a
    // skill maximum of 1 + 6 = 7.
    controls(editor).cboCountries()->setCurrentIndex(1); // Nigeria: a player whose picture is missing
    EXPECT_EQ(editor->playersPage().selectedPlayer(), Osimhen);
    EXPECT_TRUE(controls(editor).txtPlayerEdit(0)->isEnabled());
    EXPECT_TRUE(controls(editor).imgPlayer()->pixmap().isNull());
    EXPECT_EQ(controls(editor).lblTalent()->text(), "1") << "a value equal to the slider's start is shown too";
    EXPECT_EQ(controls(editor).sliderSkill()->maximum(), 7);
}

TEST_F(PlayersPage, CaptionsAndPositionNamesInTheDatasetLanguage)
{
    EXPECT_EQ(controls(editor).lblLabelPlayerEdit(5)->text(), "Player Potential");
    // With language 0 the region pop-up is filled again, so Europe and the first country are
    // chosen again, to read the names in German.
    session().intSelectedLanguage = 0; // German dataset
    editor->playersPage().cboRegion_Open(editor->Region);
    controls(editor).cboRegion(1)->setCurrentIndex(1);
    controls(editor).cboCountries()->setCurrentIndex(0);
    EXPECT_EQ(controls(editor).cboCountries()->currentText(), "Deutschland");
    // The first player's position in its German abbreviation.
    EXPECT_EQ(cell(0, 0), "TW");
}

TEST_F(PlayersPage, TabOrderAndACalendarThatShowsWholeDaysAndMonths)
{
    const QList<QWidget*> order = { controls(editor).cboRegion(1), controls(editor).cboCountries(), list(), controls(editor).txtPlayerEdit(0),
        controls(editor).txtPlayerEdit(1), controls(editor).imgPlayer(), controls(editor).cmdChangePicture(), controls(editor).sliderSkill(),
        controls(editor).sliderTalent(), controls(editor).DateTimePicker1(), controls(editor).cmdNextPlayer(), controls(editor).cmdPreviousPlayer() };
    // The page's controls take focus in this order when the Tab key is pressed.
    EXPECT_EQ(tabVisits(order), order);

    // The 140 x 150 calendar: seven whole day columns and the longest English month name.
    showActive(3);
    // September is the longest English month name; processEvents lets the calendar lay out the
    // page before it is measured.
    controls(editor).DateTimePicker1()->setCurrentPage(1986, 9);
    QApplication::processEvents();
    auto* days = controls(editor).DateTimePicker1()->findChild<QTableView*>();
    ASSERT_NE(days, nullptr);
    // The header's length does not exceed the viewport, so all seven day columns fit.
    EXPECT_LE(days->horizontalHeader()->length(), days->viewport()->width());
    // A two-digit day is the widest a day cell must hold; each column must be wider than it.
    const int widest = QFontMetrics(days->font()).horizontalAdvance(QStringLiteral("28"));
    for (int column = 0; column < days->model()->columnCount(); ++column)
        EXPECT_GT(days->columnWidth(column), widest) << "column " << column;
    // The month's tool button is found by the object name the calendar gives it.
    auto* month = controls(editor).DateTimePicker1()->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text(), "September");
    EXPECT_LE(QFontMetrics(month->font()).horizontalAdvance(month->text()), month->width());
}

// A name field of the page by the column it writes.
struct PlayerNameField {
    // Passed to value() as the tblPlayers column read back.
    const char* name; // the column
    // Which of the name fields, txtPlayerEdit(0) or (1), is tested.
    int index;
};

// Runs the name-field test once for each field given by INSTANTIATE_TEST_SUITE_P.
class PlayersPageField : public PlayersPage, public testing::WithParamInterface<PlayerNameField> {};

TEST_P(PlayersPageField, ClickSelectsTheWholeTextPasteIsWrittenAndTheListKeepsItsRow)
{
    showActive(3);
    selectRow(2); // Kroos
    QLineEdit* name = controls(editor).txtPlayerEdit(GetParam().index);
    // Cleared so that only the paste can set it again.
    session().isChanged = false;
    // A click into the field selects all of its text, so the paste replaces the whole name with
    // "Pasted".
    testing_support::clickAsADisplay(name, QPoint(30, 12));
    ASSERT_TRUE(name->hasFocus());
    EXPECT_EQ(name->selectedText(), name->text());
    QApplication::clipboard()->setText("Pasted");
    name->paste();
    EXPECT_TRUE(session().isChanged);
    // Leaving the field writes it.
    leave(name);
    EXPECT_EQ(value("tblPlayers", GetParam().name, "ID", Kroos), "Pasted");

    // A Ctrl-click on the row already selected must not deselect it, and Kroos stays the player
    // shown.
    testing_support::clickAsADisplay(
        list()->viewport(), list()->visualRect(list()->model()->index(2, 2)).center(), Qt::ControlModifier);
    EXPECT_TRUE(list()->selectionModel()->isRowSelected(2, QModelIndex()));
    EXPECT_EQ(editor->playersPage().selectedPlayer(), Kroos);
}

// One case for each name field; each pairs the column name with its field index.
INSTANTIATE_TEST_SUITE_P(Fields, PlayersPageField,
    testing::Values(PlayerNameField { "firstName", 0 }, PlayerNameField { "lastName", 1 }), testing_support::CaseNames());

TEST_F(PlayersPage, AMissingOrInvalidBirthdayMarksNoDayAndAClickStoresTheDayClicked)
{
    showActive(3);
    QCalendarWidget* calendar = controls(editor).DateTimePicker1();
    // The lambda writes the birthday and clears Musiala's mark. Showing Kroos first puts
    // 1990-01-04 in the calendar, so a date kept from him would show in the checks.
    const auto showMusialaBornOn = [&](const char* stored) {
        SQLite::Statement update(*session().gameDB, "UPDATE tblPlayers SET birthday = ?, isChanged = NULL WHERE ID = ?");
        update.bind(1, stored);
        update.bind(2, Musiala);
        update.exec();
        selectRow(2); // Kroos, born 1990-01-04
        selectRow(3); // Musiala
    };
    // An empty value, text that is not a date, and a 30 February that does not exist.
    for (const char* stored : { "", "not a date", "1990-02-30" }) {
        SCOPED_TRACE(stored);
        const QDate since = QDate::currentDate();
        showMusialaBornOn(stored);
        EXPECT_NE(calendar->selectedDate(), QDate(1990, 1, 4));
        EXPECT_FALSE(marksADay(calendar));
        EXPECT_TRUE(showsTheCurrentMonth(calendar, since));
        EXPECT_TRUE(calendar->isEnabled());
        // Browsing marks no day either, in any month: the calendar's first one included.
        calendar->setCurrentPage(1, 1);
        EXPECT_FALSE(marksADay(calendar));
        // Neither showing nor browsing writes the birthday: the stored text is unchanged.
        EXPECT_EQ(value("tblPlayers", "birthday", "ID", Musiala), stored);
    }
    EXPECT_FALSE(session().isChanged);

    // The first click on any day stores it as the birthday and marks it, as every change of the day does.
    const struct {
        const char* name;
        // A year of 0 keeps the month the calendar already shows.
        int year, month; // the month browsed to; 0 for the one shown
        int day;
    } clicks[] = { { "a day of the current month", 0, 0, 15 }, { "the calendar's first day", 1, 1, 1 } };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.name);
        showMusialaBornOn("");
        // The changed state is reset before the click, so the isChanged and Save checks below
        // depend only on the click.
        editor->showChanged(false);
        if (c.year)
            calendar->setCurrentPage(c.year, c.month);
        // The date is built from the page shown before the click: year 1, month 1, day 1 must be
        // stored as "0001-01-01".
        const QDate clicked(calendar->yearShown(), calendar->monthShown(), c.day);
        clickDay(calendar, c.day);
        EXPECT_EQ(value("tblPlayers", "birthday", "ID", Musiala), clicked.toString(Qt::ISODate));
        EXPECT_EQ(changedMark("tblPlayers", "ID", Musiala), 1);
        EXPECT_EQ(calendar->selectedDate(), clicked);
        EXPECT_TRUE(marksADay(calendar));
        EXPECT_TRUE(session().isChanged);
        EXPECT_TRUE(controls(editor).cmdSave()->isEnabled());
    }
}

TEST_F(PlayersPage, TheCalendarsKeysStopAtTheFirstAndLastDatesWhoseStoredFormReadsBack)
{
    showActive(3);
    QCalendarWidget* calendar = controls(editor).DateTimePicker1();
    // The lambda writes Kroos's birthday and shows him again through row 0. Tab focus puts the
    // keyboard on the day grid, which the keys below need. A failed ASSERT there leaves only the
    // lambda.
    const auto showKroosBornOn = [&](const char* birthday) {
        SQLite::Statement update(*session().gameDB, "UPDATE tblPlayers SET birthday = ? WHERE ID = ?");
        update.bind(1, birthday);
        update.bind(2, Kroos);
        update.exec();
        selectRow(0);
        selectRow(2);
        calendar->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), calendarDays(calendar));
    };
    // Each key as the user presses it on the calendar; what is stored reads back as the day shown.
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        EXPECT_EQ(platform::parseSqlDate(value("tblPlayers", "birthday", "ID", Kroos)), calendar->selectedDate())
            << value("tblPlayers", "birthday", "ID", Kroos).toStdString();
    };

    // PageUp moves a month at a time from 15 March. Presses past January end at the first date,
    // 0001-01-01; Ctrl+End and Ctrl+Home then go to that month's last and first days.
    showKroosBornOn("0001-03-15");
    for (int i = 0; i < 4; ++i)
        press(Qt::Key_PageUp);
    EXPECT_EQ(value("tblPlayers", "birthday", "ID", Kroos), "0001-01-01");
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(value("tblPlayers", "birthday", "ID", Kroos), "0001-01-31");
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(value("tblPlayers", "birthday", "ID", Kroos), "0001-01-01");

    // PageDown from 20 November likewise ends at the last date, 9999-12-31; Ctrl+Home then
    // Ctrl+End return to it.
    showKroosBornOn("9999-11-20");
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_PageDown);
    press(Qt::Key_Home, Qt::ControlModifier);
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(value("tblPlayers", "birthday", "ID", Kroos), "9999-12-31");

    // The player shows the birthday stored.
    selectRow(0);
    selectRow(2);
    EXPECT_EQ(calendar->selectedDate(), QDate(9999, 12, 31));
    EXPECT_TRUE(marksADay(calendar));
}

TEST_F(PlayersPage, EveryLoadedSkillAndPotentialIsShownAsStoredAndAPotentialChangeStoresWhatIsShown)
{
    struct Case {
        int skill;
        int talent;
    };
    // Above the potential's bound, at it, below the sliders' ranges and above them.
    const Case cases[] = { { 12, 3 }, { 9, 3 }, { 0, 1 }, { 13, 6 }, { 5, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "skill " << c.skill << ", potential " << c.talent);
        // ID 13 is Goretzka; selecting row 0 and then row 4 makes the page read the new values.
        session().gameDB->exec("UPDATE tblPlayers SET skill = " + std::to_string(c.skill)
            + ", talent = " + std::to_string(c.talent) + " WHERE ID = 13");
        selectRow(0);
        selectRow(4); // Goretzka
        EXPECT_EQ(controls(editor).sliderSkill()->value(), c.skill);
        EXPECT_EQ(controls(editor).lblSkill()->text(), QString::number(c.skill));
        EXPECT_EQ(cell(4, 1), QString::number(c.skill));
        EXPECT_EQ(controls(editor).sliderTalent()->value(), c.talent);
        EXPECT_EQ(controls(editor).lblTalent()->text(), QString::number(c.talent));
        EXPECT_EQ(value("tblPlayers", "skill", "ID", Goretzka), QString::number(c.skill));
        // Showing a value outside the sliders' ranges writes nothing.
        EXPECT_EQ(markedRows("tblPlayers"), 0);

        // The user moves the potential: the pair stored is the pair shown.
        QSlider* potential = controls(editor).sliderTalent();
        // The direction is chosen so the key always moves the potential: right while there is
        // room, else left.
        QTest::keyClick(potential, potential->value() < potential->maximum() ? Qt::Key_Right : Qt::Key_Left);
        EXPECT_NE(potential->value(), c.talent);
        EXPECT_EQ(value("tblPlayers", "talent", "ID", Goretzka), QString::number(potential->value()));
        EXPECT_EQ(value("tblPlayers", "skill", "ID", Goretzka), QString::number(controls(editor).sliderSkill()->value()));
        EXPECT_EQ(controls(editor).lblSkill()->text(), QString::number(controls(editor).sliderSkill()->value()));
        // Whatever the page did with the skill, it stays within the new potential's bound of
        // potential + 6.
        EXPECT_LE(controls(editor).sliderSkill()->value(), potential->value() + 6);
        // The marks are cleared, so the next case starts from zero marked rows.
        session().gameDB->exec("UPDATE tblPlayers SET isChanged = NULL");
    }
}

TEST_F(PlayersPage, APageWithoutAPlayerShowsNoValues)
{
    showActive(3);
    selectRow(2); // Kroos: born 1990-01-04, skill 11, potential 6
    // Read before the page empties, for showsTheCurrentMonth.
    const QDate since = QDate::currentDate();
    controls(editor).cboRegion(1)->setCurrentIndex(2); // Africa: Ghana, without players
    ASSERT_EQ(rows()->rowCount(), 0);
    // With no player the calendar marks no day, shows the current month and is disabled. The
    // sliders are hidden, and their labels and the picture are empty.
    EXPECT_FALSE(marksADay(controls(editor).DateTimePicker1()));
    EXPECT_TRUE(showsTheCurrentMonth(controls(editor).DateTimePicker1(), since));
    EXPECT_FALSE(controls(editor).DateTimePicker1()->isEnabled());
    EXPECT_TRUE(controls(editor).sliderSkill()->isHidden());
    EXPECT_TRUE(controls(editor).sliderTalent()->isHidden());
    EXPECT_TRUE(controls(editor).lblSkill()->text().isEmpty());
    EXPECT_TRUE(controls(editor).lblTalent()->text().isEmpty());
    EXPECT_TRUE(controls(editor).imgPlayer()->pixmap().isNull());

    // Osimhen brings the controls back: skill 7, born 1998-12-29, with his day marked.
    controls(editor).cboCountries()->setCurrentIndex(1); // Nigeria
    EXPECT_FALSE(controls(editor).sliderSkill()->isHidden());
    EXPECT_EQ(controls(editor).sliderSkill()->value(), 7);
    EXPECT_EQ(controls(editor).DateTimePicker1()->selectedDate(), QDate(1998, 12, 29));
    EXPECT_TRUE(marksADay(controls(editor).DateTimePicker1()));
}


TEST_F(PlayersPage, EachChoiceRefillsTheCountryPopUpAndThePlayerListOnce)
{
    // One rowsInserted per filling of the countries and one modelReset per filling of the list, so
    // the counts are how many times each was filled.
    QSignalSpy countriesFilled(controls(editor).cboCountries()->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy playersFilled(rows(), &QAbstractItemModel::modelReset);

    // A new country refills only the player list.
    controls(editor).cboCountries()->setCurrentIndex(0); // Germany to France
    EXPECT_EQ(countriesFilled.count(), 0);
    EXPECT_EQ(playersFilled.count(), 1);

    // A new region refills the countries once. The player list is also refilled once, for the
    // country then selected.
    controls(editor).cboRegion(1)->setCurrentIndex(2); // Europe to Africa: Ghana first
    EXPECT_EQ(countriesFilled.count(), 1);
    EXPECT_EQ(playersFilled.count(), 2);
    EXPECT_EQ(controls(editor).cboCountries()->currentText(), "Ghana");
}
