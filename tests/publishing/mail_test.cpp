// The verification mail: its texts, the code kept with the dataset, and the SMTP client against a real peer.
#include "peer_process.h"

#include "core/mail_socket.h"
#include "core/platform.h"
#include "core/verification.h"

#include <QRegularExpression>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <iostream>

using testing_support::LoopGapMeter;
using testing_support::PeerProcess;

namespace {

publishing::MailMessage sampleMessage()
{
    publishing::MailMessage message;
    message.from = "verify@quillory.test";
    message.to = "Player.One@Example.org";
    message.subject = publishing::verificationSubject();
    message.body = publishing::verificationBody("Jo", "0427", QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    message.headers.append(qMakePair(QString("X-Mailer"), QString("SMTP Test")));
    return message;
}

TEST(VerificationTexts, SubjectBodyAndSendingText)
{
    EXPECT_EQ(publishing::verificationSubject(), "Solvanta - Verify your Email");
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
    EXPECT_EQ(publishing::verificationBody("Jo", "0427", when),
        "Dear Jo,\r\rthank you for using the Quillory of Solvanta.\rPlease use this code to publish your dataset: "
        "0427\r\r\rIf this message was accidentally sent to you, please disregard it.\r\rSolvantaQuillory\r"
            + platform::localeDateTime(when));
    // The user name goes in first and as typed, so placeholders in it are replaced too.
    EXPECT_TRUE(publishing::verificationBody(" A_CODE__GAMETITLE_ ", "1234", when).startsWith("Dear  A1234Solvanta ,"));
    EXPECT_TRUE(publishing::verificationBody("", "1234", when).startsWith("Dear ,\r"));
    // Shown lower-cased but untrimmed.
    EXPECT_EQ(publishing::sendingText(" Me@Example.ORG "), "Sending Email to  me@example.org ");
}

TEST(ComposeMail, LinesEndInCrlfAndHeadersAreCarried)
{
    publishing::MailMessage message = sampleMessage();
    message.subject = "Vérifiez – long subject with accents to span more than one encoded word, é";
    const QByteArray mail = publishing::composeMail(message);
    EXPECT_FALSE(QRegularExpression("[^\r]\n|\r[^\n]").match(QString::fromLatin1(mail)).hasMatch());
    EXPECT_TRUE(mail.contains("\r\nX-Mailer: SMTP Test\r\n"));
    EXPECT_TRUE(mail.contains("\r\nTo: Player.One@Example.org\r\n"));
    EXPECT_TRUE(mail.contains("Subject: =?UTF-8?B?"));
    EXPECT_TRUE(mail.endsWith("\r\n"));
}

TEST(ComposeMail, RefusesUnusableAddressesAndControlCharactersInHeaders)
{
    struct Case {
        const char* what;
        void (*spoil)(publishing::MailMessage&);
    };
    const Case cases[] = {
        // Text after a blank or ">" would reach the server as parameters of RCPT TO.
        { "parameter after >", [](publishing::MailMessage& m) { m.to = "jo@example.org> NOTIFY=NEVER"; } },
        { "blank in recipient", [](publishing::MailMessage& m) { m.to = "jo tester@example.org"; } },
        { "recipient in brackets", [](publishing::MailMessage& m) { m.to = "<jo@example.org>"; } },
        { "no-break space", [](publishing::MailMessage& m) { m.to = QString("jo@exa") + QChar(0xa0) + "mple.org"; } },
        { "two @", [](publishing::MailMessage& m) { m.to = "jo@x@example.org"; } },
        { "nothing before @", [](publishing::MailMessage& m) { m.to = "@example.org"; } },
        { "nothing after @", [](publishing::MailMessage& m) { m.to = "jo@"; } },
        { "no @", [](publishing::MailMessage& m) { m.to = "jo.example.org"; } },
        { "empty recipient", [](publishing::MailMessage& m) { m.to.clear(); } },
        { "blank in sender", [](publishing::MailMessage& m) { m.from = "verify @quillory.test"; } },
        { "CRLF in recipient", [](publishing::MailMessage& m) { m.to = "a@b.org\r\nBcc: x@y.org"; } },
        { "LF in recipient", [](publishing::MailMessage& m) { m.to = "a@b.org\nx"; } },
        { "NUL in recipient", [](publishing::MailMessage& m) { m.to = QString("a@b.org") + QChar(0); } },
        { "tab in sender", [](publishing::MailMessage& m) { m.from = "a\t@b.org"; } },
        { "C1 control in recipient", [](publishing::MailMessage& m) { m.to = QString("a@b.org") + QChar(0x85); } },
        { "CR in subject", [](publishing::MailMessage& m) { m.subject = "Hi\rBcc: x@y.org"; } },
        { "line separator in subject", [](publishing::MailMessage& m) { m.subject = QString("Hi") + QChar(0x2028); } },
        { "control in header value", [](publishing::MailMessage& m) { m.headers[0].second = "SMTP\x01Test"; } },
        { "colon in header name", [](publishing::MailMessage& m) { m.headers[0].first = "X-Mailer: Y"; } },
    };
    for (const Case& c : cases) {
        publishing::MailMessage message = sampleMessage();
        c.spoil(message);
        EXPECT_THROW(publishing::composeMail(message), publishing::MailRefused) << c.what;
        publishing::MailSocket socket;
        EXPECT_THROW(socket.appendMessage(message), publishing::MailRefused) << c.what;
    }
}

class VerificationCode : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<SQLite::Database>(dir.filePath("editor.db").toStdString(),
            SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db->exec("CREATE TABLE tblDatasets (ID integer NOT NULL PRIMARY KEY AUTOINCREMENT, datasetName text, "
                 "datasetPublishCode integer, datasetPublished datetime);");
        db->exec("INSERT INTO tblDatasets (datasetName, datasetPublishCode) VALUES ('A', 0);");
    }
    QTemporaryDir dir;
    std::unique_ptr<SQLite::Database> db;
};

TEST_F(VerificationCode, CodesAreFourDigitsAndVary)
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString code = publishing::makeCode();
        ASSERT_TRUE(QRegularExpression("^[0-9]{4}$").match(code).hasMatch()) << code.toStdString();
        seen.insert(code);
    }
    EXPECT_GT(seen.size(), 150);
}

