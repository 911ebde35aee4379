#include "publishing_server.h"

#include "core/platform.h"

#include <rapidjson/document.h>

namespace publishing {

namespace {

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
    return QStringLiteral("sv_dataset_") + email + QStringLiteral(".json");
}

bool isPublishFileName(const QString& name)
{
    return platform::isPlainFileName(name) && name.endsWith(QLatin1String(".json")) && !name.startsWith(QLatin1Char('.'));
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
    const auto datasets = reply.FindMember("datasets");
    if (datasets == reply.MemberEnd() || !datasets->value.IsArray() || datasets->value.Empty())
        return std::nullopt;
    const rapidjson::Value& first = datasets->value[0];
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
}

HttpConnection::~HttpConnection()
{
    abort();
}

void HttpConnection::send(const QUrl& url, int timeout)
{
    abort();
    timeoutSeconds = timeout;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeout * 1000);
    reply = manager->get(request);
    connect(reply, &QNetworkReply::finished, this, &HttpConnection::finished);
    // The announced size, or what has arrived so far, past the limit ends the request.
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (received > maxReplyBytes || total > maxReplyBytes) {
            abort();
            emit error(0, replyTooLarge());
        }
    });
}

void HttpConnection::abort()
{
    if (!reply)
        return;
    QNetworkReply* dropped = reply;
    reply = nullptr;
    dropped->disconnect(this);
    dropped->abort();
    dropped->deleteLater();
}

void HttpConnection::finished()
{
    QNetworkReply* done = reply;
    if (!done)
        return;
    reply = nullptr;
    done->deleteLater();

    const QVariant statusAttribute = done->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    if (status != 0 && (status < 200 || status > 299)) {
        // The status goes with the number; the message names it in words only.
        const QString reason = done->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
        emit error(status,
            reason.isEmpty() ? QStringLiteral("the publishing server answered with an error")
                             : QStringLiteral("the publishing server answered with an error: %1").arg(reason));
        return;
    }
    if (done->error() == QNetworkReply::OperationCanceledError || done->error() == QNetworkReply::TimeoutError) {
        // Only the transfer time-out cancels a request that is still ours.
        emit error(0,
            timeoutSeconds == 1 ? QStringLiteral("the publishing server did not answer within 1 second")
                                : QStringLiteral("the publishing server did not answer within %1 seconds").arg(timeoutSeconds));
        return;
    }
    if (done->error() != QNetworkReply::NoError) {
        emit error(0, done->errorString());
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
