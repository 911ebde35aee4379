// The new-dataset dialog: name, description, language, user name and e-mail of a new dataset.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class newDatasetWindow : public QDialog {
    Q_OBJECT
public:
    newDatasetWindow();

    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdOK = nullptr;
    QLabel* lblDatabaseName = nullptr;
    QLabel* lblDescriptionDatabaseName = nullptr;
    QLineEdit* txtDatabaseName = nullptr;
    QLabel* lblDatabaseDescription = nullptr;
    QPlainTextEdit* txtDescription = nullptr;
    QLabel* lblYourName = nullptr;
    QLabel* lblYourEMail = nullptr;
    QLineEdit* txtYourName = nullptr;
    QLineEdit* txtEmail = nullptr;
    QLabel* lblDescriptionNameEmail = nullptr;
    QLabel* lblDatabaseLanguage = nullptr;
    QComboBox* cboLanguage = nullptr;

    // Whether OK may be pressed: name, e-mail and user name each hold at least three characters (as
    // the user sees them: two emoji are two characters).
    // (Hides QWidget::isEnabled on purpose; the widget's own state is read through QWidget.)
    bool isEnabled() const;

    void cmdCancel_Action();
    void cmdOK_Action();

public slots:
    // Escape asks first, like Cancel.
    void reject() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    // Closing from the window manager asks as Cancel does; closing from code needs no question.
    void closeEvent(QCloseEvent* event) override;

private:
    void cmdCancel_Open();
    void cmdOK_Open();
    void lblDatabaseName_Open();
    void lblDescriptionDatabaseName_Open();
    void lblDatabaseDescription_Open();
    void txtDescription_Open();
    void lblYourName_Open();
    void lblYourEMail_Open();
    void lblDescriptionNameEmail_Open();
    void lblDatabaseLanguage_Open();
    void cboLanguage_Open();
    void Event_Open();
    // The one body of the three fields' TextChange handlers.
    void txtDatabaseName_TextChange();
    // The one body of the four fields' GotFocus handlers.
    void txtDatabaseName_GotFocus(QWidget* field);

    bool opened = false;
};

namespace windows {
::newDatasetWindow* newDatasetWindow();
} // namespace windows
