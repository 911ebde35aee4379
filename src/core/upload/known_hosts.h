// The server's host key judged against a known-hosts file, read as OpenSSH reads its own: a line is
// "[marker] hosts key-type base64-key [comment]", its hosts either one hashed entry ("|1|salt|hash", an
// HMAC-SHA1 of the name keyed with the salt) or comma-separated patterns ("*" any run of characters, "?"
// one, "!" in front excluding the line). SSH's own port, 22, is written as the bare host name, any other
// as "[host]:port"; for another port, lines of the bare name count where no line names "[host]:port".
// A line whose "!" pattern names the host in either form never counts for it.
//
// A server holds a key of each of several types and shows one, of the type the session negotiated: a
// line of another type says nothing about that key. So the session offers first the types the file
// holds for the host (hostKeyMethods).
// Plain functions over the file's text, so that reading the file stays the caller's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace publishing {

enum class KnownHostMatch {
    Match, // a line for the host holds this very key
    Mismatch, // lines for the host hold other keys of this type only, or this key is revoked
    NotFound, // no line holds a key of this type for the host
};

// Judges a server's host key against the text of a known-hosts file. keyType: e.g. "ssh-ed25519";
// keyBlob: the raw key as the server sent it (not base64). A port of 0 stands for 22; the host name
// compares case-insensitively. "@revoked" lines refuse their key; "@cert-authority" lines are passed
// over, as no certificate is taken. Comments, blank and malformed lines are passed over.
KnownHostMatch matchKnownHost(std::string_view knownHostsText, std::string_view host, int port,
    std::string_view keyType, std::string_view keyBlob);

// True when the text holds any key for the host (port rules as above).
bool knownHostsHasKey(std::string_view knownHostsText, std::string_view host, int port);

// The key types of the keys the text holds for the host, those of "[host]:port" first, each once.
std::vector<std::string> knownKeyTypes(std::string_view knownHostsText, std::string_view host, int port);

// The host-key methods a session offers, comma-separated, best first: those of the key types in `first`,
// then those of every other type, each group in OpenSSH's order (Ed25519, ECDSA, RSA, DSA); none of the
// key types in `without`, and only those `supported` names. Empty when none is left.
std::string hostKeyMethods(const std::vector<std::string>& first, const std::vector<std::string>& without,
    const std::vector<std::string>& supported);

} // namespace publishing
