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

// OpenSSH takes a pattern of up to 1022 characters; a longer one in a line's list makes the line match
// nothing.
constexpr std::size_t longestPattern = 1022;

// A hashed entry: "|1|" + a salt of 20 bytes + "|" + the HMAC-SHA1 of the name keyed with it, both in
// base64, as OpenSSH writes them and compares them, as text. False when it is not one.
bool hashedMatches(std::string_view entry, const std::vector<std::string>& names)
{
    if (!entry.starts_with("|1|"))
        return false;
    const std::string_view rest = entry.substr(3);
    const std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos)
        return false;
    const std::optional<QByteArray> salt = fromBase64(rest.substr(0, bar));
    if (!salt || salt->size() != 20)
        return false;
    const QByteArray written(entry.data(), static_cast<qsizetype>(entry.size()));
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return "|1|" + salt->toBase64() + "|"
            + QMessageAuthenticationCode::hash(QByteArray::fromStdString(name), *salt, QCryptographicHash::Sha1)
                  .toBase64()
            == written;
    });
}

// The names a line is judged under: those one of its patterns must take in for the line to count, and
// those a "!" pattern takes in to keep the line out. The host's every form is among the latter, so that
// a line which excludes the host under either name never lets its key in.
struct HostNames {
    std::vector<std::string> names;
    std::vector<std::string> excluded;
};

// Whether a line's host field takes in one of the names: its hashed entry, or one of its patterns
// unless a "!" pattern takes in one of the excluded names. A pattern longer than OpenSSH takes ends the
// list unmatched, as OpenSSH's does.
bool hostsMatch(std::string_view hosts, const HostNames& names)
{
    if (hosts.starts_with('|'))
        return hashedMatches(hosts, names.names);
    bool matched = false;
    while (!hosts.empty()) {
        const std::size_t comma = hosts.find(',');
        std::string_view pattern = hosts.substr(0, comma);
        hosts = comma == std::string_view::npos ? std::string_view() : hosts.substr(comma + 1);
        const bool negated = pattern.starts_with('!');
        if (negated)
            pattern.remove_prefix(1);
        if (pattern.size() > longestPattern)
            return false;
        if (pattern.empty())
            continue;
        const std::vector<std::string>& against = negated ? names.excluded : names.names;
        if (std::any_of(against.begin(), against.end(),
                [&](const std::string& name) { return globMatches(pattern, name); })) {
            if (negated)
                return false;
            matched = true;
        }
    }
    return matched;
}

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

std::string withPort(std::string_view host, int port)
{
    return '[' + bareName(host) + "]:" + std::to_string(port > 0 ? port : 22);
}

// The names a line may give the host under, lower-cased as OpenSSH writes and hashes them: the bare
// name for SSH's own port (and "[host]:22", which some files hold), "[host]:port" for any other.
HostNames namesOf(std::string_view host, int port)
{
    if (hasOtherPort(port))
        return { { withPort(host, port) }, { withPort(host, port), bareName(host) } };
    return { { bareName(host), withPort(host, port) }, { bareName(host), withPort(host, port) } };
}

// For another port, the bare name's lines, where none of "[host]:port" decides.
HostNames bareNamesOf(std::string_view host, int port)
{
    return { { bareName(host) }, { bareName(host), withPort(host, port) } };
}

// Every name of the host, for what no line may let in under any of them.
HostNames allNamesOf(std::string_view host, int port)
{
    HostNames all = namesOf(host, port);
    all.names = all.excluded;
    return all;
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

// Whether a key as sent begins with the name of its type, as every SSH key does: a line whose key is
// of another type than it says is malformed, as OpenSSH takes it.
bool keyIsOfType(const QByteArray& key, std::string_view type)
{
    if (key.size() < 4)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(key.constData());
    const std::size_t length = (std::size_t { bytes[0] } << 24) | (std::size_t { bytes[1] } << 16)
        | (std::size_t { bytes[2] } << 8) | std::size_t { bytes[3] };
    return length == type.size() && static_cast<std::size_t>(key.size()) - 4 >= length
        && std::string_view(key.constData() + 4, length) == type;
}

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
    if (entry.hosts.empty() || entry.keyType.empty() || !key || !keyIsOfType(*key, entry.keyType))
        return std::nullopt;
    entry.key = *key;
    return entry;
}

// Calls `visit` with each well-formed line whose hosts take in one of the names, until it returns false.
template <class Visit>
void forEachEntryOf(std::string_view text, const HostNames& names, Visit visit)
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

