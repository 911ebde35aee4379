// The dataset editor: a tab panel with the Dataset, Regions, Countries and Players pages, and the
// Publish, Save and Exit buttons that end the two open transactions. The pages are built once, with
// the editor, and filled at each opening.
#pragma once

#include "core/session/app_module.h"
#include "ui/shared/control_events.h"
#include "ui/pages/editor_page.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <vector>

class QDateTime;
class QPushButton;
class QTabWidget;

namespace editorPages {
class DatasetPage;
class RegionsPage;
class CountriesPage;
class PlayersPage;
} // namespace editorPages

class editContainer : public QWidget, public editorPages::EditorFrame {
    Q_OBJECT
public:
    editContainer();
    ~editContainer() override;

    // The regions of the dataset's language (fillRegionLSTCBO): the Regions page's list and the
    // region pop-ups of the Countries and Players pages show them when the editor opens.
    std::vector<regionClass> Region;

    // ---- Opening and closing ----
    // Loads the open dataset (intSelectedDataset on gameDB and editorDB): the Dataset page, the
    // language in use, the regions and the first country list; then begins the dataset's two
    // transactions and marks it unchanged. Leaves isJustOpenedDatabase set.
    void loadDataset();
    void fillRegionLSTCBO();
    // The countries of the region chosen on the Countries page (0) or the Players page (1).
    void loadCountries(int64_t index);
    // Embeds the editor in a window at 0, 0 at its own 800 x 600 and runs the open handlers, which
    // fill the pages' lists and show the first region, country and player.
    void embedIn(QWidget* window);
    // Takes the editor out of its window and leaves it as built, holding nothing of the dataset, for
    // the next opening.
    void closeContainer();

    // ---- What the pages, the picker and publishing use ----
    // Marks the dataset changed.
    void markChanged();
    // Whether the dataset has unsaved edits: the session's flag, Save on, Publish off, all at once.
    void showChanged(bool changed);
    // The Dataset page's texts (what publishing sends) and its published date.
    datasetClass datasetTexts() const;
    void showPublished(const QDateTime& moment);
    QString recoverLostEdits(const std::exception& cause) override;

    editorPages::DatasetPage& datasetPage() const { return *dataset; }
    editorPages::RegionsPage& regionsPage() const { return *regions; }
    editorPages::CountriesPage& countriesPage() const { return *countries; }
    editorPages::PlayersPage& playersPage() const { return *players; }

    // ---- Handlers of the frame ----
    void tabEdit_Open();
    void tabEdit_Change();
    void cmdExit_Action();
    void cmdExit_Open();
    void cmdPublish_Action();
    void cmdPublish_Open();
    void cmdSave_Action();
    void cmdSave_Open();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Runs the open handlers of every control, once per opening (embedIn, or the first show).
    void runOpenHandlers();
    // Moves the focus out of a text field of the editor, so that its lost-focus handler writes it
    // before Save or Exit acts.
    void commitFocusedField();
    // The focus at each opening: the tab panel.
    void showOpeningFocus();
    // Puts the focus back on `before` after a frame action, or where an opening puts it when that
    // control can no longer take it (Save, which its own success disables) or is a field.
    void keepFocus(const QPointer<QWidget>& before);
    // The first page shown, Save disabled and Publish enabled, as every opening starts.
    void showFrameAsBuilt();
    // Commits the edits (Save, Exit answered Yes), recovering a lost transaction.
    void commitEdits(bool beginAgain);
    // When SQLite dropped a transaction: while the user edits, or in a Save (or Exit answered Yes) that
    // committed nothing yet, or after it committed the game database.
    enum class LossDuring { Editing, SaveBeforeAnyCommit, SaveAfterGameCommit };
    QString recoverLostEdits(const std::exception& cause, LossDuring when);
    // A Save that stored nothing and lost nothing: both databases are still inside their transactions.
    static QString notSaved(const QString& reason);
    // Where page controls go in the tab panel, from the style, before the panel has been shown.
    QPoint pageOrigin() const;
    // The page origin the controls were placed for; corrected once the panel has its real layout.
    QPoint placedOrigin;
    void correctPagePlacement();
    std::vector<editorPages::EditorPage*> pages() const;

    QTabWidget* tabEdit = nullptr;
    QPushButton* cmdPublish = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdExit = nullptr;
    editorPages::DatasetPage* dataset = nullptr;
    editorPages::RegionsPage* regions = nullptr;
    editorPages::CountriesPage* countries = nullptr;
    editorPages::PlayersPage* players = nullptr;

    bool opened = false;
    bool recovering = false;
    // Detaches every control's handlers before the controls are destroyed (see HandlerScope).
    ui::HandlerScope handlerScope { this };
};
