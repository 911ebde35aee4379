// The Regions page: the regions of the dataset's language, and their five texts written back to the
// game database inside its open transaction. A region is identified by its record's regionID.
#pragma once

#include "core/session/app_module.h"
#include "ui/pages/editor_page.h"

#include <array>
#include <cstdint>
#include <vector>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace editorPages {

class RegionsPage : public EditorPage {
    Q_OBJECT
public:
    explicit RegionsPage(EditorFrame& frame);

    // ---- What the editor uses ----
    // The list is emptied until the page opens (fillRegionLSTCBO); the list takes the focus when shown.
    void emptyList();
    // The page's open handlers: the captions, and the list filled from `regions` with its first
    // region shown.
    void runOpenHandlers(const std::vector<regionClass>& regions);
    void showNoDataset() override;

    // The records behind the list's rows, and the region shown.
    const std::vector<regionClass>& regions() const { return Region; }
    int64_t selectedRegion() const { return intSelectedRegion; }

    // ---- Methods and handlers of the page's controls ----
    void showEditRegion();
    void saveRegion(int64_t index);
    void lblHeader_Open();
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

protected:
    void makeControls() override;
    void showStoredValues() override;

private:
    // Empty, disabled fields when there is no region to show.
    void showNoRegion();

    QLabel* lblHeader = nullptr; // member 0 of the editor's page headers
    QListWidget* lstRegions = nullptr;
    std::array<QLabel*, 5> lblLabelRegionEdit {};
    std::array<QLineEdit*, 5> txtRegionEdit {};
    QPushButton* cmdNextRegion = nullptr;
    QPushButton* cmdPreviousRegion = nullptr;

    std::vector<regionClass> Region;
    int64_t intSelectedRegion = 0;
    // True while a region's texts stand in the fields (none on an empty list).
    bool regionShown = false;
};

} // namespace editorPages
