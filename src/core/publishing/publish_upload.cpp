#include "publish_upload.h"

#include "core/publishing/curl_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace publishing {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

QString serverUrl(const Settings& settings)
{
    QString url = QStringLiteral("sftp://") + settings.serverHost;
    if (settings.sftpPort > 0)
        url += QLatin1Char(':') + QString::number(settings.sftpPort);
    return url;
}

// A file's path on the server, as the URL names it once decoded.
QString remotePath(const Settings& settings, const QString& fileName)
{
    QString folder = settings.sftpFolder;
    if (!folder.startsWith(QLatin1Char('/')))
        folder.prepend(QLatin1Char('/'));
    return folder + fileName;
}

// A path as libcurl's SFTP commands take it: quoted, with '"' and '\' escaped. A URL path under "/~/"
// lies in the login folder; a relative path does too.
std::string commandPath(const QString& path)
{
    QString relative = path.startsWith(QLatin1String("/~/")) ? path.mid(3) : path;
    std::string quoted = "\"";
    for (const char c : relative.toStdString()) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace

QString uploadUrl(const Settings& settings, const QString& fileName)
{
    return serverUrl(settings) + QString::fromLatin1(QUrl::toPercentEncoding(remotePath(settings, fileName), "/"));
}

QString temporaryName(const QString& fileName)
{
    return QLatin1Char('.') + fileName + QStringLiteral(".part");
}

QString asideName(const QString& fileName)
{
    return QLatin1Char('.') + fileName + QStringLiteral(".previous");
}

// The upload's transfers, one after the other on one easy handle (so on one connection while it lives),
// with what its thread notes for the report. Its time limits are kept by a thread of its own, which
// shuts the connection of a step that overstays them: neither a call inside libcurl nor the window's
// thread, nor the window being gone, keeps a limit from ending the step.
class UploadJob : public TransferJob {
public:
    // The transfers of one upload. The check runs the commands it is given, each allowed to fail, and
    // then lists the upload folder, which says what each of the upload's names holds: no put-back or
    // removal is decided before that listing has shown what is there.
    enum class Step { Check, Upload, MoveAside, Place, Drop };

    // What one of the upload's names holds in the upload folder. Only a regular file is one of the
    // upload's own; `type` is the listing's letter for anything else ('d' a folder, 'l' a link, ...).
    enum class Holds { Nothing, File, Other };
    struct Entry {
        Holds holds = Holds::Nothing;
        char type = 0;
    };
    // The names, in this order: the file's, the earlier file's aside, the temporary file's.
    enum Name { FileName, AsideName, TemporaryName };
    using Entries = std::array<Entry, 3>;

    // What a step left, read on the job's thread as soon as it has ended.
    struct StepEnd {
        Step step = Step::Check;
        CURLcode result = CURLE_OK;
        bool loggedIn = false;
        // The connection as the server left it; `connectionHeld` when libcurl still holds it.
        PeerEnd end = PeerEnd::Open;
        bool connectionHeld = false;
        std::string error;
        curl_khmatch hostKeyMatch = CURLKHMATCH_OK;
        curl_off_t size = 0;
        curl_off_t uploaded = 0;
        // A check's listing: what the names hold, and whether a line naming one of them was not of the
        // long form (the check then fails).
        Entries entries;
        bool unreadable = false;

        // The server answered the step's command with a refusal: it did not do it.
        bool refused() const { return result == CURLE_QUOTE_ERROR && connectionHeld && end == PeerEnd::Open; }
        // A check whose whole listing came and could be read: only then do `entries` say what is there.
        bool listed() const { return step == Step::Check && result == CURLE_OK; }
        Holds holds(Name name) const { return entries[name].holds; }
        // A file lies aside and nothing holds the name: the file is put back.
        bool freeForTheFileAside() const
        {
            return holds(AsideName) == Holds::File && holds(FileName) == Holds::Nothing;
        }
    };

    std::string password;
    std::string headers; // what the server's answers to the commands printed
    curl_khmatch hostKeyMatch = CURLKHMATCH_OK;
    char errorBuffer[CURL_ERROR_SIZE] {};
    // The data's file.
    std::unique_ptr<FILE, int (*)(FILE*)> file { nullptr, &std::fclose };

    // Set by the client before the start: the URLs of the temporary file and the folder, the three paths
    // as the commands take them, the three names as the folder's listing shows them, and the limits (none
    // where 0).
    std::string temporaryUrl;
    std::string folderUrl;
    std::string filePath;
    std::string temporaryPath;
    std::string asidePath;
    std::array<std::string, 3> names;
    milliseconds connectTimeout { 0 };
    milliseconds timeout { 0 };
    milliseconds lowSpeedTime { 0 };
    curl_off_t lowSpeedLimit = 0;
    bool pinnedKey = false;

    // Noted for the report, once the job has ended.
    int result = CURLE_OK;
    QString cause;
    UploadOutcome outcome = UploadOutcome::NotPublished;

    static size_t readFile(char* buffer, size_t size, size_t count, void* source)
    {
        auto* file = static_cast<FILE*>(source);
        const size_t read = std::fread(buffer, size, count, file);
        // A file that cannot be read ends the transfer; it does not pass for a shorter one.
        return read == 0 && std::ferror(file) ? CURL_READFUNC_ABORT : read;
    }

    ~UploadJob() override
    {
        // Leave no copy of the password in freed memory.
        std::fill(password.begin(), password.end(), '\0');
        curl_slist_free_all(quote);
    }

    // Sets what every transfer to the server needs: the account, the host-key check and where the
    // server's answers and libcurl's error go.
    void prepare(const Settings& settings)
    {
        CURL* easy = handle();
        password = settings.sftpPassword.toStdString();
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &UploadJob::collectHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &UploadJob::collectListing);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(easy, CURLOPT_USERNAME, settings.sftpUser.toStdString().c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.c_str());
        curl_easy_setopt(easy, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PASSWORD));
        // The server must prove who it is: by the pinned fingerprint of its key when one is set,
        // else by the known-hosts file, where an unknown or changed key is refused.
        pinnedKey = !settings.sftpHostKeySha256.isEmpty();
        if (pinnedKey) {
            curl_easy_setopt(easy, CURLOPT_SSH_HOST_PUBLIC_KEY_SHA256,
                settings.sftpHostKeySha256.toStdString().c_str());
        } else {
            curl_easy_setopt(easy, CURLOPT_SSH_KNOWNHOSTS, settings.sftpKnownHosts.toStdString().c_str());
            curl_easy_setopt(easy, CURLOPT_SSH_KEYFUNCTION, &UploadJob::checkHostKey);
            curl_easy_setopt(easy, CURLOPT_SSH_KEYDATA, this);
        }
    }

    std::chrono::milliseconds lingerBound() const override { return cleanUpBound() + std::chrono::seconds(2); }

