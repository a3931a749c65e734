// The file manager across runs: what its list saves on exit and what loading
// it at start-up reopens, through a real ini store; and a store holding
// entries the program never wrote.
#include "actions/BVSwitch.h"
#include "shell_support.h"

namespace {

class FichierManPrefsTest : public FichierManTest {
protected:
    QTemporaryDir exe_;
    QString Ini() const { return exe_.filePath(QStringLiteral("Framelift.ini")); }
};

TEST_F(FichierManPrefsTest, LastDocumentAndRecentFilesComeBack)
{
    const QString a = MakeFile(QStringLiteral("a.avi"));
    const QString b = MakeFile(QStringLiteral("b.avi"));
    {
        IniSession run(exe_.path());
        auto fm = Make(TFichierKind::MainWindow);
        run.Load(*fm);  // nothing stored
        EXPECT_EQ(fm->State(), dsNone);
        EXPECT_EQ(owner_.Events(), QStringList());
        fm->OpenDocument(a);
        fm->OpenDocument(b);
        run.Save(*fm);
    }
    const QStringList lines = IniLines(Ini());
    EXPECT_TRUE(lines.contains(QStringLiteral("CurrentFileName=") + b));
    EXPECT_TRUE(lines.contains(QStringLiteral("RecentFilename2=") + a));

    owner_.Log.clear();
    IniSession run(exe_.path());
    auto fm = Make(TFichierKind::MainWindow);
    run.Load(*fm);
    EXPECT_EQ(owner_.Events(), QStringList{"open:" + b});
    EXPECT_EQ(fm->CurrentPath(), b);
    EXPECT_EQ(fm->State(), dsOpen);
    EXPECT_EQ(fm->RecentFiles().mid(0, 3), (QStringList{b, a, QString()}));
    EXPECT_EQ(fm->naRecent[1]->Caption(), TFichierMan::RecentCaption(2, a, 50));
    EXPECT_TRUE(fm->naRecent[1]->isVisible());
    EXPECT_FALSE(fm->naRecent[2]->isVisible());

    // The command line then opens another file, closing the reopened one.
    TBVSwitch parser;
    fm->SetSwitch(&parser);
    parser.SetArguments({QStringLiteral("framelift"), QStringLiteral("/o=") + a});
    owner_.Log.clear();
    parser.ProcessCommandLine();
    EXPECT_EQ(owner_.Events(), (QStringList{"close:" + b, "open:" + a}));
    EXPECT_EQ(fm->RecentFiles().mid(0, 2), (QStringList{a, b}));
}

// With the option off, exit closes the document (asking to save it) and
// nothing is reopened next time.
TEST_F(FichierManPrefsTest, OptionOffClosesOnExitAndForgetsTheDocument)
{
    const QString doc = MakeFile(QStringLiteral("doc.txt"));
    {
        IniSession run(exe_.path());
        auto fm = Make(TFichierKind::ScriptPage);
        run.Load(*fm);  // nothing stored: a new script
        EXPECT_EQ(owner_.Events(), QStringList{"new"});
        EXPECT_TRUE(fm->OpenLastFile());
        fm->OpenDocument(doc);
        fm->baOpenLastFile->SetValue(false);
        EXPECT_EQ(fm->CurrentPath(), doc);  // switching the option keeps the document
        fm->SetModified();
        owner_.Log.clear();
        answers_.YesNo = {true};
        run.Save(*fm);
        EXPECT_EQ(owner_.Events(), (QStringList{"save:" + doc, "close:" + doc}));
    }
    const QStringList lines = IniLines(Ini());
    EXPECT_TRUE(lines.contains(QStringLiteral("CurrentScriptName=")));
    EXPECT_TRUE(lines.contains(QStringLiteral("OpenLastScript=False")));

    owner_.Log.clear();
    IniSession run(exe_.path());
    auto fm = Make(TFichierKind::ScriptPage);
    run.Load(*fm);
    EXPECT_EQ(owner_.Events(), QStringList());
    EXPECT_EQ(fm->State(), dsNone);
    EXPECT_FALSE(fm->OpenLastFile());
    EXPECT_EQ(fm->RecentFiles().first(), doc);
}

// The script page starts a new script in its initial folder when the last
// one is gone (or at the very first start).
TEST_F(FichierManPrefsTest, ScriptPageStartsANewScriptWhenTheLastOneIsGone)
{
    const QString folder = Path(QStringLiteral("scripts"));
    QDir().mkpath(folder);
    const QString gone = MakeFile(QStringLiteral("scripts/old.txt"));
    {
        IniSession run(exe_.path());
        auto fm = Make(TFichierKind::ScriptPage);
        run.Load(*fm);
        fm->waInitialDir->SetValue(folder);
        fm->OpenDocument(gone);
        run.Save(*fm);
    }
    QFile::remove(gone);
    owner_.Log.clear();
    IniSession run(exe_.path());
    auto fm = Make(TFichierKind::ScriptPage);
    run.Load(*fm);
    EXPECT_EQ(owner_.Events(), QStringList{"new"});
    EXPECT_EQ(fm->CurrentPath(), folder + QStringLiteral("/script.txt"));
    EXPECT_EQ(fm->State(), dsNew);
    EXPECT_EQ(fm->RecentFiles().first(), gone);
    EXPECT_FALSE(fm->naRecent[0]->isVisible());
}

// Entries the program never wrote: nothing is opened, nothing breaks, and
// every entry is written back as it was read.
TEST_F(FichierManPrefsTest, GarbageInTheStoreIsKeptAndHarmless)
{
    const QString real = MakeFile(QStringLiteral("real.avi"));
    const QString longText(20000, u'x');
    const QStringList recent = {
        QString(),
        QStringLiteral("relative/clip.avi"),
        longText,
        QStringLiteral("/tmp/a\x01\x07\x1b[31mbell.avi"),
        real,
        QStringLiteral("/nonexistent/folder/clip.avi"),
        QStringLiteral("   "),
        QStringLiteral("file:///etc/hostname"),
        QString::fromUtf8("/\xEF\xBF\xBD\xF0\x9F\x98\x80/x.avi"),
        QStringLiteral("="),
    };
    QStringList lines = {QStringLiteral("[]"), QString(), QStringLiteral("[MainForm]"),
                         QStringLiteral("CurrentFileName=relative/garbage.avi"),
                         QStringLiteral("OpenLastFile=Peut-être"), QStringLiteral("InitialDir=") + longText};
    for (int i = 0; i < recent.size(); ++i)
        lines << QStringLiteral("RecentFilename%1=").arg(i + 1) + recent[i];
    ASSERT_TRUE(WriteFileBytes(Ini(), IniBytes(lines)));

    {
        IniSession run(exe_.path());
        auto fm = Make(TFichierKind::MainWindow);
        run.Load(*fm);
        EXPECT_EQ(owner_.Events(), QStringList());
        EXPECT_EQ(fm->State(), dsNone);
        EXPECT_EQ(fm->CurrentPath(), QString());
        EXPECT_TRUE(fm->OpenLastFile());
        EXPECT_EQ(fm->RecentFiles(), recent);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(fm->naRecent[i]->isVisible(), recent[i] == real) << i;
            EXPECT_LE(fm->naRecent[i]->Caption().size(), 3 + 50 + 4) << i;
            // A hidden entry opens nothing.
            fm->naRecent[i]->Apply();
        }
        EXPECT_EQ(owner_.Events(), QStringList{"open:" + real});
        owner_.Log.clear();
        fm->CloseDocument();
        SetRecent(*fm, recent);
        run.Save(*fm);
    }
    const QStringList saved = IniLines(Ini());
    for (int i = 0; i < recent.size(); ++i)
        EXPECT_TRUE(saved.contains(QStringLiteral("RecentFilename%1=").arg(i + 1) + recent[i])) << i;
    EXPECT_TRUE(saved.contains(QStringLiteral("InitialDir=") + longText));
}

}  // namespace
