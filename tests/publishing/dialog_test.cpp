// The publishing dialog from the editor's Publish to the server, against real SMTP, SFTP and HTTP peers,
// and what each way out leaves in the editor database.
#include "built_publish_file.h"
#include "peer_process.h"
#include "support/cases.h"
#include "support/editor_controls.h"
#include "support/window_support.h"

#include "core/session/app_module.h"
#include "core/storage/dataset_store.h"
#include "core/session/platform.h"
#include "core/publishing/publish_file.h"
#include "core/publishing/publishing_settings.h"
#include "core/storage/editor_files.h"
#include "ui/editor/edit_container.h"
#include "ui/editor/open_editor.h"
#include "ui/dialogs/publish_database_window.h"
#include "ui/dialogs/status_panels.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QScopeGuard>
#include <SQLiteCpp/Statement.h>
#include <condition_variable>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using appModule::session;

using testing_support::controls;
using testing_support::LoopGapMeter;
using testing_support::PeerProcess;
using testing_support::queryPairs;
using testing_support::Replies;
using testing_support::withReplies;
using Reply = ui::Reply;

namespace {

const char* smtpPassword = "vorli7-test-pass";
const char* sftpPassword = "Harbor-pass!472";

class PublishDialog : public testing_support::StartedEditor {
protected:
    struct Peers {
        QStringList smtp;
        QStringList http;
        QStringList sftp;
    };

    void SetUp() override
    {
        StartedEditor::SetUp();
        temporary = std::make_unique<testing_support::OwnTemporaryFolder>();
        if (!QFile::exists(platform::resourcePath("input_database_editor.db")))
            GTEST_SKIP() << "the template database is not built";
    }

    void TearDown() override
    {
        if (dialog)
            dialog->done(0);
        QApplication::processEvents();
        smtp.reset();
        sftp.reset();
        http.reset();
        temporary.reset();
        StartedEditor::TearDown();
    }

    // Starts the peers, points publishing at them and opens a dataset with marked rows in the editor.
    void prepare(const Peers& peers = {}, const QString& extraSettings = QString())
    {
        smtp = std::make_unique<PeerProcess>("smtp_peer.py",
            QStringList { "--user", "verify@quillory.test", "--password", smtpPassword } + peers.smtp);
        sftp = std::make_unique<PeerProcess>("sftp_peer.py",
            QStringList { "--user", "kestrow", "--password", sftpPassword } + peers.sftp);
        http = std::make_unique<PeerProcess>("http_peer.py", peers.http);
        ASSERT_TRUE(smtp->port() && sftp->port() && http->port());

        QFile ini(publishing::overrideSettingsPath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[server]\nhost=127.0.0.1\nhttpPort=%1\nhttpTimeoutSeconds=10\n"
                                 "[smtp]\nhost=127.0.0.1\nport=%2\nsender=verify@quillory.test\n"
                                 "user=verify@quillory.test\npassword=%3\ncaFile=%4\ntimeoutSeconds=20\n"
                                 "[sftp]\nport=%5\nuser=kestrow\npassword=\"%6\"\nfolder=/upload/\nknownHosts=%7\n")
                      .arg(http->port())
                      .arg(smtp->port())
                      .arg(smtpPassword, smtp->file("ca.pem"))
                      .arg(sftp->port())
                      .arg(sftpPassword, sftp->file("hashed_known_hosts"))
                      .toUtf8());
        // Later keys win: a test's own settings replace the ones above.
        ini.write(extraSettings.toUtf8());
        ini.close();

        datasets::NewDatasetInput input;
        input.name = "Derby Days";
        input.description = "Cup & league = fun";
        input.userName = "Jo Tester";
        input.email = "Jo.Tester@Example.org";
        input.languageIndex = session().intSelectedLanguage;
        datasetID = datasets::createDataset(session(), input);
        // Edits saved before: Publish is offered only with nothing unsaved.
        session().gameDB->exec("UPDATE tblPlayers SET skill = 11, isChanged = 1 WHERE ID IN "
                               "(SELECT ID FROM tblPlayers ORDER BY ID LIMIT 3);");
        session().gameDB->exec("UPDATE tblRegions SET fifaCode = 'Assoc', isChanged = 1 WHERE ID = 1;");
        if (manyMarkedPlayers > 0) {
            // Of no country, so that no page lists them.
            SQLite::Statement many(*session().gameDB,
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                "INSERT INTO tblPlayers (firstName, lastName, countryID, picture, skill, talent, birthday, position, "
                "isChanged) SELECT 'Many', 'Players', -1, 'player01.png', 9, 4, '1990-01-01', 2, 1 FROM n;");
            many.bind(1, manyMarkedPlayers);
            many.exec();
        }
        editor = datasets::openEditor();
        ASSERT_NE(editor, nullptr);
        // The address as the user typed it on the Dataset page: blanks and capitals.
        controls(editor).txtDatabaseDetails(2)->setText(" Jo.Tester@Example.org ");
    }

    void openDialog()
    {
        dialog = windows::publishDatabaseWindow();
        dialog->open();
    }

    bool waitFor(const std::function<bool()>& condition, int ms = 30000) { return QTest::qWaitFor(condition, ms); }
    bool waitForCodeEntry()
    {
        return waitFor([&] { return dialog && dialog->enterCode && dialog->enterCode->isVisible(); });
    }
    // Closed as the user sees it: gone, or no longer shown.
    bool dialogClosed() const { return !dialog || !dialog->isVisible(); }
    bool waitForClosed()
    {
        return waitFor([&] { return dialogClosed(); });
    }
    // Closes the dialog as its Cancel would and lets it go; how long that took on this thread.
    qint64 closeDialogTimed()
    {
        QElapsedTimer clock;
        clock.start();
        dialog->done(0);
        QApplication::processEvents();
        return clock.elapsed();
    }
    // The publish file of the open dataset, built as Publish builds it.
    std::string builtPublishFile() const
    {
        const testing_support::BuiltPublishFile built = testing_support::buildPublishFile(
            QString::fromStdString(session().gameDB->getFilename()));
        EXPECT_TRUE(built.reported && built.failure.isEmpty()) << built.failure.toStdString();
        return built.bytes;
    }
    // The waiting panel's text while the publish file is built and uploaded.
    bool publishingShown() const
    {
        return dialog && dialog->waitingScreen && dialog->waitingScreen->messageText() == "Publishing dataset...";
    }

    std::vector<QJsonObject> mails() const { return smtp->records("mails.jsonl"); }
    QString codeOfMail(size_t index) const
    {
        const auto all = mails();
        if (index >= all.size())
            return QString();
        return QRegularExpression("dataset: ([0-9]{4})").match(all[index]["body"].toString()).captured(1);
    }

    void typeCode(const QString& code)
    {
        ASSERT_TRUE(dialog && dialog->enterCode);
        dialog->enterCode->txtCode->setText(code);
        QTest::keyClick(dialog->enterCode->txtCode, Qt::Key_Return);
    }

    std::vector<QJsonObject> requests(const char* path) const
    {
        std::vector<QJsonObject> found;
        for (const QJsonObject& request : http->records("requests.jsonl"))
            if (request["path"].toString() == path)
                found.push_back(request);
        return found;
    }

    // Publish files left on this machine: in the editor folder, where earlier versions wrote them, and
    // anything of ours in the temporary folder.
    QStringList localLeftovers() const
    {
        return QDir(startup::editorFolder()).entryList({ "quillory-publish-*" }, QDir::Files | QDir::Hidden)
            + temporary->files();
    }

