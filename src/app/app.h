// The application object: the program's QApplication, its open step, and the wiring of the windows
// to the start menu that hosts the editor.
#pragma once

#include <QApplication>
#include <QString>
#include <memory>

namespace startup {
class FolderLock;
}

class App : public QApplication {
public:
    App(int& argc, char** argv);
    ~App() override;

    // The editor folder's name in the user's documents folder.
    QString folderString;

    // Prepares the editor folder (taken for this running copy), the editor database and the
    // language list. Throws AlreadyRunning, or a UserError that says what is wrong with which file.
    void Event_Open();

    // The editor folder's full path.
    QString editorFolder() const;

    // Lets go of the editor folder, so that another copy may take it.
    void releaseEditorFolder();

private:
    std::unique_ptr<startup::FolderLock> folderLock;
};

// The one application object.
App* theApp();
