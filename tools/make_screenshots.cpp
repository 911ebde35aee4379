// Takes the README's pictures from the running program: the start menu, and the editor on each of
// its four pages with a new dataset made from the template. Run by tools/make_screenshots.sh.
//
//   quillory_screenshots --out DIR
//
// The program runs offscreen with a throwaway home folder, so nothing of the user's is read or
// written.

#include "app/app.h"
#include "app/main_window.h"
#include "core/session/app_module.h"
#include "core/storage/dataset_store.h"
#include "core/session/platform.h"
#include "core/storage/startup.h"
#include "ui/editor/edit_container.h"
#include "ui/editor/open_editor.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <stdexcept>

using appModule::session;

namespace {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// `photo`: the start menu's backdrop is stored in 256 colours, dithered, at a fraction of its full-colour
// size; the editor's pages stay in full colour, which their flat areas keep small (the palette Qt
// would choose for them spoils the flags).
void save(QWidget* window, const QString& folder, const QString& name, bool photo = false)
{
    QTest::qWait(50); // let pending layouts and repaints run
    const QImage shot = window->grab().toImage();
    const QImage picture = photo ? shot.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither)
                                 : shot.convertToFormat(QImage::Format_RGB888);
    const QString path = QDir(folder).filePath(name);
    if (!picture.save(path, "PNG", 9))
        throw Failure("cannot write " + path.toStdString());
    std::printf("%s\n", qPrintable(path));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "make_screenshots: no temporary folder\n");
        return 1;
    }
    qputenv("HOME", home.path().toUtf8());
    // This user's alone, as Qt wants the runtime folder to be (outside a desktop session there is none).
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    // The dates in one form, whoever takes the pictures.
    qputenv("LC_ALL", "C.UTF-8");
    for (const char* variable : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        qunsetenv(variable);
    QDir(home.path()).mkpath("Documents");

    App app(argc, argv);
    QString out;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2)
        if (args[i] == "--out")
            out = args[i + 1];
    if (out.isEmpty()) {
        std::fprintf(stderr, "usage: quillory_screenshots --out DIR\n");
        return 2;
    }
    try {
        if (!QDir().mkpath(out))
            throw Failure("cannot create " + out.toStdString());
        platform::setResourcesFolder(QStringLiteral(QUILLORY_RESOURCES_DIR));
        app.Event_Open();

        mainWindow* window = windows::mainWindow();
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            throw Failure("the start menu was not shown");
        save(window, out, "start_menu.png", true);

        datasets::NewDatasetInput input;
        input.name = QStringLiteral("Summer League");
        input.description = QStringLiteral("Every region renamed for the summer tournament.");
        input.userName = QStringLiteral("Alex Doe");
        input.email = QStringLiteral("alex@example.org");
        const int64_t english = appModule::findLanguage(session().languageItem, QStringLiteral("EN"));
        if (english >= 0)
            input.languageIndex = english;
        // A fixed moment, so that the pictures change only when what the windows show does.
        datasets::createAndOpenDataset(input, QDateTime(QDate(2026, 6, 1), QTime(9, 30)));
        editContainer* editor = window->myContainer.data();
        if (!editor)
            throw Failure("the editor did not open");
        const char* const pages[4] = { "editor_dataset.png", "editor_regions.png", "editor_countries.png",
            "editor_players.png" };
        for (int page = 0; page < 4; ++page) {
            editor->findChild<QTabWidget*>(QStringLiteral("tabEdit"))->setCurrentIndex(page);
            save(window, out, QString::fromLatin1(pages[page]));
        }
        // Leave as Exit with nothing changed would: nothing is kept anyway, the home folder goes.
        session().isChanged = false;
        delete editor;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_screenshots: %s\n", error.what());
        return 1;
    }
    return 0;
}
