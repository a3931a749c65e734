/*
 * Ties Qt controls to actions in both directions. Each binder first shows the action's current
 * value in the control. It then chains a handler that copies each applied value into the control
 * while the control's signals are blocked. Finally it connects the control's change signal so the
 * action is set only when the new value differs from the action's own. The blocking and the
 * comparison together keep a change from bouncing back and forth between control and action.
 */
#include "app/ActionBindings.h"

void BindButton(QAbstractButton* button, TBooleanAction* action)
{
    button->setCheckable(true);
    button->setChecked(action->Value());
    ChainAfterApply(action, [button](bool on) {
        const QSignalBlocker blocker(button);
        button->setChecked(on);
    });
    // The comparison skips SetValue when the toggle only repeats the value the action already
    // holds.
    QObject::connect(button, &QAbstractButton::toggled, action, [action](bool on) {
        if (action->Value() != on)
            action->SetValue(on);
    });
}

void BindButton(QAbstractButton* button, TCheckAction* action)
{
    button->setCheckable(true);
    button->setChecked(action->Checked());
    ChainAfterApply(action, [button](bool on) {
        const QSignalBlocker blocker(button);
        button->setChecked(on);
    });
    QObject::connect(button, &QAbstractButton::toggled, action, [action](bool on) {
        if (action->Checked() != on)
            action->SetChecked(on);
    });
}

void BindSpinBox(QSpinBox* box, TIntegerAction* action)
{
    box->setValue(action->Value());
    ChainAfterApply(action, [box](int value) {
        const QSignalBlocker blocker(box);
        box->setValue(value);
    });
    QObject::connect(box, &QSpinBox::valueChanged, action, [action](int value) {
        if (action->Value() != value)
            action->SetValue(value);
    });
}

void BindLineEdit(QLineEdit* edit, TWidestringAction* action)
{
    edit->setText(action->Value());
    ChainAfterApply(action, [edit](const QString& text) {
        // Comparing first means a value already shown leaves the edit's text untouched; setText is
        // skipped entirely.
        if (edit->text() != text) {
            const QSignalBlocker blocker(edit);
            edit->setText(text);
        }
    });
    QObject::connect(edit, &QLineEdit::editingFinished, action, [edit, action] {
        if (action->Value() != edit->text())
            action->SetValue(edit->text());
    });
}
