// The main window's layout: every control in its designed place at the
// first size, the queue list taking the room of a larger window, and no
// text cut anywhere (English, Chinese, larger, maximised). The same
// program runs again on a 1280x720 screen and at twice the scale
// (tst_windowlayout.cmake).
#include "TestUtil.h"

#include "engine/queue/JobQueue.h"
#include "gui/AddFolderDialog.h"
#include "gui/DesktopLinks.h"
#include "gui/ElidedLabel.h"
#include "gui/MainWindow.h"
#include "gui/OutputFolderDialog.h"
#include "gui/OverwriteDialog.h"
#include "gui/UnsupportedFormatDialog.h"
#include "gui/WelcomeDialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QMainWindow>
#include <QHeaderView>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>

namespace {

// What of a window's texts or controls does not fit: a control outside its
// parent, a caption wider or higher than its control, a group box's title
// longer than the box, a menu title outside the menu bar, a column of the
// queue list narrower than its title or texts, or out of view.
QStringList clipped(QWidget *window)
{
    // Collects one line per problem found; an empty list means nothing is cut, and the callers
    // join it with newlines as the failure message.
    QStringList found;
    // Formats each finding as "objectName (ClassName): what", for example "addButton
    // (QPushButton): \"Add\" cut", so a failure names the control.
    auto say = [&found](const QWidget *w, const QString &what) {
        found << QStringLiteral("%1 (%2): %3").arg(w->objectName(), QLatin1String(w->metaObject()->className()), what);
    };
    // findChildren searches the whole tree, so a control inside a group box is checked against
    // that box, not against the window.
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        // The controls the window is made of, not the insides of Qt's own
        // (a combo box's line edit, a scroll area's viewport).
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")) || !w->isVisibleTo(window) ||
            w->isWindow() || qobject_cast<QMenu *>(w))
            continue;
        // A control that is not a window has a parent widget, and its geometry is in the parent's
        // coordinates, so it is compared with the parent's rect starting at 0,0; one pixel past
        // the parent's right edge counts as outside.
        QWidget *parent = w->parentWidget();
        if (!parent->rect().contains(w->geometry()))
            say(w, QStringLiteral("outside its parent"));
        // minimumSizeHint is the smallest size the control's style and font ask for; a control
        // smaller than it in either direction shows its text cut.
        const QSize need = w->minimumSizeHint();
        if (auto *label = qobject_cast<QLabel *>(w)) {
            // Elided labels and labels with no text are passed over; only the other labels have
            // their whole text measured.
            if (qobject_cast<ElidedLabel *>(w) || label->text().isEmpty())
                continue;
            // A word-wrapped label keeps its width, so the height its text needs at that width is
            // compared with its actual height; any other label must meet its minimum size in both
            // directions.
            if (label->wordWrap() ? label->heightForWidth(label->width()) > label->height()
                                  : label->width() < need.width() || label->height() < need.height())
                say(w, QStringLiteral("\"%1\" cut").arg(label->text()));
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            if (button->width() < need.width() || button->height() < need.height())
                say(w, QStringLiteral("\"%1\" cut").arg(button->text()));
        } else if (auto *box = qobject_cast<QGroupBox *>(w)) {
            // The title's width plus 16 pixels must fit the box: a title 120 pixels wide needs a
            // box at least 136 wide.
            if (box->fontMetrics().horizontalAdvance(box->title()) + 16 > box->width())
                say(w, QStringLiteral("title \"%1\" cut").arg(box->title()));
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            // A combo box is checked for height only.
            if (combo->height() < need.height())
                say(w, QStringLiteral("lower than its text"));
        }
    }
    // Only a main window has a menu bar; for dialogs this part is skipped. actionGeometry gives
    // each menu title's rectangle within the bar.
    if (auto *main = qobject_cast<QMainWindow *>(window)) {
        QMenuBar *bar = main->menuBar();
        for (QAction *a : bar->actions())
            if (!bar->rect().contains(bar->actionGeometry(a)))
                say(bar, QStringLiteral("menu \"%1\" out of the bar").arg(a->text()));
    }
    // Looked up by name, so a window without a queue list skips the column checks.
    if (auto *view = window->findChild<QTreeView *>(QStringLiteral("queueView"))) {
        QHeaderView *header = view->header();
        for (int c = 0; c < header->count(); ++c) {
            const QString title = view->model()->headerData(c, Qt::Horizontal).toString();
            // Each column must be at least its title's width plus 8 pixels wide.
            if (header->sectionSize(c) < header->fontMetrics().horizontalAdvance(title) + 8)
                say(view, QStringLiteral("column \"%1\" narrower than its title").arg(title));
            // A column whose right edge lies past the viewport is out of view: position 400 and
            // size 80 in a 463-pixel viewport end at 480.
            if (header->sectionViewportPosition(c) + header->sectionSize(c) > view->viewport()->width())
                say(view, QStringLiteral("column \"%1\" out of view").arg(title));
            // For the file column only the title and the place are checked; its cell texts are not
            // measured.
            if (c == JobQueue::FileColumn)
                continue;
            for (int row = 0; row < view->model()->rowCount(); ++row) {
                const QModelIndex index = view->model()->index(row, c);
                // A cell may carry its own font through FontRole; its text is measured in that
                // font, otherwise in the view's.
                QFont font = view->font();
                if (index.data(Qt::FontRole).canConvert<QFont>())
                    font = index.data(Qt::FontRole).value<QFont>();
                // Each cell's text plus 6 pixels must fit its column.
                if (QFontMetrics(font).horizontalAdvance(index.data().toString()) + 6 > header->sectionSize(c))
                    say(view, QStringLiteral("\"%1\" cut").arg(index.data().toString()));
            }
        }
    }
    return found;
}

} // namespace

