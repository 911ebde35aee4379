/*
 * Sends plain-text e-mails over SMTP with libcurl's multi interface, driven by the Qt event loop.
 * checkMailMessage and composeMail refuse control characters and build a base64 MIME message;
 * appendMessage queues such messages and sendMail starts the first. libcurl names the sockets and
 * time-outs it needs through socketCallback and timerCallback, which set up QSocketNotifiers and
 * the single-shot timer. Their activity returns to libcurl through socketActivity, and checkDone
 * hands the finished transfer to finishTransfer. finishTransfer then starts the next message,
 * retries once with AUTH PLAIN, or clears the queue and emits mailSent, serverError or error.
 */
#include "mail_socket.h"

#include "curl_support.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <algorithm>
#include <cstring>

namespace publishing {

namespace {

// Counts as control: C0 (below 0x20), DEL, C1 (0x80 to 0x9F) and the Unicode line and paragraph
// separators; any of them in a header field could start a new line or corrupt the one it is in.
bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}

// Throws MailRefused naming the field; returns quietly otherwise.
void refuseUnsafe(const QString& value, const char* what)
{
    if (hasControlCharacter(value))
        throw MailRefused(std::string("The e-mail cannot be sent: the ") + what
            + " contains a line break or another control character.");
}

// A header value in plain ASCII, or as RFC 2047 encoded words when it holds other characters.
QByteArray headerValue(const QString& value)
{
    bool ascii = std::all_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 0x80; });
    // Pure ASCII goes out unchanged, e.g. "Hello" stays "Hello".
    if (ascii)
        return value.toLatin1();
    QByteArray out;
    QByteArray chunk;
    // flush turns the pending bytes into one encoded word; each word after the first goes on a
    // folded continuation line (CRLF plus a space).
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
        // Keep surrogate pairs together so no encoded word splits a character.
        const qsizetype length = (value.at(i).isHighSurrogate() && i + 1 < value.size()) ? 2 : 1;
        const QByteArray bytes = value.mid(i, length).toUtf8();
        // At most 45 UTF-8 bytes per word: 45 bytes become 60 base64 characters, and with
        // "=?UTF-8?B?" and "?=" the word is 72 characters long.
        if (chunk.size() + bytes.size() > 45)
            flush();
        chunk += bytes;
        // Skips the low surrogate already taken together with its high surrogate.
        i += length - 1;
    }
    flush();
    return out;
}

// Turns CRLF, lone CR and lone LF all into CRLF; CRLF first becomes LF so it is not doubled, e.g.
// "a\r\nb\rc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
QByteArray crlfLines(const QString& text)
{
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    normalised.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return normalised.toUtf8();
}

// Takes the text after the last '@', e.g. "a@b@host" gives "host"; an address without '@' gives
// "localhost". Used for the Message-ID and for the SMTP URL path.
QByteArray domainOf(const QString& address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    return at >= 0 ? address.mid(at + 1).toLatin1() : QByteArray("localhost");
}

} // namespace

// Throws MailRefused at the first unsafe field. The body is not checked here; it is sent
// base64-encoded.
void checkMailMessage(const MailMessage& message)
{
    refuseUnsafe(message.from, "sender address");
    refuseUnsafe(message.to, "recipient address");
    refuseUnsafe(message.subject, "subject");
    for (const auto& header : message.headers) {
        refuseUnsafe(header.first, "header name");
        refuseUnsafe(header.second, "header value");
        // A colon or a space in a header name would end or break the name.
        if (header.first.contains(QLatin1Char(':')) || header.first.contains(QLatin1Char(' ')))
            throw MailRefused("The e-mail cannot be sent: a header name is not valid.");
    }
}

