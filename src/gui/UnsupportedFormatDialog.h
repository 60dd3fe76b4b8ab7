#pragma once
// Shown when a run ends with inputs the encoder could not read: names
// their formats, offers the codecs page, shows the encoder log and sends an
// error report.

#include "gui/FittedDialog.h"

class DesktopLinks;
class LanguageTexts;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class Settings;

class UnsupportedFormatDialog : public FittedDialog
{
    Q_OBJECT
public:
    UnsupportedFormatDialog(const Settings &settings, DesktopLinks *links, QWidget *parent = nullptr);

    // Shows the dialog for these formats (e.g. ".avi,.MPE") without
    // waiting; the failed jobs and the encoder's reasons fill the text box
    // when no log was written. A dialog already open stays as it is.
    void showFor(const QString &formats, const QString &failureDetails);
    QString formats() const { return m_formats; }
    // Where reports go: the maker's report page of the language set.
    void setReportAddress(const QString &address) { m_reportAddress = address; }
    // Sends the report in the background; the answer comes in a message box
    // and hides the dialog, a failure is shown and leaves it open.
    void sendReport();
    bool isSending() const { return m_sending; }
    void retranslate(const LanguageTexts &texts);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Fills the text box from the encoder log, when there is one.
    void loadLog();
    void showMessage(const QString &text);

    const Settings &m_settings;
    DesktopLinks *m_links;
    QGroupBox *m_noticeBox;
    QLabel *m_messageLabel;
    QPushButton *m_downloadCodecsButton;
    QPushButton *m_closeButton;
    QLabel *m_reportIntroLabel;
    QLabel *m_userNameLabel;
    QLineEdit *m_userNameEdit;
    QLabel *m_emailLabel;
    QLineEdit *m_emailEdit;
    QLabel *m_orderIdLabel;
    QLineEdit *m_orderIdEdit;
    QLabel *m_orderIdNoticeLabel;
    QTextEdit *m_reportTextEdit;
    QPushButton *m_sendReportButton;
    QString m_formats;
    QString m_failureDetails;
    QString m_reportAddress;
    // From the language file: the message (one "%s" for the formats) and
    // the complaint about a missing e-mail address.
    QString m_messageTemplate;
    QString m_emailMissingText;
    bool m_sending = false;
};