protected:
    CURLcode perform() override;

    // Letting the job go ends its steps at once; a clean-up under way runs on to its end or its limit.
    void onLetGo() override
    {
        std::lock_guard<std::mutex> guard(watchLock);
        if (phase == Phase::Steps)
            interrupt(Interruption::LetGo);
    }

private:
    enum class Phase { Steps, CleanUp, Done };
    enum class Interruption { None, TimedOut, LetGo };
    // Whether the earlier file was moved aside.
    enum class Moved { No, Yes, Unsure };

    // Reaching the server anew, logging in, a look at the folder and a few short commands with a second
    // look: the connection's own limit and a margin for the rest bound it all.
    milliseconds cleanUpBound() const
    {
        return (connectTimeout > milliseconds(0) ? connectTimeout : milliseconds(std::chrono::seconds(30)))
            + std::chrono::seconds(5);
    }

    void runSteps();
    // Settles what an earlier upload of the file left; false, with the report noted, when the upload
    // must not go on. `earlier` says whether an earlier file holds the name.
    bool settleLeftovers(bool& earlier);
    StepEnd runStep(Step step, const std::vector<std::string>& commands = {});
    void setCommands(const std::vector<std::string>& commands);
    // After a failed step: looks at the folder, puts the earlier file back where it was moved aside and
    // no file holds the name (else drops it where one does), removes the temporary file where it may
    // hold bytes of this upload, and says what holds the name.
    void cleanUp(const StepEnd& failure, Moved moved, bool written);
    // The report of a step that ended the upload, with what holds the name.
    void endWith(const StepEnd& failure, UploadOutcome left);
    // The report of an upload stopped by something other than a file under one of its names.
    bool stopForObstacle(const StepEnd& check);
    // The command that puts the earlier file back where no file holds the name, or drops it where a
    // file does; none where something else holds the name.
    std::vector<std::string> settleAside(const StepEnd& check) const;
    QString causeOf(const StepEnd& failure) const;
    bool diskFull(const StepEnd& failure) const;

    // The watching thread: checks the limits until the job ends and `wake` is written to.
    void watch(int wake);
    void checkLimits(Clock::time_point now);
    void interrupt(Interruption why);

    curl_slist* quote = nullptr;

    // The limits' state, shared with the watching thread.
    std::mutex watchLock;
    Phase phase = Phase::Steps;
    Interruption interruption = Interruption::None;
    Step current = Step::Check;
    bool stepReuses = false;
    Clock::time_point started;
    Clock::time_point stepStarted;
    Clock::time_point cleanUpStarted;
    Clock::time_point lastSample;
    curl_off_t lastSampleBytes = 0;
    Clock::time_point fastEnough; // when the upload last went at least lowSpeedLimit bytes a second

    // The check's listing, one entry a line, as libcurl writes it: the server's long form ("ls -l"),
    // with " -> " and the target after a link's name. Only lines that end in one of the upload's names
    // (or, for a link, name it before the arrow) are looked at.
    std::string pendingLine;
    bool overlongLine = false;
    Entries listing;
    bool unreadableListing = false;

    static size_t collectListing(char* text, size_t size, size_t count, void* self)
    {
        // Read whoever waits for the report: the clean-up decides by it after the client let go too.
        static_cast<UploadJob*>(self)->takeListing(std::string_view(text, size * count));
        return size * count;
    }

    void takeListing(std::string_view text)
    {
        // A line longer than any entry of ours can be is not looked at.
        constexpr size_t longest = size_t { 16 } * 1024;
        for (;;) {
            const size_t end = text.find('\n');
            const std::string_view piece = text.substr(0, end);
            if (pendingLine.size() + piece.size() > longest)
                overlongLine = true;
            else if (!overlongLine)
                pendingLine.append(piece);
            if (end == std::string_view::npos)
                return;
            if (!overlongLine)
                noteEntry(pendingLine);
            pendingLine.clear();
            overlongLine = false;
            text.remove_prefix(end + 1);
        }
    }

    void noteEntry(std::string_view line)
    {
        if (line.empty())
            return;
        const char type = line.front();
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string named = " " + names[i];
            // A line of the name alone is ours too, to be found unreadable below.
            const bool ours = line == names[i]
                || (type == 'l' ? line.find(named + " -> ") != std::string_view::npos
                                : line.size() > named.size() && line.substr(line.size() - named.size()) == named);
            if (!ours)
                continue;
            // A server whose listing is not of the long form cannot tell a file from a folder.
            const std::string_view mode = line.substr(0, 10);
            if (mode.size() < 10 || std::string_view("-dlpscb").find(type) == std::string_view::npos
                || mode.substr(1).find_first_not_of("-rwxsStT") != std::string_view::npos) {
                unreadableListing = true;
                continue;
            }
            Entry& entry = listing[i];
            if (type != '-')
                entry = { Holds::Other, type };
            else if (entry.holds == Holds::Nothing)
                entry.holds = Holds::File;
        }
    }

    static size_t collectHeader(char* text, size_t size, size_t count, void* self)
    {
        auto* job = static_cast<UploadJob*>(self);
        // A few lines at most; a server that sends more is not listened to.
        if (!job->quiet() && job->headers.size() < 4096)
            job->headers.append(text, size * count);
        return size * count;
    }

    static int checkHostKey(CURL*, const curl_khkey*, const curl_khkey*, curl_khmatch match, void* self)
    {
        static_cast<UploadJob*>(self)->hostKeyMatch = match;
        // Only a key that the known-hosts file holds for this host passes; unknown or changed keys are refused.
        return match == CURLKHMATCH_OK ? CURLKHSTAT_FINE : CURLKHSTAT_REJECT;
    }

    // A number the server printed in answer to "statvfs", as "name: value"; -1 when it printed none.
    long long printed(const char* name) const
    {
        const std::string lines = "\n" + headers;
        const std::string key = std::string("\n") + name + ": ";
        const size_t at = lines.find(key);
        if (at == std::string::npos)
            return -1;
        return std::strtoll(lines.c_str() + at + key.size(), nullptr, 10);
    }
};

