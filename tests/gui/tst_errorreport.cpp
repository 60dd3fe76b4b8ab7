// The error report against a real HTTP server on loopback: the exact
// request, the form encoding, the answer handling and the failures, and
// the dialog's Send button around it.
#include "TestUtil.h"

#include "engine/Errors.h"
#include "gui/DesktopLinks.h"
#include "gui/UnsupportedFormatDialog.h"

#include <QLabel>
#include <QMessageBox>
#include <QMutex>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// One received request, split at the blank line after the headers.
struct Request
{
    // The first line, such as "POST /bug_report_submit.php HTTP/1.0", with its trailing CR removed
    // by readRequest.
    QByteArray requestLine;
    // Every line after the request line, CR removed, in arrival order; they are kept raw so that
    // headerCount can see a header sent twice.
    QList<QByteArray> headers;
    // All bytes after the blank line: at least Content-Length of them, and more if more arrived in
    // the same reads.
    QByteArray body;

    // Finds the first header whose name matches case-insensitively, with blanks trimmed around
    // name and value. It returns an empty array when none matches, so a missing header and an
    // empty one look alike.
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &h : headers) {
            const qsizetype colon = h.indexOf(':');
            // colon > 0 skips lines with no colon and lines that begin with one.
            if (colon > 0 && h.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return h.mid(colon + 1).trimmed();
        }
        return {};
    }
    // Unlike header(), only lines that start with exactly the name and a colon are counted;
    // "content-type:" is not counted for "Content-Type".
    int headerCount(const QByteArray &name) const
    {
        int n = 0;
        for (const QByteArray &h : headers)
            n += h.startsWith(name + ':') ? 1 : 0;
        return n;
    }
};

// A blocking HTTP server in a thread of its own: the report is sent by a
// blocking call on the main thread, so the server cannot share its loop.
// It reads one whole request per connection, answers with the bytes it is
// given and closes the connection (HTTP/1.0).
class LoopbackServer : public QThread
{
public:
    // The constructor blocks until run() has bound its port, so url() is usable as soon as the
    // server exists.
    explicit LoopbackServer(QByteArray response) : m_response(std::move(response))
    {
        start();
        // run() releases this right after listen; without the wait, m_port could still be 0 when
        // url() is read.
        m_ready.acquire();
    }
    // Raises the stop flag and joins the thread. The loop sees the flag within one 50 ms wait, or
    // after the request it is serving.
    ~LoopbackServer() override
    {
        m_stop.storeRelaxed(1);
        wait();
    }

    // Built from the port the system chose; the default path is the one exactRequest expects in
    // the request line.
    QString url(const QString &path = QStringLiteral("/bug_report_submit.php")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    // Returns a copy under the lock, because run() appends from the server thread.
    QList<Request> requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

protected:
    void run() override
    {
        // The server and its sockets are created inside run(), so they live in this thread and are
        // used only here.
        QTcpServer server;
        // Port 0 lets the system pick a free port.
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        m_ready.release();
        while (!m_stop.loadRelaxed()) {
            // Short waits keep the loop checking m_stop. A connection accepted here is served to
            // its end before the flag is read again.
            if (!server.waitForNewConnection(50))
                continue;
            QTcpSocket *socket = server.nextPendingConnection();
            const Request request = readRequest(socket);
            {
                QMutexLocker lock(&m_mutex);
                m_requests << request;
            }
            // Every request gets the same bytes. Closing right after them ends the answer, as
            // HTTP/1.0 allows when no Content-Length is given.
            socket->write(m_response);
            socket->waitForBytesWritten(5000);
            socket->disconnectFromHost();
            // Waits only when the close did not finish at once.
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(5000);
            delete socket;
        }
    }

private:
    // Reads until the headers and Content-Length bytes of body are in, or until five seconds pass
    // with nothing new. Example: a blank line found at offset 100 and "Content-Length: 12" need at
    // least 100 + 4 + 12 = 116 bytes.
    static Request readRequest(QTcpSocket *socket)
    {
        QByteArray data;
        qsizetype headerEnd = -1;
        qsizetype length = 0;
        while (true) {
            if (headerEnd < 0) {
                // Headers are scanned once, when the blank line first appears; after that
                // headerEnd is set and this block is skipped.
                headerEnd = data.indexOf("\r\n\r\n");
                if (headerEnd >= 0) {
                    for (const QByteArray &line : data.left(headerEnd).split('\n')) {
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    }
                }
            }
            if (headerEnd >= 0 && data.size() >= headerEnd + 4 + length)
                break;
            // A timeout or a closed peer ends the loop with what has come, so a short request
            // gives a partial result rather than a hang.
            if (!socket->waitForReadyRead(5000))
                break;
            data += socket->readAll();
        }
        Request r;
        // Splitting at LF and then chopping a trailing CR handles lines ending in CR LF.
        const QList<QByteArray> lines = data.left(headerEnd).split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            if (line.endsWith('\r'))
                line.chop(1);
            if (i == 0)
                r.requestLine = line;
            else
                r.headers << line;
        }
        r.body = data.mid(headerEnd + 4);
        return r;
    }