    // Every file of the upload folder, a temporary one too.
    QStringList uploads() const { return QDir(sftp->file("root/upload")).entryList(QDir::Files | QDir::Hidden); }
    // A file in the upload folder, as an earlier Publish left it.
    void placeUpload(const QString& name, const QByteArray& content) const
    {
        QFile file(sftp->file("root/upload/" + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QVariant storedCode() const
    {
        return testing_support::valueOn(*session().editorDB, "SELECT datasetPublishCode FROM tblDatasets WHERE ID = ?;",
            { QVariant::fromValue(datasetID) });
    }

    QString storedPublished() const
    {
        SQLite::Statement query(*session().editorDB, "SELECT datasetPublished FROM tblDatasets WHERE ID = ?;");
        query.bind(1, datasetID);
        EXPECT_TRUE(query.executeStep());
        return query.getColumn(0).isNull() ? QString() : platform::columnText(query, 0);
    }

    // Runs the flow up to the code check with the newest mailed code.
    // Lets a reply the HTTP peer holds (--X-wait-for go) go.
    void openGate() const
    {
        QFile gate(http->file("go"));
        ASSERT_TRUE(gate.open(QIODevice::WriteOnly));
    }
    void publishWithMailedCode()
    {
        openDialog();
        ASSERT_TRUE(waitForCodeEntry());
        typeCode(codeOfMail(mails().size() - 1));
    }

    std::unique_ptr<PeerProcess> smtp;
    std::unique_ptr<PeerProcess> sftp;
    std::unique_ptr<PeerProcess> http;
    // The temporary folder: nothing of the publish file may be there.
    std::unique_ptr<testing_support::OwnTemporaryFolder> temporary;
    // Players marked besides the few that prepare() marks, all saved before the editor opens.
    int64_t manyMarkedPlayers = 0;
    QPointer<publishDatabaseWindow> dialog;
    editContainer* editor = nullptr;
    int64_t datasetID = 0;
};

TEST_F(PublishDialog, PublishesNewDatasetFromMailToRegistration)
{
    prepare();
    openDialog();
    // Shown at once, lower-cased and untrimmed; the mail only leaves from the timer.
    ASSERT_TRUE(dialog->sendingEmail);
    EXPECT_EQ(dialog->sendingEmail->messageText(), "Sending Email to  jo.tester@example.org ");
    EXPECT_EQ(dialog->cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(dialog->windowTitle(), "Publish Dataset");

    ASSERT_TRUE(waitForCodeEntry());
    EXPECT_FALSE(dialog->sendingEmail);
    EXPECT_TRUE(dialog->cmdCancel->isVisible());
    EXPECT_EQ(dialog->cmdTryAgain->text(), "Send Email again");
    EXPECT_EQ(dialog->enterCode->lblLabelCode->text(), "CODE");
    EXPECT_TRUE(dialog->enterCode->txtPublishText->toPlainText().contains("users of the game SOLVANTA"));

    ASSERT_EQ(mails().size(), 1u);
    const QJsonObject mail = mails()[0];
    EXPECT_EQ(mail["rcpt_tos"].toArray().at(0).toString(), "Jo.Tester@Example.org");
    EXPECT_EQ(mail["subject"].toString(), "Solvanta - Verify your Email");
    EXPECT_EQ(mail["x_mailer"].toString(), "SMTP Test");
    EXPECT_TRUE(
        mail["body"].toString().startsWith("Dear Jo Tester,\r\n\r\nthank you for using the Quillory of Solvanta."));
    const QString code = codeOfMail(0);
    ASSERT_EQ(code.size(), 4);

    // Short and wrong codes are refused and change nothing.
    Replies replies { Reply::Ok, Reply::Ok, Reply::Ok };
    typeCode(code.left(3));
    typeCode(code == "0000" ? "0001" : "0000");
    EXPECT_EQ(replies.seen(),
        QStringList({ "This code is incorrect. Please enter the correct code.",
            "This code is incorrect. Please enter the correct code." }));
    EXPECT_TRUE(requests("/api/showDatasets").empty());

    typeCode(code);
    ASSERT_TRUE(waitForClosed());
    const QStringList texts = replies.seen();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[2].startsWith("The dataset was published successfully.")) << texts[2].toStdString();

    // The list request carries the address as typed.
    ASSERT_EQ(requests("/api/showDatasets").size(), 1u);
    EXPECT_EQ(queryPairs(requests("/api/showDatasets")[0]),
        (std::vector<std::pair<QString, QString>> { { "datasetUserEMail", " Jo.Tester@Example.org " } }));

    // The uploaded file is exactly the publish file of the marked rows.
    const QString fileName = "sv_dataset_ Jo.Tester@Example.org .json";
    EXPECT_EQ(uploads(), QStringList { fileName });
    const QByteArray uploaded = sftp->readFile("root/upload/" + fileName);
    EXPECT_EQ(uploaded.toStdString(), builtPublishFile());
    EXPECT_TRUE(uploaded.startsWith("{\"tblPlayers\":[{\"ID\":"));
    EXPECT_TRUE(localLeftovers().isEmpty()) << localLeftovers().join(", ").toStdString();

    // ADD with the Part's keys.
    const auto registrations = requests("/api/publishDataset");
    ASSERT_EQ(registrations.size(), 1u);
    const auto query = queryPairs(registrations[0]);
    std::vector<QString> keys;
    for (const auto& pair : query)
        keys.push_back(pair.first);
    EXPECT_EQ(keys,
        (std::vector<QString> { "type", "datasetName", "datasetFileName", "datasetUserName", "datasetUserEmail",
            "datasetLanguage", "datasetPublishDate", "datasetDescription" }));
    EXPECT_EQ(query[0].second, "ADD");
    EXPECT_EQ(query[1].second, "Derby Days");
    EXPECT_EQ(query[2].second, fileName);
    EXPECT_EQ(query[4].second, " Jo.Tester@Example.org ");
    EXPECT_EQ(query[5].second, QString::number(session().intSelectedLanguage));
    EXPECT_EQ(query[7].second, "Cup & league = fun");

    // Stored, committed, shown; the editor database is inside a transaction again.
    const QString stored = storedPublished();
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(query[6].second, stored.left(10));
    EXPECT_EQ(controls(editor).lblDatabaseDetails(3)->text(),
        platform::localeDateTime(platform::parseSqlDateTime(stored)));
    EXPECT_EQ(sqlite3_get_autocommit(session().editorDB->getHandle()), 0);
    SQLite::Database other(session().editorDB->getFilename(), SQLite::OPEN_READONLY);
    SQLite::Statement committed(other, "SELECT datasetPublished FROM tblDatasets WHERE ID = ?;");
    committed.bind(1, datasetID);
    ASSERT_TRUE(committed.executeStep());
    EXPECT_EQ(platform::columnText(committed, 0), stored);
}

TEST_F(PublishDialog, ExistingDatasetAnsweredNoPublishesNothing)
{
    prepare({ {}, { "--list-body", R"({"datasets":[{"ID":17,"datasetFileName":"sv_dataset_jo@example.org.json"}]})" },
        {} });
    Replies replies { Reply::No, Reply::Ok };
    publishWithMailedCode();
    ASSERT_TRUE(waitFor([&] { return replies.seen().size() == 2; }));
    const QStringList texts = replies.seen();
    EXPECT_TRUE(texts[0].startsWith("A dataset associated to this Email address already exists."));
    EXPECT_EQ(texts[1], "The dataset was not published.");
    EXPECT_TRUE(dialogClosed());
    EXPECT_TRUE(uploads().isEmpty());
    EXPECT_TRUE(requests("/api/publishDataset").empty());
    EXPECT_TRUE(storedPublished().isEmpty());
}

TEST_F(PublishDialog, ExistingDatasetAnsweredYesIsUpdatedUnderItsName)
{
    // The name as an earlier Publish made it from the address then typed.
    const QString earlierName = "sv_dataset_jo@example.org.json";
    prepare({ {}, { "--list-body", R"({"datasets":[{"ID":17,"datasetFileName":"sv_dataset_jo@example.org.json"}]})" },
        {} });
    placeUpload(earlierName, QByteArray(4096, ' ') + "{}");
    const Replies replies { Reply::Yes, Reply::Ok };
    publishWithMailedCode();
    ASSERT_TRUE(waitForClosed());
    // Replaced whole by the new file.
    EXPECT_EQ(uploads(), QStringList { earlierName });
    EXPECT_EQ(sftp->readFile("root/upload/" + earlierName).toStdString(), builtPublishFile());
    const auto registrations = requests("/api/publishDataset");
    ASSERT_EQ(registrations.size(), 1u);
    const auto query = queryPairs(registrations[0]);
    ASSERT_EQ(query.size(), 7u);
    EXPECT_EQ(query[0], (std::pair<QString, QString>("type", "UPDATE")));
    EXPECT_EQ(query[1], (std::pair<QString, QString>("ID", "17")));
    EXPECT_FALSE(storedPublished().isEmpty());
}

TEST_F(PublishDialog, EditorPublishButtonShowsTheDialogModallyUntilCancel)
{
    prepare();
    bool sawCodeEntry = false;
    testing_support::whenModalShown([&](QWidget* modal) {
        // Runs inside the dialog's own modal loop.
        auto* shown = qobject_cast<publishDatabaseWindow*>(modal);
        if (!shown) {
            ADD_FAILURE() << "the modal window is not the publishing dialog";
            modal->close();
            return;
        }
        (void)QTest::qWaitFor([&] { return shown->enterCode; }, 30000);
        sawCodeEntry = shown->enterCode && shown->cmdCancel->isVisible();
        // Cancel from the keyboard: Return presses the button that has the focus.
        shown->cmdCancel->setFocus(Qt::TabFocusReason);
        QTest::keyClick(shown->cmdCancel, Qt::Key_Return);
    });
    ASSERT_TRUE(controls(editor).cmdPublish()->isEnabled());
    controls(editor).cmdPublish()->click();
    EXPECT_TRUE(sawCodeEntry);
    const auto dialogLeft = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<publishDatabaseWindow*>(widget))
                return false;
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor(dialogLeft, 5000));
    EXPECT_TRUE(storedPublished().isEmpty());
}

// SQLite can end the editor database's transaction by itself (a full disk) while the server works:
// the publication is then neither recorded outside a transaction nor reported as recorded.
TEST_F(PublishDialog, APublicationThatCannotBeRecordedIsSaidSoAndTheEditorGoesOnInsideItsTransactions)
{
    // The transaction is lost while the registration waits for its answer, after the upload.
    prepare({ {}, { "--publish-wait-for", "go" }, {} });
    const QString shownBefore = controls(editor).lblDatabaseDetails(3)->text();
    const Replies replies { Reply::Ok, Reply::Ok };
    testing_support::whenModalShown([&](QWidget* modal) {
        dialog = qobject_cast<publishDatabaseWindow*>(modal);
        if (!dialog || !waitForCodeEntry()) {
            ADD_FAILURE() << "the publishing dialog did not reach the code entry";
            modal->close();
            return;
        }
        typeCode(codeOfMail(mails().size() - 1));
        EXPECT_TRUE(waitFor([&] { return !requests("/api/publishDataset").empty(); }));
        session().editorDB->exec("ROLLBACK");
        openGate();
        EXPECT_TRUE(waitForClosed());
    });
    controls(editor).cmdPublish()->click();

    const QStringList texts = replies.seen();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].startsWith("The dataset was published successfully.")) << texts[0].toStdString();
    EXPECT_TRUE(texts[1].startsWith("The dataset was published, but the editor could not record it: "))
        << texts[1].toStdString();
    EXPECT_EQ(uploads().size(), 1);
    EXPECT_TRUE(storedPublished().isEmpty());
    EXPECT_EQ(controls(editor).lblDatabaseDetails(3)->text(), shownBefore);
    // Both connections are inside a transaction again, and the editor goes on as before.
    EXPECT_EQ(sqlite3_get_autocommit(session().editorDB->getHandle()), 0);
    EXPECT_EQ(sqlite3_get_autocommit(session().gameDB->getHandle()), 0);
    EXPECT_TRUE(controls(editor).cmdPublish()->isEnabled());
    EXPECT_FALSE(controls(editor).cmdSave()->isEnabled());
}

