// The intervallometer: a series of exact stills at a fixed spacing from the
// position it was computed at, the counter going down, the end handled once
// the command returned; what it refuses; "Annuler" and "Oui à Tous" in a
// series.
#include "app/ImageNaming.h"
#include "app/Intervallometer.h"
#include "app/MainActions.h"
#include "app/MainForm.h"
#include "audio/AudioMan.h"
#include "navigation/NavMan.h"
#include "support/ConfigFolder.h"
#include "support/EventLoop.h"
#include "support/FrameMark.h"
#include "support/TestMedia.h"
#include "taps/ElementRegistry.h"
#include "video/VideoMan.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

struct TSeriesWindow {
    ScopedConfigHome home;
    QTemporaryDir out;
    bool registered = (RegisterFrameliftElements(), true);
    TMainForm f;
    TSeriesWindow()
    {
        f.resize(1025, 644);
        f.show();
        RunPostedEvents();
        f.gpal->waDossierSave->SetValue(out.path());
        f.gpal->iaImageAjouter->SetValue(0);  // named by position
    }
    QStringList Stills() const { return QDir(out.path()).entryList(QDir::Files, QDir::Name); }
};

// 10.5 s at 25 fps, every frame marked.
QString TenAndAHalfSeconds()
{
    TestMedia::VideoRecipe r;
    r.name = QStringLiteral("ten-and-a-half");
    r.frames = 263;
    r.gop = 100;
    r.bframes = 2;
    return TestMedia::Video(r);
}

