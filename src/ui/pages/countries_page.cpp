/*
 * Builds and runs the Countries page: a region pop-up and country list that countryChooser fills,
 * and fields, flag pictures, ranking-point arrows and colour buttons for one country. makeControls
 * has to run before the open handlers, because they set texts on the controls it creates. Choosing
 * a row sets intSelectedCountry, and showEditCountry reads that country's values into the
 * controls. Edits to the name, code, points or colours are written through storeEdit unless
 * isJustOpenedDatabase is set. countryShown gates every write, so nothing is stored while no
 * country is displayed.
 */
#include "countries_page.h"

#include "core/session/language_module.h"
#include "core/storage/pages_store.h"
#include "ui/shared/captions.h"
#include "ui/shared/control_events.h"
#include "ui/shared/fonts_colors.h"
#include "ui/shared/guarded.h"
#include "ui/pages/page_controls.h"
#include "ui/shared/text_limits.h"

#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <limits>
#include <optional>

using appModule::session;
using pages::inRange;

namespace editorPages {

// The chooser calls back into the page: a region change reloads the country list, and its other
// callback clears the country fields.
CountriesPage::CountriesPage(EditorFrame& frame)
    : EditorPage(frame)
    , countryChooser(
          *this, [this] { cboRegion_Change(); }, [this] { showNoCountry(); })
{
}

void CountriesPage::makeControls()
{
    // The pop-up is made first; it heads the tab order set at the end of this method.
    QComboBox* cboRegion = countryChooser.makeRegionPopup(0);

    lblHeader = place(makeLabel(18, true, Qt::black), "lblHeader", 1, 40, 150, 200, 30);

    QListWidget* list = new QListWidget(this);
    // The list is kept in slot 0 of lstCountries, and every handler below reads it back from
    // there.
    lstCountries[0] = list;
    list->setFont(ui::designFont(14));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFrameShape(QFrame::StyledPanel);
    place(list, "lstCountries", 0, 40, 180, 200, 340);
    keepRowSelected(list);
    countryChooser.listCountriesIn(list);

    imgSqr = new QLabel(this);
    imgSqr->setAlignment(Qt::AlignCenter);
    place(imgSqr, "imgSqr", -1, 382, 100, 118, 118);
    imgHex = new QLabel(this);
    imgHex->setAlignment(Qt::AlignCenter);
    imgHex->setAttribute(Qt::WA_TranslucentBackground);
    // The flag wells are tab stops between the ranking points and the colour buttons.
    for (QLabel* well : { imgSqr, imgHex })
        well->setFocusPolicy(Qt::TabFocus);
    place(imgHex, "imgHex", -1, 560, 100, 118, 118);

    // Each row is x, y, width and height of one caption, in the order of lblLabelCountryEdit_Open:
    // name, short name, ranking points, home colour, away colour. Each caption sits 20 pixels
    // above its control; the name caption at y 230 heads the name field at y 250.
    const int captionPlaces[5][4] = {
        { 300, 230, 460, 20 },
        { 300, 290, 460, 20 },
        { 560, 290, 200, 20 },
        { 300, 350, 200, 20 },
        { 560, 350, 200, 20 },
    };
    // The table has five rows, so lblLabelCountryEdit must hold no more than five captions.
    for (size_t i = 0; i < lblLabelCountryEdit.size(); ++i) {
        const int* p = captionPlaces[i];
        lblLabelCountryEdit[i] = place(makeLabel(12, false, captionColor()), "lblLabelCountryEdit", static_cast<int>(i),
            p[0], p[1], p[2], p[3]);
    }

    // Field 0 is the name, 1 the FIFA code and 2 the ranking points, matching the texts
    // showEditCountry fills. The points field is 161 wide, ending at x 721, which leaves room for
    // the arrows at x 733.
    const int fieldPlaces[3][4] = { { 300, 250, 460, 28 }, { 300, 310, 200, 28 }, { 560, 310, 161, 28 } };
    for (size_t i = 0; i < txtCountryEdit.size(); ++i) {
        auto* field = ui::singleLine(new QLineEdit(this), countryFieldLimits[i]);
        field->setFont(ui::designFont(16, true));
        field->setAttribute(Qt::WA_MacShowFocusRect, false);
        const int* p = fieldPlaces[i];
        txtCountryEdit[i] = place(field, "txtCountryEdit", static_cast<int>(i), p[0], p[1], p[2], p[3]);
    }
    // Each field's focus and key events reach these handlers with the field's index, so leaving a
    // field or pressing Return in it runs saveCountry for that index.
    wireFieldSet(txtCountryEdit, &CountriesPage::txtCountryEdit_GotFocus, &CountriesPage::txtCountryEdit_LostFocus,
        &CountriesPage::txtCountryEdit_KeyDown);
    // The points can't be typed; they change only through the arrows and changeRankingPoints,
    // which is why saveCountry writes only indexes 0 and 1.
    txtCountryEdit[2]->setReadOnly(true);
    txtCountryEdit[2]->setAlignment(Qt::AlignCenter);
    // The near-white background only while enabled: disabled, the field looks as disabled as the others.
    QPalette pointsPalette = txtCountryEdit[2]->palette();
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive })
        pointsPalette.setColor(group, QPalette::Base, QColor(254, 255, 255));
    txtCountryEdit[2]->setPalette(pointsPalette);

    UpDownArrows1 = place(new UpDownArrows(this), "UpDownArrows1", -1, 733, 310, 27, 28);
    recHome = place(new ColorRect(this), "recHome", -1, 300, 370, 200, 40);
    recAway = place(new ColorRect(this), "recAway", -1, 560, 370, 200, 40);
    butHomeColor = place(new QPushButton(this), "butHomeColor", -1, 300, 410, 200, 30);
    butAwayColor = place(new QPushButton(this), "butAwayColor", -1, 560, 410, 200, 30);
    cmdPreviousCountry = place(new QPushButton(this), "cmdPreviousCountry", -1, 300, 490, 200, 30);
    cmdNextCountry = place(new QPushButton(this), "cmdNextCountry", -1, 560, 490, 200, 30);
    for (QPushButton* button : { butHomeColor, butAwayColor, cmdPreviousCountry, cmdNextCountry })
        ui::pressOnReturn(button);

    // One dialog serves both colour buttons; pickedColor tells ColorPicker1_ColorSelected which
    // rectangle and column a chosen colour belongs to.
    ColorPicker1 = new QColorDialog(this);
    ColorPicker1->setObjectName(QStringLiteral("ColorPicker1"));
    ColorPicker1->setOption(QColorDialog::ShowAlphaChannel, true);

    // The navigation buttons follow the two editable texts, before the read-only points, the flag
    // wells and the colour buttons.
    setTabOrder(cboRegion, list);
    setTabOrder(list, txtCountryEdit[0]);
    setTabOrder(txtCountryEdit[0], txtCountryEdit[1]);
    setTabOrder(txtCountryEdit[1], cmdPreviousCountry);
    setTabOrder(cmdPreviousCountry, cmdNextCountry);
    setTabOrder(cmdNextCountry, txtCountryEdit[2]);
    setTabOrder(txtCountryEdit[2], imgSqr);
    setTabOrder(imgSqr, imgHex);
    setTabOrder(imgHex, butHomeColor);
    setTabOrder(butHomeColor, butAwayColor);

    // A row change from any source, including Previous and Next, runs lstCountries_Change.
    connect(list, &QListWidget::currentRowChanged, this, ui::guarded([this](int) { lstCountries_Change(0); }));
    connect(cmdPreviousCountry, &QPushButton::clicked, this,
        ui::guarded([this](bool) { cmdPreviousCountry_Action(); }));
    connect(cmdNextCountry, &QPushButton::clicked, this, ui::guarded([this](bool) { cmdNextCountry_Action(); }));
    connect(UpDownArrows1, &UpDownArrows::up, this, ui::guarded([this] { UpDownArrows1_Up(); }));
    connect(UpDownArrows1, &UpDownArrows::down, this, ui::guarded([this] { UpDownArrows1_Down(); }));
    connect(butHomeColor, &QPushButton::clicked, this, ui::guarded([this](bool) { butHomeColor_Action(); }));
    connect(butAwayColor, &QPushButton::clicked, this, ui::guarded([this](bool) { butAwayColor_Action(); }));
}

