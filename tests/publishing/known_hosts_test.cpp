// The server's host key judged against known-hosts text as OpenSSH writes it: plain and hashed host
// fields, patterns, negation, ports, markers, key types, and lines the check passes over; where the rows
// come from a comparison with ssh-keygen -F, they say where the check is stricter or keeps the fallback to
// the bare name. And the host-key methods a session offers for what the text holds.
#include "support/cases.h"

#include "core/upload/known_hosts.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

using publishing::KnownHostMatch;

// Two ed25519 keys from ssh-keygen; the server shows the first.
const std::string serverKey = "AAAAC3NzaC1lZDI1NTE5AAAAIA3U/zKrE+GTbEzpsJbeu9cQ/2j1MHoSc/LnaABIkRgZ";
const std::string otherKey = "AAAAC3NzaC1lZDI1NTE5AAAAICfbzWKb98Gco4y3Tq4yJqoWLEaHWGujMvXm/5/HBL3o";
// The server's ECDSA key, beside its ed25519 one.
const std::string ecdsaKey
    = "AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBPW8LCnSFD2vNWSj/2eGgwCCPhlwHzzU615x6oHz8AcLxq7"
      "AwFUYHeyLacClEScdE5oAwXAYdJmtKVqf2zocjdo=";
const std::string ecdsa = "ecdsa-sha2-nistp256";
// Written by ssh-keygen -H for "publish.example.org" and for "[127.0.0.1]:2222".
const std::string hashedPublish = "|1|BPliIczzWhAtaEFj2u4G26iku0g=|wC74CDuJXxX5kEAWLxevoy6I8mc=";
const std::string hashedLoopback2222 = "|1|MynnMUOsRJpGp5tyVuB044j/oSY=|NjOjYQDOd/+gNA8XKRSDe/5UP0c=";

std::string line(const std::string& hosts, const std::string& key = serverKey, const std::string& type = "ssh-ed25519")
{
    return hosts + " " + type + " " + key + "\n";
}

struct Case {
    const char* name;
    std::string text;
    std::string host;
    int port;
    KnownHostMatch match;
    // Whether the text holds any key for the host.
    bool hasKey;
};

std::ostream& operator<<(std::ostream& out, const Case& c)
{
    return out << c.name;
}

// A pattern of 30 "*" that a long name of the same letters almost matches: a search per "*" would try
// each way of spreading the name over them.
std::string manyStars(const std::string& end)
{
    std::string pattern;
    for (int star = 0; star < 30; ++star)
        pattern += "a*";
    return pattern + end;
}
const std::string longName = std::string(300, 'a') + ".example.org";

