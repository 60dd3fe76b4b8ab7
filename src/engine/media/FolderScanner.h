#pragma once
// Walks a folder (and, when asked, its sub-folders) for entries whose names
// match a wildcard pattern, a slice at a time from the event loop, so that
// a window stays responsive and shows the files as they come.

#include <QObject>
#include <QRegularExpression>
#include <QStringList>

#include <memory>
#include <vector>

class QDirIterator;

class FolderScanner : public QObject
{
    Q_OBJECT
public:
    explicit FolderScanner(QObject *parent = nullptr);
    ~FolderScanner() override;

    // Windows-style wildcard match of a folder entry name, without regard to
    // case: "*" any run, "?" one character (none at the very end), and a final
    // ".*" also matches a name without a dot, so "*.*" matches every name.
    static QRegularExpression wildcard(const QString &pattern);

    // Starts a walk; a walk still going is dropped. Entries are reported in
    // the file system's order, a sub-folder's entries where it is met.
    // Sub-folders are entered only when recursive (links and hidden
    // folders never); otherwise a matching folder is reported like a file.
    void start(const QString &folder, bool recursive, const QString &pattern);
    // Walks this folder too, after what the walk has still to do.
    void add(const QString &folder, bool recursive, const QString &pattern);
    // Goes through these paths too, after what the walk has still to do, a
    // slice at a time: files are reported in their order, then the media
    // files of the folders among them (sub-folders included), folder by
    // folder. For lists too long to take in at once.
    void addPaths(const QStringList &paths);
    void cancel();
    bool isRunning() const { return !m_frames.empty(); }

    // Walks to the end at once and returns what it found (for callers with
    // no event loop to spare); entries Qt cannot name go to undecodable.
    static QStringList scan(const QString &folder, bool recursive, const QString &pattern,
                            QStringList *undecodable = nullptr);

    // At most this many entries are looked at in one turn of the event loop.
    static constexpr int EntriesPerSlice = 256;

signals:
    void found(const QStringList &paths);
    // Files that match the pattern whose names on disk (or their folders'
    // names) are not valid UTF-8: Qt cannot name them, so they cannot be
    // converted, and its own listing passes over them. The paths show the
    // names with replacement characters.
    void undecodableFound(const QStringList &paths);
    void finished();

private:
    void step();
    // Takes up to `budget` entries; returns them, and adds those Qt cannot
    // name to undecodable.
    QStringList take(int budget, QStringList &undecodable);

    struct Frame;
    void schedule();

    std::vector<std::unique_ptr<Frame>> m_frames; // the last is walked first
    bool m_scheduled = false;
};
