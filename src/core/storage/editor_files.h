// Where the editor keeps its files and how it opens its databases: the editor folder in the user's
// documents folder with the editor database and the lock file in it, and the template database.
#pragma once

#include <QString>
#include <SQLiteCpp/Database.h>
#include <memory>

namespace startup {

// A connection that waits a while for another program's lock on the database before a statement
// fails; every connection of the editor is opened through it.
std::unique_ptr<SQLite::Database> openConnection(const QString& path, int flags);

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
