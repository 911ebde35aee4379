#include "players_page.h"

#include "core/session/language_module.h"
#include "core/storage/pages_store.h"
#include "core/session/platform.h"
#include "ui/shared/captions.h"
#include "ui/shared/control_events.h"
#include "ui/shared/fonts_colors.h"
#include "ui/shared/guarded.h"
#include "ui/pages/page_controls.h"
#include "ui/pages/player_rows.h"
#include "ui/pages/player_slider.h"
#include "ui/dialogs/select_picture_window.h"
#include "ui/shared/text_limits.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <optional>

using appModule::session;
using pages::inRange;

namespace editorPages {

namespace {
constexpr int skillRange[2] = { 1, 12 };
constexpr int talentRange[2] = { 1, 6 };

PlayerSlider* makeSlider(QWidget* parent, const int (&range)[2])
{
    auto* slider = new PlayerSlider(Qt::Horizontal, parent);
    slider->setRange(range[0], range[1]);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(1);
    // The value is reported when the thumb is released, not while it is dragged.
    slider->setTracking(false);
    return slider;
}

QLabel* makeValueLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(ui::designFont(16, true));
    label->setAlignment(Qt::AlignCenter);
    ui::setTextColor(label, Qt::black);
    return label;
}
} // namespace

PlayersPage::PlayersPage(EditorFrame& frame)
    : EditorPage(frame)
    , countryChooser(
          *this, [this] { cboRegion_Change(); }, [this] { cboCountries_Change(); })
{
}

