/*
 * Non-modal dialog that names the formats the encoder couldn't read, opens the codecs page and
 * sends an error report. showFor records the formats and failure details and shows the dialog if
 * it is hidden. The non-spontaneous showEvent then fills the message from the held template,
 * refits and loads the log, or else the failure details, into the text box. sendReport copies the
 * entries into an ErrorReport, requires an e-mail address and sends the report on a QtConcurrent
 * thread. m_sending and the disabled button allow one send at a time until the watcher's finished
 * handler runs on the GUI thread.
 */
#include "gui/UnsupportedFormatDialog.h"

#include "engine/program/ErrorReport.h"
#include "engine/program/Errors.h"
#include "engine/program/IniFile.h"
#include "engine/program/Settings.h"
#include "engine/program/Templates.h"
#include "gui/DesktopLinks.h"
#include "gui/LanguageTable.h"
#include "gui/ZendrelApplication.h"

#include <QBoxLayout>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QPointer>
#include <QShowEvent>
#include <QtConcurrent>

namespace {
constexpr QSize DesignSize(480, 430);
}

// The report address starts as the settings' error-report link; setReportAddress can replace it
// before a later send.
UnsupportedFormatDialog::UnsupportedFormatDialog(const Settings &settings, DesktopLinks *links, QWidget *parent)
    : FittedDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint, DesignSize, true),
      m_settings(settings), m_links(links), m_reportAddress(settings.links().errorReport)
{
    setObjectName(QStringLiteral("unsupportedFormatDialog"));
    setWindowTitle(QStringLiteral("Error"));
    // Non-modal, so showFor returns at once and the main window stays usable.
    setModal(false);

    auto label = [](QWidget *parent, const char *name, const QString &text) {
        auto *l = new QLabel(text, parent);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    // All three edit boxes are children of the dialog itself, at least 180 wide.
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMinimumWidth(180);
        return e;
    };
    auto button = [](QWidget *parent, const char *name, const QString &text, int width, int height) {
        auto *b = new QPushButton(text, parent);
        b->setObjectName(QLatin1String(name));
        b->setMinimumSize(width, height);
        // Enter in an edit box must not open the codecs page or hide the dialog.
        b->setAutoDefault(false);
        return b;
    };

    m_noticeBox = new QGroupBox(this);
    m_noticeBox->setObjectName(QStringLiteral("noticeBox"));
    // This text is replaced on each show by m_messageTemplate filled with the formats.
    m_messageLabel = label(m_noticeBox, "messageLabel",
                           QStringLiteral("由于系统中缺少%s格式的解码器，故此类文件未转换成功。现在是否打开我们的官方网站以下载相关的解码器并安装？"));
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setTextFormat(Qt::PlainText); // formats and texts are never markup
    m_messageLabel->setMinimumHeight(52);
    m_downloadCodecsButton = button(m_noticeBox, "downloadCodecsButton", QStringLiteral("Yes"), 81, 27);
    m_closeButton = button(m_noticeBox, "closeButton", QStringLiteral("No"), 81, 27);
    auto *answer = new QHBoxLayout;
    // Stretches of 130 and 129 on either side keep the two buttons near the middle of the box.
    answer->addStretch(130);
    answer->addWidget(m_downloadCodecsButton);
    answer->addSpacing(23);
    answer->addWidget(m_closeButton);
    answer->addStretch(129);
    auto *notice = new QVBoxLayout(m_noticeBox);
    notice->setContentsMargins(10, 6, 10, 9);
    notice->setSpacing(4);
    notice->addWidget(m_messageLabel);
    notice->addLayout(answer);

    m_reportIntroLabel = label(this, "reportIntroLabel",
                               QStringLiteral("如您安装解码器后，仍然无法转换，请将以下错误信息发送给我们："));
    m_reportIntroLabel->setWordWrap(true);
    m_userNameLabel = label(this, "userNameLabel", QStringLiteral("您的姓名："));
    m_userNameEdit = edit("userNameEdit");
    m_emailLabel = label(this, "emailLabel", QStringLiteral("您的EMAIL："));
    m_emailEdit = edit("emailEdit");
    m_orderIdLabel = label(this, "orderIdLabel", QStringLiteral("订单编号："));
    m_orderIdEdit = edit("orderIdEdit");
    // Shows this key as its text until retranslate sets it.
    m_orderIdNoticeLabel = label(this, "orderIdNoticeLabel", QStringLiteral("LabelOrderIDNotice"));
    m_orderIdNoticeLabel->setWordWrap(true);
    m_reportTextEdit = new QTextEdit(this);
    m_reportTextEdit->setObjectName(QStringLiteral("reportTextEdit"));
    m_reportTextEdit->setAcceptRichText(false);
    // Log lines stay whole, and the box scrolls sideways instead of wrapping.
    m_reportTextEdit->setLineWrapMode(QTextEdit::NoWrap);
    m_sendReportButton = button(this, "sendReportButton", QStringLiteral("Send Report"), 112, 29);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(4);
    fields->setVerticalSpacing(5);
    fields->addWidget(m_userNameLabel, 0, 0);
    fields->addWidget(m_userNameEdit, 0, 1);
    fields->addWidget(m_emailLabel, 1, 0);
    fields->addWidget(m_emailEdit, 1, 1);
    fields->addWidget(m_orderIdLabel, 2, 0);
    fields->addWidget(m_orderIdEdit, 2, 1);
    fields->addWidget(m_orderIdNoticeLabel, 2, 2);
    fields->setColumnMinimumWidth(0, 90);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(2, 1);
    auto *send = new QHBoxLayout;
    send->addStretch(1);
    send->addWidget(m_sendReportButton);
    send->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 9);
    layout->setSpacing(5);
    layout->addWidget(m_noticeBox);
    layout->addWidget(m_reportIntroLabel);
    layout->addLayout(fields);
    layout->addWidget(m_reportTextEdit, 1);
    layout->addLayout(send);
    // Called again from showEvent and retranslate once texts have changed.
    fit();

    // The page gets m_formats at click time, so it receives the latest formats given to showFor
    // even while the message still shows older ones.
    connect(m_downloadCodecsButton, &QPushButton::clicked, this, [this] { m_links->openCodecsPage(m_formats); });
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(m_sendReportButton, &QPushButton::clicked, this, &UnsupportedFormatDialog::sendReport);
}

