/*
 * Builds the HTTP URLs for the publishing server's dataset API and reads its replies. QueryBuilder
 * joins host, port and path with percent-encoded query parameters; showDatasetsUrl and
 * registrationUrl use it. readFirstDataset takes the first entry of a JSON reply's datasets list.
 * HttpConnection runs one GET at a time through a borrowed QNetworkAccessManager and turns the
 * finished reply into contentReceived or error.
 */
#include "publishing_server.h"

#include "shell/platform.h"

#include <nlohmann/json.hpp>

namespace publishing {

namespace {

// Keys and values are appended in call order; the first pair gets '?' and each later one '&'.
class QueryBuilder {
public:
    QueryBuilder(const Settings& settings, const char* path)
        : text("http://" + settings.serverHost.toUtf8() + ":" + QByteArray::number(settings.httpPort) + path)
    {
    }

    QueryBuilder& add(const char* key, const QString& value)
    {
        // Values are fully percent-encoded, so '&', '=' or spaces cannot split them, e.g. "A&B"
        // becomes A%26B.
        text += (first ? "?" : "&") + QByteArray(key) + "=" + prepareForUpload(value).toLatin1();
        first = false;
        return *this;
    }

    // In strict mode a malformed encoding gives an invalid QUrl instead of a repaired one.
    QUrl url() const { return QUrl::fromEncoded(text, QUrl::StrictMode); }

private:
    QByteArray text;
    bool first = true;
};

} // namespace

// Encodes the UTF-8 bytes, leaving only letters, digits and "-._~" as they are, so the result is
// pure ASCII.
QString prepareForUpload(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString generatedFileName(const QString& email)
{
    return QStringLiteral("sv_dataset_") + email + QStringLiteral(".json");
}

QUrl showDatasetsUrl(const Settings& settings, const QString& email)
{
    return QueryBuilder(settings, "/api/showDatasets").add("datasetUserEMail", email).url();
}

QUrl registrationUrl(const Settings& settings, const datasetClass& dataset, bool update)
{
    // UPDATE names the dataset by ID and sends no file name or e-mail; ADD sends the upload file
    // name and the e-mail instead of an ID.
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
    // With exceptions off, bad JSON gives a discarded value, reported as UnreadableReply; valid
    // JSON without a usable first dataset gives nullopt.
    const nlohmann::json reply = nlohmann::json::parse(content.begin(), content.end(), nullptr, false);
    if (reply.is_discarded() || !reply.is_object())
        throw UnreadableReply("the publishing server's answer could not be read");
    try {
        // at() throws when datasets is missing, not an array or empty; the catch below turns that
        // into nullopt.
        const nlohmann::json& first = reply.at("datasets").at(0);
        if (!first.is_object())
            return std::nullopt;
        // The reader would turn true or 7.5 into a number; only a whole number names a dataset.
        if (!first.at("ID").is_number_integer())
            return std::nullopt;
        ListedDataset found;
        found.id = first.at("ID").get<int64_t>();
        // get<std::string> throws on a file name that is not a string; caught below as well.
        found.fileName = QString::fromStdString(first.at("datasetFileName").get<std::string>());
        return found;
    } catch (const nlohmann::json::exception&) {
        // Any missing or mistyped part means no dataset.
        return std::nullopt;
    }
}

} // namespace publishing

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace publishing {

// The manager is borrowed: it is neither parented nor deleted here.
HttpConnection::HttpConnection(QNetworkAccessManager* manager, QObject* parent)
    : QObject(parent)
    , manager(manager)
{
}

HttpConnection::~HttpConnection()
{
    abort();
}

// One request at a time: an earlier one is aborted first. Qt stops the transfer after timeout
// seconds without data.
void HttpConnection::send(const QUrl& url, int timeout)
{
    abort();
    timeoutSeconds = timeout;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeout * 1000);
    reply = manager->get(request);
    connect(reply, &QNetworkReply::finished, this, &HttpConnection::finished);
}

void HttpConnection::abort()
{
    if (!reply)
        return;
    QNetworkReply* dropped = reply;
    reply = nullptr;
    // Disconnecting before abort keeps the aborted reply's finished signal away from finished().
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
    // deleteLater takes effect only back in the event loop, so done can still be read below.
    done->deleteLater();

    const QVariant statusAttribute = done->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    // An HTTP status outside 200 to 299 is reported before any network error, e.g. "... HTTP
    // status 404 Not Found"; a reply with no status (0) skips this check.
    if (status != 0 && (status < 200 || status > 299)) {
        const QString reason = done->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        emit error(status,
            QStringLiteral("the publishing server answered with HTTP status %1 %2").arg(status).arg(reason).trimmed());
        return;
    }
    if (done->error() == QNetworkReply::OperationCanceledError || done->error() == QNetworkReply::TimeoutError) {
        // Only the transfer time-out cancels a request that is still ours.
        emit error(QNetworkReply::TimeoutError,
            QStringLiteral("the publishing server did not answer within %1 seconds").arg(timeoutSeconds));
        return;
    }
    if (done->error() != QNetworkReply::NoError) {
        emit error(done->error(), done->errorString());
        return;
    }
    // Reached only with no error and a 2xx status or none; the status goes out as read, 0 when the
    // reply had none.
    emit contentReceived(done->url(), status, done->readAll());
}

} // namespace publishing
