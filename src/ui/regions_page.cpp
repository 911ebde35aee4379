// The Regions page: the regions of the dataset's language, and their five texts written back to the
// game database inside its open transaction. A region is identified by its record's regionID.
#include "ui/edit_container.h"

#include "core/editor_store.h"
#include "core/language_module.h"
#include "ui/captions.h"
#include "ui/stored_names.h"
#include "ui/ui_support.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <stdexcept>

using appModule::session;

// Replaces Region with the regions that the open game database holds for the selected language,
// and empties the list and, when present, the first pop-up. lstRegions_Open later adds one row per
// record, so row i stays tied to Region[i].
void editContainer::fillRegionLSTCBO()
{
    Region.clear();
    std::vector<regionClass> regions
        = editorStore::readRegions(session().openGameDB(), session().selectedLanguageCode());
    lstRegions->clear();
    if (cboRegion[0])
        cboRegion[0]->clear();
    Region = std::move(regions);
    // The list and the pop-up get their rows when the editor is embedded; selecting now selects nothing.
    lstRegions->setCurrentRow(0);
    if (cboRegion[0])
        cboRegion[0]->setCurrentIndex(0);
    lstRegions->setFocus();
}

// Adds the rows in Region's order, so a row index is also an index into Region.
void editContainer::lstRegions_Open()
{
    for (const regionClass& region : Region)
        lstRegions->addItem(region.regionName);
    lstRegions->setCurrentRow(0);
    // On an empty list, selecting row 0 leaves the current row at -1, and the fields are cleared
    // and disabled.
    if (lstRegions->currentRow() < 0)
        showNoRegion();
}

// Maps the chosen row to its record's regionID and shows that region.
void editContainer::lstRegions_Change()
{
    const int row = lstRegions->currentRow();
    // The list and Region can differ in length. For example, with three rows and two records, row
    // 2 shows nothing.
    if (row < 0 || row >= static_cast<int>(Region.size()) || row >= lstRegions->count()) {
        // No row chosen (an emptied or empty list): no region is shown and nothing can be written.
        showNoRegion();
        return;
    }
    intSelectedRegion = Region[static_cast<size_t>(row)].regionID;
    showEditRegion();
}

// With regionShown false, saveRegion writes nothing and reloadRegionsPage does not re-read the
// region.
void editContainer::showNoRegion()
{
    regionShown = false;
    for (QLineEdit* field : txtRegionEdit) {
        field->clear();
        field->setEnabled(false);
    }
}

void editContainer::showEditRegion()
{
    std::optional<editorStore::RegionTexts> texts;
    // If the read fails, the second lambda clears the list's selection with its signals blocked,
    // so that change emits no signal. texts then stays empty.
    readOrShowNothing(
        QStringLiteral("region"),
        [&] {
            texts
                = editorStore::readRegion(session().openGameDB(), session().selectedLanguageCode(), intSelectedRegion);
        },
        [this] {
            const QSignalBlocker quiet(lstRegions);
            lstRegions->setCurrentRow(-1);
            showNoRegion();
        });
    // A failed read leaves no texts, so the fields stay cleared and disabled.
    if (!texts) {
        showNoRegion();
        return;
    }
    for (QLineEdit* field : txtRegionEdit)
        field->setEnabled(true);
    // This order matches the captions of lblLabelRegionEdit and the index that saveRegion passes
    // to writeRegionField: 0 is the region name and 4 is the title holder.
    const QString shown[5] = { texts->regionName, texts->associationName, texts->cupName, texts->cupShortName,
        texts->titleHolderName };
    for (size_t i = 0; i < txtRegionEdit.size(); ++i)
        showStoredText(txtRegionEdit[i], noFieldLimit, shown[i]);
    // Set only after every field holds its stored text.
    regionShown = true;
}

