// The start menu: backdrop, game logo and the three entries New Dataset, Load Dataset and Exit Editor.
#pragma once

#include "ui/editor/editor_host.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <utility>

class QLabel;
class editContainer;

class mainWindow : public QWidget, public ui::EditorHost {
    Q_OBJECT
public:
    mainWindow();

    // The editor embedded in this window while a dataset is open.
    QPointer<editContainer> myContainer;

    QLabel* canGameLogo = nullptr;
    std::array<QLabel*, 3> lblDescription {};
    std::array<QLabel*, 3> lblHeader {};

    // Loads the open dataset into myContainer: the editor's own loading.
    void openGameDatabase() override;

    // Enables or disables the six entry labels (disabled exactly while an editor is shown).
    void setEntriesEnabled(bool enabled) override;

    // The host of the editor: this window, and myContainer.
    QWidget* hostWindow() override;
    editContainer* embeddedEditor() const override;
    void setEmbeddedEditor(editContainer* editor) override;

    void labelMouseEnter(int64_t index);
    void labelMouseDown(int64_t index);
    void labelMouseExit(int64_t index);
    void labelMouseUp(int64_t x, int64_t y, int64_t index);

    static const QColor& colYellow();
    static const QColor& colWhite();
    static const QColor& colDarkGrey();
    // The backdrop picture, read once per run when the file yields a picture.
    const QPixmap& image_background_startmenu();

protected:
    void showEvent(QShowEvent* event) override;
    // The window has no close box: only Exit Editor ends the program.
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Event_Open();
    void canGameLogo_Open();
    void lblHeader_Open(int64_t index);
    void lblDescription_Open(int64_t index);
    void setEntryColor(int64_t index, const QColor& color);
    void showGameLogo();

    // A picture of the resources folder, read at its first use and kept once the file yields one. A
    // read that yields none is made again at the next use, so that a file put in place later shows.
    class ResourcePicture {
    public:
        explicit ResourcePicture(std::function<QString()> fileName)
            : fileName(std::move(fileName))
        {
        }
        const QPixmap& picture();

    private:
        std::function<QString()> fileName;
        QPixmap read;
    };
    ResourcePicture backdrop;
    // Named by a localised text: the logo is chosen by the user-interface language.
    ResourcePicture gameLogo;

    bool opened = false;
    bool editorPrepared = false;
};

namespace windows {
// The start menu's one instance.
::mainWindow* mainWindow();
} // namespace windows
