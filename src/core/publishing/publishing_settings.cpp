/*
 * Reads the publishing settings from two INI files, key by key. LayeredIni takes each key from the
 * override file when that file exists and holds it, from the shipped file otherwise, and else the
 * struct's default. loadSettings then tidies the values: it trims hosts and names, gives the
 * folder a trailing slash, falls back to ~/.ssh/known_hosts, strips the fingerprint's "SHA256:"
 * prefix and padding, and clamps time-outs to 0..maxTimeoutSeconds. placeholderHosts checks the
 * loaded hosts for the reserved example names and builds the message that points the user at the
 * override file.
 */
#include "publishing_settings.h"

#include "core/storage/editor_files.h"
#include "core/session/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <algorithm>

namespace publishing {

namespace {

// A value from the override file when it has the key, else from the shipped file.
class LayeredIni {
public:
    // Whether each file exists is checked once here; the text, number and path lookups rely on
    // these flags.
    LayeredIni(const QString& shippedFile, const QString& overrideFile)
        : shipped(shippedFile, QSettings::IniFormat)
        , local(overrideFile, QSettings::IniFormat)
        , shippedExists(QFileInfo::exists(shippedFile))
        , localExists(QFileInfo::exists(overrideFile))
    {
    }

    QString text(const QString& key, const QString& fallback = QString())
    {
        // A key the override file holds wins even when its value is empty: "host=" there hides the
        // shipped host.
        if (localExists && local.contains(key))
            return plain(local.value(key));
        if (shippedExists && shipped.contains(key))
            return plain(shipped.value(key));
        return fallback;
    }

    int number(const QString& key, int fallback)
    {
        bool ok = false;
        // Anything toInt refuses (such as "12abc", a blank value or a number beyond int's range)
        // gives the fallback.
        const int value = text(key).trimmed().toInt(&ok);
        return ok ? value : fallback;
    }

    // A time-out in seconds, bounded so that its milliseconds fit any timer; 0 stays "no limit" where a
    // setting has that meaning.
    int seconds(const QString& key, int fallback) { return std::clamp(number(key, fallback), 0, maxTimeoutSeconds); }

    // A file path; relative ones are read from the folder of the file that set them.
    QString path(const QString& key)
    {
        // An empty or absolute value comes back unchanged.
        QString value = text(key).trimmed();
        if (value.isEmpty() || QDir::isAbsolutePath(value))
            return value;
        // The same choice as text(): the file that supplied the value is the one whose folder a
        // relative path is read from, so "certs/ca.pem" set in the override file lies beside that
        // file.
        const QSettings& from = (localExists && local.contains(key)) ? local : shipped;
        return QFileInfo(from.fileName()).dir().filePath(value);
    }

private:
    // QSettings reads an unquoted value with commas as a list, which would come back empty.
    static QString plain(const QVariant& value)
    {
        // For example, "a=x,y" is read as the list ["x", "y"] and comes back as "x,y".
        return value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(','))
                                                        : value.toString();
    }

    QSettings shipped;
    QSettings local;
    bool shippedExists;
    bool localExists;
};

} // namespace

QString overrideSettingsPath()
{
    return QDir(startup::editorFolder()).filePath(QStringLiteral("publishing.ini"));
}

Settings loadSettings()
{
    return loadSettings(platform::resourcePath(QStringLiteral("publishing.ini")), overrideSettingsPath());
}

