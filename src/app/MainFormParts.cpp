// The main window's strips, layout, menus, popup menu and toolbar.
#include "app/MainForm.h"

#include "app/ImagetteFrame.h"
#include "app/Intervallometer.h"
#include "app/MainLayout.h"
#include "app/OptionsFrame.h"
#include "audio/AudioMan.h"
#include "navigation/NavBar.h"
#include "navigation/NavMan.h"
#include "shell/AppliMan.h"
#include "shell/FichierMan.h"
#include "video/VideoMan.h"
#include "widgets/ImageLists.h"
#include "widgets/LinkEdit.h"

#include <QFileInfo>
#include <QLayout>

#include <algorithm>
#include <iterator>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

// Creates a child label of parent with the given object name; with no text it starts empty, as the
// title and format labels do here.
QLabel* StripLabel(QWidget* parent, const char* name, const QString& text = {})
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A sunken line used for the two bevels between the window's areas; shape picks VLine for Bevel1
// and HLine for Bevel2.
QFrame* Separator(QWidget* parent, const char* name, QFrame::Shape shape)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Changes only the WindowText role on a copy of the label's palette, so every other colour stays
// as the label had it.
void SetColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

}  // namespace

// Creates the title strip, format strip, image-name strip, both bevels and the external-preview
// notice, with no geometry; TntFormResize gives each its rectangle. VideoPanel must already be
// set, because the notice is created as its child.
void TMainForm::CreateStrips(QWidget* central)
{
    PanelTitre = new QFrame(central);
    PanelTitre->setObjectName(QStringLiteral("PanelTitre"));
    PanelTitre->setCursor(Qt::PointingHandCursor);
    // The strip, its name label and each indicator send their events through this window's
    // eventFilter, and the pointing-hand cursor marks each of them as clickable.
    PanelTitre->installEventFilter(this);
    EnCoursLab = StripLabel(PanelTitre, "EnCoursLab");
    QFont bold = EnCoursLab->font();
    bold.setBold(true);
    EnCoursLab->setFont(bold);
    EnCoursLab->setAlignment(Qt::AlignCenter);
    EnCoursLab->installEventFilter(this);
    scnLab = StripLabel(PanelTitre, "scnLab", QStringLiteral("scn"));
    srtlab = StripLabel(PanelTitre, "srtlab", QStringLiteral("srt"));
    moddlab = StripLabel(PanelTitre, "moddlab", QStringLiteral("modd"));
    // The three side-file indicators start hidden and dark blue. Being created after EnCoursLab,
    // they are drawn above it where they overlap; their widths of 28, 18 and 32 pixels are set in
    // TntFormResize.
    for (QLabel* indicator : {scnLab, srtlab, moddlab}) {
        indicator->hide();
        indicator->setCursor(Qt::PointingHandCursor);
        indicator->installEventFilter(this);
        SetColour(indicator, QColor(0, 0, 128));
    }

    PanelHaut = new QFrame(central);
    PanelHaut->setObjectName(QStringLiteral("PanelHaut"));
    labFormatVideo = StripLabel(PanelHaut, "labFormatVideo");
    labDecoderVideo = StripLabel(PanelHaut, "labDecoderVideo");
    labFormatAudio = StripLabel(PanelHaut, "labFormatAudio");
    labDecoderAudio = StripLabel(PanelHaut, "labDecoderAudio");
    // Two lines of small print in a 20-pixel strip.
    for (QLabel* label : {labFormatVideo, labDecoderVideo, labFormatAudio, labDecoderAudio}) {
        QFont small = label->font();
        small.setPixelSize(9);
        label->setFont(small);
    }
    // The format strip stays hidden until EnableByStream finds a video or an audio stream.
    PanelHaut->hide();

    panelImage = new QFrame(central);
    panelImage->setObjectName(QStringLiteral("panelImage"));
    panelImage->setCursor(Qt::PointingHandCursor);
    panelImage->installEventFilter(this);
    // The next image's name; a click shows it in the file manager.
    ImageLab = StripLabel(panelImage, "ImageLab");
    ImageLab->setCursor(Qt::PointingHandCursor);
    ImageLab->installEventFilter(this);
    // tbDossiers gets naParentFolder as its action in CreateMenus; TntFormResize keeps it 26
    // pixels from the strip's right edge.
    tbDossiers = new QToolButton(panelImage);
    tbDossiers->setObjectName(QStringLiteral("tbDossiers"));
    tbDossiers->setAutoRaise(true);

    Bevel1 = Separator(central, "Bevel1", QFrame::VLine);
    Bevel2 = Separator(central, "Bevel2", QFrame::HLine);

    leExternalPreview = new TLinkEdit(VideoPanel);
    leExternalPreview->setObjectName(QStringLiteral("leExternalPreview"));
    leExternalPreview->setFrameShape(QFrame::NoFrame);
    leExternalPreview->SetAlignment(Qt::AlignCenter);
    leExternalPreview->hide();
    // Only the "retour" link, compared without case, acts: it unchecks vidman's external-preview
    // action. Other links are ignored, and so is the click when vidman has no such action.
    leExternalPreview->OnCustomLinkClick = [this](QObject*, const QString& link) {
        if (link.compare(QLatin1String("retour"), Qt::CaseInsensitive) == 0 && vidman->caExternalPreview)
            vidman->caExternalPreview->SetChecked(false);
    };
}

