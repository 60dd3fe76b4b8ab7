#pragma once
// The Add dialog: picks media files to queue. One entry per file type, all
// media first and all files last; it opens in the folder used last (the
// home folder the first time) and on the type chosen at the last OK.

#include <QFileDialog>
#include <QString>
#include <QStringList>

class LanguageTexts;
class Settings;

class OpenFilesDialog : public QFileDialog
{
    Q_OBJECT
public:
    OpenFilesDialog(const Settings &settings, QWidget *parent = nullptr);

    // One opening: the files chosen (native separators), empty after Cancel.
    QStringList chooseFiles();

    // The type entries in English as the dialog holds them:
    // "<label> (<patterns>)", the label being what the type list shows.
    static QStringList typeFilters();
    // The English label of each entry, as the type list shows it.
    static QStringList typeLabels();
    // Each entry's language key and English label, in the list's order.
    struct TypeText
    {
        QString key;
        QString english;
    };
    static QList<TypeText> typeTexts();

    // The title and the type labels in the language's words (a label the
    // language does not give stays English).
    void retranslate(const LanguageTexts &texts);

    // The folder the next opening starts in.
    QString startFolder() const;

protected:
    void done(int result) override;

private:
    static QStringList typeFilters(const QStringList &labels);
    void rememberFolder(const QString &folder);

    QString m_configFile;
    QString m_lastFolder; // empty until read from config.ini or used
    int m_typeIndex = 0;
};
