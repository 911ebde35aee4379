/*
 * Implements the region pop-up and country rows shared by two pages. makeRegionPopup puts the
 * pop-up on the page and wires it to the page's regionChange. loadCountries reads the chosen
 * region's countries through the core store into Country, fills the rows without change signals,
 * and then chooses the first. The rows are either a QListWidget or a QComboBox, held in a variant
 * and reached through std::visit, so each filling and selecting step serves both. makeRegionPopup
 * and listCountriesIn must run before the other methods, since those use cboRegion and
 * countryRows.
 */
#include "region_country_chooser.h"

#include "core/session/app_module.h"
#include "core/storage/editor_store.h"
#include "core/storage/pages_store.h"
#include "ui/pages/editor_page.h"
#include "ui/shared/fonts_colors.h"
#include "ui/shared/guarded.h"
#include "ui/pages/stored_names.h"

#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>
#include <utility>

using appModule::session;

namespace editorPages {

namespace {
// These overloads let the templated callers select a row in either kind of control through one
// name; row -1 clears the selection in both.
void selectRow(QComboBox* popup, int row)
{
    popup->setCurrentIndex(row);
}
void selectRow(QListWidget* list, int row)
{
    list->setCurrentRow(row);
}
// Replaces the rows without raising a change event, and leaves no row selected. The rows go in at
// once: one insertion for the whole list.
template <class Target, class Record, class Name>
void fillQuietly(Target* target, const std::vector<Record>& records, Name name)
{
    QStringList rows;
    rows.reserve(static_cast<qsizetype>(records.size()));
    // name is a pointer to a QString member of Record, read from each record in order, so row i
    // always matches records[i].
    for (const Record& record : records)
        rows << record.*name;
    // The blocker lasts to the end of the function, so clearing, adding and deselecting all pass
    // without the page's change handler running.
    const QSignalBlocker quiet(target);
    target->clear();
    target->addItems(rows);
    selectRow(target, -1);
}
} // namespace

RegionCountryChooser::RegionCountryChooser(EditorPage& page, std::function<void()> regionChange,
    std::function<void()> noCountry)
    : page(page)
    , regionChange(std::move(regionChange))
    , noCountry(std::move(noCountry))
{
}

QComboBox* RegionCountryChooser::makeRegionPopup(int member)
{
    cboRegion = new QComboBox(&page);
    cboRegion->setFont(ui::designFont(12));
    page.place(cboRegion, "cboRegion", member, 40, 100, 200, 22);
    // The row number is dropped: the page's handler reads the current row itself.
    QObject::connect(cboRegion, &QComboBox::currentIndexChanged, &page, ui::guarded([this](int) { regionChange(); }));
    return cboRegion;
}

void RegionCountryChooser::listCountriesIn(CountryRows rows)
{
    countryRows = rows;
}

void RegionCountryChooser::openRegionPopup(const std::vector<regionClass>& regions)
{
    // The quiet fill leaves the pop-up at -1, so choosing row 0 below is a real change that fires
    // regionChange.
    fillRegionPopup(regions);
    // Choosing row 0 lists its countries through the change handler, once.
    if (cboRegion->count() > 0)
        cboRegion->setCurrentIndex(0);
    else
        regionChange();
}

void RegionCountryChooser::loadCountries()
{
    // The rows are read first, so the list is refilled once per region choice.
    const int regionRow = cboRegion->currentIndex();
    std::vector<countryClass> found;
    page.readOrShowNothing(
        QStringLiteral("list of countries"),
        [&] {
            // With no region chosen (row -1) nothing is read, found stays empty and noCountry runs
            // below.
            if (regionRow >= 0)
                found = pages::countriesOfRegion(session().openGameDB(), session().selectedLanguageCode(), regionRow);
        },
        [this] {
            Country.clear();
            showCountryRows();
            {
                const QSignalBlocker quiet(cboRegion);
                cboRegion->setCurrentIndex(-1);
            }
            chooseFirstCountry();
        });
    // Country must hold the new records before showCountryRows lists them and chooseFirstCountry
    // tests them for emptiness.
    Country = std::move(found);
    showCountryRows();
    chooseFirstCountry();
}

void RegionCountryChooser::emptyRegionPopup()
{
    // No blocker here, unlike the quiet fills, so clearing a pop-up that had a current row can run
    // regionChange; on the emptied pop-up, index 0 selects nothing.
    cboRegion->clear();
    cboRegion->setCurrentIndex(0);
}

void RegionCountryChooser::showNoDataset()
{
    // Filling with no regions also empties popupRegions, and both fills are quiet, so neither the
    // region nor the country handler runs.
    fillRegionPopup({});
    Country.clear();
    showCountryRows();
}

void RegionCountryChooser::showStoredRegionNames()
{
    // The rows are compared against popupRegions, the records kept since the pop-up was filled,
    // not against a fresh read.
    showStoredNames(cboRegion, popupRegions,
        editorStore::readRegions(session().openGameDB(), session().selectedLanguageCode()), &regionClass::regionID,
        &regionClass::regionName);
}

void RegionCountryChooser::showStoredCountryNames()
{
    // A rename that was not stored, or was lost, may stand in the rows; and the Players page's pop-up
    // keeps the names read when it was filled.
    const std::vector<countryClass> stored = pages::countriesOfRegion(session().openGameDB(),
        session().selectedLanguageCode(), cboRegion->currentIndex());
    // The generic lambda is built for both QListWidget* and QComboBox*, so showStoredNames must
    // accept either row type.
    std::visit(
        [&](auto* rows) {
            showStoredNames(rows, Country, stored, &countryClass::countryID, &countryClass::countryName);
        },
        countryRows);
}

void RegionCountryChooser::fillRegionPopup(const std::vector<regionClass>& regions)
{
    // The records are kept first, one per row in the same order as the names put in the pop-up.
    popupRegions = regions;
    fillQuietly(cboRegion, regions, &regionClass::regionName);
}

void RegionCountryChooser::showCountryRows()
{
    std::visit([this](auto* rows) { fillQuietly(rows, Country, &countryClass::countryName); }, countryRows);
}

void RegionCountryChooser::chooseFirstCountry()
{
    // After a quiet fill no row is current, so selecting row 0 moves from -1 and runs the page's
    // handler; an empty list would fire nothing, hence noCountry.
    if (Country.empty())
        noCountry();
    else
        std::visit([](auto* rows) { selectRow(rows, 0); }, countryRows);
}

} // namespace editorPages
