#include "window_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <memory>

namespace testing_support {

void whenModalShown(std::function<void(QWidget*)> act, int timeoutMs)
{
    auto timer = new QTimer;
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act, elapsed, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        } else if (elapsed->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal dialog appeared";
        }
    });
    timer->start();
}

void answerNextMessageBox(const QString& buttonCaption, QString* seenText)
{
    whenModalShown([buttonCaption, seenText](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (!box) {
            ADD_FAILURE() << "the modal dialog is not a message box";
            return;
        }
        if (seenText)
            *seenText = box->text();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == buttonCaption) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << buttonCaption.toStdString();
        box->reject();
    });
}

void escapeNextModal(QString* seenText)
{
    whenModalShown([seenText](QWidget* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog); box && seenText)
            *seenText = box->text();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
}

} // namespace testing_support
