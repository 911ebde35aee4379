// What the benchmarks of the windows share: a process with a home of its own, the started editor and
// one dataset of the large template; opening that dataset through the load-dataset dialog and leaving
// it; waiting until a window has painted; and the bare Qt list in which their floors show the rows
// the same statements return.
#pragma once

#include "bench_support.h"

#include <QTemporaryDir>
#include <memory>
#include <vector>

class App;
class QListView;
class QStringListModel;
class QWidget;

namespace bench {

// A home folder of its own (the editor folder lands in its documents) and the offscreen platform, for
// the process; made before the application.
class EditorHome {
public:
    EditorHome();

private:
    QTemporaryDir home;
};

struct Dataset {
    QString gameFile;
    QString editorFile;
    // The editor database's connection, open for the whole run; every other one is the game's.
    sqlite3* editorConnection = nullptr;
};

// Starts the editor (the application's open step), records what each of its connections runs while a
// recording is on, makes one dataset of the large template and shows the start menu.
Dataset prepareEditor(App& app);

// Opens the dataset through the load-dataset dialog's OK, what it runs recorded into `statements` when
// given. Milliseconds from the OK until the editor has painted.
double openThroughDialog(std::vector<RecordedStatement>* statements = nullptr);
// Leaves the editor with Exit; nothing was changed, so nothing is asked.
void exitEditor();

// Delivers what is pending, a paint among it, so that the next paint seen is the next step's.
void settle();
// Processes events until a widget of `window` has painted, then returns `clock`'s milliseconds.
// Throws when nothing has painted within a minute.
double untilPainted(QWidget* window, const QElapsedTimer& clock);

// The floors' list: the quickest of Qt's lists, a bare QListView over a QStringListModel with rows of
// one height, the editor's size, a window of its own; shown once and then left inactive beside the
// start menu.
class BareList {
public:
    BareList();
    ~BareList();
    BareList(const BareList&) = delete;
    BareList& operator=(const BareList&) = delete;

    // Shows `rows` in place of what it held, one item a row; then `clock`'s milliseconds once it has
    // painted them.
    double show(const QStringList& rows, const QElapsedTimer& clock);

private:
    std::unique_ptr<QStringListModel> model;
    std::unique_ptr<QListView> list;
};

} // namespace bench