CURLcode UploadJob::perform()
{
    {
        std::lock_guard<std::mutex> guard(watchLock);
        started = Clock::now();
        stepStarted = started;
        lastSample = started;
        fastEnough = started;
    }
    // The watching thread sleeps a tenth of a second at a time, and wakes at once when the job ends.
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    std::thread watcher;
    try {
        if (wake < 0)
            throw std::system_error(errno, std::generic_category());
        watcher = std::thread(&UploadJob::watch, this, wake);
    } catch (const std::system_error&) {
        // Without its limits the upload does not start: nothing was sent.
        if (wake >= 0)
            ::close(wake);
        result = CURLE_FAILED_INIT;
        cause = QStringLiteral("The upload could not be started");
        return CURLE_FAILED_INIT;
    }
    runSteps();
    {
        std::lock_guard<std::mutex> guard(watchLock);
        phase = Phase::Done;
    }
    // Should the write fail, the watching thread sees the end at its next look.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t told = ::write(wake, &one, sizeof one);
    watcher.join();
    ::close(wake);
    return static_cast<CURLcode>(result);
}

void UploadJob::runSteps()
{
    bool earlier = false;
    if (!settleLeftovers(earlier))
        return;

    StepEnd end = runStep(Step::Upload);
    if (end.result != CURLE_OK) {
        // A server that refused the open, or every step before it, left no temporary file of ours.
        const bool written = end.loggedIn && end.result != CURLE_REMOTE_FILE_NOT_FOUND
            && end.result != CURLE_REMOTE_ACCESS_DENIED && end.result != CURLE_REMOTE_DISK_FULL;
        cleanUp(end, Moved::No, written);
        return;
    }
    Moved moved = Moved::No;
    if (earlier) {
        end = runStep(Step::MoveAside);
        if (end.result != CURLE_OK) {
            // A refused move left the earlier file where it was; a lost answer leaves it unknown.
            cleanUp(end, end.refused() ? Moved::No : Moved::Unsure, true);
            return;
        }
        moved = Moved::Yes;
    }
    end = runStep(Step::Place);
    if (end.result != CURLE_OK) {
        cleanUp(end, moved, true);
        return;
    }
    // A copy that cannot be dropped now is dropped by the next Publish's first step; the new file is in place.
    if (moved == Moved::Yes)
        runStep(Step::Drop);
    result = CURLE_OK;
    outcome = UploadOutcome::Published;
}

