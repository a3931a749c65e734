#pragma once
// Controls that mirror an action both ways: applying the action shows its
// value in the control, and changing the control sets the action. Handlers
// already attached to the action are kept and run first.
#include "actions/BVActions.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

#include <utility>

// Adds `handler` after the action's current after-apply handler.
template <typename A, typename F>
void ChainAfterApply(A* action, F handler)
{
    if (!action)
        return;
    auto previous = action->OnAfterApply;
    action->OnAfterApply = [previous, handler](const typename A::ValueType& value) {
        if (previous)
            previous(value);
        handler(value);
    };
}

// The same for both states of a two-state action.
template <typename F>
void ChainAfterApply(TCheckAction* action, F handler)
{
    if (!action)
        return;
    auto previousTrue = action->OnAfterTrueApply;
    action->OnAfterTrueApply = [previousTrue, handler] {
        if (previousTrue)
            previousTrue();
        handler(true);
    };
    auto previousFalse = action->OnAfterFalseApply;
    action->OnAfterFalseApply = [previousFalse, handler] {
        if (previousFalse)
            previousFalse();
        handler(false);
    };
}

void BindButton(QAbstractButton* button, TBooleanAction* action);
void BindButton(QAbstractButton* button, TCheckAction* action);
void BindSpinBox(QSpinBox* box, TIntegerAction* action);
// The action is set when editing ends (return or focus leaving).
void BindLineEdit(QLineEdit* edit, TWidestringAction* action);
