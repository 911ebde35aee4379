// The verification e-mail's texts and the four-digit code stored with the dataset.
#pragma once

#include "core/session/app_module.h"

#include <QDateTime>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

namespace publishing {

// "Sending Email to _EMAIL_" with the address lower-cased, as typed otherwise.
QString sendingText(const QString& emailField);
// The text that refuses the Dataset page's e-mail field, as typed, before any mail: an address the mail
// can never go to (the field trimmed), or one that cannot be part of the publish file's name
// (fitsPublishFileName), naming it and where to change it; nothing for an address that can be one. Only
// Publish tests an address: a dataset's fields take any text.
std::optional<QString> refusedRecipient(const QString& emailField);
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

// A publication could not be recorded; what() gives the cause in words a user understands.
class NotRecorded : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes into the editor database's open transaction, commits it and begins a new one. When that fails
// nothing of it is kept: the editor database's transaction is rolled back and begun anew, and no lock is
// left behind. Throws editorStore::TransactionLost when SQLite had ended the transaction by itself, else
// NotRecorded.
void writeEditorDurably(appModule::Session& session, const std::function<void(SQLite::Database&)>& write);

// Records a successful publication of the open dataset: stores the moment, commits the editor
// database's open transaction and begins a new one. When that fails nothing of it is kept: the editor
// database's transaction is rolled back and begun anew, so the stored moment stays the earlier one
// and no lock is left behind. Throws editorStore::TransactionLost when SQLite had ended the
// transaction by itself, else NotRecorded.
void recordPublished(appModule::Session& session, const QDateTime& moment);

} // namespace publishing
