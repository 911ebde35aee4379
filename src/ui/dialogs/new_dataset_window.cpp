/*
 * Implements the dialog that creates a new dataset from a name, a description, a language and the
 * user's name and e-mail, with Cancel and OK. The constructor builds and places the widgets, and
 * the first showing fills in the localized texts, the language list and the focus. OK stays
 * disabled until the name, user name and e-mail each hold at least three characters; it then hands
 * the typed values to the dataset store and accepts only if creation succeeds. Cancel, Escape and
 * the window manager's close each ask a yes/no question before rejecting, and ending the dialog
 * clears the module's current-window pointer so the accessor builds a fresh one.
 */
#include "new_dataset_window.h"

#include "core/session/app_module.h"
#include "core/storage/dataset_store.h"
#include "core/session/language_module.h"
#include "ui/shared/captions.h"
#include "ui/shared/control_events.h"
#include "ui/shared/default_instance.h"
#include "ui/dialogs/dialog_layout.h"
#include "ui/editor/editor_host.h"
#include "ui/shared/fonts_colors.h"
#include "ui/shared/guarded.h"
#include "ui/shared/messages.h"
#include "ui/editor/open_editor.h"
#include "ui/shared/text_limits.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// The dialog the accessor currently hands out; QPointer turns null when the dialog is deleted, and
// forgetClosing clears it as soon as the dialog ends.
QPointer<newDatasetWindow> theWindow;
// Fewest characters the name, user name and e-mail must each hold before OK is enabled.
constexpr int minimumLength = 3;
} // namespace

namespace windows {
::newDatasetWindow* newDatasetWindow()
{
    return ui::defaultInstance(theWindow);
}
} // namespace windows

newDatasetWindow::newDatasetWindow()
    : QDialog(ui::hostWindow())
{
    using namespace dialogLayout;
    applyFrame(this, 640, 480, QColor(235, 235, 236));

    // Created in design order; the focus order follows it for the fields and buttons.
    cmdCancel = button(this, 290, 440, 160, 30);
    cmdOK = button(this, 460, 440, 160, 30);
    // OK is the default button, so Return in a field presses it once it is enabled.
    cmdOK->setDefault(true);
    lblDatabaseName = label(this, 20, 20, 194, 30, 18, true, Qt::black);
    lblDescriptionDatabaseName = label(this, 228, 150, 394, 60, 12, false, captionGrey(), true);
    // Character limits: 20 for the name, 160 for the description, 30 for the user's name and 50
    // for the e-mail.
    txtDatabaseName = textField(this, 226, 23, 394, 24, 14, 20);
    lblDatabaseDescription = label(this, 20, 50, 194, 30, 18, true, Qt::black);
    txtDescription = textArea(this, 226, 53, 394, 90, 14, 160);
    lblYourName = label(this, 18, 274, 194, 30, 18, true, Qt::black);
    lblYourEMail = label(this, 18, 304, 194, 30, 18, true, Qt::black);
    txtYourName = textField(this, 224, 277, 394, 24, 14, 30);
    txtEmail = textField(this, 224, 307, 394, 24, 14, 50);
    lblDescriptionNameEmail = label(this, 226, 338, 394, 90, 12, false, captionGrey(), true);
    lblDatabaseLanguage = label(this, 20, 222, 194, 30, 18, true, Qt::black);
    cboLanguage = new QComboBox(this);
    cboLanguage->setGeometry(226, 229, 392, 20);
    cboLanguage->setFont(ui::designFont(14));

    // The explicit chain puts the inputs before the buttons and places the language box between
    // the description and the user name.
    setTabOrder(txtDatabaseName, txtDescription);
    setTabOrder(txtDescription, cboLanguage);
    setTabOrder(cboLanguage, txtYourName);
    setTabOrder(txtYourName, txtEmail);
    setTabOrder(txtEmail, cmdCancel);
    setTabOrder(cmdCancel, cmdOK);

    connect(cmdCancel, &QPushButton::clicked, this, ui::guarded([this](bool) { cmdCancel_Action(); }));
    connect(cmdOK, &QPushButton::clicked, this, ui::guarded([this](bool) { cmdOK_Action(); }));
    // The three required fields share one change handler, so OK's state is rechecked after any of
    // them changes; the description is not required.
    for (QLineEdit* field : { txtDatabaseName, txtYourName, txtEmail })
        connect(field, &QLineEdit::textChanged, this,
            ui::guarded([this](const QString&) { txtDatabaseName_TextChange(); }));
    // The four text inputs, the description area included, share one focus handler that receives
    // its own widget.
    for (QWidget* field : std::initializer_list<QWidget*> { txtDatabaseName, txtDescription, txtYourName, txtEmail })
        ui::events(field)->onGotFocus = [this, field] { txtDatabaseName_GotFocus(field); };
}

void newDatasetWindow::showEvent(QShowEvent* event)
{
    // The base showEvent runs first; the open handlers then fill in the texts on the first showing
    // only.
    QDialog::showEvent(event);
    dialogLayout::openOnce(opened, [this] {
        cmdCancel_Open();
        cmdOK_Open();
        lblDatabaseName_Open();
        lblDescriptionDatabaseName_Open();
        lblDatabaseDescription_Open();
        txtDescription_Open();
        lblYourName_Open();
        lblYourEMail_Open();
        lblDescriptionNameEmail_Open();
        lblDatabaseLanguage_Open();
        cboLanguage_Open();
        Event_Open();
        // The focus starts in the first field of the focus order (Qt would start at the first control
        // made, Cancel), so typing at once names the dataset.
        txtDatabaseName->setFocus();
    });
}

