/*
 * The panel over the engine's job queue: a single-selection tree view that shows the queue through
 * QueueViewModel, a button row, a context menu and a trim panel laid over the list. The actions
 * are made first, and the buttons, the menu and the File menu all share those same objects. Row
 * actions are enabled from the selected row's job. They are refreshed when the selection changes,
 * when data changes, when a job starts and just before the menu opens. Interrupted chunked
 * conversions are looked for again when a run or job starts or ends, and after rows are inserted.
 * Adding files only emits signals; removing and clearing go through the session, while moving,
 * trimming and track choices go to the queue.
 */
#include "gui/QueuePanel.h"

#include "engine/queue/JobQueue.h"
#include "engine/running/ConversionSession.h"
#include "engine/running/Runner.h"
#include "gui/ActionBinding.h"
#include "gui/DesktopLinks.h"
#include "gui/LanguageTable.h"
#include "gui/QueueViewModel.h"
#include "gui/TrackDialog.h"
#include "gui/TrimPanel.h"
#include "gui/ZendrelApplication.h"

#include <QAction>
#include <QDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The action is a child of owner, and its object name sets it apart among the panel's children.
// The default shortcut is an empty key sequence, which gives the action no shortcut.
QAction *makeAction(QObject *owner, const char *name, const QString &caption, const QKeySequence &shortcut = {})
{
    auto *a = new QAction(caption, owner);
    a->setObjectName(QLatin1String(name));
    a->setShortcut(shortcut);
    return a;
}

// The button is at least 66 by 25 pixels and is bound to its action through ActionBinding.
QPushButton *makeButton(QWidget *parent, const char *name, QAction *action)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setMinimumSize(66, 25);
    ActionBinding::bindButton(b, action);
    return b;
}

} // namespace

// The queue is taken from the session once and kept for the panel's lifetime.
QueuePanel::QueuePanel(ConversionSession *session, DesktopLinks *links, QWidget *parent)
    : QWidget(parent), m_session(session), m_queue(session->queue()), m_links(links)
{
    setObjectName(QStringLiteral("queuePanel"));
    // This must come before the buttons and the menu, since both take the actions it makes.
    buildActions();

    // The identity proxy maps rows one to one, so a view row number is also the queue row number
    // that selectedRow hands to the queue and the session.
    m_model = new QueueViewModel(m_queue, this);
    m_view = new QTreeView(this);
    m_view->setObjectName(QStringLiteral("queueView"));
    m_view->setModel(m_model);
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setItemsExpandable(false);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setMouseTracking(true); // hot tracking
    m_view->setAllColumnsShowFocus(true);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // A long path gives up its middle; the file name at its end stays.
    m_view->setTextElideMode(Qt::ElideMiddle);
    // Only the file column stretches. The others get fixed widths from fitColumns, and with the
    // horizontal scroll bar off, the file column absorbs every change in width.
    m_view->header()->setStretchLastSection(false);
    m_view->header()->setSectionResizeMode(JobQueue::FileColumn, QHeaderView::Stretch);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setMinimumHeight(60);

    m_buttonsBox = new QGroupBox(this);
    m_buttonsBox->setObjectName(QStringLiteral("queueButtonsBox"));
    m_buttonsBox->setMinimumHeight(38);
    m_addButton = makeButton(m_buttonsBox, "addButton", m_addFilesAction);
    m_removeButton = makeButton(m_buttonsBox, "removeButton", m_removeAction);
    m_clearAllButton = makeButton(m_buttonsBox, "clearAllButton", m_clearAllAction);
    m_moveUpButton = makeButton(m_buttonsBox, "moveUpButton", m_moveUpAction);
    m_moveDownButton = makeButton(m_buttonsBox, "moveDownButton", m_moveDownAction);
    // Add, Remove, a gap, then Clear all sit on the left; the stretch pushes Move up and Move down
    // to the right edge.
    auto *buttons = new QHBoxLayout(m_buttonsBox);
    buttons->setContentsMargins(12, 0, 13, 0);
    buttons->setSpacing(6);
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_removeButton);
    buttons->addSpacing(8);
    buttons->addWidget(m_clearAllButton);
    buttons->addStretch(1);
    buttons->addWidget(m_moveUpButton);
    buttons->addSpacing(2);
    buttons->addWidget(m_moveDownButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_buttonsBox);

    // The trim panel lies over the list and starts hidden.
    m_trimPanel = new TrimPanel(this);
    // A job already converting keeps the trim it started with.
    connect(m_trimPanel, &TrimPanel::stored, this, [this](int row, const QString &start, const QString &duration) {
        // The test is the same one Remove uses, so a trim is stored only for rows that could also
        // be removed.
        if (m_session->canRemove(row))
            m_queue->setTrim(row, start, duration);
    });
    m_trimPanel->attachTo(m_view);
    // Each time the trim panel shows a row, it is given that row's probed length.
    connect(m_trimPanel, &TrimPanel::rowShown, this, &QueuePanel::updateKnownLength);
    // A probe that finishes changes the row's data. If the changed range covers the row the trim
    // panel shows, the length is passed again. For example, a change over rows 2 to 5 with row 3
    // shown refreshes it, while row 7 shown does not.
    connect(m_queue, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &first, const QModelIndex &last) {
        const int shown = m_trimPanel->row();
        if (shown >= first.row() && shown <= last.row())
            updateKnownLength();
    });

    // The menu takes the actions made above. fitColumns needs the model for the header titles, and
    // it runs again whenever the font, style or language changes.
    buildMenu();
    fitColumns();
    // Remove follows the selected row: a row the run is busy with stays.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &QueuePanel::updateRowActions);
    connect(m_queue, &QAbstractItemModel::dataChanged, this, &QueuePanel::updateRowActions);
    connect(m_session->runner(), &Runner::jobStarted, this, &QueuePanel::updateRowActions);
    // A job that ends, or rows added (a queue read back), may leave a
    // conversion in chunks to resume; rows come in slices, looked at once.
    auto *findLater = new QTimer(this);
    findLater->setSingleShot(true);
    connect(findLater, &QTimer::timeout, this, &QueuePanel::findInterrupted);
    connect(m_session->runner(), &Runner::runFinished, this, &QueuePanel::findInterrupted);
    connect(m_session->runner(), &Runner::jobFinished, this, &QueuePanel::findInterrupted);
    connect(m_session->runner(), &Runner::runStarted, this, &QueuePanel::findInterrupted);
    connect(m_queue, &QAbstractItemModel::rowsInserted, findLater, qOverload<>(&QTimer::start));
}

