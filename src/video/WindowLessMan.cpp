/*
 * Shows video frames from a media graph in a canvas widget, hosted in the window control, an
 * external preview form or a full-screen plate. CreateRenderer makes a converter and the video
 * sink, and AttachToGraph adds both filters to a graph. The sink's streaming thread posts a frame
 * message that WndProc turns into TakeFrame, which hands the newest frame to the canvas.
 * UpdateVideoRect and ApplyWindow fit the picture, borders and flips to whichever host is in use.
 * The overlay setters all end in RefreshInsert, so a changed style is redrawn at the native frame
 * size.
 */
#include "video/WindowLessMan.h"

#include "base/FormatDescriptions.h"
#include "media/GrapheMan.h"
#include "messaging/BVMessages.h"
#include "taps/VideoSink.h"
#include "video/FullScreenPlate.h"
#include "video/PreviewForm.h"
#include "widgets/ImageLists.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

const QString TWindowLessMan::kRendererName = QStringLiteral("BV VideoWindow");

TWindowLessMan::TWindowLessMan(QObject* owner, IGraphPlatform* platform)
    : TBVActionComponent(owner)
    , framePending_(std::make_shared<std::atomic<bool>>(false))
{
    // Without a platform sink_ stays null, and every renderer method below returns early or
    // reports nothing.
    if (platform)
        CreateRenderer(*platform);
    SetImages(PackImages());
    Initialize();
}

TFullScreenPlate* TWindowLessMan::Plate()
{
    // Made when first needed: a presenter without a window (the probe's)
    // never makes a window of its own.
    if (!plate_) {
        plate_ = std::make_unique<TFullScreenPlate>();
        // A negative interval is clamped to 0 for the quit timer.
        plate_->QuitTimer().setInterval(qMax(timerInterval_, 0));
        plate_->SetBackColor(ToQColor(backColor_));
        plate_->installEventFilter(this);
        // Its keys are the presenter's: Alt+Entrée leaves full screen.
        plate_->addActions(Actions());
    }
    return plate_.get();
}

TPreviewForm* TWindowLessMan::PreviewForm()
{
    if (!preview_) {
        preview_ = std::make_unique<TPreviewForm>();
        preview_->installEventFilter(this);
        preview_->addActions(Actions());
        preview_->OnUserClose = [this] {
            // When the action is checked, it is unchecked so it does not stay checked after the
            // window closed; otherwise the preview is switched off directly.
            if (caExternalPreview && caExternalPreview->Checked())
                caExternalPreview->SetChecked(false);
            else
                SetExternalPreview(false);
        };
        preview_->OnClick = [this] {
            if (OnPreviewClick)
                OnPreviewClick();
        };
        preview_->OnExitSizeMove = [this] {
            if (OnPreviewExitSizeMove)
                OnPreviewExitSizeMove(preview_->geometry());
        };
    }
    return preview_.get();
}

TWindowLessMan::~TWindowLessMan()
{
    // The port is closed and the sink's callback cleared first, so no frame message is posted
    // while the component is being torn down.
    CloseMessagePort();
    if (sink_)
        sink_->SetOnFramePresented({});
    AttachToGraph(nullptr);
    // The canvas belongs to the widget it covers; if that widget already deleted it, the QPointer
    // is null and this delete does nothing.
    delete canvas_.data();
}