// Sets the language's texts on the captions and buttons, then opens the region pop-up with the
// editor's regions.
void CountriesPage::runOpenHandlers(const std::vector<regionClass>& regions)
{
    lblHeader_Open();
    for (size_t i = 0; i < lblLabelCountryEdit.size(); ++i)
        lblLabelCountryEdit_Open(static_cast<int64_t>(i));
    cmdPreviousCountry_Open();
    cmdNextCountry_Open();
    butHomeColor_Open();
    butAwayColor_Open();
    cboRegion_Open(regions);
}

void CountriesPage::emptyRegionPopup()
{
    countryChooser.emptyRegionPopup();
}

// Returns the page to its empty state: the chooser emptied, the fields cleared and disabled, and
// the selected country and the colour slot reset to 0.
void CountriesPage::showNoDataset()
{
    countryChooser.showNoDataset();
    showNoCountry();
    intSelectedCountry = 0;
    pickedColor = 0;
}

void CountriesPage::lblHeader_Open()
{
    showHeader(lblHeader, 1);
}

// ---- Region pop-up ----

void CountriesPage::cboRegion_Open(const std::vector<regionClass>& regions)
{
    countryChooser.openRegionPopup(regions);
}

void CountriesPage::cboRegion_Change()
{
    loadCountries();
}

