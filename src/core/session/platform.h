// Small services of the platform that every subsystem shares: folders, dates, SQL text binding.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <SQLiteCpp/Statement.h>

namespace platform {

// The program's read-only resources folder (beside the executable unless overridden by tests).
QString resourcesFolder();
void setResourcesFolder(const QString& folder);
QString resourcePath(const QString& fileName);

// A path as the user is shown it: with the platform's folder separators.
QString shownPath(const QString& path);

// The user's documents folder; throws when the platform has none.
QString documentsFolder();

// SQL date and date-time text: "yyyy-MM-dd" and "yyyy-MM-dd HH:mm:ss", C locale.
QString sqlDate(const QDate& date);
QString sqlDateTime(const QDateTime& moment);
// The dates whose SQL date text reads back as the same date: a four-digit year, 1 to 9999.
QDate firstStorableDate();
QDate lastStorableDate();
// Stored date and date-time text ("yyyy-MM-dd", optionally followed by a blank or "T" and "HH:mm:ss",
// "HH:mm" or SQLite's "HH:mm:ss.SSS") read back as the wall clock it was written as, whatever the time
// zone now in effect: a local time the zone skips (a daylight-saving gap, or a zone other than the one
// it was written in) keeps its fields, at the offset in effect just before the skip. Invalid only when
// the text is none of these forms or names no real date or time.
QDateTime parseSqlDateTime(const QString& text);
// The date of the same text (its time of day, if any, is left out).
QDate parseSqlDate(const QString& text);
// The one form in which the program shows a date-time to the user.
QString localeDateTime(const QDateTime& moment);
// A stored date-time as read by parseSqlDateTime, shown: its locale form, or words saying that the
// stored value is no readable date.
QString shownStoredDateTime(const QDateTime& read);

// Binding and reading text through SQLiteCpp in UTF-8.
void bindText(SQLite::Statement& statement, int index, const QString& text);
QString columnText(SQLite::Statement& statement, const char* column);
QString columnText(SQLite::Statement& statement, int column);

// True when this process may create and change files in the folder (checked as the effective user,
// the one the files are written as).
bool isWritableFolder(const QString& folder);

// What stands at a path, told without opening it: opening a named pipe waits for a writer. An ordinary
// file that has other names too is a hard link: what is written under one name is written under all.
enum class EntryKind { None, Regular, Link, Folder, Pipe, Special, HardLink };
EntryKind entryKind(const QString& path);
EntryKind entryKind(const char* nativePath);
// What an open file is (None when the system cannot say, or when no name leads to it any more).
EntryKind openEntryKind(int descriptor);
// What an entry that is no plain file is, in the user's words.
QString kindText(EntryKind kind);
// True when the entry is an ordinary file, whether or not it has other names too: removing this name of it
// leaves the file under any other.
bool isFileUnderItsName(EntryKind kind);
// Removes a file only when it is one (isFileUnderItsName): a link, pipe or folder of the name is not the
// editor's.
void removePlainFile(const QString& path);

// True when a name leads out of the folder it is looked up in: a folder part, "." or "..".
bool leadsOutOfFolder(const QString& name);

// True when a name is a plain file name: not empty, not leading out of its folder, no control characters.
bool isPlainFileName(const QString& name);

// True when a text contains a C0 control character or DEL.
bool hasControlCharacters(const QString& text);
// True when a text can be a mail address: one "@" with text on both sides, and no blank, angle
// bracket or control character anywhere (any of these would end the address inside a mail command).
bool isUsableMailAddress(const QString& address);

} // namespace platform
