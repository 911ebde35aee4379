// The application object: the program's QApplication, its open step, and the wiring of the windows
// to the start menu that hosts the editor.
#pragma once

#include <QApplication>
#include <memory>

namespace startup {
class FolderLock;
}

class App : public QApplication {
public:
    App(int& argc, char** argv);
    ~App() override;

    // Prepares the editor folder (startup::editorFolder(), named by startup::folderName()), taken for
    // this running copy, the editor database and the language list. Throws AlreadyRunning, or a
    // UserError that says what is wrong with which file.
    void Event_Open();

    // Lets go of the editor folder, so that another copy may take it.
    void releaseEditorFolder();

private:
    std::unique_ptr<startup::FolderLock> folderLock;
};