bool UploadJob::settleLeftovers(bool& earlier)
{
    // Whatever an earlier Publish of the file left (a crash, a network that stayed cut) is settled
    // before anything else is written. A check without an answer says nothing of what is there.
    StepEnd check = runStep(Step::Check);
    if (!check.listed()) {
        endWith(check, UploadOutcome::NotPublished);
        return false;
    }
    if (stopForObstacle(check))
        return false;
    std::vector<std::string> commands = settleAside(check);
    const bool puttingBack = check.freeForTheFileAside();
    // A temporary file of the dataset is ours whoever may write it: it goes, so that a new one is written.
    if (check.holds(TemporaryName) == Holds::File)
        commands.push_back("*rm " + temporaryPath);
    if (!commands.empty()) {
        check = runStep(Step::Check, commands);
        if (!check.listed()) {
            endWith(check, puttingBack ? UploadOutcome::EarlierMaybeAside : UploadOutcome::NotPublished);
            return false;
        }
        if (stopForObstacle(check))
            return false;
        // The server refused the put-back or the drop: a move aside now could not be undone.
        if (check.holds(AsideName) == Holds::File) {
            result = CURLE_QUOTE_ERROR;
            cause = puttingBack ? QStringLiteral("The server did not let the earlier file back under its name")
                                : QStringLiteral("The server did not let an old copy of the earlier file be removed");
            outcome = check.holds(FileName) == Holds::File ? UploadOutcome::NotPublished : UploadOutcome::EarlierAside;
            return false;
        }
    }
    earlier = check.holds(FileName) == Holds::File;
    return true;
}

std::vector<std::string> UploadJob::settleAside(const StepEnd& check) const
{
    if (check.holds(AsideName) != Holds::File)
        return {};
    // Only where the name is free: on a server whose rename replaces, a put-back over a file would
    // take the newer one's place. A file under the name is whole, so the copy aside is the older one.
    if (check.freeForTheFileAside())
        return { "*rename " + asidePath + " " + filePath };
    if (check.holds(FileName) == Holds::File)
        return { "*rm " + asidePath };
    return {};
}

