// The publish-file upload against a real SFTP peer: the file arrives byte for byte, and a wrong
// password or an unknown or changed host key stops the transfer.
#include "peer_process.h"

#include "publishing/publish_upload.h"

#include <QFile>
#include <gtest/gtest.h>

using testing_support::PeerProcess;

namespace {

class Upload : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.serverHost = "127.0.0.1";
        settings.sftpPort = peer.port();
        settings.sftpUser = "kestrow";
        settings.sftpPassword = "Harbor-pass!472";
        settings.sftpFolder = "/upload/";
        settings.sftpKnownHosts = peer.file("known_hosts");
        settings.sftpConnectTimeoutSeconds = 10;
        settings.sftpLowSpeedTimeSeconds = 10;
    }

    QByteArray uploaded(const QString& name) const { return peer.readFile("root/upload/" + name); }

    PeerProcess peer { "sftp_peer.py", { "--user", "kestrow", "--password", "Harbor-pass!472" } };
    publishing::Settings settings;
};

TEST_F(Upload, FileArrivesExactlyUnderItsNameAndReplacesAnOlderOne)
{
    const std::string first = R"({"tblPlayers":[{"ID":1,"firstName":"Ana"}]})";
    ASSERT_EQ(publishing::uploadPublishFile(settings, "sv_dataset_a b+c@example.org.json", first), 0);
    EXPECT_EQ(uploaded("sv_dataset_a b+c@example.org.json"), QByteArray::fromStdString(first));

    // A shorter file over a longer one: replaced, not appended or left with a tail.
    ASSERT_EQ(publishing::uploadPublishFile(settings, "sv_dataset_a b+c@example.org.json", "{}"), 0);
    EXPECT_EQ(uploaded("sv_dataset_a b+c@example.org.json"), "{}");

    // A name with percent signs arrives as written, not decoded.
    ASSERT_EQ(publishing::uploadPublishFile(settings, "dataset%41.json", "{}"), 0);
    EXPECT_TRUE(QFile::exists(peer.file("root/upload/dataset%41.json")));
}

TEST_F(Upload, PinnedFingerprintIsEnough)
{
    settings.sftpKnownHosts = peer.file("missing_known_hosts");
    settings.sftpHostKeySha256 = QString::fromLatin1(peer.readFile("host_key_sha256"));
    EXPECT_EQ(publishing::uploadPublishFile(settings, "pinned.json", "{}"), 0);
    EXPECT_EQ(uploaded("pinned.json"), "{}");
}

TEST_F(Upload, RefusedLoginOrUntrustedHostKeyFails)
{
    struct Case {
        const char* what;
        void (*spoil)(publishing::Settings&, const PeerProcess&);
    };
    const Case cases[] = {
        { "wrong password", [](publishing::Settings& s, const PeerProcess&) { s.sftpPassword = "wrong"; } },
        { "changed host key",
            [](publishing::Settings& s, const PeerProcess& p) { s.sftpKnownHosts = p.file("other_known_hosts"); } },
        { "unknown host",
            [](publishing::Settings& s, const PeerProcess& p) { s.sftpKnownHosts = p.file("no_such_file"); } },
        { "wrong pinned key",
            [](publishing::Settings& s, const PeerProcess&) {
                s.sftpHostKeySha256 = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
            } },
        { "missing folder", [](publishing::Settings& s, const PeerProcess&) { s.sftpFolder = "/nowhere/"; } },
    };
    for (const Case& c : cases) {
        publishing::Settings spoiled = settings;
        c.spoil(spoiled, peer);
        EXPECT_NE(publishing::uploadPublishFile(spoiled, "refused.json", "{}"), 0) << c.what;
        EXPECT_FALSE(QFile::exists(peer.file("root/upload/refused.json"))) << c.what;
    }
}

TEST_F(Upload, VerboseOutputNeverHoldsThePassword)
{
    publishing::uploadCURL upload;
    upload.configure(settings, "quiet.json", "{}");
    ASSERT_EQ(upload.perform(), 0);
    EXPECT_FALSE(upload.debugText().empty());
    EXPECT_EQ(upload.debugText().find("Harbor-pass!472"), std::string::npos);
}

} // namespace
