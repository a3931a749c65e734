// The application manager: identity texts, its actions as bound at run
// time, the addresses it opens and quitting through the window's close.
#include "app_support.h"
#include "prefs/BorvelPreferences.h"
#include "shell/AppliMan.h"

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
    explicit UrlCatcher(const QStringList& schemes) : schemes_(schemes)
    {
        for (const QString& s : schemes_)
            QDesktopServices::setUrlHandler(s, this, "Open");
    }
    ~UrlCatcher() override
    {
        for (const QString& s : schemes_)
            QDesktopServices::unsetUrlHandler(s);
    }
    QList<QUrl> Opened;

public slots:
    void Open(const QUrl& url) { Opened.append(url); }

private:
    QStringList schemes_;
};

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

TEST(AppliMan, ActionsAsBound)
{
    QWidget window;
    TBVAppliMan am(&window);
    EXPECT_EQ(am.WinControl.data(), &window);
    ASSERT_EQ(am.ActionCount(), 6);

    const struct {
        TCustomAbstractAction* action;
        const char* name;
        const char* script;
        QKeySequence key;
        const char* caption;
        QString hint;
        bool onLoad;
    } rows[] = {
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
        EXPECT_EQ(inList.value(i), r.action);
        EXPECT_EQ(r.action->Name(), QLatin1String(r.name));
        EXPECT_EQ(r.action->InternalId, QLatin1String(r.name));
        EXPECT_EQ(am.FindByInternalId(QLatin1String(r.name)), r.action);
        EXPECT_EQ(r.action->ScriptName, QLatin1String(r.script));
        EXPECT_EQ(r.action->Category, QStringLiteral("internal"));
        EXPECT_TRUE(r.action->Switch.isEmpty());
        EXPECT_EQ(r.action->ShortCut(), r.key);
        EXPECT_EQ(r.action->Caption(), QString::fromUtf8(r.caption));
        EXPECT_EQ(r.action->Hint(), r.hint);
        EXPECT_TRUE(r.action->IncludePrefs);
        EXPECT_EQ(r.action->ApplyWhenLoad, r.onLoad);
    }
    EXPECT_EQ(am.naQuit->ImageIndex(), 4);
    EXPECT_FALSE(am.baConserverScript->DefaultValue);
    // The manager gave itself the parser: its actions head the table.
    ASSERT_EQ(am.Switch(), am.SwitchParser());
    ASSERT_EQ(am.SwitchParser()->Table().size(), 6);
    EXPECT_EQ(am.SwitchParser()->Table().first().Action.data(), am.naQuit.data());
}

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
    UrlCatcher catcher({QStringLiteral("mailto"), QStringLiteral("https")});
    TBVAppliMan am;
    am.naEMail->trigger();
    am.naHomePage->trigger();
    ASSERT_EQ(catcher.Opened.size(), 2);

    const QUrl mail = catcher.Opened[0];
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mail.path(), TBVAppliMan::ContactMail);
    const QUrlQuery query(mail);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("A propos de Framelift 7.0.4 fr"));
    EXPECT_TRUE(query.hasQueryItem(QStringLiteral("body")));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body")), QString());

    EXPECT_EQ(catcher.Opened[1], QUrl(TBVAppliMan::HomePageUrl));
    EXPECT_TRUE(catcher.Opened[1].host().contains(QStringLiteral("borvelsoft")));
}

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
    TBVAppliMan::OpenWebAddress(QStringLiteral("https://www.borvelsoft.fr/forum©"));
    ASSERT_EQ(catcher.Opened.size(), 1);
    EXPECT_EQ(catcher.Opened[0], QUrl(QStringLiteral("https://www.borvelsoft.fr/forum")));
}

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
    window.show();
    ASSERT_TRUE(window.isVisible());
    am.naQuit->trigger();
    EXPECT_EQ(window.closes, 1);
    EXPECT_FALSE(window.isVisible());
}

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
        ScopedConfigHome config;
        QTemporaryDir home;
        const QByteArray previousHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        if (c.userDirs) {
            ASSERT_TRUE(WriteFileBytes(config.Path() + QStringLiteral("/user-dirs.dirs"), c.userDirs));
        }
        TBorvelPreferences gp;  // nothing stored
        TBVAppliMan am;
        am.waScriptFolder->LoadFromPrefs(&gp);
        EXPECT_EQ(am.waScriptFolder->Value(), home.path() + QString::fromLatin1(c.folder));
        qputenv("HOME", previousHome);
    }
}

}  // namespace

#include "appliman_test.moc"
