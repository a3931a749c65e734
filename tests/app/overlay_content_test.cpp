// The overlay's content from the main window: the modes and their radio
// group, the codes of the patterns switching their sources on, the style
// controls, the DV panel with its time offset, and the panels mirroring their
// actions.
#include "app/DVIncrustFrame.h"
#include "app/DossiersFrame.h"
#include "app/DateOffset.h"
#include "app/ImagetteFrame.h"
#include "app/IncrustFrame.h"
#include "app/MainForm.h"
#include "app/NamingSettings.h"
#include "app/OverlayContent.h"
#include "navigation/NavMan.h"
#include "support/ConfigFolder.h"
#include "support/EventLoop.h"
#include "support/TestMedia.h"
#include "taps/ElementRegistry.h"
#include "taps/VideoSink.h"
#include "video/VideoMan.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

// The window as the program makes it, its lists loaded with their defaults.
struct TWindow {
    // Declared first so the configuration home is in place before the elements are registered and
    // the window reads its settings; members are built in declaration order.
    ScopedConfigHome home;
    // Our elements exist before the window, as at the program's start.
    bool registered = (RegisterFrameliftElements(), true);
    TMainForm f;
    TWindow()
    {
        // Fills the action lists with their stored or default values, so every test starts from
        // the settings the program would load.
        f.gpal->LoadFromPrefs(nullptr);
    }
    TVideoMan& vid() { return *f.vidman; }
    // Returns true only once the file opened, the sink holds a frame, the navigator knows a frame
    // duration above 1, and the events posted meanwhile have run; a false from any step stops the
    // chain.
    bool OpenAndWait(const QString& path)
    {
        if (!f.OpenFile(path))
            return false;
        return WaitUntil([&] { return f.vidman->Sink()->HasFrame() && f.NavMan->FrameDuration > 1; }, kEventWaitMs) &&
               RunPostedEvents();
    }
};

