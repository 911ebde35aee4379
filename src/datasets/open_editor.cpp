#include "open_editor.h"

#include "editor/edit_container.h"
#include "shell/app_module.h"
#include "shell/main_window.h"
#include "shell/ui_support.h"

#include <QDir>

namespace datasets {

namespace {

// Puts everything back as it was before an editor was opened, so the start menu can be used again.
void abandonEditor(mainWindow* window, editContainer* container)
{
    appModule::Session& session = appModule::session();
    session.closeDataset();
    session.isJustOpenedDatabase = false;
    session.isChanged = false;
    if (container) {
        container->hide();
        container->deleteLater();
    }
    window->myContainer = nullptr;
    window->setEntriesEnabled(true);
}

} // namespace

editContainer* openEditor()
{
    appModule::Session& session = appModule::session();
    mainWindow* window = windows::mainWindow();
    editContainer* container = nullptr;
    const QString file
        = session.gameDB ? QDir::toNativeSeparators(QString::fromStdString(session.gameDB->getFilename())) : QString();
    try {
        if (session.gameDB)
            requireWritableDataset(*session.gameDB);
        container = new editContainer();
        window->myContainer = container;
        {
            // Filling raises the pages' handlers; an error in any of them is a failed opening, not a
            // half-filled editor.
            ui::ErrorCapture capture;
            window->openGameDatabase();
            container->embedIn(window);
            capture.rethrowFirst();
        }
        window->setEntriesEnabled(false);
        session.isJustOpenedDatabase = false;
        return container;
    } catch (const std::exception& failure) {
        abandonEditor(window, container);
        throw openingFailure(failure, file);
    } catch (...) {
        abandonEditor(window, container);
        throw;
    }
}

editContainer* openDataset(int64_t datasetID)
{
    connectGameDatabase(appModule::session(), datasetID);
    return openEditor();
}

int64_t createAndOpenDataset(const NewDatasetInput& input, const QDateTime& now)
{
    const int64_t id = createDataset(appModule::session(), input, now);
    try {
        openEditor();
    } catch (...) {
        try {
            deleteDataset(appModule::session(), id);
        } catch (const std::exception&) {
            // The editor's error is the one the user needs to see.
        }
        throw;
    }
    return id;
}

} // namespace datasets
