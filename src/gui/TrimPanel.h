#pragma once
// The panel that lies over the queue list while the user trims one row: a
// start time and a duration, each hh:mm:ss with an optional first digit.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TrimPanel : public QGroupBox
{
    Q_OBJECT
public:
    explicit TrimPanel(QWidget *parent = nullptr);

    QLabel *fileLabel = nullptr;
    QLabel *fileNameLabel = nullptr;
    QLabel *startLabel = nullptr;
    QLineEdit *startEdit = nullptr;
    QLabel *durationLabel = nullptr;
    QLineEdit *durationEdit = nullptr;
    QLabel *unitLabel = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

    // Shows the row's path and times (an empty duration as 00:00:00), with
    // the panel's top edge at `top`.
    void openFor(const QString &path, const QString &startTime, const QString &duration, int top);

signals:
    // OK with both fields whole: the start and the duration (empty when it
    // reads 00:00:00 written in full), blanks trimmed.
    void stored(const QString &startTime, const QString &duration);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void store();
};
