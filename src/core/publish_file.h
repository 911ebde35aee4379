// The publish file: the marked rows (isChanged = 1) of the five tables the editor changes, as compact JSON.
#pragma once

#include <SQLiteCpp/Database.h>
#include <array>
#include <string>
#include <vector>

namespace publishing {

struct PublishedMember {
    const char* name; // the column's name, also the member's
    bool isNumber; // read as a 64-bit integer, else as text
};

struct PublishedTable {
    const char* name;
    const char* query; // its marked rows
    std::vector<PublishedMember> members;
};

// The five tables in the order of the document, each with its members in order.
const std::array<PublishedTable, 5>& publishedTables();

// Builds the document in memory. Throws what the database throws (a missing table or column of a
// table with marked rows); then no text is returned.
std::string createPublishFile(SQLite::Database& gameDB);

} // namespace publishing