void CountriesPage::loadCountries()
{
    countryChooser.loadCountries();
}

// ---- Country list and fields ----

void CountriesPage::lstCountries_Change(int64_t)
{
    const std::vector<countryClass>& Country = countryChooser.countries();
    const int row = lstCountries[0]->currentRow();
    // Three cases. A row inside the chooser's list selects that country, e.g. row 2 of five takes
    // Country[2].countryID. No current row while a country is shown and the list is not empty
    // redisplays the shown country. Anything else, such as an empty list, clears the fields.
    if (inRange(row, Country.size())) {
        intSelectedCountry = Country[static_cast<size_t>(row)].countryID;
        showEditCountry();
    } else if (row < 0 && countryShown && !Country.empty()) {
        showEditCountry();
    } else {
        showNoCountry();
    }
}

void CountriesPage::showEditCountry()
{
    // values stays empty unless the read runs to its end, and then the fields are cleared below.
    std::optional<pages::CountryValues> values;
    readOrShowNothing(
        QStringLiteral("country"),
        [&] {
            values = pages::countryValues(session().openGameDB(), session().selectedLanguageCode(), intSelectedCountry);
        },
        [this] {
            // The blocker keeps setCurrentRow(-1) from running lstCountries_Change again.
            const QSignalBlocker quiet(lstCountries[0]);
            lstCountries[0]->setCurrentRow(-1);
            showNoCountry();
        });
    if (!values) {
        showNoCountry();
        return;
    }
    const QString texts[3] = { values->countryName, values->fifaCode, values->fifaPoints };
    for (size_t i = 0; i < txtCountryEdit.size(); ++i)
        showStoredText(txtCountryEdit[i], texts[i]);
    // A stored colour that parseColorTriple cannot read shows as white, the same as when no
    // country is shown.
    recHome->setFillColor(pages::parseColorTriple(values->colorDark).value_or(Qt::white));
    recAway->setFillColor(pages::parseColorTriple(values->colorLight).value_or(Qt::white));
    showPicture(imgHex, resourcePicture(values->pictureHex));
    showPicture(imgSqr, resourcePicture(values->pictureSqr));
    // From here the field, arrow and colour handlers may write to intSelectedCountry's row.
    countryShown = true;
    setCountryFieldsEnabled(true);
}

void CountriesPage::showStoredValues()
{
    // Rereads the region names, the country names and, only when one is displayed, the shown
    // country.
    readEach({
        [this] { countryChooser.showStoredRegionNames(); },
        [this] { countryChooser.showStoredCountryNames(); },
        [this] {
            if (countryShown)
                showEditCountry();
        },
    });
}

