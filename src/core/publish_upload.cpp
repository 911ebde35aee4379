#include "publish_upload.h"

#include "core/curl_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace publishing {

QString uploadUrl(const Settings& settings, const QString& fileName)
{
    QString url = QStringLiteral("sftp://") + settings.serverHost;
    if (settings.sftpPort > 0)
        url += QLatin1Char(':') + QString::number(settings.sftpPort);
    QString folder = settings.sftpFolder;
    if (!folder.startsWith(QLatin1Char('/')))
        folder.prepend(QLatin1Char('/'));
    return url + QString::fromLatin1(QUrl::toPercentEncoding(folder, "/"))
        + QString::fromLatin1(QUrl::toPercentEncoding(fileName));
}

// One upload, with what its transfer's thread notes for the report.
class UploadJob : public TransferJob {
public:
    MemoryUpload data;
    std::string password;
    std::string collected;
    curl_khmatch hostKeyMatch = CURLKHMATCH_OK;
    char errorBuffer[CURL_ERROR_SIZE] {};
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

    static int checkHostKey(CURL*, const curl_khkey*, const curl_khkey*, curl_khmatch match, void* self)
    {
        static_cast<UploadJob*>(self)->hostKeyMatch = match;
        // Only a key that the known-hosts file holds for this host passes; unknown or changed keys are refused.
        return match == CURLKHMATCH_OK ? CURLKHSTAT_FINE : CURLKHSTAT_REJECT;
    }
};

uploadCURL::uploadCURL(QObject* parent)
    : QObject(parent)
    , job(std::make_shared<UploadJob>())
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
    CURL* handle = job->handle();
    job->data.reset(std::move(text));
    job->password = settings.sftpPassword.toStdString();
    const std::string url = uploadUrl(settings, fileName).toStdString();

    job->data.attachTo(handle);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &UploadJob::collectDebug);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, job.get());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, job->errorBuffer);
    curl_easy_setopt(handle, CURLOPT_USERNAME, settings.sftpUser.toStdString().c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, job->password.c_str());
    curl_easy_setopt(handle, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PASSWORD));

    // The server must prove who it is: by the pinned fingerprint of its key when one is set,
    // else by the known-hosts file, where an unknown or changed key is refused.
    pinnedKey = !settings.sftpHostKeySha256.isEmpty();
    if (pinnedKey) {
        curl_easy_setopt(handle, CURLOPT_SSH_HOST_PUBLIC_KEY_SHA256,
            settings.sftpHostKeySha256.toStdString().c_str());
    } else {
        curl_easy_setopt(handle, CURLOPT_SSH_KNOWNHOSTS, settings.sftpKnownHosts.toStdString().c_str());
        curl_easy_setopt(handle, CURLOPT_SSH_KEYFUNCTION, &UploadJob::checkHostKey);
        curl_easy_setopt(handle, CURLOPT_SSH_KEYDATA, job.get());
    }

    connectTimeoutMs = settings.sftpConnectTimeoutSeconds * 1000LL;
    lowSpeedLimit = settings.sftpLowSpeedLimitBytes;
    lowSpeedTimeMs = settings.sftpLowSpeedTimeSeconds * 1000LL;
    // A server that keeps trickling passes the low-speed check; the whole upload has its limit too.
    timeoutMs = settings.sftpTimeoutSeconds * 1000LL;
}

void uploadCURL::configureFromFile(const Settings& settings, const QString& fileName, const QString& localFile)
{
    configure(settings, fileName, std::string());
    job->file.reset(std::fopen(QFile::encodeName(localFile).constData(), "rbe"));
    struct stat status {};
    if (!job->file || ::fstat(::fileno(job->file.get()), &status) != 0)
        throw std::runtime_error(std::string("the publish file cannot be read: ") + std::strerror(errno));
    CURL* handle = job->handle();
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &UploadJob::readFile);
    curl_easy_setopt(handle, CURLOPT_READDATA, job->file.get());
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(status.st_size));
}

void uploadCURL::start()
{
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
    emit finished(result, result == CURLE_OK ? QString() : causeOf(result));
}

void uploadCURL::finish(int result)
{
    abort();
    emit finished(result, result == CURLE_OK ? QString() : causeOf(result));
}

void uploadCURL::checkTimeOuts()
{
    const qint64 now = clock.elapsed();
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
    default:
        break;
    }
    // libcurl's own words, which never hold the password.
    QString text = QString::fromUtf8(job->errorBuffer[0] ? job->errorBuffer : curl_easy_strerror(static_cast<CURLcode>(result)));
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
        return std::any_of(names.begin(), names.end(), [&](const QString& name) { return hashedMatches(patterns, name); });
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
