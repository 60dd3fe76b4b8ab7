#pragma once
// How files reach the queue: the open dialog, Add Folder, drops on the
// window and files handed over by another start. Folders and long lists
// go in from the background a slice at a time, so the window stays
// responsive; files that arrive while the saved queue is still being read
// back follow it. During a run every file added joins the run.

#include <QObject>
#include <QStringList>

class AddFolderDialog;
class ConversionSession;
class FolderScanner;
class LanguageTexts;
class OpenFilesDialog;
class QDropEvent;
class QWidget;
class Settings;

class QueueIntake : public QObject
{
    Q_OBJECT
public:
    // Dialogs open over the window, in the window's texts; the settings give
    // the open dialog's start folder and its filter.
    QueueIntake(ConversionSession *session, const Settings &settings, const LanguageTexts &texts, QWidget *window);

    FolderScanner *scanner() const { return m_scanner; }
    AddFolderDialog *addFolderDialog(); // made on first use

    // A file as the last row; one whose name cannot be read as text shows
    // as unreadable, with the reason.
    void addFile(const QString &path);
    // The open dialog's choice.
    void chooseFiles();
    void showAddFolderDialog();
    // Walks the folder in the background, adding what matches.
    void addFolder(const QString &folder, bool includeSubfolders, const QString &extension);
    // Files and folders dropped or handed over; a folder adds its media.
    void addPaths(const QStringList &paths);
    // The same for files handed over by another start: they wait for the
    // saved queue when it is still being read back.
    void handOver(const QStringList &paths);

    // Drags from outside bring files; a drag that starts inside the program
    // is only welcome over the list, and its drop changes nothing.
    bool acceptsDrag(const QDropEvent *event, const QWidget *list) const;
    // Adds what a drop brings; false when it brings nothing to add.
    bool drop(const QDropEvent *event);

    void retranslate(const LanguageTexts &texts);
    // For a closing program: no folder walk goes on.
    void cancel();

private:
    ConversionSession *m_session;
    const Settings &m_settings;
    const LanguageTexts &m_texts;
    QWidget *m_window;
    FolderScanner *m_scanner;
    AddFolderDialog *m_addFolderDialog = nullptr;
    OpenFilesDialog *m_openFilesDialog = nullptr;
    QStringList m_afterRestore; // handed over while the saved queue was read
};
