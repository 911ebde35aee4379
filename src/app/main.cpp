/*
 * Starts the program only when there is a display to show on; otherwise it explains on stderr and
 * exits with status 2 before any application object is built.
 */
#include "app/app.h"

#include <cstdio>
#include <cstdlib>

namespace {
bool haveDisplay()
{
    // An explicitly chosen Qt platform plugin counts as enough on its own.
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
    return app.run();
}
