// The publishing server's HTTP connection: one request at a time, bounded in time, a change sent at most
// once.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <cstdint>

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