// Each action has a shortcut where one is given: Open for Add, Delete for Remove, and Ctrl+Up or
// Ctrl+Down for the moves, which pass a step of -1 or +1 to moveSelected.
void QueuePanel::buildActions()
{
    m_addFilesAction = makeAction(this, "addFilesAction", QStringLiteral("Add"), QKeySequence::Open);
    m_addFolderAction = makeAction(this, "addFolderAction", QStringLiteral("ActionFileBatchAdd"));
    m_removeAction = makeAction(this, "removeAction", QStringLiteral("Remove"), QKeySequence::Delete);
    m_clearAllAction = makeAction(this, "clearAllAction", QStringLiteral("ClearAll"));
    m_moveUpAction = makeAction(this, "moveUpAction", QStringLiteral("MoveUp"), QKeySequence(Qt::CTRL | Qt::Key_Up));
    m_moveDownAction = makeAction(this, "moveDownAction", QStringLiteral("MoveDown"), QKeySequence(Qt::CTRL | Qt::Key_Down));
    connect(m_addFilesAction, &QAction::triggered, this, &QueuePanel::addFilesRequested);
    connect(m_addFolderAction, &QAction::triggered, this, &QueuePanel::addFolderRequested);
    connect(m_removeAction, &QAction::triggered, this, &QueuePanel::removeSelected);
    connect(m_clearAllAction, &QAction::triggered, this, &QueuePanel::confirmClearAll);
    connect(m_moveUpAction, &QAction::triggered, this, [this] { moveSelected(-1); });
    connect(m_moveDownAction, &QAction::triggered, this, [this] { moveSelected(1); });
}