TEST_F(PublishDialog, NewMailMakesTheEarlierCodeWrong)
{
    prepare();
    openDialog();
    ASSERT_TRUE(waitForCodeEntry());
    const QString first = codeOfMail(0);
    dialog->cmdTryAgain->click();
    EXPECT_FALSE(dialog->cmdTryAgain->isVisible());
    EXPECT_FALSE(dialog->cmdCancel->isVisible());
    ASSERT_TRUE(waitFor([&] { return mails().size() == 2 && dialog->enterCode && dialog->enterCode->isVisible(); }));
    const QString second = codeOfMail(1);
    EXPECT_TRUE(dialog->enterCode->txtCode->text().isEmpty());
    if (first != second) {
        const QStringList texts = withReplies({ Reply::Ok }, [&] { typeCode(first); });
        EXPECT_EQ(texts, QStringList { "This code is incorrect. Please enter the correct code." });
    }
    dialog->cmdCancel->click();
    ASSERT_TRUE(waitForClosed());
    EXPECT_TRUE(requests("/api/showDatasets").empty());
    EXPECT_TRUE(storedPublished().isEmpty());
}

// Settings appended after the test's own: later keys win.
void appendSettings(const QString& text)
{
    QFile ini(publishing::overrideSettingsPath());
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write(text.toUtf8());
}

struct MailFailure {
    const char* what;
    QStringList smtpArguments;
    std::function<void(PeerProcess& smtp, editContainer& editor)> adjust;
    QString expected;
    bool reachesServer = true;
};

void PrintTo(const MailFailure& c, std::ostream* out)
{
    *out << c.what;
}

class MailFailures : public PublishDialog, public ::testing::WithParamInterface<MailFailure> { };

TEST_P(MailFailures, OfferTryAgainAndCancel)
{
    const MailFailure& c = GetParam();
    prepare({ c.smtpArguments, {}, {} });
    const QVariant codeBefore = storedCode();
    if (c.adjust)
        c.adjust(*smtp, *editor);
    openDialog();
    ASSERT_TRUE(waitFor([&] { return dialog->cmdCancel->isVisible(); }));
    EXPECT_TRUE(dialog->cmdTryAgain->isVisible());
    EXPECT_EQ(dialog->cmdTryAgain->text(), "Try Again");
    EXPECT_EQ(dialog->cursor().shape(), Qt::ArrowCursor);
    ASSERT_TRUE(dialog->sendingEmail);
    const QString text = dialog->sendingEmail->messageText();
    EXPECT_TRUE(text.startsWith("An error occured while trying to send the Email: ")) << text.toStdString();
    EXPECT_TRUE(text.contains(c.expected)) << text.toStdString();
    EXPECT_FALSE(text.contains(smtpPassword));
    EXPECT_FALSE(text.contains("Bye")) << text.toStdString();
    EXPECT_TRUE(mails().empty());
    if (!c.reachesServer) {
        EXPECT_TRUE(smtp->readFile("connections.log").isEmpty());
        EXPECT_EQ(storedCode(), codeBefore) << "a code was made for a mail that could not go out";
    }
    dialog->cmdCancel->click();
    ASSERT_TRUE(waitForClosed());
    EXPECT_TRUE(storedPublished().isEmpty());
}

// The dataset's fields take any text for the address; Publish alone refuses one the mail can never go to,
// or one that cannot be part of the publish file's name on the server, before a code is made or a server
// is reached, and says which address and where to change it.
struct RefusedRecipient {
    const char* name;
    const char* address;
    bool mail; // refused for the mail, else for the file name
};

