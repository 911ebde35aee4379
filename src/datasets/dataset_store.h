// Creating, listing, opening and deleting datasets, without widgets.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

class editContainer;

namespace datasets {

struct NewDatasetInput {
    QString name;        // trimmed and title-cased when stored
    QString description; // trimmed when stored
    QString userName;    // trimmed when stored
    QString email;       // trimmed when stored
    int64_t languageIndex = 0; // index into languageItem
};

// Copies the template into a new game database in the editor folder, adds the change marks,
// registers the dataset in tblDatasets, connects gameDB to the new file and sets
// intSelectedDataset and intSelectedLanguage. Returns the new ID.
// On failure nothing is left behind (no file, no row, gameDB closed) and the error is rethrown.
int64_t createDataset(const NewDatasetInput& input, const QDateTime& now = QDateTime::currentDateTime());

// Connects gameDB to the game database of the dataset `datasetID` (a plain file name in the editor folder).
void connectGameDatabase(int64_t datasetID);

// Makes a new editor, stores it in mainWindow.myContainer, loads the open dataset into it, embeds it over
// the start menu and disables the start menu entries; clears isJustOpenedDatabase.
// On failure no transaction stays open, gameDB is closed, isJustOpenedDatabase is false,
// the start menu stays usable, and the error is rethrown.
editContainer* openEditor();

// Removes the dataset's game database file (a plain file name inside the editor folder only) and its row.
void deleteDataset(int64_t datasetID);

} // namespace datasets
