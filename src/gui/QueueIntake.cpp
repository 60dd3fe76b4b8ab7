/*
 * Takes files and folders into the job queue from the Open Files dialog, the Add Folder dialog,
 * drops, and paths handed over from elsewhere. Single files go through addFile, which also marks
 * names the decoder cannot take as unreadable. Folders and long lists go to a FolderScanner: its
 * found files reach the queue directly, and its undecodable finds come back to addFile. While a
 * saved queue is being restored, handed-over paths are held and added once the store reports it is
 * restored.
 */
#include "gui/QueueIntake.h"

#include "engine/media/FolderScanner.h"
#include "engine/media/MediaFiles.h"
#include "engine/queue/JobQueue.h"
#include "engine/queue/QueueStore.h"
#include "engine/running/ConversionSession.h"
#include "gui/AddFolderDialog.h"
#include "gui/LanguageTable.h"
#include "gui/OpenFilesDialog.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

// Only local-file URLs are kept, and each becomes a path with native separators.
QStringList localPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        QString path = url.toLocalFile();
        // A folder's URL may end in a separator; its path as a name does not.
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        if (!path.isEmpty())
            paths << QDir::toNativeSeparators(path);
    }
    return paths;
}

} // namespace

QueueIntake::QueueIntake(ConversionSession *session, const Settings &settings, const LanguageTexts &texts,
                         QWidget *window)
    : QObject(window), m_session(session), m_settings(settings), m_texts(texts), m_window(window)
{
    m_scanner = new FolderScanner(this);
    connect(m_scanner, &FolderScanner::found, m_session->queue(), &JobQueue::addFiles);
    connect(m_scanner, &FolderScanner::undecodableFound, this, [this](const QStringList &paths) {
        for (const QString &path : paths)
            addFile(path);
    });
    // A long saved queue comes back while the window is already in use.
    if (QueueStore *store = m_session->store())
        connect(store, &QueueStore::restored, this, [this] { addPaths(std::exchange(m_afterRestore, {})); });
}

AddFolderDialog *QueueIntake::addFolderDialog()
{
    if (!m_addFolderDialog) {
        m_addFolderDialog = new AddFolderDialog(m_window);
        m_addFolderDialog->retranslate(m_texts);
        connect(m_addFolderDialog, &AddFolderDialog::folderChosen, this, &QueueIntake::addFolder);
    }
    return m_addFolderDialog;
}

void QueueIntake::addFile(const QString &path)
{
    JobQueue *queue = m_session->queue();
    // Stops when the queue did not take the path or its name can be decoded.
    if (!queue->addFile(path) || !MediaFiles::isUndecodableName(path))
        return;
    // Shown as unreadable, with the reason, never dropped unsaid.
    MediaInfo unopened;
    unopened.error = MediaFiles::undecodableNameReason();
    queue->setMedia(path, unopened);
}

void QueueIntake::chooseFiles()
{
    if (!m_openFilesDialog)
        m_openFilesDialog = new OpenFilesDialog(m_settings, m_window);
    // Retranslated at every opening, since retranslate here reaches only the Add Folder dialog.
    m_openFilesDialog->retranslate(m_texts);
    for (const QString &file : m_openFilesDialog->chooseFiles())
        addFile(file);
}

void QueueIntake::showAddFolderDialog()
{
    AddFolderDialog *dialog = addFolderDialog();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void QueueIntake::addFolder(const QString &folder, bool includeSubfolders, const QString &extension)
{
    // An extension of "mp4" gives "*.mp4"; an empty one gives "*.*".
    const QString pattern = QStringLiteral("*.") + (extension.isEmpty() ? QStringLiteral("*") : extension);
    m_scanner->start(folder, includeSubfolders, pattern);
}

void QueueIntake::addPaths(const QStringList &paths)
{
    // A long list (one message from another start may hold any number)
    // goes in a slice at a time, so the window stays responsive.
    if (paths.size() > FolderScanner::EntriesPerSlice) {
        m_scanner->addPaths(paths);
        return;
    }
    for (const QString &path : paths) {
        // A dropped folder adds its media files, as Add Folder does.
        if (QFileInfo(path).isDir())
            m_scanner->add(path, true, QStringLiteral("*.*"));
        else
            addFile(path);
    }
}

void QueueIntake::handOver(const QStringList &paths)
{
    // Paths are held only while the store reports a restore; its restored signal then adds them.
    if (m_session->store() && m_session->store()->isRestoring())
        m_afterRestore += paths;
    else
        addPaths(paths);
}

bool QueueIntake::acceptsDrag(const QDropEvent *event, const QWidget *list) const
{
    // A drag from inside the program is accepted only over the list; its position is taken as a
    // window position and mapped into the list.
    if (event->source())
        return list->rect().contains(list->mapFrom(m_window, event->position().toPoint()));
    return !localPaths(event->mimeData()).isEmpty();
}

bool QueueIntake::drop(const QDropEvent *event)
{
    // Drops from inside the program add nothing and report false.
    const QStringList paths = event->source() ? QStringList() : localPaths(event->mimeData());
    if (paths.isEmpty())
        return false;
    addPaths(paths);
    return true;
}

void QueueIntake::retranslate(const LanguageTexts &texts)
{
    if (m_addFolderDialog)
        m_addFolderDialog->retranslate(texts);
}

void QueueIntake::cancel()
{
    m_scanner->cancel();
}
