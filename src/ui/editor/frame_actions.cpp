// Opening a dataset into the editor, and the frame buttons Publish, Save and Exit that end the two
// transactions opening began.
#include "ui/editor/edit_container.h"

#include "core/storage/editor_store.h"
#include "core/session/language_module.h"
#include "core/session/platform.h"
#include "core/storage/startup.h"
#include "ui/pages/dataset_page.h"
#include "ui/shared/messages.h"
#include "ui/editor/open_editor.h"
#include "ui/dialogs/publish_database_window.h"

#include <QPushButton>
#include <stdexcept>

void editContainer::loadDataset()
{
    appModule::Session& session = appModule::session();
    showFrameAsBuilt();
    SQLite::Database& editorDB = session.openEditorDB();
    // The dataset's game database is open too, or there is nothing to load.
    session.openGameDB();

    const editorStore::DatasetRow row = editorStore::readDataset(editorDB, session.intSelectedDataset);
    // A dataset whose language is unknown here would be edited against another language's rows.
    const int64_t language = editorStore::findLanguage(session.languageItem, row.languageCode);
    if (language < 0)
        throw UserError(languageModule::fillIn(languageModule::localText_DatasetLanguageUnknown(),
            { { "_LANGUAGE_", row.languageCode } }));

    dataset->showDataset(row);
    session.intSelectedLanguage = language;

    session.isJustOpenedDatabase = true;
    fillRegionLSTCBO();
    loadCountries(0);
    session.transactions.emplace(session);
    session.isChanged = false;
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
    // The dialog sends the Dataset page's texts as they stand: what a field holds is written first.
    commitFocusedField();
    windows::publishDatabaseWindow()->exec();
    // Publishing commits and begins on the editor database itself. Publish is offered only with
    // nothing unsaved, so a transaction it lost held no edit of the user's (the dialog has said what
    // was not recorded): a new one hides nothing.
    if (appModule::session().transactions)
        appModule::session().transactions->beginWhereMissing();
}

QString editContainer::notSaved(const QString& reason)
{
    return QStringLiteral("The changes were not saved: %1. They are kept; save again once that is solved, "
                          "or leave without saving.")
        .arg(reason);
}

void editContainer::commitEdits(bool beginAgain)
{
    appModule::Session& session = appModule::session();
    SQLite::Database* game = session.gameDB.get();
    // Asked before the commit ends it: whether the regions, countries and players hold edits.
    const bool gameEdits = game && editorStore::holdsWrites(*game);
    // The game database's edits are stored when it stands in the new, empty transaction begun after its commit.
    const auto gameCommitted = [&] {
        return gameEdits && editorStore::inTransaction(*game) && !editorStore::holdsWrites(*game);
    };
    try {
        const QDateTime moment = QDateTime::currentDateTime();
        session.openTransactions().commit(session.intSelectedDataset, moment, beginAgain);
        dataset->keepAsCommitted();
        // Only now is the stamp stored: the page shows it as an opening would read it back.
        dataset->showUpdated(platform::parseSqlDateTime(editorStore::updatedText(moment)));
    } catch (const editorStore::FileGone&) {
        // Nothing was stamped or committed, and nothing can be: the message says so.
        throw;
    } catch (const editorStore::TransactionLost& lost) {
        // Never "saved" over lost edits: the user is told what is stored and what is not, and the
        // editor stays open on what is stored.
        throw std::runtime_error(
            recoverLostEdits(lost, gameCommitted() ? LossDuring::SaveAfterGameCommit : LossDuring::SaveBeforeAnyCommit)
                .toStdString());
    } catch (const editorStore::OnlyGameSaved& cause) {
        // The editor database's edits wait in its transaction, with the stamp, for the next Save.
        const QString reason = QString::fromUtf8(cause.what());
        if (!gameEdits)
            std::throw_with_nested(std::runtime_error(notSaved(reason).toStdString()));
        const QString datasetTexts = dataset->uncommittedTexts();
        const QString waiting = datasetTexts.isEmpty() ? QStringLiteral("the date of this save is")
                                                       : QStringLiteral("the changes to %1 are").arg(datasetTexts);
        std::throw_with_nested(std::runtime_error(QStringLiteral(
            "The regions, countries and players are saved, but %1 not: %2. Save again once that is solved.")
                                                      .arg(waiting, reason)
                                                      .toStdString()));
    } catch (const std::exception& error) {
        std::throw_with_nested(std::runtime_error(notSaved(editorStore::failureReason(error)).toStdString()));
    }
}

void editContainer::cmdSave_Action()
{
    // Whatever the answer or the outcome, the focus ends where it was.
    const struct KeptFocus {
        editContainer* editor;
        // The window's focus, kept also while the window is inactive.
        QPointer<QWidget> before = editor->window()->focusWidget();
        ~KeptFocus() { editor->keepFocus(before); }
    } keptFocus { this };
    commitFocusedField();
    // A file that is gone keeps nothing: said at once, without asking whether to save.
    appModule::session().openTransactions().requireFilesInPlace();
    if (!ui::askYesNo(languageModule::localText_SaveChanges()))
        return;
    // Every edit since the last commit was refused: nothing is said to be saved, nor stamped.
    appModule::DatasetTransactions& transactions = appModule::session().openTransactions();
    if (transactions.nothingStored()) {
        transactions.restart();
        ui::showMessage(languageModule::localText_NothingToSave());
        showChanged(false);
        return;
    }
    // On any other failure both databases are still inside their transactions, the dataset stays
    // marked changed and the buttons keep their state, so the user can save again, drop the edits or leave.
    commitEdits(true);
    ui::showMessage(languageModule::localText_ChangesSaved());
    showChanged(false);
}

void editContainer::cmdExit_Action()
{
    commitFocusedField();
    appModule::Session& session = appModule::session();
    appModule::DatasetTransactions& transactions = session.openTransactions();
    if (!session.isChanged) {
        // Only a verification code stored since the last commit can be pending here.
        transactions.rollbackEditor();
    } else if (const std::optional<QString> gone = transactions.goneFile()) {
        // Nothing can be kept, so there is nothing to ask: the edits go, and the user is told.
        transactions.rollback();
        ui::showMessage(*gone);
    } else {
        // Escape or closing the question means "wait": only No drops the edits.
        switch (ui::askYesNoOrDismiss(languageModule::localText_SaveChanges())) {
        case ui::Answer::Dismissed:
            return;
        case ui::Answer::Yes:
            if (transactions.nothingStored()) {
                transactions.rollback();
                session.isChanged = false;
                ui::showMessage(languageModule::localText_NothingToSave());
                break;
            }
            // A failure leaves the editor open with both transactions in place.
            commitEdits(false);
            session.isChanged = false;
            ui::showMessage(languageModule::localText_ChangesSaved());
            break;
        case ui::Answer::No:
            transactions.rollback();
            break;
        }
    }
    // Closing ends whatever is still open on the game database without committing it.
    datasets::closeEditor(this);
}
