// The publishing dialog.
#pragma once

#include <QDialog>

class publishDatabaseWindow : public QDialog {
    Q_OBJECT
public:
    publishDatabaseWindow();
};

namespace windows {
::publishDatabaseWindow* publishDatabaseWindow();
} // namespace windows