class ScopedFrenchLocale {
public:
    // previous_ is default-constructed from the current default locale before this body runs, so
    // it holds the locale to restore.
    ScopedFrenchLocale() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    // Restores the saved locale so later tests format dates and numbers as before.
    ~ScopedFrenchLocale() { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

TEST(OverlayContent, ModesSetBothPatternsPressOneButtonAndSwitchTheOverlayOn)
{
    TWindow w;
    TOverlayContent& content = *w.f.OverlayContent;
    // Each case is a mode index with the two patterns it must put on the overlay lines; an empty
    // second pattern means the mode uses one line.
    const struct {
        int mode;
        QString p1, p2;
    } cases[] = {
        {0, "%S", ""}, {1, "%N", ""}, {5, "%R", ""},
    };
    // The DV modes wait for a DV video.
    EXPECT_FALSE(w.f.IncrustFrame->ModeButtons[TOverlayContent::imDatecode]->isEnabled());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Switching the overlay off first lets the check below prove that the click itself
        // switches it on.
        w.vid().caInsertTextOn->SetChecked(false);
        // The button, clicked as a person would.
        QTest::mouseClick(w.f.IncrustFrame->ModeButtons[size_t(c.mode)], Qt::LeftButton);
        EXPECT_EQ(w.vid().Sources.Pattern[0], c.p1);
        EXPECT_EQ(w.vid().Sources.Pattern[1], c.p2);
        EXPECT_TRUE(w.vid().caInsertTextOn->Checked());
        EXPECT_EQ(content.Mode(), c.mode);
        // The six mode buttons form one radio group: exactly the clicked one must be checked.
        for (int other = 0; other < 6; ++other)
            EXPECT_EQ(w.f.IncrustFrame->ModeButtons[size_t(other)]->isChecked(), other == c.mode) << other;
        // -2 is not a mode, so a stored value equal to the mode can only come from the save hook.
        int stored = -2;
        w.f.gpal->iaInsertMode->InternalBeforeSave(stored);
        EXPECT_EQ(stored, c.mode);
    }
    // The custom mode takes the lines typed in the two boxes.
    QLineEdit* perso1 = w.f.IncrustFrame->edPerso1;
    // The box gets the focus as a person typing in it would before editing finishes.
    perso1->setFocus();
    perso1->setText(QStringLiteral("Noël %n"));
    emit perso1->editingFinished();
    // Finishing the edit stores the text in the custom-line action only; the shown pattern stays
    // that of the last mode, %R from the loop's last case.
    EXPECT_EQ(w.f.gpal->waInsertPerso1->Value(), QStringLiteral("Noël %n"));
    EXPECT_EQ(w.vid().Sources.Pattern[0], QStringLiteral("%R")) << "editing alone changes no pattern";
    // Only the custom mode's command copies both custom lines into the patterns.
    w.f.gpal->naInsertPerso->Trigger();
    EXPECT_EQ(w.vid().Sources.Pattern[0], QStringLiteral("Noël %n"));
    EXPECT_EQ(w.vid().Sources.Pattern[1], w.f.gpal->waInsertPerso2->Value());
    // Applying the custom model shows it in its box.
    w.f.gpal->waInsertPerso2->SetValue(QStringLiteral("ligne 2"));
    EXPECT_EQ(w.f.IncrustFrame->edPerso2->text(), QStringLiteral("ligne 2"));
}

TEST(OverlayContent, CodesOfThePatternsSwitchTheirSourcesOnAndOff)
{
    TWindow w;
    TOverlayContent& content = *w.f.OverlayContent;
    const QString clip = TestMedia::Path(TestMedia::Preset::VideoOnlyMp4);
    ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
    ASSERT_TRUE(w.OpenAndWait(clip));
    // The overlay must be on for the pattern codes to switch their sources on.
    w.vid().caInsertTextOn->SetChecked(true);
    // With 4 digits and next number 12, %n gives 0012, as checked below.
    w.f.gpal->iaDigits->SetValue(4);
    w.f.gpal->iaNextNum->SetValue(12);

    // Lower-case codes count.
    w.f.gpal->waIncrustPattern1->SetValue(QStringLiteral("%f"));
    w.f.gpal->waIncrustPattern2->SetValue(QStringLiteral("n° %n"));
    EXPECT_TRUE(content.UsesFileNameToken());
    EXPECT_TRUE(content.UsesNumberToken());
    EXPECT_FALSE(content.UsesRealDate());
    EXPECT_EQ(w.vid().Overlay().Lines[0].Text, QFileInfo(clip).completeBaseName());
    // The number is zero-padded to the 4 digits set above.
    EXPECT_EQ(w.vid().Overlay().Lines[1].Text, QStringLiteral("n° 0012"));
    // The number follows NextNum while %N is in use.
    w.f.gpal->iaNextNum->SetValue(13);
    EXPECT_EQ(w.vid().Overlay().Lines[1].Text, QStringLiteral("n° 0013"));

    // %P alone sends no file name; %R starts the real-date timer.
    w.vid().Values.FileValid = false;
    w.f.gpal->waIncrustPattern1->SetValue(QStringLiteral("%P"));
    w.f.gpal->waIncrustPattern2->SetValue(QStringLiteral("%r"));
    EXPECT_FALSE(content.UsesFileNameToken());
    EXPECT_FALSE(w.vid().Values.FileValid);
    EXPECT_TRUE(content.UsesRealDate());
    // The real-date timer ticks every 250 ms; the wait below gives it up to 3 s to move the date
    // forward.
    EXPECT_EQ(content.TimerSysDate().interval(), 250);
    EXPECT_TRUE(w.vid().Values.RealDateValid);
    const TDateTime first = w.vid().Values.RealDate;
    ASSERT_TRUE(WaitUntil([&] { return w.vid().Values.RealDate > first; }, 3000)) << "the timer ticks";

    // The overlay off switches every source off.
    w.vid().caInsertTextOn->SetChecked(false);
    EXPECT_FALSE(content.UsesRealDate());
    EXPECT_FALSE(content.UsesNumberToken());
    EXPECT_FALSE(content.UsesFileNameToken());
    EXPECT_FALSE(content.UsesDVCodes());
    // Closing the video stops the timer too.
    w.vid().caInsertTextOn->SetChecked(true);
    EXPECT_TRUE(content.UsesRealDate());
    // Closing the file must stop the timer even though the overlay stays on and %r stays in the
    // pattern.
    w.f.CloseFile();
    EXPECT_FALSE(content.UsesRealDate());
}

TEST(OverlayContent, DatecodeModeGivesTheDateOnLineOneAndTheTimeOnLineTwo)
{
    TWindow w;
    const QString tape = TestMedia::Path(TestMedia::Preset::DvPal4x3);
    ASSERT_FALSE(tape.isEmpty()) << TestMedia::LastError().toStdString();
    ASSERT_TRUE(w.OpenAndWait(tape));
    // The datecode button is enabled here because the file is a DV tape with its codes.
    QTest::mouseClick(w.f.IncrustFrame->ModeButtons[TOverlayContent::imDatecode], Qt::LeftButton);
    EXPECT_TRUE(w.f.IncrustFrame->ModeButtons[TOverlayContent::imDatecode]->isChecked());
    EXPECT_TRUE(w.f.OverlayContent->UsesDVCodes());
    EXPECT_EQ(w.vid().Sources.Pattern[0], QStringLiteral("%D"));
    EXPECT_EQ(w.vid().Sources.Pattern[1], QStringLiteral("%D"));
    EXPECT_EQ(w.vid().Sources.DateFormat[0], QStringLiteral("ddddd"));
    EXPECT_EQ(w.vid().Sources.DateFormat[1], QStringLiteral("tt"));
    TDVIncrustFrame& dv = *w.f.DVIncrustFrame;
    EXPECT_EQ(dv.cbDatecode1->currentText(), QStringLiteral("ddddd"));
    EXPECT_EQ(dv.cbDatecode2->currentText(), QStringLiteral("tt"));
    // Line 1 shows any format; line 2 only those of its list.
    w.f.gpal->waFormatDatecode1->SetValue(QStringLiteral("yyyy"));
    w.f.gpal->waFormatDatecode2->SetValue(QStringLiteral("yyyy"));
    EXPECT_EQ(dv.cbDatecode1->currentText(), QStringLiteral("yyyy"));
    EXPECT_EQ(dv.cbDatecode2->currentIndex(), -1);
    EXPECT_EQ(w.vid().Sources.DateFormat[1], QStringLiteral("yyyy"));
    // Choosing in the box sets the action.
    dv.cbDatecode2->setCurrentIndex(dv.cbDatecode2->findText(QStringLiteral("hh:mm")));
    // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice, so
    // the test emits it to reach the handler.
    emit dv.cbDatecode2->activated(dv.cbDatecode2->currentIndex());
    EXPECT_EQ(w.f.gpal->waFormatDatecode2->Value(), QStringLiteral("hh:mm"));
}

TEST(OverlayContent, SizeBoxTakesAutoANumberOrFallsBackTo14)
{
    TWindow w;
    QComboBox* size = w.f.IncrustFrame->cbSize;
    // Each case types a text into the size box and gives the expected auto flag and font size; -1
    // marks the auto case, whose size is not checked.
    const struct {
        const char* text;
        bool autoSize;
        int fontSize;
    } cases[] = {
        {"24", false, 24}, {"abc", false, 14}, {"100000", false, 14}, {"-3", false, 14}, {"auto", true, -1},
        {"9", false, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        size->setFocus();
        // Selecting all makes the typed text replace the previous entry instead of adding to it.
        size->lineEdit()->selectAll();
        QTest::keyClicks(size->lineEdit(), QString::fromUtf8(c.text));
        QTest::keyClick(size->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(w.f.gpal->baInsertAutoSize->Value(), c.autoSize);
        EXPECT_EQ(w.vid().InsertAutoSize(), c.autoSize);
        // A size is checked only when auto is off; auto leaves the size as it was and the box
        // shows auto.
        if (c.fontSize > 0) {
            EXPECT_EQ(w.f.gpal->iaInsertFontSize->Value(), c.fontSize);
            EXPECT_EQ(w.vid().InsertFont().Size, c.fontSize);
            EXPECT_EQ(size->currentText(), QString::number(c.fontSize));
        } else {
            EXPECT_EQ(size->currentText(), QStringLiteral("auto"));
        }
    }
}

TEST(OverlayContent, StyleControlsSetTheOverlayFontBorderAlignmentAndTransparency)
{
    TWindow w;
    TIncrustFrame& panel = *w.f.IncrustFrame;
    // Bold and strike-out are independent toggles; italic stays off since it was not clicked.
    QTest::mouseClick(panel.BoldBtn, Qt::LeftButton);
    QTest::mouseClick(panel.StrikeOutBtn, Qt::LeftButton);
    EXPECT_TRUE(w.vid().InsertFont().Bold);
    EXPECT_TRUE(w.vid().InsertFont().StrikeOut);
    EXPECT_FALSE(w.vid().InsertFont().Italic);
    // A second click toggles bold off in the font and in its action.
    QTest::mouseClick(panel.BoldBtn, Qt::LeftButton);
    EXPECT_FALSE(w.vid().InsertFont().Bold);
    EXPECT_FALSE(w.f.gpal->caIncrustBold->Checked());
    // From the action to the button.
    w.f.gpal->caIncrustItalic->SetChecked(true);
    EXPECT_TRUE(panel.ItalicBtn->isChecked());
    EXPECT_TRUE(w.vid().InsertFont().Italic);

    // Colours through the colour picker (replaced: no dialog in a test).
    panel.PickColor = [](const QColor&, const QString&) { return QColor(255, 128, 0); };
    QTest::mouseClick(panel.FontColorBtn, Qt::LeftButton);
    // The picked 255,128,0 is expected back with its bytes in reverse order, 0x0080FF.
    EXPECT_EQ(w.f.gpal->laInsertFontColor->Value(), TColor(0x0080FF));
    EXPECT_EQ(w.vid().InsertFont().Color, TColor(0x0080FF));
    // An invalid QColor stands for a cancelled dialog: the border colour must keep its default.
    panel.PickColor = [](const QColor&, const QString&) { return QColor(); };  // cancelled
    QTest::mouseClick(panel.BorderColorBtn, Qt::LeftButton);
    EXPECT_EQ(w.vid().InsertBorderColor(), w.vid().iaInsertBorderColor->DefaultValue);

    // The border menu and the caption that shows the width.
    QMenu* menu = panel.BorderWidthBtn->menu();
    ASSERT_NE(menu, nullptr);
    // Six widths, the first labelled Aucun for no border; the item's index is the width, so item 4
    // gives a border of 4.
    ASSERT_EQ(menu->actions().size(), 6);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("Aucun"));
    menu->actions().at(4)->trigger();
    EXPECT_EQ(w.vid().InsertBorderWidth(), 4);
    // The button's caption shows the chosen width.
    EXPECT_EQ(panel.BorderWidthBtn->text(), QStringLiteral("4"));
    menu->actions().at(0)->trigger();
    EXPECT_EQ(w.vid().InsertBorderWidth(), 0);

    // The three align buttons map in order to alignments 0, 1 and 2.
    const int aligns[3] = {0, 1, 2};
    for (int align : aligns) {
        QTest::mouseClick(panel.AlignButtons[size_t(align)], Qt::LeftButton);
        EXPECT_EQ(w.vid().InsertAlignLines(), align);
    }
    // The slider runs in percent: 35 gives a transparency of 0.35.
    panel.seTransparency->setValue(35);
    EXPECT_DOUBLE_EQ(w.vid().InsertTransparency(), 0.35);
    // Back from the action, 0.804 becomes 80.4 percent and the slider shows 80.
    w.vid().daInsertTransparency->SetValue(0.804);
    EXPECT_EQ(panel.seTransparency->value(), 80);
}

TEST(OverlayContent, SubtitlePresetCentresTheTextLowInWhiteSizedFromTheVideo)
{
    TWindow w;
    const QString clip = TestMedia::Path(TestMedia::Preset::VideoOnlyMp4);  // 320x240
    ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
    ASSERT_TRUE(w.OpenAndWait(clip));
    // The subtitle button sets alignment, position, size, colour and border in one go, sized from
    // the open video's height.
    QTest::mouseClick(w.f.IncrustFrame->tbSousTitre, Qt::LeftButton);
    EXPECT_EQ(w.vid().InsertAlignLines(), 2);
    // Positions run from 0 to 10000 on each axis, as the slider test shows, so 5000 is the middle
    // across.
    EXPECT_EQ(w.vid().InsertPosition(), QPoint(5000, 8200));
    // The font height is the video height over 30: 240 / 30 gives 8.
    EXPECT_EQ(w.vid().InsertFont().Size, 240 / 30);
    EXPECT_EQ(w.vid().InsertFont().Color, TColor(0xFFFFFF));
    EXPECT_EQ(w.vid().InsertBorderWidth(), 2);
}

TEST(OverlayContent, SlidersAndClicksPlaceTheOverlay)
{
    TWindow w;
    // The window is shown at a fixed size so the sliders, the bar and the picture have a real size
    // on screen.
    w.f.resize(1025, 644);
    w.f.show();
    const QString clip = TestMedia::Path(TestMedia::Preset::VideoOnlyMp4);
    ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
    ASSERT_TRUE(w.OpenAndWait(clip));
    w.vid().caInsertTextOn->SetChecked(false);
    // Turning the sliders on while the overlay is off must switch the overlay on and swap the
    // navigation bar for the sliders.
    w.f.gpal->caSliders->SetChecked(true);
    EXPECT_TRUE(w.f.Xslider->isVisible());
    EXPECT_TRUE(w.f.Yslider->isVisible());
    EXPECT_FALSE(w.f.NavBar->isVisible());
    EXPECT_TRUE(w.vid().caInsertTextOn->Checked()) << "showing the sliders switches the overlay on";

    // Sliders to position (Y counts from the bottom) and back.
    w.f.Xslider->setValue(2500);
    // The Y slider counts up from the bottom: slider 7000 is position 10000 - 7000 = 3000.
    w.f.Yslider->setValue(10000 - 3000);
    EXPECT_EQ(w.vid().InsertPosition(), QPoint(2500, 3000));
    // The other way round: position Y 1000 puts the Y slider at 9000.
    w.vid().paInsertPosition->SetValue(QPoint(7000, 1000));
    EXPECT_EQ(w.f.Xslider->value(), 7000);
    EXPECT_EQ(w.f.Yslider->value(), 9000);

    // A click in the picture places the overlay there.
    const QRect video = w.vid().WindowVideoRect();
    ASSERT_FALSE(video.isEmpty());
    // A quarter across and half down, so the expected position is near 2500 by 5000, give or take
    // integer division.
    const QPoint at(video.left() + video.width() / 4, video.top() + video.height() / 2);
    QTest::mouseClick(w.f.VideoPanel, Qt::LeftButton, {}, at);
    EXPECT_EQ(w.vid().InsertPosition(),
              QPoint((at.x() - video.left()) * 10000 / video.width(), (at.y() - video.top()) * 10000 / video.height()));

    // The overlay off hides the sliders and brings the navigation bar back.
    w.vid().caInsertTextOn->SetChecked(false);
    // Switching the overlay off also unchecks the sliders' action.
    EXPECT_FALSE(w.f.gpal->caSliders->Checked());
    EXPECT_FALSE(w.f.Xslider->isVisible());
    EXPECT_TRUE(w.f.NavBar->isVisible());
}

// A DV tape whose camcorder clock was 2 h 15 min late: the offset corrects
// the date on screen and in the overlay of the frame shown.
TEST(DVPanel, OffsetCorrectsTheRecordingDateOnScreenAndInTheOverlay)
{
    ScopedFrenchLocale french;
    TWindow w;
    const QString tape = TestMedia::Path(TestMedia::Preset::DvPal4x3);  // recorded 2015-06-14 10:30:45
    ASSERT_FALSE(tape.isEmpty()) << TestMedia::LastError().toStdString();
    ASSERT_TRUE(w.OpenAndWait(tape));
    TDVIncrustFrame& dv = *w.f.DVIncrustFrame;
    EXPECT_TRUE(w.f.gpal->naInsertDatecode->isEnabled());
    EXPECT_TRUE(w.f.gpal->naInsertTimecode->isEnabled());
    w.f.gpal->naInsertDatecode->Trigger();
    // The offset is a fraction of a day: 2 / 24 plus 15 / 1440 is 2 h 15 min.
    w.f.gpal->daDecalageHoraire->SetValue(2.0 / 24 + 15.0 / 1440);
    // A step shows a new frame, with its codes.
    const std::uint64_t before = w.vid().Sink()->FramesDrawn();
    w.f.NavMan->naAvanceFrame->Trigger();
    ASSERT_TRUE(WaitUntil([&] { return !w.f.NavMan->PreciseSeekPending() && w.vid().Sink()->FramesDrawn() > before; },
                          kEventWaitMs));
    // Posted graph messages and Qt events run so that the codes read from the new frame reach the
    // label and the overlay.
    TGrapheMan::ProcessPendingMessages();
    ASSERT_TRUE(RunPostedEvents());
    // The label text depends on the locale; the French one was set at the start of the test.
    ASSERT_TRUE(WaitUntil([&] { return dv.labVideodate->text().startsWith(QStringLiteral("Date de la vidéo DV")); },
                          kEventWaitMs))
        << dv.labVideodate->text().toStdString();
    EXPECT_EQ(dv.labVideodate->text(), QStringLiteral("Date de la vidéo DV: 14/06/2015 10:30:45"));
    EXPECT_EQ(dv.labDecalageHoraire->text(), QStringLiteral(" 02 heures 15 m"));
    EXPECT_EQ(w.vid().Overlay().Lines[0].Text, QStringLiteral("14/06/2015"));
    // The overlay time is the recorded 10:30:45 plus 2 h 15 min, giving 12:45:45.
    EXPECT_EQ(w.vid().Overlay().Lines[1].Text, QStringLiteral("12:45:45"));
    // The hours box shows the whole hours (2.25 h -> 2).
    EXPECT_EQ(dv.seDecalerHeures->value(), 2);

    // Advanced mode shows the corrected date; leaving it snaps to whole hours.
    w.f.gpal->caDecalageAvance->SetChecked(true);
    EXPECT_TRUE(dv.PanelAvance->isVisibleTo(&dv));
    EXPECT_FALSE(dv.PanelHeures->isVisibleTo(&dv));
    EXPECT_EQ(dv.DateEdit1->date(), QDate(2015, 6, 14));
    EXPECT_EQ(dv.seHeure->value(), 12);
    EXPECT_EQ(dv.seMinute->value(), 45);
    EXPECT_EQ(dv.seSeconde->value(), 45);
    // Editing the corrected time sets the offset.
    dv.seMinute->setValue(50);
    EXPECT_NEAR(w.f.gpal->daDecalageHoraire->Value(), 2.0 / 24 + 20.0 / 1440, 1e-9);
    // Minute 10 first, then hour 13, giving 13:10:45, which is 2 h 40 min after the recording.
    dv.seMinute->setValue(10);
    dv.seHeure->setValue(13);  // 2 h 40 min
    EXPECT_NEAR(w.f.gpal->daDecalageHoraire->Value(), 2.0 / 24 + 40.0 / 1440, 1e-9);
    EXPECT_EQ(w.vid().Overlay().Lines[1].Text, QStringLiteral("13:10:45"));
    // Leaving advanced mode rounds 2 h 40 min to the nearest whole hour, 3, and the label drops
    // the minutes.
    QTest::mouseClick(dv.cbDecalageAvance, Qt::LeftButton);
    EXPECT_FALSE(w.f.gpal->caDecalageAvance->Checked());
    EXPECT_NEAR(w.f.gpal->daDecalageHoraire->Value(), 3.0 / 24, 1e-12);
    EXPECT_EQ(dv.seDecalerHeures->value(), 3);
    EXPECT_EQ(dv.labDecalageHoraire->text(), QStringLiteral(" 03 heures"));
    // The hours box and the reset button.
    dv.seDecalerHeures->setValue(-1);
    EXPECT_NEAR(w.f.gpal->daDecalageHoraire->Value(), -1.0 / 24, 1e-12);
    EXPECT_EQ(w.vid().Overlay().Lines[1].Text, QStringLiteral("09:30:45"));
    // The reset button sets the offset to 0, which the label shows as aucun.
    QTest::mouseClick(dv.resetBtn, Qt::LeftButton);
    EXPECT_EQ(w.f.gpal->daDecalageHoraire->Value(), 0.0);
    EXPECT_EQ(dv.labDecalageHoraire->text(), QStringLiteral(" aucun"));
}

TEST(DVPanel, AVideoWithoutDVCodesDisablesTheirCommandsAndShowsAFictiveDate)
{
    ScopedFrenchLocale french;
    TWindow w;
    // An H.264 file carries no DV codes, so every DV command and the datecode mode must be
    // disabled.
    const QString clip = TestMedia::Path(TestMedia::Preset::H264Mp4);
    ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
    ASSERT_TRUE(w.OpenAndWait(clip));
    EXPECT_FALSE(w.f.gpal->naInsertDatecode->isEnabled());
    EXPECT_FALSE(w.f.gpal->naInsertTimecode->isEnabled());
    EXPECT_FALSE(w.f.IncrustFrame->ModeButtons[TOverlayContent::imDatecode]->isEnabled());
    EXPECT_FALSE(w.f.DVIncrustFrame->InsertTimecodeBtn->isEnabled());
    // Without a recording date the label falls back to a fictive date at the start of the day.
    EXPECT_EQ(w.f.DVIncrustFrame->labVideodate->text(), QStringLiteral("Date fictive: 30/12/1899 00:00:00"));
}

TEST(Panels, PanelCommandsBringTheirPanelToTheFrontAndTheChoiceIsStored)
{
    TWindow w;
    w.f.show();
    // Each panel command must bring its panel to the front and store its index.
    const struct {
        TNopeAction* command;
        QWidget* panel;
        int index;
    } cases[] = {
        {w.f.gpal->naShowIncrust, w.f.IncrustFrame, 3},
        {w.f.gpal->naShowSaveImages, w.f.SaveImagesFrame, 1},
        {w.f.gpal->naShowDVIncrust, w.f.DVIncrustFrame, 2},
        {w.f.gpal->naShowImagette, w.f.ImagetteFrame, 0},
    };
    for (const auto& c : cases) {
        c.command->Trigger();
        EXPECT_EQ(w.f.Panels->currentWidget(), c.panel);
        EXPECT_EQ(w.f.gpal->iaPanneauActif->Value(), c.index);
        // Every panel is expected to take the same width, 276, once shown.
        EXPECT_EQ(c.panel->width(), 276);
    }
    // Triggered again after the loop left the image panel in front, so the stored 2 can only come
    // from this command.
    w.f.gpal->naShowDVIncrust->Trigger();
    int stored = -1;
    w.f.gpal->iaPanneauActif->InternalBeforeSave(stored);
    EXPECT_EQ(stored, 2);
}

TEST(Panels, ImageSettingsPanelMirrorsItsActionsBothWays)
{
    TWindow w;
    TDossiersFrame& panel = *w.f.SaveImagesFrame;
    TMainActionList& a = *w.f.gpal;
    // From the actions to the controls.
    a.waDefaultRacine->SetValue(QStringLiteral("Vacances"));
    a.iaNomFichierImage->SetValue(1);
    a.iaImageAjouter->SetValue(1);
    a.iaDigits->SetValue(5);
    a.iaNextNum->SetValue(42);
    a.naJpegExtension->Trigger();
    // 250 is above the slider's range, so the slider and its label show the clamped 100.
    a.iaJpegCompressionQuality->SetValue(250);
    a.baImageDeinterlacer->SetValue(true);
    EXPECT_EQ(panel.NomRacineEdit->text(), QStringLiteral("Vacances"));
    EXPECT_TRUE(panel.rbNomFichier->isChecked());
    EXPECT_FALSE(panel.rbRacine->isChecked());
    EXPECT_TRUE(panel.rbNumero->isChecked());
    EXPECT_EQ(panel.seDigits->value(), 5);
    EXPECT_EQ(panel.seNextNum->value(), 42);
    EXPECT_TRUE(panel.rbJpeg->isChecked());
    EXPECT_EQ(panel.tbQualite->value(), 100) << "shown clamped";
    EXPECT_EQ(panel.labQualite->text(), QStringLiteral("100"));
    EXPECT_TRUE(panel.cbDeinterlace->isChecked());

    // From the controls to the actions, and the name follows.
    QTest::mouseClick(panel.rbRacine, Qt::LeftButton);
    EXPECT_EQ(a.iaNomFichierImage->Value(), 0);
    QTest::mouseClick(panel.rbBmp, Qt::LeftButton);
    EXPECT_EQ(a.iaImageExtension->Value(), 0);
    // With next number 7 and 3 digits the number reads 007 in the name checked below.
    panel.seNextNum->setValue(7);
    panel.seDigits->setValue(3);
    panel.tbQualite->setValue(75);
    EXPECT_EQ(a.iaJpegCompressionQuality->Value(), 75);
    QTest::mouseClick(panel.cbDeinterlace, Qt::LeftButton);
    EXPECT_FALSE(a.baImageDeinterlacer->Value());
    panel.NomRacineEdit->setText(QStringLiteral("Noël"));
    // The root name is taken only when the edit is finished.
    emit panel.NomRacineEdit->editingFinished();
    EXPECT_EQ(a.waDefaultRacine->Value(), QStringLiteral("Noël"));
    a.waDossierSave->SetValue(QStringLiteral("/tmp/photos/"));
    // The name joins the folder, the root, an underscore, the padded number and the extension.
    EXPECT_EQ(w.f.Naming->NextImageName(), QStringLiteral("/tmp/photos/Noël_007.bmp"));
    EXPECT_EQ(w.f.ImageLab->text(), QStringLiteral("/tmp/photos/Noël_007.bmp"));
    // The extension command changes only the extension.
    a.naJpegExtension->Trigger();
    EXPECT_EQ(w.f.ImageLab->text(), QStringLiteral("/tmp/photos/Noël_007.jpg"));
    EXPECT_TRUE(panel.rbJpeg->isChecked());
}

TEST(Panels, NameLabelIsGreenWhenTheFileExistsAndMaroonOtherwise)
{
    TWindow w;
    QTemporaryDir dir;
    TMainActionList& a = *w.f.gpal;
    // The temporary folder is empty, so the next image file does not exist yet.
    a.waDossierSave->SetValue(dir.path());
    a.iaImageAjouter->SetValue(1);
    a.iaNextNum->SetValue(1);
    // Maroon marks a name whose file does not exist yet.
    EXPECT_EQ(w.f.ImageLab->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    // The file the next name points to, with the default root, number 1 and 3 digits, created
    // empty.
    QFile file(dir.filePath(QStringLiteral("Framelift_001.bmp")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Creating a file sends no signal, so the name is refreshed by hand before reading its colour.
    w.f.Naming->updateImageName();
    EXPECT_EQ(w.f.ImageLab->palette().color(QPalette::WindowText), QColor(0, 128, 0));
}

// Odd settings give a clear result, never a crash or a hang.
TEST(OverlayContent, OddPatternsAndFormatsStillGiveALine)
{
    ScopedFrenchLocale french;
    TWindow w;
    const QString tape = TestMedia::Path(TestMedia::Preset::DvPal4x3);
    ASSERT_FALSE(tape.isEmpty()) << TestMedia::LastError().toStdString();
    ASSERT_TRUE(w.OpenAndWait(tape));
    w.vid().caInsertTextOn->SetChecked(true);
    w.f.gpal->iaNextNum->SetValue(5);
    // Thousands of codes.
    QString many;
    // 10000 codes in one pattern must still give a line without a crash or a hang.
    for (int i = 0; i < 5000; ++i)
        many += QStringLiteral("%N%F");
    w.f.gpal->waIncrustPattern1->SetValue(many);
    EXPECT_TRUE(w.f.OverlayContent->UsesNumberToken());
    EXPECT_TRUE(w.vid().Overlay().Lines[0].Text.startsWith(QStringLiteral("005") + QFileInfo(tape).completeBaseName()));
    // Each %N gives 005 from next number 5, so the line holds 5000 of them.
    EXPECT_EQ(w.vid().Overlay().Lines[0].Text.count(QStringLiteral("005")), 5000);
    // A date format with an unmatched quote copies the rest as text.
    w.f.gpal->waIncrustPattern1->SetValue(QStringLiteral("%D"));
    // The quote has no match: the rest after it is copied as text, so the line is the year, a
    // space, then année.
    w.f.gpal->waFormatDatecode1->SetValue(QStringLiteral("yyyy 'année"));
    // The date is set by hand and the overlay rebuilt directly instead of waiting for a frame.
    w.vid().Values.DateValid = true;
    w.vid().Values.RecDate = ComposeDateTime(QDate(2015, 6, 14), 10, 30, 45);
    w.vid().BuildOverlay();
    EXPECT_EQ(w.vid().Overlay().Lines[0].Text, QStringLiteral("2015 année"));
    // A font name that does not exist keeps a usable font.
    w.f.gpal->waInsertFontName->SetValue(QStringLiteral("No Such Font 123"));
    EXPECT_EQ(w.vid().InsertFont().Name, QStringLiteral("No Such Font 123"));
    // A name of spaces only is ignored and the previous name stays.
    w.f.gpal->waInsertFontName->SetValue(QStringLiteral("   "));
    EXPECT_EQ(w.vid().InsertFont().Name, QStringLiteral("No Such Font 123")) << "a blank name changes nothing";
    QImage still;
    EXPECT_TRUE(w.vid().GetCurrentImage(still));
    EXPECT_FALSE(still.isNull());
}

TEST(Panels, OpeningAVideoResetsTheNumberOnlyWhenAsked)
{
    TWindow w;
    const QString clip = TestMedia::Path(TestMedia::Preset::VideoOnlyMp4);
    ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
    TMainActionList& a = *w.f.gpal;
    // Name mode 1 uses the video's file name as root, with the number added.
    a.iaImageAjouter->SetValue(1);
    a.iaNomFichierImage->SetValue(1);
    a.iaNextNum->SetValue(9);
    // With the reset off, opening a video keeps the next number at 9.
    a.baRAZWhenOpenFile->SetValue(false);
    ASSERT_TRUE(w.OpenAndWait(clip));
    EXPECT_EQ(a.iaNextNum->Value(), 9);
    EXPECT_TRUE(w.f.Naming->NextImageName().endsWith(QFileInfo(clip).completeBaseName() + QStringLiteral("_009.bmp")))
        << w.f.Naming->NextImageName().toStdString();
    // With the reset on, the same opening sets the number back to 1, in the action and in the
    // panel's box.
    a.baRAZWhenOpenFile->SetValue(true);
    ASSERT_TRUE(w.OpenAndWait(clip));
    EXPECT_EQ(a.iaNextNum->Value(), 1);
    EXPECT_TRUE(w.f.Naming->NextImageName().endsWith(QStringLiteral("_001.bmp")));
    EXPECT_EQ(w.f.SaveImagesFrame->seNextNum->value(), 1);
}

TEST(OverlayContent, AModeClickedDrawsItsTextOverThePicture)
{
    TWindow w;
    w.f.resize(1025, 644);
    w.f.show();
    const QString clip = TestMedia::Path(TestMedia::Preset::VideoOnlyMp4);
    ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
    ASSERT_TRUE(w.OpenAndWait(clip));
    // The overlay is off so the plain image holds no text to compare against.
    w.vid().caInsertTextOn->SetChecked(false);
    QImage plain;
    ASSERT_TRUE(w.vid().GetCurrentImage(plain));
    QTest::mouseClick(w.f.IncrustFrame->ModeButtons[TOverlayContent::imNumero], Qt::LeftButton);
    // Posted events run so the overlay is drawn into the current image before it is taken.
    ASSERT_TRUE(RunPostedEvents());
    EXPECT_EQ(w.vid().Overlay().Lines[0].Text, w.f.Naming->NumberText());
    QImage shown;
    ASSERT_TRUE(w.vid().GetCurrentImage(shown));
    EXPECT_NE(shown, plain) << "the number is drawn";
    // And on screen.
    const QImage screen = w.f.VideoPanel->grab().toImage();
    w.vid().caInsertTextOn->SetChecked(false);
    ASSERT_TRUE(RunPostedEvents());
    EXPECT_NE(w.f.VideoPanel->grab().toImage(), screen);
}

}  // namespace
