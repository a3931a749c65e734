// Typed layer of TBorvelPreferences: plain and composite values on both
// stores, all-or-default composite reads, mode none, version entries and the
// removal of stores.
#include "platform/ExePath.h"
#include "prefs/BorvelPreferences.h"
#include "prefs/IniPreferencesMan.h"
#include "prefs/PreferencesMan.h"
#include "prefs/RegPreferencesMan.h"
#include "support/ConfigFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A default that differs from every rectangle written, so a fallback read can be told apart from a
// stored value.
const TRectValue kDefaultRect{1, 2, 3, 4};

// Differs from DefaultFont in every field the tests compare, so the result shows which path a read
// took. Color 0x00FF8040 is written to the ini file in decimal, as 16744512.
TFontValue SampleFont()
{
    TFontValue f;
    f.Name = QStringLiteral("Liberation Sans");
    f.Size = 14;
    f.Color = 0x00FF8040;
    f.Bold = true;
    f.StrikeOut = true;
    f.Charset = 0;
    f.Pitch = TFontValue::fpVariable;
    f.PixelsPerInch = 120;
    return f;
}

// Italic is set and the other styles are not, the reverse of SampleFont, so a read that mixed the
// two fonts would match neither.
TFontValue DefaultFont()
{
    TFontValue f;
    f.Name = QStringLiteral("Default");
    f.Size = 9;
    f.Italic = true;
    return f;
}

// Each test runs once with the ini store and once with the registry store. Mode none is left to
// the layout tests because it stores nothing.
class TypedLayerTest : public ::testing::TestWithParam<TSavePreferences> {
protected:
    // Members are built in declaration order, so the config home and the temporary exe folder
    // exist before gp_'s initializer calls MakePrefs. They are destroyed in reverse order, so gp_
    // goes first.
    ScopedConfigHome home_;
    QTemporaryDir exeDir_;
    // The default member initializer runs inside the constructor, where GetParam() and exeDir_ are
    // already available.
    std::unique_ptr<TBorvelPreferences> gp_ = MakePrefs();

    // The exe folder is set before ApplyMode, so the store the mode opens works against the
    // temporary folder; the mode-none test checks that folder for stray files.
    std::unique_ptr<TBorvelPreferences> MakePrefs()
    {
        auto gp = std::make_unique<TBorvelPreferences>();
        gp->SetExeFolder(exeDir_.path());
        gp->ApplyMode(GetParam());
        return gp;
    }
    // Destroys the component (the ini store writes its file) and makes a new
    // one on what was saved, as a new process would.
    void Restart()
    {
        // Resetting first lets the old instance save its store before the registry is reloaded and
        // the new instance reads it back.
        gp_.reset();
        ReloadedDefaultStore();
        gp_ = MakePrefs();
    }
};