// All test functions share one program folder; start() restarts the program there with the
// language a row asks for.
class TestWindowLayout : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;
    // Made once in initTestCase; config.ini in it is rewritten by every start().
    QString m_dir;

    // Stops any running program first, so each call begins from the settings written here and a
    // new main window.
    void start(int language)
    {
        TestUtil::stopProgram();
        // The whole file is rewritten: displayHelpDialog=0 keeps the welcome dialog from showing
        // over the window at the first paint, and nothing set by an earlier start carries over.
        TestUtil::writeFile(m_dir + "config.ini",
                            QStringLiteral("[common]\nlanguage=%1\n[setting]\ndisplayHelpDialog=0\n").arg(language).toUtf8());
        TestUtil::startProgram(m_dir);
        mainWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
        // Waiting for the first paint lets the layout take its sizes before anything is measured.
        QTRY_VERIFY(mainWindow()->firstPaintDone());
    }

private slots:
    void initTestCase()
    {
        m_dir = TestUtil::makeProgramDir(m_tmp);
        // The hook gets an empty function, so any target passed to it is dropped.
        DesktopLinks::openHook() = [](const QString &) {};
    }
    void cleanupTestCase() { TestUtil::stopProgram(); }
    void designedPlaces_data();
    void designedPlaces();
    void nothingClipped_data();
    void nothingClipped();
    void dialogsNothingClipped_data();
    void dialogsNothingClipped();
    void listTakesTheRoom_data();
    void listTakesTheRoom();
};

