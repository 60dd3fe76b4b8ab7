/*
 * Builds and runs the file dialog that picks media files for the queue. A fixed table of file
 * kinds yields one type entry each, framed by an all-media entry first and an all-files entry
 * last. typeTexts, typeLabels and typeFilters all walk the table in that same order, so labels and
 * filters pair by index. chooseFiles restores the last chosen type and folder, runs the dialog
 * modally, then records the chosen type row and the first file's folder, which rememberFolder also
 * writes to the config file for the next start.
 */
#include "gui/OpenFilesDialog.h"

#include "gui/LanguageTable.h"

#include "engine/program/Errors.h"
#include "engine/program/IniFile.h"
#include "engine/media/MediaFiles.h"
#include "engine/program/Settings.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

namespace {

// Section and key in the config file that hold the folder of the last accepted choice.
const QString StateSection = QStringLiteral("state");
const QString LastFolderKey = QStringLiteral("lastAddFolder");

// A type entry: the label the list shows and the patterns it matches.
struct KindOfFile
{
    const char *label;
    const char *patterns; // ';' between patterns
};

// One entry per kind of file, by name.
constexpr KindOfFile KindsOfFile[] = {
    {"3GPP Files (*.3gp)", "*.3gp"},
    {"3GPP2 Files (*.3g2)", "*.3g2"},
    {"AAC Files (*.aac)", "*.aac"},
    {"AC-3 Audio Files (*.ac3)", "*.ac3"},
    {"AIFF Audio Files (*.aiff)", "*.aiff"},
    {"AVCHD Video (*.mts;*.m2ts)", "*.mts;*.m2ts"},
    {"AVI Files (*.avi)", "*.avi"},
    {"CD Audio Tracks (*.cda)", "*.cda"},
    {"CUE Sheets (*.cue)", "*.cue"},
    {"DV Video Files (*.dv;*.dif)", "*.dv;*.dif"},
    {"DVD and VCD Files (*.vob;*.dat)", "*.vob;*.dat"},
    {"FLAC Audio Files (*.flac)", "*.flac"},
    {"Flash Video Files (*.flv)", "*.flv"},
    {"H.261 Video Files (*.h261)", "*.h261"},
    {"H.264 Video Files (*.h264)", "*.h264"},
    {"Macromedia Flash Files (*.swf)", "*.swf"},
    {"Matroska Video Files (*.mkv)", "*.mkv"},
    {"Monkey's Audio Files (*.ape)", "*.ape"},
    {"MP2 Files (*.mp2)", "*.mp2"},
    {"MP3 Files (*.mp3)", "*.mp3"},
    {"MPEG Files (*.mpg;*.mpeg;*.mpa)", "*.mpg;*.mpeg;*.mpa"},
    {"MPEG Transport Streams (*.ts)", "*.ts"},
    {"MPEG-4 Audio Files (*.m4a)", "*.m4a"},
    {"MPEG-4 Files (*.mp4)", "*.mp4"},
    {"MPEG-4 Video Files (*.m4v)", "*.m4v"},
    {"NUT Files (*.nut)", "*.nut"},
    {"Ogg Files (*.ogg;*.oga)", "*.ogg;*.oga"},
    {"Opus Audio Files (*.opus)", "*.opus"},
    {"QuickTime Files (*.mov;*.qt)", "*.mov;*.qt"},
    {"Raw Video Files (*.yuv)", "*.yuv"},
    {"RealMedia Files (*.rm;*.ra;*.ram;*.rmvb)", "*.rm;*.ra;*.ram;*.rmvb"},
    {"Sun Au Audio Files (*.au)", "*.au"},
    {"WAV Audio Files (*.wav)", "*.wav"},
    {"WebM Video Files (*.webm)", "*.webm"},
    {"Windows Media Files (*.wma;*.wmv;*.asf)", "*.wma;*.wmv;*.asf"},
};

const QString MediaLabel = QStringLiteral("Media files");
const QString AllFilesLabel = QStringLiteral("All files (*)");

// The language key of an entry's label: named for its first extension.
QString keyOf(const KindOfFile &type)
{
    // Takes the first pattern and drops its leading "*.": "*.mts;*.m2ts" gives "*.mts", then
    // "mts", so the key is "FileType_mts".
    return QStringLiteral("FileType_") + QString::fromLatin1(type.patterns).section(QLatin1Char(';'), 0, 0).mid(2);
}

// Every pattern the queue takes, then those of the entries, each once.
QStringList mediaPatterns()
{
    // Empty parts are skipped, so a leading, trailing or doubled ';' adds no empty pattern.
    // removeDuplicates keeps the first copy, so the supported extensions keep their order and
    // table patterns already among them are not repeated.
    QStringList patterns = MediaFiles::supportedExtensions().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const KindOfFile &type : KindsOfFile)
        patterns += QString::fromLatin1(type.patterns).split(QLatin1Char(';'));
    patterns.removeDuplicates();
    return patterns;
}

QString nameFilter(const QString &label, const QStringList &patterns)
{
    // The label, then the patterns in parentheses separated by spaces: "MP3 Files (*.mp3)" with
    // ["*.mp3"] gives "MP3 Files (*.mp3) (*.mp3)". With the details hidden, the list shows only
    // the part before the final group, which is the label itself.
    return label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// The nearest folder that exists, walking up from folder; empty for none.
QString existingFolder(const QString &folder)
{
    // Only absolute paths are walked; empty or relative input gives empty, so startFolder falls
    // back to the home folder.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return {};
    QString path = QDir::cleanPath(folder);
    // Each step goes to the parent: "/data/videos/gone" becomes "/data/videos" when that is a
    // folder. At the top the parent equals the path itself, so a root that is not a folder ends
    // the walk with empty instead of looping.
    while (!QFileInfo(path).isDir()) {
        const QString up = QFileInfo(path).path();
        if (up == path)
            return {};
        path = up;
    }
    return path;
}

} // namespace

