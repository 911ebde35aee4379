// The editor container: its frame (tab panel and the Publish, Save and Exit buttons), its build,
// embedding and closing, and the layout of the Dataset and Regions pages.
#include "edit_container.h"

#include "core/editor_store.h"
#include "core/language_module.h"
#include "ui/page_controls.h"
#include "ui/ui_support.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QColorDialog>
#include <QComboBox>
#include <QSlider>
#include <QTableWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

// The tab panel, with its style option reachable so that page positions are known before it is shown.
class EditTabs : public QTabWidget {
public:
    using QTabWidget::QTabWidget;
    using QTabWidget::initStyleOption;
};

// The placeholder text is replaced by the Open handlers. The label has no parent until placeOnPage
// puts it on a page, and it can be neither selected nor focused.
QLabel* makeLabel(int points, bool bold, const QColor& color)
{
    auto* label = new QLabel(QStringLiteral("Untitled"));
    label->setFont(ui::designFont(points, bold));
    ui::setTextColor(label, color);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

// The field is parentless like the labels, and placeOnPage gives it its page.
QLineEdit* makeField()
{
    auto* field = ui::singleLine(new QLineEdit);
    field->setFont(ui::designFont(16, true));
    return field;
}

// Captions on the Dataset page use the first colour and those on the Regions page the second.
const QColor datasetCaptionColor(0x24, 0x35, 0x41);
const QColor regionCaptionColor(0x11, 0x21, 0x2E);

} // namespace

namespace {
// Members are numbered from 0. Every slot is dereferenced, so each array must be filled before
// naming.
template <class W, size_t N>
void nameSet(const std::array<W*, N>& members, const char* name)
{
    for (size_t i = 0; i < N; ++i)
        members[i]->setObjectName(QString::fromLatin1(name) + QString::number(i));
}
} // namespace

editContainer::editContainer()
{
    // Both builders must run before the naming below, which dereferences every control pointer.
    createFramePages();
    createCountryAndPlayerPages();
    // Every control carries its name, a set's member its set's name and index ("txtRegionEdit3").
    const std::pair<QObject*, const char*> singles[] = { { tabEdit, "tabEdit" }, { cmdPublish, "cmdPublish" },
        { cmdSave, "cmdSave" }, { cmdExit, "cmdExit" }, { ColorPicker1, "ColorPicker1" }, { txtDetails, "txtDetails" },
        { lstRegions, "lstRegions" }, { cmdNextRegion, "cmdNextRegion" }, { cmdPreviousRegion, "cmdPreviousRegion" },
        { cmdPreviousCountry, "cmdPreviousCountry" }, { cmdNextCountry, "cmdNextCountry" }, { imgSqr, "imgSqr" },
        { imgHex, "imgHex" }, { UpDownArrows1, "UpDownArrows1" }, { recHome, "recHome" },
        { butHomeColor, "butHomeColor" }, { recAway, "recAway" }, { butAwayColor, "butAwayColor" },
        { cboCountries, "cboCountries" }, { lstPlayers, "lstPlayers" }, { imgPlayer, "imgPlayer" },
        { cmdChangePicture, "cmdChangePicture" }, { sliderSkill, "sliderSkill" }, { sliderTalent, "sliderTalent" },
        { DateTimePicker1, "DateTimePicker1" }, { lblSkill, "lblSkill" }, { lblTalent, "lblTalent" },
        { cmdNextPlayer, "cmdNextPlayer" }, { cmdPreviousPlayer, "cmdPreviousPlayer" } };
    // Each control's object name is its member name.
    for (const auto& [control, name] : singles)
        control->setObjectName(QString::fromLatin1(name));
    nameSet(lblLabelDatabaseDetails, "lblLabelDatabaseDetails");
    nameSet(txtDatabaseDetails, "txtDatabaseDetails");
    nameSet(lblDatabaseDetails, "lblDatabaseDetails");
    nameSet(lblHeader, "lblHeader");
    nameSet(cboRegion, "cboRegion");
    nameSet(lblLabelRegionEdit, "lblLabelRegionEdit");
    nameSet(txtRegionEdit, "txtRegionEdit");
    nameSet(lstCountries, "lstCountries");
    nameSet(txtCountryEdit, "txtCountryEdit");
    nameSet(lblLabelCountryEdit, "lblLabelCountryEdit");
    nameSet(txtPlayerEdit, "txtPlayerEdit");
    nameSet(lblLabelPlayerEdit, "lblLabelPlayerEdit");
}

