/*
 * Makes buttons mirror a QAction. FollowAction copies the action's enabled and checked state,
 * tips, icon and visibility onto a button, and ReleaseAction resets them on detach. Each button
 * reruns this sync from the action's changed signal, through a stored connection that is cut on
 * every rebinding. The hiddenByAction flag records that the action, not the owner, hid the button,
 * so only such a hide is undone. A click runs OnClick if set, otherwise triggers the action, then
 * syncs again.
 */
#include "widgets/BVButtons.h"

#include <QAction>

namespace {

// Icons are drawn 22 pixels square; the image button starts at 28 × 28.
constexpr int kImageSize = 22;

// Enabled, checked, hints, image and visibility of `button` from `action`.
void FollowAction(QAbstractButton* button, QAction* action, bool& hiddenByAction)
{
    button->setEnabled(action->isEnabled());
    button->setCheckable(action->isCheckable());
    if (action->isCheckable())
        button->setChecked(action->isChecked());
    button->setToolTip(action->toolTip());
    button->setStatusTip(action->statusTip());
    button->setIcon(action->icon());
    // If the action turns invisible while the button shows, the button hides and the flag is set,
    // and the flag brings it back once the action is visible again. A button its owner hid stays
    // hidden, because the flag was never set for it.
    if (!action->isVisible()) {
        if (!button->isHidden()) {
            button->hide();
            hiddenByAction = true;
        }
    } else if (hiddenByAction) {
        hiddenByAction = false;
        button->show();
    }
}

// Back to a free button: what the action gave it is taken away.
void ReleaseAction(QAbstractButton* button, bool& hiddenByAction)
{
    button->setChecked(false);
    button->setCheckable(false);
    button->setEnabled(true);
    button->setToolTip(QString());
    button->setStatusTip(QString());
    button->setIcon(QIcon());
    // The button is shown again only if the action had hidden it.
    if (hiddenByAction) {
        hiddenByAction = false;
        button->show();
    }
}

} // namespace

// ---------------------------------------------------------------- TBVImgSpeedButton

TBVImgSpeedButton::TBVImgSpeedButton(QWidget* parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(kImageSize, kImageSize));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    resize(28, 28);
    connect(this, &QAbstractButton::clicked, this, &TBVImgSpeedButton::Clicked);
}

TBVImgSpeedButton::~TBVImgSpeedButton() = default;

void TBVImgSpeedButton::SetAction(QAction* action)
{
    if (action == action_)
        return;
    // The old action's changed signal is cut before the new one is linked, so only the current
    // action drives the button.
    disconnect(changedConnection_);
    const bool hadAction = action_ != nullptr;
    action_ = action;
    if (!action) {
        ReleaseAction(this, hiddenByAction_);
        ShowCaption(ownCaption_);
        return;
    }
    // The own caption is the one shown before any action was attached.
    if (!hadAction)
        ownCaption_ = text();
    changedConnection_ = connect(action, &QAction::changed, this, &TBVImgSpeedButton::ActionChanged);
    // Syncs at once instead of waiting for the action's next change.
    ActionChanged();
}

void TBVImgSpeedButton::SetLinkCaption(bool value)
{
    if (value == linkCaption_)
        return;
    linkCaption_ = value;
    if (value && action_)
        ActionChanged();
    else if (!value)
        ShowCaption(ownCaption_);
}

void TBVImgSpeedButton::SetCaption(const QString& caption)
{
    ownCaption_ = caption;
    // With LinkCaption and an action, the caption is stored for later, but the action's caption
    // stays on screen.
    if (!(linkCaption_ && action_))
        ShowCaption(caption);
}

void TBVImgSpeedButton::ActionChanged()
{
    if (!action_)
        return;
    FollowAction(this, action_, hiddenByAction_);
    ShowCaption(linkCaption_ ? action_->text() : ownCaption_);
}

void TBVImgSpeedButton::ShowCaption(const QString& caption)
{
    setText(caption);
    // An empty caption falls back to showing the image only.
    setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

void TBVImgSpeedButton::Clicked()
{
    // OnClick takes the place of triggering: with it set, the action is not triggered at all,
    // though the button is still synced to it below.
    if (OnClick)
        OnClick(this);
    else if (action_)
        action_->trigger();
    // The action decides the checked state, whatever the click did to ours.
    if (action_)
        ActionChanged();
}

// ---------------------------------------------------------------- TBVButton

TBVButton::TBVButton(QWidget* parent)
    : QPushButton(parent)
{
    setIconSize(QSize(kImageSize, kImageSize));
    connect(this, &QAbstractButton::clicked, this, &TBVButton::Clicked);
    // The queued refresh runs after the code that creates the button has returned.
    PostRefresh();
}

TBVButton::~TBVButton() = default;

void TBVButton::SetAction(QAction* action)
{
    if (action == action_)
        return;
    disconnect(changedConnection_);
    action_ = action;
    if (!action) {
        ReleaseAction(this, hiddenByAction_);
        return;
    }
    changedConnection_ = connect(action, &QAction::changed, this, &TBVButton::ActionChanged);
    FollowAction(this, action, hiddenByAction_);
    // The action's text replaces caption_, and detaching later leaves that text in caption_.
    caption_ = action->text();
    PostRefresh();
}

void TBVButton::SetShowCaption(bool value)
{
    if (value == showCaption_)
        return;
    showCaption_ = value;
    PostRefresh();
}

void TBVButton::SetCaption(const QString& caption)
{
    caption_ = caption;
    // Applied at once, unlike SetShowCaption, which goes through the queue.
    RefreshCaption();
}

void TBVButton::ActionChanged()
{
    if (!action_)
        return;
    FollowAction(this, action_, hiddenByAction_);
    caption_ = action_->text();
    RefreshCaption();
}

void TBVButton::PostRefresh()
{
    // Several requests made before the queue runs share one refresh.
    if (refreshPosted_)
        return;
    refreshPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshPosted_ = false;
            RefreshCaption();
        },
        Qt::QueuedConnection);
}

void TBVButton::RefreshCaption()
{
    // caption_ is kept while hidden, so turning ShowCaption back on draws it again.
    setText(showCaption_ ? caption_ : QString());
}

void TBVButton::Clicked()
{
    if (OnClick)
        OnClick(this);
    else if (action_)
        action_->trigger();
    // Resyncs after the click, as TBVImgSpeedButton does.
    if (action_)
        ActionChanged();
}
