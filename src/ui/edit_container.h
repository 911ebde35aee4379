// The dataset editor: a tab panel with the Dataset, Regions, Countries and Players pages,
// and the Publish, Save and Exit buttons that end the two open transactions.
#pragma once

#include "core/app_module.h"
#include "ui/ui_support.h"

#include <QWidget>
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

class QCalendarWidget;
class QColorDialog;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPixmap;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QTableWidget;
class UpDownArrows;
class ColorRect;

class editContainer : public QWidget {
    Q_OBJECT
public:
    editContainer();
    ~editContainer() override;

    // ---- Selection state ----
    std::vector<regionClass> Region;
    int64_t intSelectedValue = 0;
    int64_t intSelectedRegion = 0;
    // The Countries page's country list.
    std::vector<countryClass> Country;
    // The Players page's country pop-up keeps its own records, so neither list reads the other's rows.
    std::vector<countryClass> playersCountry;
    std::array<int64_t, 2> intSelectedCountry { 0, 0 };
    int64_t pickedColor = 0;
    int64_t intSelectedPlayer = 0;
    std::vector<playerClass> Player;

    // ---- Controls outside the pages ----
    QTabWidget* tabEdit = nullptr;
    QPushButton* cmdPublish = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdExit = nullptr;
    QColorDialog* ColorPicker1 = nullptr;

    // ---- Dataset page ----
    std::array<QLabel*, 8> lblLabelDatabaseDetails {};
    std::array<QLineEdit*, 3> txtDatabaseDetails {};
    QPlainTextEdit* txtDetails = nullptr;
    std::array<QLabel*, 4> lblDatabaseDetails {};

    // ---- Page headers (Regions, Countries, Players) and region pop-ups (Countries, Players) ----
    std::array<QLabel*, 3> lblHeader {};
    std::array<QComboBox*, 2> cboRegion {};

    // ---- Regions page ----
    QListWidget* lstRegions = nullptr;
    std::array<QLabel*, 5> lblLabelRegionEdit {};
    std::array<QLineEdit*, 5> txtRegionEdit {};
    QPushButton* cmdNextRegion = nullptr;
    QPushButton* cmdPreviousRegion = nullptr;

    // ---- Countries page ----
    std::array<QListWidget*, 1> lstCountries {};
    std::array<QLineEdit*, 3> txtCountryEdit {};
    std::array<QLabel*, 5> lblLabelCountryEdit {};
    QPushButton* cmdPreviousCountry = nullptr;
    QPushButton* cmdNextCountry = nullptr;
    QLabel* imgSqr = nullptr;
    QLabel* imgHex = nullptr;
    UpDownArrows* UpDownArrows1 = nullptr;
    ColorRect* recHome = nullptr;
    QPushButton* butHomeColor = nullptr;
    ColorRect* recAway = nullptr;
    QPushButton* butAwayColor = nullptr;

    // ---- Players page ----
    QComboBox* cboCountries = nullptr;
    QTableWidget* lstPlayers = nullptr;
    std::array<QLineEdit*, 2> txtPlayerEdit {};
    std::array<QLabel*, 6> lblLabelPlayerEdit {};
    QLabel* imgPlayer = nullptr;
    QPushButton* cmdChangePicture = nullptr;
    QSlider* sliderSkill = nullptr;
    QSlider* sliderTalent = nullptr;
    QCalendarWidget* DateTimePicker1 = nullptr;
    QLabel* lblSkill = nullptr;
    QLabel* lblTalent = nullptr;
    QPushButton* cmdNextPlayer = nullptr;
    QPushButton* cmdPreviousPlayer = nullptr;

    // ---- Methods ----
    // Loads the open dataset (intSelectedDataset on gameDB and editorDB): the Dataset page, the
    // language in use, the regions and the first country list; then begins the dataset's two
    // transactions and marks it unchanged. Leaves isJustOpenedDatabase set.
    void loadDataset();
    void fillRegionLSTCBO();
    void showEditRegion();
    void loadCountries(int64_t index);
    void showEditCountry();
    void loadPlayers();
    void showEditPlayer();
    void saveRegion(int64_t index);
    void saveCountry(int64_t index);
    void savePlayer(int64_t index);

