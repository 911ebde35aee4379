// The load-dataset dialog: lists the datasets by name, shows one's details, opens or deletes it.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

class loadDatasetWindow : public QDialog {
    Q_OBJECT
public:
    loadDatasetWindow();

    // Element i is the ID of the dataset shown in row i of lstDatasets.
    std::vector<int64_t> datasetID;

    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdOK = nullptr;
    QListWidget* lstDatasets = nullptr;
    QLabel* lblDatasets = nullptr;
    QLabel* lblDatasetDetails = nullptr;
    std::array<QLabel*, 4> lblLabelDetails {};
    std::array<QLabel*, 4> lblDetails {};
    QPushButton* cmdDelete = nullptr;

    void cmdOK_Action();
    void cmdDelete_Action();
    void lstDatasets_Change();
    void fillTable();

public slots:
    void done(int result) override;
    // Reads the list before the dialog shows: a list that cannot be read is said so, and the dialog
    // closes without showing, so it never shows an empty list as if there were no datasets.
    int exec() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void cmdCancel_Open();
    void cmdOK_Open();
    void lblDatasets_Open();
    void lblDatasetDetails_Open();
    void lblLabelDetails_Open(int64_t index);
    void cmdDelete_Open();
    void Event_Open();
    // The open handlers and the list, on the first showing; false when the list could not be read
    // (the user has been told why).
    bool openDialog();
    // fillTable, telling the user why when the list cannot be read; false then.
    bool readList();
    // The failure path of showing a dataset: no dataset shown.
    void showNoDataset();

    bool opened = false;
    bool listRead = false;
};

namespace windows {
::loadDatasetWindow* loadDatasetWindow();
} // namespace windows
