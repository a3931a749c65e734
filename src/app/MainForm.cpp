#include "app/MainForm.h"

#include "app/ActionBindings.h"
#include "app/DVIncrustFrame.h"
#include "app/DateOffset.h"
#include "app/DossiersFrame.h"
#include "app/HelpHeadings.h"
#include "app/ImageNaming.h"
#include "app/IncrustFrame.h"
#include "app/NamingSettings.h"
#include "app/OptionsFrame.h"
#include "app/OverlayContent.h"
#include "app/ScreenSaverInhibitor.h"
#include "shell/FichierMan.h"
#include "app/ImagetteFrame.h"
#include "app/Intervallometer.h"
#include "audio/AudioMan.h"
#include "audio/GaugeVolume.h"
#include "media/AudioSource.h"
#include "media/DecoderLink.h"
#include "media/FileDevice.h"
#include "media/MediaDevice.h"
#include "media/MediaFactory.h"
#include "media/VideoSource.h"
#include "navigation/NavBar.h"
#include "navigation/NavMan.h"
#include "platform/FilterGraph.h"
#include "navigation/Scenes.h"
#include "video/PreviewForm.h"
#include "video/VideoMan.h"

#include <QCloseEvent>
#include <QScopeGuard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QGuiApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSlider>
#include <QStackedWidget>
#include <QShowEvent>
#include <QTimer>

#include <cstdio>

const QString TMainForm::Maker = QStringLiteral("Borvelsoft");

namespace {
// Longest wait for the first frame of a video just opened.
constexpr int kFirstFrameWaitMs = 5000;

void SetLabelColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}
}  // namespace

TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    resize(1025, 644);
    setMinimumSize(708, 522);

    // Components, in the program's order: the window's own list, the
    // preferences component, the application manager (which creates the
    // script host and the switch parser and binds its actions).
    gpal = new TMainActionList(this);
    gp = new TBorvelPreferences(this);
    am = new TBVAppliMan(this);

    CreatePlayer();
    TntFormCreate();
}

TMainForm::~TMainForm()
{
    CloseFile();
    // The devices go before the graph they were attached to.
    delete MediaFactory;
    delete audman;
    delete vidman;
    delete NavMan;
}