void UnsupportedFormatDialog::showEvent(QShowEvent *event)
{
    FittedDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimized window, and do
    // not reload the texts.
    if (event->spontaneous())
        return;
    // Templates::format fills the template's "%s" with the formats string.
    m_messageLabel->setText(Templates::format(m_messageTemplate, m_formats));
    fit();
    // The log is read on every show, which replaces any edits in the text box.
    loadLog();
}

void UnsupportedFormatDialog::showFor(const QString &formats, const QString &failureDetails)
{
    // While open it keeps what it shows; the codecs page asks for the new
    // formats all the same.
    m_formats = formats;
    m_failureDetails = failureDetails;
    // An open dialog is neither moved nor refreshed; the stored values appear on its next show.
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
        // With no log and no details, the text box keeps what it had.
        if (!m_failureDetails.isEmpty())
            m_reportTextEdit->setPlainText(m_failureDetails);
        return;
    }
    QByteArray bytes = log.readAll();
    log.close();

    // Lines end at LF or CR LF; a carriage return on its own is dropped.
    bytes.replace('\r', QByteArray());
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    m_reportTextEdit->setPlainText(QString::fromUtf8(bytes));
}

void UnsupportedFormatDialog::sendReport()
{
    // A second click while a send is running is ignored; the button is also disabled until the
    // answer comes.
    if (m_sending)
        return;
    ErrorReport report;
    report.userName = m_userNameEdit->text();
    report.userEmail = m_emailEdit->text();
    report.orderId = m_orderIdEdit->text();
    report.debugInfo = m_reportTextEdit->toPlainText();
    // The report goes out with CR LF line ends, the reverse of what loadLog does.
    report.debugInfo.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));

    // Nothing is sent without an e-mail address; the held complaint shows and the focus goes to
    // that box.
    if (report.userEmail.isEmpty()) {
        showMessage(m_emailMissingText);
        m_emailEdit->setFocus();
        return;
    }
    // The product name is read from the language file at the moment of sending.
    report.productName =
        Ini::readString(m_settings.languageFile(), QStringLiteral("frmMain"), QStringLiteral("caption"));
    // The worker lambda captures the report and this address copy by value, so it reads no member
    // of the dialog.
    const QString address = m_reportAddress;

    struct Answer
    {
        bool delivered = false;
        QString text;
    };
    m_sending = true;
    m_sendReportButton->setEnabled(false);
    auto *watcher = new QFutureWatcher<Answer>(this);
    connect(watcher, &QFutureWatcher<Answer>::finished, this, [this, watcher] {
        // The watcher is deleted later because it is the sender of the signal being handled.
        const Answer answer = watcher->result();
        watcher->deleteLater();
        m_sending = false;
        m_sendReportButton->setEnabled(true);
        if (!answer.delivered) {
            // The dialog stays open with the user's entries for another try.
            ZendrelApplication::showError(answer.text);
            return;
        }
        showMessage(answer.text);
        // On success the server's answer is shown and the dialog hides.
        hide();
    });
    // The server may take its time: the window stays responsive meanwhile.
    watcher->setFuture(QtConcurrent::run([report, address] {
        try {
            // A ZError thrown by send becomes a failed answer that carries its message.
            return Answer{true, report.send(address)};
        } catch (const ZError &e) {
            return Answer{false, e.message()};
        }
    }));
}

void UnsupportedFormatDialog::showMessage(const QString &text)
{
    // open() returns at once, and WA_DeleteOnClose frees the box when it closes.
    auto *box = new QMessageBox(QMessageBox::NoIcon, ZendrelApplication::title(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void UnsupportedFormatDialog::retranslate(const LanguageTexts &texts)
{
    const QString section = QStringLiteral("frmUnSupportFormat");
    texts.apply(this, section, QStringLiteral("caption"));
    texts.apply(m_downloadCodecsButton, section, QStringLiteral("ButtonDownloadCodecs"));
    texts.apply(m_closeButton, section, QStringLiteral("ButtonCancel"));
    texts.apply(m_reportIntroLabel, section, QStringLiteral("LabelErrorMsg"));
    texts.apply(m_sendReportButton, section, QStringLiteral("ButtonSendErrorReport"));
    // The template and, below, the missing e-mail text are held for later use rather than applied
    // to a widget.
    texts.hold(m_messageTemplate, section, QStringLiteral("msgUnSupportFormat"));
    texts.apply(m_userNameLabel, section, QStringLiteral("LabelUserName"));
    texts.apply(m_emailLabel, section, QStringLiteral("LabelUserEmail"));
    texts.apply(m_orderIdLabel, section, QStringLiteral("LabelOrderID"));
    texts.apply(m_orderIdNoticeLabel, section, QStringLiteral("LabelOrderIDNotice"));
    texts.hold(m_emailMissingText, section, QStringLiteral("msgPleaseInputEmail"));
    // Refit because the new texts can change the widgets' sizes.
    fit();
}
