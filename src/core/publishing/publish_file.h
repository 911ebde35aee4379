// The publish file: the marked rows (isChanged = 1) of the five tables the editor changes, as compact JSON.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <memory>
#include <vector>

namespace publishing {

struct PublishedMember {
    const char* name; // the column's name, also the member's
    bool isNumber; // read as a 64-bit integer, else as text
};

struct PublishedTable {
    const char* name;
    const char* query; // its marked rows
    std::vector<PublishedMember> members;
};

// The five tables in the order of the document, each with its members in order.
const std::array<PublishedTable, 5>& publishedTables();

class BuildJob;

// Removes from `folder` every plain file of the publish file's own name form that no build of this
// process is writing: what a crash left. Anything else is never touched; a file that cannot be removed
// stays.
void removeLeftoverPublishFiles(const QString& folder);
// Removes every plain file of this process's builds that still has its name (the program's end).
void removeOwnPublishFiles();

// The publish file built beside the window: on a thread of its own, through a read-only connection of
// its own to the dataset's file, and streamed into a temporary file beside that file (in the editor
// folder) as the rows are read, so that neither the window nor the memory waits on the number of rows.
// A build fails, with what the database said, on a missing table or on a missing column of a table with
// marked rows.
//
// The build reads what is committed in the file. The editor offers Publish only when nothing is
// unsaved, so that is what the editor shows; and its own connection, which the window goes on using,
// is never touched from the build's thread, nor interrupted by stopping the build.
class PublishFileBuild : public QObject {
    Q_OBJECT
public:
    explicit PublishFileBuild(QObject* parent = nullptr);
    // Stops the build, as cancel() does.
    ~PublishFileBuild() override;

    // Starts building from the database file at `databasePath`; once only. First removes what earlier
    // builds left in its folder (removeLeftoverPublishFiles). Throws when no temporary file can be made.
    void start(const QString& databasePath);
    // Ends the build at once and removes its file; nothing is reported. The thread stops by itself
    // within a row or a few thousand of SQLite's steps.
    void cancel();

    // The temporary file: complete once finished() has reported success, and removed with this object.
    QString filePath() const { return path; }
    // True from start() until the build's thread has let go of the database and the file.
    bool running() const;

signals:
    // The build ended: `failure` is empty when the file is complete, else what went wrong.
    void finished(const QString& failure);

private:
    friend class BuildJob;
    void deliver(const QString& failure);

    std::shared_ptr<BuildJob> job;
    QString path;
};

} // namespace publishing
