// The toolbars on a real X display of their own (Xvfb), looked at in a
// screenshot (ffmpeg x11grab): every image button of the demo window shows
// its whole picture, found pixel for pixel inside the button. Set
// FRAMELIFT_KEEP_SHOTS to a folder to keep the screenshot.
#include "widgets/ImageLists.h"

#include "support/EventLoop.h"
#include "support/XDisplay.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#ifndef FRAMELIFT_TOOLBAR_DEMO
#error "FRAMELIFT_TOOLBAR_DEMO must name the built demo window"
#endif

namespace {

// The demo window is moved to 0,0 and sized 640 x 520, so it fits whole on this virtual screen.
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

struct TShownButton {
    QString List;
    int Index = -1;
    QRect Rect; // global
};

// The commonest colour of `r`: what the button is drawn on.
QRgb Background(const QImage& shot, const QRect& r)
{
    // Every pixel of r is counted. When two colours tie, the one the hash visits first wins; an
    // empty r leaves the count empty and returns 0.
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[shot.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return best;
}

// Mean difference per channel between `picture` and the best-matching 22 x 22
// square of `shot` inside `r`.
double BestMatch(const QImage& shot, const QRect& r, const QImage& picture)
{
    // The picture slides over every position where it fits entirely inside r. Each position scores
    // the sum of absolute channel differences divided by pixels × 3, so 0 means identical and 255
    // is the largest score. If r is smaller than the picture, the loops never run and the result
    // stays at the largest double.
    double best = std::numeric_limits<double>::max();
    for (int top = r.top(); top + picture.height() - 1 <= r.bottom(); ++top)
        for (int left = r.left(); left + picture.width() - 1 <= r.right(); ++left) {
            long sum = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    const QRgb a = picture.pixel(x, y);
                    const QRgb b = shot.pixel(left + x, top + y);
                    sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
                }
            best = std::min(best, double(sum) / (picture.width() * picture.height() * 3));
        }
    return best;
}

} // namespace

TEST(ToolbarDisplay, EveryButtonShowsItsWholePicture)
{
    // Without Xvfb or ffmpeg the test is skipped rather than failed.
    if (const QString missing = MissingProgram({"Xvfb", "ffmpeg"}); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    TXvfb x(QSize(kScreenWidth, kScreenHeight), 160);
    ASSERT_TRUE(x.Running()) << "no X server could be started: " << x.Failure().toStdString();
    QTemporaryDir dir;
    const QString keep = qEnvironmentVariable("FRAMELIFT_KEEP_SHOTS");
    // When no folder is given, the screenshot goes to the temporary folder, which is removed at
    // the end of the test.
    const QString shots = keep.isEmpty() ? dir.path() : keep;
    QDir().mkpath(shots);

    QProcess demo;
    demo.setProcessEnvironment(x.Environment());
    demo.start(QStringLiteral(FRAMELIFT_TOOLBAR_DEMO), QStringList());
    ASSERT_TRUE(demo.waitForStarted(30000));
    QByteArray out;
    // Standard output is read in pieces until "ready" arrives. The wait also stops if the demo
    // exits, so the next assertion can print its error output.
    ASSERT_TRUE(WaitUntil(
        [&] {
            out += demo.readAllStandardOutput();
            return out.contains("ready\n") || demo.state() != QProcess::Running;
        },
        kEventWaitMs))
        << "the window comes on screen";
    ASSERT_TRUE(out.contains("ready\n")) << demo.readAllStandardError().toStdString();

    std::vector<TShownButton> buttons;
    // Only the seven-word "button LIST INDEX X Y W H" lines become buttons; "ready" and any other
    // output are skipped.
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> w = line.split(' ');
        if (w.size() == 7 && w[0] == "button")
            buttons.push_back({QString::fromLatin1(w[1]), w[2].toInt(),
                               QRect(w[3].toInt(), w[4].toInt(), w[5].toInt(), w[6].toInt())});
    }
    const QHash<QString, QList<QIcon>> lists = {{QStringLiteral("pack"), PackImages()},
                                                {QStringLiteral("audio"), AudioStatusImages()},
                                                {QStringLiteral("app"), AppImages()},
                                                {QStringLiteral("main"), MainImages()}};
    // Every picture of every list is on show.
    int expected = 0;
    for (const QList<QIcon>& icons : lists)
        expected += int(icons.size());
    // The per-list bars show each picture once, and the transport and main toolbars add more
    // buttons, so the button count must exceed the picture count.
    ASSERT_GT(int(buttons.size()), expected);

    // The screen is read until it shows every picture, within a bound.
    const QString path = shots + QStringLiteral("/toolbar.png");
    QImage shot;
    std::vector<double> match;
    // The window may not be fully painted when the first shot is taken, so shots are retried until
    // every button matches. The wait's result is ignored; the last shot and its scores are checked
    // below, one button at a time.
    WaitUntil(
        [&] {
            shot = x.Shot(path);
            if (shot.isNull())
                return false;
            match.clear();
            for (const TShownButton& b : buttons) {
                // Clipping to the shot keeps pixel() inside the image for a button partly off
                // screen.
                const QRect r = b.Rect & shot.rect();
                // The icon is drawn over the button's commonest colour, so its transparent pixels
                // compare against the background the button is really drawn on.
                QImage picture(ImageSize, ImageSize, QImage::Format_RGB32);
                picture.fill(Background(shot, r));
                QPainter p(&picture);
                p.drawPixmap(0, 0, lists.value(b.List).at(b.Index).pixmap(ImageSize, ImageSize));
                p.end();
                // A rectangle smaller than the picture cannot hold it and gets the worst score,
                // 255.
                match.push_back(r.width() >= ImageSize && r.height() >= ImageSize ? BestMatch(shot, r, picture)
                                                                                  : 255.0);
            }
            return std::all_of(match.begin(), match.end(), [](double m) { return m < 2.0; });
        },
        kEventWaitMs);
    ASSERT_FALSE(shot.isNull()) << "ffmpeg could not grab the screen";
    for (size_t i = 0; i < buttons.size(); ++i)
        EXPECT_LT(match[i], 2.0) << buttons[i].List.toStdString() << " " << buttons[i].Index << " at "
                                 << buttons[i].Rect.x() << "," << buttons[i].Rect.y() << " (" << path.toStdString()
                                 << ")";
    // The demo never exits on its own; it stays in app.exec() after printing "ready".
    demo.kill();
    demo.waitForFinished(10000);
}
