/*
 * Keeps a single load-dataset dialog that deletes itself on close and clears its guarded pointer.
 */
#include "load_dataset_window.h"

#include "shell/ui_support.h"

namespace {
QPointer<loadDatasetWindow> theWindow;
}

loadDatasetWindow::loadDatasetWindow()
{
    setAttribute(Qt::WA_DeleteOnClose);
}

namespace windows {
::loadDatasetWindow* loadDatasetWindow()
{
    return ui::defaultInstance(theWindow);
}
} // namespace windows
