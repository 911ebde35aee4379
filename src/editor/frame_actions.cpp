// Opening a dataset into the editor, and the frame buttons Publish, Save and Exit that end the two
// transactions opening began.
#include "edit_container.h"

#include "editor_store.h"
#include "publishing/publish_database_window.h"
#include "shell/app.h"
#include "shell/language_module.h"
#include "shell/main_window.h"
#include "shell/platform.h"
#include "shell/ui_support.h"

#include <QLabel>
#include <QPushButton>
#include <stdexcept>

namespace {

// Both connections of an open dataset, or a clear error when the editor has none.
void requireOpenDataset()
{
    if (!appModule::gameDB || !appModule::editorDB)
        throw std::runtime_error("No dataset is open.");
}

} // namespace

void mainWindow::openGameDatabase()
{
    editContainer* editor = myContainer.data();
    if (!editor)
        throw std::runtime_error("The editor to open the dataset in is missing.");
    requireOpenDataset();

    const editorStore::DatasetRow row = editorStore::readDataset(*appModule::editorDB, appModule::intSelectedDataset);
    // A dataset whose language is unknown here would be edited against another language's rows.
    const int64_t language = editorStore::findLanguage(appModule::languageItem, row.languageCode);
    if (language < 0)
        throw UserError(languageModule::fillIn(languageModule::localText_DatasetLanguageUnknown(),
            { { "_LANGUAGE_", row.languageCode } }));

    editor->showDatasetTexts(row.name, row.userName, row.email, row.description);
    editor->lblDatabaseDetails[1]->setText(platform::localeDateTime(row.created));
    editor->lblDatabaseDetails[2]->setText(platform::localeDateTime(row.updated));
    editor->lblDatabaseDetails[3]->setText(row.published.isValid() ? platform::localeDateTime(row.published)
                                                                   : languageModule::localText_NotYetPublished());
    appModule::intSelectedLanguage = language;
    editor->lblDatabaseDetails[0]->setText(languageModule::getLanguageName(row.languageCode));

    appModule::isJustOpenedDatabase = true;
    editor->fillRegionLSTCBO();
    editor->loadCountries(0);
    editorStore::beginTransactions(*appModule::gameDB, *appModule::editorDB);
    isChanged = false;
}

void editContainer::cmdPublish_Open()
{
    cmdPublish->setText(languageModule::localText_MenuItem_PublishDataset());
}

void editContainer::cmdSave_Open()
{
    cmdSave->setText(languageModule::localText_MenuItem_SaveChanges());
}

void editContainer::cmdExit_Open()
{
    cmdExit->setText(languageModule::localText_MenuItem_exit());
}

void editContainer::cmdPublish_Action()
{
    windows::publishDatabaseWindow()->exec();
    // Publishing commits and begins on the editor database itself; a failure there must not leave the
    // editor writing outside a transaction.
    checkTransactions();
}

void editContainer::commitEdits(bool beginAgain)
{
    try {
        editorStore::commitTransactions(*appModule::gameDB, *appModule::editorDB, appModule::intSelectedDataset,
            QDateTime::currentDateTime(), beginAgain);
    } catch (const editorStore::TransactionLost& lost) {
        // Never "saved" over lost edits: the user is told, and the editor stays open on what is stored.
        throw std::runtime_error(recoverLostEdits(lost).toStdString());
    }
}

void editContainer::cmdSave_Action()
{
    commitFocusedField();
    requireOpenDataset();
    if (!ui::askYesNo(languageModule::localText_SaveChanges()))
        return;
    // On any other failure both databases are still inside their transactions, the dataset stays
    // marked changed and the buttons keep their state, so the user can save again, drop the edits or leave.
    commitEdits(true);
    ui::showMessage(languageModule::localText_ChangesSaved());
    ::mainWindow* window = windows::mainWindow();
    window->isChanged = false;
    cmdSave->setEnabled(false);
    cmdPublish->setEnabled(true);
}

void editContainer::cmdExit_Action()
{
    commitFocusedField();
    requireOpenDataset();
    ::mainWindow* window = windows::mainWindow();
    if (!window->isChanged) {
        // Only a verification code stored since the last commit can be pending here.
        editorStore::rollbackEditorTransaction(*appModule::editorDB);
    } else {
        // Escape or closing the question means "wait": only No drops the edits.
        switch (ui::askYesNoOrDismiss(languageModule::localText_SaveChanges())) {
        case ui::Answer::Dismissed:
            return;
        case ui::Answer::Yes:
            // A failure leaves the editor open with both transactions in place.
            commitEdits(false);
            window->isChanged = false;
            ui::showMessage(languageModule::localText_ChangesSaved());
            break;
        case ui::Answer::No:
            editorStore::rollbackTransactions(*appModule::gameDB, *appModule::editorDB);
            break;
        }
    }
    // Closing ends whatever is still open on the game database without committing it.
    appModule::gameDB.reset();
    window->setEntriesEnabled(true);
    closeContainer();
}
