// The application manager: identity texts, its actions as bound at run
// time, the addresses it opens and quitting through the window's close.
#include "app_support.h"
#include "prefs/BorvelPreferences.h"
#include "shell/AppliMan.h"
#include "shell/SidePages.h"
#include "widgets/LinkEdit.h"

#include <QLabel>

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Receives the addresses the program hands to the platform.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Registers this object's Open slot as the platform handler for each given scheme. Addresses
    // opened through QDesktopServices with those schemes then land in Opened and do not start an
    // outside program.
    explicit UrlCatcher(const QStringList& schemes) : schemes_(schemes)
    {
        for (const QString& s : schemes_)
            QDesktopServices::setUrlHandler(s, this, "Open");
    }
    // Removes each handler again, so that no scheme keeps pointing at this object after the test
    // ends.
    ~UrlCatcher() override
    {
        for (const QString& s : schemes_)
            QDesktopServices::unsetUrlHandler(s);
    }
    // Every address delivered to Open, in arrival order; tests read it by index to check which
    // trigger produced which address.
    QList<QUrl> Opened;

public slots:
    // Must stay a slot named Open, because setUrlHandler finds the method by that name at run
    // time.
    void Open(const QUrl& url) { Opened.append(url); }

private:
    QStringList schemes_;
};

// The full title is expected to be a product name followed by VersionText and Langue, separated by
// single spaces. Both use lists must start empty.
TEST(AppliMan, IdentityTexts)
{
    TBVAppliMan am;
    EXPECT_EQ(am.VersionText(), QStringLiteral("7.0.4"));
    EXPECT_EQ(am.Langue(), QStringLiteral("fr"));
    EXPECT_EQ(am.FullTitle(), QStringLiteral("Framelift 7.0.4 fr"));
    EXPECT_EQ(am.LastUpdate(), QStringLiteral("02/05/2023"));
    EXPECT_TRUE(am.TitreUses.isEmpty());
    EXPECT_TRUE(am.UrlUses.isEmpty());
}

// Each row pairs a member action with its expected name, script name, shortcut, caption, hint and
// load behaviour. The row order must match TypedActions, because row i is compared with list entry
// i.
TEST(AppliMan, ActionsAsBound)
{
    QWidget window;
    TBVAppliMan am(&window);
    EXPECT_EQ(am.WinControl.data(), &window);
    // Guards the table below: with any count other than 11, the comparison by index against
    // TypedActions would misalign.
    ASSERT_EQ(am.ActionCount(), 11);

    const struct {
        TCustomAbstractAction* action;
        const char* name;
        const char* script;
        QKeySequence key;
        const char* caption;
        QString hint;
        bool onLoad;
    } rows[] = {
        {am.caScript, "caScript", "Script", QKeySequence(Qt::Key_F12), "Scripts", "Cliquez pour ouvrir la page des Scripts", false},
        {am.caHelp, "caHelp", "Help", QKeySequence(Qt::Key_F1), "Aide", "Cliquez pour ouvrir la page des Aides", false},
        {am.caAbout, "caAbout", "About", QKeySequence(Qt::Key_F11), "A Propos...", "Cliquez pour ouvrir la page A Propos...", false},
        {am.caOptions, "caOptions", "Options", QKeySequence(Qt::Key_F10), "Options", "Cliquez pour ouvrir la page des Options", false},
        {am.caCustom, "caCustom", "Custom", QKeySequence(Qt::ALT | Qt::Key_F10), "Custom", "Cliquez pour ouvrir la page Custom", false},
        {am.naQuit, "naQuit", "Quit", QKeySequence(Qt::ALT | Qt::Key_F4), "Quitter", "Quitter Framelift", false},
        {am.naEMail, "naEMail", "EMail", QKeySequence(Qt::ALT | Qt::Key_F5), "E-mail", "Envoyer un e-mail à Borvelsoft", false},
        {am.naHomePage, "naHomePage", "HomePage", QKeySequence(Qt::ALT | Qt::Key_F6), "Home", "Ouvrir la Page d'Accueil de Framelift", false},
        {am.raFormSave, "raFormSave", "FormSave", QKeySequence(), "FormSave", "", true},
        {am.waScriptFolder, "waScriptFolder", "ScriptFolder", QKeySequence(), "ScriptFolder", "", true},
        {am.baConserverScript, "baConserverScript", "ConserverScript", QKeySequence(), "ConserverScript", "", true},
    };
    const QList<TCustomAbstractAction*> inList = am.TypedActions();
    for (qsizetype i = 0; i < qsizetype(std::size(rows)); ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE(r.name);
        ASSERT_NE(r.action, nullptr);
        // QList::value returns nullptr past the end, so a short list fails here and does not
        // crash.
        EXPECT_EQ(inList.value(i), r.action);
        EXPECT_EQ(r.action->Name(), QLatin1String(r.name));
        EXPECT_EQ(r.action->InternalId, QLatin1String(r.name));
        // Lookup by internal id must return the very member pointer, so the id and the member
        // cannot drift apart.
        EXPECT_EQ(am.FindByInternalId(QLatin1String(r.name)), r.action);
        EXPECT_EQ(r.action->ScriptName, QLatin1String(r.script));
        EXPECT_EQ(r.action->Category, QStringLiteral("internal"));
        EXPECT_TRUE(r.action->Switch.isEmpty());
        EXPECT_EQ(r.action->ShortCut(), r.key);
        EXPECT_EQ(r.action->Caption(), QString::fromUtf8(r.caption));
        EXPECT_EQ(r.action->Hint(), r.hint);
        // The pages are never stored: every start shows the window alone.
        EXPECT_EQ(r.action->IncludePrefs, !QLatin1String(r.name).startsWith(QLatin1String("ca")));
        // Only the last three rows, the stored settings, are expected to apply themselves when
        // preferences are loaded.
        EXPECT_EQ(r.action->ApplyWhenLoad, r.onLoad);
    }
    EXPECT_EQ(am.naQuit->ImageIndex(), 4);
    EXPECT_FALSE(am.baConserverScript->DefaultValue);
    // The manager gave itself the parser: its actions head the table.
    ASSERT_EQ(am.Switch(), am.SwitchParser());
    ASSERT_EQ(am.SwitchParser()->Table().size(), 11);
    EXPECT_EQ(am.SwitchParser()->Table().first().Action.data(), am.caScript.data());
}

