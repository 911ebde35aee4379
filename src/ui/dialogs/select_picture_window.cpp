/*
 * Runs the player-picture picker as one shared dialog: windows::selectPictureWindow hands out the
 * open picker or builds a new one inside the host window. The first show fills the header, the
 * button captions and a 5 x 5 grid of pictures numbered from 1. A click on a cell records that
 * cell's number, and OK turns the number into a file name, opens that picture and passes both to
 * pictureChosen before closing. The dialog deletes itself when it closes, which clears the shared
 * pointer, so the next request builds a fresh picker.
 */
#include "select_picture_window.h"

#include "core/session/language_module.h"
#include "core/storage/pages_store.h"
#include "ui/shared/captions.h"
#include "ui/shared/control_events.h"
#include "ui/editor/editor_host.h"
#include "ui/shared/fonts_colors.h"
#include "ui/shared/guarded.h"
#include "ui/dialogs/icon_grid.h"
#include "ui/pages/page_controls.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {
// QPointer becomes null when the picker is deleted on close, so a closed picker is never handed
// out again.
QPointer<selectPictureWindow> thePicker;
} // namespace

namespace windows {
::selectPictureWindow* selectPictureWindow()
{
    if (!thePicker)
        thePicker = new ::selectPictureWindow(ui::hostWindow());
    return thePicker.data();
}
} // namespace windows

selectPictureWindow::selectPictureWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Untitled"));
    setFixedSize(560, 400);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(0x67, 0x71, 0x79));
    setPalette(background);

    lstPictures = new IconGrid(this);
    lstPictures->setGeometry(20, 50, 520, 298);
    lstPictures->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The grid reports the clicked picture's number, and OK reads it later.
    connect(lstPictures, &IconGrid::pictureClicked, this, [this](int64_t number) { intSelectedPicture = number; });

    lblHeader = new QLabel(this);
    lblHeader->setGeometry(20, 20, 520, 20);
    lblHeader->setFont(ui::designFont(16, true));
    QPalette headerPalette = lblHeader->palette();
    headerPalette.setColor(QPalette::WindowText, QColor(254, 255, 255));
    lblHeader->setPalette(headerPalette);
    lblHeader->setTextInteractionFlags(Qt::NoTextInteraction);

    cmdCancel = new QPushButton(this);
    cmdCancel->setGeometry(222, 360, 153, 30);
    cmdOK = new QPushButton(this);
    cmdOK->setGeometry(387, 360, 153, 30);
    // Neither button is the default: Return presses the button that has the focus and nothing
    // elsewhere; Escape cancels (QDialog::reject).
    for (QPushButton* button : { cmdCancel, cmdOK }) {
        button->setDefault(false);
        ui::pressOnReturn(button);
    }

    setTabOrder(lstPictures, cmdCancel);
    setTabOrder(cmdCancel, cmdOK);

    connect(cmdCancel, &QPushButton::clicked, this, ui::guarded([this](bool) { cmdCancel_Action(); }));
    connect(cmdOK, &QPushButton::clicked, this, ui::guarded([this](bool) { cmdOK_Action(); }));
}

void selectPictureWindow::showEvent(QShowEvent* event)
{
    // The Open handlers run on the first show only, and a later show keeps the current choice.
    if (!opened) {
        opened = true;
        ui::runGuarded([this] {
            lblHeader_Open();
            cmdCancel_Open();
            cmdOK_Open();
            Event_Open();
        });
    }
    QDialog::showEvent(event);
}

void selectPictureWindow::Event_Open()
{
    // 5 gives 25 pictures numbered 1 to 25. The choice starts at the first picture, so OK without
    // a click returns picture 1.
    LoadIcons(5);
    intSelectedPicture = 1;
}

void selectPictureWindow::LoadIcons(int64_t n)
{
    lstPictures->setRowCount(0);
    lstPictures->setGridSize(n);
    // k runs on across the rows: with n = 5, row index 1 and column index 2 hold picture 1 + 5 + 2
    // = 8.
    int64_t k = 1;
    for (int64_t r = 0; r < lstPictures->GridSize(); ++r) {
        const int row = lstPictures->rowCount();
        lstPictures->insertRow(row);
        // Each new row gets an empty item in column 0, and the pictures themselves go into Icons.
        lstPictures->setItem(row, 0, new QTableWidgetItem(QString()));
        for (int64_t c = 0; c < lstPictures->GridSize(); ++c) {
            // A missing or unreadable file leaves its cell blank.
            lstPictures->Icons[r][c] = resourcePicture(pages::playerPictureName(k));
            ++k;
        }
    }
}

void selectPictureWindow::lblHeader_Open()
{
    lblHeader->setText(languageModule::localText_selectPicture());
}

void selectPictureWindow::cmdCancel_Action()
{
    close();
}

void selectPictureWindow::cmdCancel_Open()
{
    ui::setCancelCaption(cmdCancel);
}

void selectPictureWindow::cmdOK_Open()
{
    cmdOK->setText(languageModule::localText_OK());
}

void selectPictureWindow::cmdOK_Action()
{
    // If no cell was clicked, this is picture 1, from Event_Open.
    const QString name = pages::playerPictureName(intSelectedPicture);
    const QPixmap picture = resourcePicture(name);
    // A choice that cannot be stored keeps the picker open.
    if (pictureChosen)
        pictureChosen(name, picture);
    // Reached only when the callback returns normally or when no callback is set.
    close();
}
