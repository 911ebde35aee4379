// The Countries page: region pop-up, country list, names, ranking points, team colours and flags.
// The region pop-up set and loadCountries serve the Players page too.
#include "ui/edit_container.h"
#include "ui/stored_names.h"

#include "core/app_module.h"
#include "core/language_module.h"
#include "core/pages_store.h"
#include "ui/page_controls.h"
#include "ui/ui_support.h"

#include <QColorDialog>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <limits>
#include <stdexcept>

using appModule::session;

namespace {
// The page number handed to pageWidget and placeOnPage for every control built here.
constexpr int countriesPage = 2;
} // namespace

using pages::inRange;

void editContainer::createCountryAndPlayerPages()
{
    createCountriesPage();
    createPlayersPage();
}

// Builds each control at a fixed position (x, y, width, height), sets the tab order and wires the
// handlers, each wrapped in ui::guarded; the captions are set later, by openCountryAndPlayerPages.
void editContainer::createCountriesPage()
{
    const int page = countriesPage;
    QWidget* parent = pageWidget(page);

    // Slot 0 is this page's region pop-up; loadCountries treats any other index as the Players
    // page, with cboRegion[1].
    cboRegion[0] = new QComboBox(parent);
    cboRegion[0]->setFont(ui::designFont(12));
    placeOnPage(cboRegion[0], page, 40, 100, 200, 22);

    // lblHeader(1), the page's header, is built with the other page headers by the frame.

    lstCountries[0] = new QListWidget(parent);
    lstCountries[0]->setFont(ui::designFont(14));
    lstCountries[0]->setSelectionMode(QAbstractItemView::SingleSelection);
    lstCountries[0]->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lstCountries[0]->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstCountries[0]->setFrameShape(QFrame::StyledPanel);
    placeOnPage(lstCountries[0], page, 40, 180, 200, 340);
    keepRowSelected(lstCountries[0]);

    imgSqr = new QLabel(parent);
    imgSqr->setAlignment(Qt::AlignCenter);
    placeOnPage(imgSqr, page, 382, 100, 118, 118);
    imgHex = new QLabel(parent);
    imgHex->setAlignment(Qt::AlignCenter);
    imgHex->setAttribute(Qt::WA_TranslucentBackground);
    // The flag wells are tab stops between the ranking points and the colour buttons.
    for (QLabel* well : { imgSqr, imgHex })
        well->setFocusPolicy(Qt::TabFocus);
    placeOnPage(imgHex, page, 560, 100, 118, 118);

    // One place per caption, in the order lblLabelCountryEdit_Open gives them: name, short name,
    // ranking points, home colour, away colour; lblLabelCountryEdit must have no more than five
    // members.
    const int captionPlaces[5][4] = {
        { 300, 230, 460, 20 }, { 300, 290, 460, 20 }, { 560, 290, 200, 20 }, { 300, 350, 200, 20 }, { 560, 350, 200, 20 },
    };
    for (size_t i = 0; i < lblLabelCountryEdit.size(); ++i) {
        // The placeholder stays until lblLabelCountryEdit_Open sets the caption in the user's
        // language.
        auto* label = new QLabel(QStringLiteral("Untitled"), parent);
        label->setFont(ui::designFont(12));
        ui::setTextColor(label, captionColor());
        const int* p = captionPlaces[i];
        placeOnPage(label, page, p[0], p[1], p[2], p[3]);
        lblLabelCountryEdit[i] = label;
    }

    // Field 0 is the name, 1 the short name (fifaCode), 2 the ranking points; txtCountryEdit must
    // have no more than three members.
    const int fieldPlaces[3][4] = { { 300, 250, 460, 28 }, { 300, 310, 200, 28 }, { 560, 310, 161, 28 } };
    for (size_t i = 0; i < txtCountryEdit.size(); ++i) {
        auto* field = ui::singleLine(new QLineEdit(parent));
        field->setFont(ui::designFont(16, true));
        field->setAttribute(Qt::WA_MacShowFocusRect, false);
        const int* p = fieldPlaces[i];
        placeOnPage(field, page, p[0], p[1], p[2], p[3]);
        txtCountryEdit[i] = field;
        // Captured by value so each field's handlers pass their own index to the shared handlers.
        const auto index = static_cast<int64_t>(i);
        ui::ControlEvents* events = ui::events(field);
        events->onGotFocus = [this, index] { txtCountryEdit_GotFocus(index); };
        events->onLostFocus = [this, index] { txtCountryEdit_LostFocus(index); };
        events->onKeyDown = [this, index](QKeyEvent* key) { return txtCountryEdit_KeyDown(index, key); };
        field->setMaxLength(countryFieldLimits[i]);
        // An edit without a key (the context menu's paste, a drop) marks the dataset changed too,
        // or leaving the field would drop it.
        connect(field, &QLineEdit::textEdited, this, ui::guarded([this, i](const QString& text) {
            limitTyping(txtCountryEdit[i], countryFieldLimits[i], text);
            markChanged();
        }));
    }
    // The ranking points change only through the arrows, which write each new value at once.
    txtCountryEdit[2]->setReadOnly(true);
    txtCountryEdit[2]->setAlignment(Qt::AlignCenter);
    // The near-white background only while enabled: disabled, the field looks as disabled as the others.
    QPalette pointsPalette = txtCountryEdit[2]->palette();
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive })
        pointsPalette.setColor(group, QPalette::Base, QColor(254, 255, 255));
    txtCountryEdit[2]->setPalette(pointsPalette);

    UpDownArrows1 = new UpDownArrows(parent);
    placeOnPage(UpDownArrows1, page, 733, 310, 27, 28);

    recHome = new ColorRect(parent);
    placeOnPage(recHome, page, 300, 370, 200, 40);
    recAway = new ColorRect(parent);
    placeOnPage(recAway, page, 560, 370, 200, 40);

    butHomeColor = new QPushButton(parent);
    placeOnPage(butHomeColor, page, 300, 410, 200, 30);
    butAwayColor = new QPushButton(parent);
    placeOnPage(butAwayColor, page, 560, 410, 200, 30);
    cmdPreviousCountry = new QPushButton(parent);
    placeOnPage(cmdPreviousCountry, page, 300, 490, 200, 30);
    cmdNextCountry = new QPushButton(parent);
    placeOnPage(cmdNextCountry, page, 560, 490, 200, 30);
    for (QPushButton* button : { butHomeColor, butAwayColor, cmdPreviousCountry, cmdNextCountry })
        button->setAutoDefault(false);

    // Created only once, even if the page is built again; the one dialog serves both colour
    // buttons, and pickedColor tells which colour it is choosing.
    if (!ColorPicker1)
        ColorPicker1 = new QColorDialog(this);
    ColorPicker1->setOption(QColorDialog::ShowAlphaChannel, true);

    // Tab order: region, list, name, short name, the two list buttons, points, both flag wells,
    // then the colour buttons.
    setTabOrder(cboRegion[0], lstCountries[0]);
    setTabOrder(lstCountries[0], txtCountryEdit[0]);
    setTabOrder(txtCountryEdit[0], txtCountryEdit[1]);
    setTabOrder(txtCountryEdit[1], cmdPreviousCountry);
    setTabOrder(cmdPreviousCountry, cmdNextCountry);
    setTabOrder(cmdNextCountry, txtCountryEdit[2]);
    setTabOrder(txtCountryEdit[2], imgSqr);
    setTabOrder(imgSqr, imgHex);
    setTabOrder(imgHex, butHomeColor);
    setTabOrder(butHomeColor, butAwayColor);

    // Index 0 marks these as the Countries page's controls; the same handlers serve index 1 for
    // the Players page.
    connect(cboRegion[0], &QComboBox::currentIndexChanged, this, ui::guarded([this](int) { cboRegion_Change(0); }));
    connect(lstCountries[0], &QListWidget::currentRowChanged, this, ui::guarded([this](int) { lstCountries_Change(0); }));
    connect(cmdPreviousCountry, &QPushButton::clicked, this, ui::guarded([this](bool) { cmdPreviousCountry_Action(); }));
    connect(cmdNextCountry, &QPushButton::clicked, this, ui::guarded([this](bool) { cmdNextCountry_Action(); }));
    connect(UpDownArrows1, &UpDownArrows::up, this, ui::guarded([this] { UpDownArrows1_Up(); }));
    connect(UpDownArrows1, &UpDownArrows::down, this, ui::guarded([this] { UpDownArrows1_Down(); }));
    connect(butHomeColor, &QPushButton::clicked, this, ui::guarded([this](bool) { butHomeColor_Action(); }));
    connect(butAwayColor, &QPushButton::clicked, this, ui::guarded([this](bool) { butAwayColor_Action(); }));
}

