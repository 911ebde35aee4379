#include "publish_upload.h"

#include "curl_support.h"

#include <QUrl>
#include <algorithm>
#include <cstring>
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

uploadCURL::uploadCURL()
{
    ensureCurlInitialised();
    handle = curl_easy_init();
    if (!handle)
        throw std::runtime_error("The file transfer cannot be prepared.");
}

uploadCURL::~uploadCURL()
{
    curl_easy_cleanup(handle);
    // Leave no copy of the password in freed memory.
    std::fill(password.begin(), password.end(), '\0');
}

void uploadCURL::configure(const Settings& settings, const QString& fileName, std::string text)
{
    data = std::move(text);
    sent = 0;
    password = settings.sftpPassword.toStdString();
    const std::string url = uploadUrl(settings, fileName).toStdString();

    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &uploadCURL::readData);
    curl_easy_setopt(handle, CURLOPT_READDATA, this);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(data.size()));
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &uploadCURL::collectDebug);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_USERNAME, settings.sftpUser.toStdString().c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(handle, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PASSWORD));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);

    // The server must prove who it is: by the pinned fingerprint of its key when one is set,
    // else by the known-hosts file, where an unknown or changed key is refused.
    if (!settings.sftpHostKeySha256.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_SSH_HOST_PUBLIC_KEY_SHA256,
            settings.sftpHostKeySha256.toStdString().c_str());
    } else {
        curl_easy_setopt(handle, CURLOPT_SSH_KNOWNHOSTS, settings.sftpKnownHosts.toStdString().c_str());
        curl_easy_setopt(handle, CURLOPT_SSH_KEYFUNCTION, &uploadCURL::checkHostKey);
        curl_easy_setopt(handle, CURLOPT_SSH_KEYDATA, this);
    }

    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.sftpConnectTimeoutSeconds));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(settings.sftpLowSpeedLimitBytes));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.sftpLowSpeedTimeSeconds));
}

int uploadCURL::perform()
{
    errorBuffer[0] = '\0';
    return static_cast<int>(curl_easy_perform(handle));
}

size_t uploadCURL::readData(char* buffer, size_t size, size_t count, void* self)
{
    auto* upload = static_cast<uploadCURL*>(self);
    const size_t chunk = std::min(size * count, upload->data.size() - upload->sent);
    std::memcpy(buffer, upload->data.data() + upload->sent, chunk);
    upload->sent += chunk;
    return chunk;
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

int uploadCURL::checkHostKey(CURL*, const curl_khkey*, const curl_khkey*, curl_khmatch match, void*)
{
    // Only a key that the known-hosts file holds for this host passes; unknown or changed keys are refused.
    return match == CURLKHMATCH_OK ? CURLKHSTAT_FINE : CURLKHSTAT_REJECT;
}

int uploadPublishFile(const Settings& settings, const QString& fileName, const std::string& data)
{
    uploadCURL upload;
    upload.configure(settings, fileName, data);
    const int result = upload.perform();
    // The collected output is dropped here: nothing shows, logs or stores it.
    return result;
}

} // namespace publishing