// Only the lines of the key's own type count: another type's key is another key of the server.
KnownHostMatch judge(std::string_view text, const HostNames& names, std::string_view keyType, const QByteArray& blob)
{
    bool found = false;
    bool matched = false;
    forEachEntryOf(text, names, [&](const Entry& entry) {
        if (entry.marker == Marker::None && entry.keyType == keyType) {
            found = true;
            matched = entry.key == blob;
        }
        return !matched;
    });
    if (matched)
        return KnownHostMatch::Match;
    return found ? KnownHostMatch::Mismatch : KnownHostMatch::NotFound;
}

// A revoked key stays refused whatever other line holds it, under whichever name it is revoked.
bool revoked(std::string_view text, const HostNames& names, std::string_view keyType, const QByteArray& blob)
{
    bool found = false;
    forEachEntryOf(text, names, [&](const Entry& entry) {
        found = entry.marker == Marker::Revoked && entry.keyType == keyType && entry.key == blob;
        return !found;
    });
    return found;
}

// The key types of the unmarked lines for the names, each once, added to `types`.
void addKeyTypes(std::string_view text, const HostNames& names, std::vector<std::string>& types)
{
    forEachEntryOf(text, names, [&](const Entry& entry) {
        if (entry.marker == Marker::None && std::find(types.begin(), types.end(), entry.keyType) == types.end())
            types.emplace_back(entry.keyType);
        return true;
    });
}

// The host-key methods of each key type, in OpenSSH's order. An RSA key signs with SHA-2 where the SSH
// library can, else with SHA-1 ("ssh-rsa"). Certificates are not taken, so none is offered.
struct KeyTypeMethods {
    std::string_view keyType;
    std::vector<std::string_view> methods;
};

// Never destroyed: an upload's clean-up may connect while the program ends.
const std::vector<KeyTypeMethods>& keyTypeMethods()
{
    static const auto* const methods = new std::vector<KeyTypeMethods> {
        { "ssh-ed25519", { "ssh-ed25519" } },
        { "ecdsa-sha2-nistp256", { "ecdsa-sha2-nistp256" } },
        { "ecdsa-sha2-nistp384", { "ecdsa-sha2-nistp384" } },
        { "ecdsa-sha2-nistp521", { "ecdsa-sha2-nistp521" } },
        { "ssh-rsa", { "rsa-sha2-512", "rsa-sha2-256", "ssh-rsa" } },
        { "ssh-dss", { "ssh-dss" } },
    };
    return *methods;
}

bool holds(const std::vector<std::string>& list, std::string_view item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

// For another port than SSH's own, the lines of "[host]:port" decide; only where none of the key's type
// names it do the lines of the bare name, as the SSH library that earlier versions checked with does, so
// that a file those versions accepted still is.
KnownHostMatch matchKnownHost(std::string_view knownHostsText, std::string_view host, int port,
    std::string_view keyType, std::string_view keyBlob)
{
    if (host.empty())
        return KnownHostMatch::NotFound;
    const QByteArray blob(keyBlob.data(), static_cast<qsizetype>(keyBlob.size()));
    if (revoked(knownHostsText, allNamesOf(host, port), keyType, blob))
        return KnownHostMatch::Mismatch;
    const KnownHostMatch underItsPort = judge(knownHostsText, namesOf(host, port), keyType, blob);
    if (underItsPort != KnownHostMatch::NotFound || !hasOtherPort(port))
        return underItsPort;
    return judge(knownHostsText, bareNamesOf(host, port), keyType, blob);
}

bool knownHostsHasKey(std::string_view knownHostsText, std::string_view host, int port)
{
    return !knownKeyTypes(knownHostsText, host, port).empty();
}

std::vector<std::string> knownKeyTypes(std::string_view knownHostsText, std::string_view host, int port)
{
    std::vector<std::string> types;
    if (host.empty())
        return types;
    addKeyTypes(knownHostsText, namesOf(host, port), types);
    if (hasOtherPort(port))
        addKeyTypes(knownHostsText, bareNamesOf(host, port), types);
    return types;
}

std::string hostKeyMethods(const std::vector<std::string>& first, const std::vector<std::string>& without,
    const std::vector<std::string>& supported)
{
    std::string methods;
    for (const bool known : { true, false }) {
        for (const KeyTypeMethods& type : keyTypeMethods()) {
            if (holds(first, type.keyType) != known || holds(without, type.keyType))
                continue;
            for (const std::string_view method : type.methods) {
                if (!holds(supported, method))
                    continue;
                if (!methods.empty())
                    methods += ',';
                methods += method;
            }
        }
    }
    return methods;
}

} // namespace publishing
