// Test entry: one offscreen QApplication for all tests, resources from the build tree.
#include "shell/app.h"
#include "shell/platform.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    App app(argc, argv);
    platform::setResourcesFolder(QStringLiteral(QUILLORY_RESOURCES_DIR));
    return RUN_ALL_TESTS();
}
