// A helper program of the upload's tests, started by UploadWhenTheProgramQuits: it starts an upload to
// the SFTP peer it is given and, once the peer takes it in, says so and ends the program with the upload
// under way and never ended, as a program does that quits with the publishing dialog still open. With
// "on-signal" it takes the termination signals as the program does and runs its event loop until one
// ends it.
//
//   upload_quit_child <peer folder> <peer port> <file name> [on-signal]
#include "upload_setup.h"

#include "core/upload/publish_upload.h"
#include "core/session/termination_signals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The upload, never ended: freed only once the program's end has waited for it (registered with atexit
// before the first upload starts, so after the end's own wait, which that start sets up).
publishing::uploadCURL* quittingUpload = nullptr;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool onSignal = argc == 5 && std::strcmp(argv[4], "on-signal") == 0;
    if (argc != 4 && !onSignal) {
        std::fprintf(stderr, "usage: upload_quit_child <peer folder> <peer port> <file name> [on-signal]\n");
        return 2;
    }
    if (onSignal)
        platform::quitOnTerminationSignals();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int port = QByteArray(argv[2]).toInt();
    std::atexit([] { delete quittingUpload; });
    quittingUpload = new publishing::uploadCURL;
    quittingUpload->configure(testing_support::sftpPeerSettings(port, folder), QString::fromLocal8Bit(argv[3]),
        QByteArray(4 * 1024 * 1024, 'q'));
    quittingUpload->start();
    const auto taking = [&] {
        QFile held(QDir(folder).filePath("held.log"));
        return held.open(QIODevice::ReadOnly) && held.readAll().contains("write");
    };
    if (!QTest::qWaitFor(taking, 30000)) {
        std::fprintf(stderr, "upload_quit_child: the peer did not take the upload in\n");
        return 1;
    }
    if (!onSignal) {
        std::puts("quitting with the upload under way");
        return 0;
    }
    std::puts("waiting for a signal with the upload under way");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
