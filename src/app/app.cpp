#include "app.h"

#include "app/main_window.h"
#include "core/app_module.h"
#include "core/startup.h"
#include "ui/editor_host.h"

App::App(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Quillory"));
    setApplicationVersion(QStringLiteral("1.0.0.1"));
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
