// The gate through which SQLite opens every file of the editor folder: the databases and the names beside
// them under which it keeps their journals ("-journal", and "-wal" and "-shm" in write-ahead mode). SQLite
// opens those on its own schedule (a journal at a write, or at a read that finds one left), so the gate sits
// where it opens them: it is the unix VFS's "open" system call, and judges the very descriptor that SQLite
// goes on with.
#pragma once

#include "core/session/platform.h"
#include "core/session/user_error.h"

#include <QString>
#include <exception>
#include <optional>

namespace startup {

// Makes `folder` the one whose entries the gate judges, and puts the gate in place at the first call. An
// entry there opens only when it is an ordinary file with this one name (no link in its place, no named
// pipe, folder, device or hard link), or when nothing is there and it is made anew; no open waits, and
// a named pipe is never opened to find out what it is. Anything else fails to open as the system's
// refusal, and the gate notes the entry for the thread that asked. A replacement of the "open" call
// (the tests' failing calls) hands on to the one it replaces, which is the gate.
void gateFolder(const QString& folder);

// An entry of the editor folder that was refused, and the database it belongs to: itself, or the
// database whose journal it is.
struct RefusedEntry {
    QString path;
    platform::EntryKind kind = platform::EntryKind::None;
    QString database;
    bool isJournal() const { return path != database; }
};

// The entry behind `failure` when it is the engine's refusal to open a file: the one the gate refused last
// on this thread, or `database` itself when SQLite refused a link in its place before asking the system.
// Nothing for any other failure.
std::optional<RefusedEntry> refusedEntry(const std::exception& failure, const QString& database = QString());

// The refusal as the reason why a step failed ("…: reason."), and as the message of an opening it ends.
QString refusalReason(const RefusedEntry& entry);
UserError refusal(const RefusedEntry& entry);

} // namespace startup
