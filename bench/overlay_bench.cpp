// Per-frame cost of the overlay during playback of a 1920×1080 video: the
// position texts change at every frame (a recording date and a time code, as
// with the DV date display on), so each frame redraws the overlay and blends
// it over the frame. The reported time is per frame, in milliseconds.
//
// Variants: the main window's overlay (bold yellow, auto size: 53 points,
// outline 2, anti-aliased), without anti-aliasing, without outline, and the
// blend alone.
#include "video/Overlay.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

constexpr QSize kNative(1920, 1080);
constexpr int kFrames = 500;

TOverlay PlaybackOverlay(int borderWidth, bool antialias)
{
    TOverlay overlay;
    overlay.Font.Color = BVColors::clYellow;
    overlay.Font.Bold = true;
    overlay.AutoSize = true;
    overlay.BorderWidth = borderWidth;
    overlay.AntiAliasing = antialias;
    overlay.Position = {5000, 8200};
    overlay.SetAlignLines(2);
    overlay.Lines[0].Visible = overlay.Lines[1].Visible = true;
    return overlay;
}

void SetTexts(TOverlay& overlay, int frame)
{
    const int seconds = 45 + frame / 25;
    overlay.Lines[0].Text = QStringLiteral("14/06/2015 10:%1:%2")
                                .arg(30 + seconds / 60, 2, 10, QLatin1Char('0'))
                                .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    const int at = 12 * 25 + frame;
    overlay.Lines[1].Text = QStringLiteral("0:%1:%2:%3")
                                .arg(at / 25 / 60 % 60, 2, 10, QLatin1Char('0'))
                                .arg(at / 25 % 60, 2, 10, QLatin1Char('0'))
                                .arg(at % 25, 2, 10, QLatin1Char('0'));
}

QImage Frame()
{
    QImage frame(kNative, QImage::Format_RGB32);
    frame.fill(qRgb(60, 90, 120));
    return frame;
}

void BM_RedrawAndBlend(benchmark::State& state)
{
    TOverlay overlay = PlaybackOverlay(int(state.range(0)), state.range(1) != 0);
    QImage frame = Frame();
    int n = 0;
    for (auto _ : state) {
        SetTexts(overlay, n++);
        overlay.Redraw(kNative);
        overlay.BlendInto(frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["box_pixels"] = double(overlay.Image().width()) * overlay.Image().height();
}
BENCHMARK(BM_RedrawAndBlend)
    ->ArgNames({"border", "antialias"})
    ->Args({2, 1})
    ->Args({2, 0})
    ->Args({0, 1})
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond);

void BM_BlendOnly(benchmark::State& state)
{
    TOverlay overlay = PlaybackOverlay(2, true);
    SetTexts(overlay, 0);
    overlay.Redraw(kNative);
    QImage frame = Frame();
    for (auto _ : state) {
        overlay.BlendInto(frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_BlendOnly)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