void PrintTo(const RefusedRecipient& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedRecipients : public PublishDialog, public ::testing::WithParamInterface<RefusedRecipient> { };

TEST_P(RefusedRecipients, StopAtTheMailStepWithTheAddressNamedAndNothingSent)
{
    prepare();
    const QString address = QString::fromUtf8(GetParam().address);
    QLineEdit* field = controls(editor).txtDatabaseDetails(2);
    // The field turns control characters into blanks; the mail must refuse them on its own.
    field->setValidator(nullptr);
    field->setText(address);
    const QString refusal = GetParam().mail ? "The Email cannot be sent to \"" + address.trimmed()
            + "\": an address has one \"@\" with text before and after it, and no blanks, \"<\" or \">\". Change "
              "Your Email on the Dataset page, then publish again."
                                            : QString::fromUtf8("The dataset cannot be published for \"") + address
            + QString::fromUtf8("\": the address is part of the name of the dataset’s file on the server, and a file "
                                "name holds no \"/\", \"\\\" or control characters. Change Your Email on the "
                                "Dataset page, then publish again.");
    const QVariant codeBefore = storedCode();
    openDialog();
    // Try Again meets the same address again.
    for (const char* attempt : { "first", "again" }) {
        SCOPED_TRACE(attempt);
        if (QString(attempt) == "again")
            dialog->cmdTryAgain->click();
        ASSERT_TRUE(waitFor([&] { return dialog->cmdCancel->isVisible(); }));
        EXPECT_TRUE(dialog->cmdTryAgain->isVisible());
        EXPECT_EQ(dialog->cursor().shape(), Qt::ArrowCursor);
        ASSERT_TRUE(dialog->sendingEmail);
        // The panel shows the address's CR LF as one line break.
        EXPECT_EQ(dialog->sendingEmail->messageText(), QString(refusal).replace("\r\n", "\n"));
    }
    dialog->cmdCancel->click();
    ASSERT_TRUE(waitForClosed());
    EXPECT_TRUE(smtp->readFile("connections.log").isEmpty());
    EXPECT_TRUE(mails().empty());
    EXPECT_EQ(storedCode(), codeBefore);
    EXPECT_TRUE(requests("/api/showDatasets").empty());
    EXPECT_TRUE(storedPublished().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Addresses, RefusedRecipients,
    ::testing::Values(RefusedRecipient { "no_at_sign", "abc", true }, RefusedRecipient { "empty", "", true },
        RefusedRecipient { "blanks", "   ", true },
        RefusedRecipient { "header_after_CR_LF", "jo@example.org\r\nBcc: all@example.org", true },
        RefusedRecipient { "SMTP_parameter", "jo@example.org> NOTIFY=NEVER", true },
        // An address the mail takes, which as part of a file name would lead out of the upload folder.
        RefusedRecipient { "path", "x/../y@example.test", false },
        RefusedRecipient { "backslash", "x\\y@example.test", false },
        // The mail goes to the address trimmed; the file name takes the field as typed.
        RefusedRecipient { "tab_before_the_address", "\tjo@example.org", false }),
    testing_support::CaseNames());

INSTANTIATE_TEST_SUITE_P(Smtp, MailFailures,
    ::testing::Values(MailFailure { "refused login", {},
                          [](PeerProcess&, editContainer&) { appendSettings("[smtp]\npassword=not-the-password\n"); },
                          "535 - " },
        // The localised frame's own full stop ends the client's message: one, not two.
        MailFailure { "no STARTTLS", { "--no-starttls" }, nullptr,
            "An error occured while trying to send the Email: -1 - A secure connection could not be established. "
            "Please try again." },
        MailFailure { "STARTTLS refused", { "--refuse-starttls", "454 4.7.0 TLS not available." }, nullptr,
            "An error occured while trying to send the Email: 454 - 4.7.0 TLS not available. Please try again." },
        MailFailure { "untrusted certificate", {},
            [](PeerProcess& smtp, editContainer&) {
                appendSettings("[smtp]\ncaFile=" + smtp.file("other_ca.pem") + "\n");
            },
            "60 - " },
        // Shown with the server's own refusal, not with its answer to the QUIT that follows.
        MailFailure { "recipient refused", { "--refuse-rcpt", "550 mailbox unavailable" }, nullptr,
            "the Email: 550 - mailbox unavailable. Please try again." },
        // The mail standard allows such an address only with SMTPUTF8: refused before anything is sent,
        // and shown without a number that means nothing.
        MailFailure { "accented letters before the at sign", {},
            [](PeerProcess&, editContainer& editor) {
                controls(&editor).txtDatabaseDetails(2)->setText(QString::fromUtf8("zoë.müller@example.com"));
            },
            "the recipient address has letters other than A to Z before the \"@\"", false },
        MailFailure { "code cannot be stored", {},
            [](PeerProcess&, editContainer&) {
                session().editorDB->exec("ALTER TABLE tblDatasets RENAME COLUMN datasetPublishCode TO gone;");
            },
            "1 - no such column: datasetPublishCode" }),
    [](const auto& info) { return QString(info.param.what).replace(' ', '_').toStdString(); });

// The file an earlier Publish of the test's dataset left on the server, under the name made from the
// address as typed on the Dataset page, and the names each upload makes beside it, as the SFTP peer's
// options take them.
const QString publishedName = "sv_dataset_ Jo.Tester@Example.org .json";
const QString temporaryNames = ".sv_dataset_ Jo.Tester@Example.org .json.*.part";

// The upload folder's names that one upload of the dataset made beside its file: ".part" for its
// temporary file, ".previous" for the earlier file moved aside.
QStringList sideNames(const QStringList& names, const char* ending)
{
    static const QRegularExpression own(R"(^\.sv_dataset_ Jo\.Tester@Example\.org \.json\.[0-9a-f]{16}\.)");
    QStringList found;
    for (const QString& name : names)
        if (own.match(name).hasMatch() && name.endsWith(ending))
            found.append(name);
    return found;
}
const QByteArray earlierFile = R"({"tblPlayers":[{"ID":1,"firstName":"Earlier"}]})";

struct PublishFailure {
    const char* what;
    QStringList httpArguments;
    QStringList sftpArguments;
    std::function<void(PeerProcess& sftp)> adjust;
    QString expected;
    bool uploaded;
};

void PrintTo(const PublishFailure& c, std::ostream* out)
{
    *out << c.what;
}

class PublishFailures : public PublishDialog, public ::testing::WithParamInterface<PublishFailure> { };

TEST_P(PublishFailures, EndWithAMessageAndNothingRecorded)
{
    const PublishFailure& c = GetParam();
    prepare({ {}, c.httpArguments, c.sftpArguments });
    if (c.adjust)
        c.adjust(*sftp);
    const Replies replies { Reply::Ok };
    publishWithMailedCode();
    ASSERT_TRUE(waitForClosed());
    const QStringList texts = replies.seen();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith("The dataset could not be published: ")) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains(c.expected)) << texts[0].toStdString();
    EXPECT_EQ(!uploads().isEmpty(), c.uploaded);
    // A registration is sent only after a successful upload.
    EXPECT_EQ(!requests("/api/publishDataset").empty(), c.uploaded);
    EXPECT_TRUE(storedPublished().isEmpty());
    EXPECT_TRUE(localLeftovers().isEmpty()) << localLeftovers().join(", ").toStdString();
}

// The localised text whole, then the cause.
const QString uploadFailed = QString::fromUtf8(
    "The dataset could not be published: The dataset’s file could not be uploaded. Please try again. ");

INSTANTIATE_TEST_SUITE_P(Server, PublishFailures,
    ::testing::Values(PublishFailure { "wrong SFTP password", {}, {},
                          [](PeerProcess&) { appendSettings("[sftp]\npassword=wrong\n"); },
                          uploadFailed + "The server refused the login.", false },
        PublishFailure { "changed host key", {}, {},
            [](PeerProcess& sftp) { appendSettings("[sftp]\nknownHosts=" + sftp.file("other_known_hosts") + "\n"); },
            uploadFailed + "The server's host key has changed since it was last trusted.", false },
        PublishFailure { "SFTP server stalls after login", {}, { "--stall-open" },
            [](PeerProcess&) { appendSettings("[sftp]\ntimeoutSeconds=2\n"); },
            uploadFailed + "The server did not answer in time.", false },
        PublishFailure { "list time-out", { "--list-delay", "5" }, {},
            [](PeerProcess&) { appendSettings("[server]\nhttpTimeoutSeconds=1\n"); },
            "published: the publishing server did not answer within 1 second.", false },
        // A byte every quarter second: never silent for long, and still bounded in total.
        PublishFailure { "list trickles past its time-out", { "--list-trickle", "0.25" }, {},
            [](PeerProcess&) { appendSettings("[server]\nhttpTimeoutSeconds=1\n"); },
            "published: the publishing server did not answer within 1 second.", false },
        // The status once, with its number.
        PublishFailure { "list status 500", { "--list-status", "500" }, {}, nullptr,
            "published: the publishing server answered with an error: Internal Server Error (500).", false },
        PublishFailure { "malformed list reply", { "--list-body", "<html>oops</html>" }, {}, nullptr,
            "could not be read", false },
        PublishFailure { "list reply larger than a list can be", { "--list-padding", "100000" }, {}, nullptr,
            "published: the publishing server's answer is larger than 65536 bytes.", false },
        PublishFailure { "path as file name",
            { "--list-body", R"({"datasets":[{"ID":3,"datasetFileName":"../../etc/x.json"}]})" }, {}, nullptr,
            "the publishing server named a file that is not a publish file", false },
        // The file is read anew for the publish file: another in its place is never published.
        PublishFailure { "dataset file replaced", {}, {},
            [](PeerProcess&) {
                const QString file = QString::fromStdString(session().gameDB->getFilename());
                ASSERT_TRUE(QFile::copy(file, file + ".copy"));
                ASSERT_TRUE(QFile::remove(file));
                ASSERT_TRUE(QFile::rename(file + ".copy", file));
            },
            "was removed or replaced while the dataset was open", false },
        // The list comes over plain HTTP: a name that is not one of ours is never written.
        PublishFailure { "hidden file as file name",
            { "--list-body", R"({"datasets":[{"ID":3,"datasetFileName":".htaccess"}]})" }, {}, nullptr,
            "the publishing server named a file that is not a publish file", false },
        PublishFailure { "another file of the folder as file name",
            { "--list-body", R"({"datasets":[{"ID":3,"datasetFileName":"settings.json"}]})" }, {}, nullptr,
            "the publishing server named a file that is not a publish file", false },
        // The server refuses a write for want of room the way OpenSSH does, with a bare failure.
        PublishFailure { "SFTP server with a full disk", {}, { "--disk-full-after", "16" }, nullptr,
            uploadFailed + "The server's disk is full.", false },
        // The names the upload would leave cannot be recorded: nothing is sent to the server, and the
        // message says that the trouble is this computer's, in a sentence of its own.
        PublishFailure { "upload names not recorded", {}, {},
            [](PeerProcess&) { session().editorDB->exec("DROP TABLE tblUploadSideNames;"); },
            QString::fromUtf8("The dataset could not be published: The dataset’s file was not uploaded, because this "
                              "computer could not record the names the upload uses on the server. Nothing was sent "
                              "to the server. On this computer, no such table: tblUploadSideNames."),
            false },
        // Not an earlier file: nothing is written, and the message names what is in the way.
        PublishFailure { "folder under the file name", {}, {},
            [](PeerProcess& sftp) { ASSERT_TRUE(QDir().mkpath(sftp.file("root/upload/" + publishedName))); },
            QString::fromUtf8("published: The server's upload folder holds a folder named “sv_dataset_ "
                              "Jo.Tester@Example.org .json”, not a file of this dataset. Publish leaves it alone: it "
                              "must be removed from the server before the dataset can be published."),
            false }),
    [](const auto& info) { return QString(info.param.what).replace(' ', '_').replace('-', '_').toStdString(); });

