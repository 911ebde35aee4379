#include "publish_file.h"

#include "core/publishing/running_threads.h"
#include "core/publishing/thread_report.h"
#include "core/session/platform.h"

#include <QDir>
#include <QRegularExpression>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sqlite3.h>
#include <stdexcept>
#include <string>

namespace publishing {

const std::array<PublishedTable, 5>& publishedTables()
{
    static const std::array<PublishedTable, 5> tables { {
        { "tblCountries", "SELECT * FROM tblCountries WHERE isChanged = 1;",
            { { "ID", true }, { "description", false }, { "regionID", true }, { "fifaCode", false },
                { "pictureHex", false }, { "pictureSqr", false }, { "pictureRect", false }, { "foundedYear", true },
                { "joinedFIFAYear", true }, { "colorDark", false }, { "colorLight", false }, { "fifaPoints", true },
                { "prestige", true } } },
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
template <class Output>
class PublishWriter : public rapidjson::Writer<Output> {
public:
    using rapidjson::Writer<Output>::Writer;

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
            return this->String(text, static_cast<rapidjson::SizeType>(length));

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
        return this->RawValue(json.data(), json.size(), rapidjson::kStringType);
    }
};

using StatementHandle = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

StatementHandle prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    const int result = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    StatementHandle handle(statement, &sqlite3_finalize);
    if (result != SQLITE_OK)
        throw SQLite::Exception(db, result);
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

// Whether a build is asked to stop. Shared by the build's thread and the window.
struct BuildControl {
    std::atomic<bool> stopped { false };
};

// Stopping a build ends it here, between two rows.
struct BuildStopped { };

// The document written row by row straight to `out`: no tree of it, and no copy of it, is ever built.
// `control` stops the build when asked.
template <class Output>
void writeDocument(sqlite3* db, Output& out, const BuildControl& control)
{
    PublishWriter<Output> writer(out);
    writer.StartObject();
    for (const PublishedTable& table : publishedTables()) {
        const StatementHandle query = prepare(db, table.query);
        sqlite3_stmt* statement = query.get();
        // Column positions are looked up once per table; a missing column throws here.
        std::vector<int> columns;
        for (;;) {
            const int step = sqlite3_step(statement);
            if (control.stopped.load(std::memory_order_relaxed))
                throw BuildStopped();
            if (step == SQLITE_DONE)
                break;
            if (step != SQLITE_ROW)
                throw SQLite::Exception(db, step);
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
}

// The document's bytes gathered in memory. The buffer doubles as it fills, through realloc, which moves
// a large block's pages rather than copying them, so the memory taken stays near the text's own size.
class MemoryOutput {
public:
    using Ch = char;

    void Put(char c)
    {
        Reserve(1);
        PutUnsafe(c);
    }
    // Room for `count` more bytes without a check each.
    void Reserve(size_t count)
    {
        if (room - at < count)
            grow(count);
    }
    void PutUnsafe(char c) { data[at++] = c; }
    void Flush() { }

    // The text written, with no room to spare; the output is empty afterwards.
    QByteArray take()
    {
        bytes.resize(static_cast<qsizetype>(at));
        bytes.squeeze();
        data = nullptr;
        room = 0;
        at = 0;
        return std::move(bytes);
    }

private:
    void grow(size_t count)
    {
        constexpr size_t firstRoom = size_t { 64 } * 1024;
        const size_t wanted = std::max({ at + count, room * 2, firstRoom });
        if (wanted > static_cast<size_t>(std::numeric_limits<qsizetype>::max()) - 1)
            throw std::bad_alloc();
        // The room is reserved exactly, then taken as the array's size without being filled.
        bytes.reserve(static_cast<qsizetype>(wanted));
        bytes.resize(static_cast<qsizetype>(wanted));
        data = bytes.data();
        room = wanted;
    }

    QByteArray bytes;
    char* data = nullptr;
    size_t room = 0;
    size_t at = 0;
};

} // namespace

} // namespace publishing

namespace rapidjson {
template <>
inline void PutReserve(publishing::MemoryOutput& stream, size_t count)
{
    stream.Reserve(count);
}
template <>
inline void PutUnsafe(publishing::MemoryOutput& stream, char c)
{
    stream.PutUnsafe(c);
}
} // namespace rapidjson

namespace publishing {

namespace {

// How long the program's end waits for a build it stopped: it stops within a row or a few thousand of
// SQLite's steps.
constexpr std::chrono::milliseconds buildStopBound { 2000 };

} // namespace

void removeLeftoverPublishFiles(const QString& folder)
{
    static const QRegularExpression form(QStringLiteral("^quillory-publish-[a-z0-9]{6}\\.json$"));
    const QDir dir(folder);
    const QStringList names = dir.entryList({ QStringLiteral("quillory-publish-*.json") },
        QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (form.match(name).hasMatch())
            platform::removePlainFile(dir.filePath(name));
}

// One build, shared by its thread and the window's object, so that neither waits for the other.
class BuildJob {
public:
    QString databasePath;
    BuildControl control;
    std::atomic<bool> running { false };

    // Guards `listener`, which the window's object clears when it lets the build go.
    std::mutex lock;
    PublishFileBuild* listener = nullptr;

    static void run(const std::shared_ptr<BuildJob>& job);
    // Nothing is reported any more, and the build stops. From any thread.
    void letGo()
    {
        std::lock_guard<std::mutex> guard(lock);
        listener = nullptr;
        control.stopped = true;
    }

private:
    QByteArray build();
};

QByteArray BuildJob::build()
{
    // A connection of the build's own, used on this thread alone. The editor holds the dataset's file
    // open under a path without links; a link put in its place is refused.
    SQLite::Database db(databasePath.toStdString(),
        SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX | SQLite::OPEN_NOFOLLOW);
    sqlite3* handle = db.getHandle();
    // Stopping also ends a step that scans many unmarked rows before it finds a marked one.
    sqlite3_progress_handler(
        handle, 1000, [](void* self) { return static_cast<BuildJob*>(self)->control.stopped.load() ? 1 : 0; }, this);
    // Another program writing the file holds the build up for a while, never past a stop.
    sqlite3_busy_handler(
        handle,
        [](void* self, int count) {
            if (static_cast<BuildJob*>(self)->control.stopped.load() || count >= 500)
                return 0;
            sqlite3_sleep(10);
            return 1;
        },
        this);
    // The five tables as of one moment, whatever another program commits meanwhile.
    db.exec("BEGIN");
    MemoryOutput out;
    writeDocument(handle, out, control);
    return out.take();
}

void BuildJob::run(const std::shared_ptr<BuildJob>& job)
{
    QString failure;
    QByteArray text;
    try {
        text = job->build();
    } catch (const BuildStopped&) {
    } catch (const std::bad_alloc&) {
        failure = QStringLiteral("there is not enough memory for the publish file");
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        if (failure.isEmpty())
            failure = QStringLiteral("the publish file could not be built");
    }
    {
        std::lock_guard<std::mutex> guard(job->lock);
        job->running = false;
        if (PublishFileBuild* listener = job->listener)
            postReport(listener, [listener, failure, text = std::move(text)] { listener->deliver(failure, text); });
    }
}

PublishFileBuild::PublishFileBuild(QObject* parent)
    : QObject(parent)
{
}

PublishFileBuild::~PublishFileBuild()
{
    cancel();
}

void PublishFileBuild::start(const QString& databasePath)
{
    if (job)
        throw std::logic_error("a publish file build is started once");
    auto made = std::make_shared<BuildJob>();
    made->databasePath = databasePath;
    made->listener = this;
    made->running = true;
    job = made;
    // At the program's end the build is stopped as a closed dialog stops it, and waited for.
    BuildJob* started = made.get();
    try {
        startWorkerThread(made, { [started] { started->letGo(); }, [] { return buildStopBound; } }, &BuildJob::run);
    } catch (...) {
        made->running = false;
        cancel();
        throw;
    }
}

void PublishFileBuild::cancel()
{
    if (job)
        job->letGo();
}

bool PublishFileBuild::running() const
{
    return job && job->running.load();
}

void PublishFileBuild::deliver(const QString& failure, const QByteArray& text)
{
    // A report that was on its way when the build was cancelled is dropped.
    if (!job || job->control.stopped.load())
        return;
    built = text;
    emit finished(failure);
}

} // namespace publishing
