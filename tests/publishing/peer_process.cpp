/*
 * Helpers for tests. PeerProcess starts a Python peer script with its own temporary folder, reads
 * its output until it announces a port, and lets a test read the files the peer writes there.
 * LoopGapMeter uses a 16 ms timer to measure how long the event loop stalls. OwnTemporaryFolder
 * points TMPDIR at a fresh folder and restores it afterwards. queryPairs flattens a recorded
 * request's query array into ordered pairs.
 */
#include "peer_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace testing_support {

PeerProcess::PeerProcess(const QString& script, const QStringList& arguments)
{
    process.setProgram(QStringLiteral(QUILLORY_PYTHON));
    process.setArguments(QStringList { QStringLiteral(QUILLORY_SOURCE_DIR "/tests/peers/") + script,
                             QStringLiteral("--folder"), dir.path() }
        + arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Leave no compiled files in the source tree.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start();
    QByteArray seen;
    // Startup may take up to 20 seconds; the loop also ends early if the peer exits.
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        // Output is accumulated because the ready line can arrive split across several reads.
        seen += process.readAllStandardOutput();
        const qsizetype at = seen.indexOf("ready ");
        // A newline is required so the port digits are complete: in "ready 4242\n" the port text
        // starts six bytes after "ready " begins and ends at the newline, giving 4242.
        if (at >= 0 && seen.indexOf('\n', at) > at) {
            listeningPort = seen.mid(at + 6, seen.indexOf('\n', at) - at - 6).trimmed().toInt();
            return;
        }
    }
    // Reached on timeout or early exit, and listeningPort stays 0.
    ADD_FAILURE() << script.toStdString() << " did not start: " << process.readAllStandardError().toStdString();
}

PeerProcess::~PeerProcess()
{
    if (process.state() != QProcess::NotRunning) {
        // The peer is killed rather than asked to stop, so the destructor never waits on a peer
        // that keeps running.
        process.kill();
        process.waitForFinished(5000);
    }
}

QByteArray PeerProcess::readFile(const QString& name) const
{
    QFile f(file(name));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

bool PeerProcess::waitForFile(const QString& name, const QByteArray& text, int ms) const
{
    // The file is read again at each poll, and a missing file reads as empty, so the wait simply
    // continues until the file appears.
    return QTest::qWaitFor([&] { return readFile(name).contains(text); }, ms);
}

std::vector<QJsonObject> PeerProcess::records(const QString& name) const
{
    std::vector<QJsonObject> result;
    for (const QByteArray& line : readFile(name).split('\n'))
        if (!line.trimmed().isEmpty())
            result.push_back(QJsonDocument::fromJson(line).object());
    return result;
}

LoopGapMeter::LoopGapMeter()
{
    clock.start();
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [this] {
        const qint64 now = clock.elapsed();
        // The first firing is measured from the clock's start, because last begins at 0.
        worst = std::max(worst, now - last);
        last = now;
        ++ticks;
    });
    timer.start(16);
}

bool LoopGapMeter::letTurn(int count)
{
    // The target is taken from the current tick count, so count is counted from now.
    const int until = ticks + count;
    return QTest::qWaitFor([&] { return ticks >= until; }, 30000);
}

OwnTemporaryFolder::OwnTemporaryFolder()
    : before(qgetenv("TMPDIR"))
    , wasSet(qEnvironmentVariableIsSet("TMPDIR"))
{
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
}

OwnTemporaryFolder::~OwnTemporaryFolder()
{
    if (wasSet)
        qputenv("TMPDIR", before);
    else
        qunsetenv("TMPDIR");
}

QStringList OwnTemporaryFolder::files() const
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

std::vector<std::pair<QString, QString>> queryPairs(const QJsonObject& request)
{
    std::vector<std::pair<QString, QString>> pairs;
    for (const QJsonValue& pair : request.value(QStringLiteral("query")).toArray())
        pairs.emplace_back(pair.toArray().at(0).toString(), pair.toArray().at(1).toString());
    return pairs;
}

} // namespace testing_support
