#include "mail_socket.h"

#include "core/curl_support.h"

#include "core/platform.h"

#include <QRandomGenerator>
#include <algorithm>

namespace publishing {

namespace {

// A control character of any kind in a header: beyond the C0 ones and DEL, the C1 controls (NEL among
// them) and the Unicode line and paragraph separators, which a mail program may read as line ends.
bool isUnsafeInHeader(const QString& text)
{
    if (platform::hasControlCharacters(text))
        return true;
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029;
    });
}

void refuseUnsafe(const QString& value, const char* what)
{
    if (isUnsafeInHeader(value))
        throw MailRefused(std::string("The e-mail cannot be sent: the ") + what
            + " contains a line break or another control character.");
}

// A header value in plain ASCII, or as RFC 2047 encoded words when it holds other characters.
QByteArray headerValue(const QString& value)
{
    bool ascii = std::all_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return value.toLatin1();
    QByteArray out;
    QByteArray chunk;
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
        if (chunk.size() + bytes.size() > 45)
            flush();
        chunk += bytes;
        i += length - 1;
    }
    flush();
    return out;
}

QByteArray crlfLines(const QString& text)
{
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    normalised.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return normalised.toUtf8();
}

QByteArray domainOf(const QString& address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    return at >= 0 ? address.mid(at + 1).toLatin1() : QByteArray("localhost");
}

void refuseUnusableAddress(const QString& address, const char* what)
{
    // A blank, "<" or ">" would end the address inside the mail command and pass the rest on as
    // parameters; the address also goes into a header, so the header's rule holds for it too.
    if (!platform::isUsableMailAddress(address) || isUnsafeInHeader(address))
        throw MailRefused(std::string("The e-mail cannot be sent: the ") + what + " is not a usable e-mail address");
}

} // namespace

void checkMailMessage(const MailMessage& message)
{
    refuseUnusableAddress(message.from, "sender address");
    refuseUnusableAddress(message.to, "recipient address");
    refuseUnsafe(message.subject, "subject");
    for (const auto& header : message.headers) {
        refuseUnsafe(header.first, "header name");
        refuseUnsafe(header.second, "header value");
        if (header.first.contains(QLatin1Char(':')) || header.first.contains(QLatin1Char(' ')))
            throw MailRefused("The e-mail cannot be sent: a header name is not valid.");
    }
}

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
    for (qsizetype at = 0; at < body.size(); at += 76)
        mail += body.mid(at, 76) + "\r\n";
    return mail;
}

MailSocket::MailSocket(QObject* parent)
    : QObject(parent)
{
    connect(&transfer, &CurlTransfer::finished, this, &MailSocket::finishTransfer);
}

MailSocket::~MailSocket()
{
    close();
}

void MailSocket::appendMessage(const MailMessage& message)
{
    const QByteArray content = composeMail(message);
    queue.append({ message.from.toUtf8(), message.to.toUtf8(), content });
}

void MailSocket::sendMail()
{
    if (transfer.running()) {
        transfer.stop();
        releaseHandle();
    }
    startNext();
}

void MailSocket::close()
{
    transfer.stop();
    releaseHandle();
    usePlainLogin = false;
    queue.clear();
}

void MailSocket::startNext()
{
    if (queue.isEmpty())
        return;
    const Queued next = queue.first();
    payload.reset(next.content.toStdString());
    refusalCode = 0;
    refusalText.clear();
    refusalContinues = false;
    errorBuffer[0] = '\0';
    passwordBytes = password.toStdString();

    current = curl_easy_init();
    const std::string url = "smtp://" + address.toStdString() + ":" + std::to_string(port) + "/"
        + domainOf(next.sender).toStdString();
    curl_easy_setopt(current, CURLOPT_URL, url.c_str());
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
    recipientList = curl_slist_append(nullptr, next.recipient.constData());
    curl_easy_setopt(current, CURLOPT_MAIL_RCPT, recipientList);
    curl_easy_setopt(current, CURLOPT_UPLOAD, 1L);
    payload.attachTo(current);
    // Verbose output only to learn the server's replies; what we send (the login) is never kept.
    curl_easy_setopt(current, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(current, CURLOPT_DEBUGFUNCTION, &MailSocket::collectDebug);
    curl_easy_setopt(current, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(current, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(current, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeoutSeconds));
    curl_easy_setopt(current, CURLOPT_TIMEOUT, static_cast<long>(timeoutSeconds));
    transfer.start(current);
}

void MailSocket::releaseHandle()
{
    if (current) {
        curl_easy_cleanup(current);
        current = nullptr;
    }
    if (recipientList) {
        curl_slist_free_all(recipientList);
        recipientList = nullptr;
    }
    std::fill(passwordBytes.begin(), passwordBytes.end(), '\0');
    passwordBytes.clear();
}

void MailSocket::finishTransfer(int result)
{
    long responseCode = 0;
    curl_easy_getinfo(current, CURLINFO_RESPONSE_CODE, &responseCode);
    const QString curlMessage = errorBuffer[0] ? QString::fromUtf8(errorBuffer)
                                               : QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(result)));
    releaseHandle();

    // Refused before any login was sent: the server offers no AUTH LOGIN, so try AUTH PLAIN once.
    if (result == CURLE_LOGIN_DENIED && responseCode < 400 && !usePlainLogin) {
        usePlainLogin = true;
        startNext();
        return;
    }
    usePlainLogin = false;

    if (result == CURLE_OK) {
        queue.removeFirst();
        if (!queue.isEmpty()) {
            startNext();
            return;
        }
        emit mailSent();
        return;
    }
    // A failed attempt leaves nothing queued and no connection: the next attempt starts afresh with a
    // new message and a new code.
    queue.clear();
    transfer.stop();
    if (result == CURLE_USE_SSL_FAILED)
        emit serverError(-1, QStringLiteral("A secure connection could not be established."));
    else if (refusalCode >= 400)
        emit serverError(refusalCode, refusalText.isEmpty() ? curlMessage : refusalText);
    else if (responseCode >= 400)
        emit serverError(responseCode, curlMessage);
    else
        emit error(result, curlMessage);
}

int MailSocket::collectDebug(CURL*, curl_infotype type, char* text, size_t length, void* self)
{
    // Only the server's replies are looked at, and only its refusals are kept: enough to report one.
    if (type != CURLINFO_HEADER_IN)
        return 0;
    auto* client = static_cast<MailSocket*>(self);
    const QString line = QString::fromUtf8(text, static_cast<qsizetype>(length)).trimmed();
    // A reply line: three digits, then " " on its last line or "-" on the ones before.
    const int code = line.left(3).toInt();
    if (line.size() < 3 || code < 100 || (line.size() > 3 && line.at(3) != u' ' && line.at(3) != u'-'))
        return 0;
    const bool continues = line.size() > 3 && line.at(3) == u'-';
    if (code >= 400) {
        // A refusal ends this mail. libcurl would next send QUIT and wait on this thread for the
        // answer, as long as the server likes; with the connection shut that fails at once.
        if (!continues)
            client->transfer.dropConnections();
        const QString part = line.mid(4).trimmed();
        if (client->refusalContinues && client->refusalCode == code) {
            client->refusalText += QLatin1Char(' ') + part;
        } else {
            client->refusalCode = code;
            client->refusalText = part;
        }
    }
    client->refusalContinues = code >= 400 && continues;
    return 0;
}

} // namespace publishing