OpenFilesDialog::OpenFilesDialog(const Settings &settings, QWidget *parent)
    : QFileDialog(parent), m_configFile(settings.configFile())
{
    setObjectName(QStringLiteral("openFilesDialog"));
    // The widget-based dialog is needed because chooseFiles and done look up its child widgets by
    // object name.
    setOption(QFileDialog::DontUseNativeDialog, true);
    // The type list shows the labels as they are.
    setOption(QFileDialog::HideNameFilterDetails, true);
    setAcceptMode(QFileDialog::AcceptOpen);
    // Only existing files, any number of them, can be accepted.
    setFileMode(QFileDialog::ExistingFiles);
    setSizeGripEnabled(true);
    setWindowTitle(QStringLiteral("Open video files"));
    setNameFilters(typeFilters());
}

QList<OpenFilesDialog::TypeText> OpenFilesDialog::typeTexts()
{
    // Order: all media, one entry per table row, then all files. typeFilters builds its patterns
    // in this same order, so the two lists pair by index.
    QList<TypeText> texts{{QStringLiteral("FileTypeMedia"), MediaLabel}};
    for (const KindOfFile &type : KindsOfFile)
        texts.append({keyOf(type), QString::fromLatin1(type.label)});
    texts.append({QStringLiteral("FileTypeAll"), AllFilesLabel});
    return texts;
}

QStringList OpenFilesDialog::typeFilters(const QStringList &labels)
{
    // The media entry matches every pattern from mediaPatterns at once; "*" for all files comes
    // last.
    QStringList patterns{mediaPatterns().join(QLatin1Char(';'))};
    for (const KindOfFile &type : KindsOfFile)
        patterns << QString::fromLatin1(type.patterns);
    patterns << QStringLiteral("*");
    QStringList filters;
    for (qsizetype i = 0; i < patterns.size(); ++i)
        filters << nameFilter(labels.value(i), patterns.at(i).split(QLatin1Char(';')));
    return filters;
}

QStringList OpenFilesDialog::typeFilters()
{
    return typeFilters(typeLabels());
}

QStringList OpenFilesDialog::typeLabels()
{
    QStringList labels;
    for (const TypeText &text : typeTexts())
        labels << text.english;
    return labels;
}

void OpenFilesDialog::retranslate(const LanguageTexts &texts)
{
    texts.applyMain(this, QStringLiteral("OpenFilesCaption"));
    QStringList labels;
    for (const TypeText &text : typeTexts()) {
        // An empty translation counts as missing and keeps the English label.
        const QString shown = texts.main(text.key);
        labels << (shown.isEmpty() ? text.english : shown);
    }
    // The entries keep their order, so the one chosen last stays chosen.
    if (const QStringList filters = typeFilters(labels); filters != nameFilters())
        setNameFilters(filters);
}

QString OpenFilesDialog::startFolder() const
{
    // The folder from this run comes first; the config file is read only while nothing has been
    // remembered in this run.
    QString folder = m_lastFolder;
    if (folder.isEmpty())
        folder = Ini::readString(m_configFile, StateSection, LastFolderKey);
    // A stored folder that has since been removed yields its nearest existing parent, and the home
    // folder when none is left.
    folder = existingFolder(folder);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

QStringList OpenFilesDialog::chooseFiles()
{
    const QStringList filters = nameFilters();
    // The stored row is clamped to the list, so an index past its end picks the last entry.
    selectNameFilter(filters.value(qBound(0, m_typeIndex, int(filters.size()) - 1)));
    setDirectory(startFolder());
    // An empty file name and no chosen files.
    if (auto *name = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->clear();
    // Clears the selection in every view so that no file from the last opening stays preselected.
    for (QAbstractItemView *view : findChildren<QAbstractItemView *>())
        if (view->selectionModel())
            view->selectionModel()->clearSelection();

    if (exec() != QDialog::Accepted)
        return {};
    // A Cancel keeps the type and folder of the last OK.
    // The type list shows labels only, so its row tells the entry.
    const auto *types = findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    // Without the combo, the selected filter text is looked up instead; -1 when it is not found
    // leaves the stored row unchanged.
    const int chosen = types ? types->currentIndex() : int(filters.indexOf(selectedNameFilter()));
    if (chosen >= 0)
        m_typeIndex = chosen;
    QStringList files;
    // Empty names are dropped, and what is returned uses native separators.
    for (const QString &file : selectedFiles())
        if (!file.isEmpty())
            files << QDir::toNativeSeparators(file);
    if (!files.isEmpty())
        rememberFolder(QFileInfo(QDir::fromNativeSeparators(files.first())).absolutePath());
    return files;
}

void OpenFilesDialog::rememberFolder(const QString &folder)
{
    // An unchanged folder does nothing, so repeated picks in the same folder do not touch the
    // config file.
    if (folder.isEmpty() || folder == m_lastFolder)
        return;
    m_lastFolder = folder;
    try {
        // The file is read first and written only when the stored value differs.
        if (Ini::readString(m_configFile, StateSection, LastFolderKey) != folder)
            Ini::writeString(m_configFile, StateSection, LastFolderKey, folder);
    } catch (const ZError &) {
        // Only a convenience for the next start: this run remembers it anyway.
    }
}

void OpenFilesDialog::done(int result)
{
    // A name completion still open would stay over the main window and take
    // its next click.
    if (auto *name = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        if (QCompleter *completer = name->completer(); completer && completer->popup())
            completer->popup()->hide();
    QFileDialog::done(result);
}
