// Opening a dataset into the editor: the editor (built at the first opening) is loaded and embedded
// over the start menu.
#pragma once

#include "core/storage/dataset_store.h"

#include <QDateTime>
#include <cstdint>

class QWidget;
class editContainer;

namespace datasets {

// Takes the editor (built at the first opening, or again when it is gone), stores it in the host's
// mainWindow.myContainer, loads the open dataset into it, embeds it over the start menu and disables
// the start menu entries; clears isJustOpenedDatabase. A dataset whose file or folder cannot be
// written is refused, and an error raised by any handler while the editor is filled fails the
// opening. On failure no transaction stays open, gameDB is closed, no editor is shown or stored in
// the host, isJustOpenedDatabase is false, the start menu stays usable, and a UserError that names
// the reason is thrown.
editContainer* openEditor();

// Builds the editor, hidden in `window`, unless it is built already. The start menu asks for it once
// it has shown itself, so that the first opening only fills the editor. A failure here is left to the
// first opening, which builds the editor again and reports it.
void prepareEditor(QWidget* window);

// Leaves the open dataset (whatever is still open on its connections is rolled back and the game
// database closed), hides the editor, takes it out of the host and makes the start menu usable again.
void closeEditor(editContainer* container);

// connectGameDatabase, then openEditor.
editContainer* openDataset(int64_t datasetID);

// createDataset, then openEditor; when the editor cannot be opened the new dataset is removed again
// (row and file), so a failed attempt leaves nothing behind. Rethrows the first error.
int64_t createAndOpenDataset(const NewDatasetInput& input, const QDateTime& now = QDateTime::currentDateTime());

} // namespace datasets