// Checks first, so composing alone refuses what appendMessage refuses. Order: fixed headers, the
// caller's extra headers, a blank line, then the body as base64 of its UTF-8 text with CRLF line
// ends.
QByteArray composeMail(const MailMessage& message, const QDateTime& now)
{
    checkMailMessage(message);
    QByteArray mail;
    const auto header = [&mail](const QByteArray& name, const QByteArray& value) {
        mail += name + ": " + value + "\r\n";
    };
    header("Date", now.toString(Qt::RFC2822Date).toLatin1());
    header("From", headerValue(message.from));
    header("To", headerValue(message.to));
    header("Subject", headerValue(message.subject));
    // The Message-ID joins a random 64-bit hex value, the send time in milliseconds and the
    // sender's domain, so two messages in the same millisecond still differ.
    header("Message-ID",
        "<" + QByteArray::number(QRandomGenerator::system()->generate64(), 16) + "."
            + QByteArray::number(now.toMSecsSinceEpoch()) + "@" + domainOf(message.from) + ">");
    header("MIME-Version", "1.0");
    header("Content-Type", "text/plain; charset=UTF-8");
    header("Content-Transfer-Encoding", "base64");
    for (const auto& extra : message.headers)
        header(extra.first.toLatin1(), headerValue(extra.second));
    mail += "\r\n";
    const QByteArray body = crlfLines(message.body).toBase64();
    // Base64 is cut into lines of 76 characters; e.g. a 200-character encoding gives lines of 76,
    // 76 and 48.
    for (qsizetype at = 0; at < body.size(); at += 76)
        mail += body.mid(at, 76) + "\r\n";
    return mail;
}

MailSocket::MailSocket(QObject* parent)
    : QObject(parent)
{
    ensureCurlInitialised();
    timer.setSingleShot(true);
    // When the timer fires, libcurl is told of a time-out (CURL_SOCKET_TIMEOUT) so it can act on
    // its own deadlines.
    connect(&timer, &QTimer::timeout, this, [this] { socketActivity(CURL_SOCKET_TIMEOUT, 0); });
}

MailSocket::~MailSocket()
{
    // close() also frees the multi handle and all socket notifiers.
    close();
}

void MailSocket::appendMessage(const MailMessage& message)
{
    // Composing here throws MailRefused on unsafe fields, so only checked messages are queued; the
    // sender and recipient are kept as UTF-8 for the SMTP envelope.
    const QByteArray content = composeMail(message);
    queue.append({ message.from.toUtf8(), message.to.toUtf8(), content });
}

void MailSocket::sendMail()
{
    // A running transfer is dropped and sending restarts at the first queued message, which is
    // still queued because only success removes it.
    if (current)
        abortTransfer();
    startNext();
}

void MailSocket::close()
{
    abortTransfer();
    // Resets the login fallback so the next send tries AUTH LOGIN first.
    usePlainLogin = false;
    queue.clear();
    if (multi) {
        // Also ends the connection libcurl keeps for reuse.
        curl_multi_cleanup(multi);
        multi = nullptr;
    }
    // dropWatch erases each entry it is given, so this loop ends with no watches.
    while (!watches.empty())
        dropWatch(watches.begin()->first);
}