bool UploadJob::stopForObstacle(const StepEnd& check)
{
    for (const Name name : { FileName, AsideName, TemporaryName }) {
        const Entry& entry = check.entries[name];
        if (entry.holds != Holds::Other)
            continue;
        const QString what = entry.type == 'd' ? QStringLiteral("a folder")
            : entry.type == 'l'                ? QStringLiteral("a link")
            : entry.type == 'p'                ? QStringLiteral("a named pipe")
            : entry.type == 's'                ? QStringLiteral("a socket")
                                               : QStringLiteral("a device");
        result = CURLE_REMOTE_FILE_EXISTS;
        cause = QStringLiteral("The server's upload folder holds %1 named “%2”, not a file of this dataset")
                    .arg(what, QString::fromStdString(names[name]));
        outcome = UploadOutcome::NameInTheWay;
        return true;
    }
    return false;
}

UploadJob::StepEnd UploadJob::runStep(Step step, const std::vector<std::string>& commands)
{
    CURL* easy = handle();
    // Commands whose names start with "*" may fail without failing the step.
    switch (step) {
    case Step::Check:
        // The server's free space, asked among the commands, is read for the cause.
        headers.clear();
        pendingLine.clear();
        overlongLine = false;
        listing = {};
        unreadableListing = false;
        setCommands(commands);
        break;
    case Step::Upload:
        setCommands({});
        break;
    case Step::MoveAside:
        setCommands({ "rename " + filePath + " " + asidePath });
        break;
    case Step::Place:
        setCommands({ "rename " + temporaryPath + " " + filePath });
        break;
    case Step::Drop:
        setCommands({ "*rm " + asidePath });
        break;
    }
    // Only the upload sends data and only the check reads the folder's listing; the other steps run
    // their commands alone, which a folder's URL without a body does.
    curl_easy_setopt(easy, CURLOPT_UPLOAD, step == Step::Upload ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_NOBODY, step == Step::Upload || step == Step::Check ? 0L : 1L);
    curl_easy_setopt(easy, CURLOPT_URL, (step == Step::Upload ? temporaryUrl : folderUrl).c_str());
    errorBuffer[0] = '\0';
    hostKeyMatch = CURLKHMATCH_OK;
    // A connection that lives on is used again: the step has no connecting to do.
    bool held = false;
    const bool reusing = connectionState(held) == PeerEnd::Open && held;
    {
        std::lock_guard<std::mutex> guard(watchLock);
        current = step;
        stepReuses = reusing;
        stepStarted = Clock::now();
        lastSample = stepStarted;
        lastSampleBytes = 0;
        fastEnough = stepStarted;
    }

    StepEnd end;
    end.step = step;
    end.result = performTransfer();
    // The transfer's clock reaches its "appconnect" once logged in, and its "pretransfer" only after the
    // commands and the listing.
    curl_off_t appconnect = 0;
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &appconnect);
    curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    end.loggedIn = appconnect > 0 || pretransfer > 0 || reusing || end.result == CURLE_QUOTE_ERROR;
    end.end = connectionState(end.connectionHeld);
    end.error = errorBuffer;
    end.hostKeyMatch = hostKeyMatch;
    if (step == Step::Upload) {
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &end.size);
        curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &end.uploaded);
    }
    if (step == Step::Check) {
        // The last entry may come without its line's end.
        if (!overlongLine)
            noteEntry(pendingLine);
        end.entries = listing;
        // A listing that cannot tell what holds a name fails the check as an answer out of form would.
        end.unreadable = unreadableListing;
        if (end.unreadable && end.result == CURLE_OK)
            end.result = CURLE_WEIRD_SERVER_REPLY;
    }
    return end;
}

void UploadJob::setCommands(const std::vector<std::string>& commands)
{
    curl_slist_free_all(quote);
    quote = nullptr;
    for (const std::string& line : commands)
        quote = curl_slist_append(quote, line.c_str());
    curl_easy_setopt(handle(), CURLOPT_QUOTE, quote);
}