TEST_F(VerificationCode, StoredAsNumberComparedAsFourDigitsInsideTheTransaction)
{
    db->exec("BEGIN;");
    publishing::storeCode(*db, 1, "0042");
    EXPECT_EQ(db->execAndGet("SELECT typeof(datasetPublishCode) || datasetPublishCode FROM tblDatasets;").getString(),
        "integer42");
    EXPECT_TRUE(publishing::codeMatches(*db, 1, "0042"));
    for (const char* wrong : { "42", "0043", "1042", "042 ", " 042", "00x2" })
        EXPECT_FALSE(publishing::codeMatches(*db, 1, wrong)) << wrong;

    // A newer code replaces the older one.
    publishing::storeCode(*db, 1, "9310");
    EXPECT_FALSE(publishing::codeMatches(*db, 1, "0042"));
    EXPECT_TRUE(publishing::codeMatches(*db, 1, "9310"));
    db->exec("ROLLBACK;");
    EXPECT_TRUE(publishing::codeMatches(*db, 1, "0000"));
}

TEST_F(VerificationCode, MissingDatasetRowIsAnError)
{
    EXPECT_THROW(publishing::storeCode(*db, 99, "1234"), std::exception);
    EXPECT_THROW(publishing::codeMatches(*db, 99, "0000"), std::exception);
}

// ---- The SMTP client against the peer ----

struct Outcome {
    bool sent = false;
    bool serverError = false;
    bool error = false;
    int64_t number = 0;
    QString message;
};

const QString peerPassword = "s3cret-pass-word";