// Captions are set before the region pop-ups are filled, because filling a pop-up loads its
// countries at once.
void editContainer::openCountryAndPlayerPages()
{
    for (size_t i = 0; i < lblLabelCountryEdit.size(); ++i)
        lblLabelCountryEdit_Open(static_cast<int64_t>(i));
    for (size_t i = 0; i < lblLabelPlayerEdit.size(); ++i)
        lblLabelPlayerEdit_Open(static_cast<int64_t>(i));
    cmdPreviousCountry_Open();
    cmdNextCountry_Open();
    butHomeColor_Open();
    butAwayColor_Open();
    cmdChangePicture_Open();
    cmdPreviousPlayer_Open();
    cmdNextPlayer_Open();
    lstPlayers_Open();
    cboRegion_Open(0);
    cboRegion_Open(1);
}

// ---- Region pop-ups ----

void editContainer::cboRegion_Open(int64_t index)
{
    if (index < 0 || index >= static_cast<int64_t>(cboRegion.size()))
        return;
    QComboBox* popup = cboRegion[index];
    {
        // Blocked so clearing and refilling raise no change event. Adding the first item makes row
        // 0 current, so the index is reset to -1; the later setCurrentIndex(0) is then a real
        // change and fires the handler exactly once. With no regions the handler is called
        // directly, so the country list is emptied all the same.
        const QSignalBlocker quiet(popup);
        popup->clear();
        for (const regionClass& region : Region)
            popup->addItem(region.regionName);
        popup->setCurrentIndex(-1);
    }
    // Selecting row 0 loads the countries through the change handler, once.
    if (popup->count() > 0)
        popup->setCurrentIndex(0);
    else
        cboRegion_Change(index);
}

