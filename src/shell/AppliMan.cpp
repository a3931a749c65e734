/*
 * Ties the shell together: the constructor makes the help window, switch handler and script
 * engine, plus a parentless script page when the owner sits in a window, and links their close
 * events back to the check actions that show them. One static action table declares the page
 * toggles, the quit, mail and home-page commands, and the stored window rectangle and script
 * settings; the four action passes each hand that table to its matching step. Side pages exist
 * only after SetPageHost. ExecuteScriptFile runs a macro file and sends its output to the console
 * streams.
 */
#include "shell/AppliMan.h"

#include "actions/ActionTable.h"
#include "shell/AboutFrame.h"
#include "shell/MacroText.h"
#include "shell/SidePages.h"
#include "widgets/LinkEdit.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QStandardPaths>

#include <cstdio>

const QString TBVAppliMan::ProductName = QStringLiteral("Framelift");
const QString TBVAppliMan::MakerName = QStringLiteral("Borvelsoft");
const QString TBVAppliMan::HomePageUrl = QStringLiteral("https://www.borvelsoft.fr/framelift");
const QString TBVAppliMan::ContactMail = QStringLiteral("framelift@borvelsoft.fr");

namespace {

// The hint given with the properties; binding replaces it with one naming
// the product or its maker, and keeps any other.
constexpr const char* kPlaceholderHint = "###";

// The comparison is with the placeholder text, so once the hint has been replaced, a later binding
// leaves it alone.
void RunTimeHint(TNopeAction& action, const QString& hint)
{
    if (action.Hint() == QLatin1String(kPlaceholderHint))
        action.SetHint(hint);
}

// The user's documents folder; the home folder when the platform gives none.
QString DocumentsFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? QDir::homePath() : docs;
}

void PrintLine(FILE* stream, const QString& text)
{
    // The text is written as UTF-8, and flushing after every line keeps stdout and stderr lines in
    // call order when both go to one console.
    std::fprintf(stream, "%s\n", text.toUtf8().constData());
    std::fflush(stream);
}

