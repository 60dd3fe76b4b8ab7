#pragma once
// Shown when a run ends with failed jobs: names the formats that failed,
// offers the codecs page, shows the encoder log and sends an error report.

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

class DesktopLinks;
class Settings;

class UnsupportedFormatDialog : public QDialog
{
    Q_OBJECT
public:
    UnsupportedFormatDialog(const Settings &settings, DesktopLinks *links, QWidget *parent = nullptr);

    QGroupBox *noticeBox = nullptr;
    QLabel *messageLabel = nullptr;
    QPushButton *downloadCodecsButton = nullptr;
    QPushButton *closeButton = nullptr;
    QLabel *reportIntroLabel = nullptr;
    QLabel *userNameLabel = nullptr;
    QLineEdit *userNameEdit = nullptr;
    QLabel *emailLabel = nullptr;
    QLineEdit *emailEdit = nullptr;
    QLabel *orderIdLabel = nullptr;
    QLineEdit *orderIdEdit = nullptr;
    QLabel *orderIdNoticeLabel = nullptr;
    QTextEdit *reportTextEdit = nullptr;
    QPushButton *sendReportButton = nullptr;

    // Set before the dialog is shown, e.g. ".avi,.MPE".
    QString formats;
    // From the language file: the message (one "%s" for the formats) and
    // the complaint about a missing e-mail address.
    QString messageTemplate;
    QString emailMissingText;
    // The failed jobs and the encoder's reasons, shown when no log was written.
    QString failureDetails;
    // Where reports go: the maker's report page of the language set.
    QString reportAddress;

    // Shows the dialog without waiting; a dialog already open stays as it is.
    void showModeless();
    // Fills the text box from the encoder log, when there is one.
    void loadLog();
    void openCodecsPage();
    // Sends the report in the background; the answer comes in a message box
    // and hides the dialog, a failure is shown and leaves it open.
    void sendReport();
    bool isSending() const { return m_sending; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showMessage(const QString &text);

    const Settings &m_settings;
    DesktopLinks *m_links;
    bool m_sending = false;
};
