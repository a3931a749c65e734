#include "app/MainForm.h"

#include "app/ImageNaming.h"
#include "app/ImagetteFrame.h"
#include "audio/AudioMan.h"
#include "audio/GaugeVolume.h"
#include "media/AudioSource.h"
#include "media/FileDevice.h"
#include "media/MediaFactory.h"
#include "media/VideoSource.h"
#include "navigation/NavBar.h"
#include "navigation/NavMan.h"
#include "platform/FilterGraph.h"
#include "video/VideoMan.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QShowEvent>
#include <QTimer>

const QString TMainForm::Maker = QStringLiteral("Borvelsoft");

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
    auto* central = new QWidget(this);
    auto* columns = new QHBoxLayout(central);
    auto* left = new QVBoxLayout;
    VideoPanel = new QWidget(central);
    VideoPanel->setObjectName(QStringLiteral("VideoPanel"));
    NavBar = new TNavBar(central);
    status_ = new QLabel(central);
    status_->setAlignment(Qt::AlignCenter);
    left->addWidget(VideoPanel, 1);
    left->addWidget(NavBar, 0, Qt::AlignHCenter);
    left->addWidget(status_);
    ImagetteFrame = new TImagetteFrame(central);
    ImagetteFrame->setFixedWidth(276);
    columns->addLayout(left, 1);
    columns->addWidget(ImagetteFrame);
    setCentralWidget(central);

    NavMan = new TNavMan();
    NavMan->caSeekPrecision->SetChecked(true);
    MediaFactory = new TMediaFactory();
    MediaFactory->SetGrapheMan(NavMan);
    vidman = new TVideoMan(nullptr, &NavMan->FilterGraph()->Platform());
    audman = new TAudioMan(nullptr, &NavMan->FilterGraph()->Platform());
    vidman->SetWindow(VideoPanel);
    NavMan->SetNavBar(NavBar);
    auto* gauge = new TGaugeVolume(NavBar);
    gauge->move(48, 88);
    audman->SetAudioGauge(gauge);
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

    Grabber.Video = vidman;
    Grabber.Imagette = ImagetteFrame;
    Grabber.Playing = [this] { return NavMan->caPlay && NavMan->caPlay->Checked(); };
    Grabber.PositionText = [this] { return NavMan->GetPositionText(); };
    Grabber.OnError = [this](const QString& message) {
        QMessageBox::warning(this, windowTitle(), message);
    };
    // The next image's name from the naming settings, taken at each grab.
    Grabber.UpdateImageName = [this] {
        TImageNameInput in;
        in.VideoFileName = fileName_;
        in.NomFichierImage = gpal->iaNomFichierImage->Value();
        in.DefaultRacine = gpal->waDefaultRacine->Value();
        in.LimiterLongueur = gpal->baLimiterLongueur->Value();
        in.RacineLength = gpal->iaRacineLength->Value();
        in.ImageAjouter = gpal->iaImageAjouter->Value();
        in.PositionText = NavMan->GetPositionText();
        in.Digits = gpal->iaDigits->Value();
        in.NextNum = gpal->iaNextNum->Value();
        in.ImageExtension = gpal->iaImageExtension->Value();
        // The chosen folder; the desktop's pictures folder by default, made
        // when it does not exist yet. A chosen folder that is missing is the
        // user's to fix: the save says so.
        in.DossierSave = gpal->waDossierSave->Value();
        if (in.DossierSave.isEmpty())
            in.DossierSave = DefaultImageFolder();
        if (QDir::cleanPath(in.DossierSave) == QDir::cleanPath(DefaultImageFolder()) && !QDir(in.DossierSave).exists())
            QDir().mkpath(in.DossierSave);
        in.PreviousName = nextImageName_;
        nextImageName_ = NextImageName(in).FullName;
        Grabber.Jpeg = in.ImageExtension != 0;
        Grabber.JpegQuality = gpal->iaJpegCompressionQuality->Value();
        Grabber.Deinterlace = gpal->baImageDeinterlacer->Value();
    };
    Grabber.NextImageName = [this] { return nextImageName_; };
    Grabber.ConfirmAndSave = [this] {
        if (!ConfirmOverwrite(nextImageName_, gpal->baConfirmerImage, [] {}, this))
            return false;
        return Grabber.SaveImage();
    };
    // The number advances after a save, through its action.
    Grabber.OnSaved = [this] { gpal->iaNextNum->SetValue(gpal->iaNextNum->Value() + 1); };
    if (gpal->naGrab)
        gpal->naGrab->InternalApply = [this] { Grabber.Grab(); };
    if (gpal->naCopy)
        gpal->naCopy->InternalApply = [this] { Grabber.Copy(); };
    ImagetteFrame->OnNameClick = [this] { Grabber.SaveImage(); };
    ImagetteFrame->OnImageClick = [this] {
        if (!ImagetteFrame->SnapLab->text().isEmpty())
            NavMan->SetPositionText(ImagetteFrame->SnapLab->text());
    };
}