TEST_P(TypedLayerTest, EveryKindRoundTrips)
{
    // Writing under "MainForm" and reading under "mainform" checks that section names match
    // without regard to case on both stores.
    ASSERT_TRUE(gp_->OpenSection(QStringLiteral("MainForm")));
    EXPECT_TRUE(gp_->WriteBool(QStringLiteral("Flag"), true));
    EXPECT_TRUE(gp_->WriteInteger(QStringLiteral("Count"), -42));
    // The accent, the equals sign and the quotes must come back unchanged after the store escapes
    // and parses them.
    EXPECT_TRUE(gp_->WriteString(QStringLiteral("Text"), QStringLiteral("Été = 'quoted'")));
    EXPECT_TRUE(gp_->WriteFloat(QStringLiteral("Ratio"), 0.75));
    EXPECT_TRUE(gp_->WritePoint(QStringLiteral("Pos"), QPoint(-5, 7)));
    EXPECT_TRUE(gp_->WriteRect(QStringLiteral("Bounds"), TRectValue{10, 20, 300, 400}));
    EXPECT_TRUE(gp_->WriteFont(QStringLiteral("Font"), SampleFont()));
    ASSERT_TRUE(gp_->CloseSection());
    Restart();

    ASSERT_TRUE(gp_->OpenSection(QStringLiteral("mainform")));
    EXPECT_TRUE(gp_->ReadBool(QStringLiteral("Flag"), false));
    EXPECT_EQ(gp_->ReadInteger(QStringLiteral("Count"), 0), -42);
    EXPECT_EQ(gp_->ReadString(QStringLiteral("Text"), QString()), QStringLiteral("Été = 'quoted'"));
    // 0.75 is exact in binary, so an exact double comparison is sound here.
    EXPECT_EQ(gp_->ReadFloat(QStringLiteral("Ratio"), 0), 0.75);
    EXPECT_EQ(gp_->ReadPoint(QStringLiteral("Pos"), QPoint()), QPoint(-5, 7));
    EXPECT_EQ(gp_->ReadRect(QStringLiteral("Bounds"), kDefaultRect), (TRectValue{10, 20, 300, 400}));
    TFontValue font;
    // ReadFont fills its third argument rather than returning the font.
    gp_->ReadFont(QStringLiteral("Font"), DefaultFont(), font);
    EXPECT_EQ(font, SampleFont());
    // Composite reads leave the current section as it was.
    EXPECT_EQ(gp_->Store()->Path(), QStringLiteral("mainform"));

    QStringList sections;
    // Point and plain values sit in the current section, while Rect and Font each open a
    // subsection, so only Bounds and Font are listed. Sorting makes the check independent of
    // listing order.
    ASSERT_TRUE(gp_->ListSections(sections));
    sections.sort(Qt::CaseInsensitive);
    EXPECT_EQ(sections, (QStringList{"Bounds", "Font"}));
}