void PlayersPage::makeControls()
{
    QComboBox* cboRegion = countryChooser.makeRegionPopup(1);
    cboCountries = new QComboBox(this);
    cboCountries->setFont(ui::designFont(12));
    place(cboCountries, "cboCountries", -1, 40, 127, 200, 22);
    countryChooser.listCountriesIn(cboCountries);

    lblHeader = place(makeLabel(18, true, Qt::black), "lblHeader", 2, 40, 160, 200, 30);

    lstPlayers = new QTableView(this);
    playerRows = new PlayerRows(lstPlayers);
    lstPlayers->setModel(playerRows);
    lstPlayers->setFont(ui::designFont(14));
    lstPlayers->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstPlayers->setSelectionMode(QAbstractItemView::SingleSelection);
    lstPlayers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstPlayers->setTabKeyNavigation(false);
    lstPlayers->setDragEnabled(false);
    lstPlayers->setShowGrid(false);
    lstPlayers->setWordWrap(false);
    lstPlayers->verticalHeader()->hide();
    lstPlayers->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lstPlayers->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    place(lstPlayers, "lstPlayers", -1, 40, 190, 300, 330);
    keepRowSelected(lstPlayers);
    // Column widths 12 %, 12 % and the rest of the list's width.
    QHeaderView* header = lstPlayers->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setStretchLastSection(true);
    lstPlayers->setColumnWidth(0, 300 * 12 / 100);
    lstPlayers->setColumnWidth(1, 300 * 12 / 100);

    const int captionPlaces[6][4] = {
        { 365, 100, 390, 20 },
        { 365, 160, 390, 20 },
        { 365, 220, 180, 20 },
        { 580, 220, 180, 20 },
        { 365, 405, 180, 20 },
        { 580, 405, 180, 20 },
    };
    for (size_t i = 0; i < lblLabelPlayerEdit.size(); ++i) {
        const int* p = captionPlaces[i];
        lblLabelPlayerEdit[i] = place(makeLabel(12, false, captionColor()), "lblLabelPlayerEdit", static_cast<int>(i),
            p[0], p[1], p[2], p[3]);
    }

    for (size_t i = 0; i < txtPlayerEdit.size(); ++i) {
        auto* field = ui::singleLine(new QLineEdit(this));
        field->setFont(ui::designFont(16, true));
        field->setAttribute(Qt::WA_MacShowFocusRect, false);
        txtPlayerEdit[i] = place(field, "txtPlayerEdit", static_cast<int>(i), 365, i == 0 ? 120 : 180, 395, 28);
    }
    wireFieldSet(txtPlayerEdit, &PlayersPage::txtPlayerEdit_GotFocus, &PlayersPage::txtPlayerEdit_LostFocus,
        &PlayersPage::txtPlayerEdit_KeyDown);

    DateTimePicker1 = new QCalendarWidget(this);
    DateTimePicker1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    DateTimePicker1->setGridVisible(false);
    // Only dates whose stored text reads back: Qt's calendar goes on into years before 1, stored with a
    // minus sign that no reader takes for a date.
    DateTimePicker1->setDateRange(platform::firstStorableDate(), platform::lastStorableDate());
    // A calendar of 140 x 150 shows whole day numbers only with a small font and one-letter day names.
    DateTimePicker1->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    DateTimePicker1->setFont(ui::designFont(11));
    calendarDays = DateTimePicker1->findChild<QTableView*>();
    if (calendarDays) {
        calendarDays->horizontalHeader()->setMinimumSectionSize(0);
        calendarDays->verticalHeader()->setMinimumSectionSize(0);
        markedDays = calendarDays->palette();
        unmarkedDays = markedDays;
        for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
            unmarkedDays.setColor(group, QPalette::Highlight, unmarkedDays.color(group, QPalette::Base));
            unmarkedDays.setColor(group, QPalette::HighlightedText, unmarkedDays.color(group, QPalette::Text));
        }
    }
    // A smaller month and year and narrower arrows leave the longest month names room between them.
    if (auto* bar = DateTimePicker1->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"))) {
        bar->setFont(ui::designFont(10));
        for (auto* button : bar->findChildren<QToolButton*>())
            if (!button->icon().isNull()) {
                button->setIconSize(QSize(12, 12));
                button->setFixedWidth(14);
            }
    }
    place(DateTimePicker1, "DateTimePicker1", -1, 365, 240, 140, 150);

    imgPlayer = new QLabel(this);
    imgPlayer->setAlignment(Qt::AlignCenter);
    imgPlayer->setFocusPolicy(Qt::TabFocus);
    place(imgPlayer, "imgPlayer", -1, 620, 252, 100, 100);
    cmdChangePicture = place(new QPushButton(this), "cmdChangePicture", -1, 580, 357, 180, 30);

    sliderSkill = place(makeSlider(this, skillRange), "sliderSkill", -1, 365, 425, 140, 35);
    lblSkill = place(makeValueLabel(this), "lblSkill", -1, 515, 425, 30, 35);
    sliderTalent = place(makeSlider(this, talentRange), "sliderTalent", -1, 580, 425, 140, 35);
    lblTalent = place(makeValueLabel(this), "lblTalent", -1, 730, 425, 30, 35);

    cmdPreviousPlayer = place(new QPushButton(this), "cmdPreviousPlayer", -1, 352, 490, 200, 30);
    cmdNextPlayer = place(new QPushButton(this), "cmdNextPlayer", -1, 560, 490, 200, 30);
    for (QPushButton* button : { cmdChangePicture, cmdPreviousPlayer, cmdNextPlayer })
        ui::pressOnReturn(button);

    setTabOrder(cboRegion, cboCountries);
    setTabOrder(cboCountries, lstPlayers);
    setTabOrder(lstPlayers, txtPlayerEdit[0]);
    setTabOrder(txtPlayerEdit[0], txtPlayerEdit[1]);
    setTabOrder(txtPlayerEdit[1], imgPlayer);
    setTabOrder(imgPlayer, cmdChangePicture);
    setTabOrder(cmdChangePicture, sliderSkill);
    setTabOrder(sliderSkill, sliderTalent);
    setTabOrder(sliderTalent, DateTimePicker1);
    setTabOrder(DateTimePicker1, cmdNextPlayer);
    setTabOrder(cmdNextPlayer, cmdPreviousPlayer);

    connect(cboCountries, &QComboBox::currentIndexChanged, this, ui::guarded([this](int) { cboCountries_Change(); }));
    connect(lstPlayers->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        ui::guarded([this](const QModelIndex&, const QModelIndex&) { lstPlayers_Change(); }));
    connect(DateTimePicker1, &QCalendarWidget::selectionChanged, this,
        ui::guarded([this] { DateTimePicker1_DateChanged(DateTimePicker1->selectedDate()); }));
    connect(DateTimePicker1, &QCalendarWidget::clicked, this,
        ui::guarded([this](QDate day) { DateTimePicker1_Clicked(day); }));
    connect(sliderSkill, &QSlider::valueChanged, this, ui::guarded([this](int) { sliderSkill_ValueChanged(); }));
    connect(sliderTalent, &QSlider::valueChanged, this, ui::guarded([this](int) { sliderTalent_ValueChanged(); }));
    connect(cmdChangePicture, &QPushButton::clicked, this, ui::guarded([this](bool) { cmdChangePicture_Action(); }));
    connect(cmdPreviousPlayer, &QPushButton::clicked, this, ui::guarded([this](bool) { cmdPreviousPlayer_Action(); }));
    connect(cmdNextPlayer, &QPushButton::clicked, this, ui::guarded([this](bool) { cmdNextPlayer_Action(); }));
}

