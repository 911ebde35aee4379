// Test entry of the windows' tests: one offscreen application object for all tests, resources from
// the build tree.
#include "app/app.h"
#include "core/platform.h"
#include "support/test_support.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    App app(argc, argv);
    platform::setResourcesFolder(QStringLiteral(QUILLORY_RESOURCES_DIR));
    // Every window a test left open is closed before the state is forgotten.
    testing_support::setBeforeReset([] {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QApplication::processEvents();
    });
    return RUN_ALL_TESTS();
}
