#include "verification.h"

#include "core/session/app_module.h"
#include "core/storage/editor_store.h"
#include "core/publishing/publishing_requests.h"
#include "core/session/local_texts.h"
#include "core/session/platform.h"

#include <QRandomGenerator>
#include <SQLiteCpp/Statement.h>
#include <stdexcept>

namespace publishing {

using namespace languageModule;

QString sendingText(const QString& emailField)
{
    return localText_SendingEmail().replace(QLatin1String("_EMAIL_"), emailField.toLower());
}

std::optional<QString> refusedRecipient(const QString& emailField)
{
    const QString address = emailField.trimmed();
    if (!platform::isUsableMailAddress(address))
        return fillIn(localText_InvalidEmail(), { { "_EMAIL_", address } });
    if (!fitsPublishFileName(emailField))
        return fillIn(localText_EmailNotInFileName(), { { "_EMAIL_", emailField } });
    return std::nullopt;
}

QString verificationSubject()
{
    return localText_EmailSubject().replace(QLatin1String("_GAMETITLE_"), localText_GameTitle());
}

QString verificationBody(const QString& userName, const QString& code, const QDateTime& now)
{
    return localText_EmailBody()
        .replace(QLatin1String("_USERNAME_"), userName)
        .replace(QLatin1String("_NEWLINE_"), QString(QChar(13)))
        .replace(QLatin1String("_APPTITLE_"), localText_AppTitle())
        .replace(QLatin1String("_GAMETITLE_"), localText_GameTitle())
        .replace(QLatin1String("_CODE_"), code)
        .replace(QLatin1String("_TODAY_"), platform::localeDateTime(now));
}

QString makeCode()
{
    QString code;
    for (int i = 0; i < 4; ++i)
        code += QChar(u'0' + QRandomGenerator::system()->bounded(10));
    return code;
}

void storeCode(SQLite::Database& editorDB, int64_t datasetID, const QString& code)
{
    SQLite::Statement update(editorDB, "UPDATE tblDatasets SET datasetPublishCode = ? WHERE ID = ?;");
    update.bind(1, static_cast<int64_t>(code.toInt()));
    update.bind(2, datasetID);
    if (update.exec() != 1)
        throw std::runtime_error("The verification code cannot be stored: the dataset is not in the editor database.");
}

bool codeMatches(SQLite::Database& editorDB, int64_t datasetID, const QString& typed)
{
    SQLite::Statement query(editorDB, "SELECT datasetPublishCode FROM tblDatasets WHERE ID = ?;");
    query.bind(1, datasetID);
    if (!query.executeStep())
        throw std::runtime_error("The verification code cannot be read: the dataset is not in the editor database.");
    const int64_t stored = query.getColumn("datasetPublishCode").getInt64();
    return QStringLiteral("%1").arg(stored, 4, 10, QLatin1Char('0')) == typed;
}

void writeEditorDurably(appModule::Session& session, const std::function<void(SQLite::Database&)>& write)
{
    SQLite::Database& editorDB = session.openEditorDB();
    appModule::DatasetTransactions& transactions = session.openTransactions();
    try {
        editorStore::editStep(editorDB, [&] { write(editorDB); });
        transactions.commitEditor();
    } catch (const std::exception& error) {
        // Nothing of the write may stay pending to be stored by a later Save, nor may a failed commit
        // keep its lock, which shuts other programs out of the editor database. While Publish is offered
        // the transaction holds no edit, only the verification code, which has served its purpose.
        try {
            transactions.rollbackEditor();
        } catch (const std::exception&) {
            // The error that stopped the write is the one to report.
        }
        transactions.beginWhereMissing();
        if (dynamic_cast<const editorStore::TransactionLost*>(&error))
            throw;
        throw NotRecorded(editorStore::failureReason(error, QStringLiteral("the editor database")).toStdString());
    }
}

void recordPublished(appModule::Session& session, const QDateTime& moment)
{
    // The stored moment stays the earlier one when this fails, as the page shows it.
    writeEditorDurably(session, [&](SQLite::Database& editorDB) {
        SQLite::Statement update(editorDB, "UPDATE tblDatasets SET datasetPublished = ? WHERE ID = ?;");
        platform::bindText(update, 1, platform::sqlDateTime(moment));
        update.bind(2, session.intSelectedDataset);
        update.exec();
    });
}

} // namespace publishing
