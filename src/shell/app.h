// The application object and the open step that prepares the editor folder and the languages.
#pragma once

#include <QApplication>
#include <QString>

class App : public QApplication {
public:
    App(int& argc, char** argv);

    // The editor folder's name in the user's documents folder.
    QString folderString;

    // Prepares the editor folder, the editor database and the language list.
    // Throws with a message that names what failed.
    void Event_Open();

    // The editor folder's full path.
    QString editorFolder() const;
};

// The one application object.
App* theApp();

namespace startup {
// The open step's parts, usable without an App (tests call them with a plain QApplication).
QString folderName();
void openEditorDatabase(const QString& editorFolder);
void readLanguages(const QString& templatePath);
} // namespace startup
