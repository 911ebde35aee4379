/*
 * Defines the editor's typed control lookups. Each accessor finds a descendant widget of the
 * editor by its object name, checks its class with qobject_cast, and throws an exception that
 * names the problem if either step fails. The macros generate one method per control.
 * QUILLORY_CONTROL looks up the method's own name, and QUILLORY_MEMBER appends the index, so
 * txtRegionEdit(3) looks up "txtRegionEdit3".
 */
#include "editor_controls.h"

#include "ui/pages/page_controls.h"

#include <QCalendarWidget>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <stdexcept>

namespace testing_support {

// A null editor is refused here, so find never has to dereference a null pointer.
EditorControls::EditorControls(const QWidget* editor)
    : editor(editor)
{
    if (!editor)
        throw std::runtime_error("there is no editor");
}

QWidget* EditorControls::find(const QString& name) const
{
    // findChild searches all descendants recursively, not only direct children, and returns the
    // first widget with that name.
    QWidget* found = editor->findChild<QWidget*>(name);
    if (!found)
        throw std::runtime_error("the editor has no control named " + name.toStdString());
    return found;
}

// #name turns the method's name into the lookup string, so the method and the control's name
// cannot drift apart.
#define QUILLORY_CONTROL(Kind, name) \
    Kind* EditorControls::name() const { return find<Kind>(QStringLiteral(#name)); }
#define QUILLORY_MEMBER(Kind, name) \
    Kind* EditorControls::name(int i) const { return find<Kind>(QStringLiteral(#name) + QString::number(i)); }

QUILLORY_CONTROL(QTabWidget, tabEdit)
QUILLORY_CONTROL(QPushButton, cmdPublish)
QUILLORY_CONTROL(QPushButton, cmdSave)
QUILLORY_CONTROL(QPushButton, cmdExit)
QUILLORY_CONTROL(QColorDialog, ColorPicker1)
QUILLORY_MEMBER(QLabel, lblLabelDatabaseDetails)
QUILLORY_MEMBER(QLineEdit, txtDatabaseDetails)
QUILLORY_CONTROL(QPlainTextEdit, txtDetails)
QUILLORY_MEMBER(QLabel, lblDatabaseDetails)
QUILLORY_MEMBER(QLabel, lblHeader)
QUILLORY_MEMBER(QComboBox, cboRegion)
QUILLORY_CONTROL(QListWidget, lstRegions)
QUILLORY_MEMBER(QLabel, lblLabelRegionEdit)
QUILLORY_MEMBER(QLineEdit, txtRegionEdit)
QUILLORY_CONTROL(QPushButton, cmdNextRegion)
QUILLORY_CONTROL(QPushButton, cmdPreviousRegion)
QUILLORY_MEMBER(QListWidget, lstCountries)
QUILLORY_MEMBER(QLineEdit, txtCountryEdit)
QUILLORY_MEMBER(QLabel, lblLabelCountryEdit)
QUILLORY_CONTROL(QPushButton, cmdPreviousCountry)
QUILLORY_CONTROL(QPushButton, cmdNextCountry)
QUILLORY_CONTROL(QLabel, imgSqr)
QUILLORY_CONTROL(QLabel, imgHex)
QUILLORY_CONTROL(UpDownArrows, UpDownArrows1)
QUILLORY_CONTROL(ColorRect, recHome)
QUILLORY_CONTROL(QPushButton, butHomeColor)
QUILLORY_CONTROL(ColorRect, recAway)
QUILLORY_CONTROL(QPushButton, butAwayColor)
QUILLORY_CONTROL(QComboBox, cboCountries)
QUILLORY_CONTROL(QTableView, lstPlayers)
QUILLORY_MEMBER(QLineEdit, txtPlayerEdit)
QUILLORY_MEMBER(QLabel, lblLabelPlayerEdit)
QUILLORY_CONTROL(QLabel, imgPlayer)
QUILLORY_CONTROL(QPushButton, cmdChangePicture)
QUILLORY_CONTROL(QSlider, sliderSkill)
QUILLORY_CONTROL(QSlider, sliderTalent)
QUILLORY_CONTROL(QCalendarWidget, DateTimePicker1)
QUILLORY_CONTROL(QLabel, lblSkill)
QUILLORY_CONTROL(QLabel, lblTalent)
QUILLORY_CONTROL(QPushButton, cmdNextPlayer)
QUILLORY_CONTROL(QPushButton, cmdPreviousPlayer)

#undef QUILLORY_CONTROL
#undef QUILLORY_MEMBER

} // namespace testing_support