// Asks ComputeMainLayout for every rectangle from the client size, the video's side and whether
// the sliders are shown, then applies them. Returns at once while the central widget or NavBar is
// missing, so resizes during construction do nothing.
void TMainForm::TntFormResize()
{
    QWidget* client = centralWidget();
    if (!client || !NavBar)
        return;
    // Without gpal the layout is computed as if the sliders were hidden.
    const bool sliders = gpal && gpal->caSliders->Checked();
    const TMainLayout l = ComputeMainLayout(client->width(), client->height(), videoLeft_, sliders, NavBar->size());
    if (barUnique) {
        barUnique->setGeometry(l.Toolbar);
        // The rule's width for the four separators, less when this style's
        // buttons would not all fit then.
        int buttons = 0;
        // Adds up the width hint plus the layout's spacing for each toolbar widget that is not one
        // of the four spacers, giving the room the buttons take.
        for (QAction* a : barUnique->actions()) {
            QWidget* widget = barUnique->widgetForAction(a);
            if (widget && std::find(std::begin(Separators), std::end(Separators), widget) == std::end(Separators))
                buttons += widget->sizeHint().width() + barUnique->layout()->spacing();
        }
        // Example: a toolbar 800 wide whose buttons take 600 leaves (800 - 600 - 16) / 4 = 46, so
        // a SeparatorWidth of 30 is kept; if the buttons took 790, room is -1 and max clamps the
        // spacers to 0.
        const int room = (l.Toolbar.width() - buttons - 16) / 4;
        const int width = std::max(0, std::min(l.SeparatorWidth, room));
        for (QWidget* separator : Separators)
            if (separator)
                separator->setFixedWidth(width);
    }
    Bevel2->setGeometry(l.Bevel2);
    PanelTitre->setGeometry(l.PanelTitre);
    // The video name fills the whole title strip; the indicators sit over it, 4 pixels from its
    // top, at the x positions the layout computed.
    EnCoursLab->setGeometry(0, 0, l.PanelTitre.width(), l.PanelTitre.height());
    scnLab->setGeometry(l.ScnLeft, 4, 28, 16);
    srtlab->setGeometry(l.SrtLeft, 4, 18, 16);
    moddlab->setGeometry(l.ModdLeft, 4, 32, 16);
    Bevel1->setGeometry(l.Bevel1);
    Panels->setGeometry(l.Panels);
    VideoPanel->setGeometry(l.VideoPanel);
    PanelHaut->setGeometry(l.PanelHaut);
    // Half the strip for the video's labels, half for the sound's.
    const int half = l.PanelHaut.width() / 2 - 2;
    labFormatVideo->setGeometry(2, 0, half - 2, 10);
    labDecoderVideo->setGeometry(2, 10, half - 2, 10);
    labFormatAudio->setGeometry(half, 0, half - 2, 10);
    labDecoderAudio->setGeometry(half, 10, half - 2, 10);
    // NavBar keeps its own size and is only moved; its size was passed to the layout for that. The
    // series panel takes the same top-left with its own size, so it covers the bar.
    NavBar->move(l.NavBar.topLeft());
    if (intervalloframe)
        intervalloframe->setGeometry(QRect(l.NavBar.topLeft(), intervalloframe->size()));
    panelImage->setGeometry(l.PanelImage);
    tbDossiers->setGeometry(l.PanelImage.width() - 26, 1, 22, 22);
    ImageLab->setGeometry(4, 0, l.PanelImage.width() - 34, l.PanelImage.height());
    // The same rectangle RefreshExternalNotice uses: 16-pixel side margins, 80 high, centred
    // vertically, its width clamped at 0 when the panel is narrow.
    leExternalPreview->setGeometry(16, VideoPanel->height() / 2 - 40, qMax(0, VideoPanel->width() - 32), 80);
    // Done last, after VideoPanel has its new geometry: the thumbnails, the slider placement and
    // the video repaint work from the panel's new size.
    ImagetteFrame->Layout();
    PlaceSliders();
    vidman->RepaintVideo();
}

