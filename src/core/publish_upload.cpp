#include "publish_upload.h"

#include "core/curl_support.h"

#include <QUrl>
#include <algorithm>
#include <stdexcept>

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

uploadCURL::uploadCURL(QObject* parent)
    : QObject(parent)
{
    handle = curl_easy_init();
    if (!handle)
        throw std::runtime_error("The file transfer cannot be prepared.");
    connect(&transfer, &CurlTransfer::finished, this, &uploadCURL::transferDone);
    watchdog.setInterval(100);
    connect(&watchdog, &QTimer::timeout, this, &uploadCURL::checkTimeOuts);
}

uploadCURL::~uploadCURL()
{
    transfer.stop();
    curl_easy_cleanup(handle);
    // Leave no copy of the password in freed memory.
    std::fill(password.begin(), password.end(), '\0');
}

void uploadCURL::configure(const Settings& settings, const QString& fileName, std::string text)
{
    data.reset(std::move(text));
    password = settings.sftpPassword.toStdString();
    const std::string url = uploadUrl(settings, fileName).toStdString();

    data.attachTo(handle);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &uploadCURL::collectDebug);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_USERNAME, settings.sftpUser.toStdString().c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(handle, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PASSWORD));

    // The server must prove who it is: by the pinned fingerprint of its key when one is set,
    // else by the known-hosts file, where an unknown or changed key is refused.
    pinnedKey = !settings.sftpHostKeySha256.isEmpty();
    if (pinnedKey) {
        curl_easy_setopt(handle, CURLOPT_SSH_HOST_PUBLIC_KEY_SHA256,
            settings.sftpHostKeySha256.toStdString().c_str());
    } else {
        curl_easy_setopt(handle, CURLOPT_SSH_KNOWNHOSTS, settings.sftpKnownHosts.toStdString().c_str());
        curl_easy_setopt(handle, CURLOPT_SSH_KEYFUNCTION, &uploadCURL::checkHostKey);
        curl_easy_setopt(handle, CURLOPT_SSH_KEYDATA, this);
    }

    connectTimeoutMs = settings.sftpConnectTimeoutSeconds * 1000LL;
    lowSpeedLimit = settings.sftpLowSpeedLimitBytes;
    lowSpeedTimeMs = settings.sftpLowSpeedTimeSeconds * 1000LL;
    // A server that keeps trickling passes the low-speed check; the whole upload has its limit too.
    timeoutMs = settings.sftpTimeoutSeconds * 1000LL;
}

void uploadCURL::start()
{
    errorBuffer[0] = '\0';
    hostKeyMatch = CURLKHMATCH_OK;
    clock.start();
    lastSampleMs = 0;
    lastSampleBytes = 0;
    fastEnoughMs = 0;
    watchdog.start();
    transfer.start(handle);
}

void uploadCURL::abort()
{
    watchdog.stop();
    transfer.stop();
}

void uploadCURL::transferDone(int result)
{
    // The connection is not kept: no second upload follows on it.
    abort();
    emit finished(result, result == CURLE_OK ? QString() : causeOf(result));
}

void uploadCURL::checkTimeOuts()
{
    const qint64 now = clock.elapsed();
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    // The upload's speed over the last second or so.
    if (now - lastSampleMs >= 1000) {
        curl_off_t bytes = 0;
        curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &bytes);
        if ((bytes - lastSampleBytes) * 1000 >= lowSpeedLimit * (now - lastSampleMs))
            fastEnoughMs = now;
        lastSampleMs = now;
        lastSampleBytes = bytes;
    }
    // A limit of 0 is no limit, as with libcurl's own options.
    const bool connecting = pretransfer == 0;
    if ((timeoutMs > 0 && now >= timeoutMs) || (connecting && connectTimeoutMs > 0 && now >= connectTimeoutMs)
        || (lowSpeedTimeMs > 0 && now - fastEnoughMs >= lowSpeedTimeMs))
        transferDone(CURLE_OPERATION_TIMEDOUT);
}

QString uploadCURL::causeOf(int result) const
{
    switch (result) {
    case CURLE_PEER_FAILED_VERIFICATION:
        if (pinnedKey)
            return QStringLiteral("The server's host key is not the one this program expects");
        if (hostKeyMatch == CURLKHMATCH_MISMATCH)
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
    QString text = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(static_cast<CURLcode>(result)));
    while (text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

int uploadCURL::collectDebug(CURL*, curl_infotype type, char* text, size_t length, void* self)
{
    auto* upload = static_cast<uploadCURL*>(self);
    // Only libcurl's own notes and the server's answers; what we send may carry the password.
    if (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN)
        return 0;
    std::string line(text, length);
    if (!upload->password.empty())
        for (size_t at = line.find(upload->password); at != std::string::npos; at = line.find(upload->password))
            line.replace(at, upload->password.size(), "****");
    upload->collected += line;
    return 0;
}

int uploadCURL::checkHostKey(CURL*, const curl_khkey*, const curl_khkey*, curl_khmatch match, void* self)
{
    static_cast<uploadCURL*>(self)->hostKeyMatch = match;
    // Only a key that the known-hosts file holds for this host passes; unknown or changed keys are refused.
    return match == CURLKHMATCH_OK ? CURLKHSTAT_FINE : CURLKHSTAT_REJECT;
}

} // namespace publishing
