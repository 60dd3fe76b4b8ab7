#pragma once
// Whether the window converts long files in chunks: the Tools menu's
// "Split long files", off or for files longer than a number of minutes,
// kept in config.ini with the length of a chunk. A run takes it from here.

#include "engine/chunks/ChunkPlan.h"

#include <QList>
#include <QObject>
#include <QString>

class LanguageTexts;
class QAction;
class QMenu;
class Settings;

class SplitChoice : public QObject
{
    Q_OBJECT
public:
    SplitChoice(const Settings &settings, QMenu *toolsMenu, QObject *parent = nullptr);

    // What a run asks: off, or files at least this long in chunks of about
    // the kept length.
    ChunkSplitting splitting() const;
    void retranslate(const LanguageTexts &texts);

signals:
    void changed();

private:
    // 0: off.
    void choose(int seconds);
    void mark();

    const Settings &m_settings;
    QMenu *m_menu;
    QList<QAction *> m_actions; // off, then one for each length offered
    QString m_longerTemplate = QStringLiteral("Files longer than %1 minutes");
    int m_aboveSeconds = 0;
    int m_chunkSeconds = 60;
};