void CountriesPage::showNoCountry()
{
    // Cleared first, so a focus loss caused by disabling a field writes nothing.
    countryShown = false;
    for (QLineEdit* field : txtCountryEdit)
        field->clear();
    recHome->setFillColor(Qt::white);
    recAway->setFillColor(Qt::white);
    imgHex->clear();
    imgSqr->clear();
    setCountryFieldsEnabled(false);
}

// Previous and Next are disabled along with the fields, so they move through the list only while a
// country is shown.
void CountriesPage::setCountryFieldsEnabled(bool enabled)
{
    for (QLineEdit* field : txtCountryEdit)
        setControlEnabled(field, enabled);
    for (QWidget* control : std::initializer_list<QWidget*> { UpDownArrows1, butHomeColor, butAwayColor,
             cmdPreviousCountry, cmdNextCountry })
        setControlEnabled(control, enabled);
}

// Writes only the name (0) and the FIFA code (1), and only while the dataset is marked changed and
// a country is shown. While isJustOpenedDatabase is set, the screen changes but nothing is stored.
void CountriesPage::saveCountry(int64_t index)
{
    if (!session().isChanged || (index != 0 && index != 1))
        return;
    if (!countryShown)
        return;
    const QString typed = txtCountryEdit[index]->text();
    if (index == 0) {
        const std::vector<countryClass>& Country = countryChooser.countries();
        QListWidget* list = lstCountries[0];
        const int row = list->currentRow();
        // The row is renamed only if it is valid in both the chooser's vector and the list and
        // still belongs to intSelectedCountry.
        if (inRange(row, Country.size()) && row < list->count()
            && Country[static_cast<size_t>(row)].countryID == intSelectedCountry)
            list->item(row)->setText(typed);
        if (!session().isJustOpenedDatabase)
            storeEdit([&] {
                // The name is stored trimmed, under the language in use; the list row keeps the
                // text exactly as typed.
                pages::writeCountryName(pages::gameForEdit(session()), intSelectedCountry,
                    session().selectedLanguageCode(), typed.trimmed());
            });
    } else if (!session().isJustOpenedDatabase) {
        storeEdit([&] {
            pages::writeCountryText(pages::gameForEdit(session()), pages::CountryColumn::fifaCode, intSelectedCountry,
                typed.trimmed());
        });
    }
}

void CountriesPage::txtCountryEdit_GotFocus(int64_t index)
{
    selectFieldOnFocus(txtCountryEdit, index);
}

void CountriesPage::txtCountryEdit_LostFocus(int64_t index)
{
    saveCountry(index);
}

bool CountriesPage::txtCountryEdit_KeyDown(int64_t index, QKeyEvent* key)
{
    // Return saves the field the same way a focus loss does.
    return writeOnReturn(key, [&] { saveCountry(index); });
}

void CountriesPage::lblLabelCountryEdit_Open(int64_t index)
{
    // The order matches lblLabelCountryEdit and the rows of captionPlaces.
    static constexpr localText captions[5] = { &languageModule::localText_CountryName,
        &languageModule::localText_CountryShortName, &languageModule::localText_RankingPoints,
        &languageModule::localText_homeColor, &languageModule::localText_awayColor };
    setCaption(lblLabelCountryEdit, captions, index);
}

void CountriesPage::cmdPreviousCountry_Action()
{
    // An empty list is left alone, so previousRow always gets a count of at least 1; the new row
    // raises lstCountries_Change.
    QListWidget* list = lstCountries[0];
    if (list->count() > 0)
        list->setCurrentRow(pages::previousRow(list->currentRow(), list->count()));
}

void CountriesPage::cmdPreviousCountry_Open()
{
    cmdPreviousCountry->setText(QStringLiteral("<  ") + languageModule::localText_previousCountry());
}

void CountriesPage::cmdNextCountry_Action()
{
    QListWidget* list = lstCountries[0];
    // An empty list is left alone; otherwise nextRow picks the row, and lstCountries_Change
    // follows.
    if (list->count() > 0)
        list->setCurrentRow(pages::nextRow(list->currentRow(), list->count()));
}