// Serves both pop-ups: 0 refills the Countries page list, 1 the Players page's country pop-up.
void editContainer::cboRegion_Change(int64_t index)
{
    if (index < 0 || index >= static_cast<int64_t>(cboRegion.size()))
        return;
    loadCountries(index);
}

namespace {
// Replaces the rows of a country list or pop-up without raising its change event,
// and leaves it without a selected row.
template <class Target, class Unselect>
void refillQuietly(Target* target, const std::vector<countryClass>& records, Unselect unselect)
{
    // QSignalBlocker unblocks only when it leaves scope, so the unselect call, made while blocked,
    // raises no change event either.
    const QSignalBlocker quiet(target);
    target->clear();
    for (const countryClass& country : records)
        target->addItem(country.countryName);
    unselect(target);
}
} // namespace

// Index 0 fills lstCountries[0] from Country; any other index fills cboCountries from
// playersCountry and reads cboRegion[1].
void editContainer::loadCountries(int64_t index)
{
    // Each list keeps its own records: the Countries page's list and the Players page's pop-up.
    const bool countriesPageList = index == 0;
    std::vector<countryClass>& records = countriesPageList ? Country : playersCountry;
    QListWidget* list = lstCountries[0];
    QComboBox* regionPopup = cboRegion[countriesPageList ? 0 : 1];
    // The rows are read first, so the list is refilled once per region choice.
    const auto refill = [&] {
        if (countriesPageList)
            refillQuietly(list, records, [](QListWidget* target) { target->setCurrentRow(-1); });
        else
            refillQuietly(cboCountries, records, [](QComboBox* target) { target->setCurrentIndex(-1); });
    };
    // -1 when the pop-up is missing or has no row selected; then nothing is read, and both the
    // records and the list end up empty.
    const int regionRow = regionPopup ? regionPopup->currentIndex() : -1;
    std::vector<countryClass> found;
    // The first lambda reads; the second, the fallback, empties the records and the list, quietly
    // unselects the region and clears what depends on the list.
    readOrShowNothing(
        QStringLiteral("list of countries"),
        [&] {
            if (regionRow >= 0)
                found = pages::countriesOfRegion(session().openGameDB(), session().selectedLanguageCode(), regionRow);
        },
        [&] {
            records.clear();
            refill();
            if (regionPopup) {
                const QSignalBlocker quiet(regionPopup);
                regionPopup->setCurrentIndex(-1);
            }
            if (countriesPageList)
                showNoCountry();
            else
                cboCountries_Change();
        });
    // The records change before the refill, so the list's rows and their records match index for
    // index.
    records = std::move(found);
    refill();
    // Selecting row 0 shows the first country (or loads its players) through the change handler, once.
    if (countriesPageList) {
        if (records.empty())
            showNoCountry();
        else
            list->setCurrentRow(0);
    } else {
        if (records.empty())
            cboCountries_Change();
        else
            cboCountries->setCurrentIndex(0);
    }
}