editContainer::~editContainer() = default;

void editContainer::createFramePages()
{
    // The container itself.
    setGeometry(0, 0, 800, 600);
    setFixedSize(800, 600);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xEC, 0xEC, 0xEC));
    setPalette(palette);
    setFocusPolicy(Qt::NoFocus);

    auto* tabs = new EditTabs(this);
    tabEdit = tabs;
    // Four empty pages with placeholder titles. tabEdit_Open sets the real titles.
    for (int page = 0; page < 4; ++page)
        tabEdit->addTab(new QWidget, QStringLiteral("Tab %1").arg(page));
    tabEdit->setGeometry(20, 20, 760, 520);
    tabEdit->setCurrentIndex(0);
    // This must come after the panel's geometry, since pageOrigin adds tabEdit's position, and
    // before any placeOnPage, which subtracts it.
    placedOrigin = pageOrigin();
    connect(tabEdit, &QTabWidget::currentChanged, this, ui::guarded([this](int) { tabEdit_Change(); }));

    // ---- Dataset page ----
    const struct {
        int index, left, top;
    } captionPlaces[8] = { { 0, 40, 70 }, { 1, 40, 140 }, { 4, 40, 302 }, { 5, 420, 302 }, { 2, 420, 70 },
        { 3, 420, 125 }, { 6, 420, 180 }, { 7, 420, 235 } };
    for (const auto& place : captionPlaces) {
        QLabel* label = makeLabel(12, false, datasetCaptionColor);
        lblLabelDatabaseDetails[place.index] = label;
        placeOnPage(label, 0, place.left, place.top, 340, 20);
    }
    const struct {
        int left, top;
    } fieldPlaces[3] = { { 40, 90 }, { 40, 322 }, { 420, 322 } };
    for (int i = 0; i < 3; ++i) {
        QLineEdit* field = makeField();
        // The field's stored limit, which limitTyping may widen for a longer stored text.
        field->setMaxLength(datasetFieldLimits[i]);
        txtDatabaseDetails[i] = field;
        placeOnPage(field, 0, fieldPlaces[i].left, fieldPlaces[i].top, 340, 28);
        ui::ControlEvents* e = ui::events(field);
        e->onLostFocus = [this, i] { txtDatabaseDetails_LostFocus(i); };
        e->onGotFocus = [this, i] { txtDatabaseDetails_GotFocus(i); };
        e->onKeyDown = [this, i](QKeyEvent* key) { return txtDatabaseDetails_KeyDown(i, key); };
        // Typing never lengthens a field past its limit, but never cuts a longer stored text either.
        // An edit without a key (the context menu's paste or delete, a drop) marks the dataset changed
        // too, or leaving the field would silently drop it.
        connect(field, &QLineEdit::textEdited, this, ui::guarded([this, i](const QString& text) {
            // With a limit of 30 and a stored text of 40 characters, deleting one character sets
            // the maximum to 39. The text cannot grow back past that, and below 30 characters the
            // limit of 30 holds again.
            limitTyping(txtDatabaseDetails[i], datasetFieldLimits[i], text);
            markChanged();
        }));
    }
    txtDetails = new QPlainTextEdit;
    txtDetails->setFont(ui::designFont(16, true));
    txtDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    txtDetails->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtDetails->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtDetails->setTabChangesFocus(true);
    {
        // The selection is hidden while the area has no focus.
        QPalette area = txtDetails->palette();
        // An inactive highlight in the base colour, with highlighted text in the normal text
        // colour, makes the selection invisible.
        area.setColor(QPalette::Inactive, QPalette::Highlight, area.color(QPalette::Inactive, QPalette::Base));
        area.setColor(QPalette::Inactive, QPalette::HighlightedText, area.color(QPalette::Inactive, QPalette::Text));
        txtDetails->setPalette(area);
    }
    placeOnPage(txtDetails, 0, 40, 160, 340, 120);
    {
        ui::ControlEvents* e = ui::events(txtDetails);
        e->onGotFocus = [this] { txtDetails_GotFocus(); };
        e->onLostFocus = [this] { txtDetails_LostFocus(); };
        connect(txtDetails, &QPlainTextEdit::textChanged, this, ui::guarded([this] { txtDetails_TextChange(); }));
    }
    // These labels show values, not captions, so their placeholder is cleared.
    const int valueTops[4] = { 90, 145, 200, 255 };
    for (int i = 0; i < 4; ++i) {
        QLabel* label = makeLabel(16, true, Qt::black);
        label->clear();
        lblDatabaseDetails[i] = label;
        placeOnPage(label, 0, 420, valueTops[i], 340, 25);
    }
    // Tab runs down the left column: name field, description, then the two lower fields.
    QWidget::setTabOrder(txtDatabaseDetails[0], txtDetails);
    QWidget::setTabOrder(txtDetails, txtDatabaseDetails[1]);
    QWidget::setTabOrder(txtDatabaseDetails[1], txtDatabaseDetails[2]);

    // ---- Page headers: member 0 on the Regions page; 1 and 2 belong to the Countries and Players pages ----
    // 200 wide, as the lists below them: 100 cuts the 18-point titles.
    const int headerTops[3] = { 100, 150, 160 };
    for (int i = 0; i < 3; ++i) {
        QLabel* label = makeLabel(18, true, Qt::black);
        lblHeader[i] = label;
        // Header i goes on page i + 1.
        placeOnPage(label, i + 1, 40, headerTops[i], 200, 30);
    }

    // ---- Regions page ----
    lstRegions = new QListWidget;
    lstRegions->setFont(ui::designFont(14));
    lstRegions->setSelectionMode(QAbstractItemView::SingleSelection);
    lstRegions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstRegions->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lstRegions->setDragDropMode(QAbstractItemView::NoDragDrop);
    placeOnPage(lstRegions, 1, 40, 130, 200, 136);
    connect(lstRegions, &QListWidget::currentRowChanged, this, ui::guarded([this](int) { lstRegions_Change(); }));
    // Once a row is selected the user cannot clear the selection (a Ctrl-click would).
    connect(lstRegions, &QListWidget::itemSelectionChanged, this, ui::guarded([this] {
        // When a click leaves nothing selected while a current row exists, that row is selected
        // again.
        if (lstRegions->selectedItems().isEmpty() && lstRegions->currentItem())
            lstRegions->currentItem()->setSelected(true);
    }));

    // Member 4's caption is built before member 3's, as the layout lists them; access goes by index.
    const int regionTops[5] = { 110, 180, 250, 320, 390 };
    for (int i : { 0, 1, 2, 4, 3 }) {
        QLabel* label = makeLabel(12, false, regionCaptionColor);
        lblLabelRegionEdit[i] = label;
        placeOnPage(label, 1, 300, regionTops[i], 460, 20);
    }
    for (int i = 0; i < 5; ++i) {
        QLineEdit* field = makeField();
        txtRegionEdit[i] = field;
        // Each field sits 20 below its caption, at the caption's index.
        placeOnPage(field, 1, 300, regionTops[i] + 20, 460, 28);
        ui::ControlEvents* e = ui::events(field);
        e->onGotFocus = [this, i] { txtRegionEdit_GotFocus(i); };
        e->onLostFocus = [this, i] { txtRegionEdit_LostFocus(i); };
        e->onKeyDown = [this, i](QKeyEvent* key) { return txtRegionEdit_KeyDown(i, key); };
        // An edit without a key marks the dataset changed too, or it would never be written.
        connect(field, &QLineEdit::textEdited, this, ui::guarded([this] { markChanged(); }));
    }
    cmdPreviousRegion = new QPushButton(QStringLiteral("<"));
    placeOnPage(cmdPreviousRegion, 1, 300, 490, 200, 30);
    connect(cmdPreviousRegion, &QPushButton::clicked, this, ui::guarded([this](bool) { cmdPreviousRegion_Action(); }));
    cmdNextRegion = new QPushButton(QStringLiteral(">"));
    placeOnPage(cmdNextRegion, 1, 560, 490, 200, 30);
    connect(cmdNextRegion, &QPushButton::clicked, this, ui::guarded([this](bool) { cmdNextRegion_Action(); }));
    QWidget::setTabOrder(lstRegions, txtRegionEdit[0]);
    // Tab runs from the list through the five fields in order, then to the arrows.
    for (int i = 0; i < 4; ++i)
        QWidget::setTabOrder(txtRegionEdit[i], txtRegionEdit[i + 1]);
    QWidget::setTabOrder(txtRegionEdit[4], cmdPreviousRegion);
    QWidget::setTabOrder(cmdPreviousRegion, cmdNextRegion);

    // ---- Frame buttons, below the panel on every page ----
    cmdPublish = new QPushButton(QStringLiteral("Publish"), this);
    cmdPublish->setGeometry(20, 550, 200, 30);
    cmdSave = new QPushButton(QStringLiteral("Save"), this);
    cmdSave->setGeometry(448, 550, 200, 30);
    // Save stays disabled until markChanged.
    cmdSave->setEnabled(false);
    cmdExit = new QPushButton(QStringLiteral("Exit"), this);
    cmdExit->setGeometry(660, 550, 120, 30);
    for (QPushButton* button : { cmdPublish, cmdSave, cmdExit }) {
        // Neither autoDefault nor default is set, so Return in a field never presses one of these
        // buttons.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(cmdPublish, &QPushButton::clicked, this, ui::guarded([this](bool) { cmdPublish_Action(); }));
    connect(cmdSave, &QPushButton::clicked, this, ui::guarded([this](bool) { cmdSave_Action(); }));
    connect(cmdExit, &QPushButton::clicked, this, ui::guarded([this](bool) { cmdExit_Action(); }));
}

