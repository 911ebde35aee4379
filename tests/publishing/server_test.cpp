// The publishing server's interface: the list reply, the two requests as the peer receives them,
// and the connection's treatment of error statuses and time-outs. Also the layered settings.
#include "peer_process.h"

#include "core/publishing/http_connection.h"
#include "core/session/platform.h"
#include "core/publishing/publishing_requests.h"
#include "core/publishing/publishing_settings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

using testing_support::PeerProcess;
using testing_support::queryPairs;
using Pairs = std::vector<std::pair<QString, QString>>;

namespace {

// Each case is a list reply and what readFirstDataset makes of it: only the first array element
// counts, and only as an object with an integer ID and a string datasetFileName. A wrong type, a
// missing key, a non-array list or a null first element gives an empty optional, not an exception.
// The last body, for example, yields ID 7 and "a.json", and the second dataset and the extra key
// "x" are ignored.
TEST(DatasetListReply, OnlyACompleteFirstDatasetCounts)
{
    // When found is false, id and fileName are not compared.
    struct Case {
        const char* body;
        bool found;
        int64_t id;
        const char* fileName;
    };
    const Case cases[] = {
        { R"({"datasets":[]})", false, 0, "" },
        { R"({})", false, 0, "" },
        { R"({"datasets":null})", false, 0, "" },
        { R"({"datasets":{"ID":1}})", false, 0, "" },
        { R"({"datasets":[{"ID":7}]})", false, 0, "" },
        { R"({"datasets":[{"ID":"7","datasetFileName":"a.json"}]})", false, 0, "" },
        { R"({"datasets":[{"ID":7,"datasetFileName":3}]})", false, 0, "" },
        { R"({"datasets":[{"ID":true,"datasetFileName":"a.json"}]})", false, 0, "" },
        { R"({"datasets":[{"ID":7.5,"datasetFileName":"a.json"}]})", false, 0, "" },
        { R"({"datasets":[null,{"ID":7,"datasetFileName":"a.json"}]})", false, 0, "" },
        { R"({"datasets":[{"ID":7,"datasetFileName":"a.json"},{"ID":8,"datasetFileName":"b.json"}],"x":1})", true, 7,
            "a.json" },
    };
    for (const Case& c : cases) {
        const auto found = publishing::readFirstDataset(c.body);
        EXPECT_EQ(found.has_value(), c.found) << c.body;
        // The fields are read only when both the reply and the case hold a dataset, so a mismatch
        // in has_value is reported once above and an empty optional is never dereferenced.
        if (found && c.found) {
            EXPECT_EQ(found->id, c.id) << c.body;
            EXPECT_EQ(found->fileName, c.fileName) << c.body;
        }
    }
    // Text that is no JSON object at all (empty, not JSON, an array, a bare string or a cut
    // document) throws UnreadableReply rather than returning an empty optional. A caller can thus
    // tell a reply it cannot read from a list with no usable first dataset.
    for (const char* unreadable : { "", "not json", "[1,2]", "\"text\"", "{\"datasets\":[" })
        EXPECT_THROW(publishing::readFirstDataset(unreadable), publishing::UnreadableReply) << unreadable;
}

TEST(PublishFileName, OnlyTheProgramsOwnFormIsAccepted)
{
    // What the program names a publish file for an address, as typed: blanks, capitals, any letters.
    for (const QString& address : { QString("jo@example.org"), QString(" Jo.Tester@Example.org "), QString("abc"),
             QString::fromUtf8("zoë@例え.jp"), QString("a.json") })
        EXPECT_TRUE(publishing::isPublishFileName(publishing::generatedFileName(address))) << address.toStdString();
    // Any other file of the upload folder, and our form where it is no plain name or has no address.
    for (const char* name : { "settings.json", "owned by me.json", "index.php", ".htaccess", ".json", "sv_dataset_.json",
             "sv_dataset_jo@example.org.JSON", "SV_DATASET_jo@example.org.json", "sv_dataset_jo@example.org.json.php",
             "x_sv_dataset_jo@example.org.json", ".sv_dataset_jo@example.org.json", "sv_dataset_../x.json",
             "sv_dataset_a\\b.json", "sv_dataset_jo@example.org.json\n", "sv_dataset_jo\r@example.org.json", "" })
        EXPECT_FALSE(publishing::isPublishFileName(name)) << name;
}

// Each test starts its own http_peer.py through start and sends each request through get, which
// runs the event loop until the connection emits content or an error.
class ServerRequests : public ::testing::Test {
protected:
    using Request = publishing::HttpConnection::Request;

