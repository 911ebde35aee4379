#include "http_connection.h"

#include <algorithm>
#include <string>

namespace publishing {

namespace {
// A dataset list is a few hundred bytes; nothing the program asks for comes near this.
constexpr qint64 maxReplyBytes = qint64 { 64 } * 1024;

QString replyTooLarge()
{
    return QStringLiteral("the publishing server's answer is larger than %1 bytes").arg(maxReplyBytes);
}
} // namespace

// One request, with what its thread notes of the answer.
class HttpJob : public CurlJob {
public:
    HttpConnection::Request kind = HttpConnection::Request::Query;
    char errorBuffer[CURL_ERROR_SIZE] {};
    curl_slist* headers = nullptr;
    // Noted by the transfer's thread, read once the end is reported:
    int status = 0; // of the last status line
    std::string reason;
    bool answered = false; // a final (not 1xx) status line and its headers have arrived
    bool tooLarge = false;
    bool sent = false;
    QByteArray body;

    ~HttpJob() override { curl_slist_free_all(headers); }

    void prepare(const QUrl& url, HttpConnection::Request request)
    {
        kind = request;
        CURL* easy = handle();
        curl_easy_setopt(easy, CURLOPT_URL, url.toEncoded().constData());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        // The path and query go out exactly as the URL holds them encoded.
        curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
        // A redirect is the server's answer, not an address to send the request to again.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        // A connection of its own, closed after the answer: nothing on it that libcurl could resend.
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        // No header of our own beyond the host and the connection's end.
        headers = curl_slist_append(headers, "Accept:");
        headers = curl_slist_append(headers, "Connection: close");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpJob::collectHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpJob::collectBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        // A change's body is never read, so only a query's announced size can be too large.
        if (kind == HttpConnection::Request::Query)
            curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxReplyBytes));
    }

protected:
    void ended(CURLcode) override
    {
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(handle(), CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        sent = pretransfer > 0;
    }

private:
    static size_t collectHeader(char* text, size_t size, size_t count, void* self)
    {
        auto* job = static_cast<HttpJob*>(self);
        const size_t length = size * count;
        std::string line(text, length);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.rfind("HTTP/", 0) == 0) {
            // libcurl has read the status line already; its code follows the version, its reason the code.
            const size_t code = line.find(' ');
            job->status = code == std::string::npos ? 0 : std::atoi(line.c_str() + code + 1);
            const size_t reason = code == std::string::npos ? std::string::npos : line.find(' ', code + 1);
            job->reason = reason == std::string::npos ? std::string() : line.substr(reason + 1);
        } else if (line.empty() && job->status >= 200) {
            job->answered = true;
            // The status is all a change, or a refusal, needs: the body is not waited for.
            if (job->kind == HttpConnection::Request::Change || job->status > 299)
                return 0;
        }
        return length;
    }

    static size_t collectBody(char* text, size_t size, size_t count, void* self)
    {
        auto* job = static_cast<HttpJob*>(self);
        const size_t length = size * count;
        if (job->body.size() + static_cast<qint64>(length) > maxReplyBytes) {
            job->tooLarge = true;
            return 0;
        }
        job->body.append(text, static_cast<qsizetype>(length));
        return length;
    }
};

HttpConnection::HttpConnection(QObject* parent)
    : QObject(parent)
{
    deadline.setSingleShot(true);
    // A coarse timer may fire up to 5% early: the time-out would cut a server off before its time.
    deadline.setTimerType(Qt::PreciseTimer);
    connect(&deadline, &QTimer::timeout, this, &HttpConnection::timedOut);
    connect(&transfer, &BackgroundTransfer::finished, this, &HttpConnection::transferDone);
}

HttpConnection::~HttpConnection()
{
    abort();
}

void HttpConnection::send(const QUrl& url, int timeout, Request kind)
{
    abort();
    timeoutSeconds = timeout;
    mayHaveArrived = false;
    requestUrl = url;
    job = std::make_shared<HttpJob>();
    job->prepare(url, kind);
    // Counted here, from sending to the last byte: a server sending a byte now and then must not keep
    // the request going for ever.
    deadline.start(std::max(1, timeout) * 1000);
    transfer.start(job);
}

void HttpConnection::abort()
{
    deadline.stop();
    transfer.stop();
    job.reset();
}

void HttpConnection::fail(const QString& message)
{
    abort();
    emit error(0, message);
}

void HttpConnection::timedOut()
{
    // Connected, the request may be on its way or at the server already.
    mayHaveArrived = job && job->pastConnecting();
    fail(timeoutSeconds == 1
            ? QStringLiteral("the publishing server did not answer within 1 second")
            : QStringLiteral("the publishing server did not answer within %1 seconds").arg(timeoutSeconds));
}

bool HttpConnection::refused(int status, const QString& reason)
{
    if (status >= 200 && status <= 299)
        return false;
    // The server answered that it did not do it.
    mayHaveArrived = false;
    // The status goes with the number; the message names it in words only.
    const QString trimmed = reason.trimmed();
    emit error(status,
        trimmed.isEmpty() ? QStringLiteral("the publishing server answered with an error")
                          : QStringLiteral("the publishing server answered with an error: %1").arg(trimmed));
    return true;
}

void HttpConnection::transferDone()
{
    deadline.stop();
    const std::shared_ptr<HttpJob> done = std::move(job);
    if (!done)
        return;
    const CURLcode result = done->result();
    mayHaveArrived = done->sent;
    if (done->answered) {
        if (refused(done->status, QString::fromLatin1(done->reason)))
            return;
        if (done->kind == Request::Change) {
            emit contentReceived(requestUrl, done->status, QByteArray());
            return;
        }
    }
    if (done->tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        emit error(0, replyTooLarge());
        return;
    }
    switch (result) {
    case CURLE_OK:
        emit contentReceived(requestUrl, done->status, done->body);
        return;
    // Not HTTP, or a status line libcurl could not take.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
        emit error(0, QStringLiteral("the publishing server's answer could not be read"));
        return;
    case CURLE_GOT_NOTHING:
        emit error(0, QStringLiteral("the publishing server closed the connection before it answered"));
        return;
    case CURLE_COULDNT_RESOLVE_HOST:
        emit error(0, QStringLiteral("the publishing server's host name could not be found"));
        return;
    case CURLE_COULDNT_CONNECT:
        emit error(0, QStringLiteral("the publishing server could not be reached"));
        return;
    default:
        break;
    }
    // libcurl's own words.
    const QString cause = curlCause(done->errorBuffer, result);
    emit error(0,
        mayHaveArrived ? QStringLiteral("the connection to the publishing server failed (%1)").arg(cause) : cause);
}

} // namespace publishing
