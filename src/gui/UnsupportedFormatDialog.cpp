#include "gui/UnsupportedFormatDialog.h"

#include "engine/program/ErrorReport.h"
#include "engine/program/Errors.h"
#include "engine/program/IniFile.h"
#include "engine/program/Settings.h"
#include "engine/program/Templates.h"
#include "gui/DesktopLinks.h"
#include "gui/ZendrelApplication.h"

#include <QFile>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QPointer>
#include <QShowEvent>
#include <QtConcurrent>

UnsupportedFormatDialog::UnsupportedFormatDialog(const Settings &settings, DesktopLinks *links, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      reportAddress(settings.links().errorReport), m_settings(settings), m_links(links)
{
    setObjectName(QStringLiteral("unsupportedFormatDialog"));
    setWindowTitle(QStringLiteral("Error"));
    setFixedSize(480, 430);
    setModal(false);

    auto label = [](QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h) {
        auto *l = new QLabel(text, parent);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(x, y, w, h);
        return l;
    };
    auto edit = [this](const char *name, int x, int y, int w, int h) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(x, y, w, h);
        return e;
    };
    auto button = [](QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h) {
        auto *b = new QPushButton(text, parent);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(x, y, w, h);
        // Enter in an edit box must not open the codecs page or hide the dialog.
        b->setAutoDefault(false);
        return b;
    };

    noticeBox = new QGroupBox(this);
    noticeBox->setObjectName(QStringLiteral("noticeBox"));
    noticeBox->setGeometry(8, 6, 464, 104);
    messageLabel = label(noticeBox, "messageLabel",
                         QStringLiteral("由于系统中缺少%s格式的解码器，故此类文件未转换成功。现在是否打开我们的官方网站以下载相关的解码器并安装？"),
                         10, 12, 444, 52);
    messageLabel->setWordWrap(true);
    messageLabel->setTextFormat(Qt::PlainText); // formats and texts are never markup
    downloadCodecsButton = button(noticeBox, "downloadCodecsButton", QStringLiteral("Yes"), 140, 68, 81, 27);
    closeButton = button(noticeBox, "closeButton", QStringLiteral("No"), 244, 68, 81, 27);

    reportIntroLabel = label(this, "reportIntroLabel",
                             QStringLiteral("如您安装解码器后，仍然无法转换，请将以下错误信息发送给我们："), 10, 116, 460, 32);
    reportIntroLabel->setWordWrap(true);
    userNameLabel = label(this, "userNameLabel", QStringLiteral("您的姓名："), 10, 154, 90, 21);
    userNameEdit = edit("userNameEdit", 104, 152, 180, 23);
    emailLabel = label(this, "emailLabel", QStringLiteral("您的EMAIL："), 10, 182, 90, 21);
    emailEdit = edit("emailEdit", 104, 180, 180, 23);
    orderIdLabel = label(this, "orderIdLabel", QStringLiteral("订单编号："), 10, 210, 90, 21);
    orderIdEdit = edit("orderIdEdit", 104, 208, 180, 23);
    orderIdNoticeLabel = label(this, "orderIdNoticeLabel", QStringLiteral("LabelOrderIDNotice"), 290, 210, 180, 21);
    orderIdNoticeLabel->setWordWrap(true);
    reportTextEdit = new QTextEdit(this);
    reportTextEdit->setObjectName(QStringLiteral("reportTextEdit"));
    reportTextEdit->setGeometry(10, 238, 460, 144);
    reportTextEdit->setAcceptRichText(false);
    reportTextEdit->setLineWrapMode(QTextEdit::NoWrap);
    sendReportButton = button(this, "sendReportButton", QStringLiteral("Send Report"), 184, 392, 112, 29);

    connect(downloadCodecsButton, &QPushButton::clicked, this, &UnsupportedFormatDialog::openCodecsPage);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(sendReportButton, &QPushButton::clicked, this, &UnsupportedFormatDialog::sendReport);
}

void UnsupportedFormatDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    messageLabel->setText(Templates::format(messageTemplate, formats));
    loadLog();
}

void UnsupportedFormatDialog::showModeless()
{
    if (isVisible())
        return;
    if (QWidget *owner = parentWidget())
        move(owner->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    show();
}

void UnsupportedFormatDialog::loadLog()
{
    QFile log(m_settings.logFilePath());
    // No log (logging off): the encoder's reasons, kept for every job.
    if (!log.open(QIODevice::ReadOnly)) {
        if (!failureDetails.isEmpty())
            reportTextEdit->setPlainText(failureDetails);
        return;
    }
    QByteArray bytes = log.readAll();
    log.close();

    // Lines end at LF or CR LF; a carriage return on its own is dropped.
    bytes.replace('\r', QByteArray());
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    reportTextEdit->setPlainText(QString::fromUtf8(bytes));
}

void UnsupportedFormatDialog::openCodecsPage()
{
    m_links->openCodecsPage(formats);
}

void UnsupportedFormatDialog::sendReport()
{
    if (m_sending)
        return;
    ErrorReport report;
    report.userName = userNameEdit->text();
    report.userEmail = emailEdit->text();
    report.orderId = orderIdEdit->text();
    report.debugInfo = reportTextEdit->toPlainText();
    report.debugInfo.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));

    if (report.userEmail.isEmpty()) {
        showMessage(emailMissingText);
        emailEdit->setFocus();
        return;
    }
    // The product name is read from the language file at the moment of sending.
    report.productName =
        Ini::readString(m_settings.languageFile(), QStringLiteral("frmMain"), QStringLiteral("caption"));
    const QString address = reportAddress;

    struct Answer
    {
        bool delivered = false;
        QString text;
    };
    m_sending = true;
    sendReportButton->setEnabled(false);
    auto *watcher = new QFutureWatcher<Answer>(this);
    connect(watcher, &QFutureWatcher<Answer>::finished, this, [this, watcher] {
        const Answer answer = watcher->result();
        watcher->deleteLater();
        m_sending = false;
        sendReportButton->setEnabled(true);
        if (!answer.delivered) {
            // The dialog stays open with the user's entries for another try.
            ZendrelApplication::showError(answer.text);
            return;
        }
        showMessage(answer.text);
        hide();
    });
    // The server may take its time: the window stays responsive meanwhile.
    watcher->setFuture(QtConcurrent::run([report, address] {
        try {
            return Answer{true, report.send(address)};
        } catch (const ZError &e) {
            return Answer{false, e.message()};
        }
    }));
}

void UnsupportedFormatDialog::showMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, ZendrelApplication::title(), text, QMessageBox::Ok, this);
    box.exec();
}
