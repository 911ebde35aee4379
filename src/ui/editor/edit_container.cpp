// The editor container: its frame (tab panel and the Publish, Save and Exit buttons), its build,
// embedding and closing, and what happens when SQLite dropped an open transaction.
#include "edit_container.h"

#include "core/storage/editor_store.h"
#include "core/session/language_module.h"
#include "ui/shared/control_events.h"
#include "ui/pages/countries_page.h"
#include "ui/pages/dataset_page.h"
#include "ui/shared/guarded.h"
#include "ui/pages/players_page.h"
#include "ui/pages/regions_page.h"

#include <QApplication>
#include <QPushButton>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <optional>
#include <stdexcept>

using appModule::session;
using editorPages::EditorPage;

namespace {

// The tab panel, with its style option reachable so that page positions are known before it is shown.
class EditTabs : public QTabWidget {
public:
    using QTabWidget::initStyleOption;
    using QTabWidget::QTabWidget;
};

} // namespace

editContainer::editContainer()
{
    // The container itself.
    setGeometry(0, 0, 800, 600);
    setFixedSize(800, 600);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xEC, 0xEC, 0xEC));
    setPalette(palette);
    setFocusPolicy(Qt::NoFocus);

    tabEdit = new EditTabs(this);
    tabEdit->setObjectName(QStringLiteral("tabEdit"));
    dataset = new editorPages::DatasetPage(*this);
    regions = new editorPages::RegionsPage(*this);
    countries = new editorPages::CountriesPage(*this);
    players = new editorPages::PlayersPage(*this);
    for (EditorPage* page : pages()) {
        tabEdit->addTab(page, QStringLiteral("Tab %1").arg(tabEdit->count()));
        connect(page, &EditorPage::edited, this, &editContainer::markChanged);
    }
    tabEdit->setGeometry(20, 20, 760, 520);
    tabEdit->setCurrentIndex(0);
    placedOrigin = pageOrigin();
    // Choosing another page reloads, saves and writes nothing; it only keeps the focus out of the fields.
    connect(tabEdit, &QTabWidget::currentChanged, this, ui::guarded([this] { tabEdit_Change(); }));

    // In the layout's order, which is the order Tab takes: from the tab panel through the page shown,
    // then the frame buttons.
    for (EditorPage* page : pages())
        page->createControls(placedOrigin);

    // ---- Frame buttons, below the panel on every page ----
    cmdPublish = new QPushButton(QStringLiteral("Publish"), this);
    cmdPublish->setGeometry(20, 550, 200, 30);
    cmdSave = new QPushButton(QStringLiteral("Save"), this);
    cmdSave->setGeometry(448, 550, 200, 30);
    cmdSave->setEnabled(false);
    cmdExit = new QPushButton(QStringLiteral("Exit"), this);
    cmdExit->setGeometry(660, 550, 120, 30);
    for (QPushButton* button : { cmdPublish, cmdSave, cmdExit }) {
        button->setDefault(false);
        ui::pressOnReturn(button);
        // A click leaves the focus where it is; Tab reaches the buttons. Save and Exit first take
        // it from a text field, so that its edit is written (commitFocusedField).
        button->setFocusPolicy(Qt::TabFocus);
    }
    cmdPublish->setObjectName(QStringLiteral("cmdPublish"));
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    // A button of an editor that is closed (its window's focus may have stayed on it) does nothing.
    const auto frameAction = [this](void (editContainer::*action)()) {
        return ui::guarded([this, action](bool) {
            if (!isHidden())
                (this->*action)();
        });
    };
    connect(cmdPublish, &QPushButton::clicked, this, frameAction(&editContainer::cmdPublish_Action));
    connect(cmdSave, &QPushButton::clicked, this, frameAction(&editContainer::cmdSave_Action));
    connect(cmdExit, &QPushButton::clicked, this, frameAction(&editContainer::cmdExit_Action));
}

editContainer::~editContainer() = default;

std::vector<EditorPage*> editContainer::pages() const
{
    return { dataset, regions, countries, players };
}

QPoint editContainer::pageOrigin() const
{
    auto* tabs = static_cast<EditTabs*>(tabEdit);
    QStyleOptionTabWidgetFrame option;
    tabs->initStyleOption(&option);
    const QRect contents = tabs->style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, tabs);
    return tabEdit->pos() + contents.topLeft();
}

