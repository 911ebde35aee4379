// The publish-file upload: one SFTP transfer from memory into the server's upload folder, run on the
// event loop so that nothing waits for the server.
#pragma once

#include "core/curl_support.h"
#include "core/publishing_settings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <curl/curl.h>
#include <string>

namespace publishing {

// One libcurl easy handle for one upload; nothing reuses it.
class uploadCURL : public QObject {
    Q_OBJECT
public:
    explicit uploadCURL(QObject* parent = nullptr);
    ~uploadCURL() override;

    // Sets every option: the data, the URL (the file name percent-encoded, so it arrives as given),
    // upload mode, verbose output into the collector, the account, the host-key check and time-outs.
    void configure(const Settings& settings, const QString& fileName, std::string data);
    // Starts the transfer and returns at once; finished() reports its end.
    void start();
    // Ends the transfer at once, whatever the server does; nothing is reported.
    void abort();

    // What the transfer printed, with the password blanked out; for diagnosis only.
    const std::string& debugText() const { return collected; }

signals:
    // libcurl's result code, 0 meaning success, and otherwise what went wrong in a few words.
    void finished(int result, const QString& cause);

private:
    void transferDone(int result);
    void checkTimeOuts();
    QString causeOf(int result) const;

    static int collectDebug(CURL* handle, curl_infotype type, char* text, size_t length, void* self);
    static int checkHostKey(CURL* handle, const curl_khkey* known, const curl_khkey* found, curl_khmatch match,
        void* self);

    CurlTransfer transfer;
    // The time-outs are kept here, not by libcurl: libcurl ending a transfer by its own time-out says
    // goodbye to the server and waits for its answer, while ending it here drops the connection at once.
    QTimer watchdog;
    QElapsedTimer clock;
    qint64 connectTimeoutMs = 0;
    qint64 timeoutMs = 0;
    qint64 lowSpeedTimeMs = 0;
    curl_off_t lowSpeedLimit = 0;
    qint64 lastSampleMs = 0;
    curl_off_t lastSampleBytes = 0;
    qint64 fastEnoughMs = 0; // when the upload last went at least lowSpeedLimit bytes a second
    CURL* handle = nullptr;
    MemoryUpload data;
    std::string collected;
    std::string password;
    bool pinnedKey = false;
    curl_khmatch hostKeyMatch = CURLKHMATCH_OK;
    char errorBuffer[CURL_ERROR_SIZE] {};
};

// The URL of a file in the upload folder; the name goes in percent-encoded.
QString uploadUrl(const Settings& settings, const QString& fileName);

} // namespace publishing
