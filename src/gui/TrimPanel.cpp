#include "gui/TrimPanel.h"

#include "engine/TextHelpers.h"
#include "gui/ZendrelApplication.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpression>

namespace {

const QString ZeroTime = QStringLiteral("00:00:00");
const char *const InvalidTimeText = "Invalid input value.  Use escape key to abandon changes";
const char *const ResetTextProperty = "zendrelResetText";

QChar blankChar(const QLineEdit *field)
{
    const QString mask = field->inputMask();
    const qsizetype semi = mask.lastIndexOf(QLatin1Char(';'));
    return semi >= 0 && semi + 1 < mask.size() ? mask.at(semi + 1) : QLatin1Char(' ');
}

// The position of the first required character left blank, or -1.
int firstBlankRequired(const QLineEdit *field)
{
    QString mask = field->inputMask();
    mask.truncate(mask.lastIndexOf(QLatin1Char(';')) < 0 ? mask.size() : mask.lastIndexOf(QLatin1Char(';')));
    const QString shown = field->displayText();
    const QChar blank = blankChar(field);
    int pos = 0;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar m = mask.at(i);
        if (m == QLatin1Char('>') || m == QLatin1Char('<') || m == QLatin1Char('!'))
            continue;
        if (m == QLatin1Char('\\')) { // an escaped literal
            ++i;
            ++pos;
            continue;
        }
        if (QStringLiteral("ANX9DHB").contains(m) && (pos >= shown.size() || shown.at(pos) == blank))
            return pos;
        ++pos;
    }
    return -1;
}

// The text of a time field with blanks and control characters trimmed.
QString timeFieldText(const QLineEdit *field)
{
    QString shown = field->displayText();
    shown.replace(blankChar(field), QLatin1Char(' '));
    return TextHelpers::trim(shown);
}

// Shows a stored time; one stored without its first hour digit gets that
// position blank again.
void setTimeField(QLineEdit *field, const QString &text)
{
    static const QRegularExpression shortHour(QStringLiteral("^\\d:\\d\\d:\\d\\d$"));
    field->setText(shortHour.match(text).hasMatch() ? blankChar(field) + text : text);
    field->setProperty(ResetTextProperty, field->displayText());
}

// A changed field with a required digit blank cannot be left: beep, keep the
// focus there, put the cursor on the gap and say so.
bool validateTimeField(QLineEdit *field)
{
    if (!field->isModified())
        return true;
    const int gap = firstBlankRequired(field);
    if (gap < 0)
        return true;
    QApplication::beep();
    field->setFocus(Qt::OtherFocusReason);
    field->setCursorPosition(gap);
    ZendrelApplication::showError(QString::fromLatin1(InvalidTimeText));
    return false;
}

// The duration field takes digits and backspace; keys that type nothing
// (cursor movement) and Delete and Tab are not typed characters.
bool durationKeyAllowed(const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        break;
    }
    const QString text = key->text();
    if (text.isEmpty())
        return true;
    return text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9');
}

QLabel *label(QWidget *parent, const char *name, int x, int y, int w, int h, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(x, y, w, h);
    return l;
}

} // namespace

TrimPanel::TrimPanel(QWidget *parent) : QGroupBox(parent)
{
    setObjectName(QStringLiteral("trimPanel"));
    setFlat(true);
    setAutoFillBackground(true);
    fileLabel = label(this, "trimFileLabel", 12, 15, 29, 17, QStringLiteral("File"));
    fileNameLabel = label(this, "trimFileNameLabel", 48, 15, 393, 17, QString());
    startLabel = label(this, "trimStartLabel", 11, 39, 56, 17, QStringLiteral("Start Time:"));
    startEdit = new QLineEdit(this);
    startEdit->setObjectName(QStringLiteral("trimStartEdit"));
    startEdit->setGeometry(69, 38, 56, 19);
    durationLabel = label(this, "trimDurationLabel", 144, 39, 54, 17, QStringLiteral("Duration:"));
    durationEdit = new QLineEdit(this);
    durationEdit->setObjectName(QStringLiteral("trimDurationEdit"));
    durationEdit->setGeometry(200, 37, 49, 19);
    // First hour digit optional, every other digit required, ":" fixed.
    for (QLineEdit *field : {startEdit, durationEdit}) {
        field->setInputMask(QStringLiteral("09:99:99;_"));
        field->setMaxLength(8);
        field->setText(ZeroTime);
        field->installEventFilter(this);
    }
    unitLabel = label(this, "trimUnitLabel", 255, 39, 66, 17, QStringLiteral("(Second)"));
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("trimOkButton"));
    okButton->setGeometry(321, 34, 59, 22);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("trimCancelButton"));
    cancelButton->setGeometry(389, 34, 59, 22);
    connect(okButton, &QPushButton::clicked, this, &TrimPanel::store);
    connect(cancelButton, &QPushButton::clicked, this, &QWidget::hide);
    hide();
}

void TrimPanel::openFor(const QString &path, const QString &startTime, const QString &duration, int top)
{
    fileNameLabel->setText(path);
    setTimeField(startEdit, startTime);
    setTimeField(durationEdit, duration.isEmpty() ? ZeroTime : duration);
    move(x(), top);
    show();
    raise();
}

void TrimPanel::store()
{
    // A changed field with a gap is not stored; the panel stays open on it.
    if (!validateTimeField(startEdit) || !validateTimeField(durationEdit))
        return;
    const QString duration = timeFieldText(durationEdit);
    emit stored(timeFieldText(startEdit), duration == ZeroTime ? QString() : duration);
    hide();
}

bool TrimPanel::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (!field || (field != startEdit && field != durationEdit))
        return QGroupBox::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && field->isModified()) {
            // Abandon the changes.
            field->setText(field->property(ResetTextProperty).toString());
            return true;
        }
        if (field == durationEdit && !durationKeyAllowed(key))
            return true;
        break;
    }
    case QEvent::FocusIn:
        if (!field->isModified())
            field->setProperty(ResetTextProperty, field->displayText());
        break;
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason)
            break;
        // OK checks the fields itself; Cancel abandons them.
        const QWidget *next = QApplication::focusWidget();
        if (next == okButton || next == cancelButton || isHidden() || !isVisible())
            break;
        validateTimeField(field);
        break;
    }
    default:
        break;
    }
    return QGroupBox::eventFilter(watched, event);
}