bool TMainForm::OpenFile(const QString& path)
{
    // An unknown switch reaches here without a value: nothing to open.
    if (path.isEmpty())
        return false;
    CloseFile();
    TFileDevice* device = MediaFactory->GetDevice(path);
    if (!device || !device->Ok) {
        status_->setText(QStringLiteral("Impossible d'ouvrir %1").arg(QFileInfo(path).fileName()));
        return false;
    }
    device_ = device;
    fileName_ = path;
    vidman->ResetNotifierCounters();
    vidman->ConnectVideoStream(device->VideoSource(0));
    audman->ResetDecoderCycle();
    audman->ConnectSource(device->AudioSource(0));
    NavMan->ResetPosition();
    NavMan->Pause();
    // Grabs need a picture.
    const bool video = vidman->VideoState() == TVideoMan::vsVideo;
    for (TNopeAction* a : {gpal->naGrab, gpal->naCopy})
        if (a)
            a->setEnabled(video);
    setWindowTitle(QStringLiteral("%1 - %2").arg(QFileInfo(path).fileName(), TitleText()));
    status_->setText(QFileInfo(path).fileName());
    return true;
}

void TMainForm::CloseFile()
{
    if (!NavMan)
        return;
    NavMan->Stop();
    audman->DisconnectSource();
    vidman->DisconnectVideoStream(true);
    ImagetteFrame->Clear();
    device_ = nullptr;
    fileName_.clear();
}

QString TMainForm::TitleText() const
{
    return QStringLiteral("%1 de %2").arg(am->FullTitle(), Maker);
}

void TMainForm::TntFormCreate()
{
    const QString title = TitleText();
    setWindowTitle(title);
    status_->setText(title);

    gp->titre = TBVAppliMan::ProductName;
    gp->version = title;
    gp->OnLoadPrefs = [this](TBorvelPreferences* prefs) { gpLoadPrefs(prefs); };
    gp->OnSavePrefs = [this](TBorvelPreferences* prefs) { gpSavePrefs(prefs); };

    // Every list registers its procedures with the one script host and its
    // switches with the one parser; the manager gave itself the parser when
    // it bound its actions, so its entries come first.
    gpal->SetPascalScript(am->Script());
    am->SetPascalScript(am->Script());
    gpal->SetSwitch(am->SwitchParser());
    // "/exec=FILE" runs a macro file as a batch; Esc stops a running macro.
    gpal->naExecuteScript->InternalValueApply = [this](const QString& path) { am->ExecuteScriptFile(path); };
    gpal->naAbort->InternalApply = [this] { am->Script()->Abort(); };

    // "quit" closes the window by its ordinary path, which saves the
    // preferences.
    TBVSwitch* parser = am->SwitchParser();
    parser->MainWindow = this;
    parser->OnQuit = [this] { close(); };
    // A path given alone opens the file, as does "/o=PATH".
    FileActions = new TBVActionList(this);
    waOpenFile = new TWidestringAction(QStringLiteral("waOpenFile"), FileActions);
    waOpenFile->SetName(QStringLiteral("waOpenFile"));
    waOpenFile->ScriptName = QStringLiteral("OpenFile");
    waOpenFile->Switch = QStringLiteral("o");
    waOpenFile->IncludePrefs = false;
    waOpenFile->InternalApply = [this](const QString& path) { OpenFile(path); };
    FileActions->SetPascalScript(am->Script());
    FileActions->SetSwitch(parser);
    parser->DefaultAction = waOpenFile;
}

void TMainForm::gpLoadPrefs(TBorvelPreferences* prefs)
{
    const bool opened = prefs->OpenSection(objectName());
    am->LoadFromPrefs(prefs);
    gpal->LoadFromPrefs(prefs);
    if (opened)
        prefs->CloseSection();
}

void TMainForm::gpSavePrefs(TBorvelPreferences* prefs)
{
    const bool opened = prefs->OpenSection(objectName());
    gpal->SaveToPrefs(prefs);
    am->SaveToPrefs(prefs);
    if (opened)
        prefs->CloseSection();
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
    // Closing is always allowed; the preferences component asks for the
    // storage mode and saves after this handler.
    event->accept();
}
