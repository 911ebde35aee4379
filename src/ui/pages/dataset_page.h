// The Dataset page: the dataset's name, description, user name and e-mail address, written to the
// dataset's row of tblDatasets inside the editor database's open transaction, and its language and
// dates.
#pragma once

#include "core/session/app_module.h"
#include "core/storage/editor_store.h"
#include "ui/pages/editor_page.h"

#include <QDateTime>
#include <array>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace editorPages {

class DatasetPage : public EditorPage {
    Q_OBJECT
public:
    explicit DatasetPage(EditorFrame& frame);

    // ---- What the editor and publishing use ----
    // Shows the open dataset's row: its texts whole, its dates in locale form, its language's name.
    void showDataset(const editorStore::DatasetRow& row);
    // The dataset's texts as stored, whole: a stored text longer than its field's limit is neither cut
    // when it is shown nor lengthened by typing, so it is written back as it stands.
    void showDatasetTexts(const QString& name, const QString& userName, const QString& email,
        const QString& description);
    // The name, description, user name and e-mail address as the fields show them (what publishing
    // sends), in a record that holds nothing else.
    datasetClass datasetTexts() const;
    // The editor database's transaction is committed: what the page stored there is what a lost
    // transaction later falls back to.
    void keepAsCommitted();
    // The texts that hold a change not committed yet (stored in the transaction, or typed and not
    // written yet), in words: "the dataset's name and description"; empty when there is none.
    QString uncommittedTexts() const;
    // Shows a stored datasetUpdated, as read back from its text, as the dataset's last change.
    void showUpdated(const QDateTime& stored);
    // Shows the moment of a successful publishing as the dataset's published date.
    void showPublished(const QDateTime& moment);
    // The captions (the page's open handlers).
    void runOpenHandlers();
    void showNoDataset() override;

    // Character limits (as in the new-dataset dialog).
    static constexpr std::array<int, 3> datasetFieldLimits { 20, 30, 50 };
    static constexpr int descriptionLimit = 160;

    // ---- Handlers of the page's controls ----
    void lblLabelDatabaseDetails_Open(int64_t index);
    void txtDatabaseDetails_LostFocus(int64_t index);
    void txtDatabaseDetails_GotFocus(int64_t index);
    bool txtDatabaseDetails_KeyDown(int64_t index, QKeyEvent* key);
    void txtDetails_GotFocus();
    void txtDetails_TextChange();
    void txtDetails_LostFocus();

protected:
    void makeControls() override;
    void showStoredValues() override;

private:
    std::array<QLabel*, 8> lblLabelDatabaseDetails {};
    std::array<QLineEdit*, 3> txtDatabaseDetails {};
    QPlainTextEdit* txtDetails = nullptr;
    std::array<QLabel*, 4> lblDatabaseDetails {};

    // True while a dataset's texts stand in the fields: only then does leaving a field write it.
    bool datasetShown = false;
    // The row's texts by editorStore::DatasetField, known without reading the row (a program that
    // refuses a write refuses the read too): as this page last stored them inside the editor
    // database's transaction, and as they were last committed (at the opening, keepAsCommitted).
    std::array<QString, 4> storedTexts;
    std::array<QString, 4> committedTexts;
    // By editorStore::DatasetField: the user changed the text in its field since it was last written
    // or shown as stored.
    std::array<bool, 4> typed {};
    // Writes one text of the row and, once it is stored, remembers it.
    void storeText(int field, const QString& text);
    // The description's current limit in characters (at least descriptionLimit, or the stored length).
    int detailsLimit = descriptionLimit;
    bool limitingDetails = false;
};

} // namespace editorPages
