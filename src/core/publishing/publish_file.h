// The publish file: the marked rows (isChanged = 1) of the five tables the editor changes, as compact JSON.
#pragma once

#include <QByteArray>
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

// Removes from `folder` every plain file named "quillory-publish-" + six small letters or digits +
// ".json": the publish files that earlier versions wrote there, left by a crash. Anything else is never
// touched; a file that cannot be removed stays.
void removeLeftoverPublishFiles(const QString& folder);

// The publish file built beside the window: on a thread of its own, through a read-only connection of
// its own to the dataset's file, into memory, so that the window never waits on the number of rows and
// nothing of the user's rows reaches the local disk. A build fails, with what the database said, on a
// missing table or on a missing column of a table with marked rows.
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

    // Starts building from the database file at `databasePath`; once only.
    void start(const QString& databasePath);
    // Ends the build at once; nothing is reported. The thread stops by itself within a row or a few
    // thousand of SQLite's steps, and drops what it built.
    void cancel();

    // The publish file's text once finished() has reported success; empty before. Shared, not copied.
    QByteArray text() const { return built; }
    // True from start() until the build's thread has let go of the database and the text.
    bool running() const;

signals:
    // The build ended: `failure` is empty when the text is complete, else what went wrong.
    void finished(const QString& failure);

private:
    friend class BuildJob;
    void deliver(const QString& failure, const QByteArray& text);

    std::shared_ptr<BuildJob> job;
    QByteArray built;
};

} // namespace publishing