// Grab, copy, sliders, the series toggle and fullscreen follow the video stream; mute and the two
// volume commands follow the audio stream; the format strip shows when either exists. Null entries
// in the lists are skipped.
void TMainForm::EnableByStream(bool video, bool audio)
{
    PanelHaut->setVisible(video || audio);
    for (TCustomAbstractAction* a : std::initializer_list<TCustomAbstractAction*>{
             gpal->naGrab, gpal->naCopy, gpal->caSliders, gpal->caIntervalloShow, vidman->caFullscreen.data()})
        if (a)
            a->setEnabled(video);
    // Turns the sliders off when there is no video, so they are not left shown while their action
    // is disabled.
    if (!video && gpal->caSliders->Checked())
        gpal->caSliders->SetChecked(false);
    ImageLab->setVisible(video);
    // AudioGauge may return null; then only the sound commands change.
    if (QWidget* gauge = audman->AudioGauge())
        gauge->setVisible(audio);
    for (TCustomAbstractAction* a : std::initializer_list<TCustomAbstractAction*>{
             audman->caMute.data(), audman->naIncVolume.data(), audman->naDecVolume.data()})
        if (a)
            a->setEnabled(audio);
}

// Hides the notice unless the video is in the external window. Otherwise it shows one of two
// texts: with no file open, that the window is ready; with a file, its name without the folder.
// The <Link retour> tag is what OnCustomLinkClick answers to.
void TMainForm::RefreshExternalNotice()
{
    if (!vidman->ExternalPreview()) {
        leExternalPreview->hide();
        return;
    }
    const QString text =
        fileName_.isEmpty()
            ? QStringLiteral("Une fenêtre externe est prête à afficher les vidéos.<br><br>Vous pouvez la réintégrer "
                             "ici avec <br><Link retour> ALT+BackSpace</Link>")
            : QStringLiteral("<i>La vidéo </i><color Blue>%1</color><i><br>est affichée dans une fenêtre "
                             "externe.<br><br>Vous pouvez la réintégrer ici avec <br><Link retour> "
                             "ALT+BackSpace</Link>")
                  .arg(QFileInfo(fileName_).fileName());
    leExternalPreview->SetRichText(text);
    // Placed as TntFormResize places it, then raised above the video panel's other children.
    leExternalPreview->setGeometry(16, VideoPanel->height() / 2 - 40, qMax(0, VideoPanel->width() - 32), 80);
    leExternalPreview->show();
    leExternalPreview->raise();
}

