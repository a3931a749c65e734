#pragma once
// The program's main window. For now it holds its action list, the
// preferences component and the application manager, loads and saves them in
// the program's order, and carries out the command line once it is shown.
#include "app/Grabber.h"
#include "app/MainActions.h"
#include "prefs/BorvelPreferences.h"
#include "shell/AppliMan.h"

#include <QMainWindow>
#include <QPointer>

class QLabel;
class TAudioMan;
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
    // Opening a file: a path given without switch, or "/o=PATH".
    TBVActionList* FileActions = nullptr;
    TWidestringAction* waOpenFile = nullptr;

    // Opens `path`: its first video and audio streams, paused on the first
    // frame. False (nothing connected) when it cannot be opened.
    bool OpenFile(const QString& path);
    void CloseFile();
    QString FileName() const { return fileName_; }

    // "<full title> de <maker>".
    QString TitleText() const;

    // Preferences of the main window's section, in the program's order:
    // loading runs am then gpal, saving gpal then am.
    void gpLoadPrefs(TBorvelPreferences* prefs);
    void gpSavePrefs(TBorvelPreferences* prefs);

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

    QLabel* status_ = nullptr;
    bool firstShowDone_ = false;
    QString fileName_;
    QString nextImageName_;
    TFileDevice* device_ = nullptr;
};
