/*
 * Shared platform helpers: the resources and documents folders, date text written and read in the
 * C locale, UTF-8 text through SQLiteCpp, and checks of file-system entries and names.
 * parseSqlDateTime and parseSqlDate both read through readWallClock, so they accept the same
 * texts. entryKind and openEntryKind both classify through kindOf, so a path and an open
 * descriptor get the same kinds.
 */
#include "platform.h"

#include "core/session/local_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTimeZone>
#include <SQLiteCpp/Column.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdexcept>
#include <unistd.h>

namespace platform {

namespace {
// A function-local static holds the override and is shared by resourcesFolder and
// setResourcesFolder; while it is empty, the folder beside the executable is used.
QString& resourcesOverride()
{
    static QString folder;
    return folder;
}
} // namespace

QString resourcesFolder()
{
    if (!resourcesOverride().isEmpty())
        return resourcesOverride();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/resources");
}

void setResourcesFolder(const QString& folder)
{
    resourcesOverride() = folder;
}

QString resourcePath(const QString& fileName)
{
    return QDir(resourcesFolder()).filePath(fileName);
}

QString shownPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString documentsFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        throw std::runtime_error("The user's documents folder cannot be found.");
    return folder;
}

QString sqlDate(const QDate& date)
{
    // QLocale::c() keeps digits ASCII and the pattern fixed whatever the user's locale, so month 3
    // and day 5 always give "-03-05".
    return QLocale::c().toString(date, QStringLiteral("yyyy-MM-dd"));
}