void UploadJob::cleanUp(const StepEnd& failure, Moved moved, bool written)
{
    {
        std::lock_guard<std::mutex> guard(watchLock);
        phase = Phase::CleanUp;
        cleanUpStarted = Clock::now();
        // The steps' connection may be shut: the clean-up reuses it while it lives, else opens another.
        resumeTransfers();
    }
    // Whether the new file may have taken the name: its rename was sent and not answered with a refusal.
    const bool maybePlaced = failure.step == Step::Place && !failure.refused();
    // A file aside is this upload's after a move that failed, refused or not: the first check settled any other.
    const bool movedAside = moved != Moved::No || failure.step == Step::MoveAside;
    if (!movedAside && !written) {
        endWith(failure, UploadOutcome::NotPublished);
        return;
    }

    const StepEnd seen = runStep(Step::Check);
    if (!seen.listed()) {
        // Nothing could be checked, so nothing is put back: what holds the name is said as far as known.
        endWith(failure,
            maybePlaced               ? UploadOutcome::NewFileMaybePlaced
                : moved == Moved::Yes ? UploadOutcome::EarlierAside
                : movedAside          ? UploadOutcome::EarlierMaybeAside
                                      : UploadOutcome::NotPublished);
        return;
    }
    // A temporary file gone after a rename of it that was sent, and a file under the name: the rename was done.
    const bool placed = maybePlaced && seen.holds(TemporaryName) == Holds::Nothing
        && seen.holds(FileName) == Holds::File;
    std::vector<std::string> commands;
    const bool temporaryLeft = written && seen.holds(TemporaryName) == Holds::File;
    // The server's free space is asked with the temporary file still there, for the cause.
    if (temporaryLeft && failure.step == Step::Upload)
        commands.push_back("*statvfs " + temporaryPath);
    if (movedAside) {
        for (std::string& command : settleAside(seen))
            commands.push_back(std::move(command));
    }
    if (temporaryLeft)
        commands.push_back("*rm " + temporaryPath);
    const StepEnd settled = commands.empty() ? seen : runStep(Step::Check, commands);

    // Once the new file holds the name, a copy the clean-up could not drop is only a stale one, which the
    // next Publish drops. A put-back whose answer was lost may have been done or not.
    const StepEnd& last = settled.listed() ? settled : seen;
    const bool putBackUnanswered = !settled.listed() && movedAside && seen.freeForTheFileAside();
    UploadOutcome left = UploadOutcome::NotPublished;
    if (placed)
        left = UploadOutcome::NewFileNotRegistered;
    else if (last.holds(AsideName) == Holds::File && last.holds(FileName) != Holds::File)
        left = putBackUnanswered ? UploadOutcome::EarlierMaybeAside : UploadOutcome::EarlierAside;
    endWith(failure, left);
}

void UploadJob::endWith(const StepEnd& failure, UploadOutcome left)
{
    bool timedOut = false;
    {
        std::lock_guard<std::mutex> guard(watchLock);
        timedOut = interruption == Interruption::TimedOut;
    }
    outcome = left;
    result = timedOut ? CURLE_OPERATION_TIMEDOUT : failure.result;
    cause = timedOut ? QStringLiteral("The server did not answer in time") : causeOf(failure);
}

void UploadJob::watch(int wake)
{
    pollfd ended { wake, POLLIN, 0 };
    for (;;) {
        // A wait for a time, not until a moment: it follows the clock as libcurl's and Qt's waits do.
        ::poll(&ended, 1, 100);
        std::lock_guard<std::mutex> guard(watchLock);
        if (phase == Phase::Done)
            return;
        checkLimits(Clock::now());
    }
}

void UploadJob::checkLimits(Clock::time_point now)
{
    if (phase == Phase::CleanUp) {
        // A clean-up past its bound is given up: what it could not set right is said in the report.
        if (now - cleanUpStarted >= cleanUpBound())
            interruptTransfer();
        return;
    }
    if (interruption != Interruption::None)
        return;
    // The upload's speed over the last second or so.
    if (current == Step::Upload && now - lastSample >= std::chrono::seconds(1)) {
        const curl_off_t bytes = bytesSent();
        const auto elapsedMs = std::chrono::duration_cast<milliseconds>(now - lastSample).count();
        if ((bytes - lastSampleBytes) * 1000 >= lowSpeedLimit * elapsedMs)
            fastEnough = now;
        lastSample = now;
        lastSampleBytes = bytes;
    }
    // A limit of 0 is no limit, as with libcurl's own options.
    const milliseconds none(0);
    const bool connecting = !stepReuses && !pastConnecting();
    if ((timeout > none && now - started >= timeout)
        || (connecting && connectTimeout > none && now - stepStarted >= connectTimeout)
        || (current == Step::Upload && lowSpeedTime > none && now - fastEnough >= lowSpeedTime))
        interrupt(Interruption::TimedOut);
}

