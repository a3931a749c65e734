#pragma once
// The program's main window. For now it holds its action list, the
// preferences component and the application manager, loads and saves them in
// the program's order, and carries out the command line once it is shown.
#include "app/Grabber.h"
#include "app/MainActions.h"
#include "prefs/BorvelPreferences.h"
#include "shell/AppliMan.h"

#include <QMainWindow>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

class QFrame;
class QLabel;
class QMenu;
class QSlider;
class QToolBar;
class QToolButton;
class TLinkEdit;
class TOptionsFrame;
class TScreenSaverInhibitor;
class QStackedWidget;
class TAudioMan;
class TDossiersFrame;
class TFichierMan;
class TDVIncrustFrame;
class TIncrustFrame;
class TIntervallometer;
class TNamingSettings;
class TOverlayContent;
class TFileDevice;
class TImagetteFrame;
class TMediaFactory;
class TNavBar;
class TNavMan;
class TVideoMan;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // The maker as written in the caption and the version text.
    static const QString Maker;  // "Borvelsoft"

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    TMainActionList* gpal = nullptr;
    TBorvelPreferences* gp = nullptr;
    TBVAppliMan* am = nullptr;

    // The player: navigation manager (the program's graph), media factory,
    // video and audio managers, the video panel with the navigation bar under
    // it, the thumbnail panel and the grab pipeline.
    TNavMan* NavMan = nullptr;
    TMediaFactory* MediaFactory = nullptr;
    TVideoMan* vidman = nullptr;
    TAudioMan* audman = nullptr;
    QWidget* VideoPanel = nullptr;
    TNavBar* NavBar = nullptr;
    TImagetteFrame* ImagetteFrame = nullptr;
    TGrabber Grabber;
    // The naming settings at work and the overlay's content.
    TNamingSettings* Naming = nullptr;
    TOverlayContent* OverlayContent = nullptr;
    // The settings panels, stacked (PanneauActif: 0 thumbnail, 1 images,
    // 2 DV, 3 overlay), and the name strip under the window.
    QStackedWidget* Panels = nullptr;
    TDossiersFrame* SaveImagesFrame = nullptr;
    TDVIncrustFrame* DVIncrustFrame = nullptr;
    TIncrustFrame* IncrustFrame = nullptr;
    QLabel* ImageLab = nullptr;
    QFrame* panelImage = nullptr;
    QToolButton* tbDossiers = nullptr;
    // The toolbar, the title strip (video name and side-file indicators) and
    // the format strip over the video area.
    QToolBar* barUnique = nullptr;
    QWidget* Separators[4] = {};
    QFrame* PanelTitre = nullptr;
    QLabel* EnCoursLab = nullptr;
    QLabel* scnLab = nullptr;
    QLabel* srtlab = nullptr;
    QLabel* moddlab = nullptr;
    QFrame* PanelHaut = nullptr;
    QLabel* labFormatVideo = nullptr;
    QLabel* labDecoderVideo = nullptr;
    QLabel* labFormatAudio = nullptr;
    QLabel* labDecoderAudio = nullptr;
    QFrame* Bevel1 = nullptr;
    QFrame* Bevel2 = nullptr;
    // Shown in the video area while the video plays in the external window.
    TLinkEdit* leExternalPreview = nullptr;
    QMenu* PopupMenu = nullptr;
    QMenu* FileMenu = nullptr;
    // Where the file commands join the popup menu and the toolbar.
    QAction* PopupRecentAnchor = nullptr;
    QAction* ToolbarFileAnchor = nullptr;
    QMenu* MenuAudio = nullptr;
    QMenu* MenuSousTitres = nullptr;
    TOptionsFrame* OptionsFrame = nullptr;
    // The series of stills, its panel laid over the navigation bar.
    TIntervallometer* intervalloframe = nullptr;
    // Whether the video's column is on the left.
    bool VideoLeft() const { return videoLeft_; }
    // Places every part for the current client size.
    void TntFormResize();
    // The overlay position sliders along the video's right and bottom edges.
    QSlider* Xslider = nullptr;
    QSlider* Yslider = nullptr;
    // Raised by "Annuler" in the overwrite question and by Abort.
    bool AbortRequested = false;
    // A command line that ends with "quit" is being carried out: nothing may
    // wait for a person.
    bool InBatch() const;
    // The current video as a document: open (dialog, "/o=PATH" or a path
    // alone, drop, paste, recent files), close, reopen at start.
    TFichierMan* ficman = nullptr;
    TWidestringAction* waOpenFile = nullptr;
    // Whether an extension (lower case, dot included) is a video's.
    static bool ficmanTestExtension(const QString& extension);
    // The open dialog's filter built from the extensions above.
    static QString VideoFilter();

    // Opens `path`: its first video and audio streams, paused on the first
    // frame. False (nothing connected) when it cannot be opened.
    bool OpenFile(const QString& path);
    void CloseFile();
    QString FileName() const { return fileName_; }

    // "<full title> de <maker>".
    QString TitleText() const;

    // Preferences of the main window's section, in the program's order:
    // loading runs am, the video, audio and navigation managers, then gpal;
    // saving runs the mirror order.
    void gpLoadPrefs(TBorvelPreferences* prefs);
    void gpSavePrefs(TBorvelPreferences* prefs);

    // The sample video opened when the program starts with nothing to open
    // (FRAMELIFT_SAMPLE, set by the start script); false when there is none.
    bool OpenSample();

    // Delay after the first show before the command line is carried out
    // when the platform has not activated the application by then.
    static int ActivationFallbackMs();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void TntFormCreate();
    void ShowStatus();

    void CreatePlayer();
    void CreateStrips(QWidget* central);
    void CreatePanels();
    // Menus, popup menu and toolbar, bound to the actions.
    void CreateMenus();
    void SetActionImages();
    // Format strip, grab and volume commands follow the streams connected.
    void EnableByStream(bool video, bool audio);
    void RefreshExternalNotice();
    // The "Audio" and "Sous-Titres" menus for the open file's streams.
    void RebuildStreamMenus();
    void ChooseAudioStream(int index);
    void BindGrab();
    void BindOverlay();
    void PlaceSliders();
    // A click in the video: overlay position with the sliders shown, else a
    // grab or a copy.
    void VideoClicked(const QPoint& where);
    // The DV panel follows the frame on screen while paused.
    void RefreshDVPanel();
    void RefreshFrame();

    // While a text field has the focus the volume and play keys type text.
    void SuspendShortcuts(bool suspend);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    bool videoLeft_ = false;
    // The video's path with ".srt", and whether that file was there at open.
    QString srtFileName_;
    bool hasSrtFile_ = false;
    // Files being opened (an open runs the event loop while it waits).
    int opening_ = 0;
    std::unique_ptr<TScreenSaverInhibitor> screenSaver_;
    struct TSuspendedKeys {
        QPointer<TCustomAbstractAction> Action;
        QKeySequence Key;
        QStringList Secondary;
    };
    QList<TSuspendedKeys> suspendedKeys_;
    bool firstShowDone_ = false;
    QString fileName_;
    TFileDevice* device_ = nullptr;
};
