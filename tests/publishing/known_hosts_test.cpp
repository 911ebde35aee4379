// The server's host key judged against known-hosts text as OpenSSH writes it: plain and hashed host
// fields, patterns, negation, ports, markers, and lines the check passes over.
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
    { "OtherTypeSameKey", line("publish.example.org", serverKey, "ssh-rsa"), "publish.example.org", 0,
        KnownHostMatch::Mismatch, true },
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
    { "PortInBrackets", line("[publish.example.org]:2222"), "publish.example.org", 2222, KnownHostMatch::Match, true },
    { "PortInBracketsForPort22", line("[publish.example.org]:2222"), "publish.example.org", 0, KnownHostMatch::NotFound,
        false },
    { "OtherPortInBrackets", line("[publish.example.org]:2222"), "publish.example.org", 22222, KnownHostMatch::NotFound,
        false },
    { "BareNameForAnotherPort", line("publish.example.org"), "publish.example.org", 2222, KnownHostMatch::Match, true },
    { "BareNameOtherKeyForAnotherPort", line("publish.example.org", otherKey), "publish.example.org", 2222,
        KnownHostMatch::Mismatch, true },
    { "PortLineDecidesBeforeBareName",
        line("[publish.example.org]:2222", otherKey) + line("publish.example.org"), "publish.example.org", 2222,
        KnownHostMatch::Mismatch, true },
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
    { "HashedNameNotBase64", line("|1|BPliIczzWhAt*EFj2u4G26iku0g=|wC74CDuJXxX5kEAWLxevoy6I8mc="),
        "publish.example.org", 0, KnownHostMatch::NotFound, false },
    { "RevokedKey", "@revoked " + line("publish.example.org") + line("publish.example.org"), "publish.example.org", 0,
        KnownHostMatch::Mismatch, true },
    { "RevokedKeyAfterItsLine", line("publish.example.org") + "@revoked " + line("*"), "publish.example.org", 0,
        KnownHostMatch::Mismatch, true },
    { "RevokedKeyAlone", "@revoked " + line("publish.example.org"), "publish.example.org", 0, KnownHostMatch::Mismatch,
        false },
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

} // namespace