void TestWindowLayout::designedPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container"); // the place is within this control
    QTest::addColumn<QRect>("geometry");
    const QString client = QStringLiteral("clientArea");
    // Each rectangle is x, y, width and height in the coordinates of the named container.
    const struct
    {
        const char *name;
        const char *container;
        QRect geometry;
    } rows[] = {
        {"queueView", "clientArea", {2, 2, 463, 137}},
        {"queueButtonsBox", "clientArea", {2, 140, 463, 38}},
        {"addButton", "queueButtonsBox", {13, 8, 66, 25}},
        {"removeButton", "queueButtonsBox", {85, 8, 66, 25}},
        {"clearAllButton", "queueButtonsBox", {165, 9, 66, 25}},
        {"moveUpButton", "queueButtonsBox", {310, 9, 66, 25}},
        {"moveDownButton", "queueButtonsBox", {384, 9, 66, 25}},
        {"statusBox", "clientArea", {2, 179, 463, 57}},
        {"currentFileLabel", "statusBox", {8, 16, 81, 13}},
        {"currentProgressLabel", "statusBox", {8, 34, 81, 13}},
        {"statusLine", "statusBox", {96, 15, 361, 13}},
        {"progressBar", "statusBox", {96, 32, 345, 17}},
        {"formatBox", "clientArea", {3, 240, 462, 41}},
        {"formatCombo", "formatBox", {32, 14, 409, 21}},
        {"settingsBox", "clientArea", {2, 283, 463, 134}},
        {"videoSettingsBox", "settingsBox", {9, 12, 215, 117}},
        {"videoCodecCombo", "videoSettingsBox", {82, 13, 120, 21}},
        {"videoBitrateCombo", "videoSettingsBox", {82, 33, 120, 21}},
        {"frameRateCombo", "videoSettingsBox", {82, 52, 120, 21}},
        {"videoSizeCombo", "videoSettingsBox", {82, 73, 120, 21}},
        {"aspectCombo", "videoSettingsBox", {82, 94, 120, 21}},
        {"audioSettingsBox", "settingsBox", {237, 12, 215, 116}},
        {"audioCodecCombo", "audioSettingsBox", {83, 13, 120, 21}},
        {"audioBitrateCombo", "audioSettingsBox", {83, 34, 120, 21}},
        {"sampleRateCombo", "audioSettingsBox", {83, 54, 120, 21}},
        {"channelsCombo", "audioSettingsBox", {83, 73, 120, 21}},
        {"outputBox", "clientArea", {2, 417, 463, 39}},
        {"outputLabel", "outputBox", {8, 16, 65, 17}},
        {"outputFolderEdit", "outputBox", {80, 12, 257, 21}},
        {"outputFolderButton", "outputBox", {346, 10, 111, 25}},
        {"convertButton", "clientArea", {183, 459, 105, 33}},
    };
    // Each row is named after its control, so a failure names the control that moved.
    for (const auto &r : rows)
        QTest::newRow(r.name) << QString::fromLatin1(r.name) << QString::fromLatin1(r.container) << r.geometry;
    Q_UNUSED(client);
}

// At the first size each control sits where it was designed, give or take
// what the fonts of the controls ask for.
void TestWindowLayout::designedPlaces()
{
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(QRect, geometry);
    // Only the first row starts the program, in English (language 2); later rows measure the same
    // window.
    if (!mainWindow())
        start(2);
    QWidget *w = TestUtil::control(name);
    QWidget *in = TestUtil::control(container);
    QVERIFY2(w && in, qPrintable(name));
    // mapTo walks through the intermediate parents, so a button inside queueButtonsBox gets its
    // position within that box.
    const QRect placed(w->mapTo(in, QPoint(0, 0)), w->size());
    // A label is as high as its text and centred where the design put it.
    const bool label = qobject_cast<QLabel *>(w);
    const int tolerance = 3;
    // A label must be at least its minimum height, with its centre within 3 pixels of the designed
    // centre: the design 16,13 high has centre y 22, and a label placed at 14 with height 17 also
    // centres at 22 and passes. Other controls need top and height within 3 pixels.
    const bool height = label ? placed.height() >= w->minimumSizeHint().height() &&
                                    qAbs(placed.center().y() - geometry.center().y()) <= tolerance
                              : qAbs(placed.top() - geometry.top()) <= tolerance &&
                                    qAbs(placed.height() - geometry.height()) <= tolerance;
    // Left edge and width are checked for every control; the message gives where it was actually
    // placed.
    QVERIFY2(qAbs(placed.left() - geometry.left()) <= tolerance && qAbs(placed.width() - geometry.width()) <= tolerance &&
                 height,
             qPrintable(QStringLiteral("placed at %1,%2 %3x%4")
                            .arg(placed.left()).arg(placed.top()).arg(placed.width()).arg(placed.height())));
}