QScreen* ScreenOf(const QWidget* window)
{
    // Falls back to the primary screen for a null window or one without a screen; the result can
    // still be null when there is no screen at all.
    QScreen* screen = window ? window->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

TBVAppliMan::TBVAppliMan(QObject* owner)
    : TBVActionComponent(owner)
{
    version_ = QString::asprintf("%d.%d.%d", 7, 0, 4);
    langue_ = QStringLiteral("fr");
    // The full title joins product, version and language with spaces; it names the script page,
    // the mail subject and the About title.
    fullTitle_ = ProductName + QLatin1Char(' ') + version_ + QLatin1Char(' ') + langue_;
    lastUpdate_ = QString::asprintf("%.2d/%.2d/%.4d", 2, 5, 2023);

    // An owner that is not a widget leaves WinControl null, so no help window, script page or show
    // handlers are made, and the F1 and F12 actions then change only their checked state.
    if (auto* widget = qobject_cast<QWidget*>(owner))
        WinControl = widget->window();
    if (WinControl) {
        // A window of its own, tied to the main window.
        help_ = new THelpForm(WinControl);
        // Closing the help window itself unchecks caHelp so that the action matches what is on
        // screen; the Checked test leaves an already unchecked action untouched.
        help_->OnClosed = [this] {
            if (caHelp && caHelp->Checked())
                caHelp->SetChecked(false);
        };
        OnShowHelp = [this](bool shown) {
            if (!help_)
                return;
            help_->setVisible(shown);
            if (shown) {
                // Showing an already open help window brings it to the front and gives it focus.
                help_->raise();
                help_->activateWindow();
            }
        };
    }

    switch_ = new TBVSwitch(this);
    // The switch handler receives the main window, which may be null.
    switch_->MainWindow = WinControl;
    script_ = new TBVScript(this);

    Initialize();

    if (WinControl) {
        // The script page is created with no parent, which is why the destructor deletes it
        // explicitly.
        scriptForm_ = new TScriptForm();
        // The program ends with its main window, the script page open or not.
        scriptForm_->setAttribute(Qt::WA_QuitOnClose, false);
        scriptForm_->SetScript(script_);
        scriptForm_->setWindowTitle(QStringLiteral("Scripts pour ") + fullTitle_);
        // The initial-folder setting may be absent; when present, its default becomes the
        // documents folder.
        if (scriptForm_->ficman_script->waInitialDir)
            scriptForm_->ficman_script->waInitialDir->DefaultValue = DocumentsFolder();
        scriptForm_->OnClosed = [this] {
            if (caScript && caScript->Checked())
                caScript->SetChecked(false);
        };
        // The script page's Help menu toggles the same caHelp action as F1, so both windows share
        // one checked state.
        QObject::connect(scriptForm_->miHelp, &QAction::triggered, this, [this] {
            if (caHelp)
                caHelp->SetChecked(!caHelp->Checked());
        });
        OnShowScript = [this](bool shown) {
            if (!scriptForm_)
                return;
            if (shown)
                scriptForm_->ShowPage();
            else
                scriptForm_->HidePage();
        };
    }
}

bool TBVAppliMan::ExecuteCurrentScript()
{
    // Returns false when there is no script page or it has no execute action. True means only that
    // the action was applied, not that the macro succeeded.
    if (!scriptForm_ || !scriptForm_->naExecuteMacro)
        return false;
    scriptForm_->naExecuteMacro->Apply();
    return true;
}

TBVAppliMan::~TBVAppliMan()
{
    CloseMessagePort();
    delete about_.data();
    delete help_.data();
    delete scriptForm_.data();
}

// ---------------------------------------------------------------------------
// Actions

const TActionTable<TBVAppliMan>& TBVAppliMan::ActionTable()
{
    using T = TActionTable<TBVAppliMan>;
    // The function-local static is built once, on the first call, and shared by every manager,
    // which is why each lambda receives the manager as an argument instead of capturing it. For
    // Check entries, the first lambda runs when the action is checked and the second when it is
    // unchecked.
    static const T table{
        T::Check(&TBVAppliMan::caScript, "caScript",
                 {.script = "Script", .key = QKeySequence(Qt::Key_F12), .caption = "Scripts",
                  .hint = "Cliquez pour fermer la page des Scripts", .image = 3, .falseCaption = "Scripts",
                  .falseHint = "Cliquez pour ouvrir la page des Scripts", .falseImage = 3, .includePrefs = false},
                 [](TBVAppliMan& m) {
                     // OnShowScript is empty without a main window, and then checking does nothing
                     // beyond the checked state.
                     if (m.OnShowScript)
                         m.OnShowScript(true);
                 },
                 [](TBVAppliMan& m) {
                     if (m.OnShowScript)
                         m.OnShowScript(false);
                 }),
        T::Check(&TBVAppliMan::caHelp, "caHelp",
                 {.script = "Help", .key = QKeySequence(Qt::Key_F1), .caption = "Aide",
                  .hint = "Cliquez pour fermer la page des Aides", .image = 2, .falseCaption = "Aide",
                  .falseHint = "Cliquez pour ouvrir la page des Aides", .falseImage = 2, .includePrefs = false},
                 [](TBVAppliMan& m) {
                     if (m.OnShowHelp)
                         m.OnShowHelp(true);
                 },
                 [](TBVAppliMan& m) {
                     if (m.OnShowHelp)
                         m.OnShowHelp(false);
                 }),
        T::Check(&TBVAppliMan::caAbout, "caAbout",
                 {.script = "About", .key = QKeySequence(Qt::Key_F11), .caption = "A Propos...",
                  .hint = "Cliquez pour fermer la page A Propos...", .image = 1, .falseCaption = "A Propos...",
                  .falseHint = "Cliquez pour ouvrir la page A Propos...", .falseImage = 1, .includePrefs = false},
                 [](TBVAppliMan& m) { m.ShowPage(TSidePages::pgAbout, true); },
                 [](TBVAppliMan& m) { m.ShowPage(TSidePages::pgAbout, false); }),
        T::Check(&TBVAppliMan::caOptions, "caOptions",
                 {.script = "Options", .key = QKeySequence(Qt::Key_F10), .caption = "Options",
                  .hint = "Cliquez pour fermer la page des Options", .image = 0, .falseCaption = "Options",
                  .falseHint = "Cliquez pour ouvrir la page des Options", .falseImage = 0, .includePrefs = false},
                 [](TBVAppliMan& m) { m.ShowPage(TSidePages::pgOptions, true); },
                 [](TBVAppliMan& m) { m.ShowPage(TSidePages::pgOptions, false); }),
        T::Check(&TBVAppliMan::caCustom, "caCustom",
                 {.script = "Custom", .key = QKeySequence(Qt::ALT | Qt::Key_F10), .caption = "Custom",
                  .hint = "Cliquez pour fermer la page Custom", .falseCaption = "Custom",
                  .falseHint = "Cliquez pour ouvrir la page Custom", .includePrefs = false},
                 [](TBVAppliMan& m) { m.ShowPage(TSidePages::pgCustom, true); },
                 [](TBVAppliMan& m) { m.ShowPage(TSidePages::pgCustom, false); }),
        T::Command(&TBVAppliMan::naQuit, "naQuit",
                   {.script = "Quit", .key = QKeySequence(Qt::ALT | Qt::Key_F4), .caption = "Quitter",
                    .hint = kPlaceholderHint, .image = 4},
                   [](TBVAppliMan& m, TNopeAction& a) {
                       // At setup, the placeholder hint gets the product's name, and applying the
                       // action closes the main window, which ends the program.
                       RunTimeHint(a, QStringLiteral("Quitter %1").arg(ProductName));
                       a.InternalApply = [&m] {
                           if (m.WinControl)
                               m.WinControl->close();
                       };
                   }),
        T::Command(&TBVAppliMan::naEMail, "naEMail",
                   {.script = "EMail", .key = QKeySequence(Qt::ALT | Qt::Key_F5), .caption = "E-mail",
                    .hint = kPlaceholderHint},
                   [](TBVAppliMan& m, TNopeAction& a) {
                       RunTimeHint(a, QStringLiteral("Envoyer un e-mail à %1").arg(MakerName));
                       // The mail is addressed to the contact, with a subject built from the full
                       // title; it opens through the desktop's mail handler.
                       a.InternalApply = [&m] { QDesktopServices::openUrl(EMailUrl(m.fullTitle_)); };
                   }),
        T::Command(&TBVAppliMan::naHomePage, "naHomePage",
                   {.script = "HomePage", .key = QKeySequence(Qt::ALT | Qt::Key_F6), .caption = "Home",
                    .hint = kPlaceholderHint},
                   [](TBVAppliMan&, TNopeAction& a) {
                       RunTimeHint(a, QStringLiteral("Ouvrir la Page d'Accueil de %1").arg(ProductName));
                       a.InternalApply = [] { OpenWebAddress(HomePageUrl); };
                   }),
        T::Value(&TBVAppliMan::raFormSave, "raFormSave",
                 {.script = "FormSave", .caption = "FormSave", .applyWhenLoad = true}, TRectValue{},
                 [](TBVAppliMan& m, TRectAction& a) {
                     // Because applyWhenLoad is set, a loaded rectangle is placed on the main
                     // window at once; PlaceWindow rejects rectangles that are unusable or off
                     // every screen.
                     a.InternalApply = [&m](const TRectValue& r) {
                         if (m.WinControl)
                             PlaceWindow(m.WinControl, r);
                     };
                     // Before saving, the stored rectangle is replaced by the window's current
                     // geometry; without a window, the previous value is kept.
                     a.InternalBeforeSave = [&m](TRectValue& r) {
                         if (m.WinControl)
                             r = WindowRect(m.WinControl);
                         return true;
                     };
                     a.InternalDefault = [&m](TRectValue& r) {
                         // The default is the window at its current size, centred on its screen.
                         if (m.WinControl)
                             r = CenteredRect(m.WinControl);
                         return true;
                     };
                 }),
        T::Value(&TBVAppliMan::waScriptFolder, "waScriptFolder",
                 {.script = "ScriptFolder", .caption = "ScriptFolder", .applyWhenLoad = true}, DocumentsFolder,
                 [](TBVAppliMan&, TWidestringAction& a) {
                     // The default folder is computed again at every reset, not fixed when the
                     // table is built.
                     a.InternalDefault = [](QString& folder) {
                         folder = DocumentsFolder();
                         return true;
                     };
                 }),
        T::Value(&TBVAppliMan::baConserverScript, "baConserverScript",
                 {.script = "ConserverScript", .caption = "ConserverScript", .applyWhenLoad = true}, false),
    };
    return table;
}

void TBVAppliMan::CreateActions()
{
    ActionTable().Create(*this);
}

void TBVAppliMan::FindActions()
{
    ActionTable().Find(*this);
}

void TBVAppliMan::InitActions()
{
    ActionTable().Init(*this);
}

void TBVAppliMan::BindActions()
{
    ActionTable().Bind(*this);
    // The manager's own actions become the first entries of the switch table.
    SetSwitch(switch_);
}

// ---------------------------------------------------------------------------
// Pages

void TBVAppliMan::SetPageHost(QWidget* host)
{
    // Only the first non-null host is used, and later calls are ignored.
    if (pages_ || !host)
        return;
    pages_ = new TSidePages(host, this);
    // OptionsCloseVisible is read only here, so changing it later has no effect on existing pages.
    pages_->SetOptionsCloseVisible(OptionsCloseVisible);
    pages_->OnCloseLink = [this](const QString& link) { CloseLinkClicked(link); };
    about_ = new TAboutFrame();
    pages_->SetFrame(TSidePages::pgAbout, about_);
    // The About close link is named "closeAbout", the name that CloseLinkClicked matches to
    // uncheck caAbout.
    about_->CloseLabel = pages_->MakeCloseLink(about_, QStringLiteral("F11"), QStringLiteral("closeAbout"));
}

void TBVAppliMan::SetOptionsFrame(QWidget* frame)
{
    // Frames given before SetPageHost are dropped, because pages_ is still null.
    if (pages_)
        pages_->SetFrame(TSidePages::pgOptions, frame);
}

void TBVAppliMan::SetCustomFrame(QWidget* frame)
{
    if (pages_)
        pages_->SetFrame(TSidePages::pgCustom, frame);
}

void TBVAppliMan::CloseLinkClicked(const QString& link)
{
    // Names are matched without regard to case. Only the About and Options links are handled, and
    // any other link name does nothing.
    if (link.compare(QLatin1String("closeAbout"), Qt::CaseInsensitive) == 0 && caAbout)
        caAbout->SetChecked(false);
    else if (link.compare(QLatin1String("closeOptions"), Qt::CaseInsensitive) == 0 && caOptions)
        caOptions->SetChecked(false);
}

void TBVAppliMan::ShowPage(int page, bool on)
{
    if (on) {
        // One covering page at a time.
        for (const auto& [other, action] : {std::pair{int(TSidePages::pgOptions), caOptions.data()},
                                            std::pair{int(TSidePages::pgCustom), caCustom.data()},
                                            std::pair{int(TSidePages::pgAbout), caAbout.data()}}) {
            // The other page actions are unchecked with SetCheckedSilently, so their states agree
            // with the single page that pages_ then shows.
            if (other != page && action && action->Checked())
                action->SetCheckedSilently(false);
        }
        // The About content is rebuilt every time the page opens, so changes to TitreUses or
        // UrlUses show up on the next opening. The documentation and forum links are the home page
        // with a path appended.
        if (page == TSidePages::pgAbout && about_) {
            TAboutFrame::TContent c;
            c.FullTitle = fullTitle_;
            c.Product = ProductName;
            c.Maker = MakerName;
            c.TitreUses = TitreUses;
            c.UrlUses = UrlUses;
            c.LastUpdate = lastUpdate_;
            c.HomePage = HomePageUrl;
            c.Documentation = HomePageUrl + QStringLiteral("/documentation");
            c.Forum = HomePageUrl + QStringLiteral("/forum");
            about_->Rebuild(c);
            // Link clicks open through OpenWebAddress, and the hover hint names the target URL.
            about_->InfoText->OnUrlClick = [](QObject*, const QString& url) { OpenWebAddress(url); };
            about_->InfoText->OnUrlHint = [](const QString& url, QString& hint) {
                hint = QStringLiteral("Cliquez pour accéder au site web ") + url;
            };
        }
    }
    // Without pages_, only the action states change.
    if (pages_)
        pages_->Show(TSidePages::TPage(page), on);
}

// ---------------------------------------------------------------------------
// Addresses

QUrl TBVAppliMan::EMailUrl(const QString& fullTitle)
{
    // TolerantMode lets the spaces of the title through for QUrl to encode. For example, a full
    // title "X 1.2 fr" gives the subject "A propos de X 1.2 fr" and an empty body.
    const QString text = QStringLiteral("mailto:") + ContactMail + QStringLiteral("?subject=") +
                         QStringLiteral("A propos de %1").arg(fullTitle) +
                         QStringLiteral("&body=");
    return QUrl(text, QUrl::TolerantMode);
}

QString TBVAppliMan::CleanWebAddress(const QString& address)
{
    QString url = address;
    // Removes only one trailing U+00A9 character; any other address is returned unchanged.
    if (url.endsWith(QChar(0x00A9)))
        url.chop(1);
    return url;
}

void TBVAppliMan::OpenWebAddress(const QString& address)
{
    QDesktopServices::openUrl(QUrl(CleanWebAddress(address), QUrl::TolerantMode));
}

// ---------------------------------------------------------------------------
// Window rectangle

TRectValue TBVAppliMan::CenteredRect(const QWidget* window)
{
    // Example: a 1920x1080 screen at 0,0 and an 800x600 window give Left 560, Top 240, Right 1360,
    // Bottom 840. A null window gives an empty rectangle at the screen's centre.
    const QRect screen = ScreenOf(window) ? ScreenOf(window)->geometry() : QRect(0, 0, 0, 0);
    const int w = window ? window->width() : 0;
    const int h = window ? window->height() : 0;
    TRectValue r;
    r.Left = screen.x() + (screen.width() - w) / 2;
    r.Top = screen.y() + (screen.height() - h) / 2;
    r.Right = r.Left + w;
    r.Bottom = r.Top + h;
    return r;
}

TRectValue TBVAppliMan::WindowRect(const QWidget* window)
{
    // pos() and size() match the move and resize calls that PlaceWindow makes, so a saved
    // rectangle restores the same geometry.
    const QPoint pos = window->pos();
    const QSize size = window->size();
    return {pos.x(), pos.y(), pos.x() + size.width(), pos.y() + size.height()};
}

void TBVAppliMan::PlaceWindow(QWidget* window, const TRectValue& rect)
{
    if (!window)
        return;
    // Widths and heights beyond what a window can take are no rectangle.
    const qint64 w = qint64(rect.Right) - rect.Left;
    // The differences are taken in 64 bits so that extreme edges such as Left = INT_MIN cannot
    // overflow an int.
    const qint64 h = qint64(rect.Bottom) - rect.Top;
    bool usable = w > 0 && h > 0 && w <= QWIDGETSIZE_MAX && h <= QWIDGETSIZE_MAX;
    if (usable) {
        const QRect wanted(rect.Left, rect.Top, int(w), int(h));
        usable = false;
        for (QScreen* screen : QGuiApplication::screens()) {
            // A rectangle that overlaps no screen, such as one saved on a monitor that has since
            // been removed, is rejected instead of putting the window off-screen.
            if (screen->geometry().intersects(wanted)) {
                usable = true;
                break;
            }
        }
        // Without any screen there is nothing to compare with.
        if (QGuiApplication::screens().isEmpty())
            usable = true;
    }
    if (!usable) {
        // An unusable rectangle only moves the window to the centre and keeps its current size.
        const TRectValue centred = CenteredRect(window);
        window->move(centred.Left, centred.Top);
        return;
    }
    window->move(rect.Left, rect.Top);
    window->resize(int(w), int(h));
}

// ---------------------------------------------------------------------------
// Batch macros

bool TBVAppliMan::ExecuteScriptFile(const QString& path)
{
    // The script page shows the file that runs, unless it holds unsaved work.
    if (scriptForm_ && scriptForm_->ficman_script && !scriptForm_->ficman_script->Modified())
        scriptForm_->ficman_script->OpenDocument(QFileInfo(path).absoluteFilePath());
    QFile file(path);
    // An unreadable file is reported on stderr before the engine's Script or handlers are touched.
    if (!file.open(QIODevice::ReadOnly)) {
        PrintLine(stderr, QStringLiteral("Impossible de lire le script %1 : %2").arg(path, file.errorString()));
        return false;
    }
    // The decoded file text replaces the engine's current Script.
    script_->Script = DecodeMacroText(file.readAll());
    // The interactive output handlers are kept so that they can be restored after the run, while
    // batch messages go to stdout.
    const auto savedShow = script_->OnShowMessage;
    const auto savedWrite = script_->OnWriteLn;
    script_->OnShowMessage = [](const QString& text) { PrintLine(stdout, text); };
    script_->OnWriteLn = [](const QString& line) { PrintLine(stdout, line); };
    bool ok = script_->Compile();
    if (!ok) {
        // Each compile message is printed with the file path as prefix, but a failed run reports
        // only the last message.
        for (const QString& line : script_->Messages())
            PrintLine(stderr, path + QStringLiteral(": ") + line);
    } else {
        ok = script_->Execute();
        if (!ok && !script_->Messages().isEmpty())
            PrintLine(stderr, path + QStringLiteral(": ") + script_->Messages().last());
    }
    // The handlers are restored whether compiling or running succeeded or failed.
    script_->OnShowMessage = savedShow;
    script_->OnWriteLn = savedWrite;
    return ok;
}
