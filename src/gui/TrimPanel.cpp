/*
 * Edits the start time and duration of one row of an attached list in a panel laid over that list,
 * and passes the edited values on through the stored signal without writing to the model. attachTo
 * puts event filters on the list and its viewport, so a left double click or Enter opens a row. It
 * also ties the panel to the selection and closes the panel when the model removes, moves, resets
 * or relays rows, or inserts rows at or before the shown one. openRow fills the two masked fields
 * from the row's edit-role texts and records each field's text for Escape. store then runs its
 * checks in order: no blank required digit, minutes and seconds below 60, and a start before the
 * known length. The persistent index m_row and m_knownLength are the state these steps share, and
 * closePanel clears both.
 */
#include "gui/TrimPanel.h"

#include "engine/queue/JobQueue.h"
#include "engine/program/TextHelpers.h"
#include "gui/ElidedLabel.h"
#include "gui/LanguageTable.h"
#include "gui/ZendrelApplication.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <cmath>

namespace {

// A zero time written in full; store turns a duration that reads exactly this into an empty
// duration.
const QString ZeroTime = QStringLiteral("00:00:00");
const char *const InvalidTimeText = "Invalid input value.  Use escape key to abandon changes";
// Dynamic property on each time field that holds the text Escape restores; setTimeField writes it,
// and so does a FocusIn on an unmodified field.
const char *const ResetTextProperty = "zendrelResetText";

// The character the input mask shows for an empty position is the one after the mask's last ';',
// or a space when there is no ';' or it ends the mask. With "09:99:99;_" this is '_'.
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
    // Cuts off the ';' and the blank character so that only the format characters are walked.
    mask.truncate(mask.lastIndexOf(QLatin1Char(';')) < 0 ? mask.size() : mask.lastIndexOf(QLatin1Char(';')));
    const QString shown = field->displayText();
    const QChar blank = blankChar(field);
    int pos = 0;
    // i walks the mask while pos follows the display text. Case markers take no position, an
    // escaped literal takes one position for two mask characters, and every other mask character
    // takes one.
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar m = mask.at(i);
        if (m == QLatin1Char('>') || m == QLatin1Char('<') || m == QLatin1Char('!'))
            continue;
        if (m == QLatin1Char('\\')) { // an escaped literal
            ++i;
            ++pos;
            continue;
        }
        // Only the required classes count as gaps, so the optional '0' of "09:99:99" is never
        // reported. Example: the display "_1:2_:00" skips position 0, passes 1, 2 and 3, and
        // returns 4.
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
    // Blanks become spaces so the trim can remove a leading one; a short hour shown as "_1:02:03"
    // comes out as "1:02:03", which clockParts accepts.
    shown.replace(blankChar(field), QLatin1Char(' '));
    return TextHelpers::trim(shown);
}

// Shows a stored time; one stored without its first hour digit gets that
// position blank again.
void setTimeField(QLineEdit *field, const QString &text)
{
    // Matches a stored time with one hour digit; putting the blank in front lines the digits up
    // with the mask, so "1:02:03" is set as "_1:02:03".
    static const QRegularExpression shortHour(QStringLiteral("^\\d:\\d\\d:\\d\\d$"));
    field->setText(shortHour.match(text).hasMatch() ? blankChar(field) + text : text);
    // Read after setText, so Escape returns to the text as the mask displays it, blanks included.
    field->setProperty(ResetTextProperty, field->displayText());
}

// A changed field with a required digit blank cannot be left: beep, keep the
// focus there, put the cursor on the gap and say so.
bool validateTimeField(QLineEdit *field)
{
    // An unchanged field passes even if it shows a gap, so a row loaded that way can still be
    // stored or left.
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
    // Editing and confirming keys pass, so the field can still be cleared, left and submitted.
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        break;
    }
    const QString text = key->text();
    // Keys with no text, such as arrows or Home, pass; any other key must type one ASCII digit, so
    // even ':' is refused in the duration field.
    if (text.isEmpty())
        return true;
    return text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9');
}

// A field's name for messages: its label without the colon and mnemonic.
QString fieldName(const QLabel *label, const char *fallback)
{
    // The mnemonic '&' is removed, then trailing ASCII or full-width colons are chopped, so
    // "&Start Time:" gives "Start Time". An empty result falls back to the given English name.
    QString name = label->text();
    name.remove(QLatin1Char('&'));
    name = TextHelpers::trim(name);
    while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))
        name.chop(1);
    return name.isEmpty() ? QString::fromLatin1(fallback) : name;
}

