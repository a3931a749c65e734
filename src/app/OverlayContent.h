#pragma once
// The main window's side of the overlay: the two patterns and the six
// ready-made modes, the scan of the patterns for the codes they use and the
// sources switched on for them (DV codes, the real-date timer, the image
// number and the file name handed to the video manager), the style settings
// of the main window's list that make up the overlay font, and the subtitle
// preset. The panel that shows all this mirrors it through the On* events.
#include "prefs/FontValue.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class TMainActionList;
class TNopeAction;
class TVideoMan;

class TOverlayContent : public QObject {
    Q_OBJECT
public:
    // The modes, in the order of their buttons and of InsertMode's values.
    enum TMode { imTimestamp = 0, imNumero, imTimecode, imDatecode, imPerso, imSysdate, imCount };

    // Binds the overlay actions of `gpal` and of `vidman` (both outlive it).
    TOverlayContent(TMainActionList* gpal, TVideoMan* vidman, QObject* parent = nullptr);

    // What the window owns: the image number's text and the video's full name.
    std::function<QString()> NumberText;
    std::function<QString()> VideoFileName;
    // Redraws the frame on screen after a change.
    std::function<void()> Refresh;

    // Mirrors for the panel.
    std::function<void(int mode)> OnModeShown;  // -1: no mode button pressed
    std::function<void(int line, const QString& text)> OnPersoShown;
    std::function<void(int line, const QString& format)> OnDateFormatShown;
    std::function<void()> OnFontShown;  // font name, size (or "auto"), colour
    std::function<void(int ms)> OnMaxSynchroShown;

    // The mode command `i` of the list (null outside 0..5).
    TNopeAction* ModeCommand(int mode) const;
    // The mode whose button is pressed, -1 for none.
    int Mode() const { return mode_; }
    // The mode's patterns and button (what applying InsertMode does).
    void SetMode(int mode);
    // The mode command: its patterns and button, then the overlay on.
    void RunMode(int mode);

    // Stores pattern `line` (0 or 1) in the video manager, scans the codes,
    // rebuilds the overlay.
    void ApplyPattern(int line, const QString& pattern);
    // Switches the sources on or off for the codes of both patterns.
    void ScanTokens();
    bool UsesFileNameToken() const { return usesFileName_; }
    bool UsesNumberToken() const { return usesNumber_; }
    bool UsesRealDate() const { return timer_.isActive(); }
    bool UsesDVCodes() const { return usesDVCodes_; }
    // The number's text changed: handed on while %N is in use.
    void NumberChanged();
    // A video was opened or closed: the real date stops, the patterns are
    // applied again and the file name handed on while %F is in use.
    void VideoOpened();
    void VideoClosed();
    QTimer& TimerSysDate() { return timer_; }

    // The size box: "auto" switches the automatic size on, any other text
    // sets that size (14 when it is not a usable size) and switches it off.
    void SetSizeText(const QString& text);
    static QStringList SizeItems();
    // The size box's text for the current settings.
    QString SizeText() const;
    static constexpr int kFallbackFontSize = 14;
    static constexpr int kMaxFontSize = 1000;

    // Centred, low, white, font from the video's height, border 2.
    void SubtitlePreset();
    // The overlay position (ten-thousandths of `dest`) of a click at `click`;
    // an empty rectangle gives the current position.
    QPoint PositionFromClick(const QPoint& click, const QRect& dest) const;

private:
    void BindActions();
    void SendFileName();
    void SendNumber();
    void SendRealDate();
    void DoRefresh();
    // Replaces parts of the overlay font and applies the font action.
    void ChangeFont(const std::function<void(TFontValue&)>& change);

    TMainActionList* gpal_;
    TVideoMan* vidman_;
    QTimer timer_;
    int mode_ = -1;
    bool usesFileName_ = false;
    bool usesNumber_ = false;
    bool usesDVCodes_ = false;
};
