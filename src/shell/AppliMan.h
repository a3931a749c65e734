#pragma once
// The application manager: the program's identity texts, the one script
// host and the one switch parser every action list is handed, quitting,
// writing to the maker, the product's home page, and the remembered
// rectangle of the main window.
#include "actions/BVActionList.h"
#include "actions/BVActions.h"
#include "actions/BVSwitch.h"
#include "actions/ScriptHost.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

#include "shell/AboutFrame.h"
#include "shell/HelpForm.h"
#include "shell/ScriptForm.h"

class TSidePages;
template <typename M>
class TActionTable;

class TBVAppliMan : public TBVActionComponent {
    Q_OBJECT
public:
    // The product name, the maker and their addresses.
    static const QString ProductName;   // "Framelift"
    static const QString MakerName;     // "Borvelsoft"
    static const QString HomePageUrl;   // the product's home page
    static const QString ContactMail;   // the maker's contact mailbox

    // When `owner` is a widget, its window becomes WinControl.
    explicit TBVAppliMan(QObject* owner = nullptr);
    ~TBVAppliMan() override;

    // The window the side pages cover and whose rectangle is remembered.
    QPointer<QWidget> WinControl;
    // Components credited on the About page, with their addresses (same
    // order); empty here.
    QStringList TitreUses;
    QStringList UrlUses;

    // Identity, set once by the constructor.
    QString VersionText() const { return version_; }      // "7.0.4"
    QString Langue() const { return langue_; }            // "fr"
    QString FullTitle() const { return fullTitle_; }      // "Framelift 7.0.4 fr"
    QString LastUpdate() const { return lastUpdate_; }    // "02/05/2023"

    // The one script host and the one switch parser (owned).
    TBVScript* Script() const { return script_; }
    TBVSwitch* SwitchParser() const { return switch_; }

    // The pages covering the main window: they cover `host` (its client
    // area) once it is given. The About page gets its own frame then.
    void SetPageHost(QWidget* host);
    TSidePages* Pages() const { return pages_; }
    void SetOptionsFrame(QWidget* frame);
    void SetCustomFrame(QWidget* frame);
    TAboutFrame* AboutFrame() const { return about_; }
    bool OptionsCloseVisible = true;
    // The help window (owned; none unless the owner is a window).
    THelpForm* HelpForm() const { return help_.data(); }
    // The help and script windows, shown or hidden by caHelp and caScript.
    // With a help window, OnShowHelp shows and hides it; closing it unchecks
    // caHelp. With a script window, OnShowScript shows and hides it; closing
    // it unchecks caScript.
    std::function<void(bool shown)> OnShowHelp;
    std::function<void(bool shown)> OnShowScript;
    // The script window (owned, without owner window; none unless the owner
    // is a window). It runs through the one script host.
    TScriptForm* ScriptForm() const { return scriptForm_.data(); }
    // Runs the script page's current script; false without a page.
    bool ExecuteCurrentScript();
    // The link "closeAbout" unchecks caAbout, "closeOptions" caOptions.
    void CloseLinkClicked(const QString& link);

    // Actions (none when missing).
    QPointer<TCheckAction> caScript;
    QPointer<TCheckAction> caHelp;
    QPointer<TCheckAction> caAbout;
    QPointer<TCheckAction> caOptions;
    QPointer<TCheckAction> caCustom;
    QPointer<TNopeAction> naQuit;
    QPointer<TNopeAction> naEMail;
    QPointer<TNopeAction> naHomePage;
    QPointer<TRectAction> raFormSave;
    QPointer<TWidestringAction> waScriptFolder;
    QPointer<TBooleanAction> baConserverScript;

    // "mailto:" + contact + "?subject=A propos de <title>&body=".
    static QUrl EMailUrl(const QString& fullTitle);
    // Opens a web address with the platform's handler, a final "©" removed.
    // The platform's answer is not reported.
    static void OpenWebAddress(const QString& address);
    // The address as it is opened: a final "©" removed.
    static QString CleanWebAddress(const QString& address);

    // The rectangle of `window` centred on its screen at its current size:
    // left = (screen width - width) div 2, top likewise, on the screen's
    // available origin.
    static TRectValue CenteredRect(const QWidget* window);
    // The window's current position and size as a rectangle.
    static TRectValue WindowRect(const QWidget* window);
    // Gives the window the rectangle (position, then size). A rectangle
    // without area, or lying entirely outside every screen, is replaced by
    // the centred one so that the window never opens out of sight.
    static void PlaceWindow(QWidget* window, const TRectValue& rect);

    // Runs the macro file `path` (UTF-8) through the script host as a batch:
    // what it writes and shows goes to the standard output, a compile or
    // run-time error to the standard error; never a dialog. False on error.
    bool ExecuteScriptFile(const QString& path);

    void CreateActions() override;
    void FindActions() override;
    void InitActions() override;
    void BindActions() override;

private:
    // The actions, one row each, in list order.
    static const TActionTable<TBVAppliMan>& ActionTable();

    QString version_;
    QString langue_;
    QString fullTitle_;
    QString lastUpdate_;
    TBVScript* script_ = nullptr;
    TBVSwitch* switch_ = nullptr;
    TSidePages* pages_ = nullptr;
    QPointer<TAboutFrame> about_;
    QPointer<THelpForm> help_;
    QPointer<TScriptForm> scriptForm_;
    // Shows one page, unchecking the other two silently.
    void ShowPage(int page, bool on);
};