// Points the socket at the peer with the peer's account and its own certificate authority.
void aimAt(publishing::MailSocket& socket, const PeerProcess& peer, int timeoutSeconds)
{
    socket.address = "127.0.0.1";
    socket.port = peer.port();
    socket.username = "verify@quillory.test";
    socket.password = peerPassword;
    socket.caFile = peer.file("ca.pem");
    socket.timeoutSeconds = timeoutSeconds;
}

Outcome sendTo(PeerProcess& peer, const QString& password, const QString& caFile)
{
    publishing::MailSocket socket;
    aimAt(socket, peer, 20);
    socket.password = password;
    socket.caFile = caFile;
    Outcome outcome;
    bool done = false;
    QObject::connect(&socket, &publishing::MailSocket::mailSent, [&] { outcome.sent = done = true; });
    QObject::connect(&socket, &publishing::MailSocket::serverError, [&](int64_t code, const QString& text) {
        outcome.serverError = done = true;
        outcome.number = code;
        outcome.message = text;
    });
    QObject::connect(&socket, &publishing::MailSocket::error, [&](int64_t code, const QString& text) {
        outcome.error = done = true;
        outcome.number = code;
        outcome.message = text;
    });
    socket.appendMessage(sampleMessage());
    socket.sendMail();
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    return outcome;
}

const QStringList peerAccount { "--user", "verify@quillory.test", "--password", "s3cret-pass-word" };

TEST(MailSocket, DeliversOverStartTlsWithLogin)
{
    PeerProcess peer("smtp_peer.py", peerAccount);
    const Outcome outcome = sendTo(peer, "s3cret-pass-word", peer.file("ca.pem"));
    ASSERT_TRUE(outcome.sent) << outcome.number << " " << outcome.message.toStdString();

    const auto mails = peer.records("mails.jsonl");
    ASSERT_EQ(mails.size(), 1u);
    const QJsonObject& mail = mails[0];
    EXPECT_TRUE(mail["tls"].toBool());
    EXPECT_EQ(mail["logins"].toArray().at(0).toObject()["mechanism"].toString(), "LOGIN");
    EXPECT_EQ(mail["mail_from"].toString(), "verify@quillory.test");
    EXPECT_EQ(mail["rcpt_tos"].toArray().at(0).toString(), "Player.One@Example.org");
    EXPECT_EQ(mail["subject"].toString(), "Solvanta - Verify your Email");
    EXPECT_EQ(mail["x_mailer"].toString(), "SMTP Test");
    const QString body = mail["body"].toString();
    EXPECT_TRUE(body.startsWith("Dear Jo,\r\n\r\nthank you for using the Quillory of Solvanta.\r\n")) << body.toStdString();
    EXPECT_TRUE(body.contains("publish your dataset: 0427\r\n")) << body.toStdString();
    // No bare CR or LF on the wire.
    EXPECT_FALSE(QRegularExpression("[^\r]\n|\r[^\n]").match(mail["raw"].toString()).hasMatch());
}

TEST(MailSocket, UsesPlainLoginWhenLoginIsNotOffered)
{
    PeerProcess peer("smtp_peer.py", peerAccount + QStringList { "--no-login" });
    ASSERT_TRUE(sendTo(peer, "s3cret-pass-word", peer.file("ca.pem")).sent);
    const auto mails = peer.records("mails.jsonl");
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0]["logins"].toArray().at(0).toObject()["mechanism"].toString(), "PLAIN");
}

TEST(MailSocket, RefusedLoginIsTheServersError)
{
    PeerProcess peer("smtp_peer.py", peerAccount);
    const Outcome outcome = sendTo(peer, "wrong-password", peer.file("ca.pem"));
    EXPECT_TRUE(outcome.serverError);
    EXPECT_EQ(outcome.number, 535);
    EXPECT_FALSE(outcome.message.isEmpty());
    EXPECT_FALSE(outcome.message.contains("wrong-password"));
    EXPECT_TRUE(peer.records("mails.jsonl").empty());
}

