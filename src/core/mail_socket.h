// The SMTP client of the publishing dialog: libcurl's multi interface driven by the Qt event loop
// (socket notifiers and a timer), so a mail goes out without blocking and without a thread.
#pragma once

#include "core/curl_support.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <cstdint>
#include <curl/curl.h>
#include <stdexcept>
#include <string>

namespace publishing {

struct MailMessage {
    QString from;
    QString to;
    QString subject;
    QString body; // plain text; any line break goes out as CRLF
    QList<QPair<QString, QString>> headers;
};

// A message the client refuses to send: an address that cannot be one, or a line break or control
// character in a header.
class MailRefused : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Throws MailRefused when an address is not usable as one or a header holds a control character.
void checkMailMessage(const MailMessage& message);
// The message as it goes on the wire: headers, a blank line, the body (base64, UTF-8); CRLF line ends.
QByteArray composeMail(const MailMessage& message, const QDateTime& now = QDateTime::currentDateTime());

class MailSocket : public QObject {
    Q_OBJECT
public:
    explicit MailSocket(QObject* parent = nullptr);
    ~MailSocket() override;

    // Connection settings.
    QString address;
    int port = 587;
    bool secure = true; // STARTTLS required, certificate and host name verified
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
    bool busy() const { return transfer.running(); }

signals:
    void mailSent();
    // The server refused a command: the code and text of its refusal (-1 when it offers no STARTTLS).
    void serverError(int64_t code, const QString& message);
    // The connection failed: libcurl's error number and message.
    void error(int64_t number, const QString& message);

private:
    void startNext();
    void finishTransfer(int result);
    void releaseHandle();

    static int collectDebug(CURL* handle, curl_infotype type, char* text, size_t length, void* self);

    struct Queued {
        QByteArray sender;
        QByteArray recipient;
        QByteArray content;
    };

    CurlTransfer transfer;
    CURL* current = nullptr;
    curl_slist* recipientList = nullptr;
    QList<Queued> queue;
    MemoryUpload payload;
    // The server's last refusal (a reply of 400 or more), its lines joined; kept apart from later
    // replies such as the one to QUIT.
    int refusalCode = 0;
    QString refusalText;
    bool refusalContinues = false;
    bool usePlainLogin = false;
    std::string passwordBytes;
    char errorBuffer[CURL_ERROR_SIZE] {};
};

} // namespace publishing
