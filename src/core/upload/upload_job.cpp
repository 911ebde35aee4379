#include "upload_job.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <libssh2_sftp.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace publishing {

using std::chrono::milliseconds;
using Holds = SftpSession::Look::Holds;
using Failure = SftpSession::Failure;

UploadJob::UploadJob()
    : wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    // Without the descriptor a let-go is seen at the session's next look at its deadline.
    , session([this] { return deadline(); }, wake, [this] { return !cleaningUp && letGoFlag.load(); })
{
}

UploadJob::~UploadJob()
{
    // Leave no copy of the password in freed memory.
    std::fill(server.password.begin(), server.password.end(), '\0');
    session.close();
    if (wake >= 0)
        ::close(wake);
}

void UploadJob::onLetGo()
{
    letGoFlag = true;
    if (wake < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t told = ::write(wake, &one, sizeof one);
}

milliseconds UploadJob::cleanUpBound() const
{
    return (connectTimeout > milliseconds(0) ? connectTimeout : milliseconds(std::chrono::seconds(30)))
        + std::chrono::seconds(5);
}

UploadJob::Clock::time_point UploadJob::deadline()
{
    if (writing)
        sampleSpeed(Clock::now());
    if (cleaningUp)
        return cleanUpStarted + cleanUpBound();
    // A limit of 0 is no limit.
    const milliseconds none(0);
    Clock::time_point until = Clock::time_point::max();
    if (timeout > none)
        until = std::min(until, started + timeout);
    if (connecting && connectTimeout > none)
        until = std::min(until, stepStarted + connectTimeout);
    if (writing && lowSpeedTime > none)
        until = std::min(until, fastEnough + lowSpeedTime);
    return until;
}

void UploadJob::sampleSpeed(Clock::time_point now)
{
    // The upload's speed over the last second or so, taken before each wait asks its deadline.
    if (now - lastSample < std::chrono::seconds(1))
        return;
    const auto elapsedMs = std::chrono::duration_cast<milliseconds>(now - lastSample).count();
    if ((taken - lastSampleBytes) * 1000 >= lowSpeedLimit * static_cast<uint64_t>(elapsedMs))
        fastEnough = now;
    lastSample = now;
    lastSampleBytes = taken;
}

void UploadJob::perform()
{
    started = Clock::now();
    stepStarted = started;
    runSteps();
    session.close();
}

void UploadJob::runSteps()
{
    connecting = true;
    const Result opened = session.open(server);
    connecting = false;
    if (!opened.ok()) {
        endWith(Step::Connect, opened, UploadOutcome::NotPublished);
        return;
    }
    bool earlier = false;
    if (!settleLeftovers(earlier))
        return;

    Result end = writeTemporary();
    if (!end.ok()) {
        cleanUp(Step::Upload, end, Moved::No);
        return;
    }
    Moved moved = Moved::No;
    if (earlier) {
        end = session.rename(path(fileName), path(aside.name));
        if (!end.ok()) {
            // A refused move left the earlier file where it was; a lost answer leaves it unknown.
            cleanUp(Step::MoveAside, end, end.failure == Failure::Refused ? Moved::No : Moved::Unsure);
            return;
        }
        moved = Moved::Yes;
    }
    end = session.rename(path(temporary.name), path(fileName));
    if (!end.ok()) {
        Look under;
        // Refused because a file holds the name: another upload's, put there since this one looked.
        if (end.failure == Failure::Refused && session.lstat(path(fileName), under).ok() && under.holds == Holds::File
            && !under.sameAs(mine)) {
            confirmPlaced(moved);
            return;
        }
        cleanUp(Step::Place, end, moved);
        return;
    }
    noteSettled(temporary);
    confirmPlaced(moved);
}

void UploadJob::confirmPlaced(Moved moved)
{
    Look under;
    const Result looked = session.lstat(path(fileName), under);
    if (!looked.ok()) {
        cleanUp(Step::Place, looked, moved);
        return;
    }
    const bool ours = under.sameAs(mine);
    if (!ours) {
        // The other upload's file holds the name whole; this one's goes, where the rename left it.
        Look left;
        const bool gone = session.lstat(path(temporary.name), left).ok()
            && (left.holds == Holds::Nothing
                || (left.holds == Holds::File && session.remove(path(temporary.name)).ok()));
        if (gone)
            noteSettled(temporary);
    }
    // A copy that cannot be dropped now is dropped by the next Publish; a whole file holds the name.
    if (moved == Moved::Yes && under.holds == Holds::File && session.remove(path(aside.name)).ok())
        noteSettled(aside);
    if (moved == Moved::No)
        noteSettled(aside);
    report.outcome = ours ? UploadOutcome::Published : UploadOutcome::AnotherUploadPlaced;
}

SftpSession::Result UploadJob::writeTemporary()
{
    stepStarted = Clock::now();
    lastSample = stepStarted;
    fastEnough = stepStarted;
    lastSampleBytes = 0;
    taken = 0;
    writing = true;
    bool created = false;
    const auto size = static_cast<uint64_t>(data.size());
    Result end = session.writeNew(
        path(temporary.name), size,
        [this, sent = size_t { 0 }](char* buffer, size_t want) mutable {
            const size_t got = std::min(want, static_cast<size_t>(data.size()) - sent);
            std::memcpy(buffer, data.constData() + sent, got);
            sent += got;
            return got;
        },
        [this](uint64_t bytes) { taken = bytes; }, mark, created);
    writing = false;
    if (end.ok())
        end = session.lstat(path(temporary.name), mine);
    else if (end.failure == Failure::Refused && created) {
        // A write the server refused: its free space tells a full disk from other refusals.
        uint64_t blocks = 0;
        uint64_t blockSize = 0;
        diskFull = end.status == LIBSSH2_FX_NO_SPACE_ON_FILESYSTEM || end.status == LIBSSH2_FX_QUOTA_EXCEEDED
            || (session.freeSpace(path(temporary.name), blocks, blockSize)
                && blocks * blockSize < std::max<uint64_t>(size - taken, 1));
    }
    return end;
}

bool UploadJob::settleLeftovers(bool& earlier)
{
    // Every name is asked about before anything changes: something other than a file under any of them
    // stops the upload with everything as it was.
    Look file;
    Result looked = session.lstat(path(fileName), file);
    if (!looked.ok()) {
        endWith(Step::Look, looked, UploadOutcome::NotPublished);
        return false;
    }
    if (file.holds == Holds::Other) {
        stopForObstacle(fileName, file);
        return false;
    }
    std::vector<std::pair<SideName, Look>> found;
    for (const SideName& name : leftovers) {
        Look look;
        looked = session.lstat(path(name.name), look);
        if (!looked.ok()) {
            endWith(Step::Look, looked, UploadOutcome::NotPublished);
            return false;
        }
        if (look.holds == Holds::Other) {
            stopForObstacle(name.name, look);
            return false;
        }
        if (look.holds == Holds::Nothing)
            noteSettled(name);
        else
            found.emplace_back(name, look);
    }
    for (const auto& [name, look] : found) {
        if (name.kind == SideName::Kind::Temporary) {
            // A temporary file of the dataset's earlier upload: it goes. One the server keeps is no
            // obstacle, since this upload writes under a name of its own.
            const Result removed = session.remove(path(name.name));
            if (removed.ok())
                noteSettled(name);
            else if (removed.endsSession()) {
                endWith(Step::Settle, removed, UploadOutcome::NotPublished);
                return false;
            }
            continue;
        }
        // Put back only where the name is free: on a server whose rename replaces, a put-back over a file
        // would take the newer one's place. A file under the name is whole, so the copy aside is older.
        if (file.holds == Holds::Nothing) {
            const Result back = session.rename(path(name.name), path(fileName));
            if (!back.ok()) {
                endWith(Step::Settle, back,
                    back.failure == Failure::Refused ? UploadOutcome::EarlierAside : UploadOutcome::EarlierMaybeAside);
                // The earlier file lies under the name an earlier upload gave it, not under this one's.
                report.earlierKeptAs = name.name;
                if (back.failure == Failure::Refused)
                    report.cause = QStringLiteral("The server did not let the earlier file back under its name");
                return false;
            }
            file = look;
            noteSettled(name);
            continue;
        }
        const Result dropped = session.remove(path(name.name));
        if (!dropped.ok()) {
            endWith(Step::Settle, dropped, UploadOutcome::NotPublished);
            if (dropped.failure == Failure::Refused)
                report.cause = QStringLiteral("The server did not let an old copy of the earlier file be removed");
            return false;
        }
        noteSettled(name);
    }
    earlier = file.holds == Holds::File;
    return true;
}

void UploadJob::cleanUp(Step step, const Result& failure, Moved moved)
{
    cleaningUp = true;
    cleanUpStarted = Clock::now();
    // Whether the new file may have taken the name: its rename was sent and not answered with a refusal.
    const bool maybePlaced = step == Step::Place && failure.failure != Failure::Refused;
    const bool movedAside = moved != Moved::No;
    const auto unknown = [&] {
        // Nothing could be checked, so nothing is put back: what holds the name is said as far as known.
        endWith(step, failure,
            maybePlaced               ? UploadOutcome::NewFileMaybePlaced
                : moved == Moved::Yes ? UploadOutcome::EarlierAside
                : movedAside          ? UploadOutcome::EarlierMaybeAside
                                      : UploadOutcome::NotPublished);
    };
    // The steps' connection serves while it lives, else another one.
    if (!session.isOpen()) {
        if (!session.open(server).ok()) {
            unknown();
            return;
        }
    }
    Look under;
    Look kept;
    Look left;
    if (!session.lstat(path(fileName), under).ok() || (movedAside && !session.lstat(path(aside.name), kept).ok())
        || !session.lstat(path(temporary.name), left).ok()) {
        unknown();
        return;
    }
    const bool placed = maybePlaced && under.sameAs(mine);
    if (left.holds == Holds::File) {
        if (session.remove(path(temporary.name)).ok())
            noteSettled(temporary);
    } else if (left.holds == Holds::Nothing) {
        noteSettled(temporary);
    }
    bool putBackUnanswered = false;
    if (kept.holds == Holds::File) {
        if (under.holds == Holds::Nothing) {
            const Result back = session.rename(path(aside.name), path(fileName));
            if (back.ok()) {
                kept.holds = Holds::Nothing;
                under.holds = Holds::File;
            } else {
                putBackUnanswered = back.failure != Failure::Refused;
            }
        } else if (under.holds == Holds::File && session.remove(path(aside.name)).ok()) {
            kept.holds = Holds::Nothing;
        }
    }
    if (kept.holds == Holds::Nothing)
        noteSettled(aside);
    UploadOutcome leftUnder = UploadOutcome::NotPublished;
    if (placed)
        leftUnder = UploadOutcome::NewFileNotRegistered;
    else if (kept.holds == Holds::File && under.holds != Holds::File)
        leftUnder = putBackUnanswered ? UploadOutcome::EarlierMaybeAside : UploadOutcome::EarlierAside;
    endWith(step, failure, leftUnder);
}

void UploadJob::endWith(Step step, const Result& failure, UploadOutcome left)
{
    report.outcome = left;
    report.cause = causeOf(step, failure);
    // Where the earlier file lies instead: this upload's name for it, unless a step settling an earlier
    // upload's names says otherwise.
    if (left == UploadOutcome::EarlierAside || left == UploadOutcome::EarlierMaybeAside)
        report.earlierKeptAs = aside.name;
}

void UploadJob::stopForObstacle(const QString& name, const Look& look)
{
    const QString what = look.type == LIBSSH2_SFTP_S_IFDIR ? QStringLiteral("a folder")
        : look.type == LIBSSH2_SFTP_S_IFLNK                ? QStringLiteral("a link")
        : look.type == LIBSSH2_SFTP_S_IFIFO                ? QStringLiteral("a named pipe")
        : look.type == LIBSSH2_SFTP_S_IFSOCK               ? QStringLiteral("a socket")
        : look.type == 0                                   ? QStringLiteral("something other than a file")
                                                           : QStringLiteral("a device");
    report.cause
        = QStringLiteral("The server's upload folder holds %1 named “%2”, not a file of this dataset").arg(what, name);
    report.outcome = UploadOutcome::NameInTheWay;
}

void UploadJob::noteSettled(const SideName& name)
{
    if (std::find(settled.begin(), settled.end(), name) == settled.end())
        settled.push_back(name);
}

QString UploadJob::causeOf(Step step, const Result& failure) const
{
    switch (failure.failure) {
    case Failure::None:
        return QString();
    case Failure::Unreachable:
        return QStringLiteral("The server could not be reached");
    case Failure::HostKeyUnknown:
        return QStringLiteral("The server's host key is not known");
    case Failure::HostKeyChanged:
        return QStringLiteral("The server's host key has changed since it was last trusted");
    case Failure::HostKeyNotPinned:
        return QStringLiteral("The server's host key is not the one this program expects");
    case Failure::LoginRefused:
        return QStringLiteral("The server refused the login");
    case Failure::TimedOut:
    case Failure::Stopped:
        return QStringLiteral("The server did not answer in time");
    case Failure::Closed:
        return QStringLiteral("The server closed the connection");
    case Failure::Reset:
        return QStringLiteral("The connection to the server was reset");
    case Failure::Broken:
        return failure.detail;
    case Failure::Refused:
        break;
    }
    if (step == Step::Upload) {
        if (diskFull)
            return QStringLiteral("The server's disk is full");
        if (failure.status == LIBSSH2_FX_NO_SUCH_FILE || failure.status == LIBSSH2_FX_NO_SUCH_PATH)
            return QStringLiteral("The server's upload folder does not exist");
        if (failure.status == LIBSSH2_FX_PERMISSION_DENIED || failure.status == LIBSSH2_FX_WRITE_PROTECT
            || failure.status == LIBSSH2_FX_FILE_ALREADY_EXISTS)
            return QStringLiteral("The server did not allow the file to be written");
        return QStringLiteral("The server could not write the file");
    }
    if (step == Step::MoveAside)
        return QStringLiteral("The server did not let the earlier file make way for the new one");
    if (step == Step::Place)
        return QStringLiteral("The server did not let the uploaded file take its name");
    if (step == Step::Look && failure.status == LIBSSH2_FX_NO_SUCH_PATH)
        return QStringLiteral("The server's upload folder does not exist");
    if (step == Step::Look)
        return QStringLiteral("The server did not say what its upload folder holds under the file's names");
    return QStringLiteral("The server refused a step of the upload");
}

} // namespace publishing