TEST(MailSocket, ServerWithoutStartTlsGetsNoLogin)
{
    PeerProcess peer("smtp_peer.py", peerAccount + QStringList { "--no-starttls" });
    const Outcome outcome = sendTo(peer, "s3cret-pass-word", QString());
    EXPECT_TRUE(outcome.serverError);
    EXPECT_EQ(outcome.number, -1);
    EXPECT_EQ(outcome.message, "A secure connection could not be established.");
    EXPECT_TRUE(peer.records("mails.jsonl").empty());
}

TEST(MailSocket, CertificateNotTrustedOrForAnotherHostIsRefused)
{
    struct Case {
        const char* what;
        QStringList peerArguments;
        QString caFile;
    };
    const Case cases[] = {
        { "unknown authority", {}, "other_ca.pem" },
        { "other host name", { "--cert-names", "mail.elsewhere.test" }, "ca.pem" },
    };
    for (const Case& c : cases) {
        PeerProcess peer("smtp_peer.py", peerAccount + c.peerArguments);
        const Outcome outcome = sendTo(peer, "s3cret-pass-word", peer.file(c.caFile));
        EXPECT_TRUE(outcome.error) << c.what;
        EXPECT_FALSE(outcome.message.isEmpty()) << c.what;
        EXPECT_TRUE(peer.records("mails.jsonl").empty()) << c.what;
    }
}

TEST(MailSocket, RefusedCommandIsReportedWithTheRefusal)
{
    struct Case {
        const char* option;
        const char* reply;
        int64_t code;
        const char* text;
    };
    const Case cases[] = {
        { "--refuse-mail", "550 5.7.1 Sender rejected", 550, "5.7.1 Sender rejected" },
        { "--refuse-rcpt", "550 mailbox unavailable", 550, "mailbox unavailable" },
        { "--refuse-data", "554 5.6.0 Message refused", 554, "5.6.0 Message refused" },
    };
    for (const Case& c : cases) {
        PeerProcess peer("smtp_peer.py", peerAccount + QStringList { c.option, c.reply });
        const Outcome outcome = sendTo(peer, "s3cret-pass-word", peer.file("ca.pem"));
        EXPECT_TRUE(outcome.serverError) << c.option;
        EXPECT_EQ(outcome.number, c.code) << c.option;
        EXPECT_EQ(outcome.message.toStdString(), c.text) << c.option;
        EXPECT_TRUE(peer.records("mails.jsonl").empty()) << c.option;
    }
}