struct Unregistered {
    const char* what;
    QStringList httpArguments;
    QString expected;
};

void PrintTo(const Unregistered& c, std::ostream* out)
{
    *out << c.what;
}

class UnregisteredUpload : public PublishDialog, public ::testing::WithParamInterface<Unregistered> { };

// The registration goes out once, after a whole upload, and is not registered: the message says what is
// true, that the new file is on the server under its name, and whether the server refused the
// registration or may have done it without its answer arriving; neither "published" nor "could not be
// published".
TEST_P(UnregisteredUpload, GoesOutOnceAndSaysTheNewFileIsOnTheServer)
{
    const Unregistered& c = GetParam();
    prepare({ {}, c.httpArguments, {} }, "[server]\nhttpTimeoutSeconds=1\n");
    const std::string publishFile = builtPublishFile();
    const Replies replies { Reply::Ok };
    publishWithMailedCode();
    ASSERT_TRUE(waitForClosed());
    const QStringList texts = replies.seen();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0], c.expected);
    EXPECT_EQ(uploads(), QStringList { publishedName });
    EXPECT_EQ(sftp->readFile("root/upload/" + publishedName).toStdString(), publishFile);
    EXPECT_EQ(requests("/api/publishDataset").size(), 1u);
    EXPECT_TRUE(storedPublished().isEmpty());
}

QString registrationUnknown(const char* cause)
{
    return QStringLiteral("The dataset may not be published: its file was uploaded, but %1, so it is not known whether "
                          "the publishing server registered the dataset. Please publish it again to make sure.")
        .arg(cause);
}

QString registrationRefused(const char* cause)
{
    return QStringLiteral("The dataset was not published: its new file is on the server under its name, but the "
                          "publishing server refused to register it: %1. Please publish it again to register it.")
        .arg(cause);
}

INSTANTIATE_TEST_SUITE_P(Registration, UnregisteredUpload,
    ::testing::Values(Unregistered { "connection_closed", { "--publish-close" },
                          registrationUnknown("the publishing server closed the connection before it answered") },
        // A byte every quarter second: never silent for long, and still bounded in total.
        Unregistered { "status_line_trickles_past_its_time_out", { "--publish-trickle-head", "0.25" },
            registrationUnknown("the publishing server did not answer within 1 second") },
        // The status once, with its number.
        Unregistered { "status_503", { "--publish-status", "503" },
            registrationRefused("the publishing server answered with an error: Service Unavailable (503)") },
        // A redirect is never followed: it is the server's refusal too.
        Unregistered { "status_302", { "--publish-status", "302", "--publish-location", "/elsewhere" },
            registrationRefused("the publishing server answered with an error: Found (302)") }),
    [](const auto& info) { return std::string(info.param.what); });

// The upload runs beside the window: the event loop keeps turning while the server stalls.
TEST_F(PublishDialog, StallingUploadLeavesTheWindowResponsive)
{
    prepare({ {}, {}, { "--stall-open" } }, "[sftp]\ntimeoutSeconds=3\n");
    const Replies replies { Reply::Ok };
    openDialog();
    ASSERT_TRUE(waitForCodeEntry());
    typeCode(codeOfMail(0));
    ASSERT_TRUE(waitFor([&] { return publishingShown(); }));
    qint64 worstPause = 0;
    {
        LoopGapMeter meter;
        ASSERT_TRUE(sftp->waitForFile("held.log", "open"));
        ASSERT_TRUE(meter.letTurn());
        worstPause = meter.worstMs();
    }
    EXPECT_TRUE(publishingShown());
    EXPECT_LT(worstPause, testing_support::longestPauseMs);
    std::cout << "longest event-loop pause during the stalled upload: " << worstPause << " ms\n";
    ASSERT_TRUE(waitForClosed());
    const QStringList texts = replies.seen();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].endsWith("The server did not answer in time.")) << texts[0].toStdString();
}

// The publish file is built beside the window: while a large one is built the event loop keeps turning,
// and the window manager's close ends the build at once, with nothing uploaded and nothing left. The
// test follows the build's progress, not the clock.
TEST_F(PublishDialog, ClosingWhileALargePublishFileIsBuiltEndsItAtOnce)
{
    manyMarkedPlayers = 1000000;
    prepare();
    openDialog();
    ASSERT_TRUE(waitForCodeEntry());
    LoopGapMeter meter;
    typeCode(codeOfMail(0));
    // The dialog's build, once it has started.
    QPointer<publishing::PublishFileBuild> build;
    ASSERT_TRUE(waitFor([&] {
        build = dialog ? dialog->findChild<publishing::PublishFileBuild*>() : nullptr;
        return build != nullptr;
    })) << "no build under way";
    EXPECT_TRUE(build->running()) << "the build ended before the dialog was closed";
    EXPECT_TRUE(publishingShown());
    EXPECT_LT(meter.worstMs(), testing_support::longestPauseMs);

    QElapsedTimer clock;
    clock.start();
    testing_support::closeFromWindowManager(dialog);
    EXPECT_LT(clock.elapsed(), testing_support::longestCloseMs);
    EXPECT_TRUE(dialogClosed());
    ASSERT_TRUE(meter.letTurn());
    EXPECT_FALSE(dialog);
    EXPECT_TRUE(ui::answers().shown().isEmpty()) << "a message was shown";
    EXPECT_TRUE(uploads().isEmpty());
    EXPECT_TRUE(sftp->readFile("held.log").isEmpty());
    EXPECT_TRUE(requests("/api/publishDataset").empty());
    EXPECT_TRUE(storedPublished().isEmpty());
    EXPECT_TRUE(localLeftovers().isEmpty()) << localLeftovers().join(", ").toStdString();
    EXPECT_LT(meter.worstMs(), testing_support::longestPauseMs);
}

// The publish file is built in memory and sent from there: with the local disk too full to hold it, the
// dataset is published whole, and nothing of it is left on this machine.
TEST_F(PublishDialog, PublishesWithTheLocalDiskTooFullForThePublishFile)
{
    manyMarkedPlayers = 20000;
    prepare();
    const Replies replies { Reply::Ok };
    {
        // No file of this process may grow past 1 MB, the publish file holds several: the editor's own
        // small database still takes its writes.
        const testing_support::FileSizeLimit diskAlmostFull(1024 * 1024);
        publishWithMailedCode();
        ASSERT_TRUE(waitForClosed());
    }
    const QStringList texts = replies.seen();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith("The dataset was published successfully.")) << texts[0].toStdString();
    const QByteArray uploaded = sftp->readFile("root/upload/sv_dataset_ Jo.Tester@Example.org .json");
    EXPECT_GT(uploaded.size(), 1024 * 1024);
    EXPECT_TRUE(uploaded.toStdString() == builtPublishFile()) << "the uploaded file differs";
    EXPECT_TRUE(localLeftovers().isEmpty()) << localLeftovers().join(", ").toStdString();
    EXPECT_FALSE(storedPublished().isEmpty());
}

