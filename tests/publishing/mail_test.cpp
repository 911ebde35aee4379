// The verification mail: its texts, the code kept with the dataset, and the SMTP client against a real peer.
#include "peer_process.h"

#include "core/publishing/mail_socket.h"
#include "core/session/platform.h"
#include "core/publishing/verification.h"

#include <QRegularExpression>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iostream>

using testing_support::LoopGapMeter;
using testing_support::PeerProcess;

namespace {

// Builds the message most tests here send. The sender matches the peer's login account, and the
// recipient keeps capitals so the peer's record can show them unchanged. A fixed date keeps the
// body the same on every run, and one extra header is there to be spoiled or looked for.
publishing::MailMessage sampleMessage()
{
    publishing::MailMessage message;
    message.from = "verify@quillory.test";
    message.to = "Player.One@Example.org";
    message.subject = publishing::verificationSubject();
    // The code "0427" is what DeliversOverStartTlsWithLogin later finds in the body the peer
    // received.
    message.body = publishing::verificationBody("Jo", "0427", QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    // The refusal cases spoil headers[0], so this header has to stay the first one in the list.
    message.headers.append(qMakePair(QString("X-Mailer"), QString("SMTP Test")));
    return message;
}

// Pins the subject, the body and the status text word for word, so any change to their wording
// shows up here first.
TEST(VerificationTexts, SubjectBodyAndSendingText)
{
    EXPECT_EQ(publishing::verificationSubject(), "Solvanta - Verify your Email");
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
    // The body ends its lines in a lone CR. DeliversOverStartTlsWithLogin shows these reach the
    // server as CRLF.
    EXPECT_EQ(publishing::verificationBody("Jo", "0427", when),
        "Dear Jo,\r\rthank you for using the Quillory of Solvanta.\rPlease use this code to publish your dataset: "
        "0427\r\r\rIf this message was accidentally sent to you, please disregard it.\r\rSolvantaQuillory\r"
            + platform::localeDateTime(when));
    // The user name goes in first and as typed, so placeholders in it are replaced too.
    EXPECT_TRUE(publishing::verificationBody(" A_CODE__GAMETITLE_ ", "1234", when).startsWith("Dear  A1234Solvanta ,"));
    // An empty name is not refused; it leaves nothing between "Dear" and the comma.
    EXPECT_TRUE(publishing::verificationBody("", "1234", when).startsWith("Dear ,\r"));
    // Shown lower-cased but untrimmed.
    EXPECT_EQ(publishing::sendingText(" Me@Example.ORG "), "Sending Email to  me@example.org ");
}

// A subject with accents and dashes forces the encoded-word path. The rest checks line endings and
// that the To and extra header lines are carried verbatim.
TEST(ComposeMail, LinesEndInCrlfAndHeadersAreCarried)
{
    publishing::MailMessage message = sampleMessage();
    message.subject = "Vérifiez – long subject with accents to span more than one encoded word, é";
    const QByteArray mail = publishing::composeMail(message);
    // The pattern finds an LF not preceded by CR, or a CR not followed by LF. A CR as the very
    // last byte would slip past it, which is why the endsWith check below is also needed.
    EXPECT_FALSE(QRegularExpression("[^\r]\n|\r[^\n]").match(QString::fromLatin1(mail)).hasMatch());
    EXPECT_TRUE(mail.contains("\r\nX-Mailer: SMTP Test\r\n"));
    EXPECT_TRUE(mail.contains("\r\nTo: Player.One@Example.org\r\n"));
    EXPECT_TRUE(mail.contains("Subject: =?UTF-8?B?"));
    EXPECT_TRUE(mail.endsWith("\r\n"));
}

// Each case spoils one field of a fresh sample. Both composeMail and MailSocket::appendMessage
// must throw MailRefused, so a bad message is turned down before any connection is made.
TEST(ComposeMail, RefusesUnusableAddressesAndControlCharactersInHeaders)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the spoiling lambdas capture nothing and so
        // convert to one.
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
        // Allowed only with SMTPUTF8, which the client does not speak: refused before anything is sent.
        { "accented letters before @", [](publishing::MailMessage& m) { m.to = QString::fromUtf8("zoë.müller@example.com"); } },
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
    // Starting from a new sample each time means every case carries exactly one fault.
    for (const Case& c : cases) {
        publishing::MailMessage message = sampleMessage();
        c.spoil(message);
        EXPECT_THROW(publishing::composeMail(message), publishing::MailRefused) << c.what;
        // A new socket per case, so no case depends on what an earlier case left queued in a
        // socket.
        publishing::MailSocket socket;
        EXPECT_THROW(socket.appendMessage(message), publishing::MailRefused) << c.what;
    }
}

// Gives each test its own database file in a temporary directory, holding one dataset row with
// code 0. The directory is declared before the database, so the database is destroyed first and
// its file is closed before the directory is removed.
class VerificationCode : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<SQLite::Database>(dir.filePath("editor.db").toStdString(),
            SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // On an empty table, AUTOINCREMENT gives the first row ID 1; that is the dataset the tests
        // pass. ID 99 has no row.
        db->exec("CREATE TABLE tblDatasets (ID integer NOT NULL PRIMARY KEY AUTOINCREMENT, datasetName text, "
                 "datasetPublishCode integer, datasetPublished datetime);");
        // The stored 0 is what codeMatches reads back as "0000" after the rollback in the
        // transaction test.
        db->exec("INSERT INTO tblDatasets (datasetName, datasetPublishCode) VALUES ('A', 0);");
    }
    QTemporaryDir dir;
    std::unique_ptr<SQLite::Database> db;
};

