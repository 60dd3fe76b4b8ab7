// The dialog's Send button against a real HTTP server on loopback: the
// entries that go out, the answer shown, the failures, and the product name
// read at each report.
#include "LoopbackServer.h"
#include "TestUtil.h"

#include "engine/program/Errors.h"
#include "gui/LanguageTable.h"
#include "gui/MainWindow.h"
#include "gui/UnsupportedFormatDialog.h"

#include <QLabel>
#include <QMessageBox>

using namespace LoopbackHttp;

// A single program instance is started once for the whole class, and every test reuses its report
// dialog, so init resets whatever one test may leave behind.
class TestReportDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    // Program folder made inside tmp by TestUtil::makeProgramDir; the program started from it
    // keeps running until cleanupTestCase.
    QString dir;

    // Replaces the whole language file with one [frmMain] section with CR LF line ends; its
    // caption value becomes the product_name field of the next report.
    void writeLanguageCaption(const QByteArray &caption)
    {
        TestUtil::writeFile(mainWindow()->settings().languageFile(), "[frmMain]\r\ncaption=" + caption + "\r\n");
    }

private slots:
    void initTestCase()
    {
        // The report goes straight to loopback, whatever the machine's proxy.
        for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(name);
        QVERIFY(tmp.isValid());
        dir = TestUtil::makeProgramDir(tmp, false);
        TestUtil::startProgram(dir);
        // Both the main window and the dialog must exist, because every test reaches the dialog
        // through dlg().
        QVERIFY(mainWindow() && dlg());
    }
    void cleanupTestCase() { TestUtil::stopProgram(); }

    static UnsupportedFormatDialog *dlg() { return TestUtil::dialog<UnsupportedFormatDialog>(); }

    // Runs before each test. The caption goes back to the name the expected bodies contain, and
    // the dialog is hidden with its four entries emptied, because entries survive a send and would
    // carry into the next test.
    void init()
    {
        writeLanguageCaption("Zendrel Video Converter");
        dlg()->hide();
        TestUtil::inDialog<QLineEdit>(dlg(), "userNameEdit")->clear();
        TestUtil::inDialog<QLineEdit>(dlg(), "emailEdit")->clear();
        TestUtil::inDialog<QLineEdit>(dlg(), "orderIdEdit")->clear();
        TestUtil::inDialog<QTextEdit>(dlg(), "reportTextEdit")->clear();
    }

    // The language file is read at every report; no file gives an empty name.
    void productNameReadAfresh()
    {
        LoopbackServer server(okAnswer("ok"));
        UnsupportedFormatDialog *d = dlg();
        d->setReportAddress(server.url());
        // An e-mail is filled in because an empty one stops the report before anything is sent.
        TestUtil::inDialog<QLineEdit>(d, "emailEdit")->setText(QStringLiteral("e"));
        // Two captions, then an empty array that removes the file instead, giving three reports in
        // a row.
        for (const QByteArray &caption : {QByteArray("First"), QByteArray("Second"), QByteArray()}) {
            if (caption.isEmpty())
                QFile::remove(mainWindow()->settings().languageFile());
            else
                writeLanguageCaption(caption);
            // The OK answer is armed before sending, so the answer box closes on its own.
            TestUtil::answerNextModal(QStringLiteral("OK"));
            d->sendReport();
            // Waiting for the send and its box to finish keeps the three requests apart and in
            // order.
            QTRY_VERIFY(!d->isSending());
            QTRY_VERIFY(!QApplication::activeModalWidget());
        }
        const QList<Request> requests = server.requests();
        QCOMPARE(requests.size(), 3);
        // product_name is the last field and, like the others, ends with '&', so the first body
        // ends "&product_name=First&".
        QVERIFY(requests[0].body.endsWith("&product_name=First&"));
        QVERIFY(requests[1].body.endsWith("&product_name=Second&"));
        QVERIFY(requests[2].body.endsWith("&product_name=&"));
    }

    // The Send button: the box's lines go out separated by CR LF, the answer
    // is shown with the application title and the dialog is hidden.
    void sendButtonShowsAnswerAndHides()
    {
        // The answer begins with CR LF; the box is expected to show just "Thank you".
        LoopbackServer server(okAnswer("\r\nThank you"));
        dlg()->setReportAddress(server.url());
        dlg()->showFor(QStringLiteral(".avi"), QString());
        TestUtil::inDialog<QLineEdit>(dlg(), "userNameEdit")->setText(QStringLiteral("ab cd"));
        TestUtil::inDialog<QLineEdit>(dlg(), "emailEdit")->setText(QStringLiteral("a@b.example"));
        TestUtil::inDialog<QTextEdit>(dlg(), "reportTextEdit")->setPlainText(QStringLiteral("line one\nline two"));

        QString shown, caption;
        // The callback reads the box's title and text before OK is pressed.
        TestUtil::answerNextModal(QStringLiteral("OK"), [&](QWidget *box) {
            caption = box->windowTitle();
            if (auto *mb = qobject_cast<QMessageBox *>(box))
                shown = mb->text();
        });
        QTest::mouseClick(TestUtil::inDialog<QPushButton>(dlg(), "sendReportButton"), Qt::LeftButton);
        // Sent in the background; the answer comes when the server gives it.
        QTRY_COMPARE(shown, QStringLiteral("Thank you"));
        QCOMPARE(caption, ZendrelApplication::title());
        QVERIFY(!dlg()->isVisible());

        const QList<Request> requests = server.requests();
        QCOMPARE(requests.size(), 1);
        // Worked encoding: "ab cd" gives "ab+cd", '@' and '.' give %40 and %2E, and the box's
        // newline goes out as %0D%0A. An empty order id leaves "order_id=&", and every field, the
        // last included, ends with '&'.
        QCOMPARE(requests.first().body, QByteArray("user_name=ab+cd&user_email=a%40b%2Eexample&order_id=&"
                                                   "debug_info=line+one%0D%0Aline+two&"
                                                   "product_name=Zendrel+Video+Converter&"));
        // The entries stay for the next showing.
        QCOMPARE(TestUtil::inDialog<QLineEdit>(dlg(), "userNameEdit")->text(), QStringLiteral("ab cd"));
    }

    // An empty e-mail box: the message, the focus on the box, nothing sent.
    void emptyEmailSendsNothing()
    {
        LoopbackServer server(okAnswer("Thank you"));
        dlg()->setReportAddress(server.url());
        LanguageTexts texts;
        texts.set(QStringLiteral("frmUnSupportFormat"), QStringLiteral("msgPleaseInputEmail"),
                  QStringLiteral("Please enter your e-mail address."));
        dlg()->retranslate(texts);
        dlg()->showFor(QStringLiteral(".avi"), QString());
        TestUtil::inDialog<QLineEdit>(dlg(), "userNameEdit")->setText(QStringLiteral("ab"));
        // Focus starts on the name box, so the check below shows that the message moved it to the
        // e-mail box.
        TestUtil::inDialog<QLineEdit>(dlg(), "userNameEdit")->setFocus();

        QString shown;
        TestUtil::answerNextModal(QStringLiteral("OK"), [&](QWidget *box) {
            if (auto *mb = qobject_cast<QMessageBox *>(box))
                shown = mb->text();
        });
        QTest::mouseClick(TestUtil::inDialog<QPushButton>(dlg(), "sendReportButton"), Qt::LeftButton);
        QTRY_COMPARE(shown, QStringLiteral("Please enter your e-mail address."));
        QCOMPARE(dlg()->focusWidget(), TestUtil::inDialog<QLineEdit>(dlg(), "emailEdit"));
        QVERIFY(dlg()->isVisible());
        // The short wait gives any background send time to reach the server before the request
        // count is read.
        QTest::qWait(100);
        QCOMPARE(server.requests().size(), 0);
    }

    // A failed delivery reaches the general error handler; no answer box,
    // and the dialog stays open with its entries for another try.
    void failedDeliveryKeepsDialog_data()
    {
        // In one row the server answers with status 500; in the other, nothing is listening at the
        // address.
        QTest::addColumn<bool>("refused");
        QTest::newRow("error status") << false;
        QTest::newRow("refused connection") << true;
    }
    void failedDeliveryKeepsDialog()
    {
        QFETCH(bool, refused);
        // Every request to this server gets a 500 status; the refused row does not use this
        // server.
        LoopbackServer server(QByteArray("HTTP/1.0 500 Internal Server Error\r\n\r\n"));
        // closedPort() supplies the port for the refused row, so that row fails on the connection
        // rather than on the status.
        dlg()->setReportAddress(refused ? QStringLiteral("http://127.0.0.1:%1/bug_report_submit.php").arg(closedPort()) : server.url());
        dlg()->showFor(QStringLiteral(".avi"), QString());
        TestUtil::inDialog<QLineEdit>(dlg(), "userNameEdit")->setText(QStringLiteral("ab cd"));
        TestUtil::inDialog<QLineEdit>(dlg(), "emailEdit")->setText(QStringLiteral("a@b.example"));
        TestUtil::inDialog<QLineEdit>(dlg(), "orderIdEdit")->setText(QStringLiteral("42"));
        TestUtil::inDialog<QTextEdit>(dlg(), "reportTextEdit")->setPlainText(QStringLiteral("log"));

        // Collects the texts that reach the general error handler while the recorder lives.
        TestUtil::ErrorRecorder errors;
        QTest::mouseClick(TestUtil::inDialog<QPushButton>(dlg(), "sendReportButton"), Qt::LeftButton);
        QTRY_COMPARE(errors.texts.size(), 1);
        if (refused)
            QVERIFY2(errors.texts.first().contains(QStringLiteral("connect"), Qt::CaseInsensitive),
                     qPrintable(errors.texts.first()));
        else
            QCOMPARE(errors.texts.first(), QStringLiteral("HTTP error 500 Internal Server Error"));
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(dlg()->isVisible());
        QCOMPARE(TestUtil::inDialog<QLineEdit>(dlg(), "userNameEdit")->text(), QStringLiteral("ab cd"));
        QCOMPARE(TestUtil::inDialog<QLineEdit>(dlg(), "emailEdit")->text(), QStringLiteral("a@b.example"));
        QCOMPARE(TestUtil::inDialog<QLineEdit>(dlg(), "orderIdEdit")->text(), QStringLiteral("42"));
        QCOMPARE(TestUtil::inDialog<QTextEdit>(dlg(), "reportTextEdit")->toPlainText(), QStringLiteral("log"));

        // The next try goes through.
        LoopbackServer working(okAnswer("Thank you"));
        dlg()->setReportAddress(working.url());
        TestUtil::answerNextModal(QStringLiteral("OK"));
        QTest::mouseClick(TestUtil::inDialog<QPushButton>(dlg(), "sendReportButton"), Qt::LeftButton);
        QTRY_VERIFY(!dlg()->isVisible());
        // The earlier error is not repeated: the count stays at one.
        QCOMPARE(errors.texts.size(), 1);
        QCOMPARE(working.requests().size(), 1);
        // Only the start of the body is compared, since product_name follows these fields.
        QVERIFY(working.requests().first().body.startsWith("user_name=ab+cd&user_email=a%40b%2Eexample&order_id=42&"
                                                           "debug_info=log&"));
    }
};

ZENDREL_TEST_MAIN(TestReportDialog)
#include "tst_reportdialog.moc"
