#include "load_dataset_window.h"

#include "core/session/app_module.h"
#include "core/storage/dataset_store.h"
#include "core/storage/editor_store.h"
#include "core/session/language_module.h"
#include "core/session/platform.h"
#include "ui/shared/captions.h"
#include "ui/shared/control_events.h"
#include "ui/shared/default_instance.h"
#include "ui/dialogs/dialog_layout.h"
#include "ui/editor/editor_host.h"
#include "ui/shared/fonts_colors.h"
#include "ui/shared/guarded.h"
#include "ui/shared/messages.h"
#include "ui/editor/open_editor.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>

using appModule::session;

namespace {
QPointer<loadDatasetWindow> theWindow;

// Once a row is chosen the list keeps a selection: a click moves it, Ctrl+click or Ctrl+Space
// would clear it.
class RequiredSelectionList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override
    {
        const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
        if (command.testFlag(QItemSelectionModel::Deselect) || command.testFlag(QItemSelectionModel::Toggle))
            return QItemSelectionModel::NoUpdate;
        return command;
    }

    // The focus marks a row as current without choosing it; the first arrow key chooses that row
    // (the first one when none is marked) instead of moving past it.
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool arrow = event->key() == Qt::Key_Down || event->key() == Qt::Key_Up;
        if (arrow && event->modifiers() == Qt::NoModifier && count() > 0 && selectedItems().isEmpty()) {
            setCurrentRow(std::max(currentRow(), 0), QItemSelectionModel::ClearAndSelect);
            event->accept();
            return;
        }
        QListWidget::keyPressEvent(event);
    }
};
} // namespace

namespace windows {
::loadDatasetWindow* loadDatasetWindow()
{
    return ui::defaultInstance(theWindow);
}
} // namespace windows

loadDatasetWindow::loadDatasetWindow()
    : QDialog(ui::hostWindow())
{
    using namespace dialogLayout;
    applyFrame(this, 600, 400, QColor(236, 236, 236));

    cmdCancel = button(this, 250, 360, 160, 30);
    cmdOK = button(this, 420, 360, 160, 30);
    cmdOK->setDefault(true);
    lstDatasets = new RequiredSelectionList(this);
    lstDatasets->setGeometry(20, 51, 218, 282);
    lstDatasets->setFont(ui::designFont(14));
    lstDatasets->setSelectionMode(QAbstractItemView::SingleSelection);
    lstDatasets->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lstDatasets->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstDatasets->setSortingEnabled(false);
    lstDatasets->setDragDropMode(QAbstractItemView::NoDragDrop);
    lstDatasets->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lblDatasets = label(this, 20, 20, 194, 30, 18, true, Qt::black);
    lblDatasetDetails = label(this, 284, 20, 296, 30, 18, true, Qt::black);

    const int captionLefts[4] = { 282, 284, 284, 284 };
    const int captionTops[4] = { 62, 115, 238, 291 };
    const int valueTops[4] = { 82, 135, 258, 311 };
    for (int i = 0; i < 4; ++i) {
        lblLabelDetails[i] = label(this, captionLefts[i], captionTops[i], 126, 20, 12, false, captionGrey());
        const bool multiLine = i == 1;
        lblDetails[i] = label(this, 284, valueTops[i], 296, multiLine ? 90 : 20, 14, true, Qt::black, multiLine);
        lblDetails[i]->hide();
    }
    cmdDelete = button(this, 20, 360, 218, 30);
    cmdDelete->setEnabled(false);

    setTabOrder(lstDatasets, cmdDelete);
    setTabOrder(cmdDelete, cmdCancel);
    setTabOrder(cmdCancel, cmdOK);

    // The list reacts to the selection, not to the current row that focus alone may set.
    connect(lstDatasets, &QListWidget::itemSelectionChanged, this, ui::guarded([this] { lstDatasets_Change(); }));
    connect(cmdCancel, &QPushButton::clicked, this, [this] { close(); });
    connect(cmdOK, &QPushButton::clicked, this, ui::guarded([this](bool) { cmdOK_Action(); }));
    connect(cmdDelete, &QPushButton::clicked, this, ui::guarded([this](bool) { cmdDelete_Action(); }));
}

bool loadDatasetWindow::openDialog()
{
    dialogLayout::openOnce(opened, [this] {
        cmdCancel_Open();
        cmdOK_Open();
        lblDatasets_Open();
        lblDatasetDetails_Open();
        for (int i = 0; i < 4; ++i)
            lblLabelDetails_Open(i);
        cmdDelete_Open();
        Event_Open();
        // The focus starts in the list, first in the focus order (Qt would start at the first control
        // made, Cancel).
        lstDatasets->setFocus();
    });
    return listRead;
}

