// Placeholder bodies until the editor frame is built.
#include "edit_container.h"

#include <QColor>
#include <QDate>
#include <QKeyEvent>

// Builds the frame pages first and then the Countries and Players pages; both builders are empty,
// so a new container has no pages.
editContainer::editContainer() { createFramePages(); createCountryAndPlayerPages(); }
editContainer::~editContainer() = default;
void editContainer::createFramePages() { }
// Returns nullptr for every page index, so a caller must check the result before using it.
QWidget* editContainer::pageWidget(int) const { return nullptr; }
void editContainer::placeOnPage(QWidget*, int, int, int, int, int) { }
// Only forwards to QWidget::showEvent, so the base class's show handling still runs.
void editContainer::showEvent(QShowEvent* event) { QWidget::showEvent(event); }
void editContainer::fillRegionLSTCBO() { }
void editContainer::showEditRegion() { }
// Writes nothing, whatever the region ID.
void editContainer::saveRegion(int64_t) { }
void editContainer::markChanged() { }
// Ignores the target widget, so the container is not placed anywhere.
void editContainer::embedIn(QWidget*) { }
void editContainer::closeContainer() { }
void editContainer::tabEdit_Open() { }
void editContainer::tabEdit_Change() { }
void editContainer::lblLabelDatabaseDetails_Open(int64_t) { }
void editContainer::txtDatabaseDetails_LostFocus(int64_t) { }
void editContainer::txtDatabaseDetails_GotFocus(int64_t) { }
// Returns false for every key and leaves the event untouched.
bool editContainer::txtDatabaseDetails_KeyDown(int64_t, QKeyEvent*) { return false; }
void editContainer::txtDetails_GotFocus() { }
void editContainer::txtDetails_TextChange() { }
void editContainer::txtDetails_LostFocus() { }
void editContainer::lblHeader_Open(int64_t) { }
void editContainer::lblLabelRegionEdit_Open(int64_t) { }
void editContainer::txtRegionEdit_GotFocus(int64_t) { }
void editContainer::txtRegionEdit_LostFocus(int64_t) { }
// Returns false for every key and leaves the event untouched.
bool editContainer::txtRegionEdit_KeyDown(int64_t, QKeyEvent*) { return false; }
void editContainer::cmdNextRegion_Action() { }
void editContainer::cmdNextRegion_Open() { }
void editContainer::cmdPreviousRegion_Action() { }
void editContainer::cmdPreviousRegion_Open() { }
void editContainer::lstRegions_Change() { }
void editContainer::lstRegions_Open() { }
void editContainer::cmdExit_Action() { }
void editContainer::cmdExit_Open() { }
// Does nothing, so no publish dialog is shown and no transaction is checked.
void editContainer::cmdPublish_Action() { }
void editContainer::cmdPublish_Open() { }
void editContainer::cmdSave_Action() { }
void editContainer::cmdSave_Open() { }

#include "shell/main_window.h"
// Loads nothing and begins no transaction, so an editor opened through this body stays empty.
void mainWindow::openGameDatabase() { }