// ---- Country list and fields ----

void editContainer::lstCountries_Change(int64_t)
{
    // Three cases. A valid row picks that country's ID. No row, while a country is shown and
    // Country is not empty, keeps showing intSelectedCountry[0]. Anything else clears the fields.
    // E.g. with Country holding IDs 7, 9, 12, row 1 shows country 9.
    const int row = lstCountries[0]->currentRow();
    if (inRange(row, Country.size())) {
        intSelectedCountry[0] = Country[static_cast<size_t>(row)].countryID;
        showEditCountry();
    } else if (row < 0 && countryShown && !Country.empty()) {
        showEditCountry();
    } else {
        showNoCountry();
    }
}

void editContainer::showEditCountry()
{
    // The values come from intSelectedCountry[0], not from the list row, so callers set that ID
    // first.
    std::optional<pages::CountryValues> values;
    readOrShowNothing(
        QStringLiteral("country"),
        [&] {
            values
                = pages::countryValues(session().openGameDB(), session().selectedLanguageCode(), intSelectedCountry[0]);
        },
        [this] {
            const QSignalBlocker quiet(lstCountries[0]);
            lstCountries[0]->setCurrentRow(-1);
            showNoCountry();
        });
    // Without values the page is left empty and its controls disabled.
    if (!values) {
        showNoCountry();
        return;
    }
    // In field order: name, FIFA code, FIFA points.
    const QString texts[3] = { values->countryName, values->fifaCode, values->fifaPoints };
    for (size_t i = 0; i < txtCountryEdit.size(); ++i)
        showStoredText(txtCountryEdit[i], countryFieldLimits[i], texts[i]);
    // The colours are stored as text triples; one that does not parse is shown as white.
    recHome->setFillColor(pages::parseColorTriple(values->colorDark).value_or(Qt::white));
    recAway->setFillColor(pages::parseColorTriple(values->colorLight).value_or(Qt::white));
    showPicture(imgHex, resourcePicture(values->pictureHex));
    showPicture(imgSqr, resourcePicture(values->pictureSqr));
    // Set only after the fields are filled, because saving, the arrows and the colour handler all
    // do nothing while it is false.
    countryShown = true;
    setCountryFieldsEnabled(true);
}

// Re-reads the names of the current region's countries into the list, then re-shows the values of
// the shown country, if any.
void editContainer::reloadCountriesPage()
{
    try {
        // A rename that was not stored, or was lost, already stands in the list.
        showStoredNames(lstCountries[0], Country,
            pages::countriesOfRegion(
                session().openGameDB(), session().selectedLanguageCode(), cboRegion[0]->currentIndex()),
            &countryClass::countryID, &countryClass::countryName);
    } catch (const std::exception&) {
        // The record below is what edits reach; the list's names follow with the next reload.
    }
    if (countryShown)
        showEditCountry();
}

void editContainer::showNoCountry()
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

