// What the program asks the publishing server and how it reads the answer: the dataset-list and
// registration requests, the publish file's name on the server, and the list reply. http_connection.h
// sends them.
#pragma once

#include "core/session/records.h"
#include "core/publishing/publishing_settings.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace publishing {

// A text percent-encoded as one URL component (UTF-8; letters, digits and "-._~" stay).
QString prepareForUpload(const QString& text);

// The remote name of a new publish file: "sv_dataset_" + the e-mail as typed + ".json".
QString generatedFileName(const QString& email);

// True when the e-mail, as typed, makes a generatedFileName that is a plain file name (no "/", "\" or
// control character): the one test of an address for the publish file's name.
bool fitsPublishFileName(const QString& email);

// True when a name from the server is one generatedFileName makes for some address, as it arrives on
// the server: "sv_dataset_", an address, ".json", all of it a plain file name. Any other file of the
// upload folder is not the program's to overwrite.
bool isPublishFileName(const QString& name);

// GET /api/showDatasets?datasetUserEMail=<e-mail>
QUrl showDatasetsUrl(const Settings& settings, const QString& email);
// GET /api/publishDataset?type=ADD&... or type=UPDATE&ID=...; every value percent-encoded.
QUrl registrationUrl(const Settings& settings, const datasetClass& dataset, bool update);

struct ListedDataset {
    int64_t id = 0;
    QString fileName;
};

// The reply's body is not a JSON object.
class UnreadableReply : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The first dataset of the list reply, when it has both an integer "ID" and a text "datasetFileName".
// Throws UnreadableReply when the body is not a JSON object.
std::optional<ListedDataset> readFirstDataset(const QByteArray& content);

} // namespace publishing
