#include "mail_socket.h"

#include "core/publishing/curl_job.h"

#include "core/session/platform.h"

#include <QRandomGenerator>
#include <QUrl>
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

bool isAscii(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// A header value in plain ASCII, or as RFC 2047 encoded words when it holds other characters.
QByteArray headerValue(const QString& value)
{
    if (isAscii(value))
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

QString mailAddress(const QString& address, const char* what)
{
    refuseUnusableAddress(address, what);
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    const QString local = address.left(at);
    const QString domain = address.mid(at + 1);
    if (!isAscii(local))
        throw MailRefused(std::string("The e-mail cannot be sent: the ") + what
            + " has letters other than A to Z before the \"@\" (such as accented letters), which this program "
              "cannot send mail to");
    if (isAscii(domain))
        return address;
    const QByteArray ace = QUrl::toAce(domain);
    if (ace.isEmpty() || !isAscii(QString::fromLatin1(ace)))
        throw MailRefused(std::string("The e-mail cannot be sent: the ") + what + " is not a usable e-mail address");
    return local + QLatin1Char('@') + QString::fromLatin1(ace);
}

void checkMailMessage(const MailMessage& message)
{
    mailAddress(message.from, "sender address");
    mailAddress(message.to, "recipient address");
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
    const QByteArray from = mailAddress(message.from, "sender address").toLatin1();
    QByteArray mail;
    const auto header = [&mail](const QByteArray& name, const QByteArray& value) {
        mail += name + ": " + value + "\r\n";
    };
    header("Date", now.toString(Qt::RFC2822Date).toLatin1());
    header("From", from);
    header("To", mailAddress(message.to, "recipient address").toLatin1());
    header("Subject", headerValue(message.subject));
    header("Message-ID",
        "<" + QByteArray::number(QRandomGenerator::system()->generate64(), 16) + "."
            + QByteArray::number(now.toMSecsSinceEpoch()) + "@" + domainOf(QString::fromLatin1(from)) + ">");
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

// One attempt at one mail, with what its transfer's thread notes for the report.
class MailJob : public CurlJob {
public:
    MemoryUpload payload;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipients { nullptr, &curl_slist_free_all };
    char errorBuffer[CURL_ERROR_SIZE] {};
    // The server's last refusal (a reply of 400 or more), its lines joined; kept apart from later
    // replies such as the one to QUIT.
    int refusalCode = 0;
    QString refusalText;
    bool refusalContinues = false;
    long responseCode = 0;

    static int collectDebug(CURL* handle, curl_infotype type, char* text, size_t length, void* self);

protected:
    void ended(CURLcode) override { curl_easy_getinfo(handle(), CURLINFO_RESPONSE_CODE, &responseCode); }
};

int MailJob::collectDebug(CURL*, curl_infotype type, char* text, size_t length, void* self)
{
    auto* job = static_cast<MailJob*>(self);
    // Only the server's replies are looked at, and only its refusals are kept: enough to report one.
    if (type != CURLINFO_HEADER_IN || job->quiet())
        return 0;
    const QString line = QString::fromUtf8(text, static_cast<qsizetype>(length)).trimmed();
    // A reply line: three digits, then " " on its last line or "-" on the ones before.
    const int code = line.left(3).toInt();
    if (line.size() < 3 || code < 100 || (line.size() > 3 && line.at(3) != u' ' && line.at(3) != u'-'))
        return 0;
    const bool continues = line.size() > 3 && line.at(3) == u'-';
    if (code >= 400) {
        // A refusal ends this mail. libcurl would next send QUIT and wait for the answer, as long as
        // the server likes, before it reports; with the connection shut that fails at once.
        if (!continues)
            job->dropConnections();
        const QString part = line.mid(4).trimmed();
        if (job->refusalContinues && job->refusalCode == code) {
            job->refusalText += QLatin1Char(' ') + part;
        } else {
            job->refusalCode = code;
            job->refusalText = part;
        }
    }
    job->refusalContinues = code >= 400 && continues;
    return 0;
}

MailSocket::MailSocket(QObject* parent)
    : QObject(parent)
{
    connect(&transfer, &BackgroundTransfer::finished, this, &MailSocket::finishTransfer);
    deadline.setSingleShot(true);
    // A coarse timer may fire up to 5% early: the time-out would cut a server off before its time.
    deadline.setTimerType(Qt::PreciseTimer);
    connect(&deadline, &QTimer::timeout, this, &MailSocket::timedOut);
}

MailSocket::~MailSocket()
{
    close();
}

void MailSocket::appendMessage(const MailMessage& message)
{
    const QByteArray content = composeMail(message);
    queue.append({ mailAddress(message.from, "sender address").toLatin1(),
        mailAddress(message.to, "recipient address").toLatin1(), content });
}

void MailSocket::sendMail()
{
    deadline.stop();
    transfer.stop();
    current.reset();
    startNext();
}

void MailSocket::close()
{
    drop();
    usePlainLogin = false;
}

void MailSocket::drop()
{
    deadline.stop();
    transfer.stop();
    current.reset();
    queue.clear();
}

void MailSocket::startNext()
{
    if (queue.isEmpty())
        return;
    const Queued next = queue.first();
    auto job = std::make_shared<MailJob>();
    CURL* easy = job->handle();
    job->payload.reset(next.content.toStdString());

    const std::string url = "smtp://" + address.toStdString() + ":" + std::to_string(port) + "/"
        + domainOf(QString::fromLatin1(next.sender)).toStdString();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.toStdString().c_str());
    curl_easy_setopt(easy, CURLOPT_USERNAME, username.toStdString().c_str());
    // libcurl keeps its own copy.
    curl_easy_setopt(easy, CURLOPT_PASSWORD, password.toStdString().c_str());
    // AUTH LOGIN when the server offers it; a second attempt uses AUTH PLAIN (libcurl alone prefers PLAIN).
    curl_easy_setopt(easy, CURLOPT_LOGIN_OPTIONS, usePlainLogin ? "AUTH=PLAIN" : "AUTH=LOGIN");
    curl_easy_setopt(easy, CURLOPT_MAIL_FROM, next.sender.constData());
    job->recipients.reset(curl_slist_append(nullptr, next.recipient.constData()));
    curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, job->recipients.get());
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    job->payload.attachTo(easy);
    // Verbose output only to learn the server's replies; what we send (the login) is never kept.
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &MailJob::collectDebug);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, job.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job->errorBuffer);
    current = job;
    // One limit for the whole mail, a second login attempt included.
    if (!deadline.isActive())
        deadline.start(std::max(1, timeoutSeconds) * 1000);
    transfer.start(std::move(job));
}

