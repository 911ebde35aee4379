#include "publish_upload.h"

#include "core/upload/upload_job.h"
#include "core/session/local_texts.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>

namespace publishing {

namespace {

// The upload folder as the server takes paths: absolute, or under "/~/" in the login folder, as a URL
// would name it.
std::string folderPath(const Settings& settings)
{
    QString folder = settings.sftpFolder;
    if (!folder.startsWith(QLatin1Char('/')))
        folder.prepend(QLatin1Char('/'));
    if (folder.startsWith(QLatin1String("/~/")))
        folder = folder.mid(3);
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder.toStdString();
}

} // namespace

uploadCURL::uploadCURL(QObject* parent)
    : QObject(parent)
    , job(std::make_shared<UploadJob>())
{
    ensureSshInitialised();
    connect(&transfer, &BackgroundTransfer::finished, this, &uploadCURL::transferDone);
}

uploadCURL::~uploadCURL()
{
    abort();
}

void uploadCURL::configure(const Settings& settings, const QString& name, const QByteArray& data)
{
    job->data = data;

    fileName = name;
    temporary = newSideName(name, SideName::Kind::Temporary);
    aside = newSideName(name, SideName::Kind::Aside);
    place = QStringLiteral("%1:%2%3")
                .arg(settings.serverHost)
                .arg(settings.sftpPort > 0 ? settings.sftpPort : 22)
                .arg(QString::fromStdString(folderPath(settings)));

    SftpSession::Server& server = job->server;
    server.host = settings.serverHost;
    server.port = settings.sftpPort > 0 ? settings.sftpPort : 22;
    server.user = settings.sftpUser.toStdString();
    server.password = settings.sftpPassword.toStdString();
    // The server must prove who it is: by the pinned fingerprint of its key when one is set, else by the
    // known-hosts file, where an unknown or changed key is refused.
    server.pinnedSha256 = settings.sftpHostKeySha256;
    server.knownHostsFile = settings.sftpKnownHosts;
    job->folder = folderPath(settings);
    job->fileName = name;
    job->temporary = temporary;
    job->aside = aside;
    job->leftovers = fixedSideNames(name);
    // A modification time the server sets, and an access time no other upload gives its file: some time
    // within the next 194 days, ahead of the modification, so that a read under relatime leaves it as is.
    job->mark = static_cast<unsigned long>(QDateTime::currentSecsSinceEpoch())
        + QRandomGenerator::system()->bounded(1U << 24) + 1;
    job->connectTimeout = std::chrono::seconds(settings.sftpConnectTimeoutSeconds);
    job->lowSpeedLimit = static_cast<uint64_t>(std::max(settings.sftpLowSpeedLimitBytes, 0));
    job->lowSpeedTime = std::chrono::seconds(settings.sftpLowSpeedTimeSeconds);
    // A server that keeps trickling passes the low-speed check; the whole upload has its limit too.
    job->timeout = std::chrono::seconds(settings.sftpTimeoutSeconds);
}

void uploadCURL::keepSideNamesIn(std::shared_ptr<SideNameStore> names)
{
    store = std::move(names);
}

void uploadCURL::start()
{
    if (store) {
        try {
            // The names the earlier uploads left, the latest first, then the fixed ones of earlier versions.
            std::vector<SideName> leftovers = store->recorded(place, fileName);
            for (const SideName& fixed : fixedSideNames(fileName))
                leftovers.push_back(fixed);
            job->leftovers = std::move(leftovers);
            // Recorded, and durable, before the server makes them.
            store->record(place, fileName, { temporary, aside });
        } catch (const std::exception& error) {
            throw SideNamesNotRecorded(error.what());
        }
    }
    transfer.start(job);
}

void uploadCURL::abort()
{
    transfer.stop();
}

void uploadCURL::transferDone()
{
    if (store) {
        try {
            store->forget(place, fileName, job->settled);
        } catch (const std::exception&) {
            // Names still recorded are asked about by the next Publish, which finds nothing under them.
        }
    }
    UploadReport report = job->report;
    if (report.outcome == UploadOutcome::AnotherUploadPlaced)
        report.cause = languageModule::localText_AnotherUploadPlaced();
    emit finished(report);
}

} // namespace publishing