void newDatasetWindow::closeEvent(QCloseEvent* event)
{
    if (event->spontaneous()) {
        // The window manager's close (Alt+F4, or a close box it adds) is a Cancel: QDialog's own close
        // runs reject(), which asks first, and stays open unless the answer is Yes.
        QDialog::closeEvent(event);
        return;
    }
    // A close that does not come from the window system is accepted without asking, once the
    // window has been forgotten.
    dialogLayout::forgetClosing(theWindow, this);
    event->accept();
}

void newDatasetWindow::done(int result)
{
    // Accepting and QDialog::reject both end here, so the accessor's pointer is cleared whichever
    // button ends the dialog.
    dialogLayout::forgetClosing(theWindow, this);
    QDialog::done(result);
}

void newDatasetWindow::reject()
{
    // Escape and the window system's close land here, so they ask the same question as Cancel;
    // runGuarded wraps the handler as guarded does for the buttons.
    ui::runGuarded([this] { cmdCancel_Action(); });
}

void newDatasetWindow::Event_Open()
{
    setWindowTitle(dialogLayout::oneLine(languageModule::localText_MenuItem_newDatabase()));
}

void newDatasetWindow::cmdCancel_Open()
{
    ui::setCancelCaption(cmdCancel);
}

void newDatasetWindow::cmdOK_Open()
{
    cmdOK->setText(languageModule::localText_OK());
    // OK starts disabled, since all three required fields are still empty.
    cmdOK->setEnabled(false);
}

void newDatasetWindow::lblDatabaseName_Open()
{
    lblDatabaseName->setText(languageModule::localText_DatasetName());
}

void newDatasetWindow::lblDescriptionDatabaseName_Open()
{
    lblDescriptionDatabaseName->setText(languageModule::localText_DatasetDescription());
}

void newDatasetWindow::lblDatabaseDescription_Open()
{
    lblDatabaseDescription->setText(languageModule::localText_DatasetDescriptionLabel());
}

void newDatasetWindow::txtDescription_Open()
{
    // The hint is real text rather than a placeholder, so it becomes the description if the user
    // leaves it unchanged.
    txtDescription->setPlainText(languageModule::localText_DatasetDescriptionHint());
}

void newDatasetWindow::lblYourName_Open()
{
    lblYourName->setText(languageModule::localText_YourName());
}

void newDatasetWindow::lblYourEMail_Open()
{
    lblYourEMail->setText(languageModule::localText_YourEmail());
}

void newDatasetWindow::lblDescriptionNameEmail_Open()
{
    lblDescriptionNameEmail->setText(languageModule::localText_NameDescription());
}

void newDatasetWindow::lblDatabaseLanguage_Open()
{
    lblDatabaseLanguage->setText(languageModule::localText_Language());
}

void newDatasetWindow::cboLanguage_Open()
{
    // Languages are added in the session's languageItem order, so a combo index is also that
    // list's index, which languageIndex passes on at OK.
    for (const languageClass& language : appModule::session().languageItem)
        cboLanguage->addItem(language.languageName);
    // An index outside the rows shows no selected row.
    const int64_t selected = appModule::session().intSelectedLanguage;
    // With 3 languages, a stored 5 or -1 both give -1.
    cboLanguage->setCurrentIndex(selected >= 0 && selected < cboLanguage->count() ? static_cast<int>(selected) : -1);
}

bool newDatasetWindow::isEnabled() const
{
    // Any one field below the minimum, such as a two-letter user name, keeps OK disabled.
    for (const QLineEdit* field : { txtDatabaseName, txtEmail, txtYourName })
        if (ui::characterCount(field->text()) < minimumLength)
            return false;
    return true;
}

void newDatasetWindow::txtDatabaseName_TextChange()
{
    cmdOK->setEnabled(isEnabled());
}

void newDatasetWindow::txtDatabaseName_GotFocus(QWidget* field)
{
    ui::selectWholeTextOnFocus(field);
}

void newDatasetWindow::cmdCancel_Action()
{
    // Calls QDialog::reject directly, not this class's reject, which would ask the question again.
    if (ui::askYesNo(languageModule::localText_AreYouSure(), this))
        QDialog::reject();
}

void newDatasetWindow::cmdOK_Action()
{
    datasets::NewDatasetInput input;
    input.name = txtDatabaseName->text();
    input.description = txtDescription->toPlainText();
    input.userName = txtYourName->text();
    input.email = txtEmail->text();
    // currentIndex is -1 when no language is shown.
    input.languageIndex = cboLanguage->currentIndex();
    try {
        datasets::createAndOpenDataset(input);
    } catch (const std::exception& error) {
        // The dialog stays open with everything typed, so the user can try again or cancel.
        ui::showMessage(QString::fromUtf8(error.what()), this);
        return;
    }
    // Reached only when creation did not throw.
    accept();
}
