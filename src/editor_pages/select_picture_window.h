// The modal player-picture picker: 25 player pictures in a 5 x 5 grid; OK stores the chosen
// picture for the player shown on the Players page.
#pragma once

#include <QDialog>
#include <cstdint>

class IconGrid;
class QLabel;
class QPushButton;

class selectPictureWindow : public QDialog {
    Q_OBJECT
public:
    explicit selectPictureWindow(QWidget* parent = nullptr);

    // The chosen picture's number, from 1; 1 when the picker opens.
    int64_t intSelectedPicture = 1;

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