// Menu order: the four queue actions, the two moves, then the row actions. Each row action works
// on the row selected when it is triggered.
void QueuePanel::buildMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("queueContextMenu"));
    m_menu->addActions({m_addFilesAction, m_addFolderAction, m_removeAction, m_clearAllAction});
    m_menu->addSeparator();
    m_menu->addActions({m_moveUpAction, m_moveDownAction});
    // What can be done with a row's job and its output.
    m_menu->addSeparator();
    // Row actions are made by the menu itself, so the menu owns them.
    auto rowAction = [this](const char *name, const QString &text) {
        QAction *a = m_menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    m_openOutputFolderAction = rowAction("openOutputFolderAction", QStringLiteral("Open output folder"));
    m_playOutputAction = rowAction("playOutputAction", QStringLiteral("Play output"));
    m_showOutputAction = rowAction("showOutputAction", QStringLiteral("Show encoder output"));
    m_convertAgainAction = rowAction("convertAgainAction", QStringLiteral("Convert again"));
    m_removeFinishedAction = rowAction("removeFinishedAction", QStringLiteral("Remove finished rows"));
    m_tracksAction = rowAction("tracksAction", QStringLiteral("Tracks..."));
    m_resumeChunksAction = rowAction("resumeChunksAction", QStringLiteral("Resume"));
    // Resume triggers Convert again, so both emit convertAgainRequested with the selected job's
    // id.
    connect(m_resumeChunksAction, &QAction::triggered, m_convertAgainAction, &QAction::trigger);
    connect(m_tracksAction, &QAction::triggered, this, &QueuePanel::chooseTracks);
    connect(m_openOutputFolderAction, &QAction::triggered, this, [this] {
        const int row = selectedRow();
        if (row >= 0)
            m_links->open(QFileInfo(m_queue->at(row).outputPath).absolutePath());
    });
    connect(m_playOutputAction, &QAction::triggered, this, [this] {
        const int row = selectedRow();
        if (row >= 0)
            m_links->open(m_queue->at(row).outputPath);
    });
    connect(m_showOutputAction, &QAction::triggered, this, &QueuePanel::showJobOutput);
    connect(m_convertAgainAction, &QAction::triggered, this, [this] {
        const int row = selectedRow();
        if (row >= 0)
            emit convertAgainRequested(m_queue->at(row).id);
    });
    connect(m_removeFinishedAction, &QAction::triggered, this, [this] {
        m_queue->removeFinished();
        updateRowActions();
    });
    // Enabled states are worked out again just before the menu opens. This matters for Play, which
    // checks whether the output file exists at that moment.
    connect(m_menu, &QMenu::aboutToShow, this, &QueuePanel::updateRowActions);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { m_menu->popup(m_view->viewport()->mapToGlobal(p)); });
}

// These are the same action objects the buttons and the menu use, so their shortcuts and enabled
// states are shared.
QList<QAction *> QueuePanel::queueActions() const
{
    return {m_addFilesAction, m_addFolderAction, m_removeAction, m_clearAllAction, m_moveUpAction, m_moveDownAction};
}

QWidget *QueuePanel::listWidget() const
{
    return m_view;
}

QList<QWidget *> QueuePanel::tabOrder() const
{
    // The list comes first, then the buttons from left to right as the layout places them.
    return {m_view, m_addButton, m_removeButton, m_clearAllButton, m_moveUpButton, m_moveDownButton};
}

