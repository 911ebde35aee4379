#include "publish_database_window.h"

#include "core/publishing/http_connection.h"
#include "core/publishing/mail_socket.h"
#include "core/publishing/publish_file.h"
#include "core/upload/host_key_check.h"
#include "core/upload/publish_upload.h"
#include "core/publishing/publishing_requests.h"
#include "core/publishing/verification.h"
#include "ui/dialogs/status_panels.h"

#include "core/session/app_module.h"
#include "core/storage/editor_store.h"
#include "core/session/language_module.h"
#include "core/session/platform.h"
#include "ui/shared/captions.h"
#include "ui/shared/control_events.h"
#include "ui/shared/default_instance.h"
#include "ui/editor/edit_container.h"
#include "ui/editor/editor_host.h"
#include "ui/shared/guarded.h"
#include "ui/shared/messages.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <SQLiteCpp/Exception.h>
#include <functional>
#include <memory>
#include <optional>

using appModule::session;

using namespace languageModule;

namespace {

QPointer<publishDatabaseWindow> theWindow;

SQLite::Database& editorDatabase()
{
    return session().openEditorDB();
}

// The editor whose dataset is published; throws when no dataset is open in the editor.
editContainer& shownEditor()
{
    editContainer* editor = ui::editorHost().embeddedEditor();
    if (!editor)
        throw std::runtime_error("No dataset is open in the editor.");
    return *editor;
}

// The dataset's texts as the editor's Dataset page shows them: what the user sees is what is sent.
datasetClass shownDataset()
{
    return shownEditor().datasetTexts();
}

// A server request's failure as shown: the HTTP status after the message when there is one.
QString withStatus(int64_t status, const QString& message)
{
    return status ? message + QStringLiteral(" (") + QString::number(status) + QLatin1Char(')') : message;
}

template <class Panel>
void closePanel(QPointer<Panel>& panel)
{
    if (panel)
        panel->closePanel();
    panel = nullptr;
}

// What the message says of an upload that did not publish: the localised text whole and the cause, and
// what the server holds under the file's name when that is not simply what was there before.
QString uploadFailure(const publishing::UploadReport& report)
{
    using publishing::UploadOutcome;
    const UploadOutcome outcome = report.outcome;
    const QString& cause = report.cause;
    if (outcome == UploadOutcome::NewFileNotRegistered)
        return QStringLiteral("its new file is on the server under its name, but the server's confirmation was lost "
                              "(%1), so the dataset was not registered. Please publish it again to register it")
            .arg(cause);
    if (outcome == UploadOutcome::NewFileMaybePlaced)
        return QStringLiteral("its new file may now be on the server under its name, but the server's answer was lost "
                              "(%1) and the server could not be asked afterwards, so the dataset was not registered, "
                              "and players may not be able to download it. Please publish it again: that sets right "
                              "what the server holds and registers the dataset")
            .arg(cause);
    // The other upload's file holds the name whole; this one registers nothing.
    if (outcome == UploadOutcome::AnotherUploadPlaced)
        return cause;
    // Not ours to remove: nothing was written, and trying again changes nothing until it is gone.
    if (outcome == UploadOutcome::NameInTheWay)
        return cause
            + QStringLiteral(". Publish leaves it alone: it must be removed from the server before the dataset can be "
                             "published");
    QString text = localText_PleaseTryAgain() + QLatin1Char(' ') + cause;
    if (outcome == UploadOutcome::EarlierAside)
        text += QStringLiteral(". The dataset's earlier file could not be put back under its name, so players cannot "
                               "download the dataset now: it is kept on the server as %1, and the next Publish of "
                               "this dataset puts it back before anything else")
                    .arg(report.earlierKeptAs);
    else if (outcome == UploadOutcome::EarlierMaybeAside)
        text += QStringLiteral(". The dataset's earlier file may now be kept on the server as %1 instead of under its "
                               "name, so that players may not be able to download the dataset; the next Publish of "
                               "this dataset puts it back before anything else")
                    .arg(report.earlierKeptAs);
    return text;
}

// Ends a job beside the window, if any: nothing more is reported. Perhaps inside its own report, it is
// deleted once that is over.
template <class Job>
void letGo(QPointer<Job>& job)
{
    if (!job)
        return;
    job->cancel();
    job->deleteLater();
    job = nullptr;
}

// The moment of publication to the second, so that the stored and the shown value agree.
QDateTime publishMoment()
{
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

} // namespace

publishDatabaseWindow::publishDatabaseWindow()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    // No close box: the flow's own buttons are the ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(700, 500);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(0x67, 0x71, 0x79));
    setPalette(background);
    setWindowTitle(QStringLiteral("publishDatabaseWindow"));

