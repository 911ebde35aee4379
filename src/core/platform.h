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
// Reads SQL date-time text (also "yyyy-MM-ddTHH:mm:ss" and a bare date); invalid when it is none.
QDateTime parseSqlDateTime(const QString& text);
QDate parseSqlDate(const QString& text);
// The one form in which the program shows a date-time to the user.
QString localeDateTime(const QDateTime& moment);

// Binding and reading text through SQLiteCpp in UTF-8.
void bindText(SQLite::Statement& statement, int index, const QString& text);
QString columnText(SQLite::Statement& statement, const char* column);
QString columnText(SQLite::Statement& statement, int column);

// True when this process may create and change files in the folder (checked as the effective user,
// the one the files are written as).
bool isWritableFolder(const QString& folder);

// True when a name is a plain file name: no folder part, not "." or "..", no control characters.
bool isPlainFileName(const QString& name);

// True when a text contains a C0 control character or DEL.
bool hasControlCharacters(const QString& text);
// True when a text can be a mail address: one "@" with text on both sides, and no blank, angle
// bracket or control character anywhere (any of these would end the address inside a mail command).
bool isUsableMailAddress(const QString& address);

} // namespace platform