void TestWindowLayout::nothingClipped_data()
{
    QTest::addColumn<int>("language");
    // (0,0) keeps the first size, (200,150) grows the window by that much, and (-1,-1) maximises
    // it.
    QTest::addColumn<QSize>("grow"); // beyond the first size; -1: maximised
    // Language 2 is run as English and 1 as Chinese, three sizes each: six rows.
    for (int language : {2, 1}) {
        const QString name = language == 1 ? QStringLiteral("Chinese") : QStringLiteral("English");
        QTest::newRow(qPrintable(name + QStringLiteral(", first size"))) << language << QSize(0, 0);
        QTest::newRow(qPrintable(name + QStringLiteral(", larger"))) << language << QSize(200, 150);
        QTest::newRow(qPrintable(name + QStringLiteral(", maximised"))) << language << QSize(-1, -1);
    }
}

// Whatever the language, size and screen, every caption, title and state
// is whole, and the window fits its screen.
void TestWindowLayout::nothingClipped()
{
    QFETCH(int, language);
    QFETCH(QSize, grow);
    // Each row restarts the program in its language.
    start(language);
    MainWindow *w = mainWindow();
    // Rows in every state a run leaves, one long path, each probed.
    const QString clip = m_tmp.filePath(QStringLiteral("clip.avi"));
    // The clip is made once in the shared temporary folder and reused by later rows.
    if (!QFile::exists(clip))
        TestUtil::makeClip(clip, QStringLiteral("testsrc=size=64x48:rate=5:duration=2"));
    w->queue()->clear();
    w->queue()->addFile(clip);
    const QString deep = m_tmp.filePath(QStringLiteral("a/very/long/folder/name/that/goes/on/and/on/clip two.mkv"));
    w->queue()->addFile(deep);
    // Only the first row is waited on before its state is set; setting Running at 99 percent puts
    // those state and percent texts in the list to be measured.
    QTRY_VERIFY(w->queue()->at(0).probed);
    JobProgress progress;
    progress.percent = 99;
    w->queue()->setState(w->queue()->at(0).id, JobState::Running);
    w->queue()->setProgress(w->queue()->at(0).id, progress);
    // availableGeometry is the screen less the areas the system reserves; the window must fit
    // within it.
    const QRect screen = w->screen()->availableGeometry();
    // A negative width selects maximising; QTRY_COMPARE waits until the frame fills the available
    // area.
    if (grow.width() < 0) {
        w->showMaximized();
        QTRY_COMPARE(w->frameGeometry().size(), screen.size());
    } else if (!grow.isEmpty()) {
        w->resize(w->size() + grow);
        QTRY_COMPARE(w->centralWidget()->size(), QSize(472, 495) + grow);
    } else {
        // The first size of the design, in any language that fits it.
        QCOMPARE(w->centralWidget()->width(), 472);
    }
    // A short wait lets pending events run before measuring.
    QTest::qWait(20);
    QVERIFY2(screen.contains(w->frameGeometry()), qPrintable(QStringLiteral("%1x%2 window on a %3x%4 screen")
                                                                 .arg(w->frameGeometry().width()).arg(w->frameGeometry().height())
                                                                 .arg(screen.width()).arg(screen.height())));
    const QStringList cut = clipped(w);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1String("\n"))));
    w->queue()->clear();
}

