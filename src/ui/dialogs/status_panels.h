// The publishing dialog's panels: sending (the mail), waiting (the server) and code entry.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// What every panel shares: a fixed size, and embedding in a window that runs the Open handlers once.
class publishingPanel : public QWidget {
    Q_OBJECT
public:
    publishingPanel(int width, int height, const QColor& background);
    // Places the panel in `window` at left, top at its own size, shows it and runs its Open handlers.
    void embedIn(QWidget* window, int left, int top);
    // Removes the panel from its window; it is deleted later and not used again.
    void closePanel();

protected:
    virtual void openControls() { }
};

// The status text shared by the sending and the waiting panel.
class statusPanel : public publishingPanel {
    Q_OBJECT
public:
    statusPanel();
    QPlainTextEdit* txtMessage = nullptr;
    QString messageText() const;
    void setMessageText(const QString& text);
};

class sendingEmailContainer : public statusPanel {
    Q_OBJECT
public:
    // `emailField`: the address as the Dataset page's e-mail field shows it.
    explicit sendingEmailContainer(const QString& emailField)
        : emailField(emailField)
    {
    }
    const QString emailField;
    // Writes "Sending Email to" and the lower-cased address of the Dataset page's e-mail field.
    void txtMessage_Open();

protected:
    void openControls() override { txtMessage_Open(); }
};

class waitingContainer : public statusPanel {
    Q_OBJECT
public:
    waitingContainer() = default;
};

class enterCodeContainer : public publishingPanel {
    Q_OBJECT
public:
    enterCodeContainer();

    QPlainTextEdit* txtPublishText = nullptr;
    QLabel* lblLabelCode = nullptr;
    QLineEdit* txtCode = nullptr;
    QPushButton* cmdPublish = nullptr;

    void txtPublishText_Open();
    void lblLabelCode_Open();
    void txtCode_Open();
    void cmdPublish_Open();
    // Fewer than four characters: the code error; else the code goes to the owning dialog's check.
    void cmdPublish_Action();

signals:
    // Publish Now pressed with a code of four characters.
    void codeEntered(const QString& code);

protected:
    void openControls() override;
};
