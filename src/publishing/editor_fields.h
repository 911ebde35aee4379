// What publishing reads from the editor's Dataset page, as it stands on the screen.
#pragma once

#include <QString>

class editContainer;

namespace publishing {

// The editor embedded in the start menu; throws when no dataset is open in the editor.
editContainer& openEditor();

QString datasetNameField();
QString userNameField();
QString emailField();
QString descriptionField();

} // namespace publishing
