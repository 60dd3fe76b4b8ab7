#pragma once
// A push button that stands for an action: it shows the action's caption
// and enabled state and runs it when clicked (QToolButton has this built
// in; QPushButton does not).

#include <QAbstractButton>
#include <QAction>

namespace ActionBinding {

inline void bindButton(QAbstractButton *button, QAction *action)
{
    auto sync = [button, action] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
    };
    sync();
    QObject::connect(action, &QAction::changed, button, sync);
    QObject::connect(button, &QAbstractButton::clicked, action, [action] { action->trigger(); });
}

} // namespace ActionBinding
