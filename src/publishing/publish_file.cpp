/*
 * Builds the publish file as compact JSON from the rows marked isChanged = 1 in five tables.
 * publishedTables gives each table's query and the columns to export, each marked as number or
 * text. createPublishFile runs each query, finds the column positions on the first row and writes
 * each row as an object in that column order. A table with no marked rows is left out, so with
 * none at all the result is {}.
 */
#include "publish_file.h"

#include <SQLiteCpp/Statement.h>
#include <array>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace publishing {

namespace {

// One exported column: its name, which is also the JSON key, and whether it is read as a 64-bit
// integer or as text.
struct Member {
    const char* name;
    bool isNumber;
};

struct PublishedTable {
    const char* name;
    const char* query;
    std::vector<Member> members;
};

// Built once, on first use; this order is the key order in the file, since ordered_json keeps
// insertion order.
const std::array<PublishedTable, 5>& publishedTables()
{
    static const std::array<PublishedTable, 5> tables { {
        { "tblCountries", "SELECT * FROM tblCountries WHERE isChanged = 1;",
            { { "ID", true }, { "description", false }, { "regionID", true }, { "fifaCode", false },
                { "pictureHex", false }, { "pictureSqr", false }, { "pictureRect", false },
                { "foundedYear", true }, { "joinedFIFAYear", true }, { "colorDark", false },
                { "colorLight", false }, { "fifaPoints", true }, { "prestige", true } } },
        { "tblLanguageCountries", "SELECT * FROM tblLanguageCountries WHERE isChanged = 1;",
            { { "ID", true }, { "countryID", true }, { "languageCode", false }, { "countryName", false } } },
        { "tblLanguageRegions", "SELECT * FROM tblLanguageRegions WHERE isChanged = 1;",
            { { "ID", true }, { "regionID", true }, { "languageCode", false }, { "regionName", false },
                { "cupName", false }, { "cupShortName", false }, { "titleHolderName", false } } },
        { "tblPlayers", "SELECT * FROM tblPlayers WHERE isChanged = 1;",
            { { "ID", true }, { "firstName", false }, { "lastName", false }, { "countryID", true },
                { "picture", false }, { "skill", true }, { "talent", true }, { "birthday", false },
                { "position", true } } },
        { "tblRegions", "SELECT * FROM tblRegions WHERE isChanged = 1;",
            { { "ID", true }, { "description", false }, { "shortCode", false }, { "fifaCode", false },
                { "cupImage", false } } },
    } };
    return tables;
}

} // namespace

std::string createPublishFile(SQLite::Database& gameDB)
{
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    for (const PublishedTable& table : publishedTables()) {
        SQLite::Statement query(gameDB, table.query);
        // Column positions are looked up once per table; a missing column throws here.
        std::vector<int> columns;
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        while (query.executeStep()) {
            // Columns are looked up only when a row exists, so a table without marked rows never
            // has its columns checked.
            if (columns.empty())
                for (const Member& member : table.members)
                    columns.push_back(query.getColumnIndex(member.name));
            nlohmann::ordered_json row = nlohmann::ordered_json::object();
            for (size_t i = 0; i < table.members.size(); ++i) {
                const SQLite::Column column = query.getColumn(columns[i]);
                // Numbers go out as JSON integers and text as JSON strings.
                if (table.members[i].isNumber)
                    row[table.members[i].name] = column.getInt64();
                else
                    row[table.members[i].name] = column.getString();
            }
            rows.push_back(std::move(row));
        }
        // Empty tables are omitted, e.g. two changed players and nothing else give
        // {"tblPlayers":[{...},{...}]}.
        if (!rows.empty())
            root[table.name] = std::move(rows);
    }
    // Invalid UTF-8 in a stored text is replaced rather than failing the whole build.
    return root.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace publishing
