#include "publish_upload.h"

#include "core/curl_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace publishing {

namespace {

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

// A name in the upload folder that no other upload picks and that is not of the publish-file form.
QString newTemporaryName()
{
    return QStringLiteral(".upload-%1.part").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

} // namespace

QString uploadUrl(const Settings& settings, const QString& fileName)
{
    return serverUrl(settings) + QString::fromLatin1(QUrl::toPercentEncoding(remotePath(settings, fileName), "/"));
}

// One transfer of the upload, with what its thread notes for the report.
class UploadJob : public TransferJob {
public:
    MemoryUpload data;
    std::string password;
    std::string collected;
    std::string headers; // what the server's answers to the commands printed
    curl_khmatch hostKeyMatch = CURLKHMATCH_OK;
    char errorBuffer[CURL_ERROR_SIZE] {};
    curl_slist* commands = nullptr;
    // Noted when the transfer has ended:
    bool loggedIn = false;
    curl_off_t size = 0;
    curl_off_t uploaded = 0;
    PeerEnd end = PeerEnd::Open;
    // The data's file, when it comes from one (configureFromFile).
    std::unique_ptr<FILE, int (*)(FILE*)> file { nullptr, &std::fclose };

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
        curl_slist_free_all(commands);
    }

    // Sets what every transfer to the server needs: the account, the host-key check and the output.
    void prepare(const Settings& settings)
    {
        CURL* easy = handle();
        password = settings.sftpPassword.toStdString();
        curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &UploadJob::collectDebug);
        curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &UploadJob::collectHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(easy, CURLOPT_USERNAME, settings.sftpUser.toStdString().c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.c_str());
        curl_easy_setopt(easy, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PASSWORD));
        // The server must prove who it is: by the pinned fingerprint of its key when one is set,
        // else by the known-hosts file, where an unknown or changed key is refused.
        if (!settings.sftpHostKeySha256.isEmpty()) {
            curl_easy_setopt(easy, CURLOPT_SSH_HOST_PUBLIC_KEY_SHA256,
                settings.sftpHostKeySha256.toStdString().c_str());
        } else {
            curl_easy_setopt(easy, CURLOPT_SSH_KNOWNHOSTS, settings.sftpKnownHosts.toStdString().c_str());
            curl_easy_setopt(easy, CURLOPT_SSH_KEYFUNCTION, &UploadJob::checkHostKey);
            curl_easy_setopt(easy, CURLOPT_SSH_KEYDATA, this);
        }
    }

    // SFTP commands run after the transfer (CURLOPT_POSTQUOTE) or instead of one (CURLOPT_QUOTE with no body).
    void setCommands(CURLoption option, std::initializer_list<std::string> lines)
    {
        curl_slist_free_all(commands);
        commands = nullptr;
        for (const std::string& line : lines)
            commands = curl_slist_append(commands, line.c_str());
        curl_easy_setopt(handle(), option, commands);
    }

    static int collectDebug(CURL*, curl_infotype type, char* text, size_t length, void* self)
    {
        auto* job = static_cast<UploadJob*>(self);
        // Only libcurl's own notes and the server's answers; what we send may carry the password.
        if ((type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN) || job->quiet())
            return 0;
        std::string line(text, length);
        if (!job->password.empty())
            for (size_t at = line.find(job->password); at != std::string::npos; at = line.find(job->password))
                line.replace(at, job->password.size(), "****");
        job->collected += line;
        return 0;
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

protected:
    void ended(CURLcode) override
    {
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(handle(), CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        loggedIn = pretransfer > 0;
        curl_easy_getinfo(handle(), CURLINFO_CONTENT_LENGTH_UPLOAD_T, &size);
        curl_easy_getinfo(handle(), CURLINFO_SIZE_UPLOAD_T, &uploaded);
        end = connectionEnd();
    }
};

uploadCURL::uploadCURL(QObject* parent)
    : QObject(parent)
    , job(std::make_shared<UploadJob>())
    , cleanUp(std::make_shared<UploadJob>())
{
    connect(&transfer, &BackgroundTransfer::finished, this, &uploadCURL::transferDone);
    watchdog.setInterval(100);
    connect(&watchdog, &QTimer::timeout, this, &uploadCURL::checkTimeOuts);
}

uploadCURL::~uploadCURL()
{
    abort();
}

void uploadCURL::configure(const Settings& settings, const QString& fileName, std::string text)
{
    job->data.reset(std::move(text));
    job->data.attachTo(job->handle());
    configureTransfer(settings, fileName);
}

void uploadCURL::configureTransfer(const Settings& settings, const QString& fileName)
{
    pinnedKey = !settings.sftpHostKeySha256.isEmpty();
    temporaryFile = newTemporaryName();
    temporaryPath = commandPath(remotePath(settings, temporaryFile));
    finalPath = commandPath(remotePath(settings, fileName));

    CURL* handle = job->handle();
    job->prepare(settings);
    curl_easy_setopt(handle, CURLOPT_URL, uploadUrl(settings, temporaryFile).toStdString().c_str());
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    // Run only once the file is whole and closed. The removal may fail: there may be no earlier file.
    job->setCommands(CURLOPT_POSTQUOTE, { "*rm " + finalPath, "rename " + temporaryPath + " " + finalPath });

    // The clean-up's commands name paths of their own; its URL only says where to log in.
    cleanUp->prepare(settings);
    curl_easy_setopt(cleanUp->handle(), CURLOPT_URL, (serverUrl(settings) + QLatin1Char('/')).toStdString().c_str());
    curl_easy_setopt(cleanUp->handle(), CURLOPT_NOBODY, 1L);

    connectTimeoutMs = settings.sftpConnectTimeoutSeconds * 1000LL;
    lowSpeedLimit = settings.sftpLowSpeedLimitBytes;
    lowSpeedTimeMs = settings.sftpLowSpeedTimeSeconds * 1000LL;
    // A server that keeps trickling passes the low-speed check; the whole upload has its limit too.
    timeoutMs = settings.sftpTimeoutSeconds * 1000LL;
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

void uploadCURL::start()
{
    cleaningUp = false;
    cleanUpDone = false;
    clock.start();
    lastSampleMs = 0;
    lastSampleBytes = 0;
    fastEnoughMs = 0;
    watchdog.start();
    transfer.start(job);
}

void uploadCURL::abort()
{
    watchdog.stop();
    transfer.stop();
}

std::string uploadCURL::debugText() const
{
    return job->collected;
}

void uploadCURL::transferDone(int result)
{
    watchdog.stop();
    if (cleaningUp) {
        // What the clean-up found can be read now.
        cleanUpDone = true;
        report();
        return;
    }
    uploadResult = result;
    if (result == CURLE_OK || !startCleanUp(result))
        report();
}

void uploadCURL::finish(int result)
{
    abort();
    // A clean-up that takes too long is given up; the upload's own failure is what the user hears of.
    if (!cleaningUp)
        uploadResult = result;
    report();
}

void uploadCURL::report()
{
    emit finished(uploadResult, uploadResult == CURLE_OK ? QString() : causeOf(uploadResult));
}

bool uploadCURL::startCleanUp(int result)
{
    // Only a file that was opened needs it; a server that refused the open, or every step before it, left none.
    if (!job->loggedIn || result == CURLE_REMOTE_FILE_NOT_FOUND || result == CURLE_REMOTE_ACCESS_DENIED
        || result == CURLE_REMOTE_DISK_FULL)
        return false;
    if (result == CURLE_QUOTE_ERROR) {
        // The file is whole; only putting it in place failed. Where its name is free by now (the earlier
        // file removed, the rename lost with the connection), the whole file takes it rather than nothing.
        cleanUp->setCommands(CURLOPT_QUOTE, { "*rename " + temporaryPath + " " + finalPath, "*rm " + temporaryPath });
    } else {
        // A cut file is never renamed. The free space is asked first, with the cut file still there.
        cleanUp->setCommands(CURLOPT_QUOTE, { "*statvfs " + temporaryPath, "*rm " + temporaryPath });
    }
    cleaningUp = true;
    clock.restart();
    watchdog.start();
    transfer.start(cleanUp);
    return true;
}

void uploadCURL::checkTimeOuts()
{
    const qint64 now = clock.elapsed();
    if (cleaningUp) {
        // Reaching the server, logging in and two short commands: the connection's own limit bounds it all.
        const qint64 limit = connectTimeoutMs > 0 ? connectTimeoutMs : timeoutMs;
        if (limit > 0 && now >= limit)
            finish(CURLE_OPERATION_TIMEDOUT);
        return;
    }
    // The upload's speed over the last second or so.
    if (now - lastSampleMs >= 1000) {
        const curl_off_t bytes = job->bytesSent();
        if ((bytes - lastSampleBytes) * 1000 >= lowSpeedLimit * (now - lastSampleMs))
            fastEnoughMs = now;
        lastSampleMs = now;
        lastSampleBytes = bytes;
    }
    // A limit of 0 is no limit, as with libcurl's own options.
    const bool connecting = !job->pastConnecting();
    if ((timeoutMs > 0 && now >= timeoutMs) || (connecting && connectTimeoutMs > 0 && now >= connectTimeoutMs)
        || (lowSpeedTimeMs > 0 && now - fastEnoughMs >= lowSpeedTimeMs))
        finish(CURLE_OPERATION_TIMEDOUT);
}

bool uploadCURL::diskFull() const
{
    if (!cleanUpDone)
        return false;
    const long long available = cleanUp->printed("f_bavail");
    const long long blockSize = cleanUp->printed("f_frsize");
    if (available < 0 || blockSize < 0)
        return false;
    // Less room than the rest of the file needed.
    return available * blockSize < std::max<long long>(job->size - job->uploaded, 1);
}

QString uploadCURL::causeOf(int result) const
{
    switch (result) {
    case CURLE_PEER_FAILED_VERIFICATION:
        if (pinnedKey)
            return QStringLiteral("The server's host key is not the one this program expects");
        if (job->hostKeyMatch == CURLKHMATCH_MISMATCH)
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
    // dropped alike: the server's free space and the socket tell them apart.
    if (job->loggedIn) {
        if (diskFull())
            return QStringLiteral("The server's disk is full");
        if (job->end == TransferJob::PeerEnd::Closed)
            return QStringLiteral("The server closed the connection");
        if (job->end == TransferJob::PeerEnd::Reset)
            return QStringLiteral("The connection to the server was reset");
        if (result == CURLE_QUOTE_ERROR)
            return QStringLiteral("The server did not let the uploaded file take its name");
        if (!job->errorBuffer[0] && (result == CURLE_SSH || result == CURLE_SEND_ERROR))
            return QStringLiteral("The server could not write the file");
    }
    // libcurl's own words, which never hold the password.
    QString text = QString::fromUtf8(
        job->errorBuffer[0] ? job->errorBuffer : curl_easy_strerror(static_cast<CURLcode>(result)));
    while (text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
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