// Gives the action lists their image lists, then sets each command's index; null actions are
// skipped. CreateMenus calls this first, before the Vidéo menu's proxy items copy the aspect
// commands' icon().
void TMainForm::SetActionImages()
{
    gpal->SetImages(MainImages());
    am->SetImages(AppImages());
    ficman->SetImages(AppImages());
    const std::pair<TCustomAbstractAction*, int> images[] = {
        {gpal->naGrab, MainImage::Grab},
        {gpal->naCopy, MainImage::Copy},
        {gpal->naShowImagette, MainImage::Imagette},
        {gpal->naShowSaveImages, MainImage::SaveSettings},
        {gpal->naShowDVIncrust, MainImage::DVSettings},
        {gpal->naShowIncrust, MainImage::OverlaySettings},
        {gpal->naAbort, MainImage::Abort},
        {gpal->naIntervalloStart, MainImage::IntervalloStart},
        {gpal->naIntervalloBreak, MainImage::IntervalloBreak},
        {gpal->naForcerNormal, MainImage::AspectNormal},
        {gpal->naForcer4x3, MainImage::Aspect4x3},
        {gpal->naForcer16x9, MainImage::Aspect16x9},
        {gpal->naForcerNative, MainImage::AspectNative},
        {ficman->waOpenFile, AppImage::Open},
        {ficman->naPasteFile, AppImage::Paste},
        {ficman->naCloseFile, AppImage::Close},
        {ficman->naParentFolder, AppImage::ParentFolder},
    };
    for (const auto& [action, index] : images)
        if (action)
            action->SetImageIndex(index);
    // The series toggle shows the same picture whether checked or not.
    gpal->caIntervalloShow->SetTrueImageIndex(MainImage::Intervallo);
    gpal->caIntervalloShow->SetFalseImageIndex(MainImage::Intervallo);
    // The picture of where a click puts the video.
    gpal->caVideoLeft->SetTrueImageIndex(MainImage::VideoRight);
    gpal->caVideoLeft->SetFalseImageIndex(MainImage::VideoLeft);
}

