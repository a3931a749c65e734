/*
 * Lays a bar's child widgets out in one row, left to right by left edge. childEvent collects new
 * child widgets into controls_ and filters their events, so a child's move, resize, show or hide
 * leads to Realign, as do the bar's own resize and show. Realign sorts the children, optionally
 * shares free width among separators, then places each visible child at buttonTop_ with
 * buttonHeight_. The aligning_ flag blocks re-entry from the layout's own geometry changes, and
 * realignPosted_ folds a burst of additions into one queued layout.
 */
#include "widgets/BVBar.h"

#include <QChildEvent>
#include <QEvent>

#include <algorithm>

TBVSeparator::TBVSeparator(QWidget* parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    // No background of its own: the parent's colour shows through.
    setAutoFillBackground(false);
    // 28 is the default buttonHeight_; Realign sets the height to buttonHeight_ anyway, and with
    // AutoSeparation the width as well.
    resize(8, 28);
}

TBVBar::TBVBar(QWidget* parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    resize(185, 41);
}

TBVBar::~TBVBar()
{
    // Children are destroyed after this object; they must not call back.
    for (const QPointer<QWidget>& w : std::as_const(controls_))
        if (w)
            w->removeEventFilter(this);
}

namespace {

// Comparing first avoids a layout when a setter is given the value already held; it serves the
// int, enum and bool fields alike.
template <typename T>
void SetAndRealign(TBVBar* bar, T& field, T value)
{
    if (field == value)
        return;
    field = value;
    bar->Realign();
}

} // namespace

void TBVBar::SetButtonHeight(int value) { SetAndRealign(this, buttonHeight_, value); }
void TBVBar::SetButtonWidth(int value) { SetAndRealign(this, buttonWidth_, value); }
void TBVBar::SetButtonMargin(int value) { SetAndRealign(this, buttonMargin_, value); }
void TBVBar::SetButtonTop(int value) { SetAndRealign(this, buttonTop_, value); }
void TBVBar::SetButtonSpacing(int value) { SetAndRealign(this, buttonSpacing_, value); }
void TBVBar::SetButtonMinWidth(int value) { SetAndRealign(this, buttonMinWidth_, value); }
void TBVBar::SetAlignment(TBarAlignment value) { SetAndRealign(this, alignment_, value); }
void TBVBar::SetAutosize(bool value) { SetAndRealign(this, autosize_, value); }
void TBVBar::SetAutoSeparation(bool value) { SetAndRealign(this, autoSeparation_, value); }

// A child reparented since the last sort, or turned into a window, can still be in controls_; such
// a child is left out here.
QList<QWidget*> TBVBar::Controls() const
{
    QList<QWidget*> list;
    for (const QPointer<QWidget>& w : controls_)
        if (w && w->parentWidget() == this && !w->isWindow())
            list.append(w);
    return list;
}

void TBVBar::SortControls()
{
    // Null and reparented entries are removed first, because the comparator below dereferences
    // every pointer.
    controls_.removeIf([this](const QPointer<QWidget>& w) { return !w || w->parentWidget() != this; });
    // A stable sort: children on the same left edge keep their current order.
    std::stable_sort(controls_.begin(), controls_.end(),
                     [](const QPointer<QWidget>& a, const QPointer<QWidget>& b) { return a->x() < b->x(); });
}

void TBVBar::Realign()
{
    // setGeometry and resize below can send Move and Resize events straight back into eventFilter
    // and resizeEvent; this flag turns those nested calls into no-ops.
    if (aligning_)
        return;
    aligning_ = true;
    SortControls();

    QList<QWidget*> row;
    for (const QPointer<QWidget>& w : std::as_const(controls_))
        if (!w->isWindow())
            row.append(w);

    // Each visible child adds its width plus one spacing, so starting at 2 × margin − spacing
    // gives a margin at each end and spacing only between children. With margin 2, spacing 4 and
    // two 28-wide buttons: 4 − 4 + 32 + 32 = 64 = 2 + 28 + 4 + 28 + 2.
    int total = 2 * buttonMargin_ - buttonSpacing_;
    int fixed = total;
    int separators = 0;
    for (QWidget* w : std::as_const(row)) {
        if (w->isHidden())
            continue;
        total += w->width() + buttonSpacing_;
        if (qobject_cast<TBVSeparator*>(w))
            ++separators;
        else
            fixed += w->width() + buttonSpacing_;
    }
    if (autoSeparation_ && separators > 0) {
        // A bar too narrow for its buttons leaves the separators empty.
        const int share = std::max(0, (width() - fixed) / separators);
        total = fixed;
        for (QWidget* w : std::as_const(row)) {
            if (w->isHidden() || !qobject_cast<TBVSeparator*>(w))
                continue;
            w->resize(share, w->height());
            total += share + buttonSpacing_;
        }
    }

    int x = buttonMargin_;
    if (alignment_ == baRight)
        x = width() - total;
    else if (alignment_ == baCenter)
        x = (width() - total) / 2;

    for (QWidget* w : std::as_const(row)) {
        // A hidden child is parked at the current x without advancing it. The next sort by left
        // edge then keeps it between its neighbours, and it returns there when shown.
        if (w->isHidden()) {
            w->move(x, w->y());
            continue;
        }
        w->setGeometry(x, buttonTop_, std::max(w->width(), buttonMinWidth_), buttonHeight_);
        // Reads the width just set, so buttonMinWidth_ is counted in the advance.
        x += w->width() + buttonSpacing_;
    }
    if (autosize_)
        resize(x + buttonMargin_, 2 * buttonTop_ + buttonHeight_);
    aligning_ = false;
}

void TBVBar::RequestRealign()
{
    // Several ChildAdded events before the queue runs share one posted layout. The functor has
    // this as its context, so Qt drops it if the bar is destroyed first.
    if (realignPosted_)
        return;
    realignPosted_ = true;
    // A child being added is not fully constructed yet: lay out once it is.
    QMetaObject::invokeMethod(
        this,
        [this] {
            realignPosted_ = false;
            Realign();
        },
        Qt::QueuedConnection);
}

void TBVBar::childEvent(QChildEvent* event)
{
    QFrame::childEvent(event);
    QObject* child = event->child();
    if (event->type() == QEvent::ChildAdded && child->isWidgetType()) {
        auto* w = static_cast<QWidget*>(child);
        // A child added again is kept in the list only once.
        if (!controls_.contains(w)) {
            controls_.append(w);
            w->installEventFilter(this);
        }
        RequestRealign();
    } else if (event->type() == QEvent::ChildRemoved) {
        // A child being destroyed is no longer a widget here: compare addresses.
        const qsizetype before = controls_.size();
        // Entries whose widgets are already gone are swept out too; a layout is posted only if
        // something was removed.
        controls_.removeIf([child](const QPointer<QWidget>& p) { return !p || p.data() == child; });
        child->removeEventFilter(this);
        if (controls_.size() != before)
            RequestRealign();
    }
}

bool TBVBar::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        // Events from an object that is no longer parented to the bar are ignored.
        if (watched->parent() == this && !aligning_)
            Realign();
        break;
    default:
        break;
    }
    // The event is never consumed here, so the child still receives it.
    return QFrame::eventFilter(watched, event);
}

void TBVBar::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // A width change moves right- and centre-aligned rows and changes the separators' share.
    Realign();
}

void TBVBar::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    Realign();
}