    settings = publishing::loadSettings();

    cmdCancel = ui::pressOnReturn(new QPushButton(this));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(495, 450, 185, 30);
    cmdCancel->hide();

    MailSocket = new publishing::MailSocket(this);

    cmdTryAgain = ui::pressOnReturn(new QPushButton(this));
    cmdTryAgain->setObjectName(QStringLiteral("cmdTryAgain"));
    cmdTryAgain->setGeometry(20, 450, 185, 30);
    cmdTryAgain->hide();
    setTabOrder(cmdCancel, cmdTryAgain);

    connectEmail = new publishing::HttpConnection(this);
    connectPublish = new publishing::HttpConnection(this);

    // Every handler is guarded and runs only while the dialog is open.
    const auto handler = [this](auto method) {
        return ui::guarded([this, method](auto&&... args) {
            if (!closed)
                (this->*method)(std::forward<decltype(args)>(args)...);
        });
    };
    connect(cmdCancel, &QPushButton::clicked, this, [this] { ui::runGuarded([this] { cmdCancel_Action(); }); });
    connect(cmdTryAgain, &QPushButton::clicked, this, [this] {
        ui::runGuarded([this] {
            if (!closed)
                cmdTryAgain_Action();
        });
    });
    connect(MailSocket, &publishing::MailSocket::mailSent, this, handler(&publishDatabaseWindow::MailSocket_MailSent));
    connect(MailSocket, &publishing::MailSocket::serverError, this,
        handler(&publishDatabaseWindow::MailSocket_ServerError));
    connect(MailSocket, &publishing::MailSocket::error, this, handler(&publishDatabaseWindow::MailSocket_Error));
    connect(connectEmail, &publishing::HttpConnection::contentReceived, this,
        handler(&publishDatabaseWindow::connectEmail_ContentReceived));
    connect(connectEmail, &publishing::HttpConnection::error, this,
        handler(&publishDatabaseWindow::connectEmail_Error));
    connect(connectPublish, &publishing::HttpConnection::contentReceived, this,
        handler(&publishDatabaseWindow::connectPublish_ContentReceived));
    connect(connectPublish, &publishing::HttpConnection::error, this,
        handler(&publishDatabaseWindow::connectPublish_Error));
}

publishDatabaseWindow::~publishDatabaseWindow()
{
    closed = true;
    abortAll();
}

void publishDatabaseWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (opened)
        return;
    opened = true;
    ui::runGuarded([this] {
        cmdCancel_Open();
        cmdTryAgain_Open();
        Event_Open();
    });
}

void publishDatabaseWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape presses Cancel, and only while Cancel is offered.
    if (event->key() == Qt::Key_Escape && !cmdCancel->isVisible()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void publishDatabaseWindow::done(int result)
{
    closed = true;
    abortAll();
    QDialog::done(result);
}

void publishDatabaseWindow::abortAll()
{
    if (MailSocket)
        MailSocket->close();
    if (connectEmail)
        connectEmail->abort();
    if (connectPublish)
        connectPublish->abort();
    letGo(hostKeyCheck);
    dropBuild();
    if (upload) {
        upload->abort();
        upload->deleteLater();
        upload = nullptr;
    }
    unsetCursor();
}

void publishDatabaseWindow::closeDialog()
{
    done(QDialog::Rejected);
}

// ---- Window and control handlers ----

void publishDatabaseWindow::cmdCancel_Action()
{
    closeDialog();
}

void publishDatabaseWindow::cmdCancel_Open()
{
    ui::setCancelCaption(cmdCancel);
}

void publishDatabaseWindow::cmdTryAgain_Open()
{
    cmdTryAgain->setText(localText_TryAgain());
}

void publishDatabaseWindow::Event_Open()
{
    setWindowTitle(localText_MenuItem_PublishDataset());
    newSendingPanel();
    embedSendingPanelAndSend();
}

void publishDatabaseWindow::newSendingPanel()
{
    sendingEmail = new sendingEmailContainer(shownDataset().strEmail);
}

void publishDatabaseWindow::embedSendingPanelAndSend()
{
    sendingEmail->embedIn(this, 100, 150);
    setCursor(Qt::WaitCursor);
    // The mail is built from the event loop, after the panel is on screen.
    QTimer::singleShot(1, this, [this] {
        ui::runGuarded([this] {
            if (!closed)
                sendEmail();
        });
    });
}

void publishDatabaseWindow::MailSocket_MailSent()
{
    MailSocket->close();
    closePanel(sendingEmail);
    showEnterCode();
    setCursor(Qt::ArrowCursor);
}

void publishDatabaseWindow::showMailError(std::optional<int64_t> errorNumber, const QString& errorMessage)
{
    // The localised text ends the message with its own full stop.
    QString message = errorMessage.trimmed();
    while (message.endsWith(QLatin1Char('.')))
        message.chop(1);
    // A mail the program refused itself has no number worth showing.
    const QString text = errorNumber ? QString::number(*errorNumber) + QStringLiteral(" - ") + message : message;
    showMailProblem(localText_ErrorSendingMail().replace(QLatin1String("_ERRORTEXT_"), text));
}

void publishDatabaseWindow::showMailProblem(const QString& text)
{
    if (sendingEmail)
        sendingEmail->setMessageText(text);
    cmdTryAgain->show();
    cmdCancel->show();
    setCursor(Qt::ArrowCursor);
}

void publishDatabaseWindow::MailSocket_ServerError(int64_t errorNumber, const QString& errorMessage)
{
    showMailError(errorNumber, errorMessage);
}

void publishDatabaseWindow::MailSocket_Error(int64_t errorNumber, const QString& errorMessage)
{
    showMailError(errorNumber, errorMessage);
}

void publishDatabaseWindow::cmdTryAgain_Action()
{
    closePanel(sendingEmail);
    closePanel(enterCode);
    newSendingPanel();
    sendingEmail->setMessageText(publishing::sendingText(sendingEmail->emailField));
    cmdTryAgain->hide();
    cmdCancel->hide();
    embedSendingPanelAndSend();
}

void publishDatabaseWindow::connectEmail_ContentReceived(const QUrl&, int, const QByteArray& content)
{
    closePanel(sendingEmail);
    publishNow_step2(content);
}

void publishDatabaseWindow::connectEmail_Error(int64_t errorNumber, const QString& errorMessage)
{
    closePanel(sendingEmail);
    closePanel(waitingScreen);
    failPublishing(withStatus(errorNumber, errorMessage));
}

void publishDatabaseWindow::connectPublish_Error(int64_t errorNumber, const QString& errorMessage)
{
    closePanel(waitingScreen);
    if (connectPublish->requestMayHaveArrived()) {
        // Sent, and then no answer: the server may have registered the dataset or not. The request
        // is not sent again, and the user is not told either outcome as if it were known.
        ui::showMessage(localText_RegistrationUnknown().replace(QLatin1String("_ERRORMSG_"), errorMessage), this);
        closeDialog();
        return;
    }
    // A refusal with a status comes after a whole upload: the new file holds its name, unregistered.
    if (errorNumber != 0) {
        ui::showMessage(localText_RegistrationRefused().replace(QLatin1String("_ERRORMSG_"),
                            withStatus(errorNumber, errorMessage)),
            this);
        closeDialog();
        return;
    }
    failPublishing(withStatus(errorNumber, errorMessage));
}

void publishDatabaseWindow::connectPublish_ContentReceived(const QUrl&, int, const QByteArray&)
{
    closePanel(waitingScreen);
    ui::showMessage(localText_DatasetPublishSuccessful(), this);
    try {
        publishing::recordPublished(session(), datePublishDate);
        shownEditor().showPublished(datePublishDate);
    } catch (const std::exception& error) {
        // The dataset is on the server; only recording it failed. Say so and let the user leave.
        ui::reportError(QStringLiteral("The dataset was published, but the editor could not record it: %1.")
                            .arg(editorStore::failureReason(error, QStringLiteral("the editor database"))));
    }
    closeDialog();
}

// ---- Steps ----

QString publishDatabaseWindow::getCode()
{
    QString code = publishing::makeCode();
    publishing::storeCode(editorDatabase(), session().intSelectedDataset, code);
    return code;
}

void publishDatabaseWindow::sendEmail()
{
    // Settings with which the upload can never succeed are found out before the user is asked for
    // anything, not after the mail and the code.
    if (const std::optional<QString> placeholders = publishing::placeholderHosts(settings)) {
        failPublishing(*placeholders);
        return;
    }
    // The known-hosts file is read beside the window, which goes on meanwhile: whatever the setting
    // names, a named pipe or a file on a slow disk, the window never waits for it. The sending panel
    // stays meanwhile; the mail goes once the upload is found able to check the server's key.
    letGo(hostKeyCheck);
    try {
        hostKeyCheck = new publishing::HostKeyCheck(this);
        connect(hostKeyCheck, &publishing::HostKeyCheck::finished, this, ui::guarded([this](const QString& missing) {
            letGo(hostKeyCheck);
            if (closed)
                return;
            if (!missing.isEmpty()) {
                failPublishing(missing);
                return;
            }
            sendVerificationMail();
        }));
        hostKeyCheck->start(settings);
    } catch (const std::exception& error) {
        letGo(hostKeyCheck);
        failPublishing(QString::fromUtf8(error.what()));
    }
}

void publishDatabaseWindow::sendVerificationMail()
{
    // Any failure while the mail is built shows in the sending panel with Try Again and Cancel.
    try {
        const datasetClass shown = shownDataset();
        const QString recipient = shown.strEmail.trimmed();
        // An address that can never be one, or never be part of the publish file's name, is refused before
        // a code is made or anything is sent.
        if (const std::optional<QString> refused = publishing::refusedRecipient(shown.strEmail)) {
            showMailProblem(*refused);
            return;
        }
        MailSocket->address = settings.smtpHost;
        MailSocket->port = settings.smtpPort;
        MailSocket->username = settings.smtpUser;
        MailSocket->password = settings.smtpPassword;
        MailSocket->caFile = settings.smtpCaFile;
        MailSocket->timeoutSeconds = settings.smtpTimeoutSeconds;

        publishing::MailMessage message;
        message.from = settings.smtpSender;
        message.to = recipient;
        message.subject = publishing::verificationSubject();
        // What else the mail cannot carry is refused before the code, too.
        publishing::checkMailMessage(message);
        const QString code = getCode();
        message.body = publishing::verificationBody(shown.strUserName, code, QDateTime::currentDateTime());
        message.headers.append({ QStringLiteral("X-Mailer"), QStringLiteral("SMTP Test") });
        MailSocket->appendMessage(message);
        MailSocket->sendMail();
    } catch (const SQLite::Exception& error) {
        showMailError(error.getErrorCode(), QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        showMailError(std::nullopt, QString::fromUtf8(error.what()));
    }
}

void publishDatabaseWindow::showEnterCode()
{
    enterCode = new enterCodeContainer();
    connect(enterCode, &enterCodeContainer::codeEntered, this,
        ui::guarded([this](const QString& code) { publishNow_step1(code); }));
    enterCode->embedIn(this, 30, 20);
    cmdCancel->show();
    cmdTryAgain->setText(localText_sendMailAgain());
    cmdTryAgain->show();
    enterCode->txtCode->setFocus();
}

void publishDatabaseWindow::publishNow_step1(const QString& code)
{
    bool matches = false;
    try {
        matches = publishing::codeMatches(editorDatabase(), session().intSelectedDataset, code);
    } catch (const std::exception& error) {
        // The code screen stays, with Cancel, so the user can leave.
        ui::reportError(error);
        return;
    }
    if (!matches) {
        ui::showMessage(localText_CodeError(), this);
        return;
    }
    cmdCancel->hide();
    cmdTryAgain->hide();
    closePanel(enterCode);
    waitingScreen = new waitingContainer();
    waitingScreen->embedIn(this, 100, 150);
    waitingScreen->setMessageText(localText_CheckingEmail() + QStringLiteral("..."));
    connectEmail->send(publishing::showDatasetsUrl(settings, shownDataset().strEmail), settings.httpTimeoutSeconds);
}

void publishDatabaseWindow::failPublishing(const QString& detail)
{
    ui::showMessage(localText_DatasetNotPublished().replace(QLatin1String("_ERRORMSG_"), detail), this);
    closeDialog();
}

void publishDatabaseWindow::publishNow_step2(const QByteArray& content)
{
    std::optional<publishing::ListedDataset> found;
    try {
        found = publishing::readFirstDataset(content);
    } catch (const publishing::UnreadableReply& error) {
        failPublishing(QString::fromUtf8(error.what()));
        return;
    }
    // The list travels over plain HTTP: a name from it is used only when it is one of our publish files.
    if (found && !publishing::isPublishFileName(found->fileName)) {
        failPublishing(QStringLiteral("the publishing server named a file that is not a publish file"));
        return;
    }

    datasetClass dataset;
    dataset.intID = found ? found->id : 0;
    if (!found) {
        const QString email = shownDataset().strEmail;
        dataset.strFileNameUpload = publishing::generatedFileName(email);
        if (!publishing::fitsPublishFileName(email)) {
            failPublishing(QStringLiteral("the e-mail address cannot be part of a file name"));
            return;
        }
    } else {
        QPointer<publishDatabaseWindow> alive(this);
        const bool overwrite = ui::askYesNo(localText_EmailExists(), this);
        if (!alive || closed)
            return;
        if (!overwrite) {
            closeDialog();
            ui::showMessage(localText_NotPublished());
            return;
        }
        dataset.strFileNameUpload = found->fileName;
    }

    if (waitingScreen)
        waitingScreen->setMessageText(localText_Publishing() + QStringLiteral("..."));

    const datasetClass shown = shownDataset();
    dataset.strName = shown.strName;
    dataset.strDescription = shown.strDescription;
    dataset.strUserName = shown.strUserName;
    dataset.strEmail = shown.strEmail;
    dataset.intLanguageCode = session().intSelectedLanguage;
    dataset.datPublished = publishMoment();
    datePublishDate = dataset.datPublished;

    uploadAndRegister(dataset, found.has_value());
}

void publishDatabaseWindow::uploadAndRegister(const datasetClass& dataset, bool update)
{
    try {
        createPublishFile();
    } catch (const std::exception& error) {
        dropBuild();
        failPublishing(QString::fromUtf8(error.what()));
        return;
    }
    // The window goes on while the file is built; closing the dialog ends the build at once.
    connect(build, &publishing::PublishFileBuild::finished, this,
        ui::guarded([this, dataset, update](const QString& failure) {
            if (closed)
                return;
            if (!failure.isEmpty()) {
                dropBuild();
                failPublishing(failure);
                return;
            }
            uploadPublishFile(dataset, update);
        }));
}

void publishDatabaseWindow::uploadPublishFile(const datasetClass& dataset, bool update)
{
    // The upload runs beside the window; closing the dialog ends it at once, and what it had changed on
    // the server is set right beside, with nobody waiting for it.
    try {
        upload = new publishing::uploadCURL(this);
        // The text built in memory goes to the upload as it stands, shared rather than copied.
        upload->configure(settings, dataset.strFileNameUpload, build->text());
        // The names the upload may leave on the server are kept in the editor database, committed before
        // the server makes them, so that the dataset's next Publish settles what a crash left.
        upload->keepSideNamesIn(std::make_shared<publishing::SideNameStore>(session().openEditorDB(),
            [](const std::function<void(SQLite::Database&)>& write) {
                publishing::writeEditorDurably(session(), write);
            }));
    } catch (const std::exception& error) {
        if (upload)
            upload->deleteLater();
        upload = nullptr;
        dropBuild();
        failPublishing(localText_PleaseTryAgain() + QLatin1Char(' ') + QString::fromUtf8(error.what()));
        return;
    }
    connect(upload, &publishing::uploadCURL::finished, this,
        ui::guarded([this, dataset, update](const publishing::UploadReport& report) {
            if (upload) {
                upload->deleteLater();
                upload = nullptr;
            }
            if (closed)
                return;
            // Only a file that took its name after a confirmed upload is registered: one whose
            // confirmation was lost is left to the user's next Publish.
            if (report.outcome != publishing::UploadOutcome::Published) {
                failPublishing(uploadFailure(report));
                return;
            }
            connectPublish->send(publishing::registrationUrl(settings, dataset, update), settings.httpTimeoutSeconds,
                publishing::HttpConnection::Request::Change);
        }));
    try {
        upload->start();
    } catch (const std::exception& error) {
        upload->deleteLater();
        upload = nullptr;
        dropBuild();
        // Names that could not be recorded are this computer's trouble, and nothing was sent: said so.
        failPublishing(dynamic_cast<const publishing::SideNamesNotRecorded*>(&error)
                ? fillIn(localText_UploadNamesNotRecorded(), { { "_ERRORTEXT_", QString::fromUtf8(error.what()) } })
                : localText_PleaseTryAgain() + QLatin1Char(' ') + QString::fromUtf8(error.what()));
        return;
    }
    // The upload holds the text now.
    dropBuild();
}

void publishDatabaseWindow::createPublishFile()
{
    SQLite::Database& gameDB = session().openGameDB();
    // The build reads the file anew: it must still be the one the editor has open.
    if (editorStore::fileGone(gameDB))
        throw std::runtime_error(
            QStringLiteral("the dataset's file %1 was removed or replaced while the dataset was open")
                .arg(platform::shownPath(QString::fromStdString(gameDB.getFilename())))
                .toStdString());
    build = new publishing::PublishFileBuild(this);
    build->start(QString::fromStdString(gameDB.getFilename()));
}

void publishDatabaseWindow::dropBuild()
{
    letGo(build);
}

namespace windows {
::publishDatabaseWindow* publishDatabaseWindow()
{
    return ui::defaultInstance(theWindow);
}
} // namespace windows
