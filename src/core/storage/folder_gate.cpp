#include "folder_gate.h"

#include "core/session/local_texts.h"
#include "core/storage/editor_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <SQLiteCpp/Exception.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

namespace startup {

namespace {

using platform::EntryKind;
using OpenCall = int (*)(const char*, int, int);

// The call the gate hands every open on to: the engine's own.
OpenCall handOn = nullptr;

// The folder whose entries are judged: as SQLite names it (every link above it resolved) to tell its
// entries, and as the program names it to show them.
struct GatedFolder {
    std::mutex lock;
    std::string resolved;
    QString shown;
};
GatedFolder& gated()
{
    static GatedFolder folder;
    return folder;
}

// The last entry the gate refused on this thread, until the gate's next judgement there.
struct Refused {
    std::string path;
    EntryKind kind = EntryKind::None;
    bool set = false;
};
thread_local Refused lastRefused;

const char* const journalEndings[] = { "-journal", "-wal", "-shm" };

bool inGatedFolder(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (!slash)
        return false;
    const size_t length = static_cast<size_t>(slash - path);
    GatedFolder& folder = gated();
    const std::lock_guard<std::mutex> guard(folder.lock);
    return !folder.resolved.empty() && length == folder.resolved.size()
        && std::memcmp(path, folder.resolved.data(), length) == 0;
}

// The system's error for a refused entry: one that the engine takes for no other cause (EACCES next to a
// journal would read as a folder that may not be written).
int refusalError(EntryKind kind)
{
    switch (kind) {
    case EntryKind::Link:
        return ELOOP;
    case EntryKind::Folder:
        return EISDIR;
    case EntryKind::HardLink:
        return EMLINK;
    default:
        return ENXIO;
    }
}

int refuse(const char* path, EntryKind kind)
{
    lastRefused = { path, kind, true };
    errno = refusalError(kind);
    return -1;
}

int gatedOpen(const char* path, int flags, int mode)
{
    if (!path || !inGatedFolder(path))
        return handOn(path, flags, mode);
    lastRefused.set = false;
    // Judged by its name first, so that a named pipe or a device is never opened.
    const EntryKind named = platform::entryKind(path);
    if (named != EntryKind::None && named != EntryKind::Regular)
        return refuse(path, named);
    // Then what was opened, since another entry may take the name meanwhile: no link is followed and no
    // open waits for a pipe's other end.
    const int descriptor = handOn(path, flags | O_NOFOLLOW | O_NONBLOCK, mode);
    if (descriptor < 0) {
        const int error = errno;
        if (error == ELOOP)
            return refuse(path, EntryKind::Link);
        errno = error;
        return -1;
    }
    const EntryKind opened = platform::openEntryKind(descriptor);
    if (opened != EntryKind::Regular) {
        ::close(descriptor);
        if (opened == EntryKind::None) {
            // Removed since it was opened: what is written there would be lost.
            errno = ENOENT;
            return -1;
        }
        return refuse(path, opened);
    }
    if ((flags & O_NONBLOCK) == 0)
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

void putGateInPlace()
{
    sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
    if (!vfs || vfs->iVersion < 3 || !vfs->xGetSystemCall || !vfs->xSetSystemCall)
        return;
    handOn = reinterpret_cast<OpenCall>(vfs->xGetSystemCall(vfs, "open"));
    if (handOn)
        vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&gatedOpen));
}

// The entry as the program names it: in the editor folder as the program names that.
QString shownEntry(const std::string& path)
{
    const QString name = QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).fileName();
    GatedFolder& folder = gated();
    const std::lock_guard<std::mutex> guard(folder.lock);
    return QDir(folder.shown).filePath(name);
}

// The database an entry belongs to: the name without its journal's ending, or the entry itself.
QString databaseOf(const QString& entry)
{
    for (const char* ending : journalEndings)
        if (entry.endsWith(QLatin1String(ending)))
            return entry.chopped(static_cast<qsizetype>(std::strlen(ending)));
    return entry;
}

} // namespace

void gateFolder(const QString& folder)
{
    static std::once_flag placed;
    std::call_once(placed, putGateInPlace);
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    GatedFolder& gatedFolder = gated();
    const std::lock_guard<std::mutex> guard(gatedFolder.lock);
    gatedFolder.resolved
        = QFile::encodeName(resolved.isEmpty() ? QFileInfo(folder).absoluteFilePath() : resolved).toStdString();
    gatedFolder.shown = QDir::cleanPath(folder);
}

std::optional<RefusedEntry> refusedEntry(const std::exception& failure, const QString& database)
{
    const auto* engine = dynamic_cast<const SQLite::Exception*>(&failure);
    if (!engine || (engine->getErrorCode() & 0xff) != SQLITE_CANTOPEN)
        return std::nullopt;
    if (engine->getExtendedErrorCode() == SQLITE_CANTOPEN_SYMLINK)
        return database.isEmpty() ? std::nullopt : std::optional<RefusedEntry>({ database, EntryKind::Link, database });
    if (!lastRefused.set)
        return std::nullopt;
    const QString path = shownEntry(lastRefused.path);
    return RefusedEntry { path, lastRefused.kind, databaseOf(path) };
}

QString refusalReason(const RefusedEntry& entry)
{
    using namespace languageModule;
    return fillIn(entry.isJournal() ? localText_JournalNotOpened() : localText_EntryNotOpened(),
        { { "_FILE_", platform::shownPath(entry.path) }, { "_DATABASE_", platform::shownPath(entry.database) },
            { "_KIND_", platform::kindText(entry.kind) } });
}

UserError refusal(const RefusedEntry& entry)
{
    using namespace languageModule;
    const QString text = entry.isJournal()                         ? localText_JournalNotARegularFile()
        : QFileInfo(entry.path).fileName() == editorDatabaseName() ? localText_EditorDatabaseNotARegularFile()
                                                                   : localText_DatasetNotARegularFile();
    return UserError(fillIn(text,
        { { "_FILE_", platform::shownPath(entry.path) }, { "_DATABASE_", platform::shownPath(entry.database) },
            { "_KIND_", platform::kindText(entry.kind) } }));
}

} // namespace startup