// BindActions must keep a hint that was already set, except "###". That value is treated as unset
// and replaced by the default hint.
TEST(AppliMan, HintsAlreadyGivenAreKeptWhenBinding)
{
    TBVAppliMan am;
    am.naQuit->SetHint(QStringLiteral("Fermer"));
    am.naHomePage->SetHint(QStringLiteral("###"));
    am.BindActions();
    EXPECT_EQ(am.naQuit->Hint(), QStringLiteral("Fermer"));
    EXPECT_EQ(am.naHomePage->Hint(), QStringLiteral("Ouvrir la Page d'Accueil de Framelift"));
}

TEST(AppliMan, MailAndHomePageGoToThePlatform)
{
    // Built before the manager is triggered, so both addresses reach it. Only mailto and https are
    // caught; any other scheme would go to the real platform and leave Opened short.
    UrlCatcher catcher({QStringLiteral("mailto"), QStringLiteral("https")});
    TBVAppliMan am;
    am.naEMail->trigger();
    am.naHomePage->trigger();
    ASSERT_EQ(catcher.Opened.size(), 2);

    const QUrl mail = catcher.Opened[0];
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mail.path(), TBVAppliMan::ContactMail);
    const QUrlQuery query(mail);
    // Compared fully decoded, so the way the spaces in the subject are encoded in the address does
    // not matter.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("A propos de Framelift 7.0.4 fr"));
    // The body item must be present but empty; hasQueryItem tells "body=" apart from no body item
    // at all.
    EXPECT_TRUE(query.hasQueryItem(QStringLiteral("body")));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body")), QString());

    EXPECT_EQ(catcher.Opened[1], QUrl(TBVAppliMan::HomePageUrl));
    EXPECT_TRUE(catcher.Opened[1].host().contains(QStringLiteral("borvelsoft")));
}

// A trailing © is dropped, one in the middle is kept, a lone © becomes empty, and an empty address
// stays empty.
TEST(AppliMan, FinalCopyrightSignIsRemovedFromAddresses)
{
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("https://www.borvelsoft.fr/framelift©"), QStringLiteral("https://www.borvelsoft.fr/framelift")},
        {QStringLiteral("https://www.borvelsoft.fr/©/x"), QStringLiteral("https://www.borvelsoft.fr/©/x")},
        {QStringLiteral("©"), QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TBVAppliMan::CleanWebAddress(c.in), c.out) << c.in.toStdString();

    UrlCatcher catcher({QStringLiteral("https")});
    // The static opener is expected to clean the address before handing it over, so the catcher
    // receives it without the ©.
    TBVAppliMan::OpenWebAddress(QStringLiteral("https://www.borvelsoft.fr/forum©"));
    ASSERT_EQ(catcher.Opened.size(), 1);
    EXPECT_EQ(catcher.Opened[0], QUrl(QStringLiteral("https://www.borvelsoft.fr/forum")));
}

// Quitting must go through the window's close event exactly once, so any closeEvent override in
// the real window still runs.
TEST(AppliMan, QuitClosesTheWindowByItsOrdinaryPath)
{
    struct Window : QWidget {
        int closes = 0;
        void closeEvent(QCloseEvent* e) override
        {
            ++closes;
            QWidget::closeEvent(e);
        }
    } window;
    TBVAppliMan am(&window);
    // The window is shown first; otherwise isVisible would be false before the quit as well as
    // after it.
    window.show();
    ASSERT_TRUE(window.isVisible());
    am.naQuit->trigger();
    EXPECT_EQ(window.closes, 1);
    EXPECT_FALSE(window.isVisible());
}