    // Assigning a new PeerProcess replaces any earlier one, so a test may call start several times
    // with different peer options. The settings are pointed at the new peer's port on the loopback
    // address.
    void start(const QStringList& arguments = {})
    {
        peer = std::make_unique<PeerProcess>("http_peer.py", arguments);
        settings.serverHost = "127.0.0.1";
        settings.httpPort = peer->port();
    }

    // content and error tell which signal arrived. number is the value passed with error, 0 where
    // no status came. mayHaveArrived is taken from the connection when the error fires.
    struct Result {
        bool content = false;
        bool error = false;
        int64_t number = 0;
        QString message;
        QByteArray body;
        bool mayHaveArrived = false;
    };

    // A new connection is made for each call, so no state carries over between requests. The
    // 30-second wait lies well above any timeoutSeconds used here, so a silent server is ended by
    // the connection's own time-out, not by the wait.
    Result get(const QUrl& url, int timeoutSeconds = 10,
        publishing::HttpConnection::Request wanted = publishing::HttpConnection::Request::Query)
    {
        publishing::HttpConnection connection;
        Result result;
        bool done = false;
        QObject::connect(&connection, &publishing::HttpConnection::contentReceived,
            [&](const QUrl&, int, const QByteArray& body) {
                result.content = done = true;
                result.body = body;
            });
        QObject::connect(&connection, &publishing::HttpConnection::error, [&](int64_t number, const QString& message) {
            result.error = done = true;
            result.number = number;
            result.message = message;
            // This is read inside the handler, while the connection still holds the state of the
            // request that failed.
            result.mayHaveArrived = connection.requestMayHaveArrived();
        });
        connection.send(url, timeoutSeconds, wanted);
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
        return result;
    }

    // The values hold characters a query must encode ('&', '=', '%', '?', '#', quotes, a newline,
    // a non-ASCII letter, '+' and blanks around the address). The leap-day time 23:59:01 must go
    // out as the date alone, "2024-02-29".
    datasetClass sampleDataset() const
    {
        datasetClass dataset;
        dataset.strName = "Cup & League = 100% fun?";
        dataset.strDescription = "Line one\nLine \"two\" #3";
        dataset.strUserName = "Jörg O'Neil";
        dataset.strEmail = " Me+1@Example.org ";
        dataset.strFileNameUpload = publishing::generatedFileName(dataset.strEmail);
        dataset.intLanguageCode = 3;
        dataset.intID = 42;
        dataset.datPublished = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 1));
        return dataset;
    }

    std::unique_ptr<PeerProcess> peer;
    publishing::Settings settings;
};

// The list request's only key is datasetUserEMail. Its value keeps the blanks, '+', '&' and '=' as
// typed, so the address is neither trimmed nor split into further keys.
TEST_F(ServerRequests, ListRequestCarriesTheAddressAsTyped)
{
    start({ "--list-body", R"({"datasets":[{"ID":5,"datasetFileName":"x.json"}]})" });
    const Result result = get(publishing::showDatasetsUrl(settings, " Me+1&x=y@Example.org "));
    ASSERT_TRUE(result.content) << result.message.toStdString();
    EXPECT_EQ(result.body, R"({"datasets":[{"ID":5,"datasetFileName":"x.json"}]})");
    // requests.jsonl holds one record per request the peer received. queryPairs gives that
    // record's query as decoded pairs, in the order sent.
    const auto requests = peer->records("requests.jsonl");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"].toString(), "/api/showDatasets");
    EXPECT_EQ(queryPairs(requests[0]), (Pairs { { "datasetUserEMail", " Me+1&x=y@Example.org " } }));
}

