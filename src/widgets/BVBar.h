#pragma once
// TBVBar lines its child controls up from left to right in the order of their
// left edges; TBVSeparator is the spacer it can stretch to fill the bar.
#include <QFrame>
#include <QList>
#include <QPointer>

class TBVSeparator : public QFrame {
    Q_OBJECT
public:
    explicit TBVSeparator(QWidget* parent = nullptr);
};

class TBVBar : public QFrame {
    Q_OBJECT
public:
    enum TBarAlignment { baLeft, baRight, baCenter };

    explicit TBVBar(QWidget* parent = nullptr);
    ~TBVBar() override;

    // Every setter lays the bar out again.
    int ButtonHeight() const { return buttonHeight_; }
    void SetButtonHeight(int value);
    // Stored for the bar's users; the layout keeps each child's own width.
    int ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int value);
    int ButtonMargin() const { return buttonMargin_; }
    void SetButtonMargin(int value);
    int ButtonTop() const { return buttonTop_; }
    void SetButtonTop(int value);
    int ButtonSpacing() const { return buttonSpacing_; }
    void SetButtonSpacing(int value);
    int ButtonMinWidth() const { return buttonMinWidth_; }
    void SetButtonMinWidth(int value);
    TBarAlignment Alignment() const { return alignment_; }
    void SetAlignment(TBarAlignment value);
    // The bar takes the size of its row.
    bool Autosize() const { return autosize_; }
    void SetAutosize(bool value);
    // Separators share the width the other children leave free.
    bool AutoSeparation() const { return autoSeparation_; }
    void SetAutoSeparation(bool value);

    // The child controls in row order (sorted by left edge as of the last
    // layout; a hidden child keeps its place).
    QList<QWidget*> Controls() const;

    // Sorts the children by left edge and places them. Calls made while a
    // layout runs are ignored.
    void Realign();

protected:
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SortControls();
    void RequestRealign();

    int buttonHeight_ = 28;
    int buttonWidth_ = 28;
    int buttonMargin_ = 0;
    int buttonTop_ = 4;
    int buttonSpacing_ = 0;
    int buttonMinWidth_ = 0;
    TBarAlignment alignment_ = baLeft;
    bool autosize_ = false;
    bool autoSeparation_ = false;
    bool aligning_ = false;
    bool realignPosted_ = false;
    QList<QPointer<QWidget>> controls_;
};
