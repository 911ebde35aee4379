#include "http_connection.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTcpSocket>
#include <algorithm>

namespace publishing {

namespace {
// A dataset list is a few hundred bytes; nothing the program asks for comes near this.
constexpr qint64 maxReplyBytes = qint64 { 64 } * 1024;

QString replyTooLarge()
{
    return QStringLiteral("the publishing server's answer is larger than %1 bytes").arg(maxReplyBytes);
}

int statusOf(const QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

// The request as it goes on the wire: the path and query exactly as the URL holds them encoded, the
// host the URL names, and the connection closed after the answer, so that nothing is sent on it again.
QByteArray changeRequest(const QUrl& url)
{
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1 && url.port() != 80)
        host += ':' + QByteArray::number(url.port());
    return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
}
} // namespace

HttpConnection::HttpConnection(QNetworkAccessManager* manager, QObject* parent)
    : QObject(parent)
    , manager(manager)
{
    deadline.setSingleShot(true);
    // A coarse timer may fire up to 5% early: the time-out would cut a server off before its time.
    deadline.setTimerType(Qt::PreciseTimer);
    connect(&deadline, &QTimer::timeout, this, &HttpConnection::timedOut);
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
    // Qt's own transfer time-out counts only silence: a server sending a byte now and then would
    // keep the request going for ever. This one counts from sending to the last byte.
    deadline.start(std::max(1, timeout) * 1000);
    if (kind == Request::Change) {
        sendOnce(url);
        return;
    }
    reply = manager->get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::finished, this, &HttpConnection::finished);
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

void HttpConnection::releaseSocket()
{
    deadline.stop();
    if (QTcpSocket* taken = socket) {
        socket = nullptr;
        taken->disconnect(this);
        // Dropped, not closed politely: nothing more is sent or waited for.
        taken->abort();
        taken->deleteLater();
    }
    answer.clear();
}

void HttpConnection::abort()
{
    if (QNetworkReply* dropped = release())
        dropped->abort();
    releaseSocket();
}

void HttpConnection::fail(const QString& message)
{
    abort();
    emit error(0, message);
}

void HttpConnection::timedOut()
{
    fail(timeoutSeconds == 1
            ? QStringLiteral("the publishing server did not answer within 1 second")
            : QStringLiteral("the publishing server did not answer within %1 seconds").arg(timeoutSeconds));
}

bool HttpConnection::refused(int status, const QString& reason)
{
    if (status == 0 || (status >= 200 && status <= 299))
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

void HttpConnection::finished()
{
    QNetworkReply* done = release();
    if (!done)
        return;
    const int status = statusOf(done);
    if (refused(status, done->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()))
        return;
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

void HttpConnection::sendOnce(const QUrl& url)
{
    changeUrl = url;
    socket = new QTcpSocket(this);
    connect(socket, &QTcpSocket::connected, this, [this] {
        // From here on the server may get the request, however the connection ends.
        mayHaveArrived = true;
        socket->write(changeRequest(changeUrl));
    });
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::changeAnswerArriving);
    connect(socket, &QTcpSocket::errorOccurred, this, &HttpConnection::changeConnectionFailed);
    socket->connectToHost(url.host(), static_cast<quint16>(url.port(80)));
}

void HttpConnection::changeAnswerArriving()
{
    answer += socket->readAll();
    if (!answerChange(false) && answer.size() > maxReplyBytes)
        fail(replyTooLarge());
}

void HttpConnection::changeConnectionFailed()
{
    if (!socket)
        return;
    // What arrived before the end may still hold the answer.
    answer += socket->readAll();
    if (answerChange(true))
        return;
    const bool closed = socket->error() == QAbstractSocket::RemoteHostClosedError;
    const QString cause = socket->errorString();
    if (!mayHaveArrived)
        fail(cause);
    else if (closed)
        fail(QStringLiteral("the publishing server closed the connection before it answered"));
    else
        fail(QStringLiteral("the connection to the publishing server failed (%1)").arg(cause));
}

bool HttpConnection::answerChange(bool connectionEnded)
{
    static const QRegularExpression statusLine(QStringLiteral("^HTTP/[0-9]\\.[0-9] ([0-9]{3})(?: ([^\\r\\n]*))?\\r?$"));
    for (;;) {
        qsizetype lineEnd = answer.indexOf('\n');
        if (lineEnd < 0) {
            // A status line the server ended with the connection instead of a line break.
            if (!connectionEnded || answer.isEmpty())
                return false;
            lineEnd = answer.size();
        }
        const QRegularExpressionMatch match = statusLine.match(QString::fromLatin1(answer.left(lineEnd)));
        if (!match.hasMatch()) {
            fail(QStringLiteral("the publishing server's answer could not be read"));
            return true;
        }
        const int status = match.captured(1).toInt();
        if (status >= 100 && status <= 199) {
            // An interim answer: the real one follows its header block.
            qsizetype blockEnd = answer.indexOf("\r\n\r\n");
            const qsizetype bareEnd = answer.indexOf("\n\n");
            if (blockEnd < 0 || (bareEnd >= 0 && bareEnd < blockEnd))
                blockEnd = bareEnd < 0 ? -1 : bareEnd + 2;
            else
                blockEnd += 4;
            if (blockEnd < 0)
                return false;
            answer.remove(0, blockEnd);
            continue;
        }
        const QUrl url = changeUrl;
        const QString reason = match.captured(2);
        releaseSocket();
        if (!refused(status, reason))
            emit contentReceived(url, status, QByteArray());
        return true;
    }
}

} // namespace publishing
