// The server's host key judged against a known-hosts file, read as OpenSSH reads its own: a line is
// "[marker] hosts key-type base64-key [comment]", its hosts either one hashed entry ("|1|salt|hash", an
// HMAC-SHA1 of the name keyed with the salt) or comma-separated patterns ("*" any run of characters, "?"
// one, "!" in front excluding the line). SSH's own port, 22, is written as the bare host name, any other
// as "[host]:port"; for another port, lines of the bare name count where no line names "[host]:port".
// Plain functions over the file's text, so that reading the file stays the caller's.
#pragma once

#include <string_view>

namespace publishing {

enum class KnownHostMatch {
    Match, // a line for the host holds this very key
    Mismatch, // lines for the host hold other keys only, or this key is revoked
    NotFound, // no line holds a key for the host
};

// Judges a server's host key against the text of a known-hosts file. keyType: e.g. "ssh-ed25519";
// keyBlob: the raw key as the server sent it (not base64). A port of 0 stands for 22; the host name
// compares case-insensitively. "@revoked" lines refuse their key; "@cert-authority" lines are passed
// over, as no certificate is taken. Comments, blank and malformed lines are passed over.
KnownHostMatch matchKnownHost(std::string_view knownHostsText, std::string_view host, int port,
    std::string_view keyType, std::string_view keyBlob);

// True when the text holds any key for the host (port rules as above).
bool knownHostsHasKey(std::string_view knownHostsText, std::string_view host, int port);

} // namespace publishing
