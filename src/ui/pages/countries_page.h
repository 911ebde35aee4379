// The Countries page: region pop-up, country list, names, ranking points, team colours and flags.
#pragma once

#include "core/session/app_module.h"
#include "ui/pages/editor_page.h"
#include "ui/pages/region_country_chooser.h"

#include <array>
#include <cstdint>
#include <vector>

class ColorRect;
class QColor;
class QColorDialog;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class UpDownArrows;

namespace editorPages {

class CountriesPage : public EditorPage {
    Q_OBJECT
public:
    explicit CountriesPage(EditorFrame& frame);

    // ---- What the editor uses ----
    // The region pop-up is emptied until the page opens (fillRegionLSTCBO).
    void emptyRegionPopup();
    // The page's open handlers: the captions, and the region pop-up filled from `regions`, which
    // lists the first region's countries and shows the first.
    void runOpenHandlers(const std::vector<regionClass>& regions);
    void showNoDataset() override;

    // The records behind the country list's rows, the country shown, and whether edits may reach it.
    const std::vector<countryClass>& countries() const { return countryChooser.countries(); }
    int64_t selectedCountry() const { return intSelectedCountry; }
    bool isCountryShown() const { return countryShown; }

    // The Countries page's limits: only the short name has one.
    static constexpr std::array<int, 3> countryFieldLimits { noFieldLimit, 3, noFieldLimit };

    // ---- Methods and handlers of the page's controls ----
    // loadCountries(0): the countries of the region chosen in the pop-up, the first one shown.
    void loadCountries();
    void showEditCountry();
    void saveCountry(int64_t index);
    void lblHeader_Open();
    void cboRegion_Open(const std::vector<regionClass>& regions);
    void cboRegion_Change();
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
    void ColorPicker1_ColorSelected(const QColor& color);

protected:
    void makeControls() override;
    void showStoredValues() override;

private:
    // Empty, disabled fields when there is no country to show.
    void showNoCountry();
    void setCountryFieldsEnabled(bool enabled);
    // Shows, marks and stores the new ranking points.
    void changeRankingPoints(int64_t points);

    // cboRegion(0), member 0 of the editor's region pop-ups, and the countries it lists in lstCountries(0).
    RegionCountryChooser countryChooser;
    QLabel* lblHeader = nullptr; // member 1 of the editor's page headers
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
    QColorDialog* ColorPicker1 = nullptr;

    int64_t intSelectedCountry = 0;
    // Which team colour the colour picker edits: 0 home, 1 away.
    int64_t pickedColor = 0;
    bool countryShown = false;
};

} // namespace editorPages