TEST_F(PublishDialog, ClosingDuringTheUploadEndsItAtOnceAndRecordsNothing)
{
    prepare({ {}, {}, { "--stall-open" } });
    openDialog();
    ASSERT_TRUE(waitForCodeEntry());
    typeCode(codeOfMail(0));
    ASSERT_TRUE(sftp->waitForFile("held.log", "open"));
    EXPECT_LT(closeDialogTimed(), testing_support::longestCloseMs);
    LoopGapMeter meter;
    ASSERT_TRUE(meter.letTurn());
    EXPECT_FALSE(dialog);
    EXPECT_TRUE(ui::answers().shown().isEmpty()) << "a message was shown";
    EXPECT_TRUE(requests("/api/publishDataset").empty());
    EXPECT_TRUE(storedPublished().isEmpty());
}

// How the server holds the upload up: its arguments and the step it notes in held.log.
struct HeldUpload {
    const char* what;
    QStringList sftpArguments;
    const char* heldStep;
};

void PrintTo(const HeldUpload& c, std::ostream* out)
{
    *out << c.what;
}

class ClosingDuringTheUpload : public PublishDialog, public ::testing::WithParamInterface<HeldUpload> { };

// Closed while the server holds the file's data or its rename into place, the dialog goes at once, and
// the upload's clean-up, beside and reporting to nobody, leaves the earlier file under its name and
// nothing else.
TEST_P(ClosingDuringTheUpload, LeavesTheEarlierFileAndNoTemporaryFile)
{
    const HeldUpload& c = GetParam();
    prepare({ {}, {}, c.sftpArguments });
    placeUpload(publishedName, earlierFile);
    openDialog();
    ASSERT_TRUE(waitForCodeEntry());
    typeCode(codeOfMail(0));
    ASSERT_TRUE(sftp->waitForFile("held.log", c.heldStep));
    // The names the upload may leave were committed to the editor database before the server made them.
    const QString editorFile = QString::fromStdString(session().editorDB->getFilename());
    EXPECT_EQ(testing_support::committedValue(editorFile, "SELECT count(*) FROM tblUploadSideNames;", {}).toInt(), 2);
    EXPECT_LT(closeDialogTimed(), testing_support::longestCloseMs);
    EXPECT_TRUE(waitFor([&] { return uploads() == QStringList { publishedName }; }))
        << uploads().join(", ").toStdString();
    EXPECT_EQ(sftp->readFile("root/upload/" + publishedName), earlierFile);
    EXPECT_FALSE(dialog);
    EXPECT_TRUE(ui::answers().shown().isEmpty()) << "a message was shown";
    EXPECT_TRUE(requests("/api/publishDataset").empty());
    EXPECT_TRUE(storedPublished().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Server, ClosingDuringTheUpload,
    ::testing::Values(HeldUpload { "writing", { "--trickle", "3600" }, "write" },
        HeldUpload { "placing", { "--hold-rename", temporaryNames }, "rename" }),
    [](const auto& info) { return std::string(info.param.what); });

// An upload the server cut where the earlier file cannot simply be back in place: the message says what
// the server holds and that Publish must be repeated; nothing is registered; and the next Publish
// settles what was left before anything else, and publishes.
struct CutUpload {
    const char* what;
    QStringList sftpArguments;
    // The message, with "%ASIDE%" for the name the earlier file is kept under.
    QString expected;
    // The files left: whether the file's name holds the new file, and how many of the upload's temporary
    // and aside names hold a file (the temporary one the new file, the aside one the earlier file).
    bool nameHoldsTheNewFile;
    int temporaryFiles;
    int asideFiles;
    // What the next Publish does first on the server once logged in: puts the earlier file back, drops it,
    // or (nothing left to settle) opens its own temporary file.
    enum class First { PutBack, DropAside, Opens } nextFirstStep;
};

void PrintTo(const CutUpload& c, std::ostream* out)
{
    *out << c.what;
}

class CutUploads : public PublishDialog, public ::testing::WithParamInterface<CutUpload> { };

TEST_P(CutUploads, SayWhatTheServerHoldsAndTheNextPublishSettlesIt)
{
    const CutUpload& c = GetParam();
    prepare({ {}, {}, c.sftpArguments });
    placeUpload(publishedName, earlierFile);
    const std::string publishFile = builtPublishFile();
    QStringList asides;
    {
        const Replies replies { Reply::Ok };
        publishWithMailedCode();
        ASSERT_TRUE(waitForClosed());
        const QStringList left = uploads();
        const QStringList temporaries = sideNames(left, ".part");
        asides = sideNames(left, ".previous");
        ASSERT_EQ(temporaries.size(), c.temporaryFiles) << left.join(", ").toStdString();
        ASSERT_EQ(asides.size(), c.asideFiles) << left.join(", ").toStdString();
        EXPECT_EQ(left.size(), c.temporaryFiles + c.asideFiles + (c.nameHoldsTheNewFile ? 1 : 0))
            << left.join(", ").toStdString();
        for (const QString& name : temporaries)
            EXPECT_EQ(sftp->readFile("root/upload/" + name).toStdString(), publishFile);
        for (const QString& name : asides)
            EXPECT_EQ(sftp->readFile("root/upload/" + name), earlierFile);
        if (c.nameHoldsTheNewFile) {
            EXPECT_EQ(sftp->readFile("root/upload/" + publishedName).toStdString(), publishFile);
        }
        ASSERT_EQ(replies.seen().size(), 1);
        EXPECT_EQ(replies.seen()[0], QString(c.expected).replace("%ASIDE%", asides.value(0)));
    }
    EXPECT_TRUE(requests("/api/publishDataset").empty());
    EXPECT_TRUE(storedPublished().isEmpty());

    const int before = sftp->readFile("operations.log").count('\n');
    const Replies replies { Reply::Ok };
    publishWithMailedCode();
    ASSERT_TRUE(waitForClosed());
    ASSERT_EQ(replies.seen().size(), 1);
    EXPECT_TRUE(replies.seen()[0].startsWith("The dataset was published successfully."))
        << replies.seen()[0].toStdString();
    EXPECT_EQ(uploads(), QStringList { publishedName });
    EXPECT_EQ(sftp->readFile("root/upload/" + publishedName).toStdString(), publishFile);
    EXPECT_EQ(requests("/api/publishDataset").size(), 1u);
    const QList<QByteArray> steps = sftp->readFile("operations.log").split('\n').mid(before);
    ASSERT_GE(steps.size(), 2);
    EXPECT_EQ(steps[0], "login");
    const QString first = QString::fromUtf8(steps[1]);
    switch (c.nextFirstStep) {
    case CutUpload::First::PutBack:
        EXPECT_EQ(first, "rename " + asides.value(0) + " " + publishedName);
        break;
    case CutUpload::First::DropAside:
        EXPECT_EQ(first, "remove " + asides.value(0));
        break;
    case CutUpload::First::Opens:
        EXPECT_EQ(sideNames({ first.mid(5) }, ".part").size(), 1) << first.toStdString();
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Server, CutUploads,
    ::testing::Values(
        // The new file took its name, and the answer that said so was lost.
        CutUpload { "answer_to_the_place_lost", { "--drop-after-rename", temporaryNames },
            "The dataset could not be published: its new file is on the server under its name, but the server's "
            "confirmation was lost (The server closed the connection), so the dataset was not registered. Please "
            "publish it again to register it.",
            true, 0, 0, CutUpload::First::Opens },
        // The same, and the clean-up cannot log in to look: whether the new file took its name is not known.
        CutUpload { "answer_to_the_place_lost_and_clean_up_refused",
            { "--drop-after-rename", temporaryNames, "--refuse-login", "2" },
            "The dataset could not be published: its new file may now be on the server under its name, but the "
            "server's answer was lost (The server closed the connection) and the server could not be asked "
            "afterwards, so the dataset was not registered, and players may not be able to download it. Please "
            "publish it again: that sets right what the server holds and registers the dataset.",
            true, 0, 1, CutUpload::First::DropAside },
        // Cut right after the earlier file was moved aside, and the clean-up cannot log in; on a server that
        // hides dot-files from listings and does not let the folder be listed, the names the editor
        // database recorded lead the next Publish to what was left.
        CutUpload { "cut_after_the_move_aside_and_clean_up_refused_where_dot_files_are_hidden",
            { "--drop-after-rename", publishedName, "--refuse-login", "2", "--hide-dot-files", "--refuse-listing" },
            uploadFailed
                + "The server closed the connection. The dataset's earlier file may now be kept on the server as "
                  "%ASIDE% instead of under its name, so that players may not be able to download the dataset; the "
                  "next Publish of this dataset puts it back before anything else.",
            false, 1, 1, CutUpload::First::PutBack }),
    [](const auto& info) { return std::string(info.param.what); });

// A copy of the earlier file that an earlier Publish left aside, and that the server does not let back
// under its name: the message names the file that holds it, not one this Publish would have made.
TEST_F(PublishDialog, AnEarlierFileLeftAsideThatCannotBePutBackIsNamedWhereItLies)
{
    const QString leftAside = "." + publishedName + ".previous";
    prepare({ {}, {}, { "--refuse-rename", leftAside } });
    placeUpload(leftAside, earlierFile);
    const Replies replies { Reply::Ok };
    publishWithMailedCode();
    ASSERT_TRUE(waitForClosed());
    ASSERT_EQ(replies.seen().size(), 1);
    EXPECT_EQ(replies.seen()[0],
        uploadFailed
            + "The server did not let the earlier file back under its name. The dataset's earlier file could not be "
              "put back under its name, so players cannot download the dataset now: it is kept on the server as "
            + leftAside + ", and the next Publish of this dataset puts it back before anything else.");
    EXPECT_EQ(uploads(), QStringList { leftAside });
    EXPECT_EQ(sftp->readFile("root/upload/" + leftAside), earlierFile);
    EXPECT_TRUE(requests("/api/publishDataset").empty());
    EXPECT_TRUE(storedPublished().isEmpty());
}

// Closing while the mail server says nothing returns at once, and the loop turned meanwhile.
TEST_F(PublishDialog, ClosingWhileTheMailServerIsSilentReturnsAtOnce)
{
    PeerProcess silent("silent_peer.py", {});
    prepare({}, QStringLiteral("[smtp]\nport=%1\n").arg(silent.port()));
    LoopGapMeter meter;
    openDialog();
    ASSERT_TRUE(silent.waitForFile("connections.log", "connected"));
    ASSERT_TRUE(meter.letTurn());
    EXPECT_LT(closeDialogTimed(), testing_support::longestCloseMs);
    EXPECT_LT(meter.worstMs(), testing_support::longestPauseMs);
    ASSERT_TRUE(meter.letTurn());
    EXPECT_FALSE(dialog);
}

// A mail server that holds its answer to the end of the data, as a content scanner does: the window
// keeps turning while it waits, and closing ends the mail at once.
TEST_F(PublishDialog, MailServerHoldingItsAnswerAfterTheDataLeavesTheWindowResponsive)
{
    prepare({ { "--hold", "end-of-data" }, {}, {} });
    LoopGapMeter meter;
    openDialog();
    ASSERT_TRUE(smtp->waitForFile("held.log", "end-of-data"));
    ASSERT_TRUE(meter.letTurn());
    // Still sending, with no way out offered yet: Escape does nothing.
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(meter.letTurn());
    ASSERT_TRUE(dialog && dialog->sendingEmail);
    EXPECT_EQ(dialog->sendingEmail->messageText(), "Sending Email to  jo.tester@example.org ");
    EXPECT_LT(meter.worstMs(), testing_support::longestPauseMs);

    EXPECT_LT(closeDialogTimed(), testing_support::longestCloseMs);
    EXPECT_TRUE(smtp->waitForFile("connections.log", "closed"));
    ASSERT_TRUE(meter.letTurn());
    EXPECT_FALSE(dialog);
    EXPECT_TRUE(ui::answers().shown().isEmpty()) << "a message was shown";
    EXPECT_LT(meter.worstMs(), testing_support::longestPauseMs);
}

// Held past the mail's time-out, the mail fails in the sending panel with its way out, while the
// dialog stays open.
TEST_F(PublishDialog, MailServerHoldingItsAnswerPastTheTimeOutOffersTryAgain)
{
    prepare({ { "--hold", "end-of-data" }, {}, {} }, "[smtp]\ntimeoutSeconds=2\n");
    LoopGapMeter meter;
    openDialog();
    ASSERT_TRUE(smtp->waitForFile("held.log", "end-of-data"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return dialog && dialog->cmdCancel->isVisible(); }));
    EXPECT_TRUE(dialog->cmdTryAgain->isVisible());
    EXPECT_TRUE(dialog->sendingEmail->messageText().contains("The mail server did not answer within 2 seconds"))
        << dialog->sendingEmail->messageText().toStdString();
    EXPECT_LT(meter.worstMs(), testing_support::longestPauseMs);
}

TEST_F(PublishDialog, ClosingWhileTheMailIsUnderWayRunsNothingMore)
{
    prepare({ { "--hold", "ehlo" }, {}, {} });
    openDialog();
    ASSERT_TRUE(smtp->waitForFile("held.log", "ehlo"));
    dialog->done(0);
    ASSERT_TRUE(smtp->waitForFile("connections.log", "closed"));
    LoopGapMeter meter;
    ASSERT_TRUE(meter.letTurn());
    EXPECT_FALSE(dialog); // deleted, and no handler ran on it meanwhile
    EXPECT_TRUE(ui::answers().shown().isEmpty()) << "a message was shown";
    EXPECT_TRUE(mails().empty());
    EXPECT_TRUE(requests("/api/showDatasets").empty());
}

// The registration's body is nobody's business: a 2xx answer is a publication, however large its body
// and however slowly it comes (this one would take a quarter of an hour).
TEST_F(PublishDialog, RegistrationAnsweredWithALargeSlowBodyIsPublishedAtOnce)
{
    prepare({ {}, { "--publish-padding", "100000", "--publish-trickle", "0.01" }, {} });
    const Replies replies { Reply::Ok };
    publishWithMailedCode();
    ASSERT_TRUE(waitForClosed());
    ASSERT_EQ(replies.seen().size(), 1);
    EXPECT_TRUE(replies.seen()[0].startsWith("The dataset was published successfully."))
        << replies.seen()[0].toStdString();
    EXPECT_FALSE(storedPublished().isEmpty());
}

// Another program reading the editor database keeps the publication from being recorded: the message
// names the editor database, nothing of the moment stays pending for a later Save, the page keeps the
// stored date, and no lock of the failed commit keeps other programs out.
TEST_F(PublishDialog, APublicationAnotherProgramKeepsFromBeingRecordedLeavesRecordAndPageAgreeing)
{
    prepare({ {}, { "--publish-wait-for", "go" }, {} });
    const QString editorFile = QString::fromStdString(session().editorDB->getFilename());
    const QString shownBefore = controls(editor).lblDatabaseDetails(3)->text();
    const Replies replies { Reply::Ok, Reply::Ok };
    publishWithMailedCode();
    // The other program reads the editor database from the moment the registration waits for its answer.
    ASSERT_TRUE(waitFor([&] { return !requests("/api/publishDataset").empty(); }));
    auto reader = std::make_unique<testing_support::OutsideLock>(editorFile, testing_support::OutsideLock::Reader);
    openGate();
    ASSERT_TRUE(waitForClosed());
    const QStringList texts = replies.seen();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].startsWith("The dataset was published successfully.")) << texts[0].toStdString();
    EXPECT_EQ(texts[1],
        "The dataset was published, but the editor could not record it: another program is using the editor "
        "database.");
    EXPECT_EQ(uploads().size(), 1);
    EXPECT_TRUE(storedPublished().isEmpty());
    EXPECT_EQ(controls(editor).lblDatabaseDetails(3)->text(), shownBefore);
    EXPECT_EQ(sqlite3_get_autocommit(session().editorDB->getHandle()), 0);
    // A third program still reads the editor database while the other one holds its read.
    EXPECT_NO_THROW({
        SQLite::Database third(editorFile.toStdString(), SQLite::OPEN_READONLY);
        third.execAndGet("SELECT count(*) FROM tblDatasets;");
    });

    // The user goes on: an edit and Save store the edit, and still no publication date.
    reader.reset();
    QWidget* window = controls(editor).txtDatabaseDetails(0)->window();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    testing_support::typeAndLeave(controls(editor).txtDatabaseDetails(0), "Derby Nights",
        controls(editor).txtDetails());
    ASSERT_TRUE(controls(editor).cmdSave()->isEnabled());
    const QStringList saved = testing_support::withReplies({ Reply::Yes, Reply::Ok },
        [&] { controls(editor).cmdSave()->click(); });
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[1], "The changes were successfully saved.");
    EXPECT_EQ(testing_support::committedValue(editorFile, "SELECT datasetName FROM tblDatasets WHERE ID = ?;",
                  { QVariant::fromValue(datasetID) })
                  .toString(),
        "Derby Nights");
    EXPECT_TRUE(testing_support::committedValue(editorFile, "SELECT datasetPublished FROM tblDatasets WHERE ID = ?;",
        { QVariant::fromValue(datasetID) })
                    .isNull());
    EXPECT_EQ(controls(editor).lblDatabaseDetails(3)->text(), shownBefore);
}