// The list, the region pop-up and the flag wells stay enabled.
void editContainer::setCountryFieldsEnabled(bool enabled)
{
    for (QLineEdit* field : txtCountryEdit)
        field->setEnabled(enabled);
    for (QWidget* control : std::initializer_list<QWidget*> { UpDownArrows1, butHomeColor, butAwayColor,
             cmdPreviousCountry, cmdNextCountry })
        control->setEnabled(enabled);
}

// Writes the name (0) or short name (1) of the shown country; the points (2) are written by
// changeRankingPoints. Nothing happens unless the session is marked changed and a country is
// shown. While isJustOpenedDatabase is set, a name edit still renames the list row but nothing is
// written.
void editContainer::saveCountry(int64_t index)
{
    if (!session().isChanged || (index != 0 && index != 1))
        return;
    if (!countryShown)
        return;
    const QString typed = txtCountryEdit[index]->text();
    if (index == 0) {
        QListWidget* list = lstCountries[0];
        const int row = list->currentRow();
        // The row is renamed only if it still holds the edited country, checked by ID, so a list
        // refilled meanwhile keeps its names.
        if (inRange(row, Country.size()) && row < list->count()
            && Country[static_cast<size_t>(row)].countryID == intSelectedCountry[0])
            list->item(row)->setText(typed);
        if (!session().isJustOpenedDatabase)
            storeEdit(Page::Countries, [&] {
                // The name is trimmed and written for the selected language's code; the list row
                // shows it untrimmed.
                pages::writeCountryName(pages::gameForEdit(session()), intSelectedCountry[0],
                    session().selectedLanguageCode(), typed.trimmed());
            });
    } else if (!session().isJustOpenedDatabase) {
        // The short name is trimmed and written to the fifaCode column, with no language code.
        storeEdit(Page::Countries, [&] {
            pages::writeCountryText(
                pages::gameForEdit(session()), pages::CountryColumn::fifaCode, intSelectedCountry[0], typed.trimmed());
        });
    }
}

void editContainer::txtCountryEdit_GotFocus(int64_t index)
{
    if (index >= 0 && index < static_cast<int64_t>(txtCountryEdit.size()))
        ui::selectWholeTextOnFocus(txtCountryEdit[index]);
}

void editContainer::txtCountryEdit_LostFocus(int64_t index)
{
    saveCountry(index);
}

bool editContainer::txtCountryEdit_KeyDown(int64_t index, QKeyEvent* key)
{
    // Return stores the field at once; any other key only marks the dataset changed, and storing
    // waits for the field to lose focus.
    if (ui::isReturnKey(key))
        saveCountry(index);
    else
        markChanged();
    return false;
}

void editContainer::lblLabelCountryEdit_Open(int64_t index)
{
    if (index < 0 || index >= static_cast<int64_t>(lblLabelCountryEdit.size()))
        return;
    QString caption;
    // The cases follow the order of captionPlaces in createCountriesPage.
    switch (index) {
    case 0: caption = languageModule::localText_CountryName(); break;
    case 1: caption = languageModule::localText_CountryShortName(); break;
    case 2: caption = languageModule::localText_RankingPoints(); break;
    case 3: caption = languageModule::localText_homeColor(); break;
    case 4: caption = languageModule::localText_awayColor(); break;
    }
    lblLabelCountryEdit[index]->setText(caption);
}

void editContainer::cmdPreviousCountry_Action()
{
    QListWidget* list = lstCountries[0];
    // With an empty list the button does nothing; otherwise the new row's change event shows that
    // country.
    if (list->count() > 0)
        list->setCurrentRow(pages::previousRow(list->currentRow(), list->count()));
}

void editContainer::cmdPreviousCountry_Open()
{
    cmdPreviousCountry->setText(QStringLiteral("<  ") + languageModule::localText_previousCountry());
}

void editContainer::cmdNextCountry_Action()
{
    QListWidget* list = lstCountries[0];
    if (list->count() > 0)
        list->setCurrentRow(pages::nextRow(list->currentRow(), list->count()));
}

