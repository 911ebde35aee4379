// The publish-file upload: SFTP transfers of the built file into the server's upload folder, run on a
// thread of their own (transfer_job.h) so that the window never waits for the server.
//
// The file is written under a temporary name of its own and takes its name only once it is whole, so a
// broken upload never leaves an empty or cut file where players download the dataset. A plain SFTP rename
// does not replace an existing file on some servers (OpenSSH refuses it) and does on others: so the
// earlier file is first moved aside under a name of its own, never removed before the new file holds the
// name, and put back on any failure, but only where the server says that nothing holds the name. What a
// name holds is asked of that name alone, never read from a listing of the folder, which every user's
// files share. The upload's two names carry a random part (side_names.h), so two uploads of one file
// never touch each other's files; they are recorded before they are made, and the file's next upload
// settles what a crash or a cut left under them, and under the fixed names earlier versions used. Only a
// regular file is ever taken for one of these: anything else under one of them stops the upload before it
// writes. An upload registers only when its own file holds the name after its rename.
#pragma once

#include "core/publishing/transfer_job.h"
#include "core/publishing/publishing_settings.h"
#include "core/upload/side_names.h"
#include "core/upload/upload_outcome.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace publishing {

class UploadJob;

// One upload of the publish file, with the steps that put it in place, on one connection where it lives.
class uploadCURL : public QObject {
    Q_OBJECT
public:
    explicit uploadCURL(QObject* parent = nullptr);
    ~uploadCURL() override;

    // Sets everything up: the data, sent from memory as it stands (shared, not copied); the server, the
    // account, the host-key check, the paths and the time-outs; and the upload's own names.
    void configure(const Settings& settings, const QString& fileName, const QByteArray& data);
    // Where the upload records the names it may leave, and finds those that earlier uploads of the file
    // left. Without one it records nothing and settles the fixed names of earlier versions alone.
    void keepSideNamesIn(std::shared_ptr<SideNameStore> store);
    // Records the upload's names (throws when that fails: nothing was sent), starts the upload and returns
    // at once; finished() reports its end.
    void start();
    // Ends the upload at once, whatever the server does; nothing is reported. What the upload had
    // already changed on the server is set right beside, bounded in time, with nobody waiting for it.
    void abort();

signals:
    // What holds the file's name on the server now, and what went wrong.
    void finished(const publishing::UploadReport& report);

private:
    void transferDone();

    BackgroundTransfer transfer;
    std::shared_ptr<UploadJob> job;
    std::shared_ptr<SideNameStore> store;
    QString place;
    QString fileName;
    SideName temporary;
    SideName aside;
};

} // namespace publishing