// Builds the menu bar, the popup menu and the toolbar from the actions of gpal, am, ficman, vidman
// and audman, which must all exist; CreateStrips must have run, since tbDossiers and VideoPanel
// are used here.
void TMainForm::CreateMenus()
{
    SetActionImages();
    tbDossiers->setDefaultAction(ficman->naParentFolder);
    // A nullptr entry becomes a separator, so a missing action also shows as a separator.
    auto add = [](QMenu* menu, const std::initializer_list<QAction*>& actions) {
        for (QAction* a : actions) {
            if (!a)
                menu->addSeparator();
            else
                menu->addAction(a);
        }
    };
    QMenuBar* bar = menuBar();
    QMenu* files = bar->addMenu(QStringLiteral("Fichiers"));
    files->setObjectName(QStringLiteral("MenuFichiers"));
    add(files, {ficman->waOpenFile, ficman->naPasteFile, ficman->naCloseFile, nullptr});
    // Every recent-file action follows the file commands, as many as ficman->naRecent holds.
    for (const auto& recent : ficman->naRecent)
        files->addAction(recent);
    FileMenu = files;
    QMenu* video = bar->addMenu(QStringLiteral("Vidéo"));
    video->setObjectName(QStringLiteral("MenuVideo"));
    add(video, {vidman->caFullscreen, vidman->caExternalPreview, gpal->caVideoLeft, nullptr, vidman->caFlipVertical,
                vidman->caFlipHorizontal, nullptr, gpal->naForcerNormal, gpal->naForcer4x3, gpal->naForcer16x9,
                gpal->naForcerNative, nullptr, audman->caMute});
    // The Vidéo menu shows its own captions for the four aspect commands. Each is replaced in
    // place by a proxy with that caption and the command's icon and tooltip, whose trigger fires
    // the real command; the popup menu keeps the real actions.
    const std::pair<QAction*, const char*> aspectCaptions[] = {{gpal->naForcerNormal, "Aspect Normal"},
                                                              {gpal->naForcer4x3, "Forcer 4x3"},
                                                              {gpal->naForcer16x9, "Forcer 16x9"},
                                                              {gpal->naForcerNative, "Aspect Natif"}};
    // actions() returns a copy of the list, so the inserts and removals inside the loop do not
    // disturb it.
    for (QAction* item : video->actions()) {
        for (const auto& [action, caption] : aspectCaptions) {
            if (item == action) {
                // The menu's own captions: a proxy item running the command.
                auto* proxy = new QAction(QString::fromUtf8(caption), video);
                proxy->setIcon(action->icon());
                proxy->setToolTip(action->toolTip());
                connect(proxy, &QAction::triggered, action, &QAction::trigger);
                video->insertAction(item, proxy);
                video->removeAction(item);
            }
        }
    }
    QMenu* images = bar->addMenu(QStringLiteral("Images"));
    images->setObjectName(QStringLiteral("MenuImages"));
    add(images, {gpal->naGrab, gpal->naCopy, nullptr, gpal->naBmpExtension, gpal->naJpegExtension,
                 gpal->naAjouterTimeStamp, gpal->naAjouterNumero, nullptr, gpal->naShowImagette,
                 gpal->naShowSaveImages});
    // The deinterlacer's boolean as a checkable item.
    auto* deinterlace = new QAction(gpal->baImageDeinterlacer->Caption(), images);
    // The item and the boolean follow each other both ways: a toggle writes the value, and each
    // opening of Images reads it back, so a change made elsewhere shows.
    deinterlace->setObjectName(QStringLiteral("miImageDeinterlacer"));
    deinterlace->setCheckable(true);
    deinterlace->setChecked(gpal->baImageDeinterlacer->Value());
    connect(deinterlace, &QAction::toggled, gpal->baImageDeinterlacer,
            [this](bool on) { gpal->baImageDeinterlacer->SetValue(on); });
    connect(images, &QMenu::aboutToShow, deinterlace,
            [this, deinterlace] { deinterlace->setChecked(gpal->baImageDeinterlacer->Value()); });
    // Index 7 of Images is the separator after naAjouterNumero (grab, copy, separator, four format
    // items), so the item lands just before it; value() gives null past the end, and the item is
    // then appended.
    images->insertAction(images->actions().value(7), deinterlace);
    QMenu* overlay = bar->addMenu(QStringLiteral("Incruster"));
    overlay->setObjectName(QStringLiteral("MenuIncruster"));
    add(overlay, {vidman->caInsertTextOn, gpal->caSliders, gpal->naInsertTimestamp, gpal->naInsertNumero,
                  gpal->naInsertDatecode, gpal->naInsertTimecode, gpal->naInsertSysdateTime, gpal->naInsertPerso,
                  nullptr, gpal->naShowDVIncrust, gpal->naShowIncrust});
    // The Audio and Sous-Titres menus start empty and hidden; RebuildStreamMenus fills them for
    // the open file's streams.
    MenuAudio = bar->addMenu(QStringLiteral("Audio"));
    MenuAudio->setObjectName(QStringLiteral("MenuAudio"));
    MenuAudio->menuAction()->setVisible(false);
    MenuSousTitres = bar->addMenu(QStringLiteral("Sous-Titres"));
    MenuSousTitres->setObjectName(QStringLiteral("MenuSousTitres"));
    MenuSousTitres->menuAction()->setVisible(false);
    QMenu* help = bar->addMenu(QStringLiteral("?"));
    help->setObjectName(QStringLiteral("MenuAide"));
    add(help, {am->caHelp, am->caScript, am->caOptions, am->caAbout, am->naHomePage, am->naQuit});

    // The popup repeats the commands of the bars, groups the settings pages in a submenu, then
    // lists recent files and ends with the quit command.
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    add(PopupMenu, {gpal->naGrab, gpal->naCopy, nullptr, vidman->caFullscreen, nullptr, gpal->naForcerNormal,
                    gpal->naForcerNative, gpal->naForcer4x3, gpal->naForcer16x9, nullptr, audman->caMute,
                    vidman->caInsertTextOn, vidman->caFlipVertical, vidman->caFlipHorizontal, nullptr,
                    gpal->caSliders, nullptr});
    QMenu* pages = PopupMenu->addMenu(QStringLiteral("Panneaux de réglages"));
    add(pages, {gpal->naShowSaveImages, gpal->naShowImagette, gpal->naShowIncrust, am->caOptions, am->caScript,
                am->caHelp, am->caAbout});
    PopupMenu->addSeparator();
    // Only the first four recent files; naRecent must hold at least four, as it is indexed with no
    // check.
    for (int i = 0; i < 4; ++i)
        PopupMenu->addAction(ficman->naRecent[size_t(i)]);
    // PopupRecentAnchor is the separator after the four recent files, just before the quit
    // command.
    PopupRecentAnchor = PopupMenu->addSeparator();
    PopupMenu->addAction(am->naQuit);
    // A recent file that went away is hidden when a menu opens.
    for (QMenu* menu : {files, PopupMenu})
        connect(menu, &QMenu::aboutToShow, ficman, [this] { ficman->RefreshRecentVisibility(); });
    // A right click on the window or on the video panel opens the popup at the cursor, mapped from
    // the widget that was clicked.
    for (QWidget* target : std::initializer_list<QWidget*>{this, VideoPanel}) {
        target->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(target, &QWidget::customContextMenuRequested, this,
                [this, target](const QPoint& at) { PopupMenu->popup(target->mapToGlobal(at)); });
    }

    // A plain child of the central widget, not a docked toolbar, so TntFormResize sets its
    // geometry; the central widget must exist by now.
    barUnique = new QToolBar(centralWidget());
    barUnique->setObjectName(QStringLiteral("barUnique"));
    barUnique->setIconSize(QSize(ImageSize, ImageSize));
    barUnique->setToolButtonStyle(Qt::ToolButtonIconOnly);
    barUnique->setMovable(false);
    // Each call names a spacer sep1, sep2 and so on and stores it at the next slot of Separators;
    // the four calls below fill the array exactly.
    int separator = 0;
    auto addSeparator = [this, &separator] {
        auto* spacer = new QWidget(barUnique);
        spacer->setObjectName(QStringLiteral("sep%1").arg(separator + 1));
        Separators[separator++] = spacer;
        barUnique->addWidget(spacer);
    };
    for (QAction* a : std::initializer_list<QAction*>{ficman->waOpenFile, ficman->naPasteFile, ficman->naCloseFile})
        barUnique->addAction(a);
    // The open command marks where the file commands start on the toolbar.
    ToolbarFileAnchor = ficman->waOpenFile;
    addSeparator();
    for (QAction* a : std::initializer_list<QAction*>{gpal->naGrab, gpal->naCopy, gpal->caIntervalloShow})
        barUnique->addAction(a);
    addSeparator();
    for (QAction* a : std::initializer_list<QAction*>{vidman->caFullscreen, vidman->caExternalPreview, audman->caMute,
                                                      vidman->caInsertTextOn, vidman->caFlipVertical,
                                                      vidman->caFlipHorizontal, gpal->caVideoLeft})
        barUnique->addAction(a);
    addSeparator();
    for (QAction* a : std::initializer_list<QAction*>{gpal->naShowImagette, gpal->naShowSaveImages,
                                                      gpal->naShowDVIncrust, gpal->naShowIncrust})
        barUnique->addAction(a);
    addSeparator();
    for (QAction* a : std::initializer_list<QAction*>{am->caHelp, am->caScript, am->caOptions, am->caAbout, am->naQuit})
        barUnique->addAction(a);
    // The window's own keys reach these actions too. Alt+F5 and Alt+F6 are
    // the aspect commands' (a key held by two actions fires neither): the
    // mail and home page commands keep their menu items only.
    for (TNopeAction* a : {am->naEMail.data(), am->naHomePage.data()})
        if (a)
            a->SetShortCut(QKeySequence());
    // Added to the window itself, the am and ficman actions keep their keys working while no menu
    // is open.
    addActions(am->Actions());
    addActions(ficman->Actions());
}
