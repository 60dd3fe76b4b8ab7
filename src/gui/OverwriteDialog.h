#pragma once
// Asks what to do with an output file that already exists.

#include "engine/running/OutputPlanner.h"

#include "gui/FittedDialog.h"

class ElidedLabel;
class LanguageTexts;
class QCheckBox;
class QLabel;
class QPushButton;

class OverwriteDialog : public FittedDialog
{
    Q_OBJECT
public:
    explicit OverwriteDialog(QWidget *parent = nullptr);

    // Opens the dialog window-modal, centred on its owner, naming the file,
    // and returns at once; answered() comes when it closes. Closing it with
    // the close box skips the file.
    void askAbout(quint64 jobId, const QString &path);
    // The answer of the current showing.
    OutputPlanner::Answer answer() const { return m_answer; }
    void retranslate(const LanguageTexts &texts);

signals:
    void answered(quint64 jobId, OutputPlanner::Answer answer);

private:
    void answerWith(OutputPlanner::Answer once, OutputPlanner::Answer always);

    QLabel *m_questionLabel;
    ElidedLabel *m_fileLabel; // the file asked about
    QPushButton *m_overwriteButton;
    QPushButton *m_skipButton;
    QPushButton *m_autoNameButton;
    QCheckBox *m_applyToAllCheck;
    OutputPlanner::Answer m_answer = OutputPlanner::Skip;
    quint64 m_jobId = 0;
};
