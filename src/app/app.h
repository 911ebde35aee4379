// The application object: the program's QApplication, its open step, and the wiring of the windows
// to the start menu that hosts the editor.
#pragma once

#include <QApplication>
#include <memory>
#include <optional>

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

    // Start-up's open step for the program: when the program cannot go on, it says why through the
    // message seam and returns the exit status to end with (0 when another copy runs, which is no
    // failure); nothing when the program goes on.
    std::optional<int> openOrSayWhy();

    // The program from its start to its end, as main runs it: the termination signals taken, the open
    // step, the start menu and the event loop until Exit Editor or a signal, then end(). Returns the
    // exit status.
    int run();

    // The program's one end, whatever ended it (Exit Editor, a termination signal, a start that cannot
    // go on): no box shows any more, the work beside the window is let go and waited for within its
    // bounds and what it made is removed, and the open dataset's edits are dropped unsaved. Returns the
    // status the end was first asked with (a signal's 128 + its number), else `status`.
    int end(int status);

    // Lets go of the editor folder, so that another copy may take it.
    void releaseEditorFolder();

private:
    std::unique_ptr<startup::FolderLock> folderLock;
};
