// What the windows need of the start menu, the window that hosts the editor. The window layer
// declares it; the program registers its start menu, so no window here depends on the one above.
#pragma once

#include <functional>

class QWidget;
class editContainer;

namespace ui {

class EditorHost {
public:
    // The window the editor is embedded in and the dialogs are modal within.
    virtual QWidget* hostWindow() = 0;
    // The editor embedded while a dataset is open (mainWindow.myContainer), or none.
    virtual editContainer* embeddedEditor() const = 0;
    virtual void setEmbeddedEditor(editContainer* editor) = 0;
    // Loads the open dataset into the embedded editor (mainWindow.openGameDatabase).
    virtual void openGameDatabase() = 0;
    // Enables or disables the start menu's entries: disabled exactly while an editor is shown.
    virtual void setEntriesEnabled(bool enabled) = 0;

protected:
    ~EditorHost() = default;
};

// Registers how to reach the host (made when first needed); none unregisters it.
void setEditorHost(std::function<EditorHost*()> host);
// The host; throws when the program registered none.
EditorHost& editorHost();
// The host's window, or none when no host is registered.
QWidget* hostWindow();

} // namespace ui