int loadDatasetWindow::exec()
{
    if (!openDialog()) {
        close();
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

void loadDatasetWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Shown without exec: the list is read now, and a list that cannot be read closes the dialog.
    if (!openDialog())
        QMetaObject::invokeMethod(this, &QDialog::close, Qt::QueuedConnection);
}

void loadDatasetWindow::closeEvent(QCloseEvent* event)
{
    dialogLayout::forgetClosing(theWindow, this);
    QDialog::closeEvent(event);
}

void loadDatasetWindow::done(int result)
{
    dialogLayout::forgetClosing(theWindow, this);
    QDialog::done(result);
}

void loadDatasetWindow::Event_Open()
{
    setWindowTitle(dialogLayout::oneLine(languageModule::localText_MenuItem_loadDatabase()));
    readList();
}

bool loadDatasetWindow::readList()
{
    try {
        fillTable();
        listRead = true;
    } catch (const std::exception& error) {
        listRead = false;
        const QString file = QString::fromStdString(session().openEditorDB().getFilename());
        ui::showMessage(languageModule::fillIn(languageModule::localText_DatasetListNotRead(),
                            { { "_FILE_", platform::shownPath(file) },
                                { "_ERRORTEXT_",
                                    editorStore::failureReason(error, QStringLiteral("the editor database")) } }),
            parentWidget());
    }
    return listRead;
}

void loadDatasetWindow::cmdCancel_Open()
{
    ui::setCancelCaption(cmdCancel);
}

void loadDatasetWindow::cmdOK_Open()
{
    cmdOK->setText(dialogLayout::oneLine(languageModule::localText_MenuItem_loadDatabase()));
    cmdOK->setEnabled(false);
}

void loadDatasetWindow::lblDatasets_Open()
{
    lblDatasets->setText(languageModule::localText_Datasets());
}

void loadDatasetWindow::lblDatasetDetails_Open()
{
    lblDatasetDetails->setText(languageModule::localText_DatasetDetails());
}

void loadDatasetWindow::lblLabelDetails_Open(int64_t index)
{
    static constexpr localText captions[4] = { &languageModule::localText_DatasetName,
        &languageModule::localText_DatasetDescriptionLabel, &languageModule::localText_Language,
        &languageModule::localText_changedDate };
    setCaption(lblLabelDetails, captions, index);
}

void loadDatasetWindow::cmdDelete_Open()
{
    cmdDelete->setText(languageModule::localText_DeleteDataset());
}

void loadDatasetWindow::fillTable()
{
    lstDatasets->clear();
    datasetID.clear();
    // Emptying the list leaves no row selected: show no dataset, as a selection change would.
    lstDatasets_Change();
    for (const datasets::DatasetEntry& entry : datasets::listDatasets(session())) {
        datasetID.push_back(entry.id);
        lstDatasets->addItem(entry.name);
    }
}

void loadDatasetWindow::lstDatasets_Change()
{
    try {
        const QList<QListWidgetItem*> selected = lstDatasets->selectedItems();
        const int row = selected.isEmpty() ? -1 : lstDatasets->row(selected.first());
        if (row < 0 || row >= static_cast<int>(datasetID.size()))
            throw std::out_of_range("no dataset row selected");
        session().intSelectedDataset = datasetID[static_cast<size_t>(row)];
        const datasets::DatasetDetails details = datasets::readDatasetDetails(session(), session().intSelectedDataset);
        lblDetails[0]->setText(details.name);
        lblDetails[1]->setText(details.description);
        lblDetails[2]->setText(languageModule::getLanguageName(details.languageCode));
        lblDetails[3]->setText(platform::shownStoredDateTime(details.updated));
        cmdDelete->setEnabled(true);
        for (QLabel* value : lblDetails)
            value->show();
        // A dataset without a readable change date is not opened (opening says why), but it can be deleted.
        cmdOK->setEnabled(details.updated.isValid());
    } catch (const std::exception&) {
        showNoDataset();
    }
}

void loadDatasetWindow::showNoDataset()
{
    // A Delete that turns itself off hands the focus back to the list, not on to Cancel or OK.
    ui::setEnabledKeepingFocus(cmdOK, false, lstDatasets);
    for (QLabel* value : lblDetails)
        value->hide();
    ui::setEnabledKeepingFocus(cmdDelete, false, lstDatasets);
}

void loadDatasetWindow::cmdOK_Action()
{
    try {
        datasets::openDataset(session().intSelectedDataset);
    } catch (const std::exception& error) {
        // The reason in the user's words; a missing file keeps "Cannot find the database".
        ui::showMessage(QString::fromUtf8(error.what()), this);
        return;
    }
    accept();
}

void loadDatasetWindow::cmdDelete_Action()
{
    if (!ui::askYesNo(languageModule::localText_AreYouSure1(), this))
        return;
    // Says which file stayed although its dataset is gone, and why.
    const QString fileKept = datasets::deleteDataset(session(), session().intSelectedDataset);
    const bool refilled = readList();
    for (QLabel* value : lblDetails)
        value->hide();
    if (!fileKept.isEmpty())
        ui::showMessage(fileKept, this);
    if (!refilled)
        close();
}