Settings loadSettings(const QString& shippedFile, const QString& overrideFile)
{
    LayeredIni ini(shippedFile, overrideFile);
    // A number the files leave out or do not hold keeps the default the struct gives it.
    Settings s;
    s.serverHost = ini.text(QStringLiteral("server/host")).trimmed();
    s.httpPort = ini.number(QStringLiteral("server/httpPort"), s.httpPort);
    s.httpTimeoutSeconds = ini.seconds(QStringLiteral("server/httpTimeoutSeconds"), s.httpTimeoutSeconds);

    s.smtpHost = ini.text(QStringLiteral("smtp/host")).trimmed();
    s.smtpPort = ini.number(QStringLiteral("smtp/port"), s.smtpPort);
    s.smtpSender = ini.text(QStringLiteral("smtp/sender")).trimmed();
    // With no user given, the already trimmed sender is used.
    s.smtpUser = ini.text(QStringLiteral("smtp/user"), s.smtpSender).trimmed();
    // Passwords are not trimmed, so leading or trailing spaces stay part of them.
    s.smtpPassword = ini.text(QStringLiteral("smtp/password"));
    s.smtpCaFile = ini.path(QStringLiteral("smtp/caFile"));
    s.smtpTimeoutSeconds = ini.seconds(QStringLiteral("smtp/timeoutSeconds"), s.smtpTimeoutSeconds);

    s.sftpPort = ini.number(QStringLiteral("sftp/port"), s.sftpPort);
    s.sftpUser = ini.text(QStringLiteral("sftp/user")).trimmed();
    s.sftpPassword = ini.text(QStringLiteral("sftp/password"));
    s.sftpFolder = ini.text(QStringLiteral("sftp/folder")).trimmed();
    // An empty folder becomes "/".
    if (!s.sftpFolder.endsWith(QLatin1Char('/')))
        s.sftpFolder += QLatin1Char('/');
    s.sftpKnownHosts = ini.path(QStringLiteral("sftp/knownHosts"));
    if (s.sftpKnownHosts.isEmpty())
        s.sftpKnownHosts = QDir::home().filePath(QStringLiteral(".ssh/known_hosts"));
    s.sftpHostKeySha256 = ini.text(QStringLiteral("sftp/hostKeySha256")).trimmed();
    // "SHA256:" is 7 characters long.
    if (s.sftpHostKeySha256.startsWith(QLatin1String("SHA256:")))
        s.sftpHostKeySha256 = s.sftpHostKeySha256.mid(7);
    // Every trailing "=" goes, so "abc==" becomes "abc".
    while (s.sftpHostKeySha256.endsWith(QLatin1Char('=')))
        s.sftpHostKeySha256.chop(1);
    s.sftpConnectTimeoutSeconds = ini.seconds(QStringLiteral("sftp/connectTimeoutSeconds"),
        s.sftpConnectTimeoutSeconds);
    // Unlike the time-outs, this number is not clamped.
    s.sftpLowSpeedLimitBytes = ini.number(QStringLiteral("sftp/lowSpeedLimitBytes"), s.sftpLowSpeedLimitBytes);
    s.sftpLowSpeedTimeSeconds = ini.seconds(QStringLiteral("sftp/lowSpeedTimeSeconds"), s.sftpLowSpeedTimeSeconds);
    s.sftpTimeoutSeconds = ini.seconds(QStringLiteral("sftp/timeoutSeconds"), s.sftpTimeoutSeconds);
    return s;
}

std::optional<QString> placeholderHosts(const Settings& settings)
{
    // Names under the top-level domains kept for examples never reach a server.
    const auto placeholder = [](const QString& host) {
        // Compared without regard to case, so "Server.EXAMPLE" counts too.
        const QString name = host.toLower();
        return name.endsWith(QLatin1String(".example")) || name.endsWith(QLatin1String(".invalid"))
            || name == QLatin1String("example") || name == QLatin1String("invalid");
    };
    QStringList hosts;
    // When both settings name the same placeholder host, it is listed once.
    for (const QString& host : { settings.serverHost, settings.smtpHost })
        if (placeholder(host) && !hosts.contains(host))
            hosts.append(host);
    // No placeholder, no message.
    if (hosts.isEmpty())
        return std::nullopt;
    return QStringLiteral("the publishing settings name placeholder hosts (%1), not real servers. Write the publishing "
                          "server's and the mail server's host names, and the publishing server's SSH host key "
                          "(knownHosts or hostKeySha256 in its [sftp] section), into %2")
        .arg(hosts.join(QStringLiteral(", ")), overrideSettingsPath());
}

} // namespace publishing