QWidget* editContainer::pageWidget(int page) const
{
    // Null when there is no panel, or when QTabWidget has no page at that index.
    return tabEdit ? tabEdit->widget(page) : nullptr;
}

QPoint editContainer::pageOrigin() const
{
    // Before the panel is shown, its page area is estimated from the style's tab-contents
    // rectangle. That rectangle is relative to the panel, so the panel's position is added to give
    // container coordinates.
    auto* tabs = static_cast<EditTabs*>(tabEdit);
    QStyleOptionTabWidgetFrame option;
    tabs->initStyleOption(&option);
    const QRect contents = tabs->style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, tabs);
    return tabEdit->pos() + contents.topLeft();
}

// Throws for a page that does not exist. The control becomes the page's child and keeps its place
// in container coordinates: were the origin 22, 48, a caption at 40, 70 would get page position
// 18, 22.
void editContainer::placeOnPage(QWidget* control, int page, int left, int top, int width, int height)
{
    QWidget* pageArea = pageWidget(page);
    if (!pageArea)
        throw std::out_of_range("the editor has no such page");
    control->setParent(pageArea);
    control->setGeometry(left - placedOrigin.x(), top - placedOrigin.y(), width, height);
    control->show();
}

void editContainer::correctPagePlacement()
{
    // Once the panel has laid itself out the real origin is known; shift the pages' controls if the
    // style's estimate differed (for example after the localised titles changed the tab height).
    QWidget* page = tabEdit->currentWidget();
    if (!page || !tabEdit->isVisible())
        return;
    // Each control's container position is actual + left - placedOrigin, so adding placedOrigin -
    // actual brings it back to left. With 22, 48 placed and 22, 52 actual, every control moves up
    // 4.
    const QPoint actual = page->mapTo(this, QPoint(0, 0));
    const QPoint delta = placedOrigin - actual;
    if (delta.isNull())
        return;
    // Only the pages' direct children move. placeOnPage puts every control there, and their own
    // children move with them.
    for (int i = 0; i < tabEdit->count(); ++i)
        for (QWidget* child : tabEdit->widget(i)->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            child->move(child->pos() + delta);
    // The next correction measures from the new origin, so a second show with no change does
    // nothing.
    placedOrigin = actual;
}

void editContainer::showEvent(QShowEvent* event)
{
    // The base handling runs first, so the panel and its page are visible when the placement is
    // checked.
    QWidget::showEvent(event);
    if (!opened)
        ui::runGuarded([this] { runOpenHandlers(); });
    correctPagePlacement();
}

// Reached from embedIn and from the first show, whichever comes first. The flag makes the handlers
// run once.
void editContainer::runOpenHandlers()
{
    if (opened)
        return;
    opened = true;
    tabEdit_Open();
    for (int i = 0; i < 8; ++i)
        lblLabelDatabaseDetails_Open(i);
    for (int i = 0; i < 3; ++i)
        lblHeader_Open(i);
    for (int i = 0; i < 5; ++i)
        lblLabelRegionEdit_Open(i);
    cmdNextRegion_Open();
    cmdPreviousRegion_Open();
    lstRegions_Open();
    cmdExit_Open();
    cmdPublish_Open();
    cmdSave_Open();
    openCountryAndPlayerPages();
}

void editContainer::embedIn(QWidget* window)
{
    setParent(window);
    // Width and height -1: the container's own size.
    setGeometry(0, 0, 800, 600);
    runOpenHandlers();
    raise();
    show();
}

void editContainer::closeContainer()
{
    // The container stays parented until it is deleted.
    hide();
    deleteLater();
}

void editContainer::commitFocusedField()
{
    QWidget* focused = QApplication::focusWidget();
    // Only a line edit or the description area inside this container loses focus. That runs its
    // lost-focus handler before whatever follows.
    if (focused && isAncestorOf(focused) && (qobject_cast<QLineEdit*>(focused) || focused == txtDetails))
        focused->clearFocus();
}

void editContainer::tabEdit_Open()
{
    tabEdit->setTabText(0, languageModule::localText_PanelHeader1());
    tabEdit->setTabText(1, languageModule::localText_PanelHeader2());
    tabEdit->setTabText(2, languageModule::localText_PanelHeader3());
    tabEdit->setTabText(3, languageModule::localText_PanelHeader4());
}

void editContainer::tabEdit_Change()
{
    // The cursor is restored straight away. The only work is resetting intSelectedValue to 0.
    setCursor(Qt::WaitCursor);
    intSelectedValue = 0;
    setCursor(Qt::ArrowCursor);
}

void editContainer::limitTyping(QLineEdit* field, int limit, const QString& text)
{
    field->setMaxLength(std::max(limit, static_cast<int>(text.length())));
}

void editContainer::markChanged()
{
    appModule::session().isChanged = true;
    // Publish is disabled while there are unsaved changes, and Save becomes available.
    cmdPublish->setEnabled(false);
    cmdSave->setEnabled(true);
}

void editContainer::showStoredText(QLineEdit* field, int limit, const QString& text)
{
    // The limit is widened first, because QLineEdit::setText cuts a text longer than the maximum
    // length.
    limitTyping(field, limit, text);
    field->setText(text);
    // setText leaves the cursor at the end, which scrolls a long text to its end.
    field->setCursorPosition(0);
}

// ---- Failed reads and writes ----

void editContainer::storeEdit(Page page, const std::function<void()>& write)
{
    // TransactionLost must be caught before std::exception, which it derives from, or a lost
    // transaction would be reported as an ordinary failed write.
    try {
        write();
    } catch (const editorStore::TransactionLost& lost) {
        throw std::runtime_error(recoverLostEdits(lost).toStdString());
    } catch (const std::exception& error) {
        // Nothing was stored: the page shows what is stored again, so what is on screen is what
        // Save keeps.
        reloadPage(page);
        // Nested, so that whoever needs the engine's code (a failed opening) still finds it.
        std::throw_with_nested(std::runtime_error(
            QStringLiteral("The change was not stored: %1. The page shows the stored values "
                           "again; make the change again once that is solved.")
                .arg(editorStore::failureReason(error))
                .toStdString()));
    }
}

void editContainer::readOrShowNothing(const QString& what, const std::function<void()>& read,
    const std::function<void()>& showNothing)
{
    try {
        // With the game database open, the read runs as a transaction step on it; without it, it
        // runs directly.
        if (SQLite::Database* game = appModule::session().gameDB.get())
            editorStore::transactionStep(*game, read);
        else
            read();
    } catch (const editorStore::TransactionLost& lost) {
        // The page is cleared before the error goes on, so no half-read record stays on screen.
        showNothing();
        throw std::runtime_error(recoverLostEdits(lost).toStdString());
    } catch (const std::exception& error) {
        showNothing();
        std::throw_with_nested(std::runtime_error(
            QStringLiteral("The %1 could not be read: %2. Nothing is shown in its place; "
                           "choose it again to try once more.")
                .arg(what, editorStore::failureReason(error))
                .toStdString()));
    }
}

QString editContainer::recoverLostEdits(const std::exception& cause)
{
    appModule::Session& session = appModule::session();
    SQLite::Database* game = session.gameDB.get();
    SQLite::Database* editorDatabase = session.editorDB.get();
    // Both flags are read before beginWhereMissing starts new transactions, which would otherwise
    // hide which database lost its own.
    const bool gameLost = game && !editorStore::inTransaction(*game);
    const bool editorLost = editorDatabase && !editorStore::inTransaction(*editorDatabase);
    // Reloading a page may fail in the same way and come back here. The flag limits the reload to
    // the outer call, while each call still builds its message.
    if (!recovering) {
        recovering = true;
        // The guard clears the flag however the block ends, even when a reload throws.
        const struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done { recovering };
        for (Page page : { Page::Dataset, Page::Regions, Page::Countries, Page::Players })
            reloadPage(page);
        // Only now, with the user told below, do new transactions begin.
        if (session.transactions)
            session.transactions->beginWhereMissing();
        // Writes already held in a restarted transaction still count as unsaved, and they decide
        // Save, Publish and isChanged.
        const bool pending = (game && editorStore::holdsWrites(*game))
            || (editorDatabase && editorStore::holdsWrites(*editorDatabase));
        session.isChanged = pending;
        cmdSave->setEnabled(pending);
        cmdPublish->setEnabled(!pending);
    }
    QStringList lost;
    if (gameLost)
        lost << QStringLiteral("the regions, countries and players");
    if (editorLost)
        lost << QStringLiteral("the dataset's name, description, user name and e-mail address");
    // When neither database lost its transaction, the message speaks of the whole dataset. With
    // both lost, the two descriptions are joined with " and ".
    if (lost.isEmpty())
        lost << QStringLiteral("the dataset");
    return QStringLiteral("The unsaved changes to %1 are lost (%2); they were never stored. The pages now show "
                          "the dataset as it is stored: make those changes again.")
        .arg(lost.join(QStringLiteral(" and ")), editorStore::failureReason(cause));
}

void editContainer::checkTransactions()
{
    // The first database without a transaction throws. The recovery checks both, so the message
    // covers each one that was lost.
    for (SQLite::Database* db : { appModule::session().gameDB.get(), appModule::session().editorDB.get() })
        if (db && !editorStore::inTransaction(*db))
            throw std::runtime_error(
                recoverLostEdits(editorStore::TransactionLost("an error ended the transaction that held them"))
                    .toStdString());
}

void editContainer::reloadPage(Page page)
{
    // Errors are swallowed, so the recovery loop still reloads all four pages when one of them
    // fails.
    try {
        switch (page) {
        case Page::Dataset: reloadDatasetPage(); break;
        case Page::Regions: reloadRegionsPage(); break;
        case Page::Countries: reloadCountriesPage(); break;
        case Page::Players: reloadPlayersPage(); break;
        }
    } catch (const std::exception&) {
        // A record that cannot be read is no longer shown; choosing it again reads it again.
    }
}
