#include "app.h"

#include "app/main_window.h"
#include "core/publishing/running_threads.h"
#include "core/session/app_module.h"
#include "core/session/language_module.h"
#include "core/session/termination_signals.h"
#include "core/storage/startup.h"
#include "ui/editor/editor_host.h"
#include "ui/shared/messages.h"

#include "quillory_version.h"

App::App(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Quillory"));
    setApplicationVersion(QStringLiteral("%1.%2.%3.%4")
                              .arg(quilloryVersion::majorVersion)
                              .arg(quilloryVersion::minorVersion)
                              .arg(quilloryVersion::patchVersion)
                              .arg(quilloryVersion::nonReleaseVersion));
    // The windows reach the start menu, made when first needed, as the host of the editor.
    ui::setEditorHost([]() -> ui::EditorHost* { return windows::mainWindow(); });
}

App::~App()
{
    ui::setEditorHost(nullptr);
}

void App::releaseEditorFolder()
{
    folderLock.reset();
}

void App::Event_Open()
{
    releaseEditorFolder();
    folderLock = startup::openEditorFolder(appModule::session());
}

std::optional<int> App::openOrSayWhy()
{
    try {
        Event_Open();
    } catch (const AlreadyRunning& running) {
        // Not a failure: the copy that is running goes on; this one leaves without touching anything.
        ui::showMessage(QString::fromUtf8(running.what()));
        return 0;
    } catch (const std::exception& error) {
        ui::showMessage(languageModule::fillIn(languageModule::localText_CannotStart()) + QStringLiteral("\n\n")
            + QString::fromUtf8(error.what()));
        return 1;
    }
    return std::nullopt;
}

int App::run()
{
    // A logout, a shutdown or Ctrl+C ends the program through its own end, as Exit Editor does.
    platform::quitOnTerminationSignals();
    if (const std::optional<int> status = openOrSayWhy())
        return end(*status);
    windows::mainWindow()->show();
    return end(exec());
}

int App::end(int status)
{
    platform::endProgram(status);
    publishing::endWorkerThreads();
    appModule::session().closeDataset();
    return platform::endingStatus().value_or(status);
}
