#pragma once
// The surface the presenter paints on: a child covering its whole parent (the
// video control, the external window or the full-screen plate). Outside the
// video rectangle grown by the border it shows the parent's colour, in the
// ring the border colour, inside the last frame (mirrored by the flips) with
// the overlay on top. It counts the frames it actually painted.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>

class QPainter;

class TVideoCanvas : public QWidget {
    Q_OBJECT
public:
    explicit TVideoCanvas(QWidget* parent = nullptr);

    // Follows the parent's size; moving the canvas to another parent keeps it
    // covering that one.
    void AttachTo(QWidget* parent);

    void SetVideoRect(const QRect& rect);
    QRect VideoRect() const { return videoRect_; }
    void SetBorder(int width, const QColor& color);
    // Colour outside the border (the control's own, or the plate's).
    void SetOutsideColor(const QColor& color);
    void SetFlips(bool horizontal, bool vertical);
    // Letter-box the picture to its display aspect inside the video rectangle.
    void SetKeepAspect(bool on, double displayAspect);

    // A new frame to show (serial increases with every frame taken).
    void SetFrame(const QImage& frame, std::uint64_t serial);
    const QImage& Frame() const { return frame_; }
    // Nothing shown: the whole surface in the outside colour.
    void Clear();
    bool Cleared() const { return cleared_; }

    // Drawn over the picture: painter, rectangle the native picture occupies.
    std::function<void(QPainter&, const QRectF&)> PaintOverlay;

    // Frames painted at least once since creation, and the time spent
    // painting (nanoseconds).
    std::uint64_t FramesPainted() const { return framesPainted_; }
    std::int64_t PaintNs() const { return paintNs_; }

    // Where the picture lies inside the video rectangle.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect videoRect_;
    int borderWidth_ = 0;
    QColor borderColor_ = Qt::red;
    QColor outsideColor_ = Qt::lightGray;
    bool flipH_ = false;
    bool flipV_ = false;
    bool keepAspect_ = false;
    double displayAspect_ = 0;
    QImage frame_;
    std::uint64_t serial_ = 0;
    std::uint64_t paintedSerial_ = 0;
    std::uint64_t framesPainted_ = 0;
    std::int64_t paintNs_ = 0;
    bool cleared_ = true;
};

// Fills `outer` minus `inner` as four strips: left, right, top, bottom.
void FillRing(QPainter& painter, const QRect& outer, const QRect& inner, const QColor& color);
