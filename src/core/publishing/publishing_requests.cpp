#include "publishing_requests.h"

#include "core/session/platform.h"

#include <rapidjson/document.h>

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
        // The value is percent-encoded, so it is all ASCII and toLatin1 loses nothing; the key
        // goes in as given. For example, add("a", "x y") then add("b", "z") appends
        // "?a=x%20y&b=z".
        text += (first ? "?" : "&") + QByteArray(key) + "=" + prepareForUpload(value).toLatin1();
        first = false;
        return *this;
    }

    // With StrictMode, malformed text gives an invalid QUrl instead of one Qt has corrected.
    QUrl url() const { return QUrl::fromEncoded(text, QUrl::StrictMode); }

private:
    QByteArray text;
    bool first = true;
};

} // namespace

QString prepareForUpload(const QString& text)
{
    // toPercentEncoding encodes the UTF-8 bytes, so "é" becomes "%C3%A9"; the output is ASCII, so
    // fromLatin1 keeps it exactly.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString generatedFileName(const QString& email)
{
    // No check is made here; fitsPublishFileName tells whether the result is usable.
    return publishFilePrefix + email + publishFileSuffix;
}

bool fitsPublishFileName(const QString& email)
{
    return platform::isPlainFileName(generatedFileName(email));
}

bool isPublishFileName(const QString& name)
{
    // The prefix is 11 characters and the suffix 5, so the name must be longer than 16:
    // "sv_dataset_.json" alone, with no address between them, is refused.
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
    // An update names the dataset by its ID and sends no file name or e-mail; an addition sends
    // both and no ID.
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
    // IsInt64 is false for true or 7.5, so only a whole number in range counts as an ID.
    if (id == first.MemberEnd() || !id->value.IsInt64() || fileName == first.MemberEnd() || !fileName->value.IsString())
        return std::nullopt;
    ListedDataset found;
    found.id = id->value.GetInt64();
    // The explicit length keeps any embedded NUL instead of cutting the name there.
    found.fileName = QString::fromUtf8(fileName->value.GetString(), fileName->value.GetStringLength());
    return found;
}

} // namespace publishing
