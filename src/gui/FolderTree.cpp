/*
 * Shows a QFileSystemModel, filtered to folders, through a proxy with a single top row: either the
 * computer above the file system's top level or one real folder, with the source's sub-tree below
 * it. FolderTree builds the icon provider, the file-system model and the proxy, sets up the view,
 * and maps between place names and tree indexes. The proxy passes on the source's insert, remove,
 * reset, data and layout signals, turning source parents into proxy parents and dropping changes
 * outside the shown sub-tree. Each begin handler pushes what it began onto m_pending, and the
 * matching end handler pops it.
 */
#include "gui/FolderTree.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFileSystemModel>
#include <QTreeView>

// ---- FolderTreeModel -------------------------------------------------------
//
// Proxy indexes below the top node carry the source's row, column 0 and
// internal pointer, so mapping is direct; the top node carries a tag of its
// own. Only column 0 (the folder name) is shown.

FolderTreeModel::FolderTreeModel(QFileSystemModel *source, const QString &topFolder, QObject *parent)
    : QAbstractProxyModel(parent), m_source(source), m_computer(topFolder.isEmpty())
{
    QAbstractProxyModel::setSourceModel(source);
    // For a folder top, index(topFolder) is invalid when the folder cannot be found; hasTop() is
    // then false and the tree stays empty.
    if (!m_computer)
        m_top = source->index(topFolder);
    connectSource();
}

QModelIndex FolderTreeModel::topIndex() const
{
    // The top node is row 0 and carries m_tag's address as its pointer, which isTop checks.
    return hasTop() ? createIndex(0, 0, tag()) : QModelIndex();
}

bool FolderTreeModel::isTop(const QModelIndex &index) const
{
    // The model check keeps an index from another model with the same pointer from counting as the
    // top.
    return index.isValid() && index.model() == this && index.internalPointer() == tag();
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only column 0 exists; at the proxy root only row 0, the top node, exists.
    if (row < 0 || column != 0)
        return {};
    if (!parent.isValid())
        return row == 0 ? topIndex() : QModelIndex();
    const QModelIndex source = m_source->index(row, 0, mapToSource(parent));
    // Children keep the source's row and pointer, so mapToSource can rebuild the source index from
    // them directly.
    return source.isValid() ? createIndex(source.row(), 0, source.internalPointer()) : QModelIndex();
}

QModelIndex FolderTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || isTop(child))
        return {};
    const QModelIndex sourceParent = mapToSource(child).parent();
    QModelIndex proxyParent;
    // shownParent turns the top folder, or for the computer the source's invalid root, into the
    // top index.
    shownParent(sourceParent, proxyParent);
    return proxyParent;
}

QModelIndex FolderTreeModel::sibling(int row, int column, const QModelIndex &idx) const
{
    return index(row, column, parent(idx));
}

int FolderTreeModel::rowCount(const QModelIndex &parent) const
{
    // One root row, the top node, or none when the top folder was not found.
    if (!parent.isValid())
        return hasTop() ? 1 : 0;
    if (parent.column() != 0)
        return 0;
    // For the computer, mapToSource gives the invalid source root, so its rows are the source's
    // top-level entries.
    return m_source->rowCount(mapToSource(parent));
}

int FolderTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool FolderTreeModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return hasTop();
    return m_source->hasChildren(mapToSource(parent));
}

bool FolderTreeModel::canFetchMore(const QModelIndex &parent) const
{
    // Fetching is passed to the source, so a folder is listed only when it is opened; the proxy
    // root has nothing to fetch.
    return parent.isValid() && m_source->canFetchMore(mapToSource(parent));
}

void FolderTreeModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid())
        m_source->fetchMore(mapToSource(parent));
}

QVariant FolderTreeModel::data(const QModelIndex &index, int role) const
{
    // The computer has no source index, so its name and icon come from myComputer; it has no other
    // roles.
    if (m_computer && isTop(index))
        return (role == Qt::DisplayRole || role == Qt::DecorationRole) ? m_source->myComputer(role) : QVariant();
    return QAbstractProxyModel::data(index, role);
}

QVariant FolderTreeModel::headerData(int, Qt::Orientation, int) const
{
    return {};
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex &index) const
{
    if (isTop(index))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the enabled and selectable flags pass through; the source's other flags, such as
    // editing or dragging, are dropped.
    return index.isValid() ? m_source->flags(mapToSource(index)) & (Qt::ItemIsEnabled | Qt::ItemIsSelectable)
                           : Qt::NoItemFlags;
}