void TWindowLessMan::CreateRenderer(IGraphPlatform& platform)
{
    // The sink takes BGRx only: the converter in front of it takes any
    // decoded picture.
    converter_ = platform.CreateFilter(QStringLiteral("videoconvert"));
    sinkFilter_ = platform.CreateFilter(QString::fromLatin1(kVideoSinkFactoryName));
    sink_ = TVideoSink::FromFilter(sinkFilter_);
    // Either filter missing means no renderer at all: both are released.
    if (!converter_ || !sink_) {
        converter_.reset();
        sinkFilter_.reset();
        sink_ = nullptr;
        return;
    }
    // One message at a time: the interface takes the newest frame when it
    // gets to it.
    sink_->SetOnFramePresented([port = MessagePort(), pending = framePending_](std::uint64_t) {
        // exchange returns the old value, so only the first frame after a take posts. For example,
        // if frames 1, 2 and 3 arrive before the interface runs, only frame 1 posts, and TakeFrame
        // then reads frame 3. A failed post resets the flag so the next frame tries again.
        if (!pending->exchange(true))
            if (!port->PostMessage(BVM_FramePresented))
                pending->store(false);
    });
}

// --- Where the video is shown ---

void TWindowLessMan::SetWindow(QWidget* control)
{
    if (window_ == control)
        return;
    if (window_)
        window_->removeEventFilter(this);
    window_ = control;
    if (window_)
        window_->installEventFilter(this);
    // While the external preview is on it stays the target; the new control becomes the target
    // when the preview is switched off.
    if (!externalPreview_)
        SetTarget(window_);
}

QWidget* TWindowLessMan::Target() const
{
    return target_.data();
}

void TWindowLessMan::SetTarget(QWidget* target)
{
    target_ = target;
    // The canvas is made once, on the first non-null target; later targets reuse it, and
    // PlaceCanvas moves it.
    if (!canvas_ && target_) {
        canvas_ = new TVideoCanvas(target_);
        canvas_->PaintOverlay = [this](QPainter& painter, const QRectF& picture) {
            if (insertShown_)
                overlay_.Paint(painter, picture);
        };
    }
    PlaceCanvas();
    UpdateVideoRect();
}

void TWindowLessMan::PlaceCanvas()
{
    if (!canvas_)
        return;
    // Full screen hosts the canvas on the plate, creating the plate if needed; the quit panel is
    // raised so the canvas does not cover it.
    QWidget* host = fullScreen_ ? static_cast<QWidget*>(Plate()) : target_.data();
    if (host && canvas_->parentWidget() != host)
        canvas_->AttachTo(host);
    if (fullScreen_)
        Plate()->PanelQuit()->raise();
}

bool TWindowLessMan::eventFilter(QObject* watched, QEvent* event)
{
    // In full screen the outside colour is the back colour, so palette changes of the target are
    // ignored there.
    if (event->type() == QEvent::Resize && (watched == target_ || watched == plate_.get()))
        UpdateVideoRect();
    else if (event->type() == QEvent::PaletteChange && watched == target_ && canvas_ && !fullScreen_)
        canvas_->SetOutsideColor(target_->palette().color(target_->backgroundRole()));
    return TBVActionComponent::eventFilter(watched, event);
}

void TWindowLessMan::SetWinBorderWidth(int width)
{
    winBorderWidth_ = width;
    if (!fullScreen_)
        UpdateVideoRect();
}

void TWindowLessMan::SetFullBorderWidth(int width)
{
    fullBorderWidth_ = width;
    if (fullScreen_)
        UpdateVideoRect();
}

void TWindowLessMan::SetBorderColor(TColor color)
{
    borderColor_ = color;
    // The width used is the one of the current mode.
    if (canvas_)
        canvas_->SetBorder(fullScreen_ ? fullBorderWidth_ : winBorderWidth_, ToQColor(borderColor_));
}

void TWindowLessMan::SetKeepAspectratio(bool on)
{
    keepAspect_ = on;
    if (canvas_)
        canvas_->SetKeepAspect(keepAspect_, displayAspect_);
}

void TWindowLessMan::SetBackColor(TColor color)
{
    backColor_ = color;
    if (plate_)
        plate_->SetBackColor(ToQColor(color));
    // Only full screen uses the back colour around the picture; windowed mode uses the target's
    // palette.
    if (fullScreen_ && canvas_)
        canvas_->SetOutsideColor(ToQColor(color));
}

