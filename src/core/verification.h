// The verification e-mail's texts and the four-digit code stored with the dataset.
#pragma once

#include "core/app_module.h"

#include <QDateTime>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <cstdint>

namespace publishing {

// "Sending Email to _EMAIL_" with the address lower-cased, as typed otherwise.
QString sendingText(const QString& emailField);
// The subject with the game title put in.
QString verificationSubject();
// The body with its placeholders replaced: user name first, line breaks as carriage returns.
QString verificationBody(const QString& userName, const QString& code, const QDateTime& now);

// Four random decimal digits; the first may be 0.
QString makeCode();
// Stores the code in the dataset's row inside the connection's open transaction.
// Throws when the statement fails or the row does not exist.
void storeCode(SQLite::Database& editorDB, int64_t datasetID, const QString& code);
// Compares a typed code with the stored one written as four digits. Throws when the row cannot be read.
bool codeMatches(SQLite::Database& editorDB, int64_t datasetID, const QString& typed);

// Records a successful publication of the open dataset: stores the moment, commits the editor
// database's open transaction (with the Dataset page's edits) and begins a new one.
void recordPublished(appModule::Session& session, const QDateTime& moment);

} // namespace publishing