QModelIndex FolderTreeModel::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid())
        return {};
    // The top folder maps to its stored persistent index; the computer maps to the source's
    // invalid root.
    if (isTop(proxyIndex))
        return m_computer ? QModelIndex() : QModelIndex(m_top);
    return createSourceIndex(proxyIndex.row(), proxyIndex.column(), proxyIndex.internalPointer());
}

QModelIndex FolderTreeModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.column() != 0)
        return {};
    if (!m_computer && sourceIndex == m_top)
        return topIndex();
    QModelIndex proxyParent;
    // A source node whose parent is not shown, such as one outside the top folder, has no proxy
    // index.
    if (!shownParent(sourceIndex.parent(), proxyParent))
        return {};
    return createIndex(sourceIndex.row(), 0, sourceIndex.internalPointer());
}

bool FolderTreeModel::shownParent(const QModelIndex &sourceParent, QModelIndex &proxyParent) const
{
    proxyParent = QModelIndex();
    if (!hasTop())
        return false;
    // The source parent that the top node stands for: the invalid root for the computer, m_top for
    // a folder.
    if (m_computer ? !sourceParent.isValid() : sourceParent == m_top) {
        proxyParent = topIndex();
        return true;
    }
    if (!sourceParent.isValid())
        return false;
    if (!m_computer) {
        // Shown only when it lies below the top folder.
        QModelIndex up = sourceParent.parent();
        // Walks up until it reaches m_top or the source root; reaching the root means the parent
        // lies outside. E.g. with top /data, the parent /data/music reaches m_top and is shown,
        // while /etc reaches the root and is not.
        while (up.isValid() && up != m_top)
            up = up.parent();
        if (!up.isValid())
            return false;
    }
    proxyParent = createIndex(sourceParent.row(), 0, sourceParent.internalPointer());
    return true;
}

bool FolderTreeModel::topAmong(const QModelIndex &sourceParent, int first, int last) const
{
    // True only for a folder top whose row lies among the rows being removed under its own source
    // parent.
    return !m_computer && m_top.isValid() && m_top.parent() == sourceParent && m_top.row() >= first &&
           m_top.row() <= last;
}

void FolderTreeModel::connectSource()
{
    QAbstractItemModel *s = m_source;
    connect(s, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex &p, int first, int last) {
        QModelIndex pp;
        // Nothing is pushed too when the parent is hidden, so the end handler that follows pops
        // this entry rather than an older one.
        if (shownParent(p, pp)) {
            beginInsertRows(pp, first, last);
            m_pending.append(Rows);
        } else {
            m_pending.append(Nothing);
        }
    });
    connect(s, &QAbstractItemModel::rowsInserted, this, [this] {
        // takeLast pairs this end with the latest begin entry; an empty stack or an ignored change
        // ends nothing.
        if (!m_pending.isEmpty() && m_pending.takeLast() == Rows)
            endInsertRows();
    });
    connect(s, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &p, int first, int last) {
        QModelIndex pp;
        if (topAmong(p, first, last)) {
            // The top folder itself goes away: the tree becomes empty.
            beginResetModel();
            m_pending.append(Reset);
        } else if (shownParent(p, pp)) {
            beginRemoveRows(pp, first, last);
            m_pending.append(Rows);
        } else {
            m_pending.append(Nothing);
        }
    });
    connect(s, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (m_pending.isEmpty())
            return;
        const Pending p = m_pending.takeLast();
        if (p == Rows)
            endRemoveRows();
        else if (p == Reset)
            endResetModel();
    });
    // Moves are rare in a file-system model; start afresh.
    connect(s, &QAbstractItemModel::rowsAboutToBeMoved, this, [this] { beginResetModel(); });
    connect(s, &QAbstractItemModel::rowsMoved, this, [this] { endResetModel(); });
    connect(s, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(s, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    connect(s, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                // A change that starts past column 0 touches no shown column and is dropped.
                if (topLeft.column() != 0)
                    return;
                const QModelIndex first = mapFromSource(topLeft);
                // bottomRight may lie in a later column; its column 0 sibling is the last shown
                // cell of the range.
                const QModelIndex last = mapFromSource(bottomRight.sibling(bottomRight.row(), 0));
                // Both ends must be shown; a range outside the top folder's sub-tree is not passed
                // on.
                if (first.isValid() && last.isValid())
                    emit dataChanged(first, last, roles);
            });
    connect(s, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] {
        emit layoutAboutToBeChanged();
        // Each persistent proxy index is saved with its source index, as a persistent index the
        // source moves during the reorder, so layoutChanged can map each proxy index anew.
        m_layoutProxy = persistentIndexList();
        m_layoutSource.clear();
        for (const QModelIndex &p : std::as_const(m_layoutProxy))
            m_layoutSource.append(QPersistentModelIndex(mapToSource(p)));
    });
    connect(s, &QAbstractItemModel::layoutChanged, this, [this] {
        for (qsizetype i = 0; i < m_layoutProxy.size(); ++i) {
            const QModelIndex &old = m_layoutProxy.at(i);
            // The top node keeps its index; the others move to where their source index now maps,
            // or become invalid when it is no longer shown.
            changePersistentIndex(old, isTop(old) ? topIndex() : mapFromSource(m_layoutSource.at(i)));
        }
        m_layoutProxy.clear();
        m_layoutSource.clear();
        emit layoutChanged();
    });
}

