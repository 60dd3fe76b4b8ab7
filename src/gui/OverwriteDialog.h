#pragma once
// Asks what to do with an output file that already exists.

#include "engine/running/OutputPlanner.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

class OverwriteDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OverwriteDialog(QWidget *parent = nullptr);

    QLabel *questionLabel = nullptr;
    QLabel *fileLabel = nullptr; // the file asked about
    QPushButton *overwriteButton = nullptr;
    QPushButton *skipButton = nullptr;
    QPushButton *autoNameButton = nullptr;
    QCheckBox *applyToAllCheck = nullptr;

    // Opens the dialog window-modal, centred on its owner, naming the file,
    // and returns at once; answered() comes when it closes. Closing it with
    // the close box skips the file.
    void askAbout(quint64 jobId, const QString &path);
    // The answer of the current showing.
    OutputPlanner::Answer answer() const { return m_answer; }

signals:
    void answered(quint64 jobId, OutputPlanner::Answer answer);

private:
    void answerWith(OutputPlanner::Answer once, OutputPlanner::Answer always);

    OutputPlanner::Answer m_answer = OutputPlanner::Skip;
    quint64 m_jobId = 0;
};