    // Marks the dataset changed: isChanged, Publish disabled, Save enabled.
    void markChanged();

    // Embeds the editor in a window at 0, 0 at its own 800 x 600 and runs the open handlers once.
    void embedIn(QWidget* window);
    // Takes the editor out of its window; it is deleted later and not used again.
    void closeContainer();

    // The widget of tab page 0..3, and placing a control on a page by container coordinates
    // (the layout gives every page control in the container's coordinates).
    QWidget* pageWidget(int page) const;
    void placeOnPage(QWidget* control, int page, int left, int top, int width, int height);

    // ---- Handlers of the frame, the Dataset page and the Regions page ----
    void tabEdit_Open();
    void tabEdit_Change();
    void lblLabelDatabaseDetails_Open(int64_t index);
    void txtDatabaseDetails_LostFocus(int64_t index);
    void txtDatabaseDetails_GotFocus(int64_t index);
    bool txtDatabaseDetails_KeyDown(int64_t index, QKeyEvent* key);
    void txtDetails_GotFocus();
    void txtDetails_TextChange();
    void txtDetails_LostFocus();
    void lblHeader_Open(int64_t index);
    void lblLabelRegionEdit_Open(int64_t index);
    void txtRegionEdit_GotFocus(int64_t index);
    void txtRegionEdit_LostFocus(int64_t index);
    bool txtRegionEdit_KeyDown(int64_t index, QKeyEvent* key);
    void cmdNextRegion_Action();
    void cmdNextRegion_Open();
    void cmdPreviousRegion_Action();
    void cmdPreviousRegion_Open();
    void lstRegions_Change();
    void lstRegions_Open();
    void cmdExit_Action();
    void cmdExit_Open();
    void cmdPublish_Action();
    void cmdPublish_Open();
    void cmdSave_Action();
    void cmdSave_Open();

    // ---- Handlers of the Countries and Players pages ----
    void cboRegion_Change(int64_t index);
    void cboRegion_Open(int64_t index);
    void lstCountries_Change(int64_t index);
    void txtCountryEdit_GotFocus(int64_t index);
    void txtCountryEdit_LostFocus(int64_t index);
    bool txtCountryEdit_KeyDown(int64_t index, QKeyEvent* key);
    void lblLabelCountryEdit_Open(int64_t index);
    void cmdPreviousCountry_Action();
    void cmdPreviousCountry_Open();
    void cmdNextCountry_Action();
    void cmdNextCountry_Open();
    void UpDownArrows1_Up();
    void UpDownArrows1_Down();
    void butHomeColor_Action();
    void butHomeColor_Open();
    void butAwayColor_Action();
    void butAwayColor_Open();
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
    void ColorPicker1_ColorSelected(const QColor& color);

    // True while the Countries / Players page shows a country / player that edits may reach.
    bool isCountryShown() const { return countryShown; }
    bool isPlayerShown() const { return playerShown; }

    // The Dataset page's name, description, user name and e-mail address as its fields show them
    // (what publishing sends), in a record that holds nothing else.
    datasetClass datasetTexts() const;
    // Shows the moment of a successful publishing as the dataset's published date.
    void showPublished(const QDateTime& moment);

    // The Dataset page's texts as stored, whole: a field whose limit is shorter than the stored text
    // takes the stored length as its limit, so nothing is cut when it is shown and written back.
    void showDatasetTexts(const QString& name, const QString& userName, const QString& email,
        const QString& description);

    // Character limits of the Dataset page (as in the new-dataset dialog).
    static constexpr std::array<int, 3> datasetFieldLimits { 20, 30, 50 };
    static constexpr int descriptionLimit = 160;
    // QLineEdit's own limit, for fields that have none of their own.
    static constexpr int noFieldLimit = 32767;
    // The Countries page's limits: only the short name has one.
    static constexpr std::array<int, 3> countryFieldLimits { noFieldLimit, 3, noFieldLimit };

