#include "app/app.h"
#include "app/main_window.h"
#include "core/language_module.h"
#include "core/startup.h"

#include <QMessageBox>
#include <QTextDocument>
#include <cstdio>
#include <cstdlib>

namespace {
bool haveDisplay()
{
    const char* platformName = std::getenv("QT_QPA_PLATFORM");
    if (platformName && *platformName)
        return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}
} // namespace

int main(int argc, char** argv)
{
    if (!haveDisplay()) {
        std::fprintf(stderr,
            "Quillory is a desktop program and needs a desktop session, and there is none here\n"
            "(DISPLAY and WAYLAND_DISPLAY are not set). Log in to the desktop and start it there:\n"
            "    %s\n",
            argv[0]);
        return 2;
    }

    App app(argc, argv);
    try {
        app.Event_Open();
    } catch (const AlreadyRunning& running) {
        // Not a failure: the copy that is running goes on; this one leaves without touching anything.
        QMessageBox::information(nullptr, languageModule::localText_AppTitle(), Qt::convertFromPlainText(QString::fromUtf8(running.what())));
        return 0;
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, languageModule::localText_AppTitle(), Qt::convertFromPlainText(
            languageModule::fillIn(languageModule::localText_CannotStart()) + QStringLiteral("\n\n")
                + QString::fromUtf8(error.what())));
        return 1;
    }

    windows::mainWindow()->show();
    return app.exec();
}