// Settings with which the upload could never check the server are told before any mail goes out.
TEST_F(PublishDialog, MissingHostKeyIsToldBeforeTheMailIsSent)
{
    prepare();
    appendSettings("[sftp]\nknownHosts=" + sftp->file("no_known_hosts") + "\n");
    const QVariant codeBefore = testing_support::valueOn(*session().editorDB,
        "SELECT datasetPublishCode FROM tblDatasets WHERE ID = ?;", { QVariant::fromValue(datasetID) });
    const Replies replies { Reply::Ok };
    openDialog();
    ASSERT_TRUE(waitForClosed());
    const QStringList texts = replies.seen();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(
        texts[0].startsWith("The dataset could not be published: no host key of the publishing server 127.0.0.1 "
                            "is known"))
        << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains("knownHosts in the [sftp] section of " + publishing::overrideSettingsPath()));
    EXPECT_TRUE(texts[0].contains("hostKeySha256"));
    EXPECT_TRUE(smtp->readFile("connections.log").isEmpty());
    EXPECT_TRUE(mails().empty());
    EXPECT_EQ(testing_support::valueOn(*session().editorDB, "SELECT datasetPublishCode FROM tblDatasets WHERE ID = ?;",
                  { QVariant::fromValue(datasetID) }),
        codeBefore);
}

