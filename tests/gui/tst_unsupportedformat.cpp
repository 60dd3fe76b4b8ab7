// The unsupported-format dialog: its inventory, what a showing fills in,
// the encoder log in the text box, the codecs page and the hide rules.
#include "TestUtil.h"

#include "gui/DesktopLinks.h"
#include "gui/LanguageTable.h"
#include "gui/MainWindow.h"
#include "gui/UnsupportedFormatDialog.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

class TestUnsupportedFormat : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    // Every target handed to the link hook, in order; cleared in init so each slot sees only its
    // own clicks.
    QStringList opened;
    QString formats; // what the next showing names

    // Looks the dialog up again on every call rather than keeping a pointer.
    static UnsupportedFormatDialog *dlg() { return TestUtil::dialog<UnsupportedFormatDialog>(); }
    // The message the language file would give.
    static void useTemplate(const QString &text)
    {
        // Builds a language table holding only the dialog's message entry and retranslates with
        // it; an empty text stands for a language file that gives no message.
        LanguageTexts texts;
        texts.set(QStringLiteral("frmUnSupportFormat"), QStringLiteral("msgUnSupportFormat"), text);
        dlg()->retranslate(texts);
    }

    // The log sits in the program folder as logFile.txt, the file showFor loads into the report
    // box.
    QString logPath() const { return mainWindow()->settings().programDir() + QStringLiteral("logFile.txt"); }
    void removeLog() const
    {
        // Either a file or a folder may sit at the log path (noLogKeepsBox makes a folder), so
        // both removals are tried; each does nothing when the path is absent.
        QFile::remove(logPath());
        QDir(logPath()).removeRecursively();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        TestUtil::startProgram(TestUtil::makeProgramDir(tmp, false));
        QVERIFY(mainWindow() && dlg());
        // Replaces link opening for the whole run; cleanupTestCase clears the hook before stopping
        // the program, since it captures this object.
        DesktopLinks::openHook() = [this](const QString &target) { opened << target; };
    }
    void cleanupTestCase()
    {
        DesktopLinks::openHook() = nullptr;
        TestUtil::stopProgram();
    }
    void init()
    {
        // Hiding first matters: a showFor on an already visible dialog leaves the label and box
        // untouched (see showWhileOpenRunsNothing).
        dlg()->hide();
        TestUtil::inDialog<QTextEdit>(dlg(), "reportTextEdit")->clear();
        useTemplate(QStringLiteral("No decoder for %s. Download one?"));
        removeLog();
        opened.clear();
        formats.clear();
    }

    // Expected widgets by object name and class, with their untranslated starting texts; an empty
    // text means the widget starts blank.
    void inventory_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("text");
        auto row = [](const char *name, const char *cls, const QString &text) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(cls) << text;
        };
        row("noticeBox", "QGroupBox", QString());
        row("messageLabel", "QLabel",
            QStringLiteral("由于系统中缺少%s格式的解码器，故此类文件未转换成功。现在是否打开我们的官方网站以下载相关的解码器并安装？"));
        row("downloadCodecsButton", "QPushButton", QStringLiteral("Yes"));
        row("closeButton", "QPushButton", QStringLiteral("No"));
        row("reportIntroLabel", "QLabel", QStringLiteral("如您安装解码器后，仍然无法转换，请将以下错误信息发送给我们："));
        row("userNameLabel", "QLabel", QStringLiteral("您的姓名："));
        row("userNameEdit", "QLineEdit", QString());
        row("emailLabel", "QLabel", QStringLiteral("您的EMAIL："));
        row("emailEdit", "QLineEdit", QString());
        row("orderIdLabel", "QLabel", QStringLiteral("订单编号："));
        row("orderIdEdit", "QLineEdit", QString());
        row("orderIdNoticeLabel", "QLabel", QStringLiteral("LabelOrderIDNotice"));
        row("reportTextEdit", "QTextEdit", QString());
        row("sendReportButton", "QPushButton", QStringLiteral("Send Report"));
    }
    void inventory()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, text);
        // A fresh dialog, so nothing a showing changed is seen.
        UnsupportedFormatDialog fresh(mainWindow()->settings(), mainWindow()->links());
        QWidget *w = fresh.findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable(name));
        // inherits walks the meta-object class chain by name, so a subclass of the expected class
        // also passes.
        QVERIFY(w->inherits(className.toLatin1().constData()));
        // The text is read through whichever of the four widget kinds matches; a group box has no
        // branch, so it only has to pass the name and class checks.
        if (auto *l = qobject_cast<QLabel *>(w))
            QCOMPARE(l->text(), text);
        else if (auto *b = qobject_cast<QPushButton *>(w))
            QCOMPARE(b->text(), text);
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            QCOMPARE(e->text(), text);
        else if (auto *t = qobject_cast<QTextEdit *>(w))
            QCOMPARE(t->toPlainText(), text);
        // The message and its two answer buttons must be direct children of the notice group box,
        // not merely somewhere in the dialog.
        if (name == QLatin1String("messageLabel") || name == QLatin1String("downloadCodecsButton") ||
            name == QLatin1String("closeButton"))
            QCOMPARE(w->parentWidget(), TestUtil::inDialog<QGroupBox>(&fresh, "noticeBox"));
    }

    void formAndFields()
    {
        UnsupportedFormatDialog fresh(mainWindow()->settings(), mainWindow()->links());
        QCOMPARE(fresh.windowTitle(), QStringLiteral("Error"));
        // Equal minimum and maximum sizes leave the user no way to resize the dialog.
        QCOMPARE(fresh.minimumSize(), fresh.maximumSize()); // single, fixed border
        QVERIFY(fresh.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(fresh.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        // A fresh dialog holds no formats until its first showing.
        QVERIFY(fresh.formats().isEmpty());
        // No message until the language file gives one.
        fresh.showFor(QStringLiteral(".avi"), QString());
        QCOMPARE(TestUtil::inDialog<QLabel>(&fresh, "messageLabel")->text(), QString());
    }

    // Shown without waiting, centred on the main window, label filled from
    // the template; the formats are shown as plain text.
    void showing_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("formats");
        QTest::addColumn<QString>("label");
        QTest::newRow("two formats") << QStringLiteral("No decoder for %s. Download one?") << QStringLiteral(".avi,.MPE")
                                     << QStringLiteral("No decoder for .avi,.MPE. Download one?");
        QTest::newRow("markup stays text") << QStringLiteral("<b>%s</b>") << QStringLiteral(".a<i>")
                                           << QStringLiteral("<b>.a<i></b>");
        // With an empty template the label stays empty; the formats are not shown on their own.
        QTest::newRow("no template") << QString() << QStringLiteral(".avi") << QString();
    }
    void showing()
    {
        QFETCH(QString, templ);
        QFETCH(QString, formats);
        QFETCH(QString, label);
        // A fixed window geometry gives the centring check a known target: the dialog's frame
        // centre must lie within 2 pixels of the window's on each axis.
        mainWindow()->setGeometry(120, 80, 700, 560);
        useTemplate(templ);
        dlg()->showFor(formats, QString());
        QVERIFY(dlg()->isVisible());
        // The dialog is modeless and no modal widget is active, so showFor returns at once and the
        // test carries on without a nested event loop.
        QVERIFY(!dlg()->isModal());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(TestUtil::inDialog<QLabel>(dlg(), "messageLabel")->text(), label);
        // Plain text format is why "<b>.a<i></b>" appears literally in the markup row instead of
        // being rendered.
        QCOMPARE(TestUtil::inDialog<QLabel>(dlg(), "messageLabel")->textFormat(), Qt::PlainText);
        const QPoint offset = dlg()->frameGeometry().center() - mainWindow()->frameGeometry().center();
        QVERIFY2(qAbs(offset.x()) <= 2 && qAbs(offset.y()) <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    }

    // The log goes into the box line by line: a line ends at LF or CR LF,
    // a carriage return on its own is dropped.
    void logLines_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("box");
        QTest::newRow("LF") << QByteArray("a\nb\n") << QStringLiteral("a\nb");
        QTest::newRow("CR LF") << QByteArray("cmd one\r\nout\r\n") << QStringLiteral("cmd one\nout");
        // The final CR LF ends the line and the CR left before it stands alone and is dropped,
        // leaving "frame= 10".
        QTest::newRow("output line that ended in CR LF") << QByteArray("frame= 10\r\r\n") << QStringLiteral("frame= 10");
        QTest::newRow("lone CR inside a line") << QByteArray("ab\rcd\r\n") << QStringLiteral("abcd");
        // The text after the last break still forms a line of its own.
        QTest::newRow("last line without a break") << QByteArray("a\r\nb") << QStringLiteral("a\nb");
        QTest::newRow("empty lines kept") << QByteArray("a\r\n\r\nb\r\n") << QStringLiteral("a\n\nb");
        // An empty log file, unlike an absent one, replaces the box's text with nothing.
        QTest::newRow("empty log clears the box") << QByteArray() << QString();
        // The log is decoded as UTF-8, so non-Latin path characters come through unchanged.
        QTest::newRow("UTF-8 text") << QByteArray("/home/ü/路径.avi\r\n") << QStringLiteral("/home/ü/路径.avi");
    }
    void logLines()
    {
        QFETCH(QByteArray, log);
        QFETCH(QString, box);
        // Text is put in the box first, so the checks prove that the log replaces it rather than
        // adding to it.
        TestUtil::inDialog<QTextEdit>(dlg(), "reportTextEdit")->setPlainText(QStringLiteral("earlier text"));
        TestUtil::writeFile(logPath(), log);
        // formats is empty here because init cleared it; only the report box is checked.
        dlg()->showFor(formats, QString());
        QCOMPARE(TestUtil::inDialog<QTextEdit>(dlg(), "reportTextEdit")->toPlainText(), box);
    }

    // Without a log (logging off) the box keeps what it showed; a folder in
    // the log's place reads as no log.
    void noLogKeepsBox_data()
    {
        QTest::addColumn<bool>("folderInstead");
        QTest::newRow("no log") << false;
        QTest::newRow("a folder where the log should be") << true;
    }
    void noLogKeepsBox()
    {
        QFETCH(bool, folderInstead);
        // mkpath creates the folder at the log path; it must be treated the same as having no log.
        if (folderInstead)
            QVERIFY(QDir().mkpath(logPath()));
        // Collects error messages raised while it lives; the final check requires an absent log,
        // or a folder in its place, to raise none.
        TestUtil::ErrorRecorder errors;
        TestUtil::inDialog<QTextEdit>(dlg(), "reportTextEdit")->setPlainText(QStringLiteral("typed by the user"));
        dlg()->showFor(formats, QString());
        QCOMPARE(TestUtil::inDialog<QTextEdit>(dlg(), "reportTextEdit")->toPlainText(), QStringLiteral("typed by the user"));
        QVERIFY(errors.texts.isEmpty());
    }

    // Showing the dialog while it is open runs nothing: label and box keep
    // the earlier run's content, while the new formats are already held.
    void showWhileOpenRunsNothing()
    {
        formats = QStringLiteral(".avi");
        TestUtil::writeFile(logPath(), "first run\r\n");
        dlg()->showFor(formats, QString());

        formats = QStringLiteral(".mkv,.wmv");
        TestUtil::writeFile(logPath(), "second run\r\n");
        // The dialog is still open, so this call leaves the label and box as they were but still
        // stores ".mkv,.wmv", which the codecs link then uses.
        dlg()->showFor(formats, QString());
        QVERIFY(dlg()->isVisible());
        QCOMPARE(TestUtil::inDialog<QLabel>(dlg(), "messageLabel")->text(), QStringLiteral("No decoder for .avi. Download one?"));
        QCOMPARE(TestUtil::inDialog<QTextEdit>(dlg(), "reportTextEdit")->toPlainText(), QStringLiteral("first run"));

        // The codecs page already asks for the new formats.
        QTest::mouseClick(TestUtil::inDialog<QPushButton>(dlg(), "downloadCodecsButton"), Qt::LeftButton);
        // The link is the settings' codecs address followed by "?format=" and the formats exactly
        // as stored.
        QCOMPARE(opened, QStringList{mainWindow()->settings().links().codecs + QStringLiteral("?format=.mkv,.wmv")});

        // Once hidden, the next showing fills both again.
        dlg()->hide();
        dlg()->showFor(formats, QString());
        QCOMPARE(TestUtil::inDialog<QLabel>(dlg(), "messageLabel")->text(),
                 QStringLiteral("No decoder for .mkv,.wmv. Download one?"));
        QCOMPARE(TestUtil::inDialog<QTextEdit>(dlg(), "reportTextEdit")->toPlainText(), QStringLiteral("second run"));
    }

    // The formats go into the query unchanged; the dialog stays open.
    void codecsPage()
    {
        formats = QStringLiteral(".avi,.MPE");
        dlg()->showFor(formats, QString());
        QTest::mouseClick(TestUtil::inDialog<QPushButton>(dlg(), "downloadCodecsButton"), Qt::LeftButton);
        // One click must open exactly one link.
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first(), mainWindow()->settings().links().codecs + QStringLiteral("?format=.avi,.MPE"));
        // Only the scheme and the ending are checked, so the host in the settings is not pinned
        // down beyond its suffix.
        QVERIFY(opened.first().startsWith(QStringLiteral("https://")));
        QVERIFY(opened.first().endsWith(QStringLiteral(".example/codecs.php?format=.avi,.MPE")));
        // Opening the codecs page leaves the dialog showing.
        QVERIFY(dlg()->isVisible());
    }

    // No and the close box hide the dialog; the entries stay for next time.
    void hiding_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("No") << false;
        QTest::newRow("close box") << true;
    }
    void hiding()
    {
        QFETCH(bool, closeBox);
        dlg()->showFor(formats, QString());
        // The fields are filled before hiding; hiding keeps the same widgets and showFor does not
        // clear them, so the texts must come back unchanged.
        TestUtil::inDialog<QLineEdit>(dlg(), "userNameEdit")->setText(QStringLiteral("ab cd"));
        TestUtil::inDialog<QLineEdit>(dlg(), "emailEdit")->setText(QStringLiteral("a@b.example"));
        TestUtil::inDialog<QLineEdit>(dlg(), "orderIdEdit")->setText(QStringLiteral("7"));
        if (closeBox)
            dlg()->close();
        else
            QTest::mouseClick(TestUtil::inDialog<QPushButton>(dlg(), "closeButton"), Qt::LeftButton);
        QVERIFY(!dlg()->isVisible());
        // Neither way of closing opens any link.
        QVERIFY(opened.isEmpty());
        dlg()->showFor(formats, QString());
        QCOMPARE(TestUtil::inDialog<QLineEdit>(dlg(), "userNameEdit")->text(), QStringLiteral("ab cd"));
        QCOMPARE(TestUtil::inDialog<QLineEdit>(dlg(), "emailEdit")->text(), QStringLiteral("a@b.example"));
        QCOMPARE(TestUtil::inDialog<QLineEdit>(dlg(), "orderIdEdit")->text(), QStringLiteral("7"));
    }

    // Enter in an edit box presses no button.
    void enterInEditBoxPressesNothing()
    {
        formats = QStringLiteral(".avi");
        dlg()->showFor(formats, QString());
        // Activation and focus make the Return key arrive where a user's would; a dialog's default
        // or auto-default button reacts to Return, and the checks below require that none does.
        dlg()->activateWindow();
        TestUtil::inDialog<QLineEdit>(dlg(), "userNameEdit")->setFocus();
        QTest::keyClick(TestUtil::inDialog<QLineEdit>(dlg(), "userNameEdit"), Qt::Key_Return);
        // Still visible with no link opened means neither the No button nor the download button
        // fired.
        QVERIFY(dlg()->isVisible());
        QVERIFY(opened.isEmpty());
    }
};

ZENDREL_TEST_MAIN(TestUnsupportedFormat)
#include "tst_unsupportedformat.moc"
