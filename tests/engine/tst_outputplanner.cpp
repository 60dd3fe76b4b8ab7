// Where a job writes: the output's name, the answers to "the output
// exists", the automatic names, and an output that names the input itself.
// Real files, folders and links in a temporary folder.
#include "TestFiles.h"

#include "engine/running/OutputPlanner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

Q_DECLARE_METATYPE(OutputPlanner::Answer)

namespace {

// What a front end does with the planner's decision: the path to write, an
// empty text for a job passed over; a question is answered with `answer`
// and recorded.
struct Asker
{
    QStringList asked;
    OutputPlanner::Answer answer = OutputPlanner::Skip;

    QString resolve(OutputPlanner &planner, const QString &path, const QString &input)
    {
        OutputPlanner::Decision d = planner.decide(path, input);
        if (d.action == OutputPlanner::Decision::Ask) {
            asked << d.path;
            d = planner.answer(d.path, answer);
        }
        return d.action == OutputPlanner::Decision::Skip ? QString() : d.path;
    }
};

QString makeFile(const QDir &dir, const QString &name, const QByteArray &content = "old content")
{
    const QString path = dir.filePath(name);
    TestUtil::writeFile(path, content);
    return path;
}

} // namespace

class TestOutputPlanner : public QObject
{
    Q_OBJECT

private slots:
    void outputPath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "/out" << "/in/a.mkv" << "avi" << "/out/a.avi";
        QTest::newRow("trailing separator") << "/out/" << "/in/a.mkv" << "avi" << "/out/a.avi";
        QTest::newRow("same extension") << "/out" << "/in/a.avi" << "avi" << "/out/a.avi";
        QTest::newRow("two dots") << "/out" << "/in/a.b.avi" << "mp4" << "/out/a.b.mp4";
        QTest::newRow("input without extension") << "/out" << "/in/clip" << "mp4" << "/out/clip.mp4";
        QTest::newRow("dot only in a folder") << "/out" << "/in.d/clip" << "mp4" << "/out/clip.mp4";
        QTest::newRow("name ending in a dot") << "/out" << "/in/clip." << "mp4" << "/out/clip.mp4";
        QTest::newRow("name is the extension") << "/out" << "/in/.avi" << "mp4" << "/out/.mp4";
        QTest::newRow("blanks and quotes kept") << "/my out" << "/in/b clip 'x' .avi" << "mp3"
                                                << "/my out/b clip 'x' .mp3";
    }
    void outputPath()
    {
        QFETCH(QString, folder);
        QFETCH(QString, input);
        QFETCH(QString, extension);
        QFETCH(QString, expected);
        QCOMPARE(OutputPlanner::outputPath(folder, input, extension), expected);
    }

    // A free path is used as it is, nobody is asked and nothing is written.
    void freePath()
    {
        QTemporaryDir tmp;
        const QString out = QDir(tmp.path()).filePath(QStringLiteral("new.avi"));
        OutputPlanner planner;
        Asker asker;
        QCOMPARE(asker.resolve(planner, out, QStringLiteral("/in/new.mkv")), out);
        QVERIFY(asker.asked.isEmpty());
        QVERIFY(!QFileInfo::exists(out));
    }

    // With no answer in force an existing output is a question, and
    // deciding so writes nothing.
    void existingOutputIsAQuestion()
    {
        QTemporaryDir tmp;
        const QString out = makeFile(QDir(tmp.path()), QStringLiteral("clip.avi"));
        OutputPlanner planner;
        const OutputPlanner::Decision d = planner.decide(out, QStringLiteral("/in/clip.mkv"));
        QCOMPARE(d.action, OutputPlanner::Decision::Ask);
        QCOMPARE(d.path, out);
        QCOMPARE(planner.rememberedAnswer(), OutputPlanner::Skip);
        QCOMPARE(TestUtil::readFile(out), QByteArray("old content"));
    }

    void answers_data()
    {
        QTest::addColumn<OutputPlanner::Answer>("answer");
        QTest::addColumn<QString>("result"); // same, empty or auto
        QTest::addColumn<bool>("remembered");
        QTest::newRow("skip") << OutputPlanner::Skip << "empty" << false;
        QTest::newRow("skip all") << OutputPlanner::SkipAll << "empty" << true;
        QTest::newRow("overwrite") << OutputPlanner::Overwrite << "same" << false;
        QTest::newRow("overwrite all") << OutputPlanner::OverwriteAll << "same" << true;
        QTest::newRow("auto name") << OutputPlanner::AutoName << "auto" << false;
        QTest::newRow("auto name all") << OutputPlanner::AutoNameAll << "auto" << true;
    }

    // One answer, then a second existing output: an "All" answer acts again
    // without asking; after a one-time answer the question comes again.
    void answers()
    {
        QFETCH(OutputPlanner::Answer, answer);
        QFETCH(QString, result);
        QFETCH(bool, remembered);

        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        const QString first = makeFile(dir, QStringLiteral("first.avi"), "first");
        const QString second = makeFile(dir, QStringLiteral("second.mp4"), "second");
        auto expected = [&](const QString &path, const QString &kind) {
            if (kind == QLatin1String("same"))
                return path;
            if (kind == QLatin1String("empty"))
                return QString();
            const QFileInfo info(path);
            return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("(1).") + info.suffix();
        };

        OutputPlanner planner;
        Asker asker;
        asker.answer = answer;
        QCOMPARE(asker.resolve(planner, first, QStringLiteral("/in/first.mkv")), expected(first, result));
        QCOMPARE(asker.asked, QStringList{first});
        QCOMPARE(planner.rememberedAnswer(), remembered ? answer : OutputPlanner::Skip);
        // Overwriting is the user's choice: only then may the file be replaced.
        QCOMPARE(planner.decideTaken(first).replace, remembered && result == QLatin1String("same"));

        asker.answer = OutputPlanner::Skip; // what a closed dialog says
        if (remembered) {
            QCOMPARE(asker.resolve(planner, second, QStringLiteral("/in/second.mkv")), expected(second, result));
            QCOMPARE(asker.asked, QStringList{first});
            QCOMPARE(planner.rememberedAnswer(), answer);
        } else {
            QCOMPARE(asker.resolve(planner, second, QStringLiteral("/in/second.mkv")), QString());
            QCOMPARE(asker.asked, (QStringList{first, second}));
        }
        // Deciding writes nothing.
        QCOMPARE(TestUtil::readFile(first), QByteArray("first"));
        QCOMPARE(TestUtil::readFile(second), QByteArray("second"));

        // A free path never asks, whatever answer is in force.
        const QString free = dir.filePath(QStringLiteral("free.avi"));
        const qsizetype questions = asker.asked.size();
        QCOMPARE(asker.resolve(planner, free, QStringLiteral("/in/free.mkv")), free);
        QCOMPARE(asker.asked.size(), questions);

        // The answer in force ends with the run.
        planner.endRun();
        planner.beginRun({});
        QCOMPARE(planner.rememberedAnswer(), OutputPlanner::Skip);
        QCOMPARE(planner.decide(second, QStringLiteral("/in/second.mkv")).action, OutputPlanner::Decision::Ask);
    }

    // Overwriting replaces a file or a link, never a folder: the output
    // gets an automatic name instead.
    void overwriteNeverReplacesAFolder()
    {
        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        QVERIFY(dir.mkpath(QStringLiteral("clip.avi")));
        OutputPlanner planner;
        planner.setRememberedAnswer(OutputPlanner::OverwriteAll);
        const OutputPlanner::Decision d = planner.decide(dir.filePath(QStringLiteral("clip.avi")), QStringLiteral("/in/clip.mkv"));
        QCOMPARE(d.action, OutputPlanner::Decision::Write);
        QCOMPARE(d.path, dir.filePath(QStringLiteral("clip(1).avi")));
        QVERIFY(!d.replace);
    }

    void autoName_data()
    {
        // Relative to the folder; a trailing "/" makes a folder, a leading
        // "@" a link that points nowhere.
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList{} << "a.avi" << "a.avi";
        QTest::newRow("taken once") << QStringList{"a.avi"} << "a.avi" << "a(1).avi";
        QTest::newRow("taken twice") << QStringList{"a.avi", "a(1).avi"} << "a.avi" << "a(2).avi";
        // A counter, not names stacked on names.
        QTest::newRow("taken three times") << QStringList{"a.avi", "a(1).avi", "a(2).avi"} << "a.avi" << "a(3).avi";
        QTest::newRow("a gap is used") << QStringList{"a.avi", "a(2).avi"} << "a.avi" << "a(1).avi";
        QTest::newRow("a name with a counter of its own") << QStringList{"a(1).avi"} << "a(1).avi" << "a(1)(1).avi";
        QTest::newRow("no extension") << QStringList{"clip"} << "clip" << "clip(1)";
        QTest::newRow("two dots") << QStringList{"a.b.avi"} << "a.b.avi" << "a.b(1).avi";
        QTest::newRow("dot in folder name") << QStringList{"my.dir/clip"} << "my.dir/clip" << "my.dir/clip(1)";
        QTest::newRow("dot in folder and name") << QStringList{"my.dir/a.avi"} << "my.dir/a.avi" << "my.dir/a(1).avi";
        QTest::newRow("dot file") << QStringList{".avi"} << ".avi" << "(1).avi";
        QTest::newRow("blanks kept") << QStringList{"my clip .avi"} << "my clip .avi" << "my clip (1).avi";
        QTest::newRow("folder takes the name") << QStringList{"a.avi", "a(1).avi/"} << "a.avi" << "a(2).avi";
        QTest::newRow("link pointing nowhere") << QStringList{"@a.avi"} << "a.avi" << "a(1).avi";
        QTest::newRow("link pointing nowhere takes the next name") << QStringList{"a.avi", "@a(1).avi"} << "a.avi"
                                                                   << "a(2).avi";
    }
    void autoName()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, path);
        QFETCH(QString, expected);

        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        QVERIFY(dir.mkpath(QStringLiteral("my.dir")));
        for (const QString &name : existing) {
            if (name.endsWith(QLatin1Char('/')))
                QVERIFY(dir.mkpath(name));
            else if (name.startsWith(QLatin1Char('@')))
                QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(name.mid(1))));
            else
                makeFile(dir, name);
        }
        QCOMPARE(OutputPlanner::freeName(dir.filePath(path)), dir.filePath(expected));
        QCOMPARE(OutputPlanner::pathTaken(dir.filePath(path)), !existing.isEmpty());
    }

    // A link pointing nowhere is an existing output like any other: writing
    // through it would create a file somewhere else.
    void danglingLinkIsAsked()
    {
        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        const QString out = dir.filePath(QStringLiteral("clip.avi"));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.avi")), out));
        OutputPlanner planner;
        Asker asker;
        asker.answer = OutputPlanner::AutoName;
        QCOMPARE(asker.resolve(planner, out, QStringLiteral("/in/clip.mkv")), dir.filePath(QStringLiteral("clip(1).avi")));
        QCOMPARE(asker.asked, QStringList{out});
    }

    void outputIsInput_data()
    {
        QTest::addColumn<OutputPlanner::Answer>("inForce");
        QTest::addColumn<QString>("naming"); // how the output path names the input
        const std::pair<OutputPlanner::Answer, const char *> answers[] = {
            {OutputPlanner::Skip, "ask"},
            {OutputPlanner::SkipAll, "skip all"},
            {OutputPlanner::OverwriteAll, "overwrite all"},
            {OutputPlanner::AutoNameAll, "auto name all"}};
        for (const auto &[answer, name] : answers)
            for (const char *naming : {"same path", "dot-dot path", "symbolic link", "hard link"})
                QTest::addRow("%s, %s", name, naming) << answer << QString::fromLatin1(naming);
    }

    // Writing there would destroy the input: the output always gets an
    // automatic name, without asking, whatever is in force.
    void outputIsInput()
    {
        QFETCH(OutputPlanner::Answer, inForce);
        QFETCH(QString, naming);

        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        QVERIFY(dir.mkpath(QStringLiteral("sub")));
        const QString input = makeFile(dir, QStringLiteral("clip.avi"), "the input");
        QString output;
        if (naming == QLatin1String("same path")) {
            output = input;
        } else if (naming == QLatin1String("dot-dot path")) {
            output = dir.filePath(QStringLiteral("sub/../clip.avi"));
        } else if (naming == QLatin1String("symbolic link")) {
            output = dir.filePath(QStringLiteral("link.avi"));
            QVERIFY(QFile::link(input, output));
        } else {
            output = dir.filePath(QStringLiteral("hard.avi"));
            QCOMPARE(::link(QFile::encodeName(input).constData(), QFile::encodeName(output).constData()), 0);
        }

        OutputPlanner planner;
        planner.setRememberedAnswer(inForce);
        Asker asker;
        asker.answer = OutputPlanner::Overwrite;
        const QString result = asker.resolve(planner, output, input);
        QVERIFY(asker.asked.isEmpty());
        QVERIFY(!result.isEmpty());
        QVERIFY2(!QFileInfo::exists(result), qPrintable(result));
        QCOMPARE(result, OutputPlanner::freeName(output));
        QCOMPARE(planner.rememberedAnswer(), inForce);
        QCOMPARE(TestUtil::readFile(input), QByteArray("the input"));

        // Another existing output still follows the answer in force.
        if (inForce == OutputPlanner::OverwriteAll) {
            const QString other = makeFile(dir, QStringLiteral("other.avi"));
            QCOMPARE(asker.resolve(planner, other, input), other);
        }

        // A command line told to skip what exists skips its own input too.
        OutputPlanner skipping;
        skipping.setRememberedAnswer(inForce);
        skipping.setSkipOwnInput(true);
        const OutputPlanner::Decision d = skipping.decide(output, input);
        QCOMPARE(d.action == OutputPlanner::Decision::Skip, inForce == OutputPlanner::SkipAll);
    }

    // The input of any queued job is as safe as the job's own: the output of
    // a.avi must not replace a.mpg still waiting in the queue, whatever the
    // answer in force.
    void outputIsAnotherQueuedInput_data()
    {
        QTest::addColumn<OutputPlanner::Answer>("inForce");
        QTest::newRow("ask, answered overwrite") << OutputPlanner::Skip;
        QTest::newRow("overwrite all") << OutputPlanner::OverwriteAll;
        QTest::newRow("skip all") << OutputPlanner::SkipAll;
    }
    void outputIsAnotherQueuedInput()
    {
        QFETCH(OutputPlanner::Answer, inForce);
        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        const QString avi = makeFile(dir, QStringLiteral("a.avi"), "avi input");
        const QString mpg = makeFile(dir, QStringLiteral("a.mpg"), "mpg input");
        const QString existing = makeFile(dir, QStringLiteral("b.mpg"), "an old output");

        OutputPlanner planner;
        planner.beginRun({avi, mpg, dir.filePath(QStringLiteral("b.avi"))});
        planner.setRememberedAnswer(inForce);
        Asker asker;
        asker.answer = OutputPlanner::OverwriteAll;
        const QString result = asker.resolve(planner, OutputPlanner::outputPath(dir.path(), avi, QStringLiteral("mpg")), avi);
        QCOMPARE(result, dir.filePath(QStringLiteral("a(1).mpg")));
        QVERIFY(asker.asked.isEmpty());
        QCOMPARE(TestUtil::readFile(mpg), QByteArray("mpg input"));
        // An output that is nobody's input follows the answer as before.
        const QString other = asker.resolve(planner, existing, dir.filePath(QStringLiteral("b.avi")));
        QCOMPARE(other, inForce == OutputPlanner::SkipAll ? QString() : existing);
    }

    // A name a job of the run has taken is not given to another, even before
    // anything is written there (two jobs at once, same output name).
    void namesTakenByTheRun()
    {
        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        OutputPlanner planner;
        planner.beginRun({});
        const QString out = dir.filePath(QStringLiteral("clip.mp4"));
        QCOMPARE(planner.decide(out, dir.filePath(QStringLiteral("one/clip.avi"))).path, out);
        QCOMPARE(planner.decide(out, dir.filePath(QStringLiteral("two/clip.mkv"))).path, dir.filePath(QStringLiteral("clip(1).mp4")));
        QCOMPARE(planner.autoName(out), dir.filePath(QStringLiteral("clip(2).mp4")));
        // A new run starts with no names taken.
        planner.beginRun({});
        QCOMPARE(planner.decide(out, QString()).path, out);
    }

    // A different file with the same name elsewhere is not the input.
    void sameNameOtherFolder()
    {
        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        const QString input = makeFile(dir, QStringLiteral("in/clip.avi"), "input");
        const QString output = makeFile(dir, QStringLiteral("out/clip.avi"), "output");
        OutputPlanner planner;
        planner.setRememberedAnswer(OutputPlanner::OverwriteAll);
        QCOMPARE(planner.decide(output, input).path, output);
        QVERIFY(!OutputPlanner::sameFile(input, output));
        QVERIFY(!OutputPlanner::sameFile(input, QString()));
    }
};

QTEST_GUILESS_MAIN(TestOutputPlanner)
#include "tst_outputplanner.moc"