    QByteArray m_response;
    quint16 m_port = 0;
    QSemaphore m_ready;
    QAtomicInt m_stop;
    mutable QMutex m_mutex;
    QList<Request> m_requests;
};

// A 200 answer with no Content-Length: the body runs until the close, which the server makes right
// after writing.
QByteArray okAnswer(const QByteArray &body)
{
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body;
}

// A port nobody listens on.
quint16 closedPort()
{
    // Binds a free port and releases it at once, so connecting there is refused unless another
    // program takes the port in between.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

// Each test points the report address at a new loopback server and sends a report, either directly
// or through the unsupported-format dialog's Send button.
class TestErrorReport : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    QString dir;

    // Rewrites the language file with just this caption; the report reads the product name from
    // that file each time it is sent.
    void writeLanguageCaption(const QByteArray &caption)
    {
        TestUtil::writeFile(mainWindow()->settings().languageFile(), "[mainWindow()]\r\ncaption=" + caption + "\r\n");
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
        // The tests use frmCommon and the dialog directly, so both must exist before any test
        // runs.
        QVERIFY(frmCommon && mainWindow()->unsupportedFormatDialog);
    }
    void cleanupTestCase() { TestUtil::stopProgram(); }

    // Runs before each test: it restores the caption sent as product_name and empties the dialog's
    // four entries, so no test sees another's input.
    void init()
    {
        writeLanguageCaption("Zendrel Video Converter");
        mainWindow()->unsupportedFormatDialog->hide();
        mainWindow()->unsupportedFormatDialog->userNameEdit->clear();
        mainWindow()->unsupportedFormatDialog->emailEdit->clear();
        mainWindow()->unsupportedFormatDialog->orderIdEdit->clear();
        mainWindow()->unsupportedFormatDialog->reportTextEdit->clear();
    }

    // The example report: a two-word name, an empty order number, two lines.
    void exactRequest()
    {
        // The leading CR LF shows that a blank line before the text is dropped from the answer.
        LoopbackServer server(okAnswer("\r\nThank you"));
        mainWindow()->settings().links().errorReport = server.url();
        const QString answer = frmCommon->SendErrorReport(QStringLiteral("ab cd"), QStringLiteral("me.x-y@mail.example"),
                                                          QString(), QStringLiteral("line one\r\nline two"));
        QCOMPARE(answer, QStringLiteral("Thank you"));

        const QList<Request> requests = server.requests();
        QCOMPARE(requests.size(), 1);
        const Request &r = requests.first();
        // The report is an HTTP/1.0 POST to the path of the configured address.
        QCOMPARE(r.requestLine, QByteArray("POST /bug_report_submit.php HTTP/1.0"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(r.headerCount("Content-Type"), 1);
        // Every field ends with "&", the last one too. The empty order number is still sent, as
        // "order_id=". Dots and hyphens are encoded as well, "." as %2E and "-" as %2D.
        QCOMPARE(r.body, QByteArray("user_name=ab+cd&"
                                    "user_email=me%2Ex%2Dy%40mail%2Eexample&"
                                    "order_id=&"
                                    "debug_info=line+one%0D%0Aline+two&"
                                    "product_name=Zendrel+Video+Converter&"));
        // Content-Length must equal the body's size in bytes.
        QCOMPARE(r.header("Content-Length"), QByteArray::number(r.body.size()));
    }

    // Only letters and digits stay; every other byte of the UTF-8 text is
    // "%XX" in upper case, a blank "+".
    void valueEncoding_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("letters and digits") << QStringLiteral("AZaz09") << QByteArray("AZaz09");
        QTest::newRow("empty stays empty") << QString() << QByteArray();
        QTest::newRow("blanks") << QStringLiteral(" a  b ") << QByteArray("+a++b+");
        QTest::newRow("unreserved marks too") << QStringLiteral(".-_~*") << QByteArray("%2E%2D%5F%7E%2A");
        QTest::newRow("form syntax") << QStringLiteral("a=1&b=%+") << QByteArray("a%3D1%26b%3D%25%2B");
        QTest::newRow("line breaks and tab") << QStringLiteral("\r\n\t") << QByteArray("%0D%0A%09");
        QTest::newRow("non-ASCII bytes") << QStringLiteral("é中") << QByteArray("%C3%A9%E4%B8%AD");
    }
    void valueEncoding()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, encoded);
        // A new server for each data row, so requests() holds only this row's request.
        LoopbackServer server(okAnswer("ok"));
        mainWindow()->settings().links().errorReport = server.url();
        // Only user_name varies; the other fields are fixed one-letter values, so the start of the
        // body is known exactly.
        frmCommon->SendErrorReport(value, QStringLiteral("e"), QStringLiteral("o"), QStringLiteral("d"));
        const QList<Request> requests = server.requests();
        QCOMPARE(requests.size(), 1);
        QVERIFY2(requests.first().body.startsWith("user_name=" + encoded + "&user_email=e&order_id=o&debug_info=d&"),
                 requests.first().body.constData());
    }

    // The language file is read at every report; no file gives an empty name.
    void productNameReadAfresh()
    {
        LoopbackServer server(okAnswer("ok"));
        mainWindow()->settings().links().errorReport = server.url();
        writeLanguageCaption("First");
        // ReadProductName returns the caption just written.
        QCOMPARE(frmCommon->ReadProductName(), QStringLiteral("First"));
        frmCommon->SendErrorReport({}, QStringLiteral("e"), {}, {});
        writeLanguageCaption("Second");
        frmCommon->SendErrorReport({}, QStringLiteral("e"), {}, {});
        // With the file gone, the name is empty and the field goes out as "product_name=".
        QFile::remove(mainWindow()->settings().languageFile());
        QCOMPARE(frmCommon->ReadProductName(), QString());
        frmCommon->SendErrorReport({}, QStringLiteral("e"), {}, {});

        const QList<Request> requests = server.requests();
        QCOMPARE(requests.size(), 3);
        // Each request carries the caption on disk at the moment it was sent.
        QVERIFY(requests[0].body.endsWith("&product_name=First&"));
        QVERIFY(requests[1].body.endsWith("&product_name=Second&"));
        QVERIFY(requests[2].body.endsWith("&product_name=&"));
    }

    // What the server answers becomes the text shown, or an error.
    void answers_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<QString>("text");  // the answer shown
        QTest::addColumn<QString>("error"); // or the error raised
        QTest::newRow("blank line, then text") << okAnswer("\r\nThank you") << QStringLiteral("Thank you") << QString();
        QTest::newRow("blanks and controls at both ends")
            << okAnswer(" \t\x01Got it.\r\n\x1f ") << QStringLiteral("Got it.") << QString();
        QTest::newRow("inner line break kept") << okAnswer("a\r\nb\n") << QStringLiteral("a\r\nb") << QString();
        // An empty body gives the text "Error" rather than raising.
        QTest::newRow("empty body") << okAnswer("") << QStringLiteral("Error") << QString();
        QTest::newRow("UTF-8 answer") << okAnswer("谢谢") << QStringLiteral("谢谢") << QString();
        // A status other than 200 raises a ZError naming the status code and reason phrase,
        // whatever the body says.
        QTest::newRow("error status")
            << QByteArray("HTTP/1.0 500 Internal Server Error\r\n\r\nboom") << QString()
            << QStringLiteral("HTTP error 500 Internal Server Error");
        QTest::newRow("not found") << QByteArray("HTTP/1.0 404 Not Found\r\n\r\n") << QString()
                                   << QStringLiteral("HTTP error 404 Not Found");
        // A 302 is treated as a failure; its Location is not visited, which the single-request
        // check below confirms.
        QTest::newRow("redirect is not followed")
            << QByteArray("HTTP/1.0 302 Found\r\nLocation: /elsewhere.php\r\n\r\n") << QString()
            << QStringLiteral("HTTP error 302 Found");
    }
    void answers()
    {
        QFETCH(QByteArray, response);
        QFETCH(QString, text);
        QFETCH(QString, error);
        LoopbackServer server(response);
        mainWindow()->settings().links().errorReport = server.url();
        // Both paths check the row: a returned answer fails when an error was expected, and a
        // raised ZError fails unless its message equals the expected one.
        try {
            const QString answer = frmCommon->SendErrorReport(QStringLiteral("n"), QStringLiteral("e"), {}, {});
            QVERIFY2(error.isEmpty(), "no error raised");
            QCOMPARE(answer, text);
        } catch (const ZError &e) {
            QCOMPARE(e.message(), error);
        }
        // Exactly one request: a redirect leads nowhere else.
        QCOMPARE(server.requests().size(), 1);
    }

    void refusedConnectionRaises()
    {
        // Nothing listens on that port, so the connect fails; the test only asks that the message
        // mention "connect", whatever its wording.
        mainWindow()->settings().links().errorReport = QStringLiteral("http://127.0.0.1:%1/bug_report_submit.php").arg(closedPort());
        try {
            frmCommon->SendErrorReport(QStringLiteral("n"), QStringLiteral("e"), {}, {});
            // Reached only when SendErrorReport returns instead of raising.
            QFAIL("no error raised");
        } catch (const ZError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("connect"), Qt::CaseInsensitive), qPrintable(e.message()));
        }
    }

    // The Send button: the box's lines go out separated by CR LF, the answer
    // is shown with the application title and the dialog is hidden.
    void sendButtonShowsAnswerAndHides()
    {
        LoopbackServer server(okAnswer("\r\nThank you"));
        mainWindow()->settings().links().errorReport = server.url();
        // Shown modeless so that the click below returns and the dialog's state can be checked
        // afterwards.
        mainWindow()->unsupportedFormatDialog->showModeless();
        mainWindow()->unsupportedFormatDialog->userNameEdit->setText(QStringLiteral("ab cd"));
        mainWindow()->unsupportedFormatDialog->emailEdit->setText(QStringLiteral("a@b.example"));
        // The box holds LF line breaks only; the body below shows CR LF (%0D%0A), so the lines are
        // rejoined on sending.
        mainWindow()->unsupportedFormatDialog->reportTextEdit->setPlainText(QStringLiteral("line one\nline two"));

        QString shown, caption;
        // The answer box is modal; the callback records its title and text before the box is
        // answered with OK.
        TestUtil::answerNextModal(QStringLiteral("OK"), [&](QWidget *box) {
            caption = box->windowTitle();
            if (auto *mb = qobject_cast<QMessageBox *>(box))
                shown = mb->text();
        });
        QTest::mouseClick(mainWindow()->unsupportedFormatDialog->sendReportButton, Qt::LeftButton);
        QCOMPARE(shown, QStringLiteral("Thank you"));
        QCOMPARE(caption, ZendrelApplication::title());
        // A successful send hides the dialog.
        QVERIFY(!mainWindow()->unsupportedFormatDialog->isVisible());

        const QList<Request> requests = server.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().body, QByteArray("user_name=ab+cd&user_email=a%40b%2Eexample&order_id=&"
                                                   "debug_info=line+one%0D%0Aline+two&"
                                                   "product_name=Zendrel+Video+Converter&"));
        // The entries stay for the next showing.
        QCOMPARE(mainWindow()->unsupportedFormatDialog->userNameEdit->text(), QStringLiteral("ab cd"));
    }

    // An empty e-mail box: the message, the focus on the box, nothing sent.
    void emptyEmailSendsNothing()
    {
        LoopbackServer server(okAnswer("Thank you"));
        mainWindow()->settings().links().errorReport = server.url();
        // Sets the message itself, so the comparison does not depend on a language file.
        mainWindow()->unsupportedFormatDialog->emailMissingText = QStringLiteral("Please enter your e-mail address.");
        mainWindow()->unsupportedFormatDialog->showModeless();
        mainWindow()->unsupportedFormatDialog->userNameEdit->setText(QStringLiteral("ab"));
        // Focus starts on the name box, so the focus check below proves the dialog moves it to the
        // e-mail box.
        mainWindow()->unsupportedFormatDialog->userNameEdit->setFocus();

        QString shown;
        TestUtil::answerNextModal(QStringLiteral("OK"), [&](QWidget *box) {
            if (auto *mb = qobject_cast<QMessageBox *>(box))
                shown = mb->text();
        });
        QTest::mouseClick(mainWindow()->unsupportedFormatDialog->sendReportButton, Qt::LeftButton);
        QCOMPARE(shown, mainWindow()->unsupportedFormatDialog->emailMissingText);
        QCOMPARE(mainWindow()->unsupportedFormatDialog->focusWidget(), mainWindow()->unsupportedFormatDialog->emailEdit);
        QVERIFY(mainWindow()->unsupportedFormatDialog->isVisible());
        // Gives any request time to arrive before checking that none did.
        QTest::qWait(100);
        QCOMPARE(server.requests().size(), 0);
    }

    // A failed delivery reaches the general error handler; no answer box,
    // and the dialog stays open with its entries for another try.
    void failedDeliveryKeepsDialog_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("error status") << false;
        QTest::newRow("refused connection") << true;
    }
    void failedDeliveryKeepsDialog()
    {
        QFETCH(bool, refused);
        // The server exists in both rows; in the refused row it is never contacted.
        LoopbackServer server(QByteArray("HTTP/1.0 500 Internal Server Error\r\n\r\n"));
        mainWindow()->settings().links().errorReport =
            refused ? QStringLiteral("http://127.0.0.1:%1/bug_report_submit.php").arg(closedPort()) : server.url();
        mainWindow()->unsupportedFormatDialog->showModeless();
        mainWindow()->unsupportedFormatDialog->userNameEdit->setText(QStringLiteral("ab cd"));
        mainWindow()->unsupportedFormatDialog->emailEdit->setText(QStringLiteral("a@b.example"));
        mainWindow()->unsupportedFormatDialog->orderIdEdit->setText(QStringLiteral("42"));
        mainWindow()->unsupportedFormatDialog->reportTextEdit->setPlainText(QStringLiteral("log"));

        // Records the errors passed to the general handler; each failed click must add exactly
        // one.
        TestUtil::ErrorRecorder errors;
        QTest::mouseClick(mainWindow()->unsupportedFormatDialog->sendReportButton, Qt::LeftButton);
        QCOMPARE(errors.texts.size(), 1);
        if (refused)
            QVERIFY2(errors.texts.first().contains(QStringLiteral("connect"), Qt::CaseInsensitive),
                     qPrintable(errors.texts.first()));
        else
            QCOMPARE(errors.texts.first(), QStringLiteral("HTTP error 500 Internal Server Error"));
        // No modal box is left open: the failure is not shown as an answer.
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(mainWindow()->unsupportedFormatDialog->isVisible());
        QCOMPARE(mainWindow()->unsupportedFormatDialog->userNameEdit->text(), QStringLiteral("ab cd"));
        QCOMPARE(mainWindow()->unsupportedFormatDialog->emailEdit->text(), QStringLiteral("a@b.example"));
        QCOMPARE(mainWindow()->unsupportedFormatDialog->orderIdEdit->text(), QStringLiteral("42"));
        QCOMPARE(mainWindow()->unsupportedFormatDialog->reportTextEdit->toPlainText(), QStringLiteral("log"));

        // The next try goes through.
        LoopbackServer working(okAnswer("Thank you"));
        mainWindow()->settings().links().errorReport = working.url();
        TestUtil::answerNextModal(QStringLiteral("OK"));
        QTest::mouseClick(mainWindow()->unsupportedFormatDialog->sendReportButton, Qt::LeftButton);
        // Still one error: the successful send added none.
        QCOMPARE(errors.texts.size(), 1);
        QVERIFY(!mainWindow()->unsupportedFormatDialog->isVisible());
        QCOMPARE(working.requests().size(), 1);
        // Order number 42 shows the entries from the failed try went out unchanged.
        QVERIFY(working.requests().first().body.startsWith("user_name=ab+cd&user_email=a%40b%2Eexample&order_id=42&"
                                                           "debug_info=log&"));
    }
};

ZENDREL_TEST_MAIN(TestErrorReport)
#include "tst_errorreport.moc"