void TWindowLessMan::SetTimerInterval(int ms)
{
    timerInterval_ = ms;
    if (plate_)
        plate_->QuitTimer().setInterval(qMax(ms, 0));
}

// --- The renderer ---

void TWindowLessMan::AttachToGraph(TGrapheMan* graph)
{
    if (!sink_)
        return;
    if (graph && graph == graph_) {
        // Already there, and maybe connected: left as it is.
        ApplyWindow();
        return;
    }
    // The renderer leaves the old graph before joining the new one.
    if (graph_ && graph_->FilterGraph()) {
        IFilterGraph& old = *graph_->FilterGraph();
        old.RemoveFilter(converter_);
        old.RemoveFilter(sinkFilter_);
    }
    graph_ = graph;
    if (!graph_ || !graph_->FilterGraph())
        return;
    IFilterGraph& g = *graph_->FilterGraph();
    // If adding either filter or the direct connection fails, both filters are removed and graph_
    // is cleared, so the renderer belongs to no graph.
    if (g.AddFilter(sinkFilter_, kRendererName) == TAddFilterResult::Failed
        || g.AddFilter(converter_, kRendererName + QStringLiteral(" Converter")) == TAddFilterResult::Failed
        || !g.ConnectDirect(IFilterGraph::PinAt(converter_, 1), IFilterGraph::PinAt(sinkFilter_, 0))) {
        g.RemoveFilter(converter_);
        g.RemoveFilter(sinkFilter_);
        graph_ = nullptr;
        return;
    }
    ApplyWindow();
}

void TWindowLessMan::SetAspect(int x, int y)
{
    aspectX_ = x;
    aspectY_ = y;
    UpdateVideoRect();
}

void TWindowLessMan::SetDisplayAspect(double aspect)
{
    displayAspect_ = aspect;
    if (canvas_)
        canvas_->SetKeepAspect(keepAspect_, displayAspect_);
}

void TWindowLessMan::TakeFrame()
{
    // Cleared before reading, so a frame arriving during the take posts a fresh message instead of
    // being lost.
    framePending_->store(false);
    if (!sink_)
        return;
    std::int64_t pts = -1;
    QElapsedTimer clock;
    clock.start();
    const QImage frame = sink_->LastFrame(&pts);
    takeNs_ += clock.nsecsElapsed();
    if (frame.isNull())
        return;
    // RedrawInsert draws at nativeSize_, so a size change (including the first frame, from empty)
    // needs a redraw of the overlay.
    const bool sizeChanged = frame.size() != nativeSize_;
    nativeSize_ = frame.size();
    shownPts_ = pts;
    // Called before the overlay redraw so values tied to this time stamp are current when the
    // lines are drawn.
    FrameAboutToShow(pts);
    if (sizeChanged && insertShown_)
        RedrawInsert();
    // Counted even without a canvas, which is why FramesTaken can exceed GetFramesDrawn.
    ++frameSerial_;
    if (canvas_)
        canvas_->SetFrame(frame, frameSerial_);
}

bool TWindowLessMan::GetCurrentImage(QImage& image)
{
    if (!sink_)
        return false;
    std::int64_t pts = -1;
    QImage frame = sink_->LastFrame(&pts);
    if (frame.isNull())
        return false;
    // Leaves nativeSize_ and shownPts_ untouched; only the still gets the overlay drawn at its
    // size.
    FrameAboutToShow(pts);
    if (flipH_ || flipV_)
        frame = frame.mirrored(flipH_, flipV_);
    if (insertShown_) {
        // Whatever the lag: the still carries the lines as they are now.
        overlay_.Redraw(frame.size());
        overlay_.BlendInto(frame);
    }
    image = frame;
    return true;
}

int TWindowLessMan::GetFramesDrawn() const
{
    return canvas_ ? int(canvas_->FramesPainted()) : 0;
}

