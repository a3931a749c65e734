#pragma once
// Image buttons bound to a QAction: enabled, checked, visible, hint (tool
// tip and status tip) and image follow the action as it changes, and a click
// triggers it. They take plain QActions, so typed actions fit as they are.
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <functional>

class QAction;

// TBVImgSpeedButton: a flat image button. With LinkCaption it shows the
// action's caption, otherwise the caption it had when an action was first
// attached. A button without caption shows its image only.
class TBVImgSpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit TBVImgSpeedButton(QWidget* parent = nullptr);
    ~TBVImgSpeedButton() override;

    QAction* Action() const { return action_.data(); }
    // Null detaches; the button then shows its own caption again.
    void SetAction(QAction* action);

    bool LinkCaption() const { return linkCaption_; }
    void SetLinkCaption(bool value);

    // The caption shown.
    QString Caption() const { return text(); }
    // The button's own caption (shown unless LinkCaption follows an action).
    void SetCaption(const QString& caption);

    // When set, a click runs it instead of triggering the action.
    std::function<void(TBVImgSpeedButton* sender)> OnClick;

private:
    void ActionChanged();
    void ShowCaption(const QString& caption);
    void Clicked();

    QPointer<QAction> action_;
    QMetaObject::Connection changedConnection_;
    bool linkCaption_ = false;
    QString ownCaption_;
    bool hiddenByAction_ = false;
};

// TBVButton: a push button with the action's image. ShowCaption draws the
// caption (the action's, or its own without an action) or leaves it out; the
// caption is refreshed through the event queue after creation, after
// ShowCaption changes and after an action is attached.
class TBVButton : public QPushButton {
    Q_OBJECT
public:
    explicit TBVButton(QWidget* parent = nullptr);
    ~TBVButton() override;

    QAction* Action() const { return action_.data(); }
    void SetAction(QAction* action);

    bool ShowCaption() const { return showCaption_; }
    void SetShowCaption(bool value);

    // The caption the button would draw (drawn only with ShowCaption).
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);

    std::function<void(TBVButton* sender)> OnClick;

private:
    void ActionChanged();
    void PostRefresh();
    void RefreshCaption();
    void Clicked();

    QPointer<QAction> action_;
    QMetaObject::Connection changedConnection_;
    bool showCaption_ = true;
    bool refreshPosted_ = false;
    QString caption_;
    bool hiddenByAction_ = false;
};
