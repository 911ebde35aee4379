// The editor's controls as the tests reach them: by the names the editor gives them, as a user finds
// them on the screen. A stand-alone control by its name ("cmdSave"), a control-set member by its set's
// name and index ("txtRegionEdit3"). Beside them, tests use a page's own members
// (editor->playersPage()...) for what no control shows (the selected record's ID, whether a record is
// shown, the records read) and to run a handler or fill a page directly.
#pragma once

#include <QString>
#include <QWidget>
#include <stdexcept>

class ColorRect;
class QCalendarWidget;
class QColorDialog;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QTableView;
class UpDownArrows;

namespace testing_support {

class EditorControls {
public:
    explicit EditorControls(const QWidget* editor);

    // The control of that name; fails the test (by an exception) when the editor has none of that kind.
    QWidget* find(const QString& name) const;
    template <class W>
    W* find(const QString& name) const;

    QTabWidget* tabEdit() const;
    QPushButton* cmdPublish() const;
    QPushButton* cmdSave() const;
    QPushButton* cmdExit() const;
    QColorDialog* ColorPicker1() const;

    QLabel* lblLabelDatabaseDetails(int i) const;
    QLineEdit* txtDatabaseDetails(int i) const;
    QPlainTextEdit* txtDetails() const;
    QLabel* lblDatabaseDetails(int i) const;

    QLabel* lblHeader(int i) const;
    QComboBox* cboRegion(int i) const;

    QListWidget* lstRegions() const;
    QLabel* lblLabelRegionEdit(int i) const;
    QLineEdit* txtRegionEdit(int i) const;
    QPushButton* cmdNextRegion() const;
    QPushButton* cmdPreviousRegion() const;

    QListWidget* lstCountries(int i) const;
    QLineEdit* txtCountryEdit(int i) const;
    QLabel* lblLabelCountryEdit(int i) const;
    QPushButton* cmdPreviousCountry() const;
    QPushButton* cmdNextCountry() const;
    QLabel* imgSqr() const;
    QLabel* imgHex() const;
    UpDownArrows* UpDownArrows1() const;
    ColorRect* recHome() const;
    QPushButton* butHomeColor() const;
    ColorRect* recAway() const;
    QPushButton* butAwayColor() const;

    QComboBox* cboCountries() const;
    QTableView* lstPlayers() const;
    QLineEdit* txtPlayerEdit(int i) const;
    QLabel* lblLabelPlayerEdit(int i) const;
    QLabel* imgPlayer() const;
    QPushButton* cmdChangePicture() const;
    QSlider* sliderSkill() const;
    QSlider* sliderTalent() const;
    QCalendarWidget* DateTimePicker1() const;
    QLabel* lblSkill() const;
    QLabel* lblTalent() const;
    QPushButton* cmdNextPlayer() const;
    QPushButton* cmdPreviousPlayer() const;

private:
    const QWidget* editor;
};

// The controls of `editor`.
inline EditorControls controls(const QWidget* editor)
{
    return EditorControls(editor);
}

template <class W>
W* EditorControls::find(const QString& name) const
{
    QWidget* control = find(name);
    W* typed = qobject_cast<W*>(control);
    if (!typed)
        throw std::runtime_error(name.toStdString() + " is a " + control->metaObject()->className());
    return typed;
}

} // namespace testing_support