// Every code must be exactly four digits. If codes were spread evenly over 10000 values, 200 draws
// would give about 198 distinct ones, so the bound of 150 leaves wide room.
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

// storeCode writes inside a transaction the caller opened. The code is kept as a number and
// compared as four digits, and ROLLBACK takes it back.
TEST_F(VerificationCode, StoredAsNumberComparedAsFourDigitsInsideTheTransaction)
{
    db->exec("BEGIN;");
    publishing::storeCode(*db, 1, "0042");
    // typeof is joined to the value, so "integer42" shows the column holds the number 42, not the
    // text "0042".
    EXPECT_EQ(db->execAndGet("SELECT typeof(datasetPublishCode) || datasetPublishCode FROM tblDatasets;").getString(),
        "integer42");
    EXPECT_TRUE(publishing::codeMatches(*db, 1, "0042"));
    // Each wrong string fails a different way: no padding, a changed digit, a blank before or
    // after, or a letter. The comparison neither trims nor parses loosely.
    for (const char* wrong : { "42", "0043", "1042", "042 ", " 042", "00x2" })
        EXPECT_FALSE(publishing::codeMatches(*db, 1, wrong)) << wrong;

    // A newer code replaces the older one.
    publishing::storeCode(*db, 1, "9310");
    EXPECT_FALSE(publishing::codeMatches(*db, 1, "0042"));
    EXPECT_TRUE(publishing::codeMatches(*db, 1, "9310"));
    db->exec("ROLLBACK;");
    // With the transaction rolled back, the row's original 0 matches again.
    EXPECT_TRUE(publishing::codeMatches(*db, 1, "0000"));
}

// A dataset ID with no row throws for both calls, rather than storing or matching nothing quietly.
TEST_F(VerificationCode, MissingDatasetRowIsAnError)
{
    EXPECT_THROW(publishing::storeCode(*db, 99, "1234"), std::exception);
    EXPECT_THROW(publishing::codeMatches(*db, 99, "0000"), std::exception);
}

// ---- The SMTP client against the peer ----

// What a client reported: every event, with the last number and message.
struct Outcome {
    int sent = 0;
    int serverErrors = 0;
    int errors = 0;
    int64_t number = 0;
    QString message;

    // The lambdas keep a pointer to this object, so it must stay where it was built while the
    // socket can emit. A copy would not be updated.
    explicit Outcome(publishing::MailSocket& socket)
    {
        QObject::connect(&socket, &publishing::MailSocket::mailSent, [this] { ++sent; });
        // Both error signals overwrite number and message, so after several events these fields
        // hold the last one.
        QObject::connect(&socket, &publishing::MailSocket::serverError, [this](int64_t code, const QString& text) {
            ++serverErrors;
            number = code;
            message = text;
        });
        QObject::connect(&socket, &publishing::MailSocket::error, [this](int64_t code, const QString& text) {
            ++errors;
            number = code;
            message = text;
        });
    }
    // Tests either wait for this to leave zero or require it to stay zero after a close.
    int events() const { return sent + serverErrors + errors; }
};