// Whatever the server does, ending the connection takes no time on the event loop's thread, and the
// loop keeps turning while the mail is under way.
TEST(MailSocket, ClosingReturnsAtOnceWhateverTheServerDoes)
{
    enum class CloseWhen { Waiting, Sent, Refused };
    struct Case {
        const char* what;
        const char* script;
        QStringList arguments;
        CloseWhen when;
        QString password = "s3cret-pass-word";
    };
    const Case cases[] = {
        { "server never greets", "silent_peer.py", {}, CloseWhen::Waiting },
        { "mail sent, QUIT never answered", "smtp_peer.py", peerAccount + QStringList { "--silent-quit" },
            CloseWhen::Sent },
        { "recipient refused, QUIT never answered", "smtp_peer.py",
            peerAccount + QStringList { "--refuse-rcpt", "550 mailbox unavailable", "--silent-quit" },
            CloseWhen::Refused },
        { "no STARTTLS, QUIT never answered", "smtp_peer.py",
            peerAccount + QStringList { "--no-starttls", "--silent-quit" }, CloseWhen::Refused },
        { "login refused, QUIT never answered", "smtp_peer.py", peerAccount + QStringList { "--silent-quit" },
            CloseWhen::Refused, "wrong" },
    };
    for (const Case& c : cases) {
        PeerProcess peer(c.script, c.arguments);
        auto socket = std::make_unique<publishing::MailSocket>();
        socket->address = "127.0.0.1";
        socket->port = peer.port();
        socket->username = "verify@quillory.test";
        socket->password = c.password;
        socket->caFile = peer.file("ca.pem");
        socket->timeoutSeconds = 30;
        bool sent = false;
        bool refused = false;
        int failures = 0;
        QObject::connect(socket.get(), &publishing::MailSocket::mailSent, [&] { sent = true; });
        QObject::connect(socket.get(), &publishing::MailSocket::serverError, [&] { refused = true; });
        QObject::connect(socket.get(), &publishing::MailSocket::error, [&] { ++failures; });
        LoopGapMeter meter;
        socket->appendMessage(sampleMessage());
        socket->sendMail();
        switch (c.when) {
        case CloseWhen::Waiting:
            QTest::qWait(500);
            break;
        case CloseWhen::Sent:
            EXPECT_TRUE(QTest::qWaitFor([&] { return sent; }, 20000)) << c.what;
            break;
        case CloseWhen::Refused:
            EXPECT_TRUE(QTest::qWaitFor([&] { return refused; }, 20000)) << c.what;
            break;
        }
        QElapsedTimer clock;
        clock.start();
        socket->close();
        const qint64 closeMs = clock.restart();
        socket.reset();
        const qint64 destroyMs = clock.elapsed();
        QTest::qWait(50);
        EXPECT_LT(closeMs, testing_support::longestCloseMs) << c.what;
        EXPECT_LT(destroyMs, testing_support::longestCloseMs) << c.what;
        EXPECT_LT(meter.worstMs(), testing_support::longestPauseMs) << c.what;
        EXPECT_EQ(failures, 0) << c.what;
        std::cout << c.what << ": close " << closeMs << " ms, longest event-loop pause " << meter.worstMs() << " ms\n";
    }
}

TEST(MailSocket, SilentServerFailsAtItsTimeOutWhileTheEventLoopTurns)
{
    struct Case {
        const char* what;
        QString script;
        QStringList arguments;
        bool reachesRcpt;
    };
    // Silent from the start, or after the login (and then silent to QUIT as well).
    const Case cases[] = {
        { "never greets", "silent_peer.py", {}, false },
        { "stalls at RCPT", "smtp_peer.py", peerAccount + QStringList { "--stall-rcpt", "--silent-quit" }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PeerProcess peer(c.script, c.arguments);
        publishing::MailSocket socket;
        aimAt(socket, peer, 2);
        bool failed = false;
        QObject::connect(&socket, &publishing::MailSocket::error, [&] { failed = true; });
        QObject::connect(&socket, &publishing::MailSocket::serverError, [&] { failed = true; });
        LoopGapMeter meter;
        QElapsedTimer clock;
        clock.start();
        socket.appendMessage(sampleMessage());
        socket.sendMail();
        ASSERT_TRUE(QTest::qWaitFor([&] { return failed; }, 10000));
        EXPECT_LT(clock.elapsed(), 4000);
        QElapsedTimer closing;
        closing.start();
        socket.close();
        EXPECT_LT(closing.elapsed(), testing_support::longestCloseMs);
        EXPECT_LT(meter.worstMs(), testing_support::longestPauseMs);
        EXPECT_EQ(QFile::exists(peer.file("stalled.log")), c.reachesRcpt);
    }
}

TEST(MailSocket, ClosedClientReportsNothing)
{
    PeerProcess peer("smtp_peer.py", peerAccount);
    publishing::MailSocket socket;
    aimAt(socket, peer, 60);
    int events = 0;
    QObject::connect(&socket, &publishing::MailSocket::mailSent, [&] { ++events; });
    QObject::connect(&socket, &publishing::MailSocket::serverError, [&] { ++events; });
    QObject::connect(&socket, &publishing::MailSocket::error, [&] { ++events; });
    socket.appendMessage(sampleMessage());
    socket.sendMail();
    QTest::qWait(20);
    socket.close();
    QTest::qWait(1500);
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(socket.busy());
}

} // namespace
