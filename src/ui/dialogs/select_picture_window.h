// The modal player-picture picker: 25 player pictures in a 5 x 5 grid; OK hands the chosen picture to
// the one who opened it (the Players page, which shows and stores it).
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <cstdint>
#include <functional>

class IconGrid;
class QLabel;
class QPushButton;

class selectPictureWindow : public QDialog {
    Q_OBJECT
public:
    explicit selectPictureWindow(QWidget* parent = nullptr);

    // The chosen picture's number, from 1; 1 when the picker opens.
    int64_t intSelectedPicture = 1;

    // Receives OK's choice: the picture's file name and the picture opened from it. An error it
    // throws keeps the picker open.
    std::function<void(const QString& name, const QPixmap& picture)> pictureChosen;

    IconGrid* lstPictures = nullptr;
    QLabel* lblHeader = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdOK = nullptr;

    // Fills the grid with n x n player pictures, numbered row by row from 1.
    void LoadIcons(int64_t n);

    void lblHeader_Open();
    void cmdCancel_Action();
    void cmdCancel_Open();
    void cmdOK_Action();
    void cmdOK_Open();
    void Event_Open();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool opened = false;
};

namespace windows {
// The open picker, or a new one (within the start menu window) when none is open.
::selectPictureWindow* selectPictureWindow();
} // namespace windows
