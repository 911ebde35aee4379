#include "dataset_window_fixture.h"

#include "app/main_window.h"
#include "ui/edit_container.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace datasetTests {

void DatasetWindowFixture::SetUp()
{
    DatasetFixture::SetUp();
    mainWindow* window = windows::mainWindow();
    window->setEntriesEnabled(true);
    window->show();
}

void DatasetWindowFixture::TearDown()
{
    mainWindow* window = windows::mainWindow();
    if (window->myContainer)
        delete window->myContainer.data();
    window->setEntriesEnabled(true);
    DatasetFixture::TearDown();
}

bool DatasetWindowFixture::startMenuEntriesEnabled() const
{
    mainWindow* window = windows::mainWindow();
    for (int i = 0; i < 3; ++i)
        if (!window->lblHeader[i]->isEnabled() || !window->lblDescription[i]->isEnabled())
            return false;
    return true;
}

bool editorBuilt()
{
    editContainer probe;
    return probe.tabEdit != nullptr;
}

void answerMessageBox(const QString& caption, QString* seenText)
{
    auto* timer = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(5000);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, caption, seenText, deadline] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            if (deadline->hasExpired()) {
                timer->deleteLater();
                timer->stop();
                ADD_FAILURE() << "no message box appeared";
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        if (seenText)
            *seenText = box->text();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == caption) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << caption.toStdString() << " in the message box";
        box->reject();
    });
    timer->start();
}

MessageBoxes::MessageBoxes()
{
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        seen << box->text();
        if (QAbstractButton* button = box->defaultButton() ? static_cast<QAbstractButton*>(box->defaultButton()) : box->buttons().value(0))
            button->click();
        else
            box->reject();
    });
    timer.start();
}

} // namespace datasetTests