// ---- FolderTree --------------------------------------------------------

namespace {
// Icons and type names by kind only. The stock provider asks the MIME
// database, which reads the start of files, and blocks for ever on a named
// pipe that has a writer but no data.
class FolderIconProvider : public QAbstractFileIconProvider
{
public:
    using QAbstractFileIconProvider::icon;
    QIcon icon(const QFileInfo &info) const override
    {
        // Roots such as "/" or a drive get the drive icon.
        if (info.isRoot())
            return icon(Drive);
        return icon(info.isDir() ? Folder : File);
    }
    QString type(const QFileInfo &info) const override
    {
        return info.isDir() ? QStringLiteral("Folder") : QStringLiteral("File");
    }
};
} // namespace

QString FolderTree::computerName()
{
    return QStringLiteral("::{computer}");
}

FolderTree::FolderTree(QTreeView *view, const QString &topFolder) : QObject(view), m_view(view)
{
    // Created before the model that uses it; the destructor deletes it after that model.
    m_icons = new FolderIconProvider;
    m_fs = new QFileSystemModel(this);
    m_fs->setObjectName(QStringLiteral("shellFileSystem"));
    m_fs->setIconProvider(m_icons);
    m_fs->setReadOnly(true);
    // Folders made or removed while a dialog is open show at once.
    m_fs->setOption(QFileSystemModel::DontWatchForChanges, false);
    // Folders and drives only, without . and ..; files never enter the tree.
    m_fs->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    m_fs->setRootPath(topFolder);
    m_model = new FolderTreeModel(m_fs, topFolder, this);

    view->setModel(m_model);
    view->setHeaderHidden(true);
    // The root level gets no expand arrow; the top node is opened here instead.
    view->setRootIsDecorated(false);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setUniformRowHeights(true);
    view->setAnimated(false);
    const QModelIndex top = m_model->topIndex();
    view->expand(top);
    // The top node is opened one level and made current, so selectedPlace() has an answer before
    // the user clicks.
    view->setCurrentIndex(top);
}

FolderTree::~FolderTree()
{
    // The icon provider must outlive the models that use it.
    delete m_model;
    delete m_fs;
    delete m_icons;
}

FolderTree *FolderTree::showComputer(QTreeView *view)
{
    // An empty top folder makes the computer the top node.
    return new FolderTree(view, QString());
}

FolderTree *FolderTree::showFolder(QTreeView *view, const QString &folder)
{
    // Cleaned and with forward slashes, as the source model takes its paths; e.g. "C:\Data\"
    // becomes "C:/Data".
    return new FolderTree(view, QDir::cleanPath(QDir::fromNativeSeparators(folder)));
}

QString FolderTree::placeName(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    // The computer has no path, so its place name is returned.
    if (m_model->topIsComputer() && m_model->isTop(index))
        return computerName();
    // Other nodes give the source's path, with the platform's separators.
    return QDir::toNativeSeparators(m_fs->filePath(m_model->mapToSource(index)));
}

QString FolderTree::selectedPlace() const
{
    return placeName(m_view->currentIndex());
}

QModelIndex FolderTree::indexOf(const QString &folder) const
{
    // Empty text, text starting with ':' (the computer's name among others) and relative paths
    // find nothing.
    if (folder.isEmpty() || folder.startsWith(QLatin1Char(':')) || !QDir::isAbsolutePath(folder))
        return {};
    const QModelIndex source = m_fs->index(QDir::cleanPath(QDir::fromNativeSeparators(folder)));
    // A folder outside the top folder's sub-tree maps to an invalid index, so selectFolder refuses
    // it.
    return source.isValid() ? m_model->mapFromSource(source) : QModelIndex();
}

bool FolderTree::selectFolder(const QString &folder)
{
    const QModelIndex index = indexOf(folder);
    if (!index.isValid())
        return false;
    // Every parent is opened, from the nearest up to the top, so the row is visible when it is
    // selected and scrolled to.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        m_view->expand(up);
    m_view->setCurrentIndex(index);
    m_view->scrollTo(index);
    return true;
}