// With no user-dirs.dirs file, the script folder falls back to $HOME/Documents. When that file
// names $HOME/Papiers, that folder is used instead.
TEST(AppliMan, ScriptFolderDefaultsToTheDocumentsFolder)
{
    struct Case {
        const char* userDirs;  // the user's folder list; nullptr: none
        const char* folder;    // below the home folder
    };
    const Case cases[] = {
        {nullptr, "/Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n", "/Papiers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Created inside the loop, so each case gets a fresh config folder and the user store is
        // unloaded between cases.
        ScopedConfigHome config;
        QTemporaryDir home;
        const QByteArray previousHome = qgetenv("HOME");
        // HOME points at a temporary folder, so the expected path is known in advance; $HOME in
        // the user-dirs file expands to it.
        qputenv("HOME", home.path().toUtf8());
        if (c.userDirs) {
            // The file is written into the fresh XDG_CONFIG_HOME, which is where the documents
            // folder is looked up.
            ASSERT_TRUE(WriteFileBytes(config.Path() + QStringLiteral("/user-dirs.dirs"), c.userDirs));
        }
        TBorvelPreferences gp;  // nothing stored
        TBVAppliMan am;
        // The preferences are empty, so loading leaves the default value, which is the value
        // checked next.
        am.waScriptFolder->LoadFromPrefs(&gp);
        EXPECT_EQ(am.waScriptFolder->Value(), home.path() + QString::fromLatin1(c.folder));
        qputenv("HOME", previousHome);
    }
}

// The covering pages: one at a time, closed by their key or their link.
TEST(AppliMan, PagesCoverTheWindowOneAtATime)
{
    QWidget window;
    window.resize(800, 600);
    TBVAppliMan am(&window);
    am.SetPageHost(&window);
    QFrame options;
    options.resize(630, 400);
    am.SetOptionsFrame(&options);
    window.show();
    TSidePages& pages = *am.Pages();

    // Checking an action is expected to show its page, stretched to cover the whole window.
    am.caOptions->SetChecked(true);
    EXPECT_TRUE(pages.Shown(TSidePages::pgOptions));
    EXPECT_EQ(pages.Panel(TSidePages::pgOptions)->geometry(), window.rect());
    // The frame is centred: (800-630)/2 = 85 and (600-400)/2 = 100, so its position is (85, 100).
    EXPECT_EQ(options.pos(), QPoint((800 - 630) / 2, (600 - 400) / 2)) << "centred";
    // F11 then: the About page replaces the Options page.
    am.caAbout->SetChecked(true);
    // Pages are exclusive: checking About unchecks Options.
    EXPECT_FALSE(am.caOptions->Checked());
    EXPECT_FALSE(pages.Shown(TSidePages::pgOptions));
    EXPECT_TRUE(pages.Shown(TSidePages::pgAbout));
    EXPECT_EQ(am.AboutFrame()->TitleLabel->text(), am.FullTitle());
    EXPECT_TRUE(am.AboutFrame()->InfoText->VisibleText().contains(QStringLiteral("Borvelsoft")));
    am.caAbout->SetChecked(false);
    EXPECT_FALSE(pages.Shown(TSidePages::pgAbout));

    // The close link of the Options page.
    am.caOptions->SetChecked(true);
    ASSERT_NE(pages.OptionsCloseLink(), nullptr);
    EXPECT_EQ(pages.OptionsCloseLink()->VisibleText(), QStringLiteral("Tapez F10 pour quitter cette page ou cliquez ici."));
    EXPECT_EQ(pages.OptionsCloseLink()->size(), QSize(180, 40));
    // bottomRight is inclusive, so adding (1, 1) gives the exclusive corner (614, 384), 16 pixels
    // inside the 630x400 frame. With a size of 180x40, the link starts at (434, 344).
    EXPECT_EQ(pages.OptionsCloseLink()->geometry().bottomRight() + QPoint(1, 1), QPoint(630 - 16, 400 - 16));
    // The link's target text "closeOptions" is expected to uncheck caOptions, which also hides its
    // page.
    am.CloseLinkClicked(QStringLiteral("closeOptions"));
    EXPECT_FALSE(am.caOptions->Checked());
    EXPECT_FALSE(pages.Shown(TSidePages::pgOptions));
    // No Custom frame: the action changes state, nothing shows.
    am.caCustom->SetChecked(true);
    EXPECT_TRUE(am.caCustom->Checked());
    EXPECT_FALSE(pages.Shown(TSidePages::pgCustom));
}

}  // namespace

#include "appliman_test.moc"
