#include "gui/FittedDialog.h"

#include <QEvent>
#include <QLayout>

FittedDialog::FittedDialog(QWidget *parent, Qt::WindowFlags flags, const QSize &design, bool fixed)
    : QDialog(parent, flags), m_design(design), m_fixed(fixed)
{
}

void FittedDialog::fit()
{
    QLayout *box = layout();
    if (!box)
        return;
    box->setSizeConstraint(QLayout::SetNoConstraint);
    box->invalidate();
    box->activate();
    // A title widened by the application stays as wide.
    QSize size = m_design.expandedTo(box->minimumSize()).expandedTo(QSize(m_fixed ? minimumWidth() : 0, 0));
    // Texts that wrap need the height they take at that width.
    if (box->hasHeightForWidth())
        size.setHeight(qMax(size.height(), box->totalHeightForWidth(size.width())));
    if (m_fixed) {
        setFixedSize(size);
    } else {
        setMinimumSize(size);
        resize(this->size().expandedTo(size));
    }
    // Laid out at that size now, shown or not: a hidden box lays out its
    // own controls only when asked.
    box->invalidate();
    box->activate();
    for (QWidget *inner : findChildren<QWidget *>()) {
        if (inner->layout() && !inner->isWindow()) {
            inner->layout()->invalidate();
            inner->layout()->activate();
        }
    }
}

bool FittedDialog::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::Polish:
        fit();
        break;
    default:
        break;
    }
    return handled;
}