// "h:mm:ss" of a whole time field; false when it is not of that form.
bool clockParts(const QString &text, int &hours, int &minutes, int &seconds)
{
    // Hours take one or two digits. Minutes and seconds are not range-checked here, so
    // checkClockParts can report 60 or more. Text with blanks still inside does not match.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d\\d):(\\d\\d)$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    hours = m.captured(1).toInt();
    minutes = m.captured(2).toInt();
    seconds = m.captured(3).toInt();
    return true;
}

// Seconds as "hh:mm:ss", with tenths when there are any.
QString lengthText(double seconds)
{
    // Whole seconds and the truncated tenth: 125.37 gives 125 and 3, so ".3" follows the clock
    // text of 125, while 125.04 shows no tenths.
    const qint64 whole = qint64(std::floor(seconds));
    const int tenths = int(std::floor((seconds - double(whole)) * 10));
    QString text = TextHelpers::secondsToClockText(whole);
    if (tenths > 0)
        text += QLatin1Char('.') + QString::number(tenths);
    return text;
}

// A row's own text: a view's model may show more than that (the file's
// length where no duration is set) and gives the row's own in the edit role.
QString ownText(const QModelIndex &index)
{
    // When the edit role has no valid value, the display text is used.
    const QVariant own = index.data(Qt::EditRole);
    return own.isValid() ? own.toString() : index.data().toString();
}

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

TrimPanel::TrimPanel(QWidget *parent) : QGroupBox(parent)
{
    setObjectName(QStringLiteral("trimPanel"));
    setFlat(true);
    setAutoFillBackground(true);
    fileLabel = label(this, "trimFileLabel", QStringLiteral("File"));
    auto *name = new ElidedLabel(this);
    name->setObjectName(QStringLiteral("trimFileNameLabel"));
    fileNameLabel = name;
    startLabel = label(this, "trimStartLabel", QStringLiteral("Start Time:"));
    startEdit = new QLineEdit(this);
    startEdit->setObjectName(QStringLiteral("trimStartEdit"));
    durationLabel = label(this, "trimDurationLabel", QStringLiteral("Duration:"));
    durationEdit = new QLineEdit(this);
    durationEdit->setObjectName(QStringLiteral("trimDurationEdit"));
    // First hour digit optional, every other digit required, ":" fixed.
    for (QLineEdit *field : {startEdit, durationEdit}) {
        // The ";_" part shows empty positions as '_', which blankChar reads back; a length of 8 is
        // the full hh:mm:ss.
        field->setInputMask(QStringLiteral("09:99:99;_"));
        field->setMaxLength(8);
        field->setText(ZeroTime);
        // eventFilter handles these fields' keys and focus changes: Escape, the duration's digit
        // filter and the gap check on leaving.
        field->installEventFilter(this);
    }
    unitLabel = label(this, "trimUnitLabel", QStringLiteral("(Second)"));
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("trimOkButton"));
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("trimCancelButton"));
    for (QPushButton *button : {okButton, cancelButton})
        button->setMinimumSize(59, 22);
    // Widths are fixed before the layouts are built so the layouts size around them; event()
    // refits them on font or style changes.
    fitFields();

    auto *file = new QHBoxLayout;
    file->setSpacing(7);
    file->addWidget(fileLabel);
    file->addWidget(fileNameLabel, 1);
    auto *times = new QHBoxLayout;
    times->setSpacing(2);
    times->addWidget(startLabel);
    times->addWidget(startEdit);
    times->addSpacing(17);
    times->addWidget(durationLabel);
    times->addWidget(durationEdit);
    times->addSpacing(4);
    times->addWidget(unitLabel);
    times->addStretch(1);
    times->addWidget(okButton);
    times->addSpacing(7);
    times->addWidget(cancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 15, 5, 7);
    layout->setSpacing(2);
    layout->addLayout(file);
    layout->addLayout(times);

    connect(okButton, &QPushButton::clicked, this, &TrimPanel::store);
    // Enter in a field is OK, as in a dialog.
    connect(startEdit, &QLineEdit::returnPressed, this, &TrimPanel::store);
    connect(durationEdit, &QLineEdit::returnPressed, this, &TrimPanel::store);
    connect(cancelButton, &QPushButton::clicked, this, &TrimPanel::closePanel);
    // Starts hidden; only openRow shows the panel.
    hide();
}

void TrimPanel::fitFields()
{
    // Room for the whole time and the field's frame, at any font.
    const int time = startEdit->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 12;
    // The 56 and 49 pixel floors keep the fields from shrinking with small fonts.
    startEdit->setFixedWidth(qMax(56, time));
    durationEdit->setFixedWidth(qMax(49, time));
}

bool TrimPanel::event(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitFields();
    return QGroupBox::event(event);
}

