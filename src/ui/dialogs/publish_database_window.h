// The publishing dialog: verification mail and code, the dataset-list request, the overwrite question,
// the publish file's upload and the registration with the publishing server.
#pragma once

#include "core/session/app_module.h"
#include "core/publishing/publishing_settings.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <cstdint>
#include <optional>

class QPushButton;
class sendingEmailContainer;
class waitingContainer;
class enterCodeContainer;

namespace publishing {
class MailSocket;
class HttpConnection;
class HostKeyCheck;
class PublishFileBuild;
class uploadCURL;
} // namespace publishing

class publishDatabaseWindow : public QDialog {
    Q_OBJECT
public:
    publishDatabaseWindow();
    ~publishDatabaseWindow() override;

    // ---- Properties ----
    QPointer<sendingEmailContainer> sendingEmail;
    QPointer<enterCodeContainer> enterCode;
    QPointer<waitingContainer> waitingScreen;
    QDateTime datePublishDate;

    // ---- Controls ----
    QPushButton* cmdCancel = nullptr;
    publishing::MailSocket* MailSocket = nullptr;
    QPushButton* cmdTryAgain = nullptr;
    publishing::HttpConnection* connectEmail = nullptr;
    publishing::HttpConnection* connectPublish = nullptr;

    // Where the dialog connects to; read when it is built.
    publishing::Settings settings;

    // ---- Handlers ----
    void cmdCancel_Action();
    void cmdCancel_Open();
    void MailSocket_MailSent();
    void MailSocket_ServerError(int64_t errorNumber, const QString& errorMessage);
    void MailSocket_Error(int64_t errorNumber, const QString& errorMessage);
    void cmdTryAgain_Action();
    void cmdTryAgain_Open();
    void connectEmail_ContentReceived(const QUrl& url, int httpStatus, const QByteArray& content);
    void connectEmail_Error(int64_t errorNumber, const QString& errorMessage);
    void connectPublish_Error(int64_t errorNumber, const QString& errorMessage);
    void connectPublish_ContentReceived(const QUrl& url, int httpStatus, const QByteArray& content);
    void Event_Open();

    // ---- Steps ----
    // Checks the settings the upload needs (beside the window, for the known-hosts file), then builds
    // and sends the verification mail.
    void sendEmail();
    void showEnterCode();
    QString getCode();
    void publishNow_step1(const QString& code);
    void publishNow_step2(const QByteArray& content);
    // Builds the publish file beside the window, uploads it and then registers the dataset.
    void uploadAndRegister(const datasetClass& dataset, bool update);
    // Starts building the publish file of the open dataset; the build reports its end. Throws when it
    // cannot start.
    void createPublishFile();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

public slots:
    void done(int result) override;

private:
    // Closes the dialog and ends every mail or request under way.
    void closeDialog();
    void abortAll();
    // The mail error in the sending panel: the number (when there is one), " - " and the message.
    void showMailError(std::optional<int64_t> errorNumber, const QString& errorMessage);
    // A text in the sending panel, with Try Again and Cancel: the mail did not go out.
    void showMailProblem(const QString& text);
    // The "could not be published" message with its detail, then the dialog closes.
    void failPublishing(const QString& detail);
    void newSendingPanel();
    // Embeds the sending panel, shows the wait cursor and starts sendEmail through a 1 ms timer.
    void embedSendingPanelAndSend();

    // The verification mail, once the settings are checked.
    void sendVerificationMail();

    // The built file's upload, then the registration.
    void uploadPublishFile(const datasetClass& dataset, bool update);
    // Ends the build, if any, and drops its text.
    void dropBuild();

    // The host key check before the mail, the publish file's build and then its upload, if any; each
    // reports on the event loop.
    QPointer<publishing::HostKeyCheck> hostKeyCheck;
    QPointer<publishing::PublishFileBuild> build;
    QPointer<publishing::uploadCURL> upload;
    bool opened = false;
    // Set once the dialog has closed: nothing more runs on it.
    bool closed = false;
};

namespace windows {
::publishDatabaseWindow* publishDatabaseWindow();
} // namespace windows
