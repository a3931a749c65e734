#include "widgets/ImageLists.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <iterator>

// Registers the pictures: they live in a static library, so their resource
// must be pulled in explicitly (outside any namespace).
static void LoadWidgetIcons()
{
    static const bool loaded = [] {
        Q_INIT_RESOURCE(widget_icons);
        return true;
    }();
    (void)loaded;
}

namespace {

struct TImageEntry {
    int Index;
    const char* File; // in icons/
};

// What each picture shows is in its comment; the order of a table is its
// list's order, and the index is written out so a gap cannot go unnoticed.
constexpr TImageEntry kPack[] = {
    {PackImage::MinuteBack, "minute-back.svg"},           // three left triangles: one minute back
    {PackImage::SecondBack, "second-back.svg"},           // two left triangles: one second back
    {PackImage::FrameBack, "frame-back.svg"},             // left triangle and bar: one frame back
    {PackImage::FrameForward, "frame-forward.svg"},       // bar and right triangle: one frame forward
    {PackImage::SecondForward, "second-forward.svg"},     // two right triangles: one second forward
    {PackImage::MinuteForward, "minute-forward.svg"},     // three right triangles: one minute forward
    {PackImage::End, "end.svg"},                          // two right triangles and bar: to the end
    {PackImage::Start, "start.svg"},                      // bar and two left triangles: to the start
    {PackImage::Pause, "pause.svg"},                      // two bars: pause
    {PackImage::Play, "play.svg"},                        // green triangle: play
    {PackImage::SoundOn, "sound-on.svg"},                 // speaker with waves: sound on
    {PackImage::FullScreen, "fullscreen.svg"},            // four corners around a screen: full screen
    {PackImage::FlipHorizontalOn, "flip-horizontal-on.svg"},   // mirrored pair about a vertical axis
    {PackImage::FlipHorizontalOff, "flip-horizontal-off.svg"}, // the same, struck out
    {PackImage::FlipVerticalOff, "flip-vertical-off.svg"},     // mirrored pair about a horizontal axis, struck out
    {PackImage::FlipVerticalOn, "flip-vertical-on.svg"},       // mirrored pair about a horizontal axis
    {PackImage::Mute, "mute.svg"},                        // speaker with a red cross: sound off
    {PackImage::OverlayOn, "overlay-on.svg"},             // yellow T on a screen: overlay on
    {PackImage::OverlayOff, "overlay-off.svg"},           // the same, struck out
    {PackImage::ExternalOpen, "external-open.svg"},       // arrow out to a second window: separate window
    {PackImage::ExternalClose, "external-close.svg"},     // arrow back from the second window: embedded video
};

constexpr TImageEntry kAudioStatus[] = {
    {AudioStatusImage::NoAudio, "audio-none.svg"},       // grey speaker: no audio stream
    {AudioStatusImage::BadAudio, "audio-bad.svg"},       // speaker with a warning sign: stream not decoded
    {AudioStatusImage::ErrorAudio, "audio-error.svg"},   // speaker with a red disc: no sound renderer
    {AudioStatusImage::Muted, "mute.svg"},               // speaker with a red cross: muted
    {AudioStatusImage::AudioOn, "sound-on.svg"},         // speaker with waves: playing
};

constexpr TImageEntry kApp[] = {
    {AppImage::Options, "options.svg"},             // gear
    {AppImage::About, "about.svg"},                 // "i" in a blue disc
    {AppImage::Help, "help.svg"},                   // "?" in a green disc
    {AppImage::Scripts, "scripts.svg"},             // page with braces
    {AppImage::Quit, "quit.svg"},                   // door with an arrow out
    {AppImage::Paste, "paste.svg"},                 // clipboard with a page
    {AppImage::SaveAs, "save-as.svg"},              // floppy disk with a pencil
    {AppImage::ParentFolder, "parent-folder.svg"},  // folder with an arrow up
    {AppImage::New, "new.svg"},                     // page with a green plus
    {AppImage::Save, "save.svg"},                   // floppy disk
    {AppImage::Open, "open.svg"},                   // open folder
    {AppImage::Close, "close.svg"},                 // page with a red cross
    {AppImage::EMail, "email.svg"},                 // envelope
    {AppImage::HomePage, "home.svg"},               // house
    {AppImage::Custom, "custom.svg"},               // three sliders
    {AppImage::Recent, "recent.svg"},               // page with a clock
    {AppImage::Folder, "folder.svg"},               // closed folder
    {AppImage::Document, "document.svg"},           // page of text
    {AppImage::StartMacro, "macro-record.svg"},     // red disc: start recording
    {AppImage::StopMacro, "macro-stop.svg"},        // square: stop recording
    {AppImage::ExecuteMacro, "macro-run.svg"},      // page with a green triangle: run
};

constexpr TImageEntry kMain[] = {
    {MainImage::Grab, "grab.svg"},                          // camera
    {MainImage::Copy, "copy.svg"},                          // two pages
    {MainImage::Intervallo, "intervallo.svg"},              // stopwatch
    {MainImage::VideoLeft, "video-left.svg"},               // video pane on the left
    {MainImage::VideoRight, "video-right.svg"},             // video pane on the right
    {MainImage::Imagette, "imagette.svg"},                  // landscape picture: the thumbnail
    {MainImage::SaveSettings, "save-settings.svg"},         // picture with a gear
    {MainImage::DVSettings, "dv-settings.svg"},             // "DV" on a cassette
    {MainImage::OverlaySettings, "overlay-settings.svg"},   // overlay screen with a gear
    {MainImage::Abort, "abort.svg"},                        // red octagon: stop what runs
    {MainImage::IntervalloStart, "intervallo-start.svg"},   // stopwatch with a green triangle
    {MainImage::IntervalloBreak, "intervallo-break.svg"},   // stopwatch with a red square
    {MainImage::AspectNormal, "aspect-normal.svg"},         // frame with a diagonal arrow: normal aspect
    {MainImage::Aspect4x3, "aspect-4x3.svg"},               // 4:3 frame
    {MainImage::Aspect16x9, "aspect-16x9.svg"},             // 16:9 frame
    {MainImage::AspectNative, "aspect-native.svg"},         // film frame: the file's own aspect
};

template <size_t N>
constexpr bool IndexedInOrder(const TImageEntry (&table)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (table[i].Index != static_cast<int>(i))
            return false;
    return true;
}
static_assert(IndexedInOrder(kPack) && std::size(kPack) == PackImage::Count);
static_assert(IndexedInOrder(kAudioStatus) && std::size(kAudioStatus) == AudioStatusImage::Count);
static_assert(IndexedInOrder(kApp) && std::size(kApp) == AppImage::Count);
static_assert(IndexedInOrder(kMain) && std::size(kMain) == MainImage::Count);

const QString kPrefix = QStringLiteral(":/framelift/icons/");

template <size_t N>
QStringList Files(const TImageEntry (&table)[N])
{
    LoadWidgetIcons();
    QStringList files;
    for (const TImageEntry& e : table)
        files.append(kPrefix + QLatin1String(e.File));
    return files;
}

template <size_t N>
QList<QIcon> Icons(const TImageEntry (&table)[N])
{
    QList<QIcon> icons;
    for (const QString& file : Files(table))
        icons.append(ImageFromFile(file));
    return icons;
}

} // namespace

QStringList PackImageFiles() { return Files(kPack); }
QStringList AudioStatusImageFiles() { return Files(kAudioStatus); }
QStringList AppImageFiles() { return Files(kApp); }
QStringList MainImageFiles() { return Files(kMain); }

QList<QIcon> PackImages() { return Icons(kPack); }
QList<QIcon> AudioStatusImages() { return Icons(kAudioStatus); }
QList<QIcon> AppImages() { return Icons(kApp); }
QList<QIcon> MainImages() { return Icons(kMain); }

QIcon ImageFromFile(const QString& file)
{
    LoadWidgetIcons();
    const QString path = file.startsWith(u':') ? file : kPrefix + file;
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    // Drawn at the designed size and at the sizes of larger screens and
    // menus; QIcon scales between them and greys the disabled state.
    QIcon icon;
    for (const int side : {16, ImageSize, 32, 2 * ImageSize, 64}) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
