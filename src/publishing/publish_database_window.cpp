/*
 * The publishing dialog deletes itself on close; theWindow, a QPointer, then reads null.
 */
#include "publish_database_window.h"

#include "shell/ui_support.h"

namespace {
QPointer<publishDatabaseWindow> theWindow;
}

publishDatabaseWindow::publishDatabaseWindow()
{
    setAttribute(Qt::WA_DeleteOnClose);
}

namespace windows {
::publishDatabaseWindow* publishDatabaseWindow()
{
    return ui::defaultInstance(theWindow);
}
} // namespace windows
