// The publish-file upload: SFTP transfers of the built file into the server's upload folder,
// run on a thread of their own (curl_support.h) so that the window never waits for the server.
//
// The file is written under a temporary name of its own (".<name>.part") and takes its name only once it
// is whole, so a broken upload never leaves an empty or cut file where players download the dataset. A
// plain SFTP rename does not replace an existing file on some servers (OpenSSH refuses it) and does on
// others, and libcurl's "rename" is that plain rename: so the earlier file is first moved aside
// (".<name>.previous"), never removed before the new file holds the name, and put back on any failure,
// but only where the folder's listing shows that no file holds the name. Both names derive from the
// publish file's name, so a Publish finds what an earlier one of the same dataset left behind (a crash, a
// network that stayed cut) and settles it before anything else. Only a regular file is ever taken for
// one of these: anything else under the three names stops the upload before it writes.
#pragma once

#include "core/publishing/curl_support.h"
#include "core/publishing/publishing_settings.h"

#include <QObject>
#include <QString>
#include <curl/curl.h>
#include <memory>
#include <optional>

namespace publishing {

class UploadJob;

// What the upload left under the publish file's name.
enum class UploadOutcome {
    Published, // the new file holds the name
    NotPublished, // the earlier file holds it as before, or none when there was none
    NewFileNotRegistered, // the new file holds it, though the server's answer to that was lost
    EarlierAside, // no file holds it: the earlier one lies aside, and the next Publish puts it back
    EarlierMaybeAside, // the earlier file may lie aside: whether it was moved is not known
    // The new file may hold it: the server's answer to that was lost, and nothing could be checked after.
    NewFileMaybePlaced,
    // Nothing was changed: something other than a file (a folder, a link, ...) holds the name, or one the
    // upload uses beside it; the cause names it.
    NameInTheWay,
};

// The names in the upload folder that the upload of `fileName` uses besides it: its temporary file, and
// where the earlier file lies while the new one takes its place. Hidden names, never of the publish-file
// form.
QString temporaryName(const QString& fileName);
QString asideName(const QString& fileName);

// One upload of the publish file, with the steps that put it in place, on one connection where it lives.
class uploadCURL : public QObject {
    Q_OBJECT
public:
    explicit uploadCURL(QObject* parent = nullptr);
    ~uploadCURL() override;

    // Sets every option: the data, read from the file at `localFile`, which is opened here (the caller
    // may remove the file once this returns); the URLs of the file, of its temporary file and of the
    // folder (percent-encoded, so the names arrive as given); the account, the host-key check and the
    // time-outs. Throws when the file cannot be opened.
    void configureFromFile(const Settings& settings, const QString& fileName, const QString& localFile);
    // Starts the upload and returns at once; finished() reports its end.
    void start();
    // Ends the upload at once, whatever the server does; nothing is reported. What the upload had
    // already changed on the server is set right beside, bounded in time, with nobody waiting for it.
    void abort();

signals:
    // libcurl's result code of the step that failed, 0 meaning success; otherwise what went wrong in a
    // few words; and what holds the file's name on the server now.
    void finished(int result, const QString& cause, publishing::UploadOutcome outcome);

private:
    // Every option but the data.
    void configureTransfer(const Settings& settings, const QString& fileName);
    void transferDone();

    BackgroundTransfer transfer;
    std::shared_ptr<UploadJob> job;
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
