// The shipped language files: exactly the keys of the tables, complete,
// UTF-8, usable templates and keyboard accelerators, and captions that fit
// their controls in every skin.
#include "TestUtil.h"

#include "engine/program/IniFile.h"
#include "gui/AddFolderDialog.h"
#include "gui/LanguageTable.h"
#include "gui/MainWindow.h"
#include "gui/OutputFolderDialog.h"
#include "gui/OverwriteDialog.h"
#include "gui/SkinLoader.h"
#include "gui/UnsupportedFormatDialog.h"
#include "gui/WelcomeDialog.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// One key line of a language file: section and key as written there, the value the settings layer
// returns for them, and the line it came from.
struct Entry
{
    QString section, key;
    QByteArray value; // as the settings layer reads it
    // Counts every piece split off the file, blank and comment lines included, so messages match
    // the line numbers an editor shows.
    int line;
};

// Reads a language file line by line; anything that is neither a section,
// a key, a comment nor blank is reported.
QList<Entry> parseFile(const QString &path, QStringList &problems)
{
    QList<Entry> out;
    const QByteArray data = TestUtil::readFile(path);
    // An empty read is reported but parsing goes on with no lines, so callers also see every table
    // key reported as missing.
    if (data.isEmpty())
        problems << QStringLiteral("%1 is missing or empty").arg(path);
    // trimmed() does not remove these bytes, so with a mark present the first section line no
    // longer starts with '[' and is reported a second time as a bad line.
    if (data.startsWith("\xEF\xBB\xBF"))
        problems << QStringLiteral("%1 starts with a byte order mark").arg(path);
    // The file is decoded once only to learn whether it is valid UTF-8; the text is thrown away
    // and the line work below stays on the raw bytes.
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)utf8.decode(data);
    if (utf8.hasError())
        problems << QStringLiteral("%1 is not UTF-8").arg(path);
    QString section;
    int number = 0;
    // Splitting on '\n' alone leaves the '\r' of CRLF lines, which trimmed() removes next; a final
    // newline yields one more empty piece, which is skipped.
    for (QByteArray line : data.split('\n')) {
        ++number;
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            // The name is everything between the brackets, untrimmed: "[ frmMain ]" gives "
            // frmMain ", which then matches no table section.
            section = QString::fromUtf8(line.mid(1, line.size() - 2));
            continue;
        }
        const int eq = line.indexOf('=');
        // eq <= 0 rejects both a line without '=' (indexOf gives -1) and one that starts with '='
        // (empty key); a key before any section header is rejected as well.
        if (eq <= 0 || section.isEmpty()) {
            problems << QStringLiteral("line %1: %2").arg(number).arg(QString::fromUtf8(line));
            continue;
        }
        const QString key = QString::fromUtf8(line.left(eq).trimmed());
        // Only the key comes from this line; the value is read again through Ini::readBytes, so
        // the checks see what the program itself reads rather than the raw text after '='. Both
        // lines of a repeated key carry the same single value that call returns.
        out << Entry{section, key, Ini::readBytes(path, section, key), number};
    }
    return out;
}

// Files are looked up beneath the language folder of TestUtil::programDir(); whether they exist is
// left to the callers' checks.
QString shipped(const QString &name)
{
    return TestUtil::programDir() + QStringLiteral("/language/") + name;
}

// Defaults to frmMain, the largest section of the tables; keys of the dialogs need their section
// passed.
QString valueOf(const QString &file, const QString &key, const QString &section = QStringLiteral("frmMain"))
{
    return Ini::readString(shipped(file), section, key);
}

// The letter after the one "&" of a caption ("&&" is a literal ampersand),
// or an empty text when the caption has none or several.
QString mnemonic(const QString &caption)
{
    QString letter;
    int count = 0;
    // Stopping one short of the end means a lone '&' as the last character has no letter after it
    // and is not counted.
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        // "&&" skips both characters, so "Save && &Close" gives "c" and "Fish && Chips" gives an
        // empty text.
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        ++count;
        // Lower-cased, so "&F" in one caption and "&f" in another count as the same letter in
        // accelerators().
        letter = caption[i + 1].toLower();
    }
    // "&File &Edit" counts two, so the result is empty and accelerators() fails on it.
    return count == 1 ? letter : QString();
}

