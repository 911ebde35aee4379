// Test entry of the windows' tests: one offscreen application object for all tests, resources from
// the build tree.
#include "app/app.h"
#include "core/session/platform.h"
#include "support/window_support.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
// Each test starts with no reply queued and no message seen.
class FreshAnswers : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        ui::answers().clear();
        ui::answers().acknowledge = nullptr;
    }
};
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // A runtime folder of the tests' own, as Qt wants it (this user's alone) and gone with them: without
    // one Qt warns and leaves runtime-<user> in the temporary folder.
    QTemporaryDir runtime;
    if (runtime.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    App app(argc, argv);
    platform::setResourcesFolder(QStringLiteral(QUILLORY_RESOURCES_DIR));
    // No message box waits for a click: the tests reply through the message seam.
    testing_support::useMessageSeam();
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshAnswers);
    // Every window a test left open is closed before the state is forgotten.
    testing_support::setBeforeReset([] {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QApplication::processEvents();
    });
    return RUN_ALL_TESTS();
}