// The known-hosts file is read beside the window, and only as a regular file: a named pipe in its place
// (which would hold a reader in its open until a writer comes) neither holds the window nor keeps the
// program from its end, and is named in the message before any mail goes; a link to the file, as dotfile
// managers make of ~/.ssh, is read.
TEST_F(PublishDialog, KnownHostsFileIsReadBesideTheWindowAndOnlyAsAFile)
{
    prepare();
    const QString pipe = sftp->file("pipe_known_hosts");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    appendSettings("[sftp]\nknownHosts=" + pipe + "\n");
    // Should the window wait in the open after all, a writer comes once the test has given up, so that
    // the test fails instead of hanging.
    std::mutex lock;
    std::condition_variable finished;
    bool over = false;
    std::thread writer([&] {
        std::unique_lock<std::mutex> guard(lock);
        if (finished.wait_for(guard, std::chrono::seconds(40), [&] { return over; }))
            return;
        const int opened = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (opened >= 0)
            ::close(opened);
    });
    const auto releaseWriter = qScopeGuard([&] {
        {
            std::lock_guard<std::mutex> guard(lock);
            over = true;
        }
        finished.notify_all();
        writer.join();
    });
    const QVariant codeBefore = storedCode();
    {
        const Replies replies { Reply::Ok };
        LoopGapMeter meter;
        openDialog();
        ASSERT_TRUE(waitForClosed());
        EXPECT_LT(meter.worstMs(), testing_support::longestPauseMs);
        const QStringList texts = replies.seen();
        ASSERT_EQ(texts.size(), 1);
        EXPECT_TRUE(texts[0].startsWith(QString::fromUtf8("The dataset could not be published: the known-hosts file “")
            + pipe + QString::fromUtf8("” is a named pipe, not a file. Set knownHosts in the [sftp] section of ")))
            << texts[0].toStdString();
    }
    EXPECT_TRUE(smtp->readFile("connections.log").isEmpty());
    EXPECT_EQ(storedCode(), codeBefore);

    const QString link = sftp->file("linked_known_hosts");
    ASSERT_TRUE(QFile::link(sftp->file("hashed_known_hosts"), link));
    appendSettings("[sftp]\nknownHosts=" + link + "\n");
    openDialog();
    EXPECT_TRUE(waitForCodeEntry());
    EXPECT_EQ(mails().size(), 1U);
}

// Runs `act` on the first message box that shows, from the event loop while the box's own loop runs.
void whenMessageBoxShown(std::function<void(QMessageBox*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(box);
                return;
            }
        }
    });
    timer->start();
}

// What the box shows: its text, and whether it is taken as plain text.
struct ShownBox {
    QString text;
    bool plain = false;
};

ShownBox inspectAndClose(QMessageBox* box)
{
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ShownBox shown { box->text(), box->textFormat() == Qt::PlainText && label && label->textFormat() == Qt::PlainText };
    box->reject();
    return shown;
}

// The status line comes over plain HTTP: what a server (or anyone on the way) writes there is shown as
// the words it is, never as markup that loads a local picture or makes a link.
TEST_F(PublishDialog, ServerTextIsShownAsPlainText)
{
    const QString reason = R"(Broken <img src="/some/local/picture.png"> <b>loud</b> <a href="file:///etc">here</a>)";
    prepare({ {}, { "--list-status", "500", "--list-reason", reason }, {} });
    openDialog();
    ASSERT_TRUE(waitForCodeEntry());
    const testing_support::RealMessageBoxes real;
    std::optional<ShownBox> shown;
    whenMessageBoxShown([&](QMessageBox* box) { shown = inspectAndClose(box); });
    typeCode(codeOfMail(0));
    ASSERT_TRUE(waitForClosed());
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->plain);
    EXPECT_TRUE(shown->text.contains(reason)) << shown->text.toStdString();
}

struct Helper {
    const char* name;
    void (*show)(const QString& text);
};

void PrintTo(const Helper& c, std::ostream* out)
{
    *out << c.name;
}

class MessageHelpers : public ::testing::TestWithParam<Helper> { };

TEST_P(MessageHelpers, ShowTheirTextAsPlainText)
{
    const testing_support::RealMessageBoxes real;
    const QString text = "Cannot open <b>my</b> dataset <img src=\"/tmp/x.png\">";
    std::optional<ShownBox> shown;
    whenMessageBoxShown([&](QMessageBox* box) { shown = inspectAndClose(box); });
    GetParam().show(text);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->plain);
    EXPECT_EQ(shown->text, text);
}

INSTANTIATE_TEST_SUITE_P(Boxes, MessageHelpers,
    ::testing::Values(Helper { "message", [](const QString& text) { ui::showMessage(text); } },
        Helper { "question", [](const QString& text) { ui::askYesNo(text); } },
        Helper { "dismissable_question", [](const QString& text) { ui::askYesNoOrDismiss(text); } }),
    [](const auto& info) { return std::string(info.param.name); });

// The language name comes from the template database: shown as the words it is.
TEST_F(PublishDialog, DatasetPageShowsItsValuesAsPlainText)
{
    for (languageClass& language : session().languageItem)
        language.languageName = "<b>" + language.languageName + "</b>";
    prepare();
    const QLabel* language = controls(editor).lblDatabaseDetails(0);
    EXPECT_TRUE(language->text().startsWith("<b>")) << language->text().toStdString();
    EXPECT_EQ(language->textFormat(), Qt::PlainText);
}

// The code panel refuses a short code itself and hands a whole one to whoever holds it.
TEST(EnterCodePanel, HandsOnlyAWholeCodeToItsOwner)
{
    enterCodeContainer panel;
    QSignalSpy entered(&panel, &enterCodeContainer::codeEntered);
    panel.txtCode->setText("012");
    EXPECT_EQ(withReplies({ Reply::Ok }, [&] { panel.cmdPublish->click(); }),
        QStringList { "This code is incorrect. Please enter the correct code." });
    EXPECT_TRUE(entered.isEmpty());
    panel.txtCode->setText("0123");
    EXPECT_TRUE(withReplies({}, [&] { panel.cmdPublish->click(); }).isEmpty());
    ASSERT_EQ(entered.size(), 1);
    EXPECT_EQ(entered[0][0].toString(), "0123");
}

TEST(StatusPanel, LongTextIsShownWholeAndShortTextAtDesignSize)
{
    waitingContainer panel;
    panel.show();
    const auto shown = [&](const QString& text) {
        panel.setMessageText(text);
        QApplication::processEvents();
        EXPECT_EQ(panel.txtMessage->verticalScrollBar()->maximum(), 0) << text.toStdString();
        return panel.txtMessage->font().pixelSize();
    };
    // A server's long reply inside the mail-error text ran past the bottom of the area.
    EXPECT_LT(shown("An error occured while trying to send the Email: 550 - 5.7.1 "
                    "<Jonathan.Alexander.Tester-Longname@Example-Mailhost.org>: Relay access denied; the client "
                    "host [192.0.2.117] may not relay mail for this domain, see "
                    "https://mail.example-mailhost.org/policies/relaying for details. Please try again."),
        20);
    EXPECT_EQ(shown("Checking for existing datasets..."), 20);
}

} // namespace