// ADD sends eight keys, with the file name and the address. UPDATE sends ID in their place and
// keeps the rest. The comparison checks the order of the keys as well as their values.
TEST_F(ServerRequests, AddAndUpdateCarryTheirKeysInOrderWithValuesIntact)
{
    start();
    const datasetClass dataset = sampleDataset();
    ASSERT_TRUE(get(publishing::registrationUrl(settings, dataset, false)).content);
    ASSERT_TRUE(get(publishing::registrationUrl(settings, dataset, true)).content);

    const auto requests = peer->records("requests.jsonl");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["path"].toString(), "/api/publishDataset");
    EXPECT_EQ(queryPairs(requests[0]),
        (Pairs { { "type", "ADD" }, { "datasetName", "Cup & League = 100% fun?" },
            { "datasetFileName", "sv_dataset_ Me+1@Example.org .json" }, { "datasetUserName", "Jörg O'Neil" },
            { "datasetUserEmail", " Me+1@Example.org " }, { "datasetLanguage", "3" },
            { "datasetPublishDate", "2024-02-29" }, { "datasetDescription", "Line one\nLine \"two\" #3" } }));
    EXPECT_EQ(queryPairs(requests[1]),
        (Pairs { { "type", "UPDATE" }, { "ID", "42" }, { "datasetName", "Cup & League = 100% fun?" },
            { "datasetUserName", "Jörg O'Neil" }, { "datasetLanguage", "3" }, { "datasetPublishDate", "2024-02-29" },
            { "datasetDescription", "Line one\nLine \"two\" #3" } }));
    // Nothing unencoded that a server could split on.
    EXPECT_FALSE(requests[0]["raw_query"].toString().contains(' '));
}

// For each status the peer answers the list with it. The connection must emit error, not
// contentReceived, and pass the status in number, while its message names the failure only in
// words.
TEST_F(ServerRequests, ErrorStatusIsAFailureNotContent)
{
    for (int status : { 404, 500, 503 }) {
        // A fresh peer is started for each status, since the status is a start option.
        start({ "--list-status", QString::number(status) });
        const Result result = get(publishing::showDatasetsUrl(settings, "a@b.org"));
        EXPECT_TRUE(result.error) << status;
        EXPECT_FALSE(result.content) << status;
        EXPECT_EQ(result.number, status);
        // The number goes with the error; the message names the status only in words.
        EXPECT_TRUE(result.message.startsWith("the publishing server answered with an error")) << status;
        EXPECT_FALSE(result.message.contains(QString::number(status))) << result.message.toStdString();
    }
}

// The list reply is capped at 65536 bytes. Padding of 100000 bytes passes the cap and fails with
// number 0, while padding of 60000 bytes stays under it and arrives as content.
TEST_F(ServerRequests, ReplyLargerThanAListCanBeIsAFailure)
{
    start({ "--list-padding", "100000" });
    const Result large = get(publishing::showDatasetsUrl(settings, "a@b.org"));
    EXPECT_TRUE(large.error);
    EXPECT_FALSE(large.content);
    EXPECT_EQ(large.message, "the publishing server's answer is larger than 65536 bytes");
    // No status came with it, so no number goes with it either.
    EXPECT_EQ(large.number, 0);

    start({ "--list-padding", "60000" });
    EXPECT_TRUE(get(publishing::showDatasetsUrl(settings, "a@b.org")).content);
}

// A 1-second limit against a 5-second delay fails with the time-out message, and "1 second" in
// that message is the limit that was passed.
TEST_F(ServerRequests, SilentServerTimesOutAndMissingServerFails)
{
    start({ "--list-delay", "5" });
    const Result late = get(publishing::showDatasetsUrl(settings, "a@b.org"), 1);
    EXPECT_TRUE(late.error);
    EXPECT_EQ(late.message, "the publishing server did not answer within 1 second");
    EXPECT_EQ(late.number, 0);

    // The port is kept and the peer ended, so nothing listens there and the next request fails to
    // connect. Only a non-empty message is required, since its wording is not fixed here.
    const int port = peer->port();
    peer.reset();
    settings.httpPort = port;
    const Result missing = get(publishing::showDatasetsUrl(settings, "a@b.org"));
    EXPECT_TRUE(missing.error);
    EXPECT_FALSE(missing.message.isEmpty());
    EXPECT_EQ(missing.number, 0);
}

