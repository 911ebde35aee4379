// Creating, listing, opening and deleting datasets, without widgets.
#pragma once

#include "core/session/app_module.h"
#include "core/session/user_error.h"
#include "core/storage/dataset_failures.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <exception>
#include <vector>

namespace datasets {

struct NewDatasetInput {
    QString name; // trimmed and title-cased when stored
    QString description; // trimmed when stored
    QString userName; // trimmed when stored
    QString email; // trimmed when stored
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
    QDateTime updated; // invalid when the stored value is no date-time
};

// The fifteen game tables that receive the change mark, in the order the columns are added.
const std::vector<const char*>& changeTrackedTables();

// Builds a new game database from the template under a temporary name (the copy with its change
// marks), registers the dataset in tblDatasets, then moves the file into place under its final name,
// connects gameDB to it and sets intSelectedDataset and intSelectedLanguage. Returns the new ID.
// A crash leaves either nothing that looks like a dataset or a registered dataset that the next start
// completes (finishInterruptedCreations). On failure nothing is left behind (no file, no row, gameDB
// closed); building and registering fail with a UserError that names the cause (a template that cannot
// be read or lacks what the editor needs, a full disk, the editor database refusing the row) and never
// the dataset's own files.
int64_t createDataset(appModule::Session& session, const NewDatasetInput& input,
    const QDateTime& now = QDateTime::currentDateTime());

// Run at start-up while this copy holds the editor folder. A plain file left under the temporary name of
// a dataset file is given its own name back while its dataset is registered (a creation whose row was
// stored, or a deletion that did not get as far as the row) and nothing else holds that name; an
// unregistered one is removed. Links, pipes and folders so named, and other names, are left alone, as
// are the files when a step fails.
void finishInterruptedCreations(appModule::Session& session);

// Connects gameDB to the game database of the dataset `datasetID`, a plain file of the editor folder
// under the whole name the editor gives dataset files (never a link to one, a pipe, a folder or a hard
// link, nor such an entry under its journals' names: the folder's gate), and reads it for the first time.
// Throws a UserError that names the reason: no such dataset, no stored name, a stored name that leads out
// of the editor folder or is no dataset file's, a missing file ("Cannot find the database. Please try
// again."), an entry that is no plain file (which, and what it is), a database that could not be read
// (and which), or the engine's refusal in the user's words; gameDB is then closed. A stored name is shown in quotes,
// with characters that would not show written as their codes.
void connectGameDatabase(appModule::Session& session, int64_t datasetID);

// Removes the dataset's row and its game database file; the file is set aside under its temporary
// name until the row is gone, so a crash leaves the dataset either whole or gone, and while the row
// stays its file stays under its own name. Only a plain file (no link, pipe or folder) of the whole name
// form the editor gives game databases, which no other dataset names, is ever removed, and only once
// the row is gone. Returns, when the row went but a file may have stayed (not a dataset file of the
// editor, another dataset's file too, no plain file, a name that could not be read, or a file that could
// not be removed, and what becomes of it), the message that says which and why; otherwise an empty text.
// A dataset without a row is left alone. Throws when the row stays.
QString deleteDataset(appModule::Session& session, int64_t datasetID);

// Every dataset by name, in SQLite's byte order.
std::vector<DatasetEntry> listDatasets(appModule::Session& session);
// One dataset's details; throws when there is no such row.
DatasetDetails readDatasetDetails(appModule::Session& session, int64_t datasetID);

// "YYYYMMDD_HHMMSS" of a moment, taken from its SQL date-time text.
QString creationStamp(const QDateTime& moment);
// Every blank-separated word starts with a capital; the other letters stay as typed.
QString titleCase(const QString& text);

} // namespace datasets