// RefusedLoginIsTheServersError checks that the reported message never echoes a password.
const QString peerPassword = "s3cret-pass-word";
// Passed to the peer on its command line; the user name doubles as the sender address of
// sampleMessage.
const QStringList peerAccount { "--user", "verify@quillory.test", "--password", peerPassword };

// Points the socket at the peer with the peer's account and its own certificate authority.
void aimAt(publishing::MailSocket& socket, const PeerProcess& peer, int timeoutSeconds)
{
    socket.address = "127.0.0.1";
    socket.port = peer.port();
    socket.username = "verify@quillory.test";
    socket.password = peerPassword;
    // The peer's own certificate authority, so its certificate verifies. The certificate test
    // swaps in another file.
    socket.caFile = peer.file("ca.pem");
    // In seconds. HeldMailTimeOut sets 2 and expects that number in the failure text.
    socket.timeoutSeconds = timeoutSeconds;
}

// A plain copy of what the Outcome saw, so sendTo can return it after the socket and its
// connections are gone.
struct Sent {
    bool sent = false;
    bool serverError = false;
    bool error = false;
    int64_t number = 0;
    QString message;
};

// aimAt is applied first, and then password and CA file are overridden, so callers can spoil
// either one.
Sent sendTo(PeerProcess& peer, const QString& password, const QString& caFile,
    const publishing::MailMessage& message = sampleMessage())
{
    publishing::MailSocket socket;
    aimAt(socket, peer, 20);
    socket.password = password;
    socket.caFile = caFile;
    Outcome outcome(socket);
    socket.appendMessage(message);
    socket.sendMail();
    // Waits up to 30 s against the socket's 20 s timeout, so even a timed-out attempt reports
    // before this wait gives up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.events() > 0; }, 30000));
    // Each count above zero becomes true; number and message are those of the last event.
    return { outcome.sent > 0, outcome.serverErrors > 0, outcome.errors > 0, outcome.number, outcome.message };
}

TEST(MailSocket, DeliversOverStartTlsWithLogin)
{
    PeerProcess peer("smtp_peer.py", peerAccount);
    const Sent outcome = sendTo(peer, "s3cret-pass-word", peer.file("ca.pem"));
    ASSERT_TRUE(outcome.sent) << outcome.number << " " << outcome.message.toStdString();

    // The peer appends one JSON object per received mail, so exactly one record is expected.
    const auto mails = peer.records("mails.jsonl");
    ASSERT_EQ(mails.size(), 1u);
    const QJsonObject& mail = mails[0];
    EXPECT_TRUE(mail["tls"].toBool());
    // LOGIN is chosen when the server offers it; the --no-login test covers the PLAIN fallback.
    EXPECT_EQ(mail["logins"].toArray().at(0).toObject()["mechanism"].toString(), "LOGIN");
    EXPECT_EQ(mail["mail_from"].toString(), "verify@quillory.test");
    EXPECT_EQ(mail["rcpt_tos"].toArray().at(0).toString(), "Player.One@Example.org");
    EXPECT_EQ(mail["subject"].toString(), "Solvanta - Verify your Email");
    EXPECT_EQ(mail["x_mailer"].toString(), "SMTP Test");
    const QString body = mail["body"].toString();
    // The lone CRs of verificationBody have become CRLF on the wire.
    EXPECT_TRUE(body.startsWith("Dear Jo,\r\n\r\nthank you for using the Quillory of Solvanta.\r\n")) << body.toStdString();
    EXPECT_TRUE(body.contains("publish your dataset: 0427\r\n")) << body.toStdString();
    // No bare CR or LF on the wire.
    EXPECT_FALSE(QRegularExpression("[^\r]\n|\r[^\n]").match(mail["raw"].toString()).hasMatch());
}

// A domain beyond ASCII travels in its ASCII form, in the envelope and in the header alike, to a
// server that announced no SMTPUTF8; a standard parser reads the same address in the header.
TEST(MailSocket, InternationalDomainTravelsInItsAsciiForm)
{
    PeerProcess peer("smtp_peer.py", peerAccount);
    publishing::MailMessage message = sampleMessage();
    // The domain holds a letter beyond ASCII; the local part is pure ASCII, so the address is
    // allowed.
    message.to = QString::fromUtf8("Zoe.Mueller@Müller.example");
    const Sent outcome = sendTo(peer, "s3cret-pass-word", peer.file("ca.pem"), message);
    ASSERT_TRUE(outcome.sent) << outcome.number << " " << outcome.message.toStdString();
    const auto mails = peer.records("mails.jsonl");
    ASSERT_EQ(mails.size(), 1u);
    // The envelope recipient and the To header below carry the same ASCII form.
    EXPECT_EQ(mails[0]["rcpt_tos"].toArray().at(0).toString(), "Zoe.Mueller@xn--mller-kva.example");
    EXPECT_EQ(mails[0]["to"].toString(), "Zoe.Mueller@xn--mller-kva.example");
}

