#include "publish_file.h"

#include "core/publishing/running_threads.h"
#include "core/publishing/thread_report.h"
#include "core/session/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <array>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

// The document's bytes going to a file through a buffer of its own, in large writes.
class FileOutput {
public:
    using Ch = char;

    explicit FileOutput(int descriptor)
        : descriptor(descriptor)
        , buffer(size_t { 256 } * 1024)
    {
    }

    void Put(char c)
    {
        if (at == buffer.size())
            Flush();
        buffer[at++] = c;
    }
    // Room for `count` more bytes without a check each; the buffer grows for a text longer than it.
    void Reserve(size_t count)
    {
        if (buffer.size() - at >= count)
            return;
        Flush();
        if (buffer.size() < count)
            buffer.resize(count);
    }
    void PutUnsafe(char c) { buffer[at++] = c; }

    void Flush()
    {
        size_t written = 0;
        while (written < at) {
            const ssize_t result = ::write(descriptor, buffer.data() + written, at - written);
            if (result < 0 && errno == EINTR)
                continue;
            if (result <= 0)
                throw std::runtime_error(std::string("the publish file could not be written: ")
                    + (result < 0 ? std::strerror(errno) : "nothing was written"));
            written += static_cast<size_t>(result);
        }
        at = 0;
    }

private:
    int descriptor;
    std::vector<char> buffer;
    size_t at = 0;
};

} // namespace

} // namespace publishing

namespace rapidjson {
template <>
inline void PutReserve(publishing::FileOutput& stream, size_t count)
{
    stream.Reserve(count);
}
template <>
inline void PutUnsafe(publishing::FileOutput& stream, char c)
{
    stream.PutUnsafe(c);
}
} // namespace rapidjson

namespace publishing {

namespace {

// The publish file's own name form: "quillory-publish-" + six small letters or digits + ".json".
const QLatin1String publishFilePrefix("quillory-publish-");
const QLatin1String publishFileSuffix(".json");
constexpr int publishFileRandomLength = 6;
constexpr int maxNameAttempts = 100;

bool hasPublishFileForm(const QString& name)
{
    static const QRegularExpression form(QStringLiteral("^quillory-publish-[a-z0-9]{6}\\.json$"));
    return form.match(name).hasMatch();
}

// The files of this process's builds that still carry their name; a new build leaves them alone, and
// the program's end removes them. Never destroyed: the end may come at exit.
std::mutex& liveFilesLock()
{
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

QSet<QString>& liveFiles()
{
    static QSet<QString>* const files = [] {
        atWorkerThreadsEnd(&removeOwnPublishFiles);
        return new QSet<QString>;
    }();
    return *files;
}

// How long the program's end waits for a build it stopped: it stops within a row or a few thousand of
// SQLite's steps.
constexpr std::chrono::milliseconds buildStopBound { 2000 };

// Creates the build's file in `folder` under a new name of the publish file's form, readable by the
// user alone (it holds the user's rows); returns its descriptor and sets `path`.
int createBuildFile(const QString& folder, QString& path)
{
    static const char characters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
        QString name = publishFilePrefix;
        for (int i = 0; i < publishFileRandomLength; ++i)
            name += QLatin1Char(
                characters[QRandomGenerator::global()->bounded(static_cast<int>(sizeof characters) - 1)]);
        name += publishFileSuffix;
        const QString candidate = QDir(folder).filePath(name);
        const int descriptor = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
            0600);
        if (descriptor >= 0) {
            path = candidate;
            return descriptor;
        }
        const int failure = errno;
        if (failure != EEXIST)
            throw std::runtime_error(
                std::string("no temporary file could be made for the publish file: ") + std::strerror(failure));
    }
    throw std::runtime_error("no temporary file could be made for the publish file: no free name");
}

} // namespace

void removeLeftoverPublishFiles(const QString& folder)
{
    QSet<QString> live;
    {
        std::lock_guard<std::mutex> guard(liveFilesLock());
        live = liveFiles();
    }
    const QDir dir(folder);
    const QStringList names = dir.entryList({ publishFilePrefix + QLatin1Char('*') + publishFileSuffix },
        QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        // Only a plain file of exactly the publish file's form.
        if (hasPublishFileForm(name) && !live.contains(path))
            platform::removePlainFile(path);
    }
}

void removeOwnPublishFiles()
{
    QSet<QString> live;
    {
        std::lock_guard<std::mutex> guard(liveFilesLock());
        live.swap(liveFiles());
    }
    for (const QString& path : live)
        platform::removePlainFile(path);
}

// One build, shared by its thread and the window's object, so that neither waits for the other.
class BuildJob {
public:
    QString databasePath;
    int descriptor = -1; // the temporary file, the thread's to write and close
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
    void build();
};

void BuildJob::build()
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
    FileOutput out(descriptor);
    writeDocument(handle, out, control);
}

void BuildJob::run(const std::shared_ptr<BuildJob>& job)
{
    QString failure;
    try {
        job->build();
    } catch (const BuildStopped&) {
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        if (failure.isEmpty())
            failure = QStringLiteral("the publish file could not be built");
    }
    ::close(job->descriptor);
    job->descriptor = -1;
    {
        std::lock_guard<std::mutex> guard(job->lock);
        job->running = false;
        if (PublishFileBuild* listener = job->listener)
            postReport(listener, [listener, failure] { listener->deliver(failure); });
    }
    threadEnded(job.get());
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
    // Beside the dataset's file, in the editor folder, which this running copy alone holds: what a crash
    // left there is this copy's to remove, and no other copy writes there.
    const QString folder = QFileInfo(databasePath).absolutePath();
    removeLeftoverPublishFiles(folder);
    auto made = std::make_shared<BuildJob>();
    made->databasePath = databasePath;
    made->descriptor = createBuildFile(folder, path);
    {
        std::lock_guard<std::mutex> guard(liveFilesLock());
        liveFiles().insert(path);
    }
    made->listener = this;
    made->running = true;
    job = made;
    // At the program's end the build is stopped as a closed dialog stops it, and waited for.
    BuildJob* started = made.get();
    threadStarting(started, { [started] { started->letGo(); }, [] { return buildStopBound; } });
    try {
        std::thread(&BuildJob::run, made).detach();
    } catch (...) {
        threadEnded(started);
        ::close(made->descriptor);
        made->running = false;
        cancel();
        throw;
    }
}

void PublishFileBuild::cancel()
{
    if (job)
        job->letGo();
    // The thread may still write a moment longer, into a file no name leads to.
    if (!path.isEmpty()) {
        platform::removePlainFile(path);
        std::lock_guard<std::mutex> guard(liveFilesLock());
        liveFiles().remove(path);
    }
}

bool PublishFileBuild::running() const
{
    return job && job->running.load();
}

void PublishFileBuild::deliver(const QString& failure)
{
    // A report that was on its way when the build was cancelled is dropped.
    if (job && !job->control.stopped.load())
        emit finished(failure);
}

} // namespace publishing