void TrimPanel::retranslate(const LanguageTexts &texts)
{
    texts.applyMain(fileLabel, QStringLiteral("LabelEditItemFile"));
    texts.applyMain(startLabel, QStringLiteral("LabelFileStartTime"));
    texts.applyMain(durationLabel, QStringLiteral("LabelFileDuration"));
    texts.applyMain(unitLabel, QStringLiteral("LabelEditItemMinutes"));
    texts.applyMain(okButton, QStringLiteral("ButtonEditItemOK"));
    texts.applyMain(cancelButton, QStringLiteral("ButtonEditItemCancel"));
    // These three are held rather than applied: they are format strings that checkClockParts and
    // checkStartWithinLength fill with arg().
    texts.holdMain(m_minutesTooBigText, QStringLiteral("msgMinutesTooBig"));
    texts.holdMain(m_secondsTooBigText, QStringLiteral("msgSecondsTooBig"));
    texts.holdMain(m_startPastEndText, QStringLiteral("msgStartPastEnd"));
}

void TrimPanel::attachTo(QAbstractItemView *list)
{
    m_list = list;
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
    // followSelection moves the panel to the first selected row or closes it, and does nothing
    // while the panel is hidden.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TrimPanel::followSelection);
    // Rows that go or move take the row shown with them.
    QAbstractItemModel *model = list->model();
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TrimPanel::closePanel);
    connect(model, &QAbstractItemModel::rowsMoved, this, &TrimPanel::closePanel);
    connect(model, &QAbstractItemModel::modelReset, this, &TrimPanel::closePanel);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TrimPanel::closePanel);
    // Inserts after the shown row leave the panel open; an insert at or before it closes the
    // panel.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int) {
        if (m_row.isValid() && first <= m_row.row())
            closePanel();
    });
}

int TrimPanel::row() const
{
    // A persistent index that has become invalid reads as closed too, even while the panel is
    // still visible.
    return isVisible() && m_row.isValid() ? m_row.row() : -1;
}

void TrimPanel::openRow(int row)
{
    // An unattached list or an out-of-range row is ignored, and the panel stays as it was.
    if (!m_list || row < 0 || row >= m_list->model()->rowCount())
        return;
    const QAbstractItemModel *model = m_list->model();
    m_row = model->index(row, JobQueue::FileColumn);
    static_cast<ElidedLabel *>(fileNameLabel)->setFullText(m_row.data().toString());
    setTimeField(startEdit, ownText(model->index(row, JobQueue::StartTimeColumn)));
    const QString duration = ownText(model->index(row, JobQueue::DurationColumn));
    // A row with no duration shows zeros, which store turns back into an empty duration if they
    // are left as written.
    setTimeField(durationEdit, duration.isEmpty() ? ZeroTime : duration);
    // Cleared after both texts are set, so Escape and the gap check treat the loaded text as
    // unchanged.
    for (QLineEdit *field : {startEdit, durationEdit})
        field->setModified(false);
    // The length is unknown for each newly shown row; the rowShown signal at the end lets a
    // listener supply it through setKnownLength.
    m_knownLength = 0;

    // Just below the row, or above it when the list ends too soon.
    QWidget *area = parentWidget();
    const QRect cell = m_list->visualRect(m_row);
    const QPoint below = m_list->viewport()->mapTo(area, cell.bottomLeft() + QPoint(0, 1));
    const QPoint above = m_list->viewport()->mapTo(area, cell.topLeft());
    const QRect listArea(m_list->mapTo(area, QPoint(0, 0)), m_list->size());
    int top = below.y();
    // Example: with the list's last pixel row at 300, the row's bottom at 260 and a panel 60 high,
    // top is 261 and 321 > 301. The panel therefore moves to the row's top minus 60, but never
    // above the list's top.
    if (top + height() > listArea.bottom() + 1)
        top = qMax(listArea.top(), above.y() - height());
    // Only the vertical position changes; x is kept.
    move(x(), top);
    show();
    raise();
    emit rowShown(row);
}

void TrimPanel::setKnownLength(double seconds)
{
    // Zero and negative values both mean unknown, which turns off the start-time check.
    m_knownLength = seconds > 0 ? seconds : 0;
}

void TrimPanel::closePanel()
{
    m_row = QPersistentModelIndex();
    m_knownLength = 0;
    hide();
}

void TrimPanel::followSelection()
{
    // While the panel is closed, selection changes don't open it; only a double click or Enter
    // does.
    if (isHidden() || !m_list)
        return;
    const QModelIndexList selected = m_list->selectionModel()->selectedRows();
    if (selected.isEmpty())
        closePanel();
    else if (selected.first().row() != row())
        openRow(selected.first().row());
}

