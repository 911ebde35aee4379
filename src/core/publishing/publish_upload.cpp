#include "publish_upload.h"

#include "core/publishing/curl_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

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
    // The transfers of one upload. The put-back step ends with a file under the name (0) or with none
    // (CURLE_REMOTE_FILE_NOT_FOUND): a file moved aside comes back where the name is free, and is dropped
    // where a file holds the name, since only a whole file ever takes it. The temporary-file step ends
    // with 0 when the temporary file was there (and then removes it), with CURLE_REMOTE_FILE_NOT_FOUND
    // when it was not.
    enum class Step { PutBack, Upload, MoveAside, Place, Drop, RemoveTemporary };

    // What a step left, read on the job's thread as soon as it has ended.
    struct StepEnd {
        Step step = Step::PutBack;
        CURLcode result = CURLE_OK;
        bool loggedIn = false;
        // The connection as the server left it; `connectionHeld` when libcurl still holds it.
        PeerEnd end = PeerEnd::Open;
        bool connectionHeld = false;
        std::string error;
        curl_khmatch hostKeyMatch = CURLKHMATCH_OK;
        curl_off_t size = 0;
        curl_off_t uploaded = 0;

        // The server answered the step's command with a refusal: it did not do it.
        bool refused() const { return result == CURLE_QUOTE_ERROR && connectionHeld && end == PeerEnd::Open; }
    };

    std::string password;
    std::string headers; // what the server's answers to the commands printed
    curl_khmatch hostKeyMatch = CURLKHMATCH_OK;
    char errorBuffer[CURL_ERROR_SIZE] {};
    // The data's file.
    std::unique_ptr<FILE, int (*)(FILE*)> file { nullptr, &std::fclose };

    // Set by the client before the start: the URLs of the file, its temporary file and the folder, the
    // three paths as the commands take them, and the limits (none where 0).
    std::string fileUrl;
    std::string temporaryUrl;
    std::string folderUrl;
    std::string filePath;
    std::string temporaryPath;
    std::string asidePath;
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
        curl_slist_free_all(postQuote);
    }

    // Sets what every transfer to the server needs: the account, the host-key check and where the
    // server's answers and libcurl's error go.
    void prepare(const Settings& settings)
    {
        CURL* easy = handle();
        password = settings.sftpPassword.toStdString();
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &UploadJob::collectHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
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

    // Reaching the server anew, logging in and two short commands: the connection's own limit and a
    // margin for the commands bound it all.
    milliseconds cleanUpBound() const
    {
        return (connectTimeout > milliseconds(0) ? connectTimeout : milliseconds(std::chrono::seconds(30)))
            + std::chrono::seconds(5);
    }

    void runSteps();
    StepEnd runStep(Step step);
    void setCommands(std::initializer_list<std::string> before, std::initializer_list<std::string> after);
    // After a failed step: puts the earlier file back where it may have been moved aside, then removes
    // the temporary file where it may hold bytes of this upload, and says what holds the name.
    void cleanUp(const StepEnd& failure, Moved moved, bool written);
    QString causeOf(const StepEnd& failure) const;
    bool diskFull(const StepEnd& failure) const;

    // The watching thread: checks the limits until the job ends and `wake` is written to.
    void watch(int wake);
    void checkLimits(Clock::time_point now);
    void interrupt(Interruption why);

    curl_slist* quote = nullptr;
    curl_slist* postQuote = nullptr;

    // The limits' state, shared with the watching thread.
    std::mutex watchLock;
    Phase phase = Phase::Steps;
    Interruption interruption = Interruption::None;
    Step current = Step::PutBack;
    bool stepReuses = false;
    Clock::time_point started;
    Clock::time_point stepStarted;
    Clock::time_point cleanUpStarted;
    Clock::time_point lastSample;
    curl_off_t lastSampleBytes = 0;
    Clock::time_point fastEnough; // when the upload last went at least lowSpeedLimit bytes a second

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
    // Whatever an earlier Publish of the file left (a crash, a network that stayed cut) is settled
    // before anything else is written.
    const StepEnd recovered = runStep(Step::PutBack);
    if (recovered.result != CURLE_OK && recovered.result != CURLE_REMOTE_FILE_NOT_FOUND) {
        // Nothing of this upload is on the server.
        cleanUp(recovered, Moved::No, false);
        return;
    }
    const bool earlier = recovered.result == CURLE_OK;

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

void UploadJob::setCommands(std::initializer_list<std::string> before, std::initializer_list<std::string> after)
{
    curl_slist_free_all(quote);
    curl_slist_free_all(postQuote);
    quote = nullptr;
    postQuote = nullptr;
    for (const std::string& line : before)
        quote = curl_slist_append(quote, line.c_str());
    for (const std::string& line : after)
        postQuote = curl_slist_append(postQuote, line.c_str());
    curl_easy_setopt(handle(), CURLOPT_QUOTE, quote);
    curl_easy_setopt(handle(), CURLOPT_POSTQUOTE, postQuote);
}

UploadJob::StepEnd UploadJob::runStep(Step step)
{
    CURL* easy = handle();
    // Commands whose names start with "*" may fail without failing the step.
    switch (step) {
    case Step::PutBack:
        setCommands({ "*rename " + asidePath + " " + filePath }, { "*rm " + asidePath });
        break;
    case Step::Upload:
        setCommands({}, {});
        break;
    case Step::MoveAside:
        setCommands({ "rename " + filePath + " " + asidePath }, {});
        break;
    case Step::Place:
        setCommands({ "rename " + temporaryPath + " " + filePath }, {});
        break;
    case Step::Drop:
        setCommands({ "*rm " + asidePath }, {});
        break;
    case Step::RemoveTemporary:
        // The server's free space is asked with the temporary file still there, for the cause.
        headers.clear();
        setCommands({ "*statvfs " + temporaryPath }, { "*rm " + temporaryPath });
        break;
    }
    // Only the upload sends data; the other steps open at most the file their URL names, which a URL
    // ending in "/" does not.
    if (step == Step::Upload) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    }
    const std::string& url = step == Step::PutBack              ? fileUrl
        : step == Step::Upload || step == Step::RemoveTemporary ? temporaryUrl
                                                                : folderUrl;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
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
    // The transfer's clock reaches its "pretransfer" only after the commands; they run logged in.
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    end.loggedIn = pretransfer > 0 || reusing || end.result == CURLE_QUOTE_ERROR;
    end.end = connectionState(end.connectionHeld);
    end.error = errorBuffer;
    end.hostKeyMatch = hostKeyMatch;
    if (step == Step::Upload) {
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &end.size);
        curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &end.uploaded);
    }
    return end;
}

