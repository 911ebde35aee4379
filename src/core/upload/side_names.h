// The names an upload uses in the upload folder beside the file's own: its temporary file and where the
// earlier file lies while the new one takes its place. Each upload makes names of its own (a random
// part), so two uploads of one file never touch each other's; they are written into the editor database
// before they are made on the server, so that the file's next upload finds what a crash or a cut left
// by asking about those names alone, never by listing the folder.
#pragma once

#include <QString>
#include <SQLiteCpp/Database.h>
#include <functional>
#include <stdexcept>
#include <vector>

namespace publishing {

struct SideName {
    enum class Kind { Temporary, Aside };
    QString name;
    Kind kind = Kind::Temporary;
    bool operator==(const SideName& other) const { return name == other.name && kind == other.kind; }
};

// Names for one upload of `fileName`: hidden, never of the publish file's form, with a random part.
SideName newSideName(const QString& fileName, SideName::Kind kind);
// The fixed names that earlier versions used for every upload of the file (".<name>.part" and
// ".<name>.previous"), which such a version may have left.
std::vector<SideName> fixedSideNames(const QString& fileName);

// The names an upload uses could not be read or recorded on this computer, so nothing was sent; what()
// gives the cause.
class SideNamesNotRecorded : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Creates the editor database's table of recorded names where it is missing.
void createSideNamesTable(SQLite::Database& editorDB);

// The recorded names, by upload folder (`place`: the server and the folder) and file name.
class SideNameStore {
public:
    // What is written goes through `writeDurably`, which runs the write it is given and makes it
    // durable before it returns (by default the write alone: a connection without an open transaction).
    explicit SideNameStore(SQLite::Database& db,
        std::function<void(const std::function<void(SQLite::Database&)>&)> writeDurably = {});

    // The file's recorded names, the latest first.
    std::vector<SideName> recorded(const QString& place, const QString& fileName);
    void record(const QString& place, const QString& fileName, const std::vector<SideName>& names);
    void forget(const QString& place, const QString& fileName, const std::vector<SideName>& names);

private:
    SQLite::Database& db;
    std::function<void(const std::function<void(SQLite::Database&)>&)> writeDurably;
};

} // namespace publishing
