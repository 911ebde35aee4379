// Creating, listing, opening and deleting datasets, without widgets.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

class editContainer;

namespace datasets {

struct NewDatasetInput {
    QString name;        // trimmed and title-cased when stored
    QString description; // trimmed when stored
    QString userName;    // trimmed when stored
    QString email;       // trimmed when stored
    int64_t languageIndex = 0; // index into languageItem
};

// A row of the load-dataset list.
struct DatasetEntry {
    int64_t id = 0;
    QString name;
};

// What the load-dataset dialog shows of one dataset.
struct DatasetDetails {
    QString name;
    QString description;
    QString languageCode;
    QDateTime updated;
};

// The fifteen game tables that receive the change mark, in the order the columns are added.
const std::vector<const char*>& changeTrackedTables();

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

// createDataset, then openEditor; when the editor cannot be opened the new dataset is removed again
// (row and file), so a failed attempt leaves nothing behind. Rethrows the first error.
int64_t createAndOpenDataset(const NewDatasetInput& input, const QDateTime& now = QDateTime::currentDateTime());

// Removes the dataset's game database file (a plain file name inside the editor folder only) and its row.
// A dataset without a row is left alone. A stored name that is not a plain file name is refused with an
// error and nothing is deleted; a file that exists but cannot be removed does not stop the row's removal.
void deleteDataset(int64_t datasetID);

// Every dataset by name, in SQLite's byte order.
std::vector<DatasetEntry> listDatasets();
// One dataset's details; throws when there is no such row or its change date cannot be read.
DatasetDetails readDatasetDetails(int64_t datasetID);

// The editor folder: the folder named App.folderString in the documents folder.
QString editorFolder();
// "YYYYMMDD_HHMMSS" of a moment, taken from its SQL date-time text.
QString creationStamp(const QDateTime& moment);
// Every blank-separated word starts with a capital; the other letters stay as typed.
QString titleCase(const QString& text);

} // namespace datasets
