#include "upload_setup.h"

#include <QDir>
#include <QTemporaryFile>

namespace testing_support {

publishing::Settings sftpPeerSettings(int port, const QString& peerFolder)
{
    publishing::Settings settings;
    settings.serverHost = "127.0.0.1";
    settings.sftpPort = port;
    settings.sftpUser = "kestrow";
    settings.sftpPassword = "Harbor-pass!472";
    settings.sftpFolder = "/upload/";
    settings.sftpKnownHosts = QDir(peerFolder).filePath("known_hosts");
    settings.sftpConnectTimeoutSeconds = 10;
    settings.sftpLowSpeedTimeSeconds = 10;
    settings.sftpTimeoutSeconds = 20;
    return settings;
}

bool configureUploadOf(publishing::uploadCURL& upload, const publishing::Settings& settings, const QString& fileName,
    const std::string& data)
{
    QTemporaryFile file;
    const auto size = static_cast<qint64>(data.size());
    if (!file.open() || file.write(data.data(), size) != size || !file.flush())
        return false;
    upload.configureFromFile(settings, fileName, file.fileName());
    return true;
}

} // namespace testing_support