TEST(MailAddress, DomainGoesInItsAsciiFormAndLettersBeyondAsciiBeforeTheAtAreRefused)
{
    // An all-ASCII address passes unchanged, capitals included.
    EXPECT_EQ(publishing::mailAddress("Jo@Example.org"), "Jo@Example.org");
    EXPECT_EQ(publishing::mailAddress(QString::fromUtf8("jo@bücher.example")), "jo@xn--bcher-kva.example");
    for (const char* address : { "zoë.müller@example.com", "ö@bücher.example", "jo\xe2\x80\x8b@example.com" }) {
        // try/catch is used instead of EXPECT_THROW so the refusal's text can be checked as well
        // as its type.
        try {
            publishing::mailAddress(QString::fromUtf8(address));
            ADD_FAILURE() << address << " was accepted";
        } catch (const publishing::MailRefused& refused) {
            EXPECT_THAT(refused.what(), ::testing::HasSubstr("before the \"@\"")) << address;
        }
    }
}

TEST(MailSocket, UsesPlainLoginWhenLoginIsNotOffered)
{
    // With --no-login the peer does not offer LOGIN, and the client must fall back to PLAIN.
    PeerProcess peer("smtp_peer.py", peerAccount + QStringList { "--no-login" });
    ASSERT_TRUE(sendTo(peer, "s3cret-pass-word", peer.file("ca.pem")).sent);
    const auto mails = peer.records("mails.jsonl");
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0]["logins"].toArray().at(0).toObject()["mechanism"].toString(), "PLAIN");
}

TEST(MailSocket, RefusedLoginIsTheServersError)
{
    PeerProcess peer("smtp_peer.py", peerAccount);
    // The wrong password arrives as the server's 535 refusal, a serverError rather than an error,
    // and no mail is recorded.
    const Sent outcome = sendTo(peer, "wrong-password", peer.file("ca.pem"));
    EXPECT_TRUE(outcome.serverError);
    EXPECT_EQ(outcome.number, 535);
    EXPECT_FALSE(outcome.message.isEmpty());
    EXPECT_FALSE(outcome.message.contains("wrong-password"));
    EXPECT_TRUE(peer.records("mails.jsonl").empty());
}