// The registration's answer is its status: a 2xx is success whatever its body, and however long the
// body takes; a refusal stays an error.
TEST_F(ServerRequests, RegistrationIsAnsweredByItsStatusWhateverItsBody)
{
    // The peer is started before the URL is built because registrationUrl reads settings.httpPort,
    // which start sets.
    const QUrl url = [&] {
        start({ "--publish-padding", "100000" });
        return publishing::registrationUrl(settings, sampleDataset(), false);
    }();
    // As a Change, a 100000-byte body that fails a list is still content, because the 2xx status
    // alone decides.
    const Result large = get(url, 10, Request::Change);
    EXPECT_TRUE(large.content) << large.message.toStdString();

    // A body that would take a quarter of an hour.
    start({ "--publish-padding", "100000", "--publish-trickle", "0.01" });
    const Result endless = get(publishing::registrationUrl(settings, sampleDataset(), false), 10, Request::Change);
    EXPECT_TRUE(endless.content) << endless.message.toStdString();
    // answered.log does not yet name the path, so content was reported while the peer was still
    // trickling the body.
    EXPECT_FALSE(peer->readFile("answered.log").contains("/api/publishDataset"));

    start({ "--publish-status", "503", "--publish-padding", "100000" });
    const Result refused = get(publishing::registrationUrl(settings, sampleDataset(), false), 10, Request::Change);
    EXPECT_TRUE(refused.error);
    EXPECT_EQ(refused.number, 503);
}

// A registration goes out at most once: a connection closed before any byte of the answer leaves its
// outcome unknown, and it is reported so, never sent again. One that never left, or that the server
// refused with a status, is known not to have been done.
TEST_F(ServerRequests, RegistrationGoesOutOnceAndSaysWhetherItMayHaveArrived)
{
    // --publish-close makes the peer close after reading the request, before any byte of an
    // answer. The result must be mayHaveArrived true, and a single record shows the request was
    // not sent again.
    start({ "--publish-close" });
    const QUrl url = publishing::registrationUrl(settings, sampleDataset(), false);
    const Result closed = get(url, 10, Request::Change);
    EXPECT_TRUE(closed.error);
    EXPECT_EQ(closed.message, "the publishing server closed the connection before it answered");
    EXPECT_EQ(closed.number, 0);
    EXPECT_TRUE(closed.mayHaveArrived);
    EXPECT_EQ(peer->records("requests.jsonl").size(), 1u);

    // A status refusal means the server answered and did not do the change, so mayHaveArrived is
    // false.
    start({ "--publish-status", "503" });
    const Result refused = get(publishing::registrationUrl(settings, sampleDataset(), false), 10, Request::Change);
    EXPECT_EQ(refused.number, 503);
    EXPECT_FALSE(refused.mayHaveArrived);

    // With no peer listening, the request never left, so mayHaveArrived is false as well.
    const int port = peer->port();
    peer.reset();
    settings.httpPort = port;
    const Result missing = get(publishing::registrationUrl(settings, sampleDataset(), false), 10, Request::Change);
    EXPECT_TRUE(missing.error);
    EXPECT_FALSE(missing.message.isEmpty());
    EXPECT_FALSE(missing.mayHaveArrived);
}

// Dropped once the server has it (the dialog closed), the registration reports nothing, also not the
// answer the server sends afterwards.
TEST_F(ServerRequests, DroppedRegistrationReportsNothing)
{
    // The peer waits half a second before answering. The test waits until the peer has recorded
    // the request, checks that nothing was reported yet, aborts, then waits until the peer begins
    // answering.
    start({ "--publish-delay", "0.5" });
    publishing::HttpConnection connection;
    int events = 0;
    QObject::connect(&connection, &publishing::HttpConnection::contentReceived, [&] { ++events; });
    QObject::connect(&connection, &publishing::HttpConnection::error, [&] { ++events; });
    connection.send(publishing::registrationUrl(settings, sampleDataset(), false), 10, Request::Change);
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->records("requests.jsonl").size() == 1; }, 30000));
    ASSERT_EQ(events, 0);
    connection.abort();
    ASSERT_TRUE(peer->waitForFile("answering.log", "/api/publishDataset"));
    // The event loop is let turn after the peer has begun its answer, so a signal raised by that
    // answer would have reached the counter.
    testing_support::LoopGapMeter meter;
    ASSERT_TRUE(meter.letTurn());
    EXPECT_EQ(events, 0);
}