void UploadJob::cleanUp(const StepEnd& failure, Moved moved, bool written)
{
    bool timedOut = false;
    {
        std::lock_guard<std::mutex> guard(watchLock);
        timedOut = interruption == Interruption::TimedOut;
        phase = Phase::CleanUp;
        cleanUpStarted = Clock::now();
        // The steps' connection may be shut: the clean-up reuses it while it lives, else opens another.
        resumeTransfers();
    }
    // Whether the new file may have taken the name: its rename was sent and not answered with a refusal.
    const bool maybePlaced = failure.step == Step::Place && !failure.refused();

    // After a move that failed, refused or not, the put-back step says what holds the name.
    std::optional<CURLcode> putBack;
    if (moved != Moved::No || failure.step == Step::MoveAside)
        putBack = runStep(Step::PutBack).result;
    std::optional<CURLcode> temporary;
    if (written)
        temporary = runStep(Step::RemoveTemporary).result;
    // A temporary file gone after a rename of it that was sent: the rename was done.
    const bool newFileInPlace = maybePlaced && temporary == CURLE_REMOTE_FILE_NOT_FOUND;

    // The put-back ran to its end: a file holds the name (only whole files ever take it) or none does.
    const bool putBackDone = putBack == CURLE_OK || putBack == CURLE_REMOTE_FILE_NOT_FOUND;
    const bool notPlaced = !maybePlaced || temporary == CURLE_OK;
    // Once the new file holds the name, a copy the put-back could not drop is only a stale one, which
    // the next Publish drops.
    if (newFileInPlace)
        outcome = UploadOutcome::NewFileNotRegistered;
    else if (putBack == CURLE_OK || (!putBackDone && moved == Moved::No))
        outcome = UploadOutcome::NotPublished;
    else if (putBack == CURLE_REMOTE_FILE_NOT_FOUND || (moved == Moved::Yes && notPlaced))
        outcome = UploadOutcome::EarlierAside;
    else
        outcome = UploadOutcome::EarlierMaybeAside;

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
        return QStringLiteral("The server did not allow the file to be written");
    case CURLE_REMOTE_DISK_FULL:
        return QStringLiteral("The server's disk is full");
    default:
        break;
    }
    // libcurl says "Error in the SSH layer" for a write the server refused and for a connection it
    // dropped alike, and a failed command for a refusal and for a connection lost under it: the server's
    // free space and the socket tell them apart.
    if (failure.loggedIn) {
        if (failure.step == Step::Upload && diskFull(failure))
            return QStringLiteral("The server's disk is full");
        if (failure.end == PeerEnd::Closed)
            return QStringLiteral("The server closed the connection");
        if (failure.end == PeerEnd::Reset)
            return QStringLiteral("The connection to the server was reset");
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
    job->fileUrl = uploadUrl(settings, fileName).toStdString();
    job->temporaryUrl = uploadUrl(settings, temporaryName(fileName)).toStdString();
    job->folderUrl = uploadUrl(settings, QString()).toStdString();
    job->filePath = commandPath(remotePath(settings, fileName));
    job->temporaryPath = commandPath(remotePath(settings, temporaryName(fileName)));
    job->asidePath = commandPath(remotePath(settings, asideName(fileName)));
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
