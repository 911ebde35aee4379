// The Dataset page: the dataset's name, description, user name and e-mail address, written to the
// dataset's row of tblDatasets inside the editor database's open transaction.
#include "ui/edit_container.h"

#include "core/editor_store.h"
#include "core/language_module.h"
#include "core/platform.h"
#include "ui/captions.h"
#include "ui/ui_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <algorithm>

using appModule::session;

void editContainer::showDatasetTexts(const QString& name, const QString& userName, const QString& email,
    const QString& description)
{
    const QString texts[3] = { name, userName, email };
    for (int i = 0; i < 3; ++i)
        showStoredText(txtDatabaseDetails[i], datasetFieldLimits[i], texts[i]);
    detailsLimit = std::max(descriptionLimit, static_cast<int>(description.length()));
    // Text put there by the program is no edit: it marks nothing changed.
    const QSignalBlocker quiet(txtDetails);
    txtDetails->setPlainText(description);
}

datasetClass editContainer::datasetTexts() const
{
    datasetClass shown;
    shown.strName = txtDatabaseDetails[0]->text();
    shown.strUserName = txtDatabaseDetails[1]->text();
    shown.strEmail = txtDatabaseDetails[2]->text();
    shown.strDescription = txtDetails->toPlainText();
    return shown;
}

void editContainer::showPublished(const QDateTime& moment)
{
    lblDatabaseDetails[3]->setText(platform::localeDateTime(moment));
}

void editContainer::lblLabelDatabaseDetails_Open(int64_t index)
{
    static constexpr localText captions[8] = { &languageModule::localText_DatasetName,
        &languageModule::localText_DatasetDescriptionLabel, &languageModule::localText_Language,
        &languageModule::localText_createdDate, &languageModule::localText_YourName,
        &languageModule::localText_YourEmail, &languageModule::localText_changedDate,
        &languageModule::localText_DatasetPublished };
    setCaption(lblLabelDatabaseDetails, captions, index);
}

void editContainer::txtDatabaseDetails_GotFocus(int64_t index)
{
    ui::selectWholeTextOnFocus(txtDatabaseDetails[static_cast<size_t>(index)]);
}

bool editContainer::txtDatabaseDetails_KeyDown(int64_t, QKeyEvent*)
{
    // Every key marks the dataset changed; Return writes nothing on this page.
    markChanged();
    return false;
}

namespace {
// An address that can never be one is not stored: the field gets the stored address back and the
// user is told why. The stored address itself is let through unchanged, usable or not, so that
// passing through the field never nags about an address the user did not type.
bool refusedEmail(QLineEdit* field, const QString& typed)
{
    if (platform::isUsableMailAddress(typed))
        return false;
    const QString stored = editorStore::readDataset(*session().editorDB, session().intSelectedDataset).email;
    if (typed == stored)
        return false;
    editContainer::limitTyping(field, editContainer::datasetFieldLimits[editorStore::DatasetUserEmail], stored);
    field->setText(stored);
    ui::showMessage(languageModule::localText_InvalidEmail().replace(QStringLiteral("_EMAIL_"), typed) + QLatin1Char(' ')
        + languageModule::localText_EmailKept().replace(QStringLiteral("_EMAIL_"), stored));
    return true;
}
} // namespace

void editContainer::txtDatabaseDetails_LostFocus(int64_t index)
{
    if (!session().isChanged || !session().editorDB)
        return;
    QLineEdit* field = txtDatabaseDetails[static_cast<size_t>(index)];
    const QString text = field->text().trimmed();
    if (index == editorStore::DatasetUserEmail && refusedEmail(field, text))
        return;
    storeEdit(Page::Dataset, [&] {
        editorStore::writeDatasetField(*session().editorDB, static_cast<int>(index), session().intSelectedDataset,
            text);
    });
}

void editContainer::txtDetails_GotFocus()
{
    ui::selectWholeTextOnFocus(txtDetails);
}

void editContainer::txtDetails_TextChange()
{
    if (limitingDetails)
        return;
    const int length = static_cast<int>(txtDetails->toPlainText().length());
    if (length > detailsLimit) {
        // Drop what was just typed or pasted beyond the limit: the characters before the cursor.
        limitingDetails = true;
        QTextCursor cursor = txtDetails->textCursor();
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, length - detailsLimit);
        cursor.removeSelectedText();
        if (txtDetails->toPlainText().length() > detailsLimit)
            txtDetails->setPlainText(txtDetails->toPlainText().left(detailsLimit));
        limitingDetails = false;
    } else {
        // A stored text longer than the limit may shrink but never grow back past its length.
        detailsLimit = std::max(descriptionLimit, length);
    }
    markChanged();
}

void editContainer::txtDetails_LostFocus()
{
    if (!session().isChanged || !session().editorDB)
        return;
    // The description is stored exactly as typed, line breaks and blanks included.
    const QString text = txtDetails->toPlainText();
    storeEdit(Page::Dataset, [&] {
        editorStore::writeDatasetField(*session().editorDB, editorStore::DatasetDescription,
            session().intSelectedDataset, text);
    });
}

void editContainer::reloadDatasetPage()
{
    if (!session().editorDB)
        return;
    const editorStore::DatasetRow row = editorStore::readDataset(*session().editorDB, session().intSelectedDataset);
    showDatasetTexts(row.name, row.userName, row.email, row.description);
}
