#pragma once
// The queue as the user handles it: the list of rows, the button row under
// it, the trim panel that opens over a row, and the list's context menu
// with what can be done with a row's job and output. Adding files is asked
// of the window (signals), which owns the dialogs and the folder walks.
// The queue stays open during a run: rows are added, moved and removed
// while it converts, all but the ones the run is busy with.

#include "engine/running/ConversionSession.h"

#include <QWidget>

#include <functional>

class DesktopLinks;
class JobQueue;
class LanguageTexts;
class QAction;
class QGroupBox;
class QMenu;
class QPushButton;
class QTreeView;
class QueueViewModel;
class TrackDialog;
class TrimPanel;

class QueuePanel : public QWidget
{
    Q_OBJECT
public:
    QueuePanel(ConversionSession *session, DesktopLinks *links, QWidget *parent = nullptr);

    // The actions the File menu shows as well.
    QList<QAction *> queueActions() const;
    // Where a file dropped from inside the program is welcome.
    QWidget *listWidget() const;
    // The first widget and the last of the panel's tab order.
    QList<QWidget *> tabOrder() const;

    int selectedRow() const;
    void selectRow(int row);
    void setPaused(bool paused);
    // The trim panel knows the length of the row it shows once probed.
    void updateKnownLength();
    // What a run would be asked now, to find the rows whose conversion in
    // chunks was interrupted.
    void setRunOptions(std::function<ConversionSession::RunOptions()> options) { m_runOptions = std::move(options); }
    // Looks again for interrupted conversions in chunks: they read so, and
    // the row menu offers to resume them.
    void findInterrupted();

    void retranslate(const LanguageTexts &texts);

signals:
    void addFilesRequested();
    void addFolderRequested();
    // Convert again, or resume an interrupted conversion in chunks.
    void convertAgainRequested(quint64 jobId);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildActions();
    void buildMenu();
    void removeSelected();
    void confirmClearAll();
    void moveSelected(int step);
    void updateRowActions();
    void showJobOutput();
    // The row's choice of tracks, in its own dialog.
    void chooseTracks();
    void placeTrimPanel();
    // Columns wide enough for their titles and texts; the file column takes
    // the rest.
    void fitColumns();

    ConversionSession *m_session;
    JobQueue *m_queue;
    DesktopLinks *m_links;
    QueueViewModel *m_model;
    QTreeView *m_view;
    QGroupBox *m_buttonsBox;
    QPushButton *m_addButton, *m_removeButton, *m_clearAllButton, *m_moveUpButton, *m_moveDownButton;
    TrimPanel *m_trimPanel;
    QAction *m_addFilesAction, *m_addFolderAction, *m_removeAction, *m_clearAllAction;
    QAction *m_moveUpAction, *m_moveDownAction;
    QMenu *m_menu;
    QAction *m_openOutputFolderAction, *m_playOutputAction, *m_showOutputAction;
    QAction *m_convertAgainAction, *m_removeFinishedAction, *m_tracksAction, *m_resumeChunksAction;
    std::function<ConversionSession::RunOptions()> m_runOptions;
    TrackDialog *m_trackDialog = nullptr; // made on first use
    QStringList m_trackTexts;             // in TrackDialog::Text order
    QString m_clearAllQuestion;
};