void PlayersPage::runOpenHandlers(const std::vector<regionClass>& regions)
{
    lblHeader_Open();
    for (size_t i = 0; i < lblLabelPlayerEdit.size(); ++i)
        lblLabelPlayerEdit_Open(static_cast<int64_t>(i));
    cmdChangePicture_Open();
    cmdPreviousPlayer_Open();
    cmdNextPlayer_Open();
    lstPlayers_Open();
    cboRegion_Open(regions);
}

void PlayersPage::showNoDataset()
{
    countryChooser.showNoDataset();
    listNoPlayers();
    // The sliders as built: their values and ranges follow each player shown.
    for (const auto& [slider, range] :
        { std::pair { sliderSkill, skillRange }, std::pair { sliderTalent, talentRange } }) {
        const QSignalBlocker quiet(slider);
        slider->setRange(range[0], range[1]);
        slider->setValue(range[0]);
    }
    intSelectedCountry = 0;
    intSelectedPlayer = 0;
}

void PlayersPage::lblHeader_Open()
{
    showHeader(lblHeader, 2);
}

// ---- Choosing a region, a country and a player ----

void PlayersPage::cboRegion_Open(const std::vector<regionClass>& regions)
{
    countryChooser.openRegionPopup(regions);
}

void PlayersPage::cboRegion_Change()
{
    loadCountries();
}

void PlayersPage::loadCountries()
{
    countryChooser.loadCountries();
}

void PlayersPage::cboCountries_Change()
{
    const std::vector<countryClass>& Country = countryChooser.countries();
    const int row = cboCountries->currentIndex();
    if (inRange(row, Country.size())) {
        intSelectedCountry = Country[static_cast<size_t>(row)].countryID;
        loadPlayers();
        return;
    }
    // A region without countries: no players to list or edit.
    listNoPlayers();
}

void PlayersPage::listNoPlayers()
{
    Player.clear();
    {
        const QSignalBlocker quiet(lstPlayers->selectionModel());
        playerRows->show(Player);
    }
    showNoPlayer();
}

int PlayersPage::currentPlayerRow() const
{
    return lstPlayers->currentIndex().row();
}

void PlayersPage::loadPlayers()
{
    // The rows are read first, so the list is refilled once per country choice.
    Player.clear();
    readOrShowNothing(
        QStringLiteral("list of players"),
        [&] {
            Player = pages::playersOfCountry(session().openGameDB(), session().selectedLanguageCode(),
                intSelectedCountry);
        },
        [this] {
            {
                const QSignalBlocker quiet(cboCountries);
                cboCountries->setCurrentIndex(-1);
            }
            listNoPlayers();
        });
    {
        const QSignalBlocker quiet(lstPlayers->selectionModel());
        playerRows->show(Player);
        lstPlayers->setCurrentIndex(QModelIndex());
    }
    if (Player.empty())
        showNoPlayer();
    else
        lstPlayers->setCurrentIndex(playerRows->index(0, 0));
}

