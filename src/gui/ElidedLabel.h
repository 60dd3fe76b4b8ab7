#pragma once
// A one-line label that shows as much of its text as fits, cutting it in
// the middle, and never asks its layout for the whole text's width. text()
// keeps the whole text; the hint shows it too when the label is told to.

#include <QLabel>

class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // Sets the text, and the hint to the same text when hintFollows.
    void setFullText(const QString &text, bool hintFollows = true);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
