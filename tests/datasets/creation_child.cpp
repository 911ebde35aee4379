// A helper program of the dataset store's tests, started and killed by
// DatasetStore.KilledWhileCreatingOrDeletingLeavesOnlyWholeRegisteredDatasets: it starts on the editor
// folder of the home it is given, then creates datasets and deletes every other one until it is
// killed, reporting each statement as a step (support/child_steps.h).
//
//   creation_child <home folder>
#include "dataset_fixture.h"
#include "support/child_steps.h"

#include "core/session/app_module.h"
#include "core/storage/dataset_store.h"
#include "core/session/platform.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: creation_child <home folder>\n");
        return 2;
    }
    platform::setResourcesFolder(QStringLiteral(QUILLORY_RESOURCES_DIR));
    const QByteArray home(argv[1]);
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    try {
        testing_support::runOpenStep();
        testing_support::reportStatementsAsSteps();
        appModule::Session& session = appModule::session();
        const QDateTime when(QDate(2030, 1, 1), QTime(0, 0, 0));
        for (int i = 0;; ++i) {
            const int64_t id = datasets::createDataset(session, datasetTests::someInput(), when.addSecs(i));
            session.gameDB.reset();
            if (i % 2 == 1)
                datasets::deleteDataset(session, id);
        }
    } catch (const std::exception& error) {
        // The parent's kill then finds the program ended, and shows this.
        std::fprintf(stderr, "creation_child: %s\n", error.what());
        return 1;
    }
}
