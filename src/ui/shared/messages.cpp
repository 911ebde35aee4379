#include "messages.h"

#include "core/session/language_module.h"
#include "core/session/termination_signals.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

namespace {
QWidget* dialogParent(QWidget* parent)
{
    if (parent)
        return parent;
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

// A box titled with the editor's title, showing its text as plain text: messages carry texts from
// outside (a server's reply, a database engine's message, file and dataset names), which must never
// be read as markup that loads pictures or shows links.
void prepareBox(QMessageBox& box, const QString& text)
{
    box.setWindowTitle(languageModule::localText_AppTitle());
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
}

// Once the program's end is asked for, nothing is asked any more: a box on the screen then counts as
// dismissed, whatever ended its loop, and none shows after it.
bool ending()
{
    return platform::endingStatus().has_value();
}
} // namespace

Answers& answers()
{
    static Answers theAnswers;
    return theAnswers;
}

void Answers::turnOn(std::function<void(const QString& problem)> complainTo)
{
    on = true;
    complain = std::move(complainTo);
}

void Answers::turnOff()
{
    on = false;
    complain = nullptr;
    clear();
}

void Answers::push(Reply reply)
{
    queue.push_back(reply);
}

void Answers::clear()
{
    queue.clear();
    texts.clear();
}

Reply Answers::take(const QString& text, bool question)
{
    texts << text;
    const auto refuse = [&](const QString& problem) {
        if (complain)
            complain(problem + QStringLiteral(": \"") + text + QLatin1Char('"'));
        return Reply::Dismiss;
    };
    if (queue.empty()) {
        if (!question && acknowledge) {
            acknowledge(text);
            return Reply::Ok;
        }
        return refuse(question ? QStringLiteral("a question with no reply queued")
                               : QStringLiteral("a message with no reply queued"));
    }
    const Reply reply = queue.front();
    queue.pop_front();
    if (question && reply == Reply::Ok)
        return refuse(QStringLiteral("OK queued for a question"));
    if (!question && (reply == Reply::Yes || reply == Reply::No))
        return refuse(QStringLiteral("Yes or No queued for a message"));
    return reply;
}

void showMessage(const QString& text, QWidget* parent)
{
    if (ending())
        return;
    if (answers().isOn()) {
        answers().take(text, false);
        return;
    }
    QMessageBox box(dialogParent(parent));
    prepareBox(box, text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool askYesNo(const QString& question, QWidget* parent)
{
    if (ending())
        return false;
    if (answers().isOn())
        return answers().take(question, true) == Reply::Yes;
    QMessageBox box(dialogParent(parent));
    prepareBox(box, question);
    QPushButton* yes = box.addButton(languageModule::localText_Yes(), QMessageBox::AcceptRole);
    QPushButton* no = box.addButton(languageModule::localText_No(), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return !ending() && box.clickedButton() == yes;
}

namespace {
// A question whose Escape key and close box dismiss it instead of pressing No.
class DismissableQuestion : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Cancel)) {
            reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        // QMessageBox would count a close as its escape button, No.
        QDialog::closeEvent(event); // NOLINT(bugprone-parent-virtual-call): skipping QMessageBox's is the point
    }
};
} // namespace

Answer askYesNoOrDismiss(const QString& question, QWidget* parent)
{
    if (ending())
        return Answer::Dismissed;
    if (answers().isOn()) {
        switch (answers().take(question, true)) {
        case Reply::Yes:
            return Answer::Yes;
        case Reply::No:
            return Answer::No;
        default:
            return Answer::Dismissed;
        }
    }
    DismissableQuestion box(dialogParent(parent));
    prepareBox(box, question);
    QPushButton* yes = box.addButton(languageModule::localText_Yes(), QMessageBox::AcceptRole);
    QPushButton* no = box.addButton(languageModule::localText_No(), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.exec();
    if (ending())
        return Answer::Dismissed;
    if (box.clickedButton() == yes)
        return Answer::Yes;
    return box.clickedButton() == no ? Answer::No : Answer::Dismissed;
}

} // namespace ui