TEST(MailSocket, ServerWithoutStartTlsGetsNoLogin)
{
    PeerProcess peer("smtp_peer.py", peerAccount + QStringList { "--no-starttls" });
    // No CA file is needed, since TLS never starts. The client reports -1, as no server code
    // exists, and it does not log in over plain text.
    const Sent outcome = sendTo(peer, "s3cret-pass-word", QString());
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
    // One case has an authority the client does not trust; the other has a certificate named for
    // another host. Both surface as error, not serverError.
    const Case cases[] = {
        { "unknown authority", {}, "other_ca.pem" },
        { "other host name", { "--cert-names", "mail.elsewhere.test" }, "ca.pem" },
    };
    for (const Case& c : cases) {
        PeerProcess peer("smtp_peer.py", peerAccount + c.peerArguments);
        const Sent outcome = sendTo(peer, "s3cret-pass-word", peer.file(c.caFile));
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
    // Each option makes the peer answer one command with the given reply. The reported code is its
    // three leading digits and the text is the rest after the space: "550 mailbox unavailable"
    // gives 550 and "mailbox unavailable".
    const Case cases[] = {
        { "--refuse-mail", "550 5.7.1 Sender rejected", 550, "5.7.1 Sender rejected" },
        { "--refuse-rcpt", "550 mailbox unavailable", 550, "mailbox unavailable" },
        { "--refuse-data", "554 5.6.0 Message refused", 554, "5.6.0 Message refused" },
        // Announced, then refused: the server's reason, not only that no secure connection came about.
        { "--refuse-starttls", "454 4.7.0 TLS not available due to temporary reason", 454,
            "4.7.0 TLS not available due to temporary reason" },
    };
    for (const Case& c : cases) {
        PeerProcess peer("smtp_peer.py", peerAccount + QStringList { c.option, c.reply });
        const Sent outcome = sendTo(peer, "s3cret-pass-word", peer.file("ca.pem"));
        EXPECT_TRUE(outcome.serverError) << c.option;
        EXPECT_EQ(outcome.number, c.code) << c.option;
        EXPECT_EQ(outcome.message.toStdString(), c.text) << c.option;
        EXPECT_TRUE(peer.records("mails.jsonl").empty()) << c.option;
    }
}

// ---- A server that holds its answer: the event loop keeps turning, closing ends the mail at once ----

// Where the server holds its answer: the peer and its arguments, and what it writes once it holds.
struct Held {
    // The step name is passed to --hold and written to held.log once the peer holds. The greeting
    // case uses a peer that never speaks and logs to connections.log instead.
    const char* step;
    QString script = "smtp_peer.py";
    QStringList arguments {};
    QString file = "held.log";
};

// Makes gtest print the step instead of the struct's bytes.
void PrintTo(const Held& c, std::ostream* out)
{
    *out << c.step;
}

QStringList holding(const char* step)
{
    return peerAccount + QStringList { "--hold", step };
}

// Test names allow only letters, digits and underscores, so "end-of-data" becomes "end_of_data"
// and "mail sent" becomes "mail_sent".
std::string caseName(const char* what)
{
    return QString(what).replace(' ', '_').replace('-', '_').toStdString();
}

class HeldMail : public ::testing::TestWithParam<Held> { };

// Every step of the mail, the end of the data included, where a content scanner keeps the server busy.
TEST_P(HeldMail, EventLoopTurnsAndClosingEndsItAtOnce)
{
    const Held& c = GetParam();
    // Only the peer that logs to held.log takes --hold; the silent peer gets no arguments.
    PeerProcess peer(c.script, c.file == "held.log" ? holding(c.step) : QStringList {});
    auto socket = std::make_unique<publishing::MailSocket>();
    aimAt(*socket, peer, 20);
    Outcome outcome(*socket);
    LoopGapMeter meter;
    socket->appendMessage(sampleMessage());
    socket->sendMail();
    // Returns once the peer has reached the held step, or for the silent peer once it has logged
    // the connection.
    ASSERT_TRUE(peer.waitForFile(c.file, c.file == "held.log" ? QByteArray(c.step) : QByteArray("connected")));
    // The event loop must keep turning while the server holds, and nothing may be reported yet.
    ASSERT_TRUE(meter.letTurn());
    EXPECT_EQ(outcome.events(), 0);

    QElapsedTimer clock;
    clock.start();
    // close and destruction are timed separately; each must return within longestCloseMs, not wait
    // for the server.
    socket->close();
    const qint64 closeMs = clock.restart();
    socket.reset();
    const qint64 destroyMs = clock.elapsed();
    EXPECT_LT(closeMs, testing_support::longestCloseMs);
    EXPECT_LT(destroyMs, testing_support::longestCloseMs);
    EXPECT_LT(meter.worstMs(), testing_support::longestPauseMs);
    std::cout << c.step << ": close " << closeMs << " ms, longest event-loop pause " << meter.worstMs() << " ms\n";
    // The connection really ends, and nothing is reported for it.
    if (c.script == "smtp_peer.py") {
        // Only the answering peer logs "closed"; it shows the connection really ended.
        EXPECT_TRUE(peer.waitForFile("connections.log", "closed"));
    }
    EXPECT_EQ(outcome.events(), 0);
}

// Holds at every step of the exchange, from the greeting to the end of the data.
INSTANTIATE_TEST_SUITE_P(EveryStep, HeldMail,
    ::testing::Values(Held { "greeting", "silent_peer.py", {}, "connections.log" }, Held { "ehlo" },
        Held { "starttls" }, Held { "ehlo-tls" }, Held { "auth" }, Held { "mail" }, Held { "rcpt" }, Held { "data" },
        Held { "end-of-data" }),
    [](const auto& info) { return caseName(info.param.step); });

class HeldMailTimeOut : public ::testing::TestWithParam<Held> { };

TEST_P(HeldMailTimeOut, FailsAtTheMailTimeOutWhileTheEventLoopTurns)
{
    const Held& c = GetParam();
    PeerProcess peer(c.script, c.file == "held.log" ? holding(c.step) : QStringList {});
    publishing::MailSocket socket;
    // A 2-second timeout keeps each case short.
    aimAt(socket, peer, 2);
    Outcome outcome(socket);
    LoopGapMeter meter;
    QElapsedTimer clock;
    clock.start();
    socket.appendMessage(sampleMessage());
    socket.sendMail();
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.events() > 0; }, 10000));
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_EQ(outcome.message, "The mail server did not answer within 2 seconds");
    // The 2 s timer allows 100 ms of slack below and up to 4 s in all above.
    EXPECT_GE(clock.elapsed(), 1900);
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_LT(meter.worstMs(), testing_support::longestPauseMs);
    // Confirms the peer really held at that step, so the timeout came from the held answer.
    EXPECT_TRUE(peer.readFile(c.file).contains(c.file == "held.log" ? QByteArray(c.step) : QByteArray("connected")));
}