// Starts the first queued message on a new easy handle. The multi handle is made on first use,
// with the socket and timer callbacks that tie libcurl to Qt. The message stays queued until
// finishTransfer sees success.
void MailSocket::startNext()
{
    if (queue.isEmpty())
        return;
    if (!multi) {
        multi = curl_multi_init();
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &MailSocket::socketCallback);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &MailSocket::timerCallback);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    }
    const Queued next = queue.first();
    // payload and payloadSent feed readData; lastServerLine and errorBuffer are reset so a report
    // covers only this attempt.
    payload = next.content;
    payloadSent = 0;
    lastServerLine.clear();
    errorBuffer[0] = '\0';
    // The password is kept in passwordBytes for the transfer, so abortTransfer can overwrite it
    // with zeros.
    passwordBytes = password.toStdString();

    current = curl_easy_init();
    const std::string url = "smtp://" + address.toStdString() + ":" + std::to_string(port) + "/"
        + domainOf(next.sender).toStdString();
    curl_easy_setopt(current, CURLOPT_URL, url.c_str());
    // secure demands TLS (CURLUSESSL_ALL); otherwise TLS is used only when the server offers it.
    curl_easy_setopt(current, CURLOPT_USE_SSL, static_cast<long>(secure ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curl_easy_setopt(current, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(current, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(current, CURLOPT_CAINFO, caFile.toStdString().c_str());
    curl_easy_setopt(current, CURLOPT_USERNAME, username.toStdString().c_str());
    curl_easy_setopt(current, CURLOPT_PASSWORD, passwordBytes.c_str());
    // AUTH LOGIN when the server offers it; a second attempt uses AUTH PLAIN (libcurl alone prefers PLAIN).
    curl_easy_setopt(current, CURLOPT_LOGIN_OPTIONS, usePlainLogin ? "AUTH=PLAIN" : "AUTH=LOGIN");
    curl_easy_setopt(current, CURLOPT_MAIL_FROM, next.sender.constData());
    // recipientList must stay alive through the transfer; abortTransfer frees it.
    recipientList = curl_slist_append(nullptr, next.recipient.constData());
    curl_easy_setopt(current, CURLOPT_MAIL_RCPT, recipientList);
    curl_easy_setopt(current, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(current, CURLOPT_READFUNCTION, &MailSocket::readData);
    curl_easy_setopt(current, CURLOPT_READDATA, this);
    curl_easy_setopt(current, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(payload.size()));
    // Verbose output only to learn the server's replies; what we send (the login) is never kept.
    curl_easy_setopt(current, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(current, CURLOPT_DEBUGFUNCTION, &MailSocket::collectDebug);
    curl_easy_setopt(current, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(current, CURLOPT_ERRORBUFFER, errorBuffer);
    // One limit bounds both the connection set-up and the whole transfer.
    curl_easy_setopt(current, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeoutSeconds));
    curl_easy_setopt(current, CURLOPT_TIMEOUT, static_cast<long>(timeoutSeconds));
    // Stops libcurl from using signals for its time-outs.
    curl_easy_setopt(current, CURLOPT_NOSIGNAL, 1L);
    curl_multi_add_handle(multi, current);
}

void MailSocket::abortTransfer()
{
    // Stopping the timer first keeps a pending time-out from reaching a handle that is about to
    // go. Each later step checks first, so this can be called when nothing is running.
    timer.stop();
    if (current) {
        curl_multi_remove_handle(multi, current);
        curl_easy_cleanup(current);
        current = nullptr;
    }
    if (recipientList) {
        curl_slist_free_all(recipientList);
        recipientList = nullptr;
    }
    // Zeroes the bytes before clearing, so the string's buffer no longer holds the password.
    std::fill(passwordBytes.begin(), passwordBytes.end(), '\0');
    passwordBytes.clear();
}

// Both socket readiness and the timer come here: the event goes to libcurl, then a finished
// transfer is looked for. Ignored once close() has freed the multi handle.
void MailSocket::socketActivity(curl_socket_t socket, int flags)
{
    if (!multi)
        return;
    int running = 0;
    curl_multi_socket_action(multi, socket, flags, &running);
    checkDone();
}

void MailSocket::checkDone()
{
    int left = 0;
    // Stops at the current transfer's result, because finishTransfer may start a new transfer or
    // emit signals.
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && current && message->easy_handle == current) {
            finishTransfer(static_cast<int>(message->data.result));
            return;
        }
    }
}

void MailSocket::finishTransfer(int result)
{
    // The response code, message and last server line are read before abortTransfer destroys the
    // easy handle.
    long responseCode = 0;
    curl_easy_getinfo(current, CURLINFO_RESPONSE_CODE, &responseCode);
    // libcurl's own error text when it wrote one, else the generic text for the result code.
    const QString curlMessage = errorBuffer[0] ? QString::fromUtf8(errorBuffer)
                                               : QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(result)));
    const QString serverLine = lastServerLine;
    abortTransfer();

    // Refused before any login was sent: the server offers no AUTH LOGIN, so try AUTH PLAIN once.
    if (result == CURLE_LOGIN_DENIED && responseCode < 400 && !usePlainLogin) {
        usePlainLogin = true;
        startNext();
        return;
    }
    // Any other outcome resets the fallback, so the next message tries AUTH LOGIN first.
    usePlainLogin = false;

    QPointer<MailSocket> alive(this);
    if (result == CURLE_OK) {
        // Success removes the message and starts the next one at once; mailSent is emitted only
        // once the queue is empty.
        queue.removeFirst();
        if (!queue.isEmpty()) {
            startNext();
            return;
        }
        emit mailSent();
        return;
    }
    // A failed attempt leaves nothing queued: the next attempt builds a new message with a new code.
    queue.clear();
    // A TLS failure gives serverError(-1); a reply code of 400 or more gives serverError with the
    // server's text; anything else gives error with libcurl's code and message.
    if (result == CURLE_USE_SSL_FAILED) {
        emit serverError(-1, QStringLiteral("A secure connection could not be established."));
    } else if (responseCode >= 400) {
        QString text = serverLine;
        if (text.startsWith(QString::number(responseCode)))
            text = text.mid(4).trimmed();
        emit serverError(responseCode, text.isEmpty() ? curlMessage : text);
    } else {
        emit error(result, curlMessage);
    }
    (void)alive;
}

// Disables the socket's notifiers, schedules their deletion and forgets the socket; unknown
// sockets are ignored.
void MailSocket::dropWatch(curl_socket_t socket)
{
    auto found = watches.find(socket);
    if (found == watches.end())
        return;
    for (QSocketNotifier* notifier : { found->second.read, found->second.write }) {
        if (notifier) {
            // The notifier may be the one whose signal is running now.
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    watches.erase(found);
}

// libcurl says which events to watch on a socket. Each socket gets at most one read and one write
// notifier, made on first need and enabled or disabled to match what; CURL_POLL_REMOVE drops both.
int MailSocket::socketCallback(CURL*, curl_socket_t socket, int what, void* self, void*)
{
    auto* client = static_cast<MailSocket*>(self);
    if (what == CURL_POLL_REMOVE) {
        client->dropWatch(socket);
        return 0;
    }
    Watch& watch = client->watches[socket];
    const auto ensure = [client, socket](QSocketNotifier*& notifier, QSocketNotifier::Type type, int flag) {
        if (!notifier) {
            notifier = new QSocketNotifier(static_cast<qintptr>(socket), type, client);
            // Activation hands the socket and the matching CURL_CSELECT flag to socketActivity.
            QObject::connect(notifier, &QSocketNotifier::activated, client,
                [client, socket, flag] { client->socketActivity(socket, flag); });
        }
        return notifier;
    };
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead)
        ensure(watch.read, QSocketNotifier::Read, CURL_CSELECT_IN)->setEnabled(true);
    else if (watch.read)
        watch.read->setEnabled(false);
    if (wantWrite)
        ensure(watch.write, QSocketNotifier::Write, CURL_CSELECT_OUT)->setEnabled(true);
    else if (watch.write)
        watch.write->setEnabled(false);
    return 0;
}

// libcurl asks for one time-out at a time: a negative value cancels it and 0 fires on the next
// event-loop pass. Values are capped at one day (86,400,000 ms), which still fits in an int.
int MailSocket::timerCallback(CURLM*, long timeoutMs, void* self)
{
    auto* client = static_cast<MailSocket*>(self);
    if (timeoutMs < 0)
        client->timer.stop();
    else
        client->timer.start(static_cast<int>(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

// Copies the next part of the payload and advances payloadSent; once all is sent it returns 0,
// which ends the upload. E.g. 10,000 bytes into a 16,384-byte buffer go in one call, and the next
// call returns 0.
size_t MailSocket::readData(char* buffer, size_t size, size_t count, void* self)
{
    auto* client = static_cast<MailSocket*>(self);
    const size_t chunk = std::min(size * count, static_cast<size_t>(client->payload.size() - client->payloadSent));
    std::memcpy(buffer, client->payload.constData() + client->payloadSent, chunk);
    client->payloadSent += static_cast<qsizetype>(chunk);
    return chunk;
}

int MailSocket::collectDebug(CURL*, curl_infotype type, char* text, size_t length, void* self)
{
    // Only the server's replies are kept, and only the last one: enough to report its error.
    if (type != CURLINFO_HEADER_IN)
        return 0;
    // Trimming removes the CRLF; for a multi-line reply only its last line remains.
    const QString line = QString::fromUtf8(text, static_cast<qsizetype>(length)).trimmed();
    if (!line.isEmpty())
        static_cast<MailSocket*>(self)->lastServerLine = line;
    return 0;
}

} // namespace publishing
