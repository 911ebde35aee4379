// The upload's steps on the server and what they leave there, run on the job's thread: settling what
// earlier uploads of the file left, writing the new file under its temporary name, moving the earlier file
// aside, renaming the new one into place and making sure it is this upload's own, and the clean-up
// after any failure. Every wait ends at the upload's limits, or at once when the client lets it go.
#pragma once

#include "core/publishing/transfer_job.h"
#include "core/upload/sftp_session.h"
#include "core/upload/side_names.h"
#include "core/upload/upload_outcome.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace publishing {

// One upload on its job's thread: what the client sets before the start, what the steps note for the
// report, and the steps themselves.
class UploadJob : public TransferJob {
public:
    using Clock = std::chrono::steady_clock;

    UploadJob();
    ~UploadJob() override;

    // Set by the client before the start.
    SftpSession::Server server;
    std::string folder; // the upload folder's path as the server takes it, ending in "/"
    QString fileName;
    SideName temporary;
    SideName aside;
    // What earlier uploads of the file may have left: recorded names, the latest first, and the fixed ones.
    std::vector<SideName> leftovers;
    // The temporary file's access time, which marks it as this upload's.
    unsigned long mark = 0;
    QByteArray data; // the publish file, sent as it stands
    std::chrono::milliseconds connectTimeout { 0 };
    std::chrono::milliseconds timeout { 0 };
    std::chrono::milliseconds lowSpeedTime { 0 };
    uint64_t lowSpeedLimit = 0;

    // Noted for the report, once the job has ended.
    UploadReport report;
    // The names, recorded or the upload's own, that no longer hold anything of the file.
    std::vector<SideName> settled;

    std::chrono::milliseconds lingerBound() const override { return cleanUpBound() + std::chrono::seconds(2); }

protected:
    void perform() override;
    // Letting the job go ends its steps at once; a clean-up under way runs on to its end or its limit.
    void onLetGo() override;

private:
    enum class Step { Connect, Look, Settle, Upload, MoveAside, Place };
    // Whether the earlier file was moved aside.
    enum class Moved { No, Yes, Unsure };
    using Look = SftpSession::Look;
    using Result = SftpSession::Result;

    // Reaching the server anew, logging in, a few looks and short requests: the connection's own limit
    // and a margin for the rest bound it all.
    std::chrono::milliseconds cleanUpBound() const;
    Clock::time_point deadline();
    std::string path(const QString& name) const { return folder + name.toStdString(); }

    void runSteps();
    // Settles what earlier uploads of the file left; false, with the report noted, when the upload must
    // not go on. `earlier` says whether an earlier file holds the name.
    bool settleLeftovers(bool& earlier);
    // Writes the new file under its temporary name and notes what the server holds there.
    Result writeTemporary();
    // After the rename into place: this upload's file holds the name, or another upload's does.
    void confirmPlaced(Moved moved);
    // After a failed step once the temporary file may exist: puts the earlier file back where it was moved
    // aside and no file holds the name (else drops it where one does), removes the temporary file, and
    // says what holds the name.
    void cleanUp(Step step, const Result& failure, Moved moved);
    void endWith(Step step, const Result& failure, UploadOutcome left);
    void stopForObstacle(const QString& name, const Look& look);
    void noteSettled(const SideName& name);
    QString causeOf(Step step, const Result& failure) const;
    void sampleSpeed(Clock::time_point now);

    int wake = -1; // written to when the client lets the job go
    SftpSession session;
    std::atomic<bool> letGoFlag { false };

    // Known only on the job's thread.
    bool cleaningUp = false;
    bool connecting = false;
    bool writing = false;
    Clock::time_point started;
    Clock::time_point stepStarted;
    Clock::time_point cleanUpStarted;
    Clock::time_point lastSample;
    uint64_t lastSampleBytes = 0;
    Clock::time_point fastEnough; // when the upload last went at least lowSpeedLimit bytes a second
    uint64_t taken = 0;
    Look mine; // the new file as the server holds it under its temporary name
    bool diskFull = false;
};

} // namespace publishing