QString sqlDateTime(const QDateTime& moment)
{
    return QLocale::c().toString(moment, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDate firstStorableDate()
{
    // The "yyyy" pattern writes four digits and readWallClock reads back only ten characters, so
    // years 1 to 9999 are the ones that round-trip.
    return QDate(1, 1, 1);
}

QDate lastStorableDate()
{
    return QDate(9999, 12, 31);
}

namespace {
// The wall-clock fields of stored text; false when it is no stored date or date-time.
bool readWallClock(const QString& text, QDate& date, QTime& time)
{
    // The text is trimmed, then its first ten characters are read as the date; "yyyy-MM-dd
    // HH:mm:ss" leaves a rest of nine, starting with the blank.
    const QString t = text.trimmed();
    date = QLocale::c().toDate(t.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return false;
    const QString rest = t.mid(10);
    if (rest.isEmpty()) {
        time = QTime(0, 0);
        return true;
    }
    // Only a blank, as sqlDateTime writes, or the ISO "T" may follow the date; any other trailing
    // text fails the whole read.
    if (rest.front() != QLatin1Char(' ') && rest.front() != QLatin1Char('T'))
        return false;
    // The formats are tried in order and the first valid time wins; each must match the whole rest
    // of the text, so fractional seconds reach the third format.
    for (const char* format : { "HH:mm:ss", "HH:mm", "HH:mm:ss.zzz" }) {
        time = QLocale::c().toTime(rest.mid(1), QString::fromLatin1(format));
        if (time.isValid())
            return true;
    }
    return false;
}
} // namespace

QDateTime parseSqlDateTime(const QString& text)
{
    QDate date;
    QTime time;
    if (!readWallClock(text, date, time))
        return QDateTime();
    // If the zone skips this wall-clock time, Qt gives an invalid value or shifts the time, so
    // comparing the fields detects the skip.
    QDateTime local(date, time, Qt::LocalTime);
    if (local.isValid() && local.date() == date && local.time() == time)
        return local;
    // The local zone skips this wall-clock time. What was written is still the time to show: keep it,
    // at the offset the zone had a day before (no skip lasts longer).
    const int offsetBefore = QDateTime(date, time, Qt::UTC).addDays(-1).toLocalTime().offsetFromUtc();
    // For example, a time inside a one-hour spring gap, where the zone stood at +1:00 a day
    // earlier, keeps its fields at a fixed +1:00.
    return QDateTime(date, time, QTimeZone(offsetBefore));
}

QDate parseSqlDate(const QString& text)
{
    QDate date;
    QTime time;
    return readWallClock(text, date, time) ? date : QDate();
}

QString localeDateTime(const QDateTime& moment)
{
    // Short date and time of the user's locale: the one form every window shows.
    const QLocale locale = QLocale::system();
    return locale.toString(moment.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(moment.time(), QLocale::ShortFormat);
}

QString shownStoredDateTime(const QDateTime& read)
{
    return read.isValid() ? localeDateTime(read) : languageModule::localText_UnreadableDate();
}

void bindText(SQLite::Statement& statement, int index, const QString& text)
{
    statement.bind(index, text.toStdString());
}

QString columnText(SQLite::Statement& statement, const char* column)
{
    return QString::fromStdString(statement.getColumn(column).getString());
}

QString columnText(SQLite::Statement& statement, int column)
{
    return QString::fromStdString(statement.getColumn(column).getString());
}

bool isWritableFolder(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    // AT_EACCESS checks as the effective user; X_OK is required as well, because creating a file
    // needs search permission on the folder.
    return faccessat(AT_FDCWD, native.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

namespace {
EntryKind kindOf(const struct stat& found)
{
    const mode_t mode = found.st_mode;
    if (S_ISREG(mode))
        return found.st_nlink == 1 ? EntryKind::Regular : found.st_nlink == 0 ? EntryKind::None : EntryKind::HardLink;
    if (S_ISLNK(mode))
        return EntryKind::Link;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    return S_ISFIFO(mode) ? EntryKind::Pipe : EntryKind::Special;
}
} // namespace

EntryKind entryKind(const QString& path)
{
    return entryKind(QFile::encodeName(path).constData());
}

EntryKind entryKind(const char* nativePath)
{
    struct stat found { };
    // lstat does not follow symbolic links, so a link is reported as Link; any failure, including
    // a missing path, gives None.
    if (::lstat(nativePath, &found) != 0)
        return EntryKind::None;
    return kindOf(found);
}

EntryKind openEntryKind(int descriptor)
{
    struct stat found { };
    // fstat describes the open file itself, so renaming or removing its name after opening does
    // not change the result.
    if (::fstat(descriptor, &found) != 0)
        return EntryKind::None;
    return kindOf(found);
}

QString kindText(EntryKind kind)
{
    switch (kind) {
    case EntryKind::Link:
        return languageModule::localText_KindLink();
    case EntryKind::Folder:
        return languageModule::localText_KindFolder();
    case EntryKind::Pipe:
        return languageModule::localText_KindPipe();
    case EntryKind::HardLink:
        return languageModule::localText_KindHardLink();
    // Regular and None reach the default as well and read as special.
    default:
        return languageModule::localText_KindSpecial();
    }
}

bool isFileUnderItsName(EntryKind kind)
{
    return kind == EntryKind::Regular || kind == EntryKind::HardLink;
}

void removePlainFile(const QString& path)
{
    if (isFileUnderItsName(entryKind(path)))
        QFile::remove(path);
}

bool leadsOutOfFolder(const QString& name)
{
    // Without a separator a name cannot leave its folder, so ".." inside a name is harmless.
    return name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\'));
}

bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !leadsOutOfFolder(name) && !hasControlCharacters(name);
}

bool hasControlCharacters(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

bool isUsableMailAddress(const QString& address)
{
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // The first and last "@" must be the same one, at neither end: "a@b" passes, while "@b", "a@"
    // and "a@b@c" fail.
    if (at <= 0 || at != address.lastIndexOf(QLatin1Char('@')) || at == address.size() - 1)
        return false;
    if (hasControlCharacters(address))
        return false;
    for (const QChar c : address)
        if (c.isSpace() || c == QLatin1Char('<') || c == QLatin1Char('>'))
            return false;
    return true;
}

} // namespace platform
