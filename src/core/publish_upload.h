// The publish-file upload: one SFTP transfer, from a file or from memory, into the server's upload
// folder, run on a thread of its own (curl_support.h) so that the window never waits for the server.
//
// The file is written under a temporary name in the same folder and takes its own name only once it is
// whole, so a broken upload never leaves an empty or cut file where players download the dataset. A
// plain SFTP rename does not replace an existing file (OpenSSH refuses it), and libcurl's "rename" is
// that plain rename, never the "posix-rename@openssh.com" extension: so the earlier file is removed just
// before the rename.
#pragma once

#include "core/curl_support.h"
#include "core/publishing_settings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <curl/curl.h>
#include <memory>
#include <optional>
#include <string>

namespace publishing {

class UploadJob;

// One libcurl easy handle for one upload; nothing reuses it.
class uploadCURL : public QObject {
    Q_OBJECT
public:
    explicit uploadCURL(QObject* parent = nullptr);
    ~uploadCURL() override;

    // Sets every option: the data, the URL of the temporary file (percent-encoded, so the name arrives as
    // given), upload mode, verbose output into the collector, the account, the host-key check, time-outs,
    // and the commands that then put the file in place under `fileName`.
    void configure(const Settings& settings, const QString& fileName, std::string data);
    // The same, with the data read from the file at `localFile`, which is opened here: the caller may
    // remove the file once this returns. Throws when it cannot be opened.
    void configureFromFile(const Settings& settings, const QString& fileName, const QString& localFile);
    // Starts the transfer and returns at once; finished() reports its end.
    void start();
    // Ends the transfer at once, whatever the server does; nothing is reported.
    void abort();

    // What the transfer printed, with the password blanked out; for diagnosis only, once finished()
    // has reported.
    std::string debugText() const;

signals:
    // libcurl's result code, 0 meaning success, and otherwise what went wrong in a few words.
    void finished(int result, const QString& cause);

private:
    // Every option but the data.
    void configureTransfer(const Settings& settings, const QString& fileName);
    void transferDone(int result);
    // Ends the transfer and reports `result`.
    void finish(int result);
    // After a broken upload: a second connection removes the temporary file (or, when only the rename
    // failed, gives the whole file its name where that name is free) and asks the server's free space.
    bool startCleanUp(int result);
    void report();
    void checkTimeOuts();
    QString causeOf(int result) const;
    bool diskFull() const;

    BackgroundTransfer transfer;
    std::shared_ptr<UploadJob> job;
    std::shared_ptr<UploadJob> cleanUp;
    bool cleaningUp = false;
    bool cleanUpDone = false;
    int uploadResult = 0;
    QString temporaryFile;
    std::string temporaryPath; // both as the quote commands take them
    std::string finalPath;
    // The time-outs are kept here, not by libcurl: libcurl ending a transfer by its own time-out says
    // goodbye to the server and waits for its answer before it reports, while ending it here drops the
    // connection and reports at once.
    QTimer watchdog;
    QElapsedTimer clock;
    qint64 connectTimeoutMs = 0;
    qint64 timeoutMs = 0;
    qint64 lowSpeedTimeMs = 0;
    curl_off_t lowSpeedLimit = 0;
    qint64 lastSampleMs = 0;
    curl_off_t lastSampleBytes = 0;
    qint64 fastEnoughMs = 0; // when the upload last went at least lowSpeedLimit bytes a second
    bool pinnedKey = false;
};

// The URL of a file in the upload folder; the name goes in percent-encoded.
QString uploadUrl(const Settings& settings, const QString& fileName);

// True when the known-hosts file holds a key for the host, under its name or, for another port than
// SSH's own, as "[host]:port" (hashed entries included). A missing or unreadable file holds none.
bool knownHostsHasKey(const QString& knownHostsFile, const QString& host, int port);
// Nothing when the upload can check the server's host key (a pinned fingerprint, or a key for the host
// in the known-hosts file); otherwise what is missing and which setting to set, for the user.
std::optional<QString> missingHostKey(const Settings& settings);

} // namespace publishing
