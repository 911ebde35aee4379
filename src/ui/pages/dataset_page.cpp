/*
 * Builds the Dataset page's caption labels, three single-line fields, description area and value
 * labels, shows a dataset row in them, and writes each edited text back when its field loses the
 * focus. showDataset sets storedTexts and committedTexts alike; storeText updates storedTexts and
 * clears the field's typed flag after each write that succeeds; keepAsCommitted copies storedTexts
 * to committedTexts; and showStoredValues falls back to committedTexts once the transaction has
 * ended. uncommittedTexts reports every text whose typed flag is set or whose stored and committed
 * values differ. No write happens while datasetShown is false.
 */
#include "dataset_page.h"

#include "core/session/language_module.h"
#include "core/session/platform.h"
#include "ui/shared/captions.h"
#include "ui/shared/control_events.h"
#include "ui/shared/fonts_colors.h"
#include "ui/shared/guarded.h"
#include "ui/shared/text_limits.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStringList>
#include <QTextCursor>
#include <algorithm>

using appModule::session;

namespace editorPages {

namespace {
const QColor captionColor(0x24, 0x35, 0x41);
} // namespace

DatasetPage::DatasetPage(EditorFrame& frame)
    : EditorPage(frame)
{
}

void DatasetPage::makeControls()
{
    // Each caption's index matches the captions table in lblLabelDatabaseDetails_Open: the left
    // column holds name (0), description (1) and your name (4), the right column language (2),
    // created (3), changed (6), published (7) and your e-mail (5).
    const struct {
        int index, left, top;
    } captionPlaces[8] = { { 0, 40, 70 }, { 1, 40, 140 }, { 4, 40, 302 }, { 5, 420, 302 }, { 2, 420, 70 },
        { 3, 420, 125 }, { 6, 420, 180 }, { 7, 420, 235 } };
    for (const auto& p : captionPlaces)
        lblLabelDatabaseDetails[p.index] = place(makeLabel(12, false, captionColor), "lblLabelDatabaseDetails", p.index,
            p.left, p.top, 340, 20);
    const struct {
        int left, top;
    } fieldPlaces[3] = { { 40, 90 }, { 40, 322 }, { 420, 322 } };
    // Field i is 0 name, 1 user name, 2 e-mail, with limits 20, 30 and 50; the same i is passed to
    // storeText as its editorStore field.
    for (int i = 0; i < 3; ++i) {
        QLineEdit* field = ui::singleLine(new QLineEdit, datasetFieldLimits[i]);
        field->setFont(ui::designFont(16, true));
        txtDatabaseDetails[i] = place(field, "txtDatabaseDetails", i, fieldPlaces[i].left, fieldPlaces[i].top, 340, 28);
        ui::ControlEvents* e = ui::events(field);
        e->onLostFocus = [this, i] { txtDatabaseDetails_LostFocus(i); };
        e->onGotFocus = [this, i] { txtDatabaseDetails_GotFocus(i); };
        e->onKeyDown = [this, i](QKeyEvent* key) { return txtDatabaseDetails_KeyDown(i, key); };
        // An edit without a key (the context menu's paste or delete, a drop) marks the dataset changed
        // too, or leaving the field would silently drop it.
        connect(field, &QLineEdit::textEdited, this, ui::guarded([this, i] {
            typed[static_cast<size_t>(i)] = true;
            markChanged();
        }));
    }
    txtDetails = new QPlainTextEdit;
    txtDetails->setFont(ui::designFont(16, true));
    txtDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    txtDetails->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtDetails->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtDetails->setTabChangesFocus(true);
    // Typing stops at descriptionLimit here, while txtDetails_TextChange cuts to detailsLimit,
    // which can be larger for a longer stored text.
    ui::refuseTypingBeyond(txtDetails, descriptionLimit);
    {
        // The selection is hidden while the area has no focus.
        QPalette area = txtDetails->palette();
        area.setColor(QPalette::Inactive, QPalette::Highlight, area.color(QPalette::Inactive, QPalette::Base));
        area.setColor(QPalette::Inactive, QPalette::HighlightedText, area.color(QPalette::Inactive, QPalette::Text));
        txtDetails->setPalette(area);
    }
    place(txtDetails, "txtDetails", -1, 40, 160, 340, 120);
    {
        ui::ControlEvents* e = ui::events(txtDetails);
        e->onGotFocus = [this] { txtDetails_GotFocus(); };
        e->onLostFocus = [this] { txtDetails_LostFocus(); };
        connect(txtDetails, &QPlainTextEdit::textChanged, this, ui::guarded([this] { txtDetails_TextChange(); }));
    }
    const int valueTops[4] = { 90, 145, 200, 255 };
    for (int i = 0; i < 4; ++i) {
        QLabel* label = makeLabel(16, true, Qt::black);
        label->clear();
        lblDatabaseDetails[i] = place(label, "lblDatabaseDetails", i, 420, valueTops[i], 340, 25);
    }
    // The focus moves down the left column first (name, description), then to user name and
    // e-mail.
    QWidget::setTabOrder(txtDatabaseDetails[0], txtDetails);
    QWidget::setTabOrder(txtDetails, txtDatabaseDetails[1]);
    QWidget::setTabOrder(txtDatabaseDetails[1], txtDatabaseDetails[2]);
}

void DatasetPage::showDataset(const editorStore::DatasetRow& row)
{
    showDatasetTexts(row.name, row.userName, row.email, row.description);
    lblDatabaseDetails[1]->setText(platform::shownStoredDateTime(row.created));
    showUpdated(row.updated);
    lblDatabaseDetails[3]->setText(
        row.published ? platform::shownStoredDateTime(*row.published) : languageModule::localText_NotYetPublished());
    lblDatabaseDetails[0]->setText(languageModule::getLanguageName(row.languageCode));
    // Ordered by editorStore::DatasetField, as storeText and showStoredValues index it.
    storedTexts = { row.name, row.userName, row.email, row.description };
    // Equal at the opening, so uncommittedTexts reports nothing until a write or keystroke.
    committedTexts = storedTexts;
    datasetShown = true;
}

void DatasetPage::showDatasetTexts(const QString& name, const QString& userName, const QString& email,
    const QString& description)
{
    const QString texts[3] = { name, userName, email };
    for (int i = 0; i < 3; ++i)
        showStoredText(txtDatabaseDetails[i], texts[i]);
    // The fields now show stored text, so nothing counts as typed.
    typed = {};
    // Control characters show as blanks, as in the single-line fields.
    const QString shown = ui::blanksForControls(description, ui::LineBreaks::Kept);
    // For example, a stored description of 200 characters gets a limit of 200, so it shows whole;
    // one of 100 characters gets 160.
    detailsLimit = std::max(descriptionLimit, ui::characterCount(shown));
    // Text put there by the program is no edit: it marks nothing changed.
    const QSignalBlocker quiet(txtDetails);
    txtDetails->setPlainText(shown);
}

void DatasetPage::showNoDataset()
{
    // Cleared first, so a focus loss on the way writes nothing.
    datasetShown = false;
    showDatasetTexts(QString(), QString(), QString(), QString());
    for (QLabel* label : lblDatabaseDetails)
        label->clear();
}

datasetClass DatasetPage::datasetTexts() const
{
    datasetClass shown;
    shown.strName = txtDatabaseDetails[0]->text();
    shown.strUserName = txtDatabaseDetails[1]->text();
    shown.strEmail = txtDatabaseDetails[2]->text();
    shown.strDescription = txtDetails->toPlainText();
    return shown;
}

void DatasetPage::showUpdated(const QDateTime& stored)
{
    lblDatabaseDetails[2]->setText(platform::shownStoredDateTime(stored));
}

void DatasetPage::showPublished(const QDateTime& moment)
{
    // Unlike showUpdated, this takes a live moment, not a value read back from its stored text.
    lblDatabaseDetails[3]->setText(platform::localeDateTime(moment));
}

void DatasetPage::runOpenHandlers()
{
    for (int i = 0; i < 8; ++i)
        lblLabelDatabaseDetails_Open(i);
}

void DatasetPage::lblLabelDatabaseDetails_Open(int64_t index)
{
    static constexpr localText captions[8] = { &languageModule::localText_DatasetName,
        &languageModule::localText_DatasetDescriptionLabel, &languageModule::localText_Language,
        &languageModule::localText_createdDate, &languageModule::localText_YourName,
        &languageModule::localText_YourEmail, &languageModule::localText_changedDate,
        &languageModule::localText_DatasetPublished };
    setCaption(lblLabelDatabaseDetails, captions, index);
}

void DatasetPage::txtDatabaseDetails_GotFocus(int64_t index)
{
    ui::selectWholeTextOnFocus(txtDatabaseDetails[static_cast<size_t>(index)]);
}

bool DatasetPage::txtDatabaseDetails_KeyDown(int64_t, QKeyEvent*)
{
    // Every key marks the dataset changed; Return writes nothing on this page.
    markChanged();
    // False lets the key reach the field, as writeOnReturn does.
    return false;
}

void DatasetPage::txtDatabaseDetails_LostFocus(int64_t index)
{
    // Nothing is written when no dataset is shown, when the session holds no change, or when there
    // is no editor database.
    if (!datasetShown || !session().isChanged || !session().editorDB)
        return;
    // Any text is stored, trimmed, an empty one too: the address is tested only when a mail goes to it.
    storeText(static_cast<int>(index), txtDatabaseDetails[static_cast<size_t>(index)]->text().trimmed());
}

void DatasetPage::storeText(int field, const QString& text)
{
    // When the write throws, the lines after it in the lambda never run, so storedTexts and the
    // typed flag keep their old values and the text still counts as uncommitted.
    storeEdit(
        [&] {
            editorStore::writeDatasetField(*session().editorDB, field, session().intSelectedDataset, text);
            storedTexts[static_cast<size_t>(field)] = text;
            typed[static_cast<size_t>(field)] = false;
        },
        QStringLiteral("the editor database"));
}

void DatasetPage::keepAsCommitted()
{
    committedTexts = storedTexts;
}

QString DatasetPage::uncommittedTexts() const
{
    // The order in which the texts are named in the message, not the order of the fields.
    static const struct {
        editorStore::DatasetField field;
        const char* name;
    } texts[] = { { editorStore::DatasetName, "name" }, { editorStore::DatasetDescription, "description" },
        { editorStore::DatasetUserName, "user name" }, { editorStore::DatasetUserEmail, "e-mail address" } };
    QStringList names;
    for (const auto& text : texts)
        if (typed[text.field] || storedTexts[text.field] != committedTexts[text.field])
            names << QString::fromLatin1(text.name);
    if (names.isEmpty())
        return QString();
    // With name and description changed, last is "description" and names holds "name", giving "the
    // dataset's name and description"; with three, "the dataset's name, description and user
    // name".
    const QString last = names.takeLast();
    return QStringLiteral("the dataset's ")
        + (names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last);
}

void DatasetPage::txtDetails_GotFocus()
{
    ui::selectWholeTextOnFocus(txtDetails);
}

void DatasetPage::txtDetails_TextChange()
{
    // blankControls and dropOverflow change the text, which raises textChanged again; the flag
    // stops that nested call from running the whole handler a second time.
    if (limitingDetails)
        return;
    limitingDetails = true;
    ui::blankControls(txtDetails);
    const bool cut = ui::dropOverflow(txtDetails, detailsLimit);
    limitingDetails = false;
    // A stored text longer than the limit may shrink but never grow back past its length.
    if (!cut)
        detailsLimit = std::max(descriptionLimit, ui::characterCount(txtDetails->toPlainText()));
    // showDatasetTexts blocks the area's signals, so only a change made by the user reaches this
    // point.
    typed[editorStore::DatasetDescription] = true;
    markChanged();
}

void DatasetPage::txtDetails_LostFocus()
{
    if (!datasetShown || !session().isChanged || !session().editorDB)
        return;
    // The description is stored exactly as typed, line breaks and blanks included.
    const QString text = txtDetails->toPlainText();
    // Unlike the single-line fields, nothing is trimmed here.
    storeText(editorStore::DatasetDescription, text);
}

void DatasetPage::showStoredValues()
{
    if (!datasetShown || !session().editorDB)
        return;
    // SQLite ended the transaction, and the writes in it with it.
    if (!editorStore::inTransaction(*session().editorDB))
        storedTexts = committedTexts;
    // Showing the texts also clears every typed flag, so the fields and uncommittedTexts agree
    // with what is stored.
    showDatasetTexts(storedTexts[editorStore::DatasetName], storedTexts[editorStore::DatasetUserName],
        storedTexts[editorStore::DatasetUserEmail], storedTexts[editorStore::DatasetDescription]);
}

} // namespace editorPages
