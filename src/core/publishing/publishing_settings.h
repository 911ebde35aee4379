// Where publishing connects to, read from publishing.ini: the copy in the resources folder,
// overridden key by key by a publishing.ini in the editor folder.
#pragma once

#include <QString>
#include <optional>

namespace publishing {

// The longest time-out a setting can give: a day. Longer ones are cut to it.
constexpr int maxTimeoutSeconds = 24 * 60 * 60;

struct Settings {
    // The publishing server: HTTP interface and SFTP account share this host.
    QString serverHost;
    int httpPort = 8080;
    int httpTimeoutSeconds = 60;

    QString smtpHost;
    int smtpPort = 587;
    QString smtpSender;
    QString smtpUser;
    QString smtpPassword;
    QString smtpCaFile; // empty: the system's trusted authorities
    int smtpTimeoutSeconds = 60;

    int sftpPort = 0; // 0: the SFTP default port
    QString sftpUser;
    QString sftpPassword;
    QString sftpFolder;
    QString sftpKnownHosts; // never empty after loading
    QString sftpHostKeySha256; // base64, without the "SHA256:" prefix or padding
    int sftpConnectTimeoutSeconds = 30;
    int sftpLowSpeedLimitBytes = 1;
    int sftpLowSpeedTimeSeconds = 60;
    int sftpTimeoutSeconds = 300; // the whole upload
};

// Reads both files; a relative path in a file is taken from that file's folder.
Settings loadSettings();
// The same from explicit files (either may be missing).
Settings loadSettings(const QString& shippedFile, const QString& overrideFile);

// The override file's path: publishing.ini in the editor folder.
QString overrideSettingsPath();

// Nothing when the settings name real hosts; otherwise, for the user, that they name placeholders (as
// the shipped file does) and which file to write.
std::optional<QString> placeholderHosts(const Settings& settings);

} // namespace publishing