void editContainer::correctPagePlacement()
{
    // Once the panel has laid itself out the real origin is known; shift the pages' controls if the
    // style's estimate differed (for example after the localised titles changed the tab height).
    QWidget* page = tabEdit->currentWidget();
    if (!page || !tabEdit->isVisible())
        return;
    const QPoint actual = page->mapTo(this, QPoint(0, 0));
    const QPoint delta = placedOrigin - actual;
    if (delta.isNull())
        return;
    for (EditorPage* each : pages())
        for (QWidget* child : each->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!child->isWindow())
                child->move(child->pos() + delta);
    placedOrigin = actual;
}

void editContainer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!opened)
        ui::runGuarded([this] { runOpenHandlers(); });
    correctPagePlacement();
}

void editContainer::runOpenHandlers()
{
    if (opened)
        return;
    opened = true;
    tabEdit_Open();
    dataset->runOpenHandlers();
    regions->runOpenHandlers(Region);
    cmdExit_Open();
    cmdPublish_Open();
    cmdSave_Open();
    countries->runOpenHandlers(Region);
    players->runOpenHandlers(Region);
}

void editContainer::embedIn(QWidget* window)
{
    if (parentWidget() != window)
        setParent(window);
    // Width and height -1: the container's own size.
    setGeometry(0, 0, 800, 600);
    runOpenHandlers();
    raise();
    show();
    showOpeningFocus();
}

void editContainer::showOpeningFocus()
{
    // The tab panel, first in the editor's focus order (the Regions list that reading the regions asks
    // for lies on a page not shown at opening). Set at every opening, so that no focus left from the
    // dataset before (on Exit, its last click) lets Space leave this one at once. While a dataset
    // dialog is still open over the window, the focus goes there once the window is active again.
    tabEdit->setFocus(Qt::OtherFocusReason);
}

void editContainer::keepFocus(const QPointer<QWidget>& before)
{
    if (!isVisible())
        return;
    // A field was left before Save acted (its edit written): the focus does not go back into it
    // without the user, who comes back with a click that selects its whole text.
    if (before && before->isVisible() && before->isEnabled() && isAncestorOf(before) && !ui::isTextField(before)) {
        // Back where it was, as after any window that took the activation.
        if (QApplication::focusWidget() != before)
            before->setFocus(Qt::ActiveWindowFocusReason);
    } else {
        showOpeningFocus();
    }
}

void editContainer::tabEdit_Change()
{
    // The page shown gives the focus back to where it last was on it, when the focus was on the page
    // left. A field there was left by the page change (its edit written), so the page holds itself
    // instead (EditorPage::hideEvent), and the focus goes on to the tab panel: no field gets it
    // without the user, whose click into one selects its whole text. (The window's focus, which it
    // gives back when it is active again.)
    QWidget* focused = window()->focusWidget();
    if (!focused || !isAncestorOf(focused))
        return;
    const std::vector<EditorPage*> all = pages();
    if (ui::isTextField(focused) || std::find(all.begin(), all.end(), focused) != all.end())
        tabEdit->setFocus(Qt::OtherFocusReason);
}

void editContainer::closeContainer()
{
    // Each page first drops its record, which ends its edits: a focus that moves while the pages are
    // emptied and the editor hides writes nothing, into this dataset or any other.
    for (EditorPage* page : pages())
        page->showNoDataset();
    Region.clear();
    showFrameAsBuilt();
    opened = false;
    // No control of the closed editor keeps the focus, also while the window is inactive (a message
    // box has just closed): the window would give it back to that control, or send it the keys typed
    // on the start menu. The window itself takes it.
    QWidget* window = this->window();
    const auto inEditor = [this](const QWidget* control) { return control && isAncestorOf(control); };
    if (window != this && (inEditor(window->focusWidget()) || inEditor(QApplication::focusWidget())))
        window->setFocus(Qt::OtherFocusReason);
    hide();
    // Without a window to take it (an editor outside any), the focus just leaves.
    if (QWidget* focused = QApplication::focusWidget(); inEditor(focused))
        focused->clearFocus();
}

void editContainer::showFrameAsBuilt()
{
    tabEdit->setCurrentIndex(0);
    ui::setEnabledKeepingFocus(cmdSave, false, tabEdit);
    cmdPublish->setEnabled(true);
}

void editContainer::fillRegionLSTCBO()
{
    Region.clear();
    std::vector<regionClass> read = editorStore::readRegions(session().openGameDB(), session().selectedLanguageCode());
    regions->emptyList();
    countries->emptyRegionPopup();
    Region = std::move(read);
}

void editContainer::loadCountries(int64_t index)
{
    if (index == 0)
        countries->loadCountries();
    else if (index == 1)
        players->loadCountries();
}

