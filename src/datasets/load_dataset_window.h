// The load-dataset dialog.
#pragma once

#include <QDialog>

class loadDatasetWindow : public QDialog {
    Q_OBJECT
public:
    loadDatasetWindow();
};

namespace windows {
::loadDatasetWindow* loadDatasetWindow();
} // namespace windows
