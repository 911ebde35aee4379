// Where the editor keeps its files and how it opens its databases: the editor folder in the user's
// documents folder with the editor database and the lock file in it, and the template database.
#pragma once

#include <QString>
#include <SQLiteCpp/Database.h>
#include <memory>
#include <optional>

namespace startup {

// A connection that waits a while for another program's lock on the database before a statement
// fails; every connection of the editor is opened through it.
std::unique_ptr<SQLite::Database> openConnection(const QString& path, int flags);

// The path SQLite is given for a database of the editor folder: the folders above it resolved, since its
// no-follow open, which refuses a link put in the database's place, refuses a link anywhere in the path,
// and the editor folder may lie in a documents folder that was moved and linked back.
QString resolvedFolderPath(const QString& path);

// Opens a database of the editor folder (the editor database, a dataset's file) with `flags`, at its
// resolved path and refusing a link in its place. What stands under its name and its journals' is judged
// by the folder's gate (folder_gate.h) when SQLite opens each of them. Throws what the engine throws.
std::unique_ptr<SQLite::Database> openFolderDatabase(const QString& path, int flags);

// Why SQLite opened for reading only a connection that was to write: it does so whatever made the open
// for writing fail. Nothing while the connection may write.
struct ReadOnlyOpening {
    bool fileReadOnly = false; // the file itself may not be written
    QString reason; // else the system's reason why it could not be opened for writing
};
std::optional<ReadOnlyOpening> readOnlyOpening(SQLite::Database& db);

// The name of the lock file in the editor folder.
QString lockFileName();
// The name of the editor database in the editor folder.
QString editorDatabaseName();
// The template database: every new dataset is a copy of it, and it holds the language list.
QString templatePath();

// The editor folder's name in the user's documents folder (App.folderString), and its full path.
QString folderName();
QString editorFolder();

} // namespace startup
