#include "publish_file.h"

#include <SQLiteCpp/Exception.h>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sqlite3.h>

namespace publishing {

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

namespace {

// Bytes of the well-formed UTF-8 sequence at `s` (1 to 4); for an ill-formed one, minus the bytes that one
// replacement character stands for: the bytes before the first that cannot continue it (at least one).
int utf8Sequence(const unsigned char* s, size_t left)
{
    const unsigned char lead = s[0];
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<size_t>(i) >= left || s[i] < low || s[i] > high)
            return -i;
        low = 0x80;
        high = 0xBF;
    }
    return length;
}

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD; false when nothing needed replacing.
bool replaceInvalidUtf8(const char* text, size_t length, std::string& out)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t at = 0;
    bool replaced = false;
    while (at < length) {
        const int sequence = utf8Sequence(bytes + at, length - at);
        if (sequence > 0) {
            if (replaced)
                out.append(text + at, static_cast<size_t>(sequence));
            at += static_cast<size_t>(sequence);
            continue;
        }
        if (!replaced) {
            out.assign(text, at);
            replaced = true;
        }
        out += "\xEF\xBF\xBD";
        at += static_cast<size_t>(-sequence);
    }
    return replaced;
}

// RapidJSON's writer, with texts written as the publish file has always had them: ill-formed UTF-8
// replaced by U+FFFD (the writer would pass it through) and control characters without a short escape
// as \u00xx in lower case (the writer uses upper case).
class PublishWriter : public rapidjson::Writer<rapidjson::StringBuffer> {
public:
    using Writer::Writer;

    bool Text(const char* text, size_t length)
    {
        bool nonAscii = false;
        bool longEscape = false;
        for (size_t i = 0; i < length; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x80)
                nonAscii = true;
            else if (c < 0x20 && c != '\b' && c != '\t' && c != '\n' && c != '\f' && c != '\r')
                longEscape = true;
        }
        std::string replaced;
        if (nonAscii && replaceInvalidUtf8(text, length, replaced)) {
            text = replaced.data();
            length = replaced.size();
        }
        if (!longEscape)
            return String(text, static_cast<rapidjson::SizeType>(length));

        rapidjson::StringBuffer escaped;
        rapidjson::Writer<rapidjson::StringBuffer> side(escaped);
        side.String(text, static_cast<rapidjson::SizeType>(length));
        std::string json(escaped.GetString(), escaped.GetSize());
        for (size_t i = 0; i + 1 < json.size(); ++i) {
            if (json[i] != '\\')
                continue;
            if (json[i + 1] == 'u')
                for (size_t digit = i + 2; digit < i + 6 && digit < json.size(); ++digit)
                    json[digit] = static_cast<char>(std::tolower(static_cast<unsigned char>(json[digit])));
            ++i; // the escaped character
        }
        return RawValue(json.data(), json.size(), rapidjson::kStringType);
    }
};

using StatementHandle = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

StatementHandle prepare(SQLite::Database& db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    const int result = sqlite3_prepare_v2(db.getHandle(), sql, -1, &statement, nullptr);
    StatementHandle handle(statement, &sqlite3_finalize);
    if (result != SQLITE_OK)
        throw SQLite::Exception(db.getHandle(), result);
    return handle;
}

int columnIndex(sqlite3_stmt* statement, const char* name)
{
    const int count = sqlite3_column_count(statement);
    for (int i = 0; i < count; ++i)
        if (std::strcmp(sqlite3_column_name(statement, i), name) == 0)
            return i;
    throw SQLite::Exception(std::string("Unknown column name: ") + name);
}

} // namespace

std::string createPublishFile(SQLite::Database& gameDB)
{
    // Written straight from the rows: no tree of the document is ever built.
    rapidjson::StringBuffer buffer;
    PublishWriter writer(buffer);
    writer.StartObject();
    for (const PublishedTable& table : publishedTables()) {
        const StatementHandle query = prepare(gameDB, table.query);
        sqlite3_stmt* statement = query.get();
        // Column positions are looked up once per table; a missing column throws here.
        std::vector<int> columns;
        for (;;) {
            const int step = sqlite3_step(statement);
            if (step == SQLITE_DONE)
                break;
            if (step != SQLITE_ROW)
                throw SQLite::Exception(gameDB.getHandle(), step);
            if (columns.empty()) {
                for (const PublishedMember& member : table.members)
                    columns.push_back(columnIndex(statement, member.name));
                writer.Key(table.name);
                writer.StartArray();
            }
            writer.StartObject();
            for (size_t i = 0; i < table.members.size(); ++i) {
                writer.Key(table.members[i].name);
                if (table.members[i].isNumber) {
                    writer.Int64(sqlite3_column_int64(statement, columns[i]));
                } else {
                    // The bytes as stored (also of a blob or a number), as the text read has always given them.
                    const auto* text = static_cast<const char*>(sqlite3_column_blob(statement, columns[i]));
                    const int length = sqlite3_column_bytes(statement, columns[i]);
                    writer.Text(text ? text : "", static_cast<size_t>(length));
                }
            }
            writer.EndObject();
        }
        if (!columns.empty())
            writer.EndArray();
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace publishing
