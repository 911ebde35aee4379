// The publishing server's HTTP connection: one request at a time, bounded in time, a change sent at most
// once. libcurl (curl_job.h) on a thread of its own, as the mail and the upload run on theirs; its
// events come back through the event loop.
#pragma once

#include "core/publishing/curl_job.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <cstdint>
#include <memory>

namespace publishing {

class HttpJob;

// One HTTP GET at a time, bounded in total time, on a connection of its own that nothing reuses, so
// libcurl never sends it again. A reply whose status is not 2xx (a redirect included, which is never
// followed) is an error, never content.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    // What the request is. A query (the dataset list) only asks: its body is read, up to a size no list
    // comes near (larger is an error). A change (the registration) alters the server's catalogue: it is
    // answered by its status alone, whose body nobody reads.
    enum class Request { Query, Change };

    explicit HttpConnection(QObject* parent = nullptr);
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
    // oversized or unreadable reply), whose message says it all.
    void error(int64_t number, const QString& message);

private:
    void transferDone();
    void timedOut();
    void fail(const QString& message);
    // Reports a refusal status and true, or false for a 2xx status.
    bool refused(int status, const QString& reason);

    BackgroundTransfer transfer;
    std::shared_ptr<HttpJob> job;
    QUrl requestUrl;
    QTimer deadline;
    int timeoutSeconds = 60;
    bool mayHaveArrived = false;
};

} // namespace publishing
