/*
 * Builds the settings the upload tests use against the local SFTP peer: the loopback host, the
 * peer's port and account, its known-hosts file and short time-outs.
 */
#include "upload_setup.h"

#include <QDir>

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

} // namespace testing_support
