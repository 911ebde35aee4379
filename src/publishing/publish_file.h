// The publish file: the marked rows (isChanged = 1) of the five tables the editor changes, as compact JSON.
#pragma once

#include <SQLiteCpp/Database.h>
#include <string>

namespace publishing {

// Builds the document in memory. Throws what the database throws (a missing table or column of a
// table with marked rows); then no text is returned.
std::string createPublishFile(SQLite::Database& gameDB);

} // namespace publishing