// Two languages times five dialogs: ten rows.
void TestWindowLayout::dialogsNothingClipped_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("dialog");
    for (int language : {2, 1})
        for (const char *d : {"welcomeDialog", "unsupportedFormatDialog", "overwriteDialog", "addFolderDialog",
                              "outputFolderDialog"})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(language == 1 ? "Chinese" : "English", d)))
                << language << QString::fromLatin1(d);
}

void TestWindowLayout::dialogsNothingClipped()
{
    QFETCH(int, language);
    QFETCH(QString, dialog);
    start(language);
    // Only a direct child of the main window with this object name is found; a missing dialog
    // fails the row.
    auto *d = mainWindow()->findChild<QDialog *>(dialog, Qt::FindDirectChildrenOnly);
    QVERIFY(d);
    // The dialog is shown and exposed so its layout has real sizes when measured.
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    const QStringList cut = clipped(d);
    // Hidden before QVERIFY2, which returns from the test on failure, so the dialog is hidden
    // whether the row passes or not.
    d->hide();
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1String("\n"))));
}

void TestWindowLayout::listTakesTheRoom_data()
{
    QTest::addColumn<QSize>("grow");
    QTest::newRow("taller and wider") << QSize(200, 150);
    QTest::newRow("wider only") << QSize(300, 0);
    QTest::newRow("taller only") << QSize(0, 300);
}

// A larger window gives its extra height to the queue list; the boxes,
// bars and the list widen with it; what lies below the list moves down as
// it is; nothing overlaps.
void TestWindowLayout::listTakesTheRoom()
{
    QFETCH(QSize, grow);
    start(2);
    MainWindow *w = mainWindow();
    const QStringList below{"statusBox", "formatBox", "settingsBox", "outputBox", "convertButton", "pauseButton"};
    const QStringList widening = {"queueView", "queueButtonsBox", "statusBox", "formatBox", "settingsBox",
                                  "outputBox", "progressBar", "formatCombo", "outputFolderEdit"};
    // Places are taken in the central widget's coordinates, so controls in different boxes can be
    // compared.
    auto place = [](const QString &name) {
        QWidget *c = TestUtil::control(name);
        return QRect(c->mapTo(mainWindow()->centralWidget(), QPoint(0, 0)), c->size());
    };
    // Names in both lists are recorded twice with the same rectangle; the second insert simply
    // overwrites the first.
    QHash<QString, QRect> before;
    for (const QString &name : below + widening)
        before.insert(name, place(name));
    w->resize(w->size() + grow);
    // Waits until the layout has applied the new size before comparing.
    QTRY_COMPARE(w->centralWidget()->size(), QSize(472, 495) + grow);
    QTest::qWait(20);
    // All extra height goes to the list: "taller only" adds 300 to its height, and each control
    // below moves down 300 with its height unchanged.
    QCOMPARE(place("queueView").height(), before.value("queueView").height() + grow.height());
    for (const QString &name : below) {
        QCOMPARE(place(name).top(), before.value(name).top() + grow.height());
        QCOMPARE(place(name).height(), before.value(name).height());
    }
    // A control that must widen is let pass only when the window did not widen.
    for (const QString &name : widening)
        QVERIFY2(place(name).width() > before.value(name).width() || grow.width() == 0, qPrintable(name));
    // Convert stays in the middle.
    QVERIFY(qAbs(place("convertButton").center().x() - w->centralWidget()->width() / 2) <= 3);
    // The seven main parts are compared pairwise, 21 pairs, and no two may overlap.
    QList<QRect> top;
    for (const QString &name : {"queueView", "queueButtonsBox", "statusBox", "formatBox", "settingsBox", "outputBox",
                                "convertButton"})
        top << place(name);
    for (int i = 0; i < top.size(); ++i)
        for (int j = i + 1; j < top.size(); ++j)
            QVERIFY(!top[i].intersects(top[j]));
}

ZENDREL_TEST_MAIN(TestWindowLayout)
#include "tst_windowlayout.moc"
