// Placeholder bodies until the Countries and Players pages are built.
#include "editor/edit_container.h"

#include <QColor>
#include <QDate>
#include <QKeyEvent>

// Builds nothing; the constructor calls this after createFramePages, so the Countries and Players
// pages get no widgets.
void editContainer::createCountryAndPlayerPages() { }
void editContainer::openCountryAndPlayerPages() { }
// Ignores the index it is given and loads no countries, so openGameDatabase's call with 0 leaves
// the list empty.
void editContainer::loadCountries(int64_t) { }
void editContainer::showEditCountry() { }
void editContainer::loadPlayers() { }
void editContainer::showEditPlayer() { }
// Writes nothing for any country ID, so no country row is changed or marked.
void editContainer::saveCountry(int64_t) { }
// Writes nothing for any player ID, so no player row is changed or marked.
void editContainer::savePlayer(int64_t) { }
void editContainer::cboRegion_Change(int64_t) { }
void editContainer::cboRegion_Open(int64_t) { }
void editContainer::lstCountries_Change(int64_t) { }
void editContainer::txtCountryEdit_GotFocus(int64_t) { }
void editContainer::txtCountryEdit_LostFocus(int64_t) { }
// Returns false for every key and leaves the event untouched.
bool editContainer::txtCountryEdit_KeyDown(int64_t, QKeyEvent*) { return false; }
void editContainer::lblLabelCountryEdit_Open(int64_t) { }
void editContainer::cmdPreviousCountry_Action() { }
void editContainer::cmdPreviousCountry_Open() { }
void editContainer::cmdNextCountry_Action() { }
void editContainer::cmdNextCountry_Open() { }
// Both arrow handlers ignore the click, so the value they step stays where it is.
void editContainer::UpDownArrows1_Up() { }
void editContainer::UpDownArrows1_Down() { }
void editContainer::butHomeColor_Action() { }
void editContainer::butHomeColor_Open() { }
void editContainer::butAwayColor_Action() { }
void editContainer::butAwayColor_Open() { }
void editContainer::cboCountries_Change() { }
void editContainer::lstPlayers_Change() { }
void editContainer::lstPlayers_Open() { }
void editContainer::txtPlayerEdit_GotFocus(int64_t) { }
void editContainer::txtPlayerEdit_LostFocus(int64_t) { }
// Returns false for every key and leaves the event untouched.
bool editContainer::txtPlayerEdit_KeyDown(int64_t, QKeyEvent*) { return false; }
void editContainer::lblLabelPlayerEdit_Open(int64_t) { }
void editContainer::cmdChangePicture_Action() { }
void editContainer::cmdChangePicture_Open() { }
// Slider moves are ignored, so skill and talent changes are never stored.
void editContainer::sliderSkill_ValueChanged() { }
void editContainer::sliderTalent_ValueChanged() { }
// The picked date is dropped without being stored.
void editContainer::DateTimePicker1_DateChanged(const QDate&) { }
void editContainer::cmdNextPlayer_Action() { }
void editContainer::cmdNextPlayer_Open() { }
void editContainer::cmdPreviousPlayer_Action() { }
void editContainer::cmdPreviousPlayer_Open() { }
// The chosen colour is dropped without being stored.
void editContainer::ColorPicker1_ColorSelected(const QColor&) { }