void TMainForm::CreatePlayer()
{
    // The client area: every part is placed by TntFormResize.
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(central);
    VideoPanel = new QWidget(central);
    VideoPanel->setObjectName(QStringLiteral("VideoPanel"));
    VideoPanel->installEventFilter(this);
    NavBar = new TNavBar(central);
    Panels = new QStackedWidget(central);
    Panels->setObjectName(QStringLiteral("Panels"));
    CreateStrips(central);

    NavMan = new TNavMan();
    // Every move lands on its frame unless the user asks otherwise: precise
    // navigation is on where nothing was stored.
    NavMan->caSeekPrecision->SetChecked(true);
    NavMan->caSeekPrecision->OnDefault = [](bool& checked) {
        checked = true;
        return true;
    };
    MediaFactory = new TMediaFactory();
    MediaFactory->SetGrapheMan(NavMan);
    vidman = new TVideoMan(nullptr, &NavMan->FilterGraph()->Platform());
    audman = new TAudioMan(nullptr, &NavMan->FilterGraph()->Platform());
    vidman->SetWindow(VideoPanel);
    // The subtitle renderer after the decoder: subtitle streams and the
    // subtitle file beside a video are drawn by it.
    vidman->Decoders().Extra2 = DecoderDefaults::SubtitleFilter();
    NavMan->SetNavBar(NavBar);
    auto* gauge = new TGaugeVolume(NavBar);
    gauge->move(48, 88);
    audman->SetAudioGauge(gauge);
    // The overlay position sliders (ten-thousandths; Y counts from the bottom).
    Xslider = new QSlider(Qt::Horizontal, central);
    Xslider->setObjectName(QStringLiteral("Xslider"));
    Yslider = new QSlider(Qt::Vertical, central);
    Yslider->setObjectName(QStringLiteral("Yslider"));
    for (QSlider* slider : {Xslider, Yslider}) {
        slider->setRange(0, 10000);
        slider->hide();
        connect(slider, &QSlider::valueChanged, this, [this] {
            vidman->paInsertPosition->SetValue(QPoint(Xslider->value(), 10000 - Yslider->value()));
        });
    }
    // Ctrl+N is the window's number overlay; the anti-aliasing switch keeps
    // its menu item and macro only (a key held by two actions fires neither).
    if (vidman->caInsertAntiAliasing)
        vidman->caInsertAntiAliasing->SetShortCut(QKeySequence());
    // The window's keys: the managers' actions and its own.
    for (TCustomBVActionList* list : {static_cast<TCustomBVActionList*>(NavMan),
                                      static_cast<TCustomBVActionList*>(vidman),
                                      static_cast<TCustomBVActionList*>(audman),
                                      static_cast<TCustomBVActionList*>(gpal)})
        addActions(list->Actions());
    // The play button follows the graph.
    NavMan->OnGraphCompleted = [this] {
        NavMan->MarkEnd();
        NavMan->Pause();
        if (NavMan->caPlay)
            NavMan->caPlay->SetCheckedSilently(false);
    };
    NavMan->OnDVcode = [this](const QString&, const QString&) {
        if (!(NavMan->caPlay && NavMan->caPlay->Checked()))
            RefreshDVPanel();
    };

    Naming = new TNamingSettings(gpal, this);
    Naming->VideoFileName = [this] { return fileName_; };
    Naming->PositionText = [this] { return NavMan->GetPositionText(); };
    OverlayContent = new TOverlayContent(gpal, vidman, this);
    OverlayContent->NumberText = [this] { return Naming->NumberText(); };
    OverlayContent->VideoFileName = [this] { return fileName_; };
    OverlayContent->Refresh = [this] { RefreshFrame(); };
    Naming->OnNumberChanged = [this] { OverlayContent->NumberChanged(); };
    Naming->SetLabel(ImageLab);
    CreatePanels();
    BindOverlay();
    BindGrab();
    // The subtitle file beside the video, drawn or not.
    gpal->caSrtSubTitle->InternalTrueApply = [this] {
        if (hasSrtFile_ && vidman->SubtitleFileName() != srtFileName_)
            vidman->LoadSubtitleFile(srtFileName_);
    };
    gpal->caSrtSubTitle->InternalFalseApply = [this] {
        if (!vidman->SubtitleFileName().isEmpty())
            vidman->LoadSubtitleFile(QString());
    };
    intervalloframe = new TIntervallometer(gpal, NavMan, audman, centralWidget());
    intervalloframe->hide();
    intervalloframe->AbortRequested = &AbortRequested;
    intervalloframe->SeekAndShow = [this](TMediaTime t) {
        const std::uint64_t taken = vidman->FramesTaken();
        NavMan->PreciseMoveAhead(t);
        QElapsedTimer clock;
        clock.start();
        while ((NavMan->PreciseSeekPending() || vidman->FramesTaken() == taken) && clock.elapsed() < kFirstFrameWaitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
    };
    intervalloframe->GrabSequence = [this] {
        if (gpal->naGrab->InternalApply)
            gpal->naGrab->InternalApply();
    };
    gpal->caIntervalloShow->InternalTrueApply = [this] {
        if (!gpal->caSliders->Checked()) {
            intervalloframe->show();
            intervalloframe->raise();
        }
        intervalloframe->computeInterval();
    };
    gpal->caIntervalloShow->InternalFalseApply = [this] { intervalloframe->hide(); };
}

void TMainForm::CreatePanels()
{
    ImagetteFrame = new TImagetteFrame(Panels);
    SaveImagesFrame = new TDossiersFrame(gpal, Panels);
    DVIncrustFrame = new TDVIncrustFrame(gpal, vidman, Panels);
    IncrustFrame = new TIncrustFrame(gpal, vidman, OverlayContent, Panels);
    for (QWidget* panel : std::initializer_list<QWidget*>{ImagetteFrame, SaveImagesFrame, DVIncrustFrame, IncrustFrame})
        Panels->addWidget(panel);
    gpal->iaPanneauActif->InternalApply = [this](int index) {
        if (index >= 0 && index < Panels->count())
            Panels->setCurrentIndex(index);
    };
    gpal->iaPanneauActif->InternalBeforeSave = [this](int& index) {
        index = Panels->currentIndex();
        return true;
    };
    const std::pair<TNopeAction*, int> shows[] = {{gpal->naShowImagette, 0},
                                                  {gpal->naShowSaveImages, 1},
                                                  {gpal->naShowDVIncrust, 2},
                                                  {gpal->naShowIncrust, 3}};
    for (const auto& [command, index] : shows)
        command->InternalApply = [this, index = index] { gpal->iaPanneauActif->SetValue(index); };
    OverlayContent->OnDateFormatShown = [this](int line, const QString& format) {
        DVIncrustFrame->ShowDateFormat(line, format);
    };
    OverlayContent->OnMaxSynchroShown = [](int) {};
    DVIncrustFrame->EnableDVCommands(false);
}

void TMainForm::BindOverlay()
{
    // The sliders: shown along the video, the overlay on; hidden, the
    // navigation bar back.
    gpal->caSliders->InternalTrueApply = [this] {
        NavBar->hide();
        intervalloframe->hide();
        if (vidman->caInsertTextOn && !vidman->caInsertTextOn->Checked())
            vidman->caInsertTextOn->SetChecked(true);
        PlaceSliders();
        Xslider->show();
        Yslider->show();
    };
    gpal->caSliders->InternalFalseApply = [this] {
        Xslider->hide();
        Yslider->hide();
        NavBar->show();
        if (gpal->caIntervalloShow->Checked()) {
            intervalloframe->show();
            intervalloframe->raise();
        }
    };
    ChainAfterApply(vidman->paInsertPosition.data(), [this](const QPoint& p) {
        const QSignalBlocker bx(Xslider), by(Yslider);
        Xslider->setValue(p.x());
        Yslider->setValue(10000 - p.y());
    });
    // Pausing looks at the patterns' codes again.
    ChainAfterApply(NavMan->caPlay.data(), [this](bool playing) {
        if (!playing)
            OverlayContent->ScanTokens();
    });
    // The format strip.
    vidman->OnNotifyVideoFormat = [this, previous = vidman->OnNotifyVideoFormat](const QString& format) {
        if (previous)
            previous(format);
        labFormatVideo->setText(format);
        labFormatVideo->setToolTip(format);
        PlaceSliders();
    };
    vidman->OnNotifyVideoDecoder = [this](const QString& decoder) { labDecoderVideo->setText(decoder); };
    audman->OnNotifyAudioFormat = [this](const QString& format) { labFormatAudio->setText(format); };
    audman->OnNotifyAudioDecoder = [this](const QString& decoder) { labDecoderAudio->setText(decoder); };
    // The video's column on the left or on the right.
    ChainAfterApply(gpal->caVideoLeft, [this](bool on) {
        videoLeft_ = on;
        TntFormResize();
    });
    // The notice in the video area while the video plays outside.
    ChainAfterApply(vidman->caExternalPreview.data(), [this](bool) {
        RefreshExternalNotice();
        RefreshFrame();
    });
}

void TMainForm::BindGrab()
{
    Grabber.Video = vidman;
    Grabber.Imagette = ImagetteFrame;
    Grabber.Playing = [this] { return NavMan->caPlay && NavMan->caPlay->Checked(); };
    Grabber.PositionText = [this] { return NavMan->GetPositionText(); };
    Grabber.SeekPending = [this] { return NavMan->PreciseSeekPending(); };
    Grabber.OnError = [this](const QString& message) {
        if (InBatch())
            std::fprintf(stderr, "framelift: %s\n", qPrintable(message));
        else
            QMessageBox::warning(this, windowTitle(), message);
    };
    // The next image's name from the naming settings, taken at each grab.
    Grabber.UpdateImageName = [this] {
        // The default pictures folder is made when it does not exist yet; a
        // chosen folder that is missing is the user's to fix: the save says so.
        const QString folder = Naming->Folder();
        if (QDir::cleanPath(folder) == QDir::cleanPath(DefaultImageFolder()) && !QDir(folder).exists())
            QDir().mkpath(folder);
        Naming->updateImageName();
        Grabber.Jpeg = gpal->iaImageExtension->Value() != 0;
        Grabber.JpegQuality = gpal->iaJpegCompressionQuality->Value();
        Grabber.Deinterlace = gpal->baImageDeinterlacer->Value();
    };
    Grabber.NextImageName = [this] { return Naming->NextImageName(); };
    // A DV still carries its recording date, corrected by the time offset.
    Grabber.Metadata = [this] {
        TStillMetadata m;
        const bool dv = vidman->HasDVNotifier();
        m.HasRecDate = dv && NavMan->LastDateValid();
        if (m.HasRecDate)
            m.RecDate = TruncateToSeconds(NavMan->LastRecDate()) + gpal->daDecalageHoraire->Value();
        m.Comment = StillComment(fileName_, NavMan->GetPositionText(), dv ? NavMan->LastTimeCode() : QString());
        return m;
    };
    Grabber.ConfirmAndSave = [this] {
        const QString name = Naming->NextImageName();
        if (InBatch()) {
            // Nobody to ask: an existing image is kept.
            const QFileInfo info(name);
            if (info.exists() && gpal->baConfirmerImage->Value()) {
                std::fprintf(stderr, "framelift: %s\nframelift: Non (image not overwritten)\n",
                             qPrintable(TOverwriteDialog::QuestionText(name).replace(QStringLiteral("\r\n"), QStringLiteral(" "))));
                return false;
            }
        } else if (!ConfirmOverwrite(name, gpal->baConfirmerImage, [this] { AbortRequested = true; }, this)) {
            return false;
        }
        return Grabber.SaveImage();
    };
    // The number advances after a save, through its action.
    Grabber.OnSaved = [this] {
        Naming->Advance();
        Naming->updateImageName();
    };
    gpal->naGrab->InternalApply = [this] {
        gpal->iaPanneauActif->SetValue(0);
        Grabber.Grab();
    };
    gpal->naCopy->InternalApply = [this] { Grabber.Copy(); };
    // Esc: stops what runs (a series, a macro) and leaves full screen.
    gpal->naAbort->InternalApply = [this] {
        AbortRequested = true;
        am->Script()->Abort();
        if (vidman->caFullscreen && vidman->caFullscreen->Checked())
            vidman->caFullscreen->SetChecked(false);
    };
    ImagetteFrame->OnNameClick = [this] { Grabber.ConfirmAndSave(); };
    // Back to the grabbed frame.
    ImagetteFrame->OnImageClick = [this] {
        if (!ImagetteFrame->SnapLab->text().isEmpty() && NavMan->waStrPosition)
            NavMan->waStrPosition->SetValue(ImagetteFrame->SnapLab->text());
    };
    // A click in the external window always grabs (nothing without a picture).
    vidman->OnPreviewClick = [this] {
        if (vidman->VideoState() == TVideoMan::vsVideo)
            gpal->naGrab->trigger();
    };
    // Aspect commands.
    gpal->iaForcerAspectRatio->InternalApply = [this](int aspect) {
        vidman->SetForcedAspect(aspect);
        PlaceSliders();
    };
    const std::pair<TNopeAction*, int> aspects[] = {{gpal->naForcerNormal, TVideoMan::faAuto},
                                                    {gpal->naForcer4x3, TVideoMan::fa4x3},
                                                    {gpal->naForcer16x9, TVideoMan::fa16x9},
                                                    {gpal->naForcerNative, TVideoMan::faNative}};
    for (const auto& [command, aspect] : aspects)
        command->InternalApply = [this, aspect = aspect] { gpal->iaForcerAspectRatio->SetValue(aspect); };
}

bool TMainForm::InBatch() const
{
    const TBVSwitch* parser = am ? am->SwitchParser() : nullptr;
    return parser && parser->Executing() && parser->QuitRequested();
}

void TMainForm::RefreshFrame()
{
    if (!fileName_.isEmpty() && !(NavMan->caPlay && NavMan->caPlay->Checked()))
        NavMan->RefreshFrame();
}

void TMainForm::RefreshDVPanel()
{
    DVIncrustFrame->EnableDVCommands(vidman->HasDVNotifier());
    DVIncrustFrame->ShowFrameDate(NavMan->LastDateValid(), NavMan->LastRecDate());
}

void TMainForm::PlaceSliders()
{
    if (!gpal->caSliders->Checked())
        return;
    // Along the right and bottom edges of the picture, 6 pixels past both ends.
    QRect video = vidman->WindowVideoRect();
    if (video.isEmpty())
        video = VideoPanel->rect();
    const QPoint origin = VideoPanel->mapTo(centralWidget(), video.topLeft());
    const int thickness = 16;
    Xslider->setGeometry(origin.x() - 6, origin.y() + video.height(), video.width() + 12, thickness);
    Yslider->setGeometry(origin.x() + video.width(), origin.y() - 6, thickness, video.height() + 12);
    Xslider->raise();
    Yslider->raise();
}

void TMainForm::VideoClicked(const QPoint& where)
{
    if (fileName_.isEmpty() || vidman->VideoState() != TVideoMan::vsVideo || vidman->ExternalPreview())
        return;
    if (gpal->caSliders->Checked()) {
        vidman->paInsertPosition->SetValue(OverlayContent->PositionFromClick(where, vidman->WindowVideoRect()));
        return;
    }
    if (gpal->baSauverQuandClic->Value())
        gpal->naGrab->trigger();
    else
        gpal->naCopy->trigger();
}

void TMainForm::SuspendShortcuts(bool suspend)
{
    if (suspend && suspendedKeys_.isEmpty()) {
        for (TCustomAbstractAction* a : std::initializer_list<TCustomAbstractAction*>{
                 audman->naIncVolume.data(), audman->naDecVolume.data(), NavMan->caPlay.data()}) {
            if (!a)
                continue;
            suspendedKeys_.append({a, a->ShortCut(), a->SecondaryShortcuts()});
            a->SetShortCut(QKeySequence());
            a->SetSecondaryShortcuts({});
        }
    } else if (!suspend) {
        for (const TSuspendedKeys& keys : std::as_const(suspendedKeys_)) {
            if (!keys.Action)
                continue;
            keys.Action->SetShortCut(keys.Key);
            keys.Action->SetSecondaryShortcuts(keys.Secondary);
        }
        suspendedKeys_.clear();
    }
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        for (QWidget* edit : std::initializer_list<QWidget*>{SaveImagesFrame->NomRacineEdit,
                                                             DVIncrustFrame->cbDatecode1, IncrustFrame->edPerso1,
                                                             IncrustFrame->edPerso2})
            if (watched == edit)
                SuspendShortcuts(event->type() == QEvent::FocusIn);
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (watched == VideoPanel) {
                VideoClicked(mouse->position().toPoint());
                return true;
            }
            // The title strip shows the video in the file manager.
            if (!fileName_.isEmpty() && (watched == PanelTitre || watched == EnCoursLab || watched == scnLab ||
                                         watched == srtlab || watched == moddlab)) {
                ShowFileInFolder(fileName_, DesktopShowFileCalls());
                return true;
            }
            if (watched == ImageLab || watched == panelImage) {
                gpal->waImageParentFolder->SetValue(Naming->NextImageName());
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    TntFormResize();
}

bool TMainForm::OpenFile(const QString& path)
{
    // An unknown switch reaches here without a value: nothing to open.
    if (path.isEmpty())
        return false;
    // A page covering the window goes away.
    for (TCheckAction* page : {am->caAbout.data(), am->caOptions.data()})
        if (page && page->Checked())
            page->SetChecked(false);
    ++opening_;
    const auto done = qScopeGuard([this] { --opening_; });
    const QString name = QFileInfo(path).fileName();
    const QString base = QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName();
    // The scene list beside the video.
    TScenesList scenes;
    if (LoadScenes(scenes, base + QStringLiteral(".scn")))
        NavMan->SetScenes(scenes);
    else
        NavMan->ClearScenes();
    OverlayContent->VideoClosed();
    EnCoursLab->setText(QStringLiteral("En train de charger ") + name);
    SetLabelColour(EnCoursLab, QColor(128, 128, 128));
    const bool wasPlaying = NavMan->caPlay && NavMan->caPlay->Checked();
    NavMan->Quiet = true;
    CloseFile();
    QCoreApplication::processEvents();
    TFileDevice* device = MediaFactory->GetDevice(path);
    fileName_ = path;
    if (vidman->ExternalPreview())
        vidman->PreviewForm()->setWindowTitle(path);
    const std::uint64_t takenBefore = vidman->FramesTaken();
    bool video = false;
    bool audio = false;
    if (device && device->Ok) {
        device_ = device;
        audman->ResetDecoderCycle();
        audio = audman->ConnectSource(device->AudioSource(0)) && device->AudioSource(0);
        vidman->ResetNotifierCounters();
        vidman->ConnectVideoStream(device->VideoSource(0));
        video = vidman->VideoState() == TVideoMan::vsVideo;
        NavMan->ResetPosition();
        NavMan->Pause();
    }
    // The first frame on screen before anything else is asked of the video
    // (a command line goes on with its next switch); bounded.
    if (video) {
        QElapsedTimer clock;
        clock.start();
        while (vidman->FramesTaken() == takenBefore && clock.elapsed() < kFirstFrameWaitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
    }
    NavBar->setVisible(video || audio);
    // The patterns again for this video (DV codes, file name).
    OverlayContent->VideoOpened();
    NavMan->Quiet = false;
    if (wasPlaying && (video || audio) && NavMan->caPlay)
        NavMan->caPlay->SetChecked(true);
    EnableByStream(video, audio);
    EnCoursLab->setText(name);
    SetLabelColour(EnCoursLab, QColor(0, 0, 128));
    scnLab->setVisible(QFileInfo::exists(base + QStringLiteral(".scn")));
    srtlab->setVisible(QFileInfo::exists(base + QStringLiteral(".srt")));
    moddlab->setVisible(QFileInfo::exists(path + QStringLiteral(".modd")));
    RefreshExternalNotice();
    RefreshDVPanel();
    Naming->VideoOpened();
    ImagetteFrame->Layout();
    intervalloframe->computeInterval();
    RebuildStreamMenus();
    setWindowTitle(QStringLiteral("%1 - %2").arg(name, TitleText()));
    return video || audio;
}

void TMainForm::CloseFile()
{
    if (!NavMan)
        return;
    OverlayContent->VideoClosed();
    if (NavMan->caPlay && NavMan->caPlay->Checked())
        NavMan->caPlay->SetCheckedSilently(false);
    NavMan->Stop();
    audman->DisconnectSource();
    vidman->DisconnectVideoStream(true);
    ImagetteFrame->Clear();
    device_ = nullptr;
    fileName_.clear();
    if (!EnCoursLab)
        return;
    EnCoursLab->clear();
    for (QLabel* indicator : {scnLab, srtlab, moddlab})
        indicator->hide();
    RefreshExternalNotice();
    NavBar->setVisible(false);
    EnableByStream(false, false);
    setWindowTitle(TitleText());
}

void TMainForm::RebuildStreamMenus()
{
    MenuAudio->clear();
    MenuAudio->addAction(audman->caMute);
    MenuAudio->addSeparator();
    TStreamEntries audioStreams;
    if (device_)
        device_->AudioStreamNames(audioStreams);
    for (const TStreamEntry& stream : audioStreams) {
        QAction* item = MenuAudio->addAction(stream.Name);
        const int index = stream.Index;
        connect(item, &QAction::triggered, this, [this, index] { ChooseAudioStream(index); });
    }
    MenuAudio->menuAction()->setVisible(!audioStreams.isEmpty());

    MenuSousTitres->clear();
    TStreamEntries subtitleStreams;
    if (device_)
        device_->SubtitleStreamNames(subtitleStreams);
    for (const TStreamEntry& stream : subtitleStreams) {
        QAction* item = MenuSousTitres->addAction(stream.Name);
        const int index = stream.Index;
        connect(item, &QAction::triggered, this, [this, index] {
            if (device_)
                device_->SelectStream(index);
            if (gpal->caSrtSubTitle->Checked())
                gpal->caSrtSubTitle->SetChecked(false);
        });
    }
    // The subtitle file beside the video, loaded at once.
    srtFileName_ = QFileInfo(fileName_).path() + QLatin1Char('/') + QFileInfo(fileName_).completeBaseName() +
                   QStringLiteral(".srt");
    hasSrtFile_ = !fileName_.isEmpty() && QFileInfo(srtFileName_).isFile();
    if (hasSrtFile_) {
        if (!MenuSousTitres->actions().isEmpty())
            MenuSousTitres->addSeparator();
        MenuSousTitres->addAction(gpal->caSrtSubTitle);
        gpal->caSrtSubTitle->SetChecked(true);
    }
    MenuSousTitres->menuAction()->setVisible(!MenuSousTitres->actions().isEmpty());
}

void TMainForm::ChooseAudioStream(int index)
{
    audman->SelectStream(index);
    if (gpal->caSrtSubTitle->Checked())
        gpal->caSrtSubTitle->SetChecked(false);
}

bool TMainForm::ficmanTestExtension(const QString& extension)
{
    // The video kinds the program opens; raw DV captures (".dv", ".dif")
    // besides the others.
    static const QStringList kinds = {"avi", "ivf", "mpg", "mpeg", "m1v", "mp2", "mpe", "wmv", "asf", "mts", "m2ts",
                                      "ts", "vob", "mkv", "mov", "mp4", "3g2", "m4v", "m2v", "dv", "dif"};
    for (const QString& kind : kinds)
        if (extension == QLatin1Char('.') + kind)
            return true;
    return false;
}

QString TMainForm::VideoFilter()
{
    QStringList patterns;
    for (const char* kind : {"avi", "ivf", "mpg", "mpeg", "m1v", "mp2", "mpe", "wmv", "asf", "mts", "m2ts", "ts",
                             "vob", "mkv", "mov", "mp4", "3g2", "m4v", "m2v", "dv", "dif"}) {
        patterns << QStringLiteral("*.%1").arg(QLatin1String(kind));
        patterns << QStringLiteral("*.%1").arg(QString::fromLatin1(kind).toUpper());
    }
    return QStringLiteral("Vidéos (%1)|%2").arg(patterns.join(u' '), patterns.join(u';'));
}

bool TMainForm::OpenSample()
{
    const QString sample = qEnvironmentVariable("FRAMELIFT_SAMPLE");
    if (sample.isEmpty() || !fileName_.isEmpty() || !QFileInfo(sample).isFile())
        return false;
    if (!OpenFile(sample))
        return false;
    // A newcomer sees the recording date of the sample.
    if (gpal->naInsertDatecode->isEnabled())
        gpal->naInsertDatecode->Trigger();
    return true;
}

QString TMainForm::TitleText() const
{
    return QStringLiteral("%1 de %2").arg(am->FullTitle(), Maker);
}

void TMainForm::TntFormCreate()
{
    const QString title = TitleText();
    setWindowTitle(title);

    gp->titre = TBVAppliMan::ProductName;
    gp->version = title;
    gp->OnLoadPrefs = [this](TBorvelPreferences* prefs) { gpLoadPrefs(prefs); };
    gp->OnSavePrefs = [this](TBorvelPreferences* prefs) { gpSavePrefs(prefs); };
    gp->AskMode = [this](const QString& caption) -> std::optional<TSavePreferences> {
        if (!InBatch())
            return TBorvelPreferences::AskWithDialog(this, caption);
        // Nobody to ask: what the batch set is kept in the per-user store.
        std::fprintf(stderr, "framelift: %s: Normal\n", qPrintable(caption));
        return spRegistre;
    };

    // Every list registers its procedures with the one script host and its
    // switches with the one parser; the manager gave itself the parser when
    // it bound its actions, so its entries come first.
    for (TCustomBVActionList* list : std::initializer_list<TCustomBVActionList*>{gpal, vidman, audman, NavMan}) {
        list->SetPascalScript(am->Script());
        list->SetSwitch(am->SwitchParser());
    }
    // "/exec=FILE" runs a macro file as a batch.
    gpal->naExecuteScript->InternalValueApply = [this](const QString& path) { am->ExecuteScriptFile(path); };
    gpal->naExecuteScript->InternalApply = [this] { am->ExecuteCurrentScript(); };

    // "quit" closes the window by its ordinary path, which saves the
    // preferences.
    TBVSwitch* parser = am->SwitchParser();
    parser->MainWindow = this;
    parser->OnQuit = [this] { close(); };
    // A path given alone opens the file, as does "/o=PATH".
    ficman = new TFichierMan(this, TFichierKind::MainWindow);
    ficman->SetRecentLength(50);
    ficman->Filter = VideoFilter();
    ficman->OnTestExtension = [](const QString& extension, const QString&) { return ficmanTestExtension(extension); };
    ficman->OnOpenFile = [this](const QString& path) { return OpenFile(path); };
    ficman->OnCloseFile = [this](const QString&) { CloseFile(); };
    ficman->SetDragControl(VideoPanel);
    waOpenFile = ficman->waOpenFile;
    ficman->SetPascalScript(am->Script());
    ficman->SetSwitch(parser);
    am->SetPascalScript(am->Script());
    parser->DefaultAction = ficman->waOpenFile.data();
    parser->OnNoCommandLine = [this] { OpenSample(); };
    // Not while a file opens (the reopened one, whose first frame is awaited).
    parser->Ready = [this] { return opening_ == 0; };

    CreateMenus();
    // The volume keys: keypad plus (and Alt+P), keypad minus.
    if (audman->naIncVolume)
        audman->naIncVolume->SetSecondaryShortcuts({QStringLiteral("Alt+P")});
    // Typing "+", "-" or Ctrl+Space in the text fields edits the text.
    for (QWidget* edit : std::initializer_list<QWidget*>{SaveImagesFrame->NomRacineEdit, DVIncrustFrame->cbDatecode1,
                                                         IncrustFrame->edPerso1, IncrustFrame->edPerso2})
        edit->installEventFilter(this);
    // The options page and the other pages cover the client area.
    OptionsFrame = new TOptionsFrame(gpal, am, NavMan, gp);
    am->SetPageHost(centralWidget());
    am->SetOptionsFrame(OptionsFrame);
    gp->OnChangeMode = [this](TSavePreferences mode) { OptionsFrame->ShowMode(int(mode)); };
    EnableByStream(false, false);
    TntFormResize();
}

void TMainForm::gpLoadPrefs(TBorvelPreferences* prefs)
{
    const bool opened = prefs->OpenSection(objectName());
    am->LoadFromPrefs(prefs);
    vidman->LoadFromPrefs(prefs);
    vidman->LoadDecoders(*prefs);
    audman->LoadFromPrefs(prefs);
    NavMan->LoadFromPrefs(prefs);
    gpal->LoadFromPrefs(prefs);
    ficman->LoadFromPrefs(prefs);
    if (opened)
        prefs->CloseSection();
    if (TScriptForm* page = am->ScriptForm())
        page->LoadFromPrefs(prefs);
}

void TMainForm::gpSavePrefs(TBorvelPreferences* prefs)
{
    const bool opened = prefs->OpenSection(objectName());
    ficman->SaveToPrefs(prefs);
    gpal->SaveToPrefs(prefs);
    NavMan->SaveToPrefs(prefs);
    audman->SaveToPrefs(prefs);
    vidman->SaveToPrefs(prefs);
    vidman->SaveDecoders(*prefs);
    am->SaveToPrefs(prefs);
    if (opened)
        prefs->CloseSection();
    if (TScriptForm* page = am->ScriptForm())
        page->SaveToPrefs(prefs);
}

int TMainForm::ActivationFallbackMs()
{
    // Platforms without a window system never activate the application.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform.startsWith(QLatin1String("minimal")))
        return 0;
    // A display without a window manager may never activate it either.
    return 1500;
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (firstShowDone_ || event->spontaneous())
        return;
    firstShowDone_ = true;
    // The help page documents the window's lists.
    if (THelpForm* help = am->HelpForm()) {
        for (const THelpHeading& h : HelpHeadings(*this))
            help->RegisterLists(h.Heading, h.Lists);
    }
    // No screen saver over a film being looked at.
    screenSaver_ = std::make_unique<TScreenSaverInhibitor>();
    // The preferences are loaded right after this handler; the command line
    // is carried out at the first activation, or after this delay when the
    // platform does not activate the application.
    QPointer<TBVSwitch> parser = am->SwitchParser();
    QTimer::singleShot(ActivationFallbackMs(), this, [parser] {
        if (parser && !parser->CommandLineProcessed())
            parser->Activate();
    });
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // What runs stops: the real date, a series or a macro, full screen,
    // playback. The streams are let go with the window, so that a close the
    // storage question refuses leaves the video on screen.
    OverlayContent->VideoClosed();
    if (gpal->naAbort->InternalApply)
        gpal->naAbort->InternalApply();
    if (vidman->caFullscreen && vidman->caFullscreen->Checked())
        vidman->caFullscreen->SetChecked(false);
    if (NavMan->caPlay && NavMan->caPlay->Checked()) {
        NavMan->caPlay->SetCheckedSilently(false);
        NavMan->Pause();
    }
    // Closing is always allowed; the preferences component asks for the
    // storage mode and saves after this handler.
    event->accept();
}
