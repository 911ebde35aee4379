/*
 * Keeps a single new-dataset dialog that deletes itself on close and clears its guarded pointer.
 */
#include "new_dataset_window.h"

#include "shell/ui_support.h"

namespace {
QPointer<newDatasetWindow> theWindow;
}

newDatasetWindow::newDatasetWindow()
{
    setAttribute(Qt::WA_DeleteOnClose);
}

namespace windows {
::newDatasetWindow* newDatasetWindow()
{
    return ui::defaultInstance(theWindow);
}
} // namespace windows
