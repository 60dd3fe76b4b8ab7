#pragma once
// "Save to": the output folder, picked in the folder dialog or typed (and
// pasted) into the field. A typed folder is checked when the field is
// left; one that cannot be used is not taken, and the field says why.
// Every folder taken is stored for the next start.

#include "engine/running/Runner.h"

#include <QGroupBox>

class LanguageTexts;
class OutputFolderDialog;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class Settings;

class OutputFolderBox : public QGroupBox
{
    Q_OBJECT
public:
    OutputFolderBox(Settings &settings, QWidget *parent = nullptr);

    QString folder() const;
    // Shows and stores a folder (a real change only).
    void setFolder(const QString &folder);
    void setDialog(OutputFolderDialog *dialog) { m_dialog = dialog; }
    void setRunning(bool running);
    QAction *chooseAction() const { return m_chooseAction; }
    QList<QWidget *> tabOrder() const;

    // Why the folder cannot take outputs, in the window's language; empty
    // when it can.
    QString problemText(Runner::FolderProblem problem, const QString &folder) const;

    void retranslate(const LanguageTexts &texts);

private:
    void chooseInDialog();
    void takeTypedFolder();
    void showProblem(const QString &text);

    Settings &m_settings;
    OutputFolderDialog *m_dialog = nullptr;
    QLabel *m_label;
    QLineEdit *m_edit;
    QPushButton *m_button;
    QLabel *m_problemLabel;
    QAction *m_chooseAction;
    QString m_notFullPathText;
    QString m_missingText;
    QString m_notAFolderText;
    QString m_notWritableText;
    QString m_madeOnConvertText;
};
