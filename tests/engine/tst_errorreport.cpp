// The error report against a real HTTP server on loopback: the exact
// request, the form encoding, the answer handling and the failures.
#include "LoopbackServer.h"
#include "TestFiles.h"

#include "engine/program/ErrorReport.h"
#include "engine/program/Errors.h"

#include <QTest>

using namespace LoopbackHttp;

class TestErrorReport : public QObject
{
    Q_OBJECT

    static ErrorReport report(const QString &name, const QString &email, const QString &order, const QString &debug,
                              const QString &product = QStringLiteral("Zendrel Video Converter"))
    {
        // Field order is name, email, order number, debug text, product; the product has a
        // default.
        return ErrorReport{name, email, order, debug, product};
    }

private slots:
    void initTestCase()
    {
        // The report goes straight to loopback, whatever the machine's proxy.
        for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(name);
    }

    // The example report: a two-word name, an empty order number, two lines.
    void exactRequest()
    {
        // The response body begins with a line break; the answer shown drops it.
        LoopbackServer server(okAnswer("\r\nThank you"));
        const QString answer = report(QStringLiteral("ab cd"), QStringLiteral("me.x-y@mail.example"), QString(),
                                      QStringLiteral("line one\r\nline two"))
                                   .send(server.url());
        QCOMPARE(answer, QStringLiteral("Thank you"));

        const QList<Request> requests = server.requests();
        QCOMPARE(requests.size(), 1);
        const Request &r = requests.first();
        // A plain HTTP/1.0 POST to the submit path.
        QCOMPARE(r.requestLine, QByteArray("POST /bug_report_submit.php HTTP/1.0"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(r.headerCount("Content-Type"), 1);
        // Fields always come in this order, each followed by "&", the last one included. An empty
        // order number still appears as "order_id=", and dots and hyphens in the email are
        // percent-encoded as well.
        QCOMPARE(r.body, QByteArray("user_name=ab+cd&"
                                    "user_email=me%2Ex%2Dy%40mail%2Eexample&"
                                    "order_id=&"
                                    "debug_info=line+one%0D%0Aline+two&"
                                    "product_name=Zendrel+Video+Converter&"));
        // Content-Length must equal the body size in bytes.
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
        LoopbackServer server(okAnswer("ok"));
        // Only the name varies; the other fields are single letters that stay unchanged, so the
        // expected prefix is exact.
        report(value, QStringLiteral("e"), QStringLiteral("o"), QStringLiteral("d")).send(server.url());
        const QList<Request> requests = server.requests();
        QCOMPARE(requests.size(), 1);
        // A prefix check, because the product field still follows.
        QVERIFY2(requests.first().body.startsWith("user_name=" + encoded + "&user_email=e&order_id=o&debug_info=d&"),
                 requests.first().body.constData());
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
        // A line break inside the text is kept; only the trailing one is trimmed.
        QTest::newRow("inner line break kept") << okAnswer("a\r\nb\n") << QStringLiteral("a\r\nb") << QString();
        // An empty body shows the text "Error".
        QTest::newRow("empty body") << okAnswer("") << QStringLiteral("Error") << QString();
        QTest::newRow("UTF-8 answer") << okAnswer("谢谢") << QStringLiteral("谢谢") << QString();
        // A status outside success raises "HTTP error" followed by the code and the reason phrase.
        QTest::newRow("error status")
            << QByteArray("HTTP/1.0 500 Internal Server Error\r\n\r\nboom") << QString()
            << QStringLiteral("HTTP error 500 Internal Server Error");
        QTest::newRow("not found") << QByteArray("HTTP/1.0 404 Not Found\r\n\r\n") << QString()
                                   << QStringLiteral("HTTP error 404 Not Found");
        // A redirect raises an error like any other failing status, and its Location is not
        // requested.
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
        // On a success row, error is empty and the answer must equal text. On an error row, send
        // must throw before QCOMPARE runs.
        try {
            const QString answer = report(QStringLiteral("n"), QStringLiteral("e"), {}, {}).send(server.url());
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
        // closedPort gives a port with nothing listening, so the connection is refused.
        const QString address = QStringLiteral("http://127.0.0.1:%1/bug_report_submit.php").arg(closedPort());
        try {
            report(QStringLiteral("n"), QStringLiteral("e"), {}, {}).send(address);
            QFAIL("no error raised");
        } catch (const ZError &e) {
            // Only the word "connect" is required in the message, with case ignored.
            QVERIFY2(e.message().contains(QStringLiteral("connect"), Qt::CaseInsensitive), qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestErrorReport)
#include "tst_errorreport.moc"