void UploadJob::interrupt(Interruption why)
{
    if (interruption == Interruption::None)
        interruption = why;
    interruptTransfer();
}

bool UploadJob::diskFull(const StepEnd& failure) const
{
    const long long available = printed("f_bavail");
    const long long blockSize = printed("f_frsize");
    if (available < 0 || blockSize < 0)
        return false;
    // Less room than the rest of the file needed.
    return available * blockSize < std::max<long long>(failure.size - failure.uploaded, 1);
}

QString UploadJob::causeOf(const StepEnd& failure) const
{
    const int code = failure.result;
    if (failure.loggedIn) {
        // libcurl says "Error in the SSH layer" for a write the server refused and for a connection it
        // dropped alike: the server's free space tells them apart.
        if (failure.step == Step::Upload && diskFull(failure))
            return QStringLiteral("The server's disk is full");
        // A connection the server dropped under a step is that, whatever libcurl made of the silence (it
        // takes an earlier answer's error for the step's own, or has none: "Unknown error in libssh2").
        if (failure.end == PeerEnd::Closed)
            return QStringLiteral("The server closed the connection");
        if (failure.end == PeerEnd::Reset)
            return QStringLiteral("The connection to the server was reset");
    }
    if (failure.step == Step::Check && failure.unreadable)
        return QStringLiteral("The server's list of its upload folder could not be read");
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
        if (pinnedKey)
            return QStringLiteral("The server's host key is not the one this program expects");
        if (failure.hostKeyMatch == CURLKHMATCH_MISMATCH)
            return QStringLiteral("The server's host key has changed since it was last trusted");
        return QStringLiteral("The server's host key is not known");
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("The server refused the login");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("The server did not answer in time");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("The server could not be reached");
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return QStringLiteral("The server's upload folder does not exist");
    case CURLE_REMOTE_ACCESS_DENIED:
        if (failure.step == Step::Check)
            return QStringLiteral("The server did not let its upload folder be read");
        return QStringLiteral("The server did not allow the file to be written");
    case CURLE_REMOTE_DISK_FULL:
        return QStringLiteral("The server's disk is full");
    default:
        break;
    }
    // A failed command is a refusal here: a connection lost under it was told above.
    if (failure.loggedIn) {
        if (code == CURLE_QUOTE_ERROR && failure.step == Step::MoveAside)
            return QStringLiteral("The server did not let the earlier file make way for the new one");
        if (code == CURLE_QUOTE_ERROR)
            return QStringLiteral("The server did not let the uploaded file take its name");
        if (failure.error.empty() && (code == CURLE_SSH || code == CURLE_SEND_ERROR))
            return QStringLiteral("The server could not write the file");
    }
    // libcurl's own words, which never hold the password.
    return curlCause(failure.error.c_str(), static_cast<CURLcode>(code));
}

uploadCURL::uploadCURL(QObject* parent)
    : QObject(parent)
    , job(std::make_shared<UploadJob>())
{
    connect(&transfer, &BackgroundTransfer::finished, this, &uploadCURL::transferDone);
}

uploadCURL::~uploadCURL()
{
    abort();
}

void uploadCURL::configureFromFile(const Settings& settings, const QString& fileName, const QString& localFile)
{
    job->file.reset(std::fopen(QFile::encodeName(localFile).constData(), "rbe"));
    struct stat status { };
    if (!job->file || ::fstat(::fileno(job->file.get()), &status) != 0)
        throw std::runtime_error(std::string("the publish file cannot be read: ") + std::strerror(errno));
    CURL* handle = job->handle();
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &UploadJob::readFile);
    curl_easy_setopt(handle, CURLOPT_READDATA, job->file.get());
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(status.st_size));
    configureTransfer(settings, fileName);
}