QString withoutMnemonic(QString caption)
{
    // "Open (&O)" becomes "Open (O)" here; the second rule then drops the '&' before any other
    // character, and turns "&&" into a single "&", matching what a drawn caption shows.
    caption.replace(QRegularExpression(QStringLiteral("\\(&(.)\\)")), QStringLiteral("(\\1)"));
    caption.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
    return caption;
}

bool hasCjk(const QString &text)
{
    // Iterates UTF-16 code units, so a character outside the Basic Multilingual Plane arrives as
    // surrogate halves and never falls in the range.
    for (QChar c : text)
        if (c.unicode() >= 0x3400 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

} // namespace

// All slots read the shipped files directly, except captionsFit, which starts the program and
// measures its windows.
class TestLanguageFiles : public QObject
{
    Q_OBJECT

private slots:
    // The tables themselves: seven sections with their number of keys,
    // no key twice (names compare without regard to case).
    void tables()
    {
        // Order matters: the names are compared with LanguageTable::sections() as an ordered list,
        // so a moved section fails even when every count is right.
        const QList<QPair<QString, int>> expected = {
            {"App", 1},          {"frmMain", 209},           {"frmDirectory", 4},  {"frmBatchAdd", 7},
            {"frmOverWrite", 6}, {"frmUnSupportFormat", 11}, {"frmHelpDialog", 6},
        };
        QStringList sections;
        for (const auto &s : expected)
            sections << s.first;
        QCOMPARE(LanguageTable::sections(), sections);
        // One set spans all sections, but each id carries its section, so one key in two sections
        // passes; only a repeat inside one section, differing at most in case, fails.
        QSet<QString> seen;
        for (const auto &s : expected) {
            int n = 0;
            for (const LanguageTable::Row &row : LanguageTable::rows()) {
                if (row.section != s.first)
                    continue;
                ++n;
                const QString id = (row.section + QLatin1Char('/') + row.key).toLower();
                QVERIFY2(!seen.contains(id), qPrintable(id));
                seen << id;
            }
            QVERIFY2(n == s.second, qPrintable(QStringLiteral("%1: %2 keys").arg(s.first).arg(n)));
        }
    }

    void exactlyTheKeys_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("en.ini") << "en.ini";
        QTest::newRow("gb.ini") << "gb.ini";
    }
    // Every key of the tables once, spelled as in the tables, with a text;
    // no other key.
    void exactlyTheKeys()
    {
        QFETCH(QString, file);
        QStringList problems;
        // Parse problems land in the same list, so one failure message reports bad lines, encoding
        // and keys together.
        const QList<Entry> entries = parseFile(shipped(file), problems);
        QStringList found;
        for (const Entry &e : entries) {
            // Unlike tables(), these ids compare with case, so "frmMain/Foo" in a file against
            // "frmMain/foo" in the tables is reported both as missing and as not in the tables.
            const QString id = e.section + QLatin1Char('/') + e.key;
            if (found.contains(id))
                problems << QStringLiteral("line %1: %2 twice").arg(e.line).arg(id);
            found << id;
            if (e.value.isEmpty())
                problems << QStringLiteral("line %1: %2 is empty").arg(e.line).arg(id);
            // ">=" means a value of exactly Ini::MaxValueBytes bytes is already reported; a value
            // must stay at least one byte shorter.
            if (e.value.size() >= Ini::MaxValueBytes)
                problems << QStringLiteral("line %1: %2 is too long").arg(e.line).arg(id);
        }
        QStringList wanted;
        for (const LanguageTable::Row &row : LanguageTable::rows())
            wanted << row.section + QLatin1Char('/') + row.key;
        for (const QString &id : wanted)
            if (!found.contains(id))
                problems << QStringLiteral("missing %1").arg(id);
        for (const QString &id : found)
            if (!wanted.contains(id))
                problems << QStringLiteral("not in the tables: %1").arg(id);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void languageOfTheTexts()
    {
        QStringList problems;
        // These four keys are exempt only in gb.ini; in en.ini they must still hold no such
        // characters.
        const QSet<QString> names = {"N_Skin5", "N_Skin6", "N_Skin7", "N_Skin8"}; // skin names kept as they are
        // A missing file yields no entries, so the only problem it adds is the one from parseFile.
        for (const Entry &e : parseFile(shipped("gb.ini"), problems))
            if (!names.contains(e.key) && !hasCjk(QString::fromUtf8(e.value)))
                problems << QStringLiteral("gb.ini %1/%2 has no Chinese text").arg(e.section, e.key);
        for (const Entry &e : parseFile(shipped("en.ini"), problems))
            if (hasCjk(QString::fromUtf8(e.value)))
                problems << QStringLiteral("en.ini %1/%2 is not English").arg(e.section, e.key);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void templates_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        for (const char *file : {"en.ini", "gb.ini"}) {
            QTest::addRow("%s msgStatusRun", file) << file << "frmMain" << "msgStatusRun";
            QTest::addRow("%s msgUnSupportFormat", file) << file << "frmUnSupportFormat" << "msgUnSupportFormat";
        }
    }
    // The two templates take exactly one "%s" and no other conversion.
    void templates()
    {
        QFETCH(QString, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        const QString text = valueOf(file, key, section);
        // Both counts must be one: "Converting %s (%d%%)" has one "%s" but four '%', so it fails
        // on the second check.
        QCOMPARE(text.count(QStringLiteral("%s")), 1);
        QCOMPARE(text.count(QLatin1Char('%')), 1);
    }

    void accelerators_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("keys");
        // Prefixed to the main-window groups below, so no button may take a letter the menu bar
        // already uses.
        const QStringList menuBar = {"N_1", "N_Skin", "N_Tools", "N_Help"};
        // Each group is one window or menu; letters only need to differ within a group, so keys
        // such as ActionFileAdd appear in several groups.
        const QStringList groups[] = {
            menuBar,
            {"ActionFileAdd", "ActionFileBatchAdd", "ActionFileDelete", "ActionFileClearAll", "ActionFileMoveUp",
             "ActionFileMoveDown", "ActionConvertNow", "N_Pause", "ActionExit"},
            {"ActionFileAdd", "ActionFileBatchAdd", "ActionFileDelete", "ActionFileClearAll", "ActionFileMoveUp",
             "ActionFileMoveDown", "ActionConvertNow", "StringResumeCaption", "ActionExit"},
            // The queue's context menu.
            {"ActionFileAdd", "ActionFileBatchAdd", "ActionFileDelete", "ActionFileClearAll", "ActionFileMoveUp",
             "ActionFileMoveDown", "N_OpenOutputFolder", "N_PlayOutput", "N_ShowOutput", "N_ConvertAgain",
             "N_RemoveFinished", "N_Tracks", "N_ResumeChunks"},
            {"N_LocalHelp", "N_HomePage", "N_Support", "N_FeedBack", "N_Update", "N_About"},
            {"N_OtherProducts", "N_Language", "N_EncoderLog", "N_Parallel", "N_Split"},
            // Alt+letter in the main window: the menu bar and the buttons.
            menuBar + QStringList{"ActionFileAdd", "ActionFileDelete", "ActionFileClearAll", "ActionFileMoveUp",
                                  "ActionFileMoveDown", "ActionSetDirectory", "ActionConvertNow", "N_Pause"},
            menuBar + QStringList{"StringStartCaption"},
            menuBar + QStringList{"StringStopCaption"},
            {"frmOverWrite/buttonOverWrite", "frmOverWrite/buttonIgnore", "frmOverWrite/buttonAutoName"},
            {"frmUnSupportFormat/ButtonDownloadCodecs", "frmUnSupportFormat/ButtonCancel",
             "frmUnSupportFormat/ButtonSendErrorReport"},
            {"frmHelpDialog/ButtonYes", "frmHelpDialog/ButtonNo"},
        };
        for (const char *file : {"en.ini", "gb.ini"})
            for (const QStringList &keys : groups)
                QTest::addRow("%s %s", file, qPrintable(keys.join(' '))) << file << keys;
    }
    // Menus and the buttons a desktop user reaches by keyboard carry one
    // accelerator each, and no two of one window or menu share a letter.
    void accelerators()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, keys);
        QHash<QString, QString> used;
        for (const QString &k : keys) {
            const QStringList parts = k.split(QLatin1Char('/'));
            // A key with exactly one '/' names section and key; any other, including one with
            // several slashes, is read from frmMain.
            const QString text = parts.size() == 2 ? valueOf(file, parts[1], parts[0]) : valueOf(file, k);
            const QString letter = mnemonic(text);
            QVERIFY2(!letter.isEmpty(), qPrintable(QStringLiteral("%1: \"%2\"").arg(k, text)));
            QVERIFY2(!used.contains(letter), qPrintable(QStringLiteral("%1 and %2 share %3").arg(used[letter], k, letter)));
            // Keeps the first key that took each letter, so the failure message can name both
            // owners of a clash.
            used.insert(letter, k);
        }
    }

    // The splash bitmap of each language: 420 x 300, 24 bits, transparent
    // grey only outside its rounded frame.
    void splashBitmaps_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("English") << "splash-en.bmp";
        QTest::newRow("Chinese") << "splash-gb.bmp";
    }
    void splashBitmaps()
    {
        QFETCH(QString, file);
        // The bitmaps sit in the program folder itself, not in the language folder.
        const QByteArray bytes = TestUtil::readFile(TestUtil::programDir() + QLatin1Char('/') + file);
        QVERIFY(bytes.startsWith("BM"));
        // A little-endian 16-bit value read from the raw header, because the decoded image's
        // format need not match the file's depth.
        QCOMPARE(int(uchar(bytes[28]) | uchar(bytes[29]) << 8), 24); // bits per pixel
        const QImage image = QImage::fromData(bytes, "BMP");
        QCOMPARE(image.size(), QSize(420, 300));
        const QRgb grey = qRgb(128, 128, 128);
        QCOMPARE(image.pixel(0, 0), grey);
        QCOMPARE(image.pixel(419, 299), grey);
        int inner = 0;
        // The inner rectangle lies 24 px in from every edge: x 24 to 395 of 420 and y 24 to 275 of
        // 300, 372 x 252 pixels, none of them exactly this grey.
        for (int y = 24; y < 276; ++y)
            for (int x = 24; x < 396; ++x)
                inner += image.pixel(x, y) == grey;
        QCOMPARE(inner, 0);
    }

    void captionsFit_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("English") << 2;
        QTest::newRow("Chinese") << 1;
    }
    // In every skin each caption fits its control, so no text is cut.
    void captionsFit()
    {
        QFETCH(int, language);
        QTemporaryDir tmp;
        const QString dir = TestUtil::makeProgramDir(tmp, false);
        TestUtil::writeFile(dir + "config.ini",
                            QStringLiteral("[common]\r\nlanguage=%1\r\n[setting]\r\ndisplayHelpDialog=0\r\n").arg(language).toUtf8());
        // Recording starts before startup, so errors raised while loading or applying any skin
        // also fail the test.
        TestUtil::ErrorRecorder errors;
        TestUtil::startProgram(dir);
        mainWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
        QStringList problems;
        // The dialogs are fetched once and measured under every skin without being shown.
        const QList<QWidget *> windows = {mainWindow(), TestUtil::dialog<OutputFolderDialog>(), TestUtil::dialog<AddFolderDialog>(), TestUtil::dialog<OverwriteDialog>(), TestUtil::dialog<UnsupportedFormatDialog>(), TestUtil::dialog<WelcomeDialog>()};
        // Each skin number from 1 to 18 is applied in turn; the last one stays applied until
        // stopProgram.
        for (int skin = 1; skin <= 18; ++skin) {
            mainWindow()->applySkin(skin);
            const QString where = SkinLoader::fileName(skin);
            for (QWidget *window : windows) {
                for (QWidget *w : window->findChildren<QWidget *>()) {
                    // Widgets of the main window that sit inside one of its dialogs are skipped
                    // here, since that dialog has its own entry in the list and would otherwise be
                    // measured twice.
                    if (window == mainWindow() && qobject_cast<QDialog *>(w->window()) && w->window() != mainWindow())
                        continue;
                    // Polishing first lets the skin's fonts and sizes take effect before anything
                    // is measured.
                    w->ensurePolished();
                    const QString name = where + QLatin1Char(' ') + w->objectName();
                    if (auto *l = qobject_cast<QLabel *>(w)) {
                        if (l->text().isEmpty())
                            continue;
                        // Wrapped labels are judged by the height they need at their present
                        // width; others by the one-line width of their text against the contents
                        // rectangle.
                        if (l->wordWrap()) {
                            if (l->heightForWidth(l->width()) > l->height())
                                problems << QStringLiteral("%1: \"%2\" needs %3 px of height, has %4")
                                                .arg(name, l->text()).arg(l->heightForWidth(l->width())).arg(l->height());
                        } else if (l->fontMetrics().horizontalAdvance(l->text()) > l->contentsRect().width()) {
                            problems << QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                                            .arg(name, l->text())
                                            .arg(l->fontMetrics().horizontalAdvance(l->text()))
                                            .arg(l->contentsRect().width());
                        }
                    } else if (auto *b = qobject_cast<QAbstractButton *>(w); b && !b->text().isEmpty()) {
                        // Text, icon and the skin's padding and border.
                        const int need = b->fontMetrics().horizontalAdvance(withoutMnemonic(b->text())) +
                                         (b->icon().isNull() ? 0 : b->iconSize().width() + 4) +
                                         (qobject_cast<QCheckBox *>(b) ? 20 : 6);
                        // For example, a caption 60 px wide with a 16 px icon on a push button
                        // needs 60 + 16 + 4 + 6 = 86 px.
                        if (need > b->width())
                            problems << QStringLiteral("%1: \"%2\" needs %3 px, has %4").arg(name, b->text()).arg(need).arg(b->width());
                    } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
                        // Twenty pixels are added to the title width, and only a non-empty title
                        // is checked.
                        const int need = g->fontMetrics().horizontalAdvance(g->title()) + 20;
                        if (!g->title().isEmpty() && need > g->width())
                            problems << QStringLiteral("%1: \"%2\" needs %3 px").arg(name, g->title()).arg(need);
                    }
                }
            }
            // Only the queue's first three columns are compared with the size their header text
            // asks for.
            QHeaderView *header = TestUtil::control<QTreeView>("queueView")->header();
            for (int c = 0; c < 3; ++c) {
                const int need = header->sectionSizeHint(c);
                if (need > header->sectionSize(c))
                    problems << QStringLiteral("%1 column %2: needs %3 px, has %4").arg(where).arg(c).arg(need).arg(header->sectionSize(c));
            }
        }
        // Stopped before the checks, because a failing QVERIFY2 returns at once and would
        // otherwise leave the program running.
        TestUtil::stopProgram();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        QVERIFY2(errors.texts.isEmpty(), qPrintable(errors.texts.join('\n')));
    }
};

ZENDREL_TEST_MAIN(TestLanguageFiles)
#include "tst_languageFiles.moc"
