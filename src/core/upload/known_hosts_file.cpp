/*
 * Reads a known-hosts file into memory, or explains to the user why it refused. It checks what the
 * path names before opening it, then checks again on the opened descriptor, and stops reading at a
 * size limit. The path-based knownHostsHasKey and lookAtHostKeySetting pass the text to the
 * text-only matcher of known_hosts.h. missingHostKey turns a HostKeyLook into the message for the
 * user. A missing file gives empty text and no problem, so it simply holds no key.
 */
#include "known_hosts_file.h"

#include "core/session/platform.h"
#include "core/upload/known_hosts.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace publishing {

namespace {

QString named(const QString& path)
{
    // Every problem message starts with this phrase in lower case, as KnownHostsFile::problem
    // expects.
    return QStringLiteral("the known-hosts file “%1”").arg(platform::shownPath(path));
}

QString notAFile(const QString& path, mode_t mode)
{
    // A block device falls into the same case as a character device, and anything unnamed here
    // becomes "something other than a file".
    const QString what = S_ISDIR(mode)   ? QStringLiteral("a folder")
        : S_ISFIFO(mode)                 ? QStringLiteral("a named pipe")
        : S_ISSOCK(mode)                 ? QStringLiteral("a socket")
        : S_ISCHR(mode) || S_ISBLK(mode) ? QStringLiteral("a device")
                                         : QStringLiteral("something other than a file");
    return QStringLiteral("%1 is %2, not a file").arg(named(path), what);
}

QString unreadable(const QString& path, int error)
{
    return QStringLiteral("%1 cannot be read: %2")
        .arg(named(path), QString::fromStdString(std::system_category().message(error)));
}

QString tooLarge(const QString& path)
{
    // The limit is shifted down to MiB: 64 << 20 gives back 64.
    return QStringLiteral("%1 is larger than %2 MiB, more than a known-hosts file holds")
        .arg(named(path), QString::number(largestKnownHostsFile >> 20));
}

// Closes the descriptor on every way out.
struct Descriptor {
    // Holds -1 when open failed, so the destructor closes nothing.
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

KnownHostsFile readKnownHostsFile(const QString& path)
{
    KnownHostsFile file;
    const QByteArray name = QFile::encodeName(path);
    // What the name leads to is asked first: a named pipe or a device is never opened.
    struct stat status { };
    if (::stat(name.constData(), &status) != 0) {
        // A missing file is not a problem: the text stays empty and missingHostKey reports that no
        // key is known.
        if (errno != ENOENT)
            file.problem = unreadable(path, errno);
        return file;
    }
    if (!S_ISREG(status.st_mode)) {
        file.problem = notAFile(path, status.st_mode);
        return file;
    }
    // Without waiting, should another take its place meanwhile; what was opened is what counts.
    const Descriptor opened { ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) };
    if (opened.fd < 0) {
        if (errno != ENOENT)
            file.problem = unreadable(path, errno);
        return file;
    }
    // The descriptor, not the name, is checked here, because the name may have been replaced since
    // stat. O_NONBLOCK keeps the open of a swapped-in pipe from blocking.
    if (::fstat(opened.fd, &status) != 0) {
        file.problem = unreadable(path, errno);
        return file;
    }
    if (!S_ISREG(status.st_mode)) {
        file.problem = notAFile(path, status.st_mode);
        return file;
    }
    if (status.st_size > largestKnownHostsFile) {
        file.problem = tooLarge(path);
        return file;
    }
    // The file may grow while it is read: no more than the limit and a byte is taken.
    QByteArray text(static_cast<qsizetype>(status.st_size) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        // Example: st_size 100 gives a 101-byte buffer; an unchanged file reads 100 bytes, then 0.
        // If the file grew to 101 bytes, the buffer doubles, capped at limit+1. A full buffer
        // above the limit means more than the limit was read.
        if (got == text.size()) {
            if (got > largestKnownHostsFile) {
                file.problem = tooLarge(path);
                return file;
            }
            text.resize(std::min<qsizetype>(text.size() * 2, largestKnownHostsFile + 1));
        }
        const ssize_t read = ::read(opened.fd, text.data() + got, static_cast<size_t>(text.size() - got));
        // A read cut short by a signal is retried.
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0) {
            file.problem = unreadable(path, errno);
            return file;
        }
        if (read == 0)
            break;
        got += read;
    }
    // Drops the unused tail, including the spare byte.
    text.truncate(got);
    file.text = std::move(text);
    return file;
}

bool knownHostsHasKey(const QString& knownHostsFile, const QString& host, int port)
{
    const KnownHostsFile file = readKnownHostsFile(knownHostsFile);
    // An empty host or an unread file counts as holding no key, so the file's text is never
    // searched.
    return !host.isEmpty() && !file.problem
        && knownHostsHasKey(std::string_view(file.text.constData(), static_cast<size_t>(file.text.size())),
            host.toStdString(), port);
}

HostKeyLook lookAtHostKeySetting(const Settings& settings)
{
    HostKeyLook look;
    // With a fingerprint pinned the file is not read, so a broken file raises no problem.
    if (!settings.sftpHostKeySha256.isEmpty()) {
        look.pinned = true;
        return look;
    }
    const KnownHostsFile file = readKnownHostsFile(settings.sftpKnownHosts);
    look.problem = file.problem;
    look.hasKey = !file.problem && !settings.serverHost.isEmpty()
        && knownHostsHasKey(std::string_view(file.text.constData(), static_cast<size_t>(file.text.size())),
            settings.serverHost.toStdString(), settings.sftpPort);
    return look;
}

std::optional<QString> missingHostKey(const Settings& settings, const HostKeyLook& look)
{
    // hasKey is false whenever problem is set, so only one of the two messages below applies.
    if (look.pinned || look.hasKey)
        return std::nullopt;
    const QString setting = QStringLiteral("Set knownHosts in the [sftp] section of %1 to a known-hosts file that "
                                           "holds the server's key (now %2), or hostKeySha256 to its key's SHA-256 "
                                           "fingerprint")
                                .arg(overrideSettingsPath(), settings.sftpKnownHosts);
    if (look.problem)
        return *look.problem + QStringLiteral(". ") + setting;
    // An empty host is shown as "(no host set)" rather than an empty gap in the sentence.
    return QStringLiteral("no host key of the publishing server %1 is known, so the upload could not make sure that "
                          "it reaches the right server. %2")
        .arg(settings.serverHost.isEmpty() ? QStringLiteral("(no host set)") : settings.serverHost, setting);
}

} // namespace publishing