void TWindowLessMan::RepaintVideo()
{
    if (canvas_)
        canvas_->repaint();
}

void TWindowLessMan::ClearWindow()
{
    if (canvas_)
        canvas_->Clear();
}

void TWindowLessMan::PaintRequest()
{
    if (canvas_)
        canvas_->update();
}

QRect TWindowLessMan::AvailableScreenArea() const
{
    QScreen* screen = target_ ? target_->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return QRect();
    // The screen's size from (0, 0), not its position on the desktop.
    return QRect(QPoint(0, 0), screen->geometry().size());
}

void TWindowLessMan::UpdateVideoRect()
{
    // windowRect_ keeps its old value without a target; fullRect_ is always recomputed.
    if (target_)
        windowRect_ = FitAspectRect(aspectX_, aspectY_, target_->rect(), winBorderWidth_, true);
    fullRect_ = FitAspectRect(aspectX_, aspectY_, AvailableScreenArea(), fullBorderWidth_, true);
    if (!canvas_)
        return;
    if (fullScreen_) {
        canvas_->SetVideoRect(fullRect_);
        canvas_->SetBorder(fullBorderWidth_, ToQColor(borderColor_));
        canvas_->SetOutsideColor(ToQColor(backColor_));
        Plate()->PanelQuit()->raise();
        canvas_->update();
    } else {
        ApplyWindow();
    }
}

void TWindowLessMan::ApplyWindow()
{
    // In full screen the windowed settings are not applied; UpdateVideoRect handles that mode
    // itself.
    if (!canvas_ || fullScreen_)
        return;
    PlaceCanvas();
    canvas_->SetVideoRect(windowRect_);
    canvas_->SetBorder(winBorderWidth_, ToQColor(borderColor_));
    if (target_)
        canvas_->SetOutsideColor(target_->palette().color(target_->backgroundRole()));
    canvas_->SetKeepAspect(keepAspect_, displayAspect_);
    canvas_->SetFlips(flipH_, flipV_);
    canvas_->update();
}

void TWindowLessMan::SetFullScreen(bool on)
{
    if (on == fullScreen_)
        return;
    fullScreen_ = on;
    if (on) {
        // The screen the target is on, else the primary one.
        QScreen* screen = target_ ? target_->screen() : QGuiApplication::primaryScreen();
        Plate()->SetBackColor(ToQColor(backColor_));
        Plate()->ShowOn(screen, timerInterval_);
        PlaceCanvas();
        UpdateVideoRect();
    } else {
        // The plate is hidden, not destroyed, and is reused on the next switch.
        Plate()->QuitTimer().stop();
        Plate()->hide();
        PlaceCanvas();
        UpdateVideoRect();
    }
}

void TWindowLessMan::SetFlipVertical(bool on)
{
    flipV_ = on;
    if (canvas_)
        canvas_->SetFlips(flipH_, flipV_);
}

void TWindowLessMan::SetFlipHorizontal(bool on)
{
    flipH_ = on;
    if (canvas_)
        canvas_->SetFlips(flipH_, flipV_);
}

