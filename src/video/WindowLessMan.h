#pragma once
// The presenter: shows the video inside a control of the main window, in an
// external window or full screen. It owns the renderer (a converter and our
// video sink), places the picture in the largest rectangle of the aspect in
// force inside the available area, paints the coloured borders, mirrors the
// picture for the flips, draws the overlay over it, and hands out the picture
// on screen: GetCurrentImage is the one source of grabbed stills.
//
// Messages:
//   9217  GetCurrentImage into the QImage wParam points to (result 1 or 0).
//   9236  GetFramesDrawn into the integer lParam points to.
//   9290  (from the sink's streaming thread) a new frame waits; at most one
//         such message is pending, so a busy interface drops frames instead
//         of queueing them.
//
// User-interface thread only.
#include "actions/BVActionList.h"
#include "actions/BVActions.h"
#include "base/Color.h"
#include "media/GrapheMan.h"
#include "platform/FilterGraph.h"
#include "video/Overlay.h"
#include "video/VideoCanvas.h"

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TFullScreenPlate;
class TPreviewForm;
class TVideoCanvas;
class TVideoSink;
template <typename M>
class TActionTable;

class TWindowLessMan : public TBVActionComponent {
    Q_OBJECT
public:
    // The renderer's filters are made with `platform` (none: no renderer, and
    // every feature that needs it stays inert).
    TWindowLessMan(QObject* owner, IGraphPlatform* platform);
    ~TWindowLessMan() override;

    // Name of the renderer's input filter in the graph.
    static const QString kRendererName;  // "BV VideoWindow"

    // --- Where the video is shown ---
    QWidget* Window() const { return window_; }
    virtual void SetWindow(QWidget* control);
    // The control the video is currently shown in (the window control or
    // the external window); full screen shows it on the plate instead.
    QWidget* Target() const;

    int WinBorderWidth() const { return winBorderWidth_; }
    void SetWinBorderWidth(int width);
    int FullBorderWidth() const { return fullBorderWidth_; }
    void SetFullBorderWidth(int width);
    TColor BorderColor() const { return borderColor_; }
    void SetBorderColor(TColor color);
    bool KeepAspectratio() const { return keepAspect_; }
    void SetKeepAspectratio(bool on);
    TColor BackColor() const { return backColor_; }
    void SetBackColor(TColor color);
    int TimerInterval() const { return timerInterval_; }
    void SetTimerInterval(int ms);

    // --- The renderer ---
    // Removes the renderer from the previous graph, adds it to `graph` (the
    // sink under kRendererName), then ApplyWindow. Null only detaches.
    void AttachToGraph(TGrapheMan* graph);
    TGrapheMan* Graph() const { return graph_; }
    // The renderer's input filter (the converter before our sink).
    TFilterPtr RendererInput() const { return converter_; }
    TVideoSink* Sink() const { return sink_; }
    bool HasRenderer() const { return sink_ != nullptr; }

    // Aspect used to fit the video (0 for a value: the video fills the area).
    void SetAspect(int x, int y);
    QPoint Aspect() const { return QPoint(aspectX_, aspectY_); }
    // Display aspect of the picture for letter-boxing (0: its pixel size's).
    void SetDisplayAspect(double aspect);

    // The picture on screen at the video's native size, mirrored by the flips
    // and with the overlay blended in when it is shown. False (image
    // untouched) without a renderer or before the first frame.
    bool GetCurrentImage(QImage& image);
    // Frames painted (or, while the video is nowhere visible, taken for
    // display) since the component was created.
    int GetFramesDrawn() const;
    // Frames taken from the renderer for display, painted or not.
    std::uint64_t FramesTaken() const { return frameSerial_; }
    // Time spent (nanoseconds) taking frames from the sink and drawing the
    // overlay, since creation.
    std::int64_t TakeNs() const { return takeNs_; }
    std::int64_t OverlayNs() const { return overlayNs_; }
    // Native size of the last frame taken (empty before the first).
    QSize NativeSize() const { return nativeSize_; }
    // Time stamp (ns) of the last frame taken for display; -1 before the
    // first or when it had none.
    std::int64_t ShownFramePts() const { return shownPts_; }

    void RepaintVideo();
    void ClearWindow();
    // The paint request: borders and picture, repainted.
    virtual void PaintRequest();
    void UpdateVideoRect();
    void ApplyWindow();
    QRect WindowVideoRect() const { return windowRect_; }
    QRect FullScreenVideoRect() const { return fullRect_; }

    bool FullScreen() const { return fullScreen_; }
    void SetFullScreen(bool on);
    bool FlipVertical() const { return flipV_; }
    void SetFlipVertical(bool on);
    bool FlipHorizontal() const { return flipH_; }
    void SetFlipHorizontal(bool on);
    // The normalised output rectangle of the picture: (0, 0, 1, 1) with left
    // and right exchanged by the horizontal flip, top and bottom by the
    // vertical one (left, top, right, bottom).
    QRectF OutputRect() const;
    bool ExternalPreview() const { return externalPreview_; }
    void SetExternalPreview(bool on);
    // The external window's bounds: the window's own while it is shown, else
    // the saved ones (initially 0, 0, 640, 480).
    QRect PreviewBounds() const;
    void SetPreviewBounds(const QRect& bounds);

    TFullScreenPlate* Plate();
    TPreviewForm* PreviewForm();
    TVideoCanvas* Canvas() const { return canvas_.data(); }

