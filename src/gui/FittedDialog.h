#pragma once
// A dialog laid out by its layout at its design size, or larger where its
// texts need the room (another language, a skin's font): refitted whenever
// its look or texts change and before it shows. A fixed dialog cannot be
// resized by the user; the others never get smaller than that.

#include <QDialog>

class FittedDialog : public QDialog
{
    Q_OBJECT
public:
    FittedDialog(QWidget *parent, Qt::WindowFlags flags, const QSize &design, bool fixed);

    // Sizes the dialog for what its layout holds now.
    void fit();

protected:
    bool event(QEvent *event) override;

private:
    QSize m_design;
    bool m_fixed;
};