QRectF TWindowLessMan::OutputRect() const
{
    // Example: with only flipH_ on, the result runs from (1, 0) to (0, 1); QRectF keeps the
    // reversed corners, so its width is -1.
    const qreal left = flipH_ ? 1 : 0;
    const qreal right = flipH_ ? 0 : 1;
    const qreal top = flipV_ ? 1 : 0;
    const qreal bottom = flipV_ ? 0 : 1;
    // As (left, top) and (right, bottom) corners, possibly reversed.
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void TWindowLessMan::SetExternalPreview(bool on)
{
    if (on == externalPreview_)
        return;
    externalPreview_ = on;
    if (on) {
        // Shown at the saved bounds, then made the target, which moves the canvas into it.
        PreviewForm()->setGeometry(previewBounds_);
        PreviewForm()->show();
        PreviewForm()->raise();
        SetTarget(PreviewForm());
    } else {
        // Also after the user closed it: the bounds it had are kept.
        previewBounds_ = PreviewForm()->geometry();
        PreviewForm()->hide();
        SetTarget(window_);
    }
}

QRect TWindowLessMan::PreviewBounds() const
{
    // While visible the live geometry wins over the saved one.
    return preview_ && preview_->isVisible() ? preview_->geometry() : previewBounds_;
}

void TWindowLessMan::SetPreviewBounds(const QRect& bounds)
{
    previewBounds_ = bounds;
    if (preview_ && preview_->isVisible())
        preview_->setGeometry(bounds);
}

// --- Overlay ---

void TWindowLessMan::SetInsertFont(const TFontValue& font)
{
    overlay_.Font = font;
    RefreshInsert();
}

void TWindowLessMan::SetInsertBorderWidth(int width)
{
    overlay_.BorderWidth = width;
    RefreshInsert();
}

void TWindowLessMan::SetInsertBorderColor(TColor color)
{
    overlay_.BorderColor = color;
    RefreshInsert();
}

void TWindowLessMan::SetInsertTransparency(double opacity)
{
    overlay_.Transparency = opacity;
    RefreshInsert();
}

void TWindowLessMan::SetInsertTransparentColor(TColor color)
{
    overlay_.TransparentColor = color;
    RefreshInsert();
}

void TWindowLessMan::SetInsertAntiAliasing(bool on)
{
    overlay_.AntiAliasing = on;
    RefreshInsert();
}

void TWindowLessMan::SetInsertAlignLines(int align)
{
    overlay_.SetAlignLines(align);
    RefreshInsert();
}

void TWindowLessMan::SetInsertPosition(const QPoint& position)
{
    overlay_.Position = position;
    RefreshInsert();
}

void TWindowLessMan::SetInsertAutoSize(bool on)
{
    overlay_.AutoSize = on;
    RefreshInsert();
}

void TWindowLessMan::ShowInsert(bool on)
{
    if (on) {
        insertShown_ = true;
        RedrawInsert();
    } else {
        insertShown_ = false;
        if (canvas_)
            canvas_->update();
    }
}

int TWindowLessMan::AvgSyncOffset() const
{
    return sink_ ? sink_->AvgSyncOffsetMs() : 0;
}

void TWindowLessMan::RefreshInsert()
{
    // maxSynchro_ 0 disables the lag check. For example, with 40 and an average lateness of 50 ms
    // the redraw is skipped; ShowInsert(true) still redraws, through RedrawInsert.
    if (insertShown_ && (maxSynchro_ == 0 || AvgSyncOffset() < maxSynchro_))
        RedrawInsert();
}

void TWindowLessMan::RedrawInsert()
{
    // Calling this also shows the overlay.
    insertShown_ = true;
    // Without a picture there is no size to draw for.
    if (nativeSize_.isEmpty())
        return;
    QElapsedTimer clock;
    clock.start();
    overlay_.Redraw(nativeSize_);
    overlayNs_ += clock.nsecsElapsed();
    // Only the picture area is repainted, not the borders.
    if (canvas_)
        canvas_->update(canvas_->PictureRect());
}

// --- Messages ---

void TWindowLessMan::WndProc(TBVMessage& message)
{
    switch (message.Msg) {
    case BVM_FramePresented:
        TakeFrame();
        return;
    case BVM_GetCurrentImage: {
        auto* image = reinterpret_cast<QImage*>(message.WParam);
        // A null pointer in WParam gives result 0.
        message.Result = image && GetCurrentImage(*image) ? 1 : 0;
        return;
    }
    case BVM_FramesDrawn:
        if (auto* drawn = reinterpret_cast<int*>(message.LParam))
            *drawn = GetFramesDrawn();
        return;
    default:
        // Every other message goes to the action component.
        TBVActionComponent::WndProc(message);
    }
}