// The registration as the peer reads it off the wire: the same path and query as the URL, and no
// header beyond the host and the connection's end.
TEST_F(ServerRequests, RegistrationTravelsAsItsUrlSays)
{
    // The peer's raw query must equal the URL's fully encoded query byte for byte. The only
    // headers are Connection and Host, and Host names the loopback address with the peer's port.
    start();
    const QUrl url = publishing::registrationUrl(settings, sampleDataset(), true);
    ASSERT_TRUE(get(url, 10, Request::Change).content);
    const auto requests = peer->records("requests.jsonl");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["raw_query"].toString().toLatin1(), url.query(QUrl::FullyEncoded).toLatin1());
    EXPECT_EQ(requests[0]["headers"].toObject().keys(), (QStringList { "Connection", "Host" }));
    EXPECT_EQ(requests[0]["headers"].toObject()["Host"].toString(), QStringLiteral("127.0.0.1:%1").arg(peer->port()));
}

// A redirect is the server's refusal, never followed: not to another server, not round a loop.
TEST_F(ServerRequests, RedirectIsARefusalAndIsNotFollowed)
{
    // prefix selects the list or the publish options of the peer. elsewhere selects an absolute
    // Location on a second peer instead of a relative one back to the same path.
    struct Case {
        const char* what;
        const char* prefix;
        Request wanted;
        bool elsewhere;
    };
    const Case cases[] = {
        { "list to another server", "--list", Request::Query, true },
        { "list to itself", "--list", Request::Query, false },
        { "registration to another server", "--publish", Request::Change, true },
    };
    // other is the redirect target. The first peer must have seen exactly one request and other
    // none, so no redirect was followed.
    for (const Case& c : cases) {
        PeerProcess other("http_peer.py", {});
        // The option names join prefix and suffix, for example "--list" + "-status" gives
        // "--list-status".
        start({ c.prefix + QString("-status"), "302", c.prefix + QString("-location"),
            c.elsewhere ? QStringLiteral("http://127.0.0.1:%1/api/showDatasets?datasetUserEMail=a").arg(other.port())
                        : QStringLiteral("/api/showDatasets?datasetUserEMail=a%40b.org") });
        const QUrl url = c.wanted == Request::Query ? publishing::showDatasetsUrl(settings, "a@b.org")
                                                    : publishing::registrationUrl(settings, sampleDataset(), false);
        const Result result = get(url, 10, c.wanted);
        EXPECT_TRUE(result.error) << c.what;
        EXPECT_FALSE(result.content) << c.what;
        EXPECT_EQ(result.number, 302) << c.what;
        EXPECT_EQ(peer->records("requests.jsonl").size(), 1u) << c.what;
        EXPECT_TRUE(other.records("requests.jsonl").empty()) << c.what;
    }
}

// However the answer comes: an interim answer is skipped, a status line that is no HTTP one is named so,
// a cut one is a close, and a registration is answered by its status even where no length ends the body.
TEST_F(ServerRequests, AnswersAreReadAsTheyCome)
{
    // A null failure means content is expected. mayHaveArrived is checked only for a Change.
    struct Case {
        const char* what;
        QStringList arguments;
        Request wanted;
        const char* failure; // nullptr: content
        bool mayHaveArrived;
    };
    // A bad or cut status line fails with number 0 and may have arrived, and a status line cut by
    // the close reads as a close before the answer. With keep-alive and no length, the
    // registration still succeeds on its status, while the list waits for a body end that never
    // comes and times out.
    const Case cases[] = {
        { "list after an interim answer", { "--list-interim" }, Request::Query, nullptr, false },
        { "registration after an interim answer", { "--publish-interim" }, Request::Change, nullptr, false },
        { "list with no status line", { "--list-raw", "garbage\r\n\r\n" }, Request::Query,
            "the publishing server's answer could not be read", true },
        { "registration with a malformed status", { "--publish-raw", "HTTP/1.1 2OO OK\r\nContent-Length: 0\r\n\r\n" },
            Request::Change, "the publishing server's answer could not be read", true },
        { "registration whose status line the close cuts", { "--publish-raw", "HTTP/1.1 20" }, Request::Change,
            "the publishing server closed the connection before it answered", true },
        { "registration kept alive without a length",
            { "--publish-raw", "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n\r\nabc", "--publish-hold" },
            Request::Change, nullptr, false },
        { "list kept alive without a length",
            { "--list-raw", "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n\r\nabc", "--list-hold" }, Request::Query,
            "the publishing server did not answer within 1 second", true },
    };
    for (const Case& c : cases) {
        start(c.arguments);
        const QUrl url = c.wanted == Request::Query ? publishing::showDatasetsUrl(settings, "a@b.org")
                                                    : publishing::registrationUrl(settings, sampleDataset(), false);
        // Every case runs with a 1-second limit, so the held keep-alive list fails within about a
        // second.
        const Result result = get(url, 1, c.wanted);
        if (!c.failure) {
            EXPECT_TRUE(result.content) << c.what << ": " << result.message.toStdString();
            continue;
        }
        EXPECT_TRUE(result.error) << c.what;
        EXPECT_EQ(result.message.toStdString(), c.failure) << c.what;
        EXPECT_EQ(result.number, 0) << c.what;
        if (c.wanted == Request::Change) {
            EXPECT_EQ(result.mayHaveArrived, c.mayHaveArrived) << c.what;
        }
        // Each case, failed or not, must have sent exactly one request, so no answer led to a
        // retry.
        EXPECT_EQ(peer->records("requests.jsonl").size(), 1u) << c.what;
    }
}