void PlayersPage::lstPlayers_Open()
{
    lstPlayers->setSortingEnabled(false);
    playerRows->setHeadings(
        { languageModule::localText_Pos(), languageModule::localText_Sk(), languageModule::localText_PlayerName() });
}

void PlayersPage::lstPlayers_Change()
{
    // Every way out of showing a player ends the loading state, failures included,
    // so no later edit is dropped.
    struct EndLoading {
        ~EndLoading() { session().isJustOpenedDatabase = false; }
    } endLoading;

    const int row = currentPlayerRow();
    if (inRange(row, Player.size())) {
        intSelectedPlayer = Player[static_cast<size_t>(row)].playerID;
    } else if (row >= 0 || Player.empty()) {
        showNoPlayer();
        return;
    }
    session().isJustOpenedDatabase = true;
    showEditPlayer();
}

void PlayersPage::showSliderValue(QSlider* slider, int value)
{
    if (slider->value() != value) {
        slider->setValue(value);
        return;
    }
    // The slider reports no change, yet its labels must follow the player shown.
    if (slider == sliderTalent)
        sliderTalent_ValueChanged();
    else
        sliderSkill_ValueChanged();
}

void PlayersPage::reshowPlayer()
{
    const struct EndLoading {
        ~EndLoading() { session().isJustOpenedDatabase = false; }
    } endLoading;
    session().isJustOpenedDatabase = true;
    showEditPlayer();
}

void PlayersPage::showEditPlayer()
{
    std::optional<pages::PlayerValues> values;
    readOrShowNothing(
        QStringLiteral("player"), [&] { values = pages::playerValues(session().openGameDB(), intSelectedPlayer); },
        [this] {
            const QSignalBlocker quiet(lstPlayers->selectionModel());
            lstPlayers->setCurrentIndex(QModelIndex());
            lstPlayers->clearSelection();
            showNoPlayer();
        });
    if (!values) {
        showNoPlayer();
        return;
    }
    playerShown = true;
    setPlayerFieldsEnabled(true);
    try {
        for (size_t i = 0; i < txtPlayerEdit.size(); ++i)
            showStoredText(txtPlayerEdit[i], i == 0 ? values->firstName : values->lastName);
        const QDate birthday = platform::parseSqlDate(values->birthday);
        // Never another player's date: a missing or invalid birthday marks no day.
        if (birthday.isValid()) {
            DateTimePicker1->setSelectedDate(birthday);
            showBirthdayMarked(true);
        } else {
            showNoBirthday();
        }
        showPicture(imgPlayer, resourcePicture(values->picture));
        // The pair is shown as stored, also outside the usual bounds (a skill above potential + 6),
        // so the sliders, labels and list show what the file holds. The potential goes first: it sets
        // the skill's upper bound before the skill is shown.
        const int talent = static_cast<int>(values->talent);
        const int skill = static_cast<int>(values->skill);
        sliderTalent->setRange(std::min(talentRange[0], talent), std::max(talentRange[1], talent));
        showSliderValue(sliderTalent, talent);
        sliderSkill->setMinimum(std::min(skillRange[0], skill));
        sliderSkill->setMaximum(std::max(sliderSkill->maximum(), skill));
        showSliderValue(sliderSkill, skill);
    } catch (const std::exception&) {
        // A value that cannot be shown is left out without a message.
    }
}

void PlayersPage::showNoBirthday()
{
    // The selection rests on the calendar's first day, unmarked, and the calendar shows the current
    // month; the day the user clicks is stored, that first day too.
    showBirthdayMarked(false);
    DateTimePicker1->setSelectedDate(DateTimePicker1->minimumDate());
    const QDate today = QDate::currentDate();
    DateTimePicker1->setCurrentPage(today.year(), today.month());
}

void PlayersPage::showBirthdayMarked(bool marked)
{
    birthdayMarked = marked;
    if (calendarDays)
        calendarDays->setPalette(marked ? markedDays : unmarkedDays);
}

void PlayersPage::showNoPlayer()
{
    // Cleared first, so a focus loss caused by disabling a field writes nothing.
    playerShown = false;
    for (QLineEdit* field : txtPlayerEdit)
        field->clear();
    imgPlayer->clear();
    lblSkill->clear();
    lblTalent->clear();
    showNoBirthday();
    setPlayerFieldsEnabled(false);
}

