// The known-hosts file as the upload and the publishing dialog read it, and what the settings lack for
// the upload to check the server's host key. The file is read only when it is a regular file (a link to
// one too, as dotfile managers link ~/.ssh) and no larger than any known-hosts file grows: a named pipe
// or a device named in the settings is never waited on, nor is a huge file read whole.
#pragma once

#include "core/publishing/publishing_settings.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace publishing {

// The most a known-hosts file is read of: 64 MiB, hundreds of thousands of lines.
constexpr qint64 largestKnownHostsFile = qint64 { 64 } << 20;

// A known-hosts file's text, or why it is not read.
struct KnownHostsFile {
    QByteArray text; // empty for a file that does not exist
    // For the user, beginning in lower case: the file, named, is not a regular file, is too large or
    // cannot be read, and why.
    std::optional<QString> problem;
};

// Reads the file without waiting on anything but the disk: what the name leads to is asked before it is
// opened, and what was opened is asked again. From any thread.
KnownHostsFile readKnownHostsFile(const QString& path);

// True when the known-hosts file holds a key for the host, under its name or, for another port than
// SSH's own, as "[host]:port" (hashed entries included). A file that is missing, or is not read, holds none.
bool knownHostsHasKey(const QString& knownHostsFile, const QString& host, int port);

// What the host-key setting gives the upload to check the server with.
struct HostKeyLook {
    bool pinned = false; // a fingerprint is set: the file plays no part
    bool hasKey = false; // the file holds a key for the host
    std::optional<QString> problem; // the file is not read (readKnownHostsFile)
};
// Reads the known-hosts file unless a fingerprint is pinned. From any thread.
HostKeyLook lookAtHostKeySetting(const Settings& settings);

// Nothing when the upload can check the server's host key (a pinned fingerprint, or a key for the host
// in the known-hosts file); otherwise what is missing or wrong and which setting to set, for the user.
std::optional<QString> missingHostKey(const Settings& settings, const HostKeyLook& look);

} // namespace publishing