INSTANTIATE_TEST_SUITE_P(Steps, HeldMailTimeOut,
    ::testing::Values(Held { "greeting", "silent_peer.py", {}, "connections.log" }, Held { "rcpt" },
        Held { "end-of-data" }),
    [](const auto& info) { return caseName(info.param.step); });

// The server's last word is reported at once, although the answer to QUIT never comes; closing then
// takes no time.
struct HeldQuit {
    const char* what;
    QStringList arguments;
    // Most cases send with the right password; the "login refused" case overrides it.
    QString password = peerPassword;
    bool sent = false;
};

void PrintTo(const HeldQuit& c, std::ostream* out)
{
    *out << c.what;
}

class HeldQuitMail : public ::testing::TestWithParam<HeldQuit> { };

TEST_P(HeldQuitMail, OutcomeIsReportedAndClosingReturnsAtOnce)
{
    const HeldQuit& c = GetParam();
    // Every case holds the answer to QUIT, the last command, on top of its own arguments.
    PeerProcess peer("smtp_peer.py", holding("quit") + c.arguments);
    auto socket = std::make_unique<publishing::MailSocket>();
    aimAt(*socket, peer, 30);
    socket->password = c.password;
    Outcome outcome(*socket);
    LoopGapMeter meter;
    socket->appendMessage(sampleMessage());
    socket->sendMail();
    // The outcome must arrive while QUIT is still unanswered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.events() > 0; }, 20000));
    EXPECT_EQ(outcome.sent, c.sent ? 1 : 0);
    // No case counts as error: refusals and a missing STARTTLS come as serverError.
    EXPECT_EQ(outcome.errors, 0);
    QElapsedTimer clock;
    clock.start();
    socket->close();
    socket.reset();
    EXPECT_LT(clock.elapsed(), testing_support::longestCloseMs);
    EXPECT_LT(meter.worstMs(), testing_support::longestPauseMs);
    EXPECT_TRUE(peer.waitForFile("connections.log", "closed"));
}

INSTANTIATE_TEST_SUITE_P(Outcomes, HeldQuitMail,
    ::testing::Values(HeldQuit { "mail sent", {}, peerPassword, true },
        HeldQuit { "recipient refused", { "--refuse-rcpt", "550 mailbox unavailable" } },
        HeldQuit { "no STARTTLS", { "--no-starttls" } }, HeldQuit { "login refused", {}, "wrong" }),
    [](const auto& info) { return caseName(info.param.what); });

// Closed before its message went out: the server holds its answer to DATA so that the mail cannot
// race ahead of the close on its own thread.
TEST(MailSocket, ClosedClientReportsNothing)
{
    // Holding the answer to DATA keeps the message from finishing before close is called.
    PeerProcess peer("smtp_peer.py", holding("data"));
    publishing::MailSocket socket;
    aimAt(socket, peer, 60);
    Outcome outcome(socket);
    socket.appendMessage(sampleMessage());
    socket.sendMail();
    ASSERT_TRUE(peer.waitForFile("held.log", "data"));
    socket.close();
    ASSERT_TRUE(peer.waitForFile("connections.log", "closed"));
    LoopGapMeter meter;
    // Lets the event loop turn after the peer saw the close, so any event still queued would have
    // been delivered and counted.
    ASSERT_TRUE(meter.letTurn());
    EXPECT_EQ(outcome.events(), 0);
    EXPECT_TRUE(peer.records("mails.jsonl").empty());
}

} // namespace
