#pragma once
// Every key of the language file, in reading order, and the texts one file
// gives them. Each window and panel takes its own texts from a
// LanguageTexts in its retranslate(); the checks of the shipped language
// files use the same table, so the two can never disagree about which keys
// exist.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace LanguageTable {

struct Row
{
    QString section;
    QString key;
    // What a key added after the first language files reads as when a file
    // does not have it yet; empty for the original keys, which blank their
    // target when missing.
    QString fallback;
};

// All rows: section App, then frmMain, frmDirectory, frmBatchAdd,
// frmOverWrite, frmUnSupportFormat and frmHelpDialog.
const QList<Row> &rows();

// The section names in reading order.
QStringList sections();

} // namespace LanguageTable

class LanguageTexts
{
public:
    // Holds no text: every target keeps what it has.
    LanguageTexts() = default;

    // Every key of the table from the file; a missing file, section or key
    // reads as empty (a later key as its English fallback), which blanks
    // its target like any other text.
    static LanguageTexts read(const QString &languageFile);
    // Only the later keys, in English: the texts before a file is read.
    static LanguageTexts fallbacks();

    // Puts one text in (a language file's reading does this for each key).
    void set(const QString &section, const QString &key, const QString &text);
    // Takes every text the other set holds, over the one held here.
    void merge(const LanguageTexts &other);

    bool contains(const QString &section, const QString &key) const;
    // The text of a key; empty when this set does not hold it.
    QString value(const QString &section, const QString &key) const;
    QString main(const QString &key) const { return value(QStringLiteral("frmMain"), key); }

    // Puts a key's text into its target when this set holds the key: the
    // caption of a label, button, group box, action or menu, or the title of
    // a window.
    void apply(QObject *target, const QString &section, const QString &key) const;
    void applyMain(QObject *target, const QString &key) const { apply(target, QStringLiteral("frmMain"), key); }
    // Keeps a key's text for later use, when this set holds the key.
    void hold(QString &field, const QString &section, const QString &key) const;
    void holdMain(QString &field, const QString &key) const { hold(field, QStringLiteral("frmMain"), key); }

private:
    QHash<QString, QString> m_texts; // "section/key", both in lower case
};
