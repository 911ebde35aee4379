/*
 * Builds and drives the Regions page: a list of the dataset's regions and five text fields for the
 * region chosen. runOpenHandlers sets the captions and fills the list from the given records, kept
 * in Region one per row. Choosing a row sets intSelectedRegion from that record's regionID, and
 * showEditRegion reads the region's texts from the core store into the fields. Leaving a field, or
 * the key handler, writes that field back through saveRegion, which also renames the list row for
 * field 0. regionShown gates writing and re-reading: it is set only after the texts are shown and
 * cleared whenever the fields are emptied.
 */
#include "regions_page.h"

#include "core/storage/editor_store.h"
#include "core/session/language_module.h"
#include "core/storage/pages_store.h"
#include "ui/shared/captions.h"
#include "ui/shared/control_events.h"
#include "ui/shared/fonts_colors.h"
#include "ui/shared/guarded.h"
#include "ui/pages/page_controls.h"
#include "ui/pages/stored_names.h"
#include "ui/shared/text_limits.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <optional>

using appModule::session;

namespace editorPages {

RegionsPage::RegionsPage(EditorFrame& frame)
    : EditorPage(frame)
{
}

void RegionsPage::makeControls()
{
    // 200 wide, as the list below it: 100 cuts the 18-point title.
    lblHeader = place(makeLabel(18, true, Qt::black), "lblHeader", 0, 40, 100, 200, 30);

    lstRegions = new QListWidget;
    lstRegions->setFont(ui::designFont(14));
    lstRegions->setSelectionMode(QAbstractItemView::SingleSelection);
    lstRegions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstRegions->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lstRegions->setDragDropMode(QAbstractItemView::NoDragDrop);
    place(lstRegions, "lstRegions", -1, 40, 130, 200, 136);
    // Every row change, whether from a click, setCurrentRow in lstRegions_Open or the next and
    // previous buttons, reaches lstRegions_Change, the one path into showing a region.
    connect(lstRegions, &QListWidget::currentRowChanged, this, ui::guarded([this](int) { lstRegions_Change(); }));
    // Once a row is selected the user cannot clear the selection (a Ctrl-click would).
    keepRowSelected(lstRegions);

    // Member 4's caption is built before member 3's, as the layout lists them; access goes by index.
    const int regionTops[5] = { 110, 180, 250, 320, 390 };
    for (int i : { 0, 1, 2, 4, 3 })
        lblLabelRegionEdit[i] = place(makeLabel(12, false, captionColor()), "lblLabelRegionEdit", i, 300, regionTops[i],
            460, 20);
    // Each field sits 20 below its caption: member 2's caption at 250 has its field at 270, 28
    // high.
    for (int i = 0; i < 5; ++i) {
        QLineEdit* field = ui::singleLine(new QLineEdit);
        field->setFont(ui::designFont(16, true));
        txtRegionEdit[i] = place(field, "txtRegionEdit", i, 300, regionTops[i] + 20, 460, 28);
    }
    // The handlers take the field's index, 0 to 4, so one set of handlers serves all five fields.
    wireFieldSet(txtRegionEdit, &RegionsPage::txtRegionEdit_GotFocus, &RegionsPage::txtRegionEdit_LostFocus,
        &RegionsPage::txtRegionEdit_KeyDown);
    cmdPreviousRegion = place(ui::pressOnReturn(new QPushButton(QStringLiteral("<"))), "cmdPreviousRegion", -1, 300,
        490, 200, 30);
    connect(cmdPreviousRegion, &QPushButton::clicked, this, ui::guarded([this](bool) { cmdPreviousRegion_Action(); }));
    cmdNextRegion = place(ui::pressOnReturn(new QPushButton(QStringLiteral(">"))), "cmdNextRegion", -1, 560, 490, 200,
        30);
    connect(cmdNextRegion, &QPushButton::clicked, this, ui::guarded([this](bool) { cmdNextRegion_Action(); }));
    // Tab runs from the list through the five fields in index order, then to the previous and the
    // next button.
    QWidget::setTabOrder(lstRegions, txtRegionEdit[0]);
    for (int i = 0; i < 4; ++i)
        QWidget::setTabOrder(txtRegionEdit[i], txtRegionEdit[i + 1]);
    QWidget::setTabOrder(txtRegionEdit[4], cmdPreviousRegion);
    QWidget::setTabOrder(cmdPreviousRegion, cmdNextRegion);
}

void RegionsPage::emptyList()
{
    Region.clear();
    // Not blocked: if a change handler runs, it finds no row and shows no region.
    lstRegions->clear();
    // The list gets its rows when the page opens; selecting now selects nothing.
    lstRegions->setCurrentRow(0);
    // The list takes the focus only where it can be seen. Every opening fills a hidden editor: a newly
    // built one, outside any window, lets the call pass, and so must the editor kept in the start menu
    // window, or the keys would go to a list on a page not shown.
    if (lstRegions->isVisible())
        lstRegions->setFocus();
}

// Captions come first; Region is set before lstRegions_Open, so the row change it fires finds the
// records the rows are made from.
void RegionsPage::runOpenHandlers(const std::vector<regionClass>& regions)
{
    lblHeader_Open();
    for (int i = 0; i < 5; ++i)
        lblLabelRegionEdit_Open(i);
    cmdNextRegion_Open();
    cmdPreviousRegion_Open();
    Region = regions;
    lstRegions_Open();
}

void RegionsPage::showNoDataset()
{
    Region.clear();
    {
        // Blocked, so lstRegions_Change does not run on the emptied list; showNoRegion below does
        // its work directly.
        const QSignalBlocker quiet(lstRegions);
        lstRegions->clear();
    }
    showNoRegion();
    // showNoRegion leaves intSelectedRegion alone, so it is reset here.
    intSelectedRegion = 0;
}

void RegionsPage::lstRegions_Open()
{
    // Rows are appended, so the list must start empty for row i to match Region[i].
    for (const regionClass& region : Region)
        lstRegions->addItem(region.regionName);
    // From no current row, moving to row 0 fires lstRegions_Change, which shows the first region;
    // with an empty Region the row stays -1 and nothing fires, so no region is shown explicitly.
    lstRegions->setCurrentRow(0);
    if (lstRegions->currentRow() < 0)
        showNoRegion();
}

void RegionsPage::lstRegions_Change()
{
    const int row = lstRegions->currentRow();
    // The row must index both Region and the list's rows before a record is read.
    if (row < 0 || row >= static_cast<int>(Region.size()) || row >= lstRegions->count()) {
        // No row chosen (an emptied or empty list): no region is shown and nothing can be written.
        showNoRegion();
        return;
    }
    // The record's regionID, not the row, identifies the region for reading and writing.
    intSelectedRegion = Region[static_cast<size_t>(row)].regionID;
    showEditRegion();
}

void RegionsPage::showNoRegion()
{
    regionShown = false;
    for (QLineEdit* field : txtRegionEdit) {
        field->clear();
        setControlEnabled(field, false);
    }
}

void RegionsPage::showEditRegion()
{
    std::optional<editorStore::RegionTexts> texts;
    // On a failed read the failure step deselects the row quietly and empties the fields; texts
    // stays unset, so the check below returns too.
    readOrShowNothing(
        QStringLiteral("region"),
        [&] {
            texts = editorStore::readRegion(session().openGameDB(), session().selectedLanguageCode(),
                intSelectedRegion);
        },
        [this] {
            const QSignalBlocker quiet(lstRegions);
            lstRegions->setCurrentRow(-1);
            showNoRegion();
        });
    if (!texts) {
        showNoRegion();
        return;
    }
    for (QLineEdit* field : txtRegionEdit)
        field->setEnabled(true);
    // The order matches the fields and their captions: 0 name, 1 association, 2 cup, 3 cup short
    // name, 4 title holder.
    const QString shown[5] = { texts->regionName, texts->associationName, texts->cupName, texts->cupShortName,
        texts->titleHolderName };
    for (size_t i = 0; i < txtRegionEdit.size(); ++i)
        showStoredText(txtRegionEdit[i], shown[i]);
    // Set only after all five texts stand in the fields.
    regionShown = true;
}

void RegionsPage::showStoredValues()
{
    readEach({
        // A rename that was not stored, or was lost, already stands in the list.
        [this] {
            showStoredNames(lstRegions, Region,
                editorStore::readRegions(session().openGameDB(), session().selectedLanguageCode()),
                &regionClass::regionID, &regionClass::regionName);
        },
        [this] {
            // Only a region already shown is read again; with none shown the fields stay empty and
            // disabled.
            if (regionShown)
                showEditRegion();
        },
    });
}

void RegionsPage::saveRegion(int64_t index)
{
    // Nothing happens unless the dataset is marked changed and a region is shown, and index must
    // name one of the five fields.
    if (!session().isChanged || !regionShown || index < 0 || index >= 5)
        return;
    const QString text = txtRegionEdit[static_cast<size_t>(index)]->text();
    // Field 0 is the name: the list row is renamed at once, but only while that row still holds
    // the region being edited, so a row that changed before the focus left is not renamed.
    if (index == 0) {
        const int row = lstRegions->currentRow();
        if (row >= 0 && row < lstRegions->count() && row < static_cast<int>(Region.size())
            && Region[static_cast<size_t>(row)].regionID == intSelectedRegion)
            lstRegions->item(row)->setText(text);
    }
    // Right after a database opens, the row may be renamed but nothing is written.
    if (session().isJustOpenedDatabase)
        return;
    storeEdit([&] {
        // The index chooses which of the region's texts is written; the stored text is trimmed,
        // while the list row shows it untrimmed.
        editorStore::writeRegionField(session().openGameDB(), static_cast<int>(index), intSelectedRegion,
            session().selectedLanguageCode(), text.trimmed());
    });
}

void RegionsPage::txtRegionEdit_GotFocus(int64_t index)
{
    selectFieldOnFocus(txtRegionEdit, index);
}

void RegionsPage::txtRegionEdit_LostFocus(int64_t index)
{
    saveRegion(index);
}

bool RegionsPage::txtRegionEdit_KeyDown(int64_t index, QKeyEvent* key)
{
    return writeOnReturn(key, [&] { saveRegion(index); });
}

void RegionsPage::cmdNextRegion_Action()
{
    const int count = lstRegions->count();
    // With an empty list nothing moves; otherwise the new row fires lstRegions_Change.
    if (count > 0)
        lstRegions->setCurrentRow(pages::nextRow(lstRegions->currentRow(), count));
}

void RegionsPage::cmdPreviousRegion_Action()
{
    const int count = lstRegions->count();
    if (count > 0)
        lstRegions->setCurrentRow(pages::previousRow(lstRegions->currentRow(), count));
}

void RegionsPage::cmdNextRegion_Open()
{
    // The arrow follows the text here and precedes it on the previous button, matching the
    // buttons' sides.
    cmdNextRegion->setText(languageModule::localText_nextRegion() + QStringLiteral("  >"));
}

void RegionsPage::cmdPreviousRegion_Open()
{
    cmdPreviousRegion->setText(QStringLiteral("<  ") + languageModule::localText_previousRegion());
}

void RegionsPage::lblHeader_Open()
{
    showHeader(lblHeader, 0);
}

void RegionsPage::lblLabelRegionEdit_Open(int64_t index)
{
    // Captions in the same order as the fields' texts in showEditRegion.
    static constexpr localText captions[5] = { &languageModule::localText_RegionName,
        &languageModule::localText_AssociationName, &languageModule::localText_TournamentName,
        &languageModule::localText_TournamentShortName, &languageModule::localText_Champion };
    setCaption(lblLabelRegionEdit, captions, index);
}

} // namespace editorPages
