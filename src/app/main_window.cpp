/*
 * The start menu: a fixed 800 by 600 window with a backdrop, a game logo and three entries (new
 * dataset, load dataset, exit), each a header label over a description label. Pictures are read
 * lazily from resource files and retried while missing. Hovering an entry turns it white, pressing
 * turns it dark grey, and a release inside runs its action. The first show fills the captions and
 * title, and the first paint schedules the editor's preparation. Close requests from the window
 * manager are refused, so the program ends only through its own exit path.
 */
#include "main_window.h"

#include "core/session/language_module.h"
#include "core/session/platform.h"
#include "core/session/termination_signals.h"
#include "ui/shared/captions.h"
#include "ui/shared/control_events.h"
#include "ui/shared/default_instance.h"
#include "ui/editor/edit_container.h"
#include "ui/shared/fonts_colors.h"
#include "ui/shared/guarded.h"
#include "ui/dialogs/load_dataset_window.h"
#include "ui/dialogs/new_dataset_window.h"
#include "ui/editor/open_editor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QTimer>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <optional>
#include <stdexcept>

namespace {
// A QPointer, so it reads null once the window is deleted.
QPointer<mainWindow> theMainWindow;

QLabel* makeEntryLabel(QWidget* parent, int left, int top, int width, int height, int points, bool bold)
{
    auto* label = new QLabel(parent);
    label->setGeometry(left, top, width, height);
    label->setFont(ui::designFont(points, bold));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}
} // namespace

namespace windows {
::mainWindow* mainWindow()
{
    return ui::defaultInstance(theMainWindow);
}
} // namespace windows

// The lambdas only name files; nothing is read until picture() is first called.
mainWindow::mainWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint)
    , backdrop([] { return platform::resourcePath(QStringLiteral("image_background_startmenu.png")); })
    , gameLogo([] { return platform::resourcePath(languageModule::localText_GameImage()); })
{
    setFixedSize(800, 600);
    // Closing this window does not by itself quit the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    canGameLogo = new QLabel(this);
    canGameLogo->setGeometry(150, 20, 500, 200);
    canGameLogo->setAttribute(Qt::WA_TranslucentBackground);
    canGameLogo->setFocusPolicy(Qt::NoFocus);

    // Three 200-pixel columns at 80, 300 and 520 span 80 to 720, leaving 80 pixels on each side of
    // the 800-wide window.
    const int lefts[3] = { 80, 300, 520 };
    for (int i = 0; i < 3; ++i)
        lblDescription[i] = makeEntryLabel(this, lefts[i], 475, 200, 60, 14, false);
    // Headers are created after descriptions, so where they overlap (y 475 to 480) the header lies
    // on top.
    for (int i = 0; i < 3; ++i)
        lblHeader[i] = makeEntryLabel(this, lefts[i], 410, 200, 70, 24, true);

    for (int i = 0; i < 3; ++i) {
        // Both labels of an entry share handlers bound to its index, so either one recolors and
        // triggers the whole entry.
        for (QLabel* label : { lblHeader[i], lblDescription[i] }) {
            ui::ControlEvents* e = ui::events(label);
            e->onEnter = [this, i] { labelMouseEnter(i); };
            e->onExit = [this, i] { labelMouseExit(i); };
            e->onMouseDown = [this, i](int, int) {
                labelMouseDown(i);
                return true;
            };
            e->onMouseUp = [this, i](int x, int y) { labelMouseUp(x, y, i); };
        }
    }
}

const QColor& mainWindow::colYellow()
{
    static const QColor color(0xF3BC18);
    return color;
}

const QColor& mainWindow::colWhite()
{
    static const QColor color(0xFEFFFF);
    return color;
}

const QColor& mainWindow::colDarkGrey()
{
    static const QColor color(0x858F98);
    return color;
}

const QPixmap& mainWindow::ResourcePicture::picture()
{
    // A null pixmap, such as from a missing file, is read again on the next call.
    if (read.isNull())
        read = QPixmap(fileName());
    return read;
}

const QPixmap& mainWindow::image_background_startmenu()
{
    return backdrop.picture();
}

void mainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The open steps run on the first show only; later shows, such as after minimizing, skip them.
    if (opened)
        return;
    opened = true;
    ui::runGuarded([this] {
        canGameLogo_Open();
        for (int i = 0; i < 3; ++i)
            lblDescription_Open(i);
        for (int i = 0; i < 3; ++i)
            lblHeader_Open(i);
        Event_Open();
    });
}

void mainWindow::closeEvent(QCloseEvent* event)
{
    // A close from the window manager (Alt+F4) would hide the only window and leave the program
    // running unseen, an open dataset's transactions with it.
    event->ignore();
}

void mainWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap& picture = image_background_startmenu();
    if (!picture.isNull())
        painter.drawPixmap(0, 0, picture);
    // The logo's canvas is painted with the window: a logo not read yet is looked for again.
    if (opened && canGameLogo->pixmap().isNull())
        showGameLogo();
    // Once the start menu is on the screen, the editor is built in the idle time that follows, so
    // that opening the first dataset only fills it.
    if (!editorPrepared) {
        // Set before scheduling, so later paints never queue the preparation again; the zero-delay
        // timer runs it once the current events are handled.
        editorPrepared = true;
        QTimer::singleShot(0, this, [this] { datasets::prepareEditor(this); });
    }
}

void mainWindow::Event_Open()
{
    setWindowTitle(languageModule::localText_AppTitle());
    // Repaints so that a picture that can now be read is drawn.
    update();
}

void mainWindow::canGameLogo_Open()
{
    showGameLogo();
}

void mainWindow::showGameLogo()
{
    // Set only once there is a picture: setting none would repaint the canvas, and so read again.
    const QPixmap& logo = gameLogo.picture();
    if (!logo.isNull())
        canGameLogo->setPixmap(logo);
}

void mainWindow::lblHeader_Open(int64_t index)
{
    // Index 0 is new, 1 load and 2 exit, the same order the switch in labelMouseUp acts on.
    static constexpr localText captions[3] = { &languageModule::localText_MenuItem_newDatabase,
        &languageModule::localText_MenuItem_loadDatabase, &languageModule::localText_MenuItem_exitEditor };
    // Upper-case first, so the placeholder itself is matched in capitals.
    const auto shown = [](const QString& title) {
        // "New_newline_Dataset" becomes "NEW_NEWLINE_DATASET", then "NEW" and "DATASET" on two
        // lines.
        return title.toUpper().replace(QStringLiteral("_NEWLINE_"), QStringLiteral("\n"));
    };
    // Colored only when setCaption returns the label.
    if (QLabel* header = setCaption(lblHeader, captions, index, shown))
        ui::setTextColor(header, colYellow());
}

void mainWindow::lblDescription_Open(int64_t index)
{
    static constexpr localText captions[3] = { &languageModule::localText_MenuDescription_newDatabase,
        &languageModule::localText_MenuDescription_loadDatabase, &languageModule::localText_MenuDescription_exit };
    if (QLabel* description = setCaption(lblDescription, captions, index))
        ui::setTextColor(description, colYellow());
}

void mainWindow::setEntryColor(int64_t index, const QColor& color)
{
    ui::setTextColor(lblHeader[index], color);
    ui::setTextColor(lblDescription[index], color);
}

QWidget* mainWindow::hostWindow()
{
    return this;
}

editContainer* mainWindow::embeddedEditor() const
{
    return myContainer.data();
}

void mainWindow::setEmbeddedEditor(editContainer* editor)
{
    myContainer = editor;
}

void mainWindow::openGameDatabase()
{
    editContainer* editor = myContainer.data();
    // Throws when no editor was set, or the one set no longer exists.
    if (!editor)
        throw std::runtime_error("The editor to open the dataset in is missing.");
    editor->loadDataset();
}

void mainWindow::setEntriesEnabled(bool enabled)
{
    for (int i = 0; i < 3; ++i)
        lblHeader[i]->setEnabled(enabled);
    for (int i = 0; i < 3; ++i)
        lblDescription[i]->setEnabled(enabled);
}

void mainWindow::labelMouseEnter(int64_t index)
{
    setEntryColor(index, colWhite());
}

void mainWindow::labelMouseDown(int64_t index)
{
    setEntryColor(index, colDarkGrey());
}

void mainWindow::labelMouseExit(int64_t index)
{
    setEntryColor(index, colYellow());
}

void mainWindow::labelMouseUp(int64_t x, int64_t y, int64_t index)
{
    const QLabel* title = lblHeader[index];
    // The bounds are the header's, 200 by 70; a release at (210, 30) counts as outside.
    const bool inside = x >= 0 && x <= title->width() && y >= 0 && y <= title->height();
    if (!inside) {
        // A release outside only restores the normal color; no action runs.
        setEntryColor(index, colYellow());
        return;
    }
    setEntryColor(index, colWhite());
    switch (index) {
    case 0:
        // exec blocks until the dialog closes, and the entry stays white until then.
        windows::newDatasetWindow()->exec();
        break;
    case 1:
        windows::loadDatasetWindow()->exec();
        break;
    // Index 2, and any other, ends the program with status 0.
    default:
        platform::endProgram(0);
        break;
    }
}