const Case cases[] = {
    { "PlainName", line("publish.example.org"), "publish.example.org", 0, KnownHostMatch::Match, true },
    { "AnotherHostOnly", line("mirror.example.org"), "publish.example.org", 0, KnownHostMatch::NotFound, false },
    { "SameTypeOtherKey", line("publish.example.org", otherKey), "publish.example.org", 0, KnownHostMatch::Mismatch,
        true },
    // Another type's line is another key of the server: unknown for this one, not changed.
    { "AnotherTypeOnly", line("publish.example.org", ecdsaKey, ecdsa), "publish.example.org", 0,
        KnownHostMatch::NotFound, true },
    { "AnotherTypeBesideOurs", line("publish.example.org", ecdsaKey, ecdsa) + line("publish.example.org"),
        "publish.example.org", 0, KnownHostMatch::Match, true },
    { "AnotherTypeBesideAChangedKey",
        line("publish.example.org", ecdsaKey, ecdsa) + line("publish.example.org", otherKey), "publish.example.org", 0,
        KnownHostMatch::Mismatch, true },
    { "AnotherTypeUnderThePortBesideOursUnderTheBareName",
        line("[publish.example.org]:2222", ecdsaKey, ecdsa) + line("publish.example.org"), "publish.example.org", 2222,
        KnownHostMatch::Match, true },
    // A key of another type than its line says is malformed, as OpenSSH takes it.
    { "TypeFieldAndKeyDisagree", line("publish.example.org", serverKey, "ssh-rsa"), "publish.example.org", 0,
        KnownHostMatch::NotFound, false },
    { "OurKeyOnALaterLine", line("publish.example.org", otherKey) + line("publish.example.org"), "publish.example.org",
        0, KnownHostMatch::Match, true },
    { "NameInCapitals", line("PUBLISH.Example.ORG"), "publish.example.org", 0, KnownHostMatch::Match, true },
    { "HostInCapitals", line("publish.example.org"), "Publish.EXAMPLE.org", 0, KnownHostMatch::Match, true },
    { "OneOfSeveralNames", line("mirror.example.org,publish.example.org,10.0.0.7"), "publish.example.org", 0,
        KnownHostMatch::Match, true },
    { "StarPattern", line("*.example.org"), "publish.example.org", 0, KnownHostMatch::Match, true },
    { "StarPatternOfAnotherDomain", line("*.example.com"), "publish.example.org", 0, KnownHostMatch::NotFound, false },
    { "StarThenQuestionMarks", line("*.example.???"), "publish.example.org", 0, KnownHostMatch::Match, true },
    { "QuestionMarkIsOneCharacter", line("publish.example.o?"), "publish.example.org", 0, KnownHostMatch::NotFound,
        false },
    { "NegatedName", line("*.example.org,!publish.example.org"), "publish.example.org", 0, KnownHostMatch::NotFound,
        false },
    { "NegationBeforeTheStar", line("!publish.example.org,*"), "publish.example.org", 0, KnownHostMatch::NotFound,
        false },
    { "NegatedOtherName", line("*.example.org,!mirror.example.org"), "publish.example.org", 0, KnownHostMatch::Match,
        true },
    { "NegatedLineLeavesTheOthers", line("!publish.example.org,*", otherKey) + line("publish.example.org"),
        "publish.example.org", 0, KnownHostMatch::Match, true },
    // Every host but this one, in either of its names: the line never lets the key in, the fallback to
    // the bare name included. ssh-keygen -F agrees but for the last, which it takes for another port.
    { "NegatedWithItsPortBesideAStar", line("*,![127.0.0.1]:2222"), "127.0.0.1", 2222, KnownHostMatch::NotFound,
        false },
    { "NegatedWithItsPortBesideItsBareName", line("127.0.0.1,![127.0.0.1]:2222"), "127.0.0.1", 2222,
        KnownHostMatch::NotFound, false },
    { "NegatedPortPatternBesideABareName", line("![*]:2222,127.0.0.1"), "127.0.0.1", 2222, KnownHostMatch::NotFound,
        false },
    { "NegatedPortPatternBesideABarePattern", line("127.0.0.*,![127.0.0.?]:2222"), "127.0.0.1", 2222,
        KnownHostMatch::NotFound, false },
    { "NegatedWithPort22", line("*,![publish.example.org]:22"), "publish.example.org", 0, KnownHostMatch::NotFound,
        false },
    { "NegatedBareNameForAnotherPort", line("*,!127.0.0.1"), "127.0.0.1", 2222, KnownHostMatch::NotFound, false },
    { "NegatedBareNameLeavesTheOtherPortsLine", line("*,!127.0.0.1") + line("[127.0.0.1]:2222"), "127.0.0.1", 2222,
        KnownHostMatch::Match, true },
    { "NegatedOtherPort", line("*,![127.0.0.1]:2223"), "127.0.0.1", 2222, KnownHostMatch::Match, true },
    { "PortInBrackets", line("[publish.example.org]:2222"), "publish.example.org", 2222, KnownHostMatch::Match, true },
    { "PortInBracketsForPort22", line("[publish.example.org]:2222"), "publish.example.org", 0, KnownHostMatch::NotFound,
        false },
    { "OtherPortInBrackets", line("[publish.example.org]:2222"), "publish.example.org", 22222, KnownHostMatch::NotFound,
        false },
    { "BareNameForAnotherPort", line("publish.example.org"), "publish.example.org", 2222, KnownHostMatch::Match, true },
    { "BareNameOtherKeyForAnotherPort", line("publish.example.org", otherKey), "publish.example.org", 2222,
        KnownHostMatch::Mismatch, true },
    { "PortLineDecidesBeforeBareName", line("[publish.example.org]:2222", otherKey) + line("publish.example.org"),
        "publish.example.org", 2222, KnownHostMatch::Mismatch, true },
    { "BareNameForPort22Given", line("publish.example.org"), "publish.example.org", 22, KnownHostMatch::Match, true },
    { "Port22InBrackets", line("[publish.example.org]:22"), "publish.example.org", 0, KnownHostMatch::Match, true },
    { "PatternInBrackets", line("[*.example.org]:2222"), "publish.example.org", 2222, KnownHostMatch::Match, true },
    { "HashedName", line(hashedPublish), "publish.example.org", 0, KnownHostMatch::Match, true },
    { "HashedNameInCapitals", line(hashedPublish), "PUBLISH.example.org", 0, KnownHostMatch::Match, true },
    { "HashedNameOtherKey", line(hashedPublish, otherKey), "publish.example.org", 0, KnownHostMatch::Mismatch, true },
    { "HashedNameOfAnotherHost", line(hashedPublish), "mirror.example.org", 0, KnownHostMatch::NotFound, false },
    { "HashedNameForAnotherPort", line(hashedPublish), "publish.example.org", 2222, KnownHostMatch::Match, true },
    { "HashedNameWithPort", line(hashedLoopback2222), "127.0.0.1", 2222, KnownHostMatch::Match, true },
    { "HashedNameWithPortForPort22", line(hashedLoopback2222), "127.0.0.1", 0, KnownHostMatch::NotFound, false },
    // Compared as OpenSSH compares them, as text: a salt of 20 bytes, the hash with its padding.
    { "HashedNameWithoutPadding", line(hashedPublish.substr(0, hashedPublish.size() - 1)), "publish.example.org", 0,
        KnownHostMatch::NotFound, false },
    { "HashedNameWithAShortSalt", line("|1|MDEyMzQ1Njc4OWFiY2RlZg==|aeh7aWnyMbD1RTYFL6KePHDrmJc="),
        "publish.example.org", 0, KnownHostMatch::NotFound, false },
    { "HashedNameNotBase64", line("|1|BPliIczzWhAt*EFj2u4G26iku0g=|wC74CDuJXxX5kEAWLxevoy6I8mc="),
        "publish.example.org", 0, KnownHostMatch::NotFound, false },
    { "RevokedKey", "@revoked " + line("publish.example.org") + line("publish.example.org"), "publish.example.org", 0,
        KnownHostMatch::Mismatch, true },
    { "RevokedKeyAfterItsLine", line("publish.example.org") + "@revoked " + line("*"), "publish.example.org", 0,
        KnownHostMatch::Mismatch, true },
    { "RevokedKeyAlone", "@revoked " + line("publish.example.org"), "publish.example.org", 0, KnownHostMatch::Mismatch,
        false },
    { "RevokedUnderTheBareNameForAnotherPort",
        line("[publish.example.org]:2222") + "@revoked " + line("publish.example.org"), "publish.example.org", 2222,
        KnownHostMatch::Mismatch, true },
    { "OtherKeyRevoked", "@revoked " + line("publish.example.org", otherKey) + line("publish.example.org"),
        "publish.example.org", 0, KnownHostMatch::Match, true },
    { "CertificateAuthorityPassedOver", "@cert-authority " + line("*.example.org"), "publish.example.org", 0,
        KnownHostMatch::NotFound, false },
    { "CertificateAuthorityBesideTheKey",
        "@cert-authority " + line("*.example.org", otherKey) + line("publish.example.org"), "publish.example.org", 0,
        KnownHostMatch::Match, true },
    { "UnknownMarker", "@trusted " + line("publish.example.org"), "publish.example.org", 0, KnownHostMatch::NotFound,
        false },
    { "CommentedOut", "# " + line("publish.example.org") + "#" + line("publish.example.org"), "publish.example.org", 0,
        KnownHostMatch::NotFound, false },
    { "CommentsBlanksTabsAndCarriageReturns",
        "# the publishing server\r\n\r\n   \n\tpublish.example.org\tssh-ed25519  " + serverKey + " admin@example\r\n",
        "publish.example.org", 0, KnownHostMatch::Match, true },
    { "NoKey", "publish.example.org ssh-ed25519\npublish.example.org\n", "publish.example.org", 0,
        KnownHostMatch::NotFound, false },
    { "KeyNotBase64", line("publish.example.org", "AAAA*not-base64"), "publish.example.org", 0,
        KnownHostMatch::NotFound, false },
    { "MalformedLineBeforeTheKey", "publish.example.org ssh-ed25519\n@revoked\n" + line("publish.example.org"),
        "publish.example.org", 0, KnownHostMatch::Match, true },
    { "LastLineWithoutNewline", line("mirror.example.org") + "publish.example.org ssh-ed25519 " + serverKey,
        "publish.example.org", 0, KnownHostMatch::Match, true },
    { "EmptyText", "", "publish.example.org", 0, KnownHostMatch::NotFound, false },
    { "EmptyHost", line("*"), "", 0, KnownHostMatch::NotFound, false },
    // These would take longer than the universe's age with a search per "*".
    { "ManyStarsAgainstALongName", line(manyStars("b.example.org")), longName, 0, KnownHostMatch::NotFound, false },
    { "ManyStarsMatchingALongName", line(manyStars(".example.org")), longName, 0, KnownHostMatch::Match, true },
    // OpenSSH takes a pattern of up to 1022 characters; a longer one makes its whole line match nothing.
    { "LongestPattern", line("publish.example.org," + std::string(1022, '*')), "publish.example.org", 0,
        KnownHostMatch::Match, true },
    { "PatternTooLongAfterTheName", line("publish.example.org," + std::string(1023, '*')), "publish.example.org", 0,
        KnownHostMatch::NotFound, false },
    { "PatternTooLongBeforeTheName", line(std::string(1023, '*') + ",publish.example.org"), "publish.example.org", 0,
        KnownHostMatch::NotFound, false },
    { "NegatedPatternTooLong", line("*,!" + std::string(1023, 'x')), "publish.example.org", 0, KnownHostMatch::NotFound,
        false },
};

