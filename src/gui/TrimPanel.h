#pragma once
// The panel that lies over the queue list while the user trims one row: a
// start time and a duration, each hh:mm:ss with an optional first digit.
// A double click or Enter on a row opens it; it follows the list's selection
// and closes when rows are removed or moved or the list is cleared.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QPushButton>

class LanguageTexts;
class QAbstractItemView;

class TrimPanel : public QGroupBox
{
    Q_OBJECT
public:
    explicit TrimPanel(QWidget *parent = nullptr);

    void retranslate(const LanguageTexts &texts);

    // The list whose rows the panel edits; its model has the queue's columns
    // (file, start time, duration).
    void attachTo(QAbstractItemView *list);
    // Shows a row of the list (an empty duration as 00:00:00) just below
    // it, or above it near the list's bottom.
    void openRow(int row);
    // The row shown, or -1 while closed.
    int row() const;

    // The length of the file shown, in seconds; 0 while unknown. Every row
    // shown starts unknown.
    void setKnownLength(double seconds);
    double knownLength() const { return m_knownLength; }

signals:
    // OK with both fields whole and valid: the row, its start and its
    // duration (empty when it reads 00:00:00 written in full), blanks trimmed.
    void stored(int row, const QString &startTime, const QString &duration);
    // Another row is shown; its length is unknown until setKnownLength().
    void rowShown(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void fitFields();
    void store();
    void closePanel();
    void followSelection();
    // False, with the field focused and a message shown, when the time
    // has minutes or seconds of 60 or more.
    bool checkClockParts(QLineEdit *field, const QLabel *label);
    bool checkStartWithinLength();

    QLabel *fileLabel = nullptr;
    QLabel *fileNameLabel = nullptr;
    QLabel *startLabel = nullptr;
    QLineEdit *startEdit = nullptr;
    QLabel *durationLabel = nullptr;
    QLineEdit *durationEdit = nullptr;
    QLabel *unitLabel = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

    // Messages of OK's checks; %1 is the field's name, %2 its time (or the
    // file's length).
    QString m_minutesTooBigText;
    QString m_secondsTooBigText;
    QString m_startPastEndText;

    QPointer<QAbstractItemView> m_list;
    QPersistentModelIndex m_row;
    double m_knownLength = 0;
};
