// The new-dataset dialog.
#pragma once

#include <QDialog>

class newDatasetWindow : public QDialog {
    Q_OBJECT
public:
    newDatasetWindow();
};

namespace windows {
::newDatasetWindow* newDatasetWindow();
} // namespace windows
