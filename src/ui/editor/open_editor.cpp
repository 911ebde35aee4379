#include "open_editor.h"

#include "core/session/app_module.h"
#include "ui/editor/edit_container.h"
#include "ui/editor/editor_host.h"
#include "ui/shared/guarded.h"

#include <QDir>
#include <QImage>
#include <QPointer>

namespace datasets {

namespace {

// The editor is built once per run (by the start menu once it shows, or else at the first opening) and
// filled again at each opening; between openings it stays hidden in the start menu window, holding
// nothing of the last dataset.
QPointer<editContainer>& builtEditor()
{
    static QPointer<editContainer> editor;
    return editor;
}

// The built editor, or a new one when there is none yet (or it is shown, which no opening expects).
editContainer* editorToOpen(ui::EditorHost& host)
{
    editContainer* editor = builtEditor().data();
    if (!editor || editor == host.embeddedEditor() || editor->isVisible()) {
        editor = new editContainer();
        builtEditor() = editor;
    }
    return editor;
}

// Puts everything back as it was before an editor was opened, so the start menu can be used again.
void abandonEditor(editContainer* container)
{
    closeEditor(container);
    appModule::session().isJustOpenedDatabase = false;
    appModule::session().isChanged = false;
}

} // namespace

void closeEditor(editContainer* container)
{
    appModule::session().closeDataset();
    ui::EditorHost& host = ui::editorHost();
    host.setEntriesEnabled(true);
    if (container)
        container->closeContainer();
    host.setEmbeddedEditor(nullptr);
}

namespace {
// openEditor; a `newDataset` that fails to open is told as a failed creation, since it goes again.
editContainer* openEditorOn(bool newDataset)
{
    appModule::Session& session = appModule::session();
    ui::EditorHost& host = ui::editorHost();
    editContainer* container = nullptr;
    const QString file = session.gameDB
        ? QDir::toNativeSeparators(QString::fromStdString(session.gameDB->getFilename()))
        : QString();
    try {
        if (session.gameDB)
            requireWritableDataset(*session.gameDB);
        container = editorToOpen(host);
        host.setEmbeddedEditor(container);
        {
            // Filling raises the pages' handlers; an error in any of them is a failed opening, not a
            // half-filled editor.
            ui::ErrorCapture capture;
            host.openGameDatabase();
            container->embedIn(host.hostWindow());
            capture.rethrowFirst();
        }
        host.setEntriesEnabled(false);
        session.isJustOpenedDatabase = false;
        return container;
    } catch (const std::exception& failure) {
        // Judged while both connections are open: they tell which of them failed to read.
        const UserError reason = openingFailure(failure, file, newDataset, &session);
        abandonEditor(container);
        throw reason;
    } catch (...) {
        abandonEditor(container);
        throw;
    }
}
} // namespace

editContainer* openEditor()
{
    return openEditorOn(false);
}

void prepareEditor(QWidget* window)
{
    if (builtEditor())
        return;
    try {
        auto* editor = new editContainer();
        editor->setParent(window);
        // Hidden by hand: a widget never shown would show with its window the next time that shows.
        editor->hide();
        builtEditor() = editor;
        // One paint off the screen loads the fonts, glyphs and style pictures that the first
        // opening would otherwise wait for.
        editor->setGeometry(0, 0, 800, 600);
        QImage scratch(editor->size(), QImage::Format_ARGB32_Premultiplied);
        editor->render(&scratch);
    } catch (const std::exception&) {
        // The first opening tries again and says what is wrong.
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
        openEditorOn(true);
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
