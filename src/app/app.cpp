#include "app.h"

#include "app/main_window.h"
#include "core/app_module.h"
#include "core/platform.h"
#include "core/startup.h"
#include "ui/editor_host.h"

#include <QDir>

namespace {
App* theInstance = nullptr;
} // namespace

App::App(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Quillory"));
    setApplicationVersion(QStringLiteral("1.0.0.1"));
    theInstance = this;
    // The windows reach the start menu, made when first needed, as the host of the editor.
    ui::setEditorHost([]() -> ui::EditorHost* { return windows::mainWindow(); });
}

App::~App()
{
    ui::setEditorHost(nullptr);
    if (theInstance == this)
        theInstance = nullptr;
}

App* theApp()
{
    return theInstance;
}

QString App::editorFolder() const
{
    return startup::editorFolder();
}

void App::releaseEditorFolder()
{
    folderLock.reset();
}

void App::Event_Open()
{
    folderString = startup::folderName();
    releaseEditorFolder();
    folderLock = startup::openEditorFolder(appModule::session());
}