void MailSocket::timedOut()
{
    // The whole attempt took too long, whichever step the server held up.
    drop();
    usePlainLogin = false;
    emit error(CURLE_OPERATION_TIMEDOUT,
        timeoutSeconds == 1 ? QStringLiteral("The mail server did not answer within 1 second")
                            : QStringLiteral("The mail server did not answer within %1 seconds").arg(timeoutSeconds));
}

void MailSocket::finishTransfer()
{
    const std::shared_ptr<MailJob> job = std::move(current);
    current.reset();
    if (!job)
        return;
    const CURLcode result = job->result();
    const QString curlMessage = job->errorBuffer[0] ? QString::fromUtf8(job->errorBuffer)
                                                    : QString::fromUtf8(curl_easy_strerror(result));

    // Refused before any login was sent: the server offers no AUTH LOGIN, so try AUTH PLAIN once.
    if (result == CURLE_LOGIN_DENIED && job->responseCode < 400 && !usePlainLogin) {
        usePlainLogin = true;
        startNext();
        return;
    }
    usePlainLogin = false;
    deadline.stop();

    if (result == CURLE_OK) {
        queue.removeFirst();
        if (!queue.isEmpty()) {
            startNext();
            return;
        }
        emit mailSent();
        return;
    }
    // A failed attempt leaves nothing queued: the next attempt starts afresh with a new message and a
    // new code.
    queue.clear();
    // A refusal ends the connection at once (collectDebug), so the last one is what ended the mail: also
    // a refused STARTTLS, which the server explains better than the missing secure connection does.
    if (job->refusalCode >= 400)
        emit serverError(job->refusalCode, job->refusalText.isEmpty() ? curlMessage : job->refusalText);
    else if (result == CURLE_USE_SSL_FAILED)
        emit serverError(-1, QStringLiteral("A secure connection could not be established."));
    else if (job->responseCode >= 400)
        emit serverError(job->responseCode, curlMessage);
    else
        emit error(result, curlMessage);
}

} // namespace publishing
