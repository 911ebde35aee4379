// The region pop-up and the countries it lists, as the Countries page (in its country list) and the
// Players page (in its country pop-up) both have them.
#pragma once

#include "core/session/records.h"

#include <functional>
#include <variant>
#include <vector>

class QComboBox;
class QListWidget;

namespace editorPages {

class EditorPage;

// cboRegion(member) on its page lists the regions; choosing one lists that region's countries, read
// through the core store, and chooses the first, whose change handler on the page shows it. The
// records behind the country rows are kept here, one per row in row order. The two pages differ in
// where the countries are listed (a list or a pop-up), in what follows when there is no first country
// (noCountry), and in that reading the regions at opening empties only the Countries page's pop-up.
class RegionCountryChooser {
public:
    // Where the countries are listed.
    using CountryRows = std::variant<QListWidget*, QComboBox*>;

    // `regionChange` is the page's cboRegion_Change. `noCountry` is what the page does when there is
    // no first country to choose: a region without countries, or whose countries could not be read.
    RegionCountryChooser(EditorPage& page, std::function<void()> regionChange, std::function<void()> noCountry);

    // Makes the region pop-up cboRegion(member) on the page, its change wired to regionChange.
    QComboBox* makeRegionPopup(int member);
    // The page's control that lists the countries, made after the region pop-up.
    void listCountriesIn(CountryRows rows);

    // cboRegion_Open: the pop-up lists the regions and chooses the first, whose change lists its
    // countries; without regions regionChange runs all the same.
    void openRegionPopup(const std::vector<regionClass>& regions);
    // loadCountries: reads the countries of the region chosen in the pop-up, lists them and chooses
    // the first. A failed read leaves no rows and no region chosen, and the error says so.
    void loadCountries();
    // The pop-up emptied as fillRegionLSTCBO leaves it, until the page opens.
    void emptyRegionPopup();
    // No regions and no countries listed, without a change event.
    void showNoDataset();
    // The regions' and the countries' stored names in their rows again; each may throw.
    void showStoredRegionNames();
    void showStoredCountryNames();

    // The records behind the country rows.
    const std::vector<countryClass>& countries() const { return Country; }

private:
    void fillRegionPopup(const std::vector<regionClass>& regions);
    // Lists Country() in the rows without a change event, no row selected.
    void showCountryRows();
    // Chooses the first country through the rows' change handler, once; or runs noCountry.
    void chooseFirstCountry();

    EditorPage& page;
    std::function<void()> regionChange;
    std::function<void()> noCountry;
    QComboBox* cboRegion = nullptr;
    CountryRows countryRows;
    // The regions behind the pop-up's rows.
    std::vector<regionClass> popupRegions;
    std::vector<countryClass> Country;
};

} // namespace editorPages