bool TrimPanel::checkClockParts(QLineEdit *field, const QLabel *label)
{
    int hours = 0, minutes = 0, seconds = 0;
    const QString text = timeFieldText(field);
    // A text that doesn't parse passes; only a parsed time with minutes or seconds of 60 or more
    // fails.
    if (!clockParts(text, hours, minutes, seconds) || (minutes < 60 && seconds < 60))
        return true;
    const bool badMinutes = minutes >= 60;
    const QString name = fieldName(label, field == startEdit ? "Start Time" : "Duration");
    field->setFocus(Qt::OtherFocusReason);
    // The cursor goes to 3 for minutes and 6 for seconds, the positions after "hh:" and "hh:mm:"
    // in the eight-character display.
    field->setCursorPosition(badMinutes ? 3 : 6);
    // Example: "1:75:00" has minutes 75, so the minutes message gets the label's name and
    // "1:75:00".
    ZendrelApplication::showError((badMinutes ? m_minutesTooBigText : m_secondsTooBigText).arg(name, text));
    return false;
}

bool TrimPanel::checkStartWithinLength()
{
    int hours = 0, minutes = 0, seconds = 0;
    const QString text = timeFieldText(startEdit);
    // An unknown length or an unparsable start skips the check.
    if (m_knownLength <= 0 || !clockParts(text, hours, minutes, seconds))
        return true;
    // A start equal to the length fails too. With a length of 90.5, "0:01:30" is 90 and passes,
    // while "0:01:31" is 91 and is refused.
    if (double(hours) * 3600 + minutes * 60 + seconds < m_knownLength)
        return true;
    startEdit->setFocus(Qt::OtherFocusReason);
    startEdit->setCursorPosition(0);
    ZendrelApplication::showError(m_startPastEndText.arg(fieldName(startLabel, "Start Time"), text, lengthText(m_knownLength)));
    return false;
}

void TrimPanel::store()
{
    // A changed field with a gap is not stored; the panel stays open on it.
    if (!validateTimeField(startEdit) || !validateTimeField(durationEdit))
        return;
    if (!checkClockParts(startEdit, startLabel) || !checkClockParts(durationEdit, durationLabel) ||
        !checkStartWithinLength())
        return;
    // Read before closePanel clears m_row; when the row has been lost, nothing is emitted but the
    // panel still closes.
    const int shown = row();
    const QString duration = timeFieldText(durationEdit);
    if (shown >= 0)
        emit stored(shown, timeFieldText(startEdit), duration == ZeroTime ? QString() : duration);
    closePanel();
}

bool TrimPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The list: a left double click on a row, or Enter, opens the panel.
    if (m_list && watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The row becomes the only selection before it opens, so the selection and the panel
        // agree.
        const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && index.isValid()) {
            m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            openRow(index.row());
            startEdit->setFocus(Qt::OtherFocusReason);
            // Returning true stops the view's own double-click handling.
            return true;
        }
        // A double click with another button, or off any row, is left to the view.
        return QGroupBox::eventFilter(watched, event);
    }
    if (m_list && watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const QModelIndex current = m_list->currentIndex();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && current.isValid()) {
            // Enter works like a double click on the current row, and the focus goes straight to
            // the start field.
            m_list->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            openRow(current.row());
            startEdit->setFocus(Qt::OtherFocusReason);
            return true;
        }
        return QGroupBox::eventFilter(watched, event);
    }

    auto *field = qobject_cast<QLineEdit *>(watched);
    if (!field || (field != startEdit && field != durationEdit))
        return QGroupBox::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Escape with nothing changed is not consumed; with changes, setText also clears the
        // modified flag.
        if (key->key() == Qt::Key_Escape && field->isModified()) {
            // Abandon the changes.
            field->setText(field->property(ResetTextProperty).toString());
            return true;
        }
        // Refused keys are swallowed before the field sees them.
        if (field == durationEdit && !durationKeyAllowed(key))
            return true;
        break;
    }
    case QEvent::FocusIn:
        // Only an unchanged field refreshes its Escape text, so leaving and coming back mid-edit
        // keeps the text from before the edit.
        if (!field->isModified())
            field->setProperty(ResetTextProperty, field->displayText());
        break;
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Losing focus to another window, a popup or the menu bar is not leaving the field, so no
        // check runs.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason)
            break;
        // OK checks the fields itself; Cancel abandons them.
        const QWidget *next = QApplication::focusWidget();
        // Moving to OK or Cancel, or the panel closing, skips the check here.
        if (next == okButton || next == cancelButton || isHidden() || !isVisible())
            break;
        // The result is ignored because a failing field takes the focus back itself.
        validateTimeField(field);
        break;
    }
    default:
        break;
    }
    return QGroupBox::eventFilter(watched, event);
}
