#include "publishing_server.h"

#include "core/platform.h"

#include <rapidjson/document.h>

#include <algorithm>

namespace publishing {

namespace {

const QLatin1String publishFilePrefix("sv_dataset_");
const QLatin1String publishFileSuffix(".json");

class QueryBuilder {
public:
    QueryBuilder(const Settings& settings, const char* path)
        : text("http://" + settings.serverHost.toUtf8() + ":" + QByteArray::number(settings.httpPort) + path)
    {
    }

    QueryBuilder& add(const char* key, const QString& value)
    {
        text += (first ? "?" : "&") + QByteArray(key) + "=" + prepareForUpload(value).toLatin1();
        first = false;
        return *this;
    }

    QUrl url() const { return QUrl::fromEncoded(text, QUrl::StrictMode); }

private:
    QByteArray text;
    bool first = true;
};

} // namespace

QString prepareForUpload(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString generatedFileName(const QString& email)
{
    return publishFilePrefix + email + publishFileSuffix;
}

bool isPublishFileName(const QString& name)
{
    return platform::isPlainFileName(name) && name.startsWith(publishFilePrefix) && name.endsWith(publishFileSuffix)
        && name.size() > publishFilePrefix.size() + publishFileSuffix.size();
}

QUrl showDatasetsUrl(const Settings& settings, const QString& email)
{
    return QueryBuilder(settings, "/api/showDatasets").add("datasetUserEMail", email).url();
}

QUrl registrationUrl(const Settings& settings, const datasetClass& dataset, bool update)
{
    QueryBuilder query(settings, "/api/publishDataset");
    const QString date = platform::sqlDate(dataset.datPublished.date());
    const QString language = QString::number(dataset.intLanguageCode);
    if (update) {
        query.add("type", QStringLiteral("UPDATE"))
            .add("ID", QString::number(dataset.intID))
            .add("datasetName", dataset.strName)
            .add("datasetUserName", dataset.strUserName)
            .add("datasetLanguage", language)
            .add("datasetPublishDate", date)
            .add("datasetDescription", dataset.strDescription);
    } else {
        query.add("type", QStringLiteral("ADD"))
            .add("datasetName", dataset.strName)
            .add("datasetFileName", dataset.strFileNameUpload)
            .add("datasetUserName", dataset.strUserName)
            .add("datasetUserEmail", dataset.strEmail)
            .add("datasetLanguage", language)
            .add("datasetPublishDate", date)
            .add("datasetDescription", dataset.strDescription);
    }
    return query.url();
}

std::optional<ListedDataset> readFirstDataset(const QByteArray& content)
{
    rapidjson::Document reply;
    reply.Parse(content.constData(), static_cast<size_t>(content.size()));
    if (reply.HasParseError() || !reply.IsObject())
        throw UnreadableReply("the publishing server's answer could not be read");
    // Any missing or mistyped part means no dataset; true or 7.5 is no ID, only a whole number is.
    if (!reply.HasMember("datasets"))
        return std::nullopt;
    const rapidjson::Value& datasets = reply["datasets"];
    if (!datasets.IsArray() || datasets.Empty())
        return std::nullopt;
    const rapidjson::Value& first = datasets[0];
    if (!first.IsObject())
        return std::nullopt;
    const auto id = first.FindMember("ID");
    const auto fileName = first.FindMember("datasetFileName");
    if (id == first.MemberEnd() || !id->value.IsInt64() || fileName == first.MemberEnd() || !fileName->value.IsString())
        return std::nullopt;
    ListedDataset found;
    found.id = id->value.GetInt64();
    found.fileName = QString::fromUtf8(fileName->value.GetString(), fileName->value.GetStringLength());
    return found;
}

} // namespace publishing

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace publishing {

namespace {
// A dataset list is a few hundred bytes; nothing the program asks for comes near this.
constexpr qint64 maxReplyBytes = 64 * 1024;

QString replyTooLarge()
{
    return QStringLiteral("the publishing server's answer is larger than %1 bytes").arg(maxReplyBytes);
}
} // namespace

HttpConnection::HttpConnection(QNetworkAccessManager* manager, QObject* parent)
    : QObject(parent)
    , manager(manager)
{
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, &HttpConnection::timedOut);
}

HttpConnection::~HttpConnection()
{
    abort();
}

void HttpConnection::send(const QUrl& url, int timeout, Reply replyWanted)
{
    abort();
    timeoutSeconds = timeout;
    wanted = replyWanted;
    reply = manager->get(QNetworkRequest(url));
    // Qt's own transfer time-out counts only silence: a server sending a byte now and then would
    // keep the request going for ever. This one counts from sending to the last byte.
    deadline.start(std::max(1, timeout) * 1000);
    connect(reply, &QNetworkReply::finished, this, &HttpConnection::finished);
    if (wanted == Reply::StatusOnly) {
        connect(reply, &QNetworkReply::metaDataChanged, this, &HttpConnection::headersReceived);
        return;
    }
    // The announced size, or what has arrived so far, past the limit ends the request.
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (received > maxReplyBytes || total > maxReplyBytes) {
            abort();
            emit error(0, replyTooLarge());
        }
    });
}

QNetworkReply* HttpConnection::release()
{
    deadline.stop();
    QNetworkReply* taken = reply;
    reply = nullptr;
    if (taken) {
        taken->disconnect(this);
        taken->deleteLater();
    }
    return taken;
}

void HttpConnection::abort()
{
    if (QNetworkReply* dropped = release())
        dropped->abort();
}

void HttpConnection::timedOut()
{
    abort();
    emit error(0,
        timeoutSeconds == 1 ? QStringLiteral("the publishing server did not answer within 1 second")
                            : QStringLiteral("the publishing server did not answer within %1 seconds").arg(timeoutSeconds));
}

bool HttpConnection::refused(QNetworkReply* done, int status)
{
    if (status == 0 || (status >= 200 && status <= 299))
        return false;
    // The status goes with the number; the message names it in words only.
    const QString reason = done->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
    emit error(status,
        reason.isEmpty() ? QStringLiteral("the publishing server answered with an error")
                         : QStringLiteral("the publishing server answered with an error: %1").arg(reason));
    return true;
}

namespace {
int statusOf(const QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}
} // namespace

void HttpConnection::headersReceived()
{
    // The status is the whole answer: the body, however long it runs, is not waited for. A redirection
    // is followed, so its status is not the answer yet.
    const int status = reply ? statusOf(reply) : 0;
    if (status == 0 || (status >= 300 && status <= 399))
        return;
    // Deleting the reply, later, ends its transfer; aborting it inside its own signal is not allowed.
    QNetworkReply* done = release();
    if (!refused(done, status))
        emit contentReceived(done->url(), status, QByteArray());
}

void HttpConnection::finished()
{
    QNetworkReply* done = release();
    if (!done)
        return;
    const int status = statusOf(done);
    if (refused(done, status))
        return;
    if (done->error() != QNetworkReply::NoError) {
        emit error(0, done->errorString());
        return;
    }
    if (wanted == Reply::StatusOnly) {
        emit contentReceived(done->url(), status, QByteArray());
        return;
    }
    const QByteArray content = done->readAll();
    if (content.size() > maxReplyBytes) {
        emit error(0, replyTooLarge());
        return;
    }
    emit contentReceived(done->url(), status, content);
}

} // namespace publishing