    // Sets a field's typing limit so that it never cuts `text`: `limit`, or the text's length when
    // longer. Called before a stored text is shown and after every edit, so typing never lengthens
    // a text past its limit while a longer stored text is shown and written back whole.
    static void limitTyping(QLineEdit* field, int limit, const QString& text);
    // Shows a stored text in a field from its beginning, with limitTyping's limit.
    static void showStoredText(QLineEdit* field, int limit, const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Detaches every control's handlers before the controls are destroyed (see HandlerScope).
    ui::HandlerScope handlerScope { this };

    // Runs the open handlers of every control, once (embedIn, or the first show).
    void runOpenHandlers();
    // Moves the focus out of a text field of the editor, so that its lost-focus handler writes it
    // before Save or Exit acts.
    void commitFocusedField();
    // Where page controls go in the tab panel, from the style, before the panel has been shown.
    QPoint pageOrigin() const;
    // The page origin the controls were placed for; corrected once the panel has its real layout.
    QPoint placedOrigin;
    void correctPagePlacement();

    // ---- Failed reads and writes ----
    enum class Page { Dataset, Regions, Countries, Players };
    // Runs one write of an edit on `page`. A failed write stores nothing: the page shows its stored
    // values again and the error says so. A lost transaction is recovered (recoverLostEdits).
    void storeEdit(Page page, const std::function<void()>& write);
    // Runs one read that a page shows. When it fails, `showNothing` leaves the page without a record
    // (and without a selected row), so no edit can reach a record other than the one on screen.
    void readOrShowNothing(const QString& what, const std::function<void()>& read,
        const std::function<void()>& showNothing);
    // After SQLite dropped a transaction by itself: the pages show what is stored, new transactions
    // are begun where none is open, and the returned message tells the user what was lost.
    QString recoverLostEdits(const std::exception& cause);
    // Recovers when a connection is found outside its transaction (after a dialog that writes).
    void checkTransactions();
    // Commits the edits (Save, Exit answered Yes), recovering a lost transaction.
    void commitEdits(bool beginAgain);
    // Shows the stored values of a page's record and list rows again; never throws.
    void reloadPage(Page page);
    void reloadDatasetPage();
    void reloadRegionsPage();
    void reloadCountriesPage();
    void reloadPlayersPage();
    bool recovering = false;

    // True while a region's texts stand in the Regions page's fields (none on an empty list).
    bool regionShown = false;
    // Empty, disabled fields when there is no region to show.
    void showNoRegion();
    // The description's current limit (at least descriptionLimit, or the stored length).
    int detailsLimit = descriptionLimit;
    bool limitingDetails = false;

    // Builds the frame, the Dataset page and the Regions page (edit_container.cpp).
    void createFramePages();
    // Builds the Countries and Players pages (countries_page.cpp, players_page.cpp).
    void createCountryAndPlayerPages();
    // Runs the open handlers of the Countries and Players pages' controls, once.
    void openCountryAndPlayerPages();

    bool opened = false;

    // ---- Private state of the Countries and Players pages (countries_page.cpp, players_page.cpp) ----
    bool countryShown = false;
    bool playerShown = false;
    void createCountriesPage();
    void createPlayersPage();
    // Empty, disabled fields when there is no country / player to show.
    void showNoCountry();
    void showNoPlayer();
    void setCountryFieldsEnabled(bool enabled);
    void setPlayerFieldsEnabled(bool enabled);
    // Shows, marks and stores the Countries page's new ranking points.
    void changeRankingPoints(int64_t points);
    // Shows `value` on a slider; when it already stands there, its handler still refreshes the labels.
    void showSliderValue(QSlider* slider, int value);
    // Shows the selected player again while the dataset counts as loading, so nothing is written.
    void reshowPlayer();
    // A player without a stored birthday: no day is marked and the calendar shows the current month.
    void showNoBirthday();
    // ---- end of the Countries and Players block ----
};