void editContainer::commitFocusedField()
{
    // The window's own focus: a frame button clicked while the window is inactive acts before the window
    // is back, and the edit typed before it went must be written all the same.
    ui::leaveFocusedField(this, tabEdit);
}

void editContainer::tabEdit_Open()
{
    tabEdit->setTabText(0, languageModule::localText_PanelHeader1());
    tabEdit->setTabText(1, languageModule::localText_PanelHeader2());
    tabEdit->setTabText(2, languageModule::localText_PanelHeader3());
    tabEdit->setTabText(3, languageModule::localText_PanelHeader4());
}

void editContainer::markChanged()
{
    // A key that reaches a control of a closed editor changes nothing.
    if (isHidden())
        return;
    showChanged(true);
}

void editContainer::showChanged(bool changed)
{
    appModule::session().isChanged = changed;
    // A button that had the focus gives it to the tab panel, as an opening puts it: not on to Exit,
    // which the next Space would press, nor into a field (Save turns itself off once saved, an edit
    // by a control that takes no focus turns off the Publish that kept it).
    QPushButton* on = changed ? cmdSave : cmdPublish;
    QPushButton* off = changed ? cmdPublish : cmdSave;
    ui::setEnabledKeepingFocus(off, false, tabEdit);
    on->setEnabled(true);
}

datasetClass editContainer::datasetTexts() const
{
    return dataset->datasetTexts();
}

void editContainer::showPublished(const QDateTime& moment)
{
    dataset->showPublished(moment);
}

// ---- Lost transactions ----

QString editContainer::recoverLostEdits(const std::exception& cause)
{
    return recoverLostEdits(cause, LossDuring::Editing);
}

QString editContainer::recoverLostEdits(const std::exception& cause, LossDuring when)
{
    appModule::Session& session = appModule::session();
    SQLite::Database* game = session.gameDB.get();
    SQLite::Database* editorDatabase = session.editorDB.get();
    const bool gameLost = game && !editorStore::inTransaction(*game);
    const bool editorLost = editorDatabase && !editorStore::inTransaction(*editorDatabase);
    // Named before the page shows what is stored again.
    const QString datasetTexts = dataset->uncommittedTexts();
    // Why the stored dataset could not be shown again, if it could not.
    std::optional<QString> unread;
    if (!recovering) {
        recovering = true;
        const struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done { recovering };
        for (EditorPage* page : pages())
            if (std::optional<QString> cause = page->reloadPage(); cause && !unread)
                unread = cause;
        // Only now, with the user told below, do new transactions begin.
        if (session.transactions)
            session.transactions->beginWhereMissing();
        const bool pending = (game && editorStore::holdsWrites(*game))
            || (editorDatabase && editorStore::holdsWrites(*editorDatabase));
        showChanged(pending);
    }
    const QString reason = editorStore::failureReason(cause);
    // The editor database's transaction holds no edit of the user's besides the Dataset page's texts.
    QStringList lost;
    if (gameLost)
        lost << QStringLiteral("the regions, countries and players");
    if (editorLost && !datasetTexts.isEmpty())
        lost << datasetTexts;
    if (lost.isEmpty() && when == LossDuring::SaveBeforeAnyCommit)
        return notSaved(reason);
    // The moment of a Save is stamped in the editor database's transaction, and went with it: the page
    // keeps showing the date last stored.
    const QString changedOn
        = QStringLiteral("“%1” keeps the date stored before").arg(languageModule::localText_changedDate());
    if (when == LossDuring::SaveAfterGameCommit && lost.isEmpty())
        return QStringLiteral("The regions, countries and players are saved, but the date of this save could not "
                              "be stored (%1): %2.")
            .arg(reason, changedOn);
    if (lost.isEmpty())
        lost << QStringLiteral("the dataset");
    // Said only when it is so: a file that cannot be written may not let itself be read either.
    const QString shown = unread
        ? QStringLiteral("The dataset as it is stored cannot be read right now (%1), so the pages may still show "
                         "some of those changes: open the dataset again once that is solved.")
              .arg(*unread)
        : QStringLiteral("The pages now show the dataset as it is stored: make those changes again.");
    QString said = QStringLiteral("The unsaved changes to %1 are lost (%2); they were never stored. %3")
                       .arg(lost.join(QStringLiteral(" and ")), reason, shown);
    if (when != LossDuring::SaveAfterGameCommit)
        return said;
    return QStringLiteral("The regions, countries and players are saved. %1 The date of this save could not be "
                          "stored either: %2.")
        .arg(said, changedOn);
}
