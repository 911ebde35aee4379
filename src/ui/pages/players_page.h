// The Players page: region and country pop-ups, player list, names, birthday, picture, skill and
// potential.
#pragma once

#include "core/session/app_module.h"
#include "ui/pages/editor_page.h"
#include "ui/pages/region_country_chooser.h"

#include <QPalette>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QCalendarWidget;
class QComboBox;
class QDate;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPixmap;
class QPushButton;
class QSlider;
class QTableView;

namespace editorPages {

class PlayerRows;
class PlayerSlider;

class PlayersPage : public EditorPage {
    Q_OBJECT
public:
    explicit PlayersPage(EditorFrame& frame);

    // ---- What the editor uses ----
    // The page's open handlers: the captions and the list's headings, and the region pop-up filled
    // from `regions`, which lists the first region's countries, their first country's players, and
    // shows the first player.
    void runOpenHandlers(const std::vector<regionClass>& regions);
    void showNoDataset() override;

    // The records behind the player list's rows, the country and player shown, and whether edits may
    // reach the player.
    const std::vector<playerClass>& players() const { return Player; }
    int64_t selectedCountry() const { return intSelectedCountry; }
    int64_t selectedPlayer() const { return intSelectedPlayer; }
    bool isPlayerShown() const { return playerShown; }

    // ---- Methods and handlers of the page's controls ----
    // loadCountries(1): the countries of the region chosen in the pop-up, the first one's players listed.
    void loadCountries();
    void loadPlayers();
    void showEditPlayer();
    void savePlayer(int64_t index);
    void lblHeader_Open();
    void cboRegion_Open(const std::vector<regionClass>& regions);
    void cboRegion_Change();
    void cboCountries_Change();
    void lstPlayers_Change();
    void lstPlayers_Open();
    void txtPlayerEdit_GotFocus(int64_t index);
    void txtPlayerEdit_LostFocus(int64_t index);
    bool txtPlayerEdit_KeyDown(int64_t index, QKeyEvent* key);
    void lblLabelPlayerEdit_Open(int64_t index);
    void cmdChangePicture_Action();
    // The picker's OK: shows the picture, stores it for the player shown (not while loading) and
    // marks the dataset changed. A refused write throws before anything is marked.
    void playerPictureChosen(const QString& name, const QPixmap& picture);
    void cmdChangePicture_Open();
    void sliderSkill_ValueChanged();
    void sliderTalent_ValueChanged();
    void DateTimePicker1_DateChanged(const QDate& date);
    void cmdNextPlayer_Action();
    void cmdNextPlayer_Open();
    void cmdPreviousPlayer_Action();
    void cmdPreviousPlayer_Open();

protected:
    void makeControls() override;
    void showStoredValues() override;

private:
    // Empty, disabled fields when there is no player to show.
    void showNoPlayer();
    void setPlayerFieldsEnabled(bool enabled);
    // Shows `value` on a slider; when it already stands there, its handler still refreshes the labels.
    void showSliderValue(QSlider* slider, int value);
    // Shows the selected player again while the dataset counts as loading, so nothing is written.
    void reshowPlayer();
    // Stores a slider's value; when the write is refused the sliders stop acting on the press that
    // made the change before the message shows.
    void storeSliderValue(const std::function<void()>& write);
    // A player without a stored birthday: no day is marked and the calendar shows the current month.
    void showNoBirthday();
    // Whether the calendar shows its selected day as the birthday. Qt's calendar always has a selected
    // day; without a birthday it rests on one that is drawn as any other day.
    void showBirthdayMarked(bool marked);
    // A click on a day of the calendar: the first click on the unmarked day it rests on changes no
    // date, so Qt reports no change, and is the user choosing that day all the same.
    void DateTimePicker1_Clicked(const QDate& day);
    // No players listed (a country without players, or none chosen).
    void listNoPlayers();
    // The row of the list that is current, or -1.
    int currentPlayerRow() const;

    // cboRegion(1), member 1 of the editor's region pop-ups, and the countries it lists in cboCountries.
    RegionCountryChooser countryChooser;
    QComboBox* cboCountries = nullptr;
    QLabel* lblHeader = nullptr; // member 2 of the editor's page headers
    QTableView* lstPlayers = nullptr;
    // The list's rows as shown: position, skill and name of each player in Player().
    PlayerRows* playerRows = nullptr;
    std::array<QLineEdit*, 2> txtPlayerEdit {};
    std::array<QLabel*, 6> lblLabelPlayerEdit {};
    QLabel* imgPlayer = nullptr;
    QPushButton* cmdChangePicture = nullptr;
    PlayerSlider* sliderSkill = nullptr;
    PlayerSlider* sliderTalent = nullptr;
    QCalendarWidget* DateTimePicker1 = nullptr;
    // The calendar's day grid, and its colours with the selected day marked and unmarked.
    QTableView* calendarDays = nullptr;
    QPalette markedDays;
    QPalette unmarkedDays;
    bool birthdayMarked = false;
    QLabel* lblSkill = nullptr;
    QLabel* lblTalent = nullptr;
    QPushButton* cmdNextPlayer = nullptr;
    QPushButton* cmdPreviousPlayer = nullptr;

    int64_t intSelectedCountry = 0;
    int64_t intSelectedPlayer = 0;
    std::vector<playerClass> Player;
    bool playerShown = false;
};

} // namespace editorPages
