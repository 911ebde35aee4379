// The publishing server's HTTP interface: the dataset-list and registration requests and the list reply.
#pragma once

#include "core/app_module.h"
#include "core/publishing_settings.h"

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

#include <QObject>
#include <QPointer>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;
class QTcpSocket;

namespace publishing {

// One HTTP GET at a time, bounded in total time; a reply whose status is not 2xx is an error, never
// content.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    // What the request is. A query (the dataset list) only asks: its body is read, up to a size no list
    // comes near (larger is an error), and Qt's network layer may send it again when a connection closes
    // before the answer. A change (the registration) alters the server's catalogue, so it goes out at
    // most once: spoken on a connection of its own that closes after it, never resent, and answered by
    // its status alone, whose body nobody reads.
    enum class Request { Query, Change };

    explicit HttpConnection(QNetworkAccessManager* manager, QObject* parent = nullptr);
    ~HttpConnection() override;

    // Sends the request; from sending it to the reply's last byte (for a change, to its status) it may
    // take `timeoutSeconds` in all.
    void send(const QUrl& url, int timeoutSeconds, Request kind = Request::Query);
    // Drops the request under way; no event follows.
    void abort();

    // After error(): whether the request may have reached the server, which then may have acted on it.
    // False when no byte of it left, or when the server refused it with a status.
    bool requestMayHaveArrived() const { return mayHaveArrived; }

signals:
    void contentReceived(const QUrl& url, int status, const QByteArray& content);
    // `number` is the HTTP status of a refusal; 0 for a failure without one (time-out, network,
    // oversized reply), whose message says it all.
    void error(int64_t number, const QString& message);

private:
    void finished();
    void timedOut();
    // Reports a refusal status and true, or false for a 2xx (or no) status.
    bool refused(int status, const QString& reason);
    // Takes the reply under way out of service; it is deleted later.
    QNetworkReply* release();

    // The change's own connection.
    void sendOnce(const QUrl& url);
    void changeAnswerArriving();
    void changeConnectionFailed();
    // Reports the change's status line (skipping interim 1xx answers); false while it is incomplete.
    bool answerChange(bool connectionEnded);
    void releaseSocket();
    void fail(const QString& message);

    QNetworkAccessManager* manager;
    QPointer<QNetworkReply> reply;
    QPointer<QTcpSocket> socket;
    QUrl changeUrl;
    QByteArray answer;
    QTimer deadline;
    int timeoutSeconds = 60;
    bool mayHaveArrived = false;
};

} // namespace publishing