class KnownHostLines : public ::testing::TestWithParam<Case> { };

TEST_P(KnownHostLines, JudgeTheServersKey)
{
    const Case& c = GetParam();
    const QByteArray blob = QByteArray::fromBase64(QByteArray::fromStdString(serverKey));
    EXPECT_EQ(publishing::matchKnownHost(c.text, c.host, c.port, "ssh-ed25519", blob.toStdString()), c.match) << c.text;
    EXPECT_EQ(publishing::knownHostsHasKey(c.text, c.host, c.port), c.hasKey) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Lines, KnownHostLines, ::testing::ValuesIn(cases), testing_support::CaseNames());

// The types the text holds for the host are offered first, those of its port before the bare name's, the
// rest after them in OpenSSH's order; a type left out is not offered, nor one the library cannot take.
TEST(HostKeyMethods, OfferTheTypesTheFileHoldsFirst)
{
    const std::string text = line("[127.0.0.1]:2222", ecdsaKey, ecdsa) + line("127.0.0.1") + "@revoked "
        + line("127.0.0.1", "AAAAB3NzaC1yc2EAAAADAQABAAAAgQC7", "ssh-rsa")
        + line("mirror.example.org", "AAAAB3NzaC1kc3MAAAAB", "ssh-dss");
    EXPECT_EQ(publishing::knownKeyTypes(text, "127.0.0.1", 2222), (std::vector<std::string> { ecdsa, "ssh-ed25519" }));
    EXPECT_EQ(publishing::knownKeyTypes(text, "127.0.0.1", 0), std::vector<std::string> { "ssh-ed25519" });
    EXPECT_TRUE(publishing::knownKeyTypes(text, "publish.example.org", 0).empty());

    // What Debian's libssh2 1.10 offers, and one that signs RSA keys with SHA-2 as well.
    const std::vector<std::string> debian { "ecdsa-sha2-nistp256", "ecdsa-sha2-nistp384", "ecdsa-sha2-nistp521",
        "ecdsa-sha2-nistp256-cert-v01@openssh.com", "ssh-ed25519", "ssh-rsa", "ssh-dss" };
    std::vector<std::string> newer = debian;
    newer.insert(newer.end(), { "rsa-sha2-256", "rsa-sha2-512" });
    const std::string all = "ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521,ssh-rsa,ssh-dss";
    EXPECT_EQ(publishing::hostKeyMethods({}, {}, debian), all);
    EXPECT_EQ(publishing::hostKeyMethods({ ecdsa }, {}, debian),
        "ecdsa-sha2-nistp256,ssh-ed25519,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521,ssh-rsa,ssh-dss");
    EXPECT_EQ(publishing::hostKeyMethods({ "ssh-rsa", "ssh-ed25519" }, {}, newer),
        "ssh-ed25519,rsa-sha2-512,rsa-sha2-256,ssh-rsa,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521,"
        "ssh-dss");
    EXPECT_EQ(publishing::hostKeyMethods({ "ssh-ed25519" }, { "ssh-ed25519", "ssh-dss", "sk-ssh-ed25519@openssh.com" },
                  debian),
        "ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521,ssh-rsa");
    EXPECT_EQ(publishing::hostKeyMethods({}, { "ssh-ed25519", ecdsa }, { "ssh-ed25519", ecdsa }), "");
}

} // namespace
