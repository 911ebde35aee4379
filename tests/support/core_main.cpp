// Test entry of the core's tests: a QCoreApplication and no widgets, resources from the build tree.
#include "core/session/platform.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    platform::setResourcesFolder(QStringLiteral(QUILLORY_RESOURCES_DIR));
    return RUN_ALL_TESTS();
}