// With single selection there is at most one selected row. When there is none the result is -1,
// and callers either check for it or pass it on.
int QueuePanel::selectedRow() const
{
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// A row outside the queue is ignored. Otherwise the whole row becomes selected and current, which
// fires selectionChanged and so updateRowActions.
void QueuePanel::selectRow(int row)
{
    if (row < 0 || row >= m_queue->count())
        return;
    m_view->selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void QueuePanel::setPaused(bool paused)
{
    m_model->setPaused(paused);
}

// Nothing is passed when the trim panel's row lies outside the queue.
void QueuePanel::updateKnownLength()
{
    const int row = m_trimPanel->row();
    if (row >= 0 && row < m_queue->count())
        m_trimPanel->setKnownLength(m_queue->at(row).media.durationSeconds);
}

// The session decides whether the row can go, including -1 for no selection. When it refuses, the
// selection is left as it was.
void QueuePanel::removeSelected()
{
    const int row = selectedRow();
    if (!m_session->removeRow(row))
        return;
    // The view would select the next row; a second Remove must not delete it.
    m_view->clearSelection();
}

// The box is modal over the window. Ok is the default, so Enter confirms and Escape cancels, and
// only Ok clears the queue through the session.
void QueuePanel::confirmClearAll()
{
    QMessageBox box(QMessageBox::NoIcon, ZendrelApplication::title(), m_clearAllQuestion,
                    QMessageBox::Ok | QMessageBox::Cancel, window());
    box.setObjectName(QStringLiteral("clearAllQuestionBox"));
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    if (box.exec() == QMessageBox::Ok)
        m_session->clearQueue();
}

// When the move succeeds the entry is reselected at its new place; for example, row 3 moved up
// selects row 2. When the queue refuses the move, the selection is left as it was.
void QueuePanel::moveSelected(int step)
{
    const int row = selectedRow();
    // The selection follows the moved entry.
    if (step < 0 ? m_queue->moveUp(row) : m_queue->moveDown(row))
        selectRow(row + step);
}

// Open folder needs only an output path. Play also needs the job Done and the file present on disk
// now. Convert again is for Failed or Stopped jobs. Tracks needs a probed job with tracks that is
// not Running, and Resume needs the job to be marked interrupted by the model. With no selection,
// Remove stays enabled.
void QueuePanel::updateRowActions()
{
    const int row = selectedRow();
    const Job *job = row >= 0 ? &m_queue->at(row) : nullptr;
    const bool written = job && !job->outputPath.isEmpty() && job->state == JobState::Done &&
                         QFileInfo::exists(job->outputPath);
    m_openOutputFolderAction->setEnabled(job && !job->outputPath.isEmpty());
    m_playOutputAction->setEnabled(written);
    m_showOutputAction->setEnabled(job && !job->output.isEmpty());
    m_removeAction->setEnabled(row < 0 || m_session->canRemove(row));
    m_convertAgainAction->setEnabled(job && (job->state == JobState::Failed || job->state == JobState::Stopped));
    m_removeFinishedAction->setEnabled(true);
    m_tracksAction->setEnabled(job && job->probed && !job->media.tracks.isEmpty() && job->state != JobState::Running);
    m_resumeChunksAction->setEnabled(job && m_model->isInterrupted(job->id));
}

// With no options provider, default run options are used. When splitting is off, the loop does not
// run and the empty map clears every marker. For example, job 7 reported with 3 of 8 chunks done
// reads "Interrupted, 3 of 8 parts done" with the default template.
void QueuePanel::findInterrupted()
{
    QHash<quint64, ChunksDone> rows;
    const ConversionSession::RunOptions options = m_runOptions ? m_runOptions() : ConversionSession::RunOptions();
    for (int row = 0; options.splitting.enabled && row < m_queue->count(); ++row) {
        const Job &job = m_queue->at(row);
        // Done, running and unreadable jobs are never marked as interrupted.
        if (job.state == JobState::Done || job.state == JobState::Running || job.state == JobState::Unreadable)
            continue;
        if (const auto done = m_session->interruptedChunks(job.id, options))
            rows.insert(job.id, *done);
    }
    m_model->setInterrupted(rows);
    updateRowActions();
}

// The dialog is made once, as a child of the window, with its accepted handler connected once. The
// job id is stored as a property so the handler can find the row by id. The texts are set again on
// each opening.
void QueuePanel::chooseTracks()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    if (!m_trackDialog) {
        m_trackDialog = new TrackDialog(window());
        connect(m_trackDialog, &QDialog::accepted, this, [this] {
            // The row may have moved while the dialog was open.
            const int at = m_queue->rowOf(m_trackDialog->property("jobId").toULongLong());
            if (at >= 0)
                m_queue->setTracks(at, m_trackDialog->audioChoice(), m_trackDialog->subtitleChoice());
        });
    }
    m_trackDialog->setTexts(m_trackTexts);
    const Job &job = m_queue->at(row);
    m_trackDialog->setProperty("jobId", job.id);
    m_trackDialog->setTracks(job.media.tracks, job.audioTracks, job.subtitleTracks);
    // open() shows the dialog window-modal and returns at once; the choice is applied only on
    // acceptance.
    m_trackDialog->open();
}

// Each call makes a new dialog, deleted when closed and titled with the input file's name. The
// text is read-only, unwrapped, and has CRLF line ends turned into LF.
void QueuePanel::showJobOutput()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    const Job &job = m_queue->at(row);
    auto *dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("jobOutputDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QFileInfo(job.inputPath).fileName());
    auto *text = new QPlainTextEdit(dialog);
    text->setObjectName(QStringLiteral("jobOutputText"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setPlainText(QString(job.output).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(text);
    dialog->resize(640, 400);
    dialog->show();
}

// The panel is at least 65 pixels high. While visible it keeps its current y; while hidden it is
// placed 62 pixels below the list's top. For example, a list at x 0 and 500 wide gives the panel x
// 5 and width 490.
void QueuePanel::placeTrimPanel()
{
    // As wide as the list, less a margin either side; its height its own.
    const QRect list = m_view->geometry();
    const int height = qMax(65, m_trimPanel->sizeHint().height());
    m_trimPanel->setGeometry(list.x() + 5, m_trimPanel->isVisible() ? m_trimPanel->y() : list.y() + 62,
                             list.width() - 10, height);
}

void QueuePanel::fitColumns()
{
    const QFontMetrics metrics(m_view->font());
    QFont italic = m_view->font();
    italic.setItalic(true);
    const QFontMetrics italicMetrics(italic);
    // The padding is twice the style's focus-frame margin plus 14 pixels, added to every fixed
    // column.
    const int padding = 2 * m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 14;
    auto widest = [&metrics](const QStringList &texts) {
        int w = 0;
        for (const QString &t : texts)
            w = qMax(w, metrics.horizontalAdvance(t));
        return w;
    };
    auto title = [this](int column) { return m_model->headerData(column, Qt::Horizontal).toString(); };
    const QString clock = QStringLiteral("00:00:00");
    // Start time fits the wider of its title and a clock text like 00:00:00. Duration also fits
    // the italic text used for a file's own length.
    m_view->setColumnWidth(JobQueue::StartTimeColumn, widest({title(JobQueue::StartTimeColumn), clock}) + padding);
    m_view->setColumnWidth(JobQueue::DurationColumn,
                           qMax(widest({title(JobQueue::DurationColumn), clock}),
                                italicMetrics.horizontalAdvance(m_model->lengthShown(clock))) + padding);
    // The status column fits the paused word and the queue's text for every state from the first
    // up to Unreadable, each measured for a job at 100 percent, along with the column title.
    QStringList states{m_model->pausedText()};
    for (int s = 0; s <= int(JobState::Unreadable); ++s) {
        Job job;
        job.state = JobState(s);
        job.progress.percent = 100;
        states << m_queue->stateText(job);
    }
    m_view->setColumnWidth(JobQueue::StatusColumn, widest(states + QStringList{title(JobQueue::StatusColumn)}) + padding);
}

// The base handling runs first, so the trim panel is placed against the list's new geometry.
void QueuePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTrimPanel();
}

// The base class handles the event first. A font or style change measures the columns again, and a
// layout request places the trim panel again after the list's geometry may have moved.
bool QueuePanel::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitColumns();
    else if (event->type() == QEvent::LayoutRequest)
        placeTrimPanel();
    return handled;
}

void QueuePanel::retranslate(const LanguageTexts &texts)
{
    texts.applyMain(m_addFilesAction, QStringLiteral("ActionFileAdd"));
    texts.applyMain(m_addFolderAction, QStringLiteral("ActionFileBatchAdd"));
    texts.applyMain(m_removeAction, QStringLiteral("ActionFileDelete"));
    texts.applyMain(m_clearAllAction, QStringLiteral("ActionFileClearAll"));
    texts.applyMain(m_moveUpAction, QStringLiteral("ActionFileMoveUp"));
    texts.applyMain(m_moveDownAction, QStringLiteral("ActionFileMoveDown"));
    texts.applyMain(m_openOutputFolderAction, QStringLiteral("N_OpenOutputFolder"));
    texts.applyMain(m_playOutputAction, QStringLiteral("N_PlayOutput"));
    texts.applyMain(m_showOutputAction, QStringLiteral("N_ShowOutput"));
    texts.applyMain(m_convertAgainAction, QStringLiteral("N_ConvertAgain"));
    texts.applyMain(m_removeFinishedAction, QStringLiteral("N_RemoveFinished"));
    texts.applyMain(m_tracksAction, QStringLiteral("N_Tracks"));
    texts.applyMain(m_resumeChunksAction, QStringLiteral("N_ResumeChunks"));
    texts.holdMain(m_clearAllQuestion, QStringLiteral("msgClearAll"));
    // The keys follow TrackDialog's text order, and there must be TextCount of them for the loop
    // below.
    static const char *const trackKeys[TrackDialog::TextCount] = {
        "TracksCaption", "TracksAudio", "TracksSubtitles", "TracksBurn",
        "TracksNoBurn",  "TracksMono",  "TracksStereo",    "TracksChannels"};
    m_trackTexts.resize(TrackDialog::TextCount);
    for (int t = 0; t < TrackDialog::TextCount; ++t)
        texts.holdMain(m_trackTexts[t], QLatin1String(trackKeys[t]));
    if (m_trackDialog)
        m_trackDialog->setTexts(m_trackTexts);
    // The model's retranslate sets the column titles and state words on the queue, and fitColumns
    // comes last so it measures the new texts.
    m_model->retranslate(texts);
    m_trimPanel->retranslate(texts);
    fitColumns();
}