TEST_P(TypedLayerTest, MissingValuesYieldTheirDefaults)
{
    // Opening a section that was never written still succeeds, and every read inside it falls back
    // to its default.
    ASSERT_TRUE(gp_->OpenSection(QStringLiteral("Empty")));
    EXPECT_TRUE(gp_->ReadBool(QStringLiteral("b"), true));
    EXPECT_EQ(gp_->ReadInteger(QStringLiteral("i"), 5), 5);
    EXPECT_EQ(gp_->ReadString(QStringLiteral("s"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(gp_->ReadFloat(QStringLiteral("f"), 2.5), 2.5);
    EXPECT_EQ(gp_->ReadPoint(QStringLiteral("p"), QPoint(3, 4)), QPoint(3, 4));
    EXPECT_EQ(gp_->ReadRect(QStringLiteral("r"), kDefaultRect), kDefaultRect);
    // The output starts as SampleFont, so a match with DefaultFont proves that ReadFont overwrote
    // it rather than leaving it as it was.
    TFontValue font = SampleFont();
    gp_->ReadFont(QStringLiteral("f"), DefaultFont(), font);
    EXPECT_EQ(font, DefaultFont());
    EXPECT_EQ(gp_->Store()->Path(), QStringLiteral("Empty"));
}

TEST_P(TypedLayerTest, RectangleLackingOnePartYieldsTheWholeDefault)
{
    // Each pass rewrites the full rectangle, deletes one of its four parts through the raw store,
    // and expects the whole default instead of a mix of stored and default parts.
    for (const char* missing : {"Left", "Top", "Right", "Bottom"}) {
        ASSERT_TRUE(gp_->WriteRect(QStringLiteral("R"), TRectValue{10, 20, 30, 40}));
        TPreferencesMan* store = gp_->Store();
        ASSERT_TRUE(store->OpenSection(QStringLiteral("R"), false));
        ASSERT_TRUE(store->DeleteValue(QLatin1String(missing)));
        ASSERT_TRUE(store->CloseSection());
        EXPECT_EQ(gp_->ReadRect(QStringLiteral("R"), kDefaultRect), kDefaultRect) << missing;
    }
}

TEST_P(TypedLayerTest, PointLackingOneCoordinateYieldsTheDefault)
{
    // A point is kept as the two values "P.X" and "P.Y" in the current section, so deleting one of
    // them needs no subsection.
    ASSERT_TRUE(gp_->WritePoint(QStringLiteral("P"), QPoint(8, 9)));
    ASSERT_TRUE(gp_->Store()->DeleteValue(QStringLiteral("P.Y")));
    EXPECT_EQ(gp_->ReadPoint(QStringLiteral("P"), QPoint(1, 1)), QPoint(1, 1));
}

TEST_P(TypedLayerTest, FontLackingOnePartYieldsTheDefault)
{
    // The ten value names as the font subsection stores them, including "PixelsperInch" with a
    // lower-case p.
    for (const char* missing : {"Charset", "Color", "Name", "Pitch", "PixelsperInch", "Size", "Bold",
                                "Italic", "StrikeOut", "Underline"}) {
        ASSERT_TRUE(gp_->WriteFont(QStringLiteral("F"), SampleFont()));
        TPreferencesMan* store = gp_->Store();
        ASSERT_TRUE(store->OpenSection(QStringLiteral("F"), false));
        ASSERT_TRUE(store->DeleteValue(QLatin1String(missing)));
        ASSERT_TRUE(store->CloseSection());
        TFontValue font = SampleFont();
        gp_->ReadFont(QStringLiteral("F"), DefaultFont(), font);
        EXPECT_EQ(font, DefaultFont()) << missing;
    }
}

// The name generator gives each instance a readable suffix, Ini or Registry, instead of a number.
INSTANTIATE_TEST_SUITE_P(Stores, TypedLayerTest, ::testing::Values(spPortable, spRegistre),
                         [](const auto& info) {
                             return info.param == spPortable ? std::string("Ini") : std::string("Registry");
                         });

// ---------------------------------------------------------------------------
// Store-specific layouts

class TypedLayoutTest : public ::testing::Test {
protected:
    ScopedConfigHome home_;
    QTemporaryDir exeDir_;
    TBorvelPreferences gp_;

    // No mode is applied here; each test picks its own, and the mode-none test relies on a fresh
    // instance starting in spNone.
    void SetUp() override { gp_.SetExeFolder(exeDir_.path()); }
};

TEST_F(TypedLayoutTest, IniFileHoldsCompositesInTheirWriteOrder)
{
    gp_.ApplyMode(spPortable);
    ASSERT_TRUE(gp_.OpenSection(QStringLiteral("MainForm")));
    ASSERT_TRUE(gp_.WritePoint(QStringLiteral("Pos"), QPoint(1, 2)));
    ASSERT_TRUE(gp_.WriteRect(QStringLiteral("Bounds"), TRectValue{10, 20, 30, 40}));
    ASSERT_TRUE(gp_.WriteFont(QStringLiteral("Font"), SampleFont()));
    ASSERT_TRUE(gp_.CloseSection());
    const auto* ini = dynamic_cast<TIniPreferencesMan*>(gp_.Store());
    ASSERT_NE(ini, nullptr);
    // The root section "[]" comes first even when empty, and a blank line separates sections.
    // Subsections are written as parent\child. Font values keep a fixed order with booleans as
    // True/False. fpVariable is stored as Pitch=1.
    EXPECT_EQ(ini->Lines(),
              (QStringList{"[]", "", "[MainForm]", "Pos.X=1", "Pos.Y=2", "", "[MainForm\\Bounds]",
                           "Left=10", "Top=20", "Right=30", "Bottom=40", "", "[MainForm\\Font]",
                           "Charset=0", "Color=16744512", "Name=Liberation Sans", "Pitch=1",
                           "PixelsperInch=120", "Size=14", "Bold=True", "Italic=False",
                           "StrikeOut=True", "Underline=False"}));
}

TEST_F(TypedLayoutTest, IniFontWithALowerCaseBooleanFallsBackToTheDefault)
{
    gp_.ApplyMode(spPortable);
    ASSERT_TRUE(gp_.WriteFont(QStringLiteral("Font"), SampleFont()));
    const QString path = gp_.IniPath();
    gp_.ApplyMode(spNone);  // writes the file and removes it ...
    ASSERT_FALSE(QFileInfo::exists(path));

    // ... so write the edited file by hand.
    ASSERT_TRUE(WriteFileBytes(path, IniBytes({"[]", "", "[Font]", "Charset=0", "Color=0", "Name=Edited",
                                               "Pitch=0", "PixelsperInch=96", "Size=12", "Bold=true",
                                               "Italic=False", "StrikeOut=False", "Underline=False"})));
    gp_.ApplyMode(spPortable);
    TFontValue font;
    gp_.ReadFont(QStringLiteral("Font"), DefaultFont(), font);
    // One unreadable value makes the whole font fall back to the default: reads are all or
    // nothing.
    EXPECT_EQ(font, DefaultFont());

    // The same file with "True" reads as written.
    gp_.Store()->OpenSection(QStringLiteral("Font"), false);
    // The store's own WriteBool writes the "True" form shown in the layout test, so the same file
    // now reads in full.
    gp_.Store()->WriteBool(QStringLiteral("Bold"), true);
    gp_.Store()->CloseSection();
    gp_.ReadFont(QStringLiteral("Font"), DefaultFont(), font);
    EXPECT_EQ(font.Name, QStringLiteral("Edited"));
    EXPECT_TRUE(font.Bold);
}

TEST_F(TypedLayoutTest, RegistryFontBooleanOfAnotherNumberAddsNoStyle)
{
    gp_.ApplyMode(spRegistre);
    const TFontValue written = SampleFont();  // bold and strike-out
    // Writes Bold and StrikeOut as set, so the overwritten Italic value is read right after a set
    // style.
    ASSERT_TRUE(gp_.WriteFont(QStringLiteral("Font"), written));
    auto store = TUserStore::Default();
    // With no section open, the font's subkey sits directly under the product's base key.
    const QString key = TBorvelPreferences::RegistryKey(gp_.titre) + QStringLiteral("\\Font");
    // Read right after a style that is set: nothing may carry over.
    ASSERT_TRUE(store->SetValue(key, QStringLiteral("Italic"), REG_DWORD, QByteArray("\x05\0\0\0", 4)));
    ASSERT_TRUE(store->SetValue(key, QStringLiteral("Underline"), REG_DWORD, QByteArray("\x07\0\0\0", 4)));

    TFontValue font = DefaultFont();
    // Setting Underline on the output shows that the read replaces every style instead of keeping
    // what was there.
    font.Underline = true;
    gp_.ReadFont(QStringLiteral("Font"), DefaultFont(), font);
    EXPECT_EQ(font, written);
}

TEST_F(TypedLayoutTest, RegistryKeysFollowTheBaseKey)
{
    gp_.ApplyMode(spRegistre);
    ASSERT_TRUE(gp_.OpenSection(QStringLiteral("MainForm")));
    ASSERT_TRUE(gp_.WriteRect(QStringLiteral("Bounds"), TRectValue{1, 2, 3, 4}));
    ASSERT_TRUE(gp_.WritePoint(QStringLiteral("Pos"), QPoint(5, 6)));
    auto store = TUserStore::Default();
    QStringList values;
    // Sections become subkeys of the base key and rectangles subkeys of their section. Rectangle
    // values are listed in write order, Left, Top, Right, Bottom.
    ASSERT_TRUE(store->ValueNames(QStringLiteral("Software\\Borvelsoft\\Framelift\\MainForm\\Bounds"), values));
    EXPECT_EQ(values, (QStringList{"Left", "Top", "Right", "Bottom"}));
    values.clear();
    ASSERT_TRUE(store->ValueNames(QStringLiteral("Software\\Borvelsoft\\Framelift\\MainForm"), values));
    // Point coordinates are plain values in the section's own key.
    EXPECT_EQ(values, (QStringList{"Pos.X", "Pos.Y"}));
}

// ---------------------------------------------------------------------------
// Mode none, version entries, removal of stores

TEST_F(TypedLayoutTest, ModeNoneReadsDefaultsAndWritesNothing)
{
    ASSERT_EQ(gp_.Mode(), spNone);
    gp_.ApplyMode(spNone);
    // In mode none every section call and every write returns false, while reads return their
    // defaults.
    EXPECT_FALSE(gp_.OpenSection(QStringLiteral("MainForm")));
    EXPECT_FALSE(gp_.CloseSection());
    QStringList list;
    EXPECT_FALSE(gp_.ListSections(list));
    EXPECT_FALSE(gp_.WriteBool(QStringLiteral("b"), true));
    EXPECT_FALSE(gp_.WriteInteger(QStringLiteral("i"), 1));
    EXPECT_FALSE(gp_.WriteString(QStringLiteral("s"), QStringLiteral("x")));
    EXPECT_FALSE(gp_.WriteFloat(QStringLiteral("f"), 1));
    EXPECT_FALSE(gp_.WritePoint(QStringLiteral("p"), QPoint(1, 1)));
    EXPECT_FALSE(gp_.WriteRect(QStringLiteral("r"), kDefaultRect));
    EXPECT_FALSE(gp_.WriteFont(QStringLiteral("f"), SampleFont()));
    EXPECT_FALSE(gp_.WriteVersion(gp_.version));
    EXPECT_TRUE(gp_.ReadBool(QStringLiteral("b"), true));
    EXPECT_EQ(gp_.ReadInteger(QStringLiteral("i"), 3), 3);
    EXPECT_EQ(gp_.ReadString(QStringLiteral("s"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(gp_.ReadFloat(QStringLiteral("f"), 1.25), 1.25);
    EXPECT_EQ(gp_.ReadPoint(QStringLiteral("p"), QPoint(2, 2)), QPoint(2, 2));
    EXPECT_EQ(gp_.ReadRect(QStringLiteral("r"), kDefaultRect), kDefaultRect);
    TFontValue font = SampleFont();
    gp_.ReadFont(QStringLiteral("f"), DefaultFont(), font);
    EXPECT_EQ(font, DefaultFont());
    // Nothing may be created: no file in the exe folder and no Software key at all.
    EXPECT_TRUE(QDir(exeDir_.path()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(TUserStore::Default()->KeyExists(QStringLiteral("Software")));
}

TEST_F(TypedLayoutTest, VersionEntriesInTheRootSection)
{
    gp_.ApplyMode(spPortable);
    // The saved time keeps only whole seconds, so it can fall up to a second before the current
    // time; the one-second margin covers that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_TRUE(gp_.WriteVersion(gp_.version));
    const auto* ini = dynamic_cast<TIniPreferencesMan*>(gp_.Store());
    ASSERT_NE(ini, nullptr);
    const QStringList lines = ini->Lines();
    // The root section line, then Version, the save date and ExeName, in that order.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], QStringLiteral("Version=Framelift 7.0.4 fr de Borvelsoft"));
    EXPECT_EQ(lines[3], QStringLiteral("ExeName=") + ExeFilePath());
    EXPECT_TRUE(QFileInfo(ExeFilePath()).isExecutable());
    // section(..., 1) takes everything after the first '=', so a date containing '=' would still
    // come through whole.
    const QString saved = lines[2].section(QLatin1Char('='), 1);
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Dernière Sauvegarde=")));
    const QDateTime when = QDateTime::fromString(saved, QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    ASSERT_TRUE(when.isValid()) << saved.toStdString();
    EXPECT_GE(when, before);
    EXPECT_LE(when, QDateTime::currentDateTime().addSecs(1));
}

TEST(FormatSaveDate, UsesTheLocalesSeparators)
{
    // Day, month, year and time always have two digits in that order; only the separators follow
    // the locale. For 5 March 2024 07:08:09, French gives slashes and colons, German dots, Finnish
    // dots in the time too, and Swedish dashes.
    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
    EXPECT_EQ(TBorvelPreferences::FormatSaveDate(when, QLocale(QLocale::French, QLocale::France)),
              QStringLiteral("05/03/2024 07:08:09"));
    EXPECT_EQ(TBorvelPreferences::FormatSaveDate(when, QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("05.03.2024 07:08:09"));
    EXPECT_EQ(TBorvelPreferences::FormatSaveDate(when, QLocale(QLocale::Finnish, QLocale::Finland)),
              QStringLiteral("05.03.2024 07.08.09"));
    EXPECT_EQ(TBorvelPreferences::FormatSaveDate(when, QLocale(QLocale::Swedish, QLocale::Sweden)),
              QStringLiteral("05-03-2024 07:08:09"));
}

TEST_F(TypedLayoutTest, DeleteRegistryStoreKeepsBorvelsoftWhileAnotherProductRemains)
{
    auto store = TUserStore::Default();
    // The product key holds deeper subkeys, so the removal has to be recursive.
    ASSERT_TRUE(store->CreateKey(QStringLiteral("Software\\Borvelsoft\\Framelift\\MainForm\\Deep")));
    ASSERT_TRUE(store->CreateKey(QStringLiteral("Software\\Borvelsoft\\Other")));
    ASSERT_TRUE(store->CreateKey(QStringLiteral("Software\\Elsewhere")));

    EXPECT_TRUE(TBorvelPreferences::DeleteRegistryStore(QStringLiteral("Framelift")));
    // Reloading shows that the removal reached the saved store and not just the cached copy.
    store = ReloadedDefaultStore();  // the removal is on disk
    EXPECT_FALSE(store->KeyExists(QStringLiteral("Software\\Borvelsoft\\Framelift")));
    EXPECT_TRUE(store->KeyExists(QStringLiteral("Software\\Borvelsoft\\Other")));

    // "other" removes the "Other" key, so the product name matches without regard to case. With no
    // product left, the maker's key goes too while Software stays.
    EXPECT_TRUE(TBorvelPreferences::DeleteRegistryStore(QStringLiteral("other")));
    store = ReloadedDefaultStore();
    EXPECT_FALSE(store->KeyExists(QStringLiteral("Software\\Borvelsoft")));
    EXPECT_TRUE(store->KeyExists(QStringLiteral("Software\\Elsewhere")));

    // Nothing to do without the maker's key.
    EXPECT_TRUE(TBorvelPreferences::DeleteRegistryStore(QStringLiteral("Framelift")));
}

TEST_F(TypedLayoutTest, DeleteRegistryStoreRefusesNamesThatReachOtherKeys)
{
    auto store = TUserStore::Default();
    ASSERT_TRUE(store->CreateKey(QStringLiteral("Software\\Borvelsoft\\Framelift")));
    // An empty name, a lone backslash and a ".." component are rejected with false, and the
    // product key is left in place.
    for (const QString& bad : {QString(), QStringLiteral("\\"), QStringLiteral("Framelift\\..")})
        EXPECT_FALSE(TBorvelPreferences::DeleteRegistryStore(bad));
    EXPECT_TRUE(store->KeyExists(QStringLiteral("Software\\Borvelsoft\\Framelift")));
}

TEST_F(TypedLayoutTest, DeleteIniStoreRemovesAReadOnlyFile)
{
    const QString path = gp_.IniPath();
    ASSERT_TRUE(WriteFileBytes(path, IniBytes({"[]"})));
    // The file is made read-only for its owner, and the removal must still succeed.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
    EXPECT_TRUE(gp_.DeleteIniStore(gp_.titre));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(gp_.DeleteIniStore(gp_.titre));  // nothing left to remove
}

}  // namespace