// option is the peer flag that sends a byte at each interval. path is the endpoint looked for in
// answered.log, and wanted is the kind of request.
struct Trickled {
    const char* what;
    const char* option;
    const char* path;
    publishing::HttpConnection::Request wanted;
};

// This lets gtest print the parameter by its what, not as raw bytes.
void PrintTo(const Trickled& c, std::ostream* out)
{
    *out << c.what;
}

// Derives from ServerRequests to reuse its start and get.
class TrickledReply : public ServerRequests, public ::testing::WithParamInterface<Trickled> { };

// A byte every quarter second keeps any silence short: only a bound on the whole request ends it. The
// list's body is what it waits for; the registration waits for its status line.
TEST_P(TrickledReply, EndsAtTheTimeOutWhileTheServerIsStillSending)
{
    const Trickled& c = GetParam();
    start({ c.option, "0.25" });
    // The registration URL is used unless the path is the list's.
    const QUrl url = QString(c.path) == "/api/showDatasets" ? publishing::showDatasetsUrl(settings, "a@b.org")
                                                            : publishing::registrationUrl(settings, sampleDataset(), false);
    testing_support::LoopGapMeter meter;
    QElapsedTimer clock;
    clock.start();
    // Bytes keep coming every quarter second, so only the 1-second limit on the whole request can
    // end it.
    const Result result = get(url, 1, c.wanted);
    EXPECT_TRUE(result.error);
    EXPECT_EQ(result.message, "the publishing server did not answer within 1 second");
    EXPECT_EQ(result.number, 0);
    // Ending under 3000 ms shows the limit acted near 1 second. The meter shows the event loop was
    // never held up longer than longestPauseMs meanwhile.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_LT(meter.worstMs(), testing_support::longestPauseMs);
    // The server had not finished its reply.
    EXPECT_EQ(peer->records("requests.jsonl").size(), 1u);
    EXPECT_FALSE(peer->readFile("answered.log").contains(c.path));
}

// Each instance is named by its what, "list" or "registration".
INSTANTIATE_TEST_SUITE_P(Requests, TrickledReply,
    ::testing::Values(Trickled { "list", "--list-trickle", "/api/showDatasets", publishing::HttpConnection::Request::Query },
        Trickled { "registration", "--publish-trickle-head", "/api/publishDataset",
            publishing::HttpConnection::Request::Change }),
    [](const auto& info) { return std::string(info.param.what); });