// Renames each row whose regionID matches a stored record, while Region itself keeps its old
// names. It then re-reads the shown region, so its fields show what the database holds.
void editContainer::reloadRegionsPage()
{
    try {
        // A rename that was not stored, or was lost, already stands in the list.
        showStoredNames(lstRegions, Region,
            editorStore::readRegions(session().openGameDB(), session().selectedLanguageCode()), &regionClass::regionID,
            &regionClass::regionName);
    } catch (const std::exception&) {
        // The record below is what edits reach; the list's names follow with the next reload.
    }
    // Nothing is re-read while no region is shown.
    if (regionShown)
        showEditRegion();
}

// Writes one field of the shown region, with indexes as in showEditRegion. It returns early with
// no change in the session, no region shown, or an index outside 0 to 4 (index 5 writes nothing).
void editContainer::saveRegion(int64_t index)
{
    if (!session().isChanged || !regionShown || index < 0 || index >= 5)
        return;
    const QString text = txtRegionEdit[static_cast<size_t>(index)]->text();
    // A name edit renames its list row at once, but only while the current row still holds the
    // shown region, so a row the selection has moved to keeps its name.
    if (index == 0) {
        const int row = lstRegions->currentRow();
        if (row >= 0 && row < lstRegions->count() && row < static_cast<int>(Region.size())
            && Region[static_cast<size_t>(row)].regionID == intSelectedRegion)
            lstRegions->item(row)->setText(text);
    }
    // The row may already be renamed here without a write; reloadRegionsPage puts the stored name
    // back.
    if (session().isJustOpenedDatabase)
        return;
    // The database gets the trimmed text, while the list row shows it as typed.
    storeEdit(Page::Regions, [&] {
        editorStore::writeRegionField(session().openGameDB(), static_cast<int>(index), intSelectedRegion,
            session().selectedLanguageCode(), text.trimmed());
    });
}

void editContainer::txtRegionEdit_GotFocus(int64_t index)
{
    ui::selectWholeTextOnFocus(txtRegionEdit[static_cast<size_t>(index)]);
}

void editContainer::txtRegionEdit_LostFocus(int64_t index)
{
    saveRegion(index);
}

// Return saves the field, and any other key marks the session changed. Returning false leaves
// every key unconsumed.
bool editContainer::txtRegionEdit_KeyDown(int64_t index, QKeyEvent* key)
{
    if (ui::isReturnKey(key))
        saveRegion(index);
    else
        markChanged();
    return false;
}

// Wraps around: from the last row, or with no row chosen, it goes to row 0. With 4 rows, row 3
// goes to 0.
void editContainer::cmdNextRegion_Action()
{
    const int count = lstRegions->count();
    if (count == 0)
        return;
    const int row = lstRegions->currentRow();
    lstRegions->setCurrentRow(row < 0 || row >= count - 1 ? 0 : row + 1);
}

// From row 0, or with no row chosen, it goes to the last row. With 4 rows, rows 0 and -1 both go
// to 3.
void editContainer::cmdPreviousRegion_Action()
{
    const int count = lstRegions->count();
    if (count == 0)
        return;
    const int row = lstRegions->currentRow();
    lstRegions->setCurrentRow(row <= 0 || row >= count ? count - 1 : row - 1);
}

void editContainer::cmdNextRegion_Open()
{
    cmdNextRegion->setText(languageModule::localText_nextRegion() + QStringLiteral("  >"));
}

void editContainer::cmdPreviousRegion_Open()
{
    cmdPreviousRegion->setText(QStringLiteral("<  ") + languageModule::localText_previousRegion());
}

// Index 0 to 2 picks Regions, Countries or Players; any other index sets nothing.
void editContainer::lblHeader_Open(int64_t index)
{
    static constexpr localText captions[3] = { &languageModule::localText_Regions,
        &languageModule::localText_Countries, &languageModule::localText_Players };
    setCaption(lblHeader, captions, index);
}

// The caption order matches the texts' order in showEditRegion.
void editContainer::lblLabelRegionEdit_Open(int64_t index)
{
    static constexpr localText captions[5] = { &languageModule::localText_RegionName,
        &languageModule::localText_AssociationName, &languageModule::localText_TournamentName,
        &languageModule::localText_TournamentShortName, &languageModule::localText_Champion };
    setCaption(lblLabelRegionEdit, captions, index);
}