TEST(Intervallometer, OneSecondApartFromTheStartToTheEnd)
{
    const QString clip = TenAndAHalfSeconds();
    ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
    TSeriesWindow w;
    ASSERT_TRUE(w.f.OpenFile(clip));
    TIntervallometer& series = *w.f.intervalloframe;
    w.f.gpal->caIntervalloShow->SetChecked(true);
    EXPECT_TRUE(series.isVisible());
    w.f.gpal->iaIntervalloUnit->SetValue(1);
    w.f.gpal->iaIntervalloDelai->SetValue(1);
    ASSERT_TRUE(series.computeInterval());
    EXPECT_EQ(series.chronolab->text(), QStringLiteral("11"));
    EXPECT_EQ(series.seIntervallo->value(), 1);
    EXPECT_EQ(series.cboxIntervallo->currentIndex(), 1);
    // Moving after the computation does not move the start.
    const std::uint64_t taken = w.f.vidman->FramesTaken();
    w.f.NavMan->PreciseSeek(50 * w.f.NavMan->FrameDuration);
    ASSERT_TRUE(WaitUntil([&] { return !w.f.NavMan->PreciseSeekPending() && w.f.vidman->FramesTaken() > taken; },
                          kEventWaitMs));
    ASSERT_TRUE(RunPostedEvents());
    w.f.gpal->naIntervalloStart->Trigger();
    const QStringList stills = w.Stills();
    ASSERT_EQ(stills.size(), 11) << stills.join(u' ').toStdString();
    for (int i = 0; i < 11; ++i) {
        const QString name = QStringLiteral("Framelift_0.00.%1.00.bmp").arg(i, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(stills.value(i), name);
        EXPECT_EQ(ReadFrameMark(QImage(w.out.filePath(name))), i * 25) << name.toStdString();
    }
    EXPECT_EQ(series.IntervalRemaining, 0);
    // The end: paused at the start, the sound back, the controls free.
    ASSERT_TRUE(WaitUntil([&] { return !series.Running(); }, kEventWaitMs));
    EXPECT_EQ(w.f.audman->Volume(), w.f.audman->iaVolume->Value());
    EXPECT_TRUE(series.seIntervallo->isEnabled());
    EXPECT_FALSE(series.RxSwitch1->isChecked());
    EXPECT_FALSE(w.f.NavMan->caPlay->Checked());
}

TEST(Intervallometer, FramesUnitAndWhatARefusedSeriesDoes)
{
    const QString clip = TenAndAHalfSeconds();
    ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
    TSeriesWindow w;
    ASSERT_TRUE(w.f.OpenFile(clip));
    TIntervallometer& series = *w.f.intervalloframe;
    // Frames: 100 frames apart at 25 fps is 4 s: 0, 4, 8.
    w.f.gpal->iaIntervalloUnit->SetValue(0);
    w.f.gpal->iaIntervalloDelai->SetValue(100);
    ASSERT_TRUE(series.computeInterval());
    EXPECT_EQ(series.IntervalRemaining, 3);
    w.f.gpal->naIntervalloStart->Trigger();
    EXPECT_EQ(w.Stills(), (QStringList{"Framelift_0.00.00.00.bmp", "Framelift_0.00.04.00.bmp", "Framelift_0.00.08.00.bmp"}));
    ASSERT_TRUE(WaitUntil([&] { return !series.Running(); }, kEventWaitMs));
    // A delay of 0 or a unit that is none: no step, no series.
    for (const auto& [delay, unit] : {std::pair{0, 1}, std::pair{5, 3}, std::pair{5, -1}}) {
        SCOPED_TRACE(delay * 10 + unit);
        QDir(w.out.path()).removeRecursively();
        QDir().mkpath(w.out.path());
        w.f.gpal->iaIntervalloDelai->SetValue(delay);
        w.f.gpal->iaIntervalloUnit->SetValue(unit);
        EXPECT_FALSE(series.computeInterval());
        w.f.gpal->naIntervalloStart->Trigger();
        EXPECT_TRUE(w.Stills().isEmpty());
        EXPECT_EQ(series.chronolab->text(), QStringLiteral("0"));
    }
}

TEST(Intervallometer, AnnulerStopsTheSeriesAndOuiATousOverwritesWithoutAsking)
{
    const QString clip = TenAndAHalfSeconds();
    ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
    TSeriesWindow w;
    ASSERT_TRUE(w.f.OpenFile(clip));
    TIntervallometer& series = *w.f.intervalloframe;
    w.f.gpal->iaIntervalloUnit->SetValue(1);
    w.f.gpal->iaIntervalloDelai->SetValue(2);  // 0, 2, 4, 6, 8, 10 s
    w.f.gpal->baConfirmerImage->SetValue(true);
    // Images 4 s and 6 s exist already.
    for (const char* name : {"Framelift_0.00.04.00.bmp", "Framelift_0.00.06.00.bmp"}) {
        QFile file(w.out.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    // The question's buttons, clicked as a person would.
    auto answer = [](TOverwriteDialog::TAnswer choice) {
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, choice] {
            if (auto* dialog = qobject_cast<TOverwriteDialog*>(QApplication::activeModalWidget())) {
                dialog->Button(choice)->click();
                timer->deleteLater();
            }
        });
        timer->start(20);
    };
    answer(TOverwriteDialog::aAnnuler);
    ASSERT_TRUE(series.computeInterval());
    w.f.gpal->naIntervalloStart->Trigger();
    // 0 and 2 saved, 4 asked and cancelled: the series ends there.
    EXPECT_EQ(w.Stills(), (QStringList{"Framelift_0.00.00.00.bmp", "Framelift_0.00.02.00.bmp",
                                       "Framelift_0.00.04.00.bmp", "Framelift_0.00.06.00.bmp"}));
    QFile kept(w.out.filePath(QStringLiteral("Framelift_0.00.04.00.bmp")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
    ASSERT_TRUE(WaitUntil([&] { return !series.Running(); }, kEventWaitMs));

    // "Oui à Tous": both old images replaced, one question only.
    answer(TOverwriteDialog::aOuiATous);
    ASSERT_TRUE(series.computeInterval());
    w.f.gpal->naIntervalloStart->Trigger();
    EXPECT_EQ(w.Stills().size(), 6);
    EXPECT_FALSE(w.f.gpal->baConfirmerImage->Value());
    EXPECT_EQ(ReadFrameMark(QImage(w.out.filePath(QStringLiteral("Framelift_0.00.06.00.bmp")))), 150);
}

// A series in the other kinds of file: each still the exact frame of its
// position; a position on the last frame shows the end, the frame before.
TEST(Intervallometer, EveryStillIsItsFrameInDVAndTransportStreams)
{
    for (const TestMedia::Preset preset : {TestMedia::Preset::DvPal4x3, TestMedia::Preset::Mpeg2Ts}) {
        const QString clip = TestMedia::Path(preset);
        ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
        SCOPED_TRACE(clip.toStdString());
        TSeriesWindow w;
        ASSERT_TRUE(w.f.OpenFile(clip));
        w.f.gpal->iaIntervalloUnit->SetValue(0);
        w.f.gpal->iaIntervalloDelai->SetValue(7);  // frames 0, 7, 14 ... 49 of 50
        ASSERT_TRUE(w.f.intervalloframe->computeInterval());
        const qint64 count = w.f.intervalloframe->IntervalRemaining;
        const TMediaTime d = w.f.NavMan->FrameDuration;
        const int end = int((w.f.NavMan->Duration - 2 * d) / d);
        w.f.gpal->naIntervalloStart->Trigger();
        const QStringList stills = w.Stills();
        ASSERT_EQ(stills.size(), count);
        for (int i = 0; i < stills.size(); ++i)
            EXPECT_EQ(ReadFrameMark(QImage(w.out.filePath(stills[i]))), std::min(i * 7, end)) << stills[i].toStdString();
        ASSERT_TRUE(WaitUntil([&] { return !w.f.intervalloframe->Running(); }, kEventWaitMs));
    }
}

}  // namespace