    // The end of a move or resize of the external window (same bounds).
    std::function<void(const QRect& bounds)> OnPreviewExitSizeMove;
    // A left click in the external window.
    std::function<void()> OnPreviewClick;

    // --- Overlay ---
    TOverlay& Overlay() { return overlay_; }
    const TFontValue& InsertFont() const { return overlay_.Font; }
    void SetInsertFont(const TFontValue& font);
    int InsertBorderWidth() const { return overlay_.BorderWidth; }
    void SetInsertBorderWidth(int width);
    TColor InsertBorderColor() const { return overlay_.BorderColor; }
    void SetInsertBorderColor(TColor color);
    double InsertTransparency() const { return overlay_.Transparency; }
    void SetInsertTransparency(double opacity);
    TColor InsertTransparentColor() const { return overlay_.TransparentColor; }
    void SetInsertTransparentColor(TColor color);
    bool InsertAntiAliasing() const { return overlay_.AntiAliasing; }
    void SetInsertAntiAliasing(bool on);
    int InsertAlignLines() const { return overlay_.AlignLines(); }
    void SetInsertAlignLines(int align);
    QPoint InsertPosition() const { return overlay_.Position; }
    void SetInsertPosition(const QPoint& position);
    bool InsertAutoSize() const { return overlay_.AutoSize; }
    void SetInsertAutoSize(bool on);
    int MaxSynchro() const { return maxSynchro_; }
    void SetMaxSynchro(int ms) { maxSynchro_ = ms; }
    bool InsertShown() const { return insertShown_; }
    // On: shown and redrawn; off: hidden (the drawing is kept).
    void ShowInsert(bool on);
    // Redraws while shown, unless the renderer lags by MaxSynchro or more.
    void RefreshInsert();
    void RedrawInsert();
    // The renderer's average lateness in milliseconds (0 without one).
    int AvgSyncOffset() const;

    // --- Actions (none when missing) ---
    QPointer<TCheckAction> caFullscreen;
    QPointer<TCheckAction> caFlipVertical;
    QPointer<TCheckAction> caFlipHorizontal;
    QPointer<TCheckAction> caExternalPreview;
    QPointer<TCheckAction> caKeepAspectratio;
    QPointer<TIntegerAction> iaFullBorderWidth;
    QPointer<TIntegerAction> iaInsertAlignLines;
    QPointer<TIntegerAction> iaWinBorderWidth;
    QPointer<TColorAction> iaBorderColor;
    QPointer<TColorAction> iaBackColor;
    QPointer<TCheckAction> caInsertTextOn;
    QPointer<TIntegerAction> iaInsertBorderWidth;
    QPointer<TColorAction> iaInsertBorderColor;
    QPointer<TFontAction> faInsertFont;
    QPointer<TColorAction> iaInsertTransparentColor;
    QPointer<TCheckAction> caInsertAntiAliasing;
    QPointer<TDoubleAction> daInsertTransparency;
    QPointer<TPointAction> paInsertPosition;
    QPointer<TRectAction> raPreviewSave;
    QPointer<TIntegerAction> iaTimerInterval;
    QPointer<TNopeAction> naNextDecoderVideo;

    void CreateActions() override;
    void FindActions() override;
    void InitActions() override;
    void BindActions() override;

    void WndProc(TBVMessage& message) override;

    // naNextDecoderVideo's work (the video manager's).
    virtual void NextDecoderVideo() {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The frame stamped `pts` (ns, -1 when unknown) is about to be shown or
    // composed into a still: values drawn by the overlay that belong to it
    // are made current.
    virtual void FrameAboutToShow(std::int64_t pts) { (void)pts; }

private:
    static const TActionTable<TWindowLessMan>& ActionTable();
    void CreateRenderer(IGraphPlatform& platform);
    void TakeFrame();
    void SetTarget(QWidget* target);
    void PlaceCanvas();
    QRect AvailableScreenArea() const;

    TFilterPtr converter_;
    TFilterPtr sinkFilter_;
    TVideoSink* sink_ = nullptr;
    std::shared_ptr<std::atomic<bool>> framePending_;
    QPointer<TGrapheMan> graph_;

    QPointer<QWidget> window_;
    QPointer<QWidget> target_;
    QPointer<TVideoCanvas> canvas_;  // owned by whichever widget it covers
    std::unique_ptr<TFullScreenPlate> plate_;
    std::unique_ptr<TPreviewForm> preview_;
    QRect previewBounds_{0, 0, 640, 480};

    int winBorderWidth_ = 8;
    int fullBorderWidth_ = 8;
    TColor borderColor_ = BVColors::clSilver;
    bool keepAspect_ = false;
    TColor backColor_ = BVColors::clBlack;
    int timerInterval_ = 3000;
    int aspectX_ = 0;
    int aspectY_ = 0;
    double displayAspect_ = 0;
    QRect windowRect_;
    QRect fullRect_;
    bool fullScreen_ = false;
    bool flipV_ = false;
    bool flipH_ = false;
    bool externalPreview_ = false;
    QSize nativeSize_;
    std::uint64_t frameSerial_ = 0;
    std::int64_t shownPts_ = -1;
    std::int64_t takeNs_ = 0;
    std::int64_t overlayNs_ = 0;

    TOverlay overlay_;
    bool insertShown_ = false;
    int maxSynchro_ = 0;
};