void CountriesPage::cmdNextCountry_Open()
{
    cmdNextCountry->setText(languageModule::localText_nextCountry() + QStringLiteral("  >"));
}

// ---- Ranking points and team colours ----

void CountriesPage::UpDownArrows1_Up()
{
    if (!countryShown)
        return;
    // Stops at the largest int64_t, so points + 1 cannot overflow; at that value Up does nothing.
    const int64_t points = pages::parseRankingPoints(txtCountryEdit[2]->text());
    if (points < std::numeric_limits<int64_t>::max())
        changeRankingPoints(points + 1);
}

void CountriesPage::UpDownArrows1_Down()
{
    if (!countryShown)
        return;
    // The arrows never take the points below 0.
    const int64_t points = pages::parseRankingPoints(txtCountryEdit[2]->text());
    // From 12 Down gives 11; at 0 it does nothing.
    if (points > 0)
        changeRankingPoints(points - 1);
}

void CountriesPage::changeRankingPoints(int64_t points)
{
    // The stored value is read back from the field, trimmed, so the database holds exactly what is
    // displayed.
    txtCountryEdit[2]->setText(pages::rankingPointsText(points));
    markChanged();
    if (!session().isJustOpenedDatabase) {
        const QString stored = txtCountryEdit[2]->text().trimmed();
        storeEdit([&] {
            pages::writeCountryText(pages::gameForEdit(session()), pages::CountryColumn::fifaPoints, intSelectedCountry,
                stored);
        });
    }
}

namespace {
// Asks the colour picker for a colour, centred over the window; true when the user confirmed one.
bool askColor(QColorDialog* picker, QWidget* over, const QColor& initial, const QString& title)
{
    picker->setCurrentColor(initial);
    picker->setWindowTitle(title);
    // Before its first showing the dialog has no size of its own yet; centre it at the size it shows.
    picker->adjustSize();
    const QPoint origin = over->mapToGlobal(QPoint(0, 0));
    // Centres the dialog on the window. For example, a 1000 x 700 window at (100, 50) with a 500 x
    // 400 dialog puts the dialog at (350, 200).
    picker->move(origin.x() + (over->width() - picker->width()) / 2,
        origin.y() + (over->height() - picker->height()) / 2);
    return picker->exec() == QDialog::Accepted;
}
} // namespace

void CountriesPage::butHomeColor_Action()
{
    // Set before the dialog opens: 0 sends the chosen colour to recHome and colorDark. The dialog
    // starts on the rectangle's current colour.
    pickedColor = 0;
    if (askColor(ColorPicker1, window(), recHome->fillColor(), languageModule::localText_homeColor()))
        ColorPicker1_ColorSelected(ColorPicker1->selectedColor());
}

void CountriesPage::butAwayColor_Action()
{
    // 1 sends the chosen colour to recAway and colorLight.
    pickedColor = 1;
    if (askColor(ColorPicker1, window(), recAway->fillColor(), languageModule::localText_awayColor()))
        ColorPicker1_ColorSelected(ColorPicker1->selectedColor());
}

void CountriesPage::butHomeColor_Open()
{
    butHomeColor->setText(languageModule::localText_ChangeColor());
}

void CountriesPage::butAwayColor_Open()
{
    butAwayColor->setText(languageModule::localText_ChangeColor());
}

void CountriesPage::ColorPicker1_ColorSelected(const QColor& color)
{
    // Ignored when no country is shown. Otherwise the rectangle changes at once, the colour is
    // written unless the dataset was just opened, and the dataset is marked changed either way.
    if (!countryShown)
        return;
    const bool home = pickedColor == 0;
    (home ? recHome : recAway)->setFillColor(color);
    if (!session().isJustOpenedDatabase)
        storeEdit([&] {
            pages::writeCountryText(pages::gameForEdit(session()),
                home ? pages::CountryColumn::colorDark : pages::CountryColumn::colorLight, intSelectedCountry,
                pages::colorTriple(color));
        });
    markChanged();
}

} // namespace editorPages