void uploadCURL::configureTransfer(const Settings& settings, const QString& fileName)
{
    job->prepare(settings);
    job->temporaryUrl = uploadUrl(settings, temporaryName(fileName)).toStdString();
    job->folderUrl = uploadUrl(settings, QString()).toStdString();
    job->filePath = commandPath(remotePath(settings, fileName));
    job->temporaryPath = commandPath(remotePath(settings, temporaryName(fileName)));
    job->asidePath = commandPath(remotePath(settings, asideName(fileName)));
    job->names = { fileName.toStdString(), asideName(fileName).toStdString(), temporaryName(fileName).toStdString() };
    job->connectTimeout = std::chrono::seconds(settings.sftpConnectTimeoutSeconds);
    job->lowSpeedLimit = settings.sftpLowSpeedLimitBytes;
    job->lowSpeedTime = std::chrono::seconds(settings.sftpLowSpeedTimeSeconds);
    // A server that keeps trickling passes the low-speed check; the whole upload has its limit too.
    job->timeout = std::chrono::seconds(settings.sftpTimeoutSeconds);
}

void uploadCURL::start()
{
    transfer.start(job);
}

void uploadCURL::abort()
{
    transfer.stop();
}

void uploadCURL::transferDone()
{
    emit finished(job->result, job->result == CURLE_OK ? QString() : job->cause, job->outcome);
}

namespace {

// A host pattern of a known-hosts file: "*" stands for any run of characters, "?" for one.
bool globMatches(QStringView pattern, QStringView name)
{
    if (pattern.isEmpty())
        return name.isEmpty();
    if (pattern.front() == u'*')
        return globMatches(pattern.mid(1), name) || (!name.isEmpty() && globMatches(pattern, name.mid(1)));
    if (name.isEmpty())
        return false;
    return (pattern.front() == u'?' || pattern.front().toLower() == name.front().toLower())
        && globMatches(pattern.mid(1), name.mid(1));
}

// A hashed entry, "|1|" + salt + "|" + HMAC-SHA1 of the name, both base64.
bool hashedMatches(const QString& entry, const QString& name)
{
    const QStringList parts = entry.split(QLatin1Char('|'));
    if (parts.size() != 4 || !parts[0].isEmpty() || parts[1] != QLatin1String("1"))
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    return QMessageAuthenticationCode::hash(name.toUtf8(), salt, QCryptographicHash::Sha1)
        == QByteArray::fromBase64(parts[3].toLatin1());
}

// Whether a line's comma-separated host patterns take in one of the names; a matching "!" pattern
// excludes the line.
bool hostsMatch(const QString& patterns, const QStringList& names)
{
    if (patterns.startsWith(QLatin1Char('|')))
        return std::any_of(names.begin(), names.end(),
            [&](const QString& name) { return hashedMatches(patterns, name); });
    bool matched = false;
    for (const QString& pattern : patterns.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const bool negated = pattern.startsWith(QLatin1Char('!'));
        const QStringView bare = QStringView(pattern).mid(negated ? 1 : 0);
        if (std::any_of(names.begin(), names.end(), [&](const QString& name) { return globMatches(bare, name); })) {
            if (negated)
                return false;
            matched = true;
        }
    }
    return matched;
}

} // namespace

bool knownHostsHasKey(const QString& knownHostsFile, const QString& host, int port)
{
    QFile file(knownHostsFile);
    if (host.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    // Under its name, and as "[host]:port"; SSH's own port is written without it.
    const int shownPort = port > 0 ? port : 22;
    const QStringList names { host, QStringLiteral("[%1]:%2").arg(host).arg(shownPort) };
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // "@cert-authority" and "@revoked" lines give no key the upload could use.
        if (fields.size() < 3 || fields[0].startsWith(QLatin1Char('@')))
            continue;
        if (hostsMatch(fields[0], names))
            return true;
    }
    return false;
}

std::optional<QString> missingHostKey(const Settings& settings)
{
    if (!settings.sftpHostKeySha256.isEmpty()
        || knownHostsHasKey(settings.sftpKnownHosts, settings.serverHost, settings.sftpPort))
        return std::nullopt;
    return QStringLiteral("no host key of the publishing server %1 is known, so the upload could not make sure that "
                          "it reaches the right server. Set knownHosts in the [sftp] section of %2 to a known-hosts "
                          "file that holds the server's key (now %3), or hostKeySha256 to its key's SHA-256 "
                          "fingerprint")
        .arg(settings.serverHost.isEmpty() ? QStringLiteral("(no host set)") : settings.serverHost,
            overrideSettingsPath(), settings.sftpKnownHosts);
}

} // namespace publishing
