#include "known_hosts.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace publishing {

namespace {

constexpr std::string_view blanks = " \t\r";

char lowered(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A host pattern: "*" stands for any run of characters, "?" for one; letters match either case. The
// pattern is walked once, going back only to just after the last "*" seen, so a pattern of many "*"
// against a long name costs at most the product of their lengths, never a search per "*".
bool globMatches(std::string_view pattern, std::string_view name)
{
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || lowered(pattern[p]) == lowered(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            // The last "*" takes one character more, and the rest of the pattern starts again after it.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::optional<QByteArray> fromBase64(std::string_view text)
{
    QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(QByteArray(text.data(),
                                                                              static_cast<qsizetype>(text.size())),
        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

// A hashed entry, "|1|" + salt + "|" + HMAC-SHA1 of the name, both base64; false when it is not one.
bool hashedMatches(std::string_view entry, const std::vector<std::string>& names)
{
    if (!entry.starts_with("|1|"))
        return false;
    entry.remove_prefix(3);
    const std::size_t bar = entry.find('|');
    if (bar == std::string_view::npos)
        return false;
    const std::optional<QByteArray> salt = fromBase64(entry.substr(0, bar));
    const std::optional<QByteArray> hash = fromBase64(entry.substr(bar + 1));
    if (!salt || !hash || salt->isEmpty() || hash->isEmpty())
        return false;
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return QMessageAuthenticationCode::hash(QByteArray::fromStdString(name), *salt, QCryptographicHash::Sha1)
            == *hash;
    });
}

// Whether a line's host field takes in one of the names: its hashed entry, or one of its patterns
// unless a "!" pattern takes one in too.
bool hostsMatch(std::string_view hosts, const std::vector<std::string>& names)
{
    if (hosts.starts_with('|'))
        return hashedMatches(hosts, names);
    bool matched = false;
    while (!hosts.empty()) {
        const std::size_t comma = hosts.find(',');
        std::string_view pattern = hosts.substr(0, comma);
        hosts = comma == std::string_view::npos ? std::string_view() : hosts.substr(comma + 1);
        const bool negated = pattern.starts_with('!');
        if (negated)
            pattern.remove_prefix(1);
        if (pattern.empty())
            continue;
        if (std::any_of(names.begin(), names.end(),
                [&](const std::string& name) { return globMatches(pattern, name); })) {
            if (negated)
                return false;
            matched = true;
        }
    }
    return matched;
}

// The names a line may give the host under, lower-cased as OpenSSH writes and hashes them: the bare
// name for SSH's own port (and "[host]:22", which some files hold), "[host]:port" for any other.
std::string bareName(std::string_view host)
{
    std::string name(host);
    std::transform(name.begin(), name.end(), name.begin(), lowered);
    return name;
}

bool hasOtherPort(int port)
{
    return port > 0 && port != 22;
}

std::vector<std::string> namesOf(std::string_view host, int port)
{
    std::string name = bareName(host);
    const int shownPort = port > 0 ? port : 22;
    std::string withPort = '[' + name + "]:" + std::to_string(shownPort);
    if (shownPort == 22)
        return { name, withPort };
    return { withPort };
}

// The next whitespace-separated field of a line, taken off its front; empty at the line's end.
std::string_view nextField(std::string_view& line)
{
    const std::size_t start = line.find_first_not_of(blanks);
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    const std::size_t end = line.find_first_of(blanks);
    const std::string_view field = line.substr(0, end);
    line = end == std::string_view::npos ? std::string_view() : line.substr(end);
    return field;
}

enum class Marker { None, Revoked, CertAuthority };

// One well-formed line: its marker, host field, key type and decoded key.
struct Entry {
    Marker marker = Marker::None;
    std::string_view hosts;
    std::string_view keyType;
    QByteArray key;
};

std::optional<Entry> parseLine(std::string_view line)
{
    Entry entry;
    std::string_view field = nextField(line);
    if (field.empty() || field.starts_with('#'))
        return std::nullopt;
    if (field.starts_with('@')) {
        if (field == "@revoked")
            entry.marker = Marker::Revoked;
        else if (field == "@cert-authority")
            entry.marker = Marker::CertAuthority;
        else
            return std::nullopt;
        field = nextField(line);
    }
    entry.hosts = field;
    entry.keyType = nextField(line);
    const std::optional<QByteArray> key = fromBase64(nextField(line));
    if (entry.hosts.empty() || entry.keyType.empty() || !key || key->isEmpty())
        return std::nullopt;
    entry.key = *key;
    return entry;
}

// Calls `visit` with each well-formed line whose hosts take in one of the names, until it returns false.
template <class Visit>
void forEachEntryOf(std::string_view text, const std::vector<std::string>& names, Visit visit)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::optional<Entry> entry = parseLine(line);
        if (entry && hostsMatch(entry->hosts, names) && !visit(*entry))
            return;
    }
}

KnownHostMatch judge(std::string_view text, const std::vector<std::string>& names, std::string_view keyType,
    const QByteArray& blob)
{
    bool found = false;
    bool matched = false;
    bool revoked = false;
    forEachEntryOf(text, names, [&](const Entry& entry) {
        const bool same = entry.keyType == keyType && entry.key == blob;
        switch (entry.marker) {
        case Marker::Revoked:
            // A revoked key stays refused whatever other line holds it.
            revoked = revoked || same;
            break;
        case Marker::CertAuthority:
            break;
        case Marker::None:
            found = true;
            matched = matched || same;
            break;
        }
        return !revoked;
    });
    if (revoked || (found && !matched))
        return KnownHostMatch::Mismatch;
    return matched ? KnownHostMatch::Match : KnownHostMatch::NotFound;
}

bool holdsKey(std::string_view text, const std::vector<std::string>& names)
{
    bool found = false;
    forEachEntryOf(text, names, [&](const Entry& entry) {
        found = entry.marker == Marker::None;
        return !found;
    });
    return found;
}

} // namespace

// For another port than SSH's own, the lines of "[host]:port" decide; only where none names it do the
// lines of the bare name, as the SSH library that earlier versions checked with does, so that a file
// those versions accepted still is.
KnownHostMatch matchKnownHost(std::string_view knownHostsText, std::string_view host, int port,
    std::string_view keyType, std::string_view keyBlob)
{
    if (host.empty())
        return KnownHostMatch::NotFound;
    const QByteArray blob(keyBlob.data(), static_cast<qsizetype>(keyBlob.size()));
    const KnownHostMatch withPort = judge(knownHostsText, namesOf(host, port), keyType, blob);
    if (withPort != KnownHostMatch::NotFound || !hasOtherPort(port))
        return withPort;
    return judge(knownHostsText, { bareName(host) }, keyType, blob);
}

bool knownHostsHasKey(std::string_view knownHostsText, std::string_view host, int port)
{
    if (host.empty())
        return false;
    return holdsKey(knownHostsText, namesOf(host, port))
        || (hasOtherPort(port) && holdsKey(knownHostsText, { bareName(host) }));
}

} // namespace publishing