void PlayersPage::setPlayerFieldsEnabled(bool enabled)
{
    for (QLineEdit* field : txtPlayerEdit)
        setControlEnabled(field, enabled);
    for (QWidget* control : std::initializer_list<QWidget*> { DateTimePicker1, cmdChangePicture, sliderSkill,
             sliderTalent, cmdPreviousPlayer, cmdNextPlayer })
        setControlEnabled(control, enabled);
    // A slider always points at a value: without a player there is none to show.
    sliderSkill->setVisible(enabled);
    sliderTalent->setVisible(enabled);
}

void PlayersPage::showStoredValues()
{
    readEach({
        [this] { countryChooser.showStoredRegionNames(); },
        [this] { countryChooser.showStoredCountryNames(); },
        // Names and skills of the list as stored.
        [this] {
            const std::vector<playerClass> stored = pages::playersOfCountry(session().openGameDB(),
                session().selectedLanguageCode(), intSelectedCountry);
            for (int row = 0; row < playerRows->rowCount() && inRange(row, Player.size()); ++row)
                for (const playerClass& player : stored)
                    if (player.playerID == Player[static_cast<size_t>(row)].playerID) {
                        playerRows->setCell(row, PlayerRows::skillColumn, shownNumber(static_cast<int>(player.skill)));
                        playerRows->setCell(row, PlayerRows::nameColumn, player.fullName);
                    }
        },
        [this] {
            if (playerShown)
                reshowPlayer();
        },
    });
}

// ---- Names ----

void PlayersPage::savePlayer(int64_t index)
{
    if (!session().isChanged || (index != 0 && index != 1))
        return;
    if (!playerShown)
        return;
    const int row = currentPlayerRow();
    if (inRange(row, Player.size()) && Player[static_cast<size_t>(row)].playerID == intSelectedPlayer)
        playerRows->setCell(row, PlayerRows::nameColumn,
            txtPlayerEdit[0]->text() + QLatin1Char(' ') + txtPlayerEdit[1]->text());
    if (session().isJustOpenedDatabase)
        return;
    const QString stored = txtPlayerEdit[index]->text().trimmed();
    storeEdit([&] {
        pages::writePlayerText(pages::gameForEdit(session()),
            index == 0 ? pages::PlayerTextColumn::firstName : pages::PlayerTextColumn::lastName, intSelectedPlayer,
            stored);
    });
}

void PlayersPage::txtPlayerEdit_GotFocus(int64_t index)
{
    selectFieldOnFocus(txtPlayerEdit, index);
}

void PlayersPage::txtPlayerEdit_LostFocus(int64_t index)
{
    savePlayer(index);
}

bool PlayersPage::txtPlayerEdit_KeyDown(int64_t index, QKeyEvent* key)
{
    return writeOnReturn(key, [&] { savePlayer(index); });
}

void PlayersPage::lblLabelPlayerEdit_Open(int64_t index)
{
    static constexpr localText captions[6] = { &languageModule::localText_firstName,
        &languageModule::localText_lastName, &languageModule::localText_birthday,
        &languageModule::localText_PlayerPicture, &languageModule::localText_PlayerSkill,
        &languageModule::localText_PlayerPotential };
    setCaption(lblLabelPlayerEdit, captions, index);
}

// ---- Birthday, skill and potential ----

void PlayersPage::sliderSkill_ValueChanged()
{
    const int skill = sliderSkill->value();
    lblSkill->setText(shownNumber(skill));
    const int row = currentPlayerRow();
    if (inRange(row, Player.size()) && Player[static_cast<size_t>(row)].playerID == intSelectedPlayer)
        playerRows->setCell(row, PlayerRows::skillColumn, shownNumber(skill));
    if (session().isJustOpenedDatabase || !playerShown)
        return;
    storeSliderValue([&] {
        pages::writePlayerNumber(pages::gameForEdit(session()), pages::PlayerNumberColumn::skill, intSelectedPlayer,
            skill);
    });
    markChanged();
}