void editContainer::cmdNextCountry_Open()
{
    cmdNextCountry->setText(languageModule::localText_nextCountry() + QStringLiteral("  >"));
}

// ---- Ranking points and team colours ----

void editContainer::UpDownArrows1_Up()
{
    // Nothing shown means there is no country to write the points to.
    if (!countryShown)
        return;
    // Stops at the largest int64_t, where adding 1 would overflow; e.g. 9223372036854775807 stays
    // as it is.
    const int64_t points = pages::parseRankingPoints(txtCountryEdit[2]->text());
    if (points < std::numeric_limits<int64_t>::max())
        changeRankingPoints(points + 1);
}

void editContainer::UpDownArrows1_Down()
{
    if (!countryShown)
        return;
    // The arrows never take the points below 0.
    const int64_t points = pages::parseRankingPoints(txtCountryEdit[2]->text());
    // E.g. 1 gives 0, and 0 stays 0.
    if (points > 0)
        changeRankingPoints(points - 1);
}

void editContainer::changeRankingPoints(int64_t points)
{
    // The value is formatted by rankingPointsText, then read back from the field and trimmed, so
    // the stored text matches what is shown.
    txtCountryEdit[2]->setText(pages::rankingPointsText(points));
    markChanged();
    // While isJustOpenedDatabase is set, the change is shown and marked but not written.
    if (!session().isJustOpenedDatabase) {
        const QString stored = txtCountryEdit[2]->text().trimmed();
        storeEdit(Page::Countries, [&] {
            pages::writeCountryText(
                pages::gameForEdit(session()), pages::CountryColumn::fifaPoints, intSelectedCountry[0], stored);
        });
    }
}

namespace {
// Asks the editor's colour picker for a colour; true when the user confirmed one.
bool askColor(QColorDialog* picker, QWidget* container, const QColor& initial, const QString& title)
{
    // The dialog opens on the current colour of the team being changed.
    picker->setCurrentColor(initial);
    picker->setWindowTitle(title);
    // Before its first showing the dialog has no size of its own yet; centre it at the size it shows.
    picker->adjustSize();
    // Centred on the container: for a container 800 wide at x 100 and a dialog 520 wide, x is 100
    // + (800 - 520) / 2 = 240.
    const QPoint origin = container->mapToGlobal(QPoint(0, 0));
    picker->move(origin.x() + (container->width() - picker->width()) / 2,
        origin.y() + (container->height() - picker->height()) / 2);
    // Modal; returns true only when the user confirmed, so Cancel changes nothing.
    return picker->exec() == QDialog::Accepted;
}
} // namespace

void editContainer::butHomeColor_Action()
{
    // 0 for home and 1 for away, set before the dialog opens so ColorPicker1_ColorSelected knows
    // which colour to change.
    pickedColor = 0;
    if (askColor(ColorPicker1, this, recHome->fillColor(), languageModule::localText_homeColor()))
        ColorPicker1_ColorSelected(ColorPicker1->selectedColor());
}

void editContainer::butAwayColor_Action()
{
    pickedColor = 1;
    if (askColor(ColorPicker1, this, recAway->fillColor(), languageModule::localText_awayColor()))
        ColorPicker1_ColorSelected(ColorPicker1->selectedColor());
}

void editContainer::butHomeColor_Open()
{
    butHomeColor->setText(languageModule::localText_ChangeColor());
}

void editContainer::butAwayColor_Open()
{
    butAwayColor->setText(languageModule::localText_ChangeColor());
}

void editContainer::ColorPicker1_ColorSelected(const QColor& color)
{
    if (!countryShown)
        return;
    // Home is stored in colorDark and away in colorLight, as the triple colorTriple builds; the
    // dataset is marked changed even when nothing is written.
    const bool home = pickedColor == 0;
    (home ? recHome : recAway)->setFillColor(color);
    if (!session().isJustOpenedDatabase)
        storeEdit(Page::Countries, [&] {
            pages::writeCountryText(pages::gameForEdit(session()),
                home ? pages::CountryColumn::colorDark : pages::CountryColumn::colorLight, intSelectedCountry[0],
                pages::colorTriple(color));
        });
    markChanged();
}
