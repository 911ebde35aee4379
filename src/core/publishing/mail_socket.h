// The SMTP client of the publishing dialog: libcurl on a thread of its own (curl_job.h), so that no
// step of the mail waits on the window's thread; its events come back through the event loop.
#pragma once

#include "core/publishing/curl_job.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace publishing {

class MailJob;

struct MailMessage {
    QString from;
    QString to;
    QString subject;
    QString body; // plain text; any line break goes out as CRLF
    QList<QPair<QString, QString>> headers;
};

// A message the client refuses to send: an address that cannot be one, one that the mail cannot carry
// (letters beyond ASCII before the "@"), or a line break or control character in a header.
class MailRefused : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Throws MailRefused when an address is not usable as one or a header holds a control character.
void checkMailMessage(const MailMessage& message);
// An address as the mail carries it, in the envelope and in the headers: the domain in its ASCII form
// (an international domain name as "xn--" labels). Throws MailRefused when the address is not usable,
// or when its part before the "@" holds anything beyond ASCII: the mail standard allows that only
// with SMTPUTF8, which this client does not speak.
QString mailAddress(const QString& address, const char* what = "recipient address");
// The message as it goes on the wire: headers, a blank line, the body (base64, UTF-8); CRLF line ends.
QByteArray composeMail(const MailMessage& message, const QDateTime& now = QDateTime::currentDateTime());

class MailSocket : public QObject {
    Q_OBJECT
public:
    explicit MailSocket(QObject* parent = nullptr);
    ~MailSocket() override;

    // Connection settings. The mail always goes over STARTTLS, with the certificate and host name verified.
    QString address;
    int port = 587;
    QString username;
    QString password;
    QString caFile; // empty: the system's authorities
    int timeoutSeconds = 60;

    // Appends a message to the queue (checked first: MailRefused when unsafe).
    void appendMessage(const MailMessage& message);
    // Sends every queued message, one after the other, and returns at once.
    void sendMail();
    // Ends the connection at once, whatever the server does, and drops what is queued; no event follows.
    void close();

signals:
    void mailSent();
    // The server refused a command, STARTTLS included: the code and text of its refusal (-1 when it
    // offers no STARTTLS).
    void serverError(int64_t code, const QString& message);
    // The connection failed: libcurl's error number and message.
    void error(int64_t number, const QString& message);

private:
    void startNext();
    void finishTransfer();
    void timedOut();
    // Ends the attempt under way, if any, and forgets the queue; reports nothing.
    void drop();

    struct Queued {
        QByteArray sender;
        QByteArray recipient;
        QByteArray content;
    };

    BackgroundTransfer transfer;
    std::shared_ptr<MailJob> current;
    // The whole mail, from connecting to the server's last answer, within timeoutSeconds.
    QTimer deadline;
    QList<Queued> queue;
    bool usePlainLogin = false;
};

} // namespace publishing