void PlayersPage::storeSliderValue(const std::function<void()>& write)
{
    try {
        storeEdit(write);
    } catch (...) {
        // The stored values are back on the sliders; the message about to show takes the release of
        // the press that made the change (on this slider, or on the potential that lowered the skill).
        sliderSkill->endPress();
        sliderTalent->endPress();
        throw;
    }
}

void PlayersPage::sliderTalent_ValueChanged()
{
    const int talent = sliderTalent->value();
    // Lowering the bound below the skill brings the skill down with it; the slider reports that
    // change, so the lowered skill is shown and stored alike.
    sliderSkill->setMaximum(talent + 6);
    // A refused write of the lowered skill has shown the stored player again, potential included,
    // and said so: nothing of this change is left to write.
    if (sliderTalent->value() != talent)
        return;
    lblSkill->setText(shownNumber(sliderSkill->value()));
    lblTalent->setText(shownNumber(sliderTalent->value()));
    if (session().isJustOpenedDatabase || !playerShown)
        return;
    storeSliderValue([&] {
        pages::writePlayerNumber(pages::gameForEdit(session()), pages::PlayerNumberColumn::talent, intSelectedPlayer,
            talent);
    });
    markChanged();
}

void PlayersPage::DateTimePicker1_DateChanged(const QDate&)
{
    if (session().isJustOpenedDatabase || !playerShown)
        return;
    // The day chosen is the birthday now; a refused write shows the stored one again.
    showBirthdayMarked(true);
    markChanged();
    const QString birthday = platform::sqlDate(DateTimePicker1->selectedDate());
    storeEdit([&] {
        pages::writePlayerText(pages::gameForEdit(session()), pages::PlayerTextColumn::birthday, intSelectedPlayer,
            birthday);
    });
}

void PlayersPage::DateTimePicker1_Clicked(const QDate& day)
{
    // A click that moved the selection has been handled as a change already and marked the day.
    if (!birthdayMarked && day == DateTimePicker1->selectedDate())
        DateTimePicker1_DateChanged(day);
}

// ---- Picture, previous and next ----

void PlayersPage::cmdChangePicture_Action()
{
    // The picker belongs to the start menu window and is modal within it; its OK comes back to
    // playerPictureChosen.
    selectPictureWindow* picker = windows::selectPictureWindow();
    picker->pictureChosen = [this](const QString& name, const QPixmap& picture) { playerPictureChosen(name, picture); };
    picker->exec();
}

void PlayersPage::playerPictureChosen(const QString& name, const QPixmap& picture)
{
    showPicture(imgPlayer, picture);
    // Only a player the page shows gets the picture; the dataset counts as changed regardless. A
    // refused write shows the stored picture again and keeps the picker open.
    if (!session().isJustOpenedDatabase && playerShown)
        storeEdit([&] {
            pages::writePlayerText(pages::gameForEdit(session()), pages::PlayerTextColumn::picture, intSelectedPlayer,
                name);
        });
    markChanged();
}

void PlayersPage::cmdChangePicture_Open()
{
    cmdChangePicture->setText(languageModule::localText_changePicture());
}

void PlayersPage::cmdPreviousPlayer_Action()
{
    const int rows = playerRows->rowCount();
    if (rows > 0)
        lstPlayers->setCurrentIndex(playerRows->index(pages::previousRow(currentPlayerRow(), rows), 0));
}

void PlayersPage::cmdPreviousPlayer_Open()
{
    cmdPreviousPlayer->setText(QStringLiteral("< ") + languageModule::localText_previousPlayer());
}

void PlayersPage::cmdNextPlayer_Action()
{
    const int rows = playerRows->rowCount();
    if (rows > 0)
        lstPlayers->setCurrentIndex(playerRows->index(pages::nextRow(currentPlayerRow(), rows), 0));
}

void PlayersPage::cmdNextPlayer_Open()
{
    cmdNextPlayer->setText(languageModule::localText_nextPlayer() + QStringLiteral("  >"));
}

} // namespace editorPages