// The local file overrides key by key: the host, the SMTP port, caFile and the SFTP password come
// from it, and every other key keeps the shipped value. A relative path is resolved against the
// folder of the file that set it, so ca.pem is under local and hosts is under shipped. An unset
// httpTimeoutSeconds keeps 60.
TEST(PublishingSettings, EditorFolderFileOverridesKeyByKey)
{
    QTemporaryDir shipped;
    QTemporaryDir local;
    // A failed ASSERT here returns only from the lambda. The file is closed when the QFile goes
    // out of scope.
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(shipped.filePath("publishing.ini"),
        "[server]\nhost=publish.example\nhttpPort=8080\n[smtp]\nhost=mail.example\nport=587\npassword=shipped\n"
        "caFile=\n[sftp]\nuser=kestrow\nfolder=/var/www/up\nknownHosts=hosts\n");
    write(local.filePath("publishing.ini"),
        "[server]\nhost=127.0.0.1\n[smtp]\nport=2525\ncaFile=ca.pem\n[sftp]\npassword=Big,Orange,Harbors\n");

    const publishing::Settings s
        = publishing::loadSettings(shipped.filePath("publishing.ini"), local.filePath("publishing.ini"));
    EXPECT_EQ(s.serverHost, "127.0.0.1");
    EXPECT_EQ(s.httpPort, 8080);
    EXPECT_EQ(s.smtpHost, "mail.example");
    EXPECT_EQ(s.smtpPort, 2525);
    EXPECT_EQ(s.smtpPassword, "shipped");
    EXPECT_EQ(s.smtpCaFile, local.filePath("ca.pem"));
    EXPECT_EQ(s.sftpKnownHosts, shipped.filePath("hosts"));
    // The folder gains a trailing slash, so "/var/www/up" becomes "/var/www/up/".
    EXPECT_EQ(s.sftpFolder, "/var/www/up/");
    // An unquoted comma does not lose the password.
    EXPECT_EQ(s.sftpPassword, "Big,Orange,Harbors");
    EXPECT_EQ(s.httpTimeoutSeconds, 60);
}

// A time-out too long for a timer's milliseconds is cut to the longest one a setting can give.
TEST(PublishingSettings, TimeOutsAreBounded)
{
    QTemporaryDir local;
    QFile file(local.filePath("publishing.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 3000000 and 2147483647 are cut to maxTimeoutSeconds, -5 becomes 0, and 86400 lies within the
    // bound and stays. 99999999999 does not fit an int and leaves sftpTimeoutSeconds at its
    // default.
    file.write("[server]\nhttpTimeoutSeconds=3000000\n[smtp]\ntimeoutSeconds=-5\n[sftp]\nconnectTimeoutSeconds=2147483647\n"
               "lowSpeedTimeSeconds=86400\ntimeoutSeconds=99999999999\n");
    file.close();
    // An empty shipped path means only the local file is read.
    const publishing::Settings s = publishing::loadSettings(QString(), file.fileName());
    EXPECT_EQ(s.httpTimeoutSeconds, publishing::maxTimeoutSeconds);
    EXPECT_EQ(s.smtpTimeoutSeconds, 0);
    EXPECT_EQ(s.sftpConnectTimeoutSeconds, publishing::maxTimeoutSeconds);
    EXPECT_EQ(s.sftpLowSpeedTimeSeconds, 86400);
    // Not a number an int holds: the default stays.
    EXPECT_EQ(s.sftpTimeoutSeconds, 300);
    // The bound in milliseconds must still fit an int.
    EXPECT_LE(qint64 { publishing::maxTimeoutSeconds } * 1000, qint64 { std::numeric_limits<int>::max() });
}

// The shipped settings name placeholder hosts: Publish says so, and which file to write, before it
// sends anything; real hosts pass.
TEST(PublishingSettings, PlaceholderHostsAreNamedWithTheFileToWrite)
{
    QTemporaryDir local;
    // The shipped settings come from the program's resources, and the local file does not exist
    // yet, so only the shipped hosts apply.
    const QString shipped = platform::resourcePath("publishing.ini");
    const std::optional<QString> shippedHosts
        = publishing::placeholderHosts(publishing::loadSettings(shipped, local.filePath("publishing.ini")));
    ASSERT_TRUE(shippedHosts.has_value());
    EXPECT_TRUE(shippedHosts->contains("publish.solvanta.example")) << shippedHosts->toStdString();
    EXPECT_TRUE(shippedHosts->contains("mail.solvanta.example")) << shippedHosts->toStdString();
    EXPECT_TRUE(shippedHosts->contains(publishing::overrideSettingsPath())) << shippedHosts->toStdString();

    // Once the local file names real hosts for both the server and SMTP, no placeholder is
    // reported.
    QFile file(local.filePath("publishing.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[server]\nhost=publish.my-domain.org\n[smtp]\nhost=127.0.0.1\n");
    file.close();
    EXPECT_FALSE(publishing::placeholderHosts(publishing::loadSettings(shipped, file.fileName())).has_value());
}

} // namespace
