// Ini store: file layout, section and value rules, encodings, atomic saves.
#include "prefs/IniPreferencesMan.h"
#include "support/ConfigFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives TIniPreferencesMan against a real file in a fresh temporary folder, checking the exact
// bytes it saves, how it parses headers, names and typed values, and what happens when a save is
// abandoned, killed or cannot proceed. Tests either seed the file with WriteFileBytes before
// calling Open or start with no file at all, then destroy the store or call Save and compare the
// file on disk byte for byte. Lines() exposes the text held in memory, so layout can be checked
// without saving. Sections nest through OpenSection and CloseSection, and the current path is
// joined with backslashes.
class IniStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    // Declared after dir_, so the folder path already exists when this initializer runs; members
    // are initialised in declaration order.
    QString file_ = dir_.path() + QStringLiteral("/Framelift.ini");

    // Each call builds a new instance that loads the file as it is on disk at that moment, so a
    // second Open sees what an earlier instance saved.
    std::unique_ptr<TIniPreferencesMan> Open() { return std::make_unique<TIniPreferencesMan>(file_, true); }
    // Hidden files are listed too, so a temporary file left over from an abandoned save would show
    // up.
    QStringList FilesInDir() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(IniStoreTest, NewFileHasTheExpectedBytes)
{
    {
        // With no file yet, the store starts from a single root header line.
        auto ini = Open();
        EXPECT_EQ(ini->Lines(), QStringList{QStringLiteral("[]")});
        ASSERT_TRUE(ini->WriteString(QStringLiteral("Version"), QStringLiteral("V é")));
        ASSERT_TRUE(ini->OpenSection(QStringLiteral("MainForm"), true));
        ASSERT_TRUE(ini->WriteInteger(QStringLiteral("Count"), -12));
        ASSERT_TRUE(ini->WriteBool(QStringLiteral("Flag"), true));
        ASSERT_TRUE(ini->OpenSection(QStringLiteral("Rect"), true));
        ASSERT_TRUE(ini->WriteInteger(QStringLiteral("Left"), 3));
        ASSERT_TRUE(ini->CloseSection());
        ASSERT_TRUE(ini->CloseSection());
        // After two CloseSection calls the path is back at the root, so ExeName lands in the root
        // block next to Version, before the first blank line, as the expected bytes show.
        EXPECT_EQ(ini->Path(), QString());
        ASSERT_TRUE(ini->WriteString(QStringLiteral("ExeName"), QStringLiteral("/x")));
    }
    const QByteArray bytes = ReadFileBytes(file_);
    // A blank line separates sections, a nested section is written with its full backslash path,
    // and true becomes the word True.
    EXPECT_EQ(bytes, IniBytes({"[]", "Version=V é", "ExeName=/x", "", "[MainForm]", "Count=-12",
                               "Flag=True", "", "[MainForm\\Rect]", "Left=3"}));
    ASSERT_GE(bytes.size(), 8);
    // FF FE is the UTF-16 little-endian byte order mark, and the last four bytes are CR LF in
    // UTF-16LE.
    EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE"));
    EXPECT_EQ(bytes.right(4), QByteArray("\r\0\n\0", 4));
}

TEST_F(IniStoreTest, RoundTripIsStable)
{
    // A value that contains '=' and an empty value must both survive a load and save unchanged;
    // only the first '=' splits the name from the value.
    const QByteArray original =
        IniBytes({"[]", "Version=1", "", "[MainForm]", "A=x=y", "B=", "", "[MainForm\\Font]", "Name=Arial"});
    ASSERT_TRUE(WriteFileBytes(file_, original));
    {
        auto ini = Open();
        QString v;
        ASSERT_TRUE(ini->OpenSection(QStringLiteral("MainForm"), false));
        // The lower-case name a finds A, because names match ignoring case.
        ASSERT_TRUE(ini->ReadString(QStringLiteral("a"), v));
        EXPECT_EQ(v, QStringLiteral("x=y"));
        ASSERT_TRUE(ini->ReadString(QStringLiteral("B"), v));
        EXPECT_EQ(v, QString());
    }
    // The store is destroyed above without calling Save, yet the file keeps every byte, so reading
    // alone changes nothing.
    EXPECT_EQ(ReadFileBytes(file_), original);
}

TEST_F(IniStoreTest, BlankLineEndsASection)
{
    // B=2 comes after the blank line that follows A=1, so it belongs to no section and [S] holds
    // only A.
    ASSERT_TRUE(WriteFileBytes(file_, IniBytes({"[]", "", "[S]", "A=1", "", "B=2", "", "[T]", "C=3"})));
    auto ini = Open();
    ASSERT_TRUE(ini->OpenSection(QStringLiteral("S"), false));
    QString v;
    EXPECT_TRUE(ini->ReadString(QStringLiteral("A"), v));
    EXPECT_FALSE(ini->ReadString(QStringLiteral("B"), v));
    QStringList names;
    ASSERT_TRUE(ini->ListValues(names));
    EXPECT_EQ(names, QStringList{QStringLiteral("A")});

    // The new value is inserted at the end of [S]'s block, before its closing blank line, and the
    // stray B=2 is left alone.
    ASSERT_TRUE(ini->WriteString(QStringLiteral("B"), QStringLiteral("new")));
    ASSERT_TRUE(ini->ReadString(QStringLiteral("b"), v));
    EXPECT_EQ(v, QStringLiteral("new"));
    EXPECT_EQ(ini->Lines(), (QStringList{"[]", "", "[S]", "A=1", "B=new", "", "B=2", "", "[T]", "C=3"}));
}

TEST_F(IniStoreTest, HeadersAndNamesIgnoreCaseAndTheLatestWriteSetsTheCase)
{
    // The header and the value name are lower case in the file, while the lookups below use other
    // cases.
    ASSERT_TRUE(WriteFileBytes(file_, IniBytes({"[]", "", "[mainform]", "caption=a"})));
    auto ini = Open();
    ASSERT_TRUE(ini->OpenSection(QStringLiteral("MainForm"), false));
    QString v;
    ASSERT_TRUE(ini->ReadString(QStringLiteral("CAPTION"), v));
    EXPECT_EQ(v, QStringLiteral("a"));
    ASSERT_TRUE(ini->WriteString(QStringLiteral("Caption"), QStringLiteral("b")));
    // Rewriting keeps the header's case but takes the name's case from this latest write.
    EXPECT_EQ(ini->Lines(), (QStringList{"[]", "", "[mainform]", "Caption=b"}));
    ASSERT_TRUE(ini->DeleteValue(QStringLiteral("CAPTION")));
    // The second delete fails because the value is already gone, whatever case is used.
    EXPECT_FALSE(ini->DeleteValue(QStringLiteral("Caption")));
    EXPECT_EQ(ini->Lines(), (QStringList{"[]", "", "[mainform]"}));
}

TEST_F(IniStoreTest, ReadingAMissingSectionLeavesItInTheFile)
{
    {
        auto ini = Open();
        // Opening without create still succeeds for a missing section, and the empty section is
        // then written out on destruction, as the expected bytes show.
        ASSERT_TRUE(ini->OpenSection(QStringLiteral("Missing"), false));
        int v = 42;
        // A failed read leaves the output at its starting value of 42.
        EXPECT_FALSE(ini->ReadInteger(QStringLiteral("X"), v));
        EXPECT_EQ(v, 42);
        ASSERT_TRUE(ini->CloseSection());
    }
    EXPECT_EQ(ReadFileBytes(file_), IniBytes({"[]", "", "[Missing]"}));
}

TEST_F(IniStoreTest, ListSectionsGivesDeeperLevelsAndNothingAtTheRoot)
{
    // [AB] shares the prefix A but is not a child of [A], and [a\\B\\C] differs from the others
    // only in case.
    ASSERT_TRUE(WriteFileBytes(
        file_, IniBytes({"[]", "", "[A]", "", "[A\\B]", "", "[a\\B\\C]", "", "[AB]", "", "[A\\d]", "", "[Z]"})));
    auto ini = Open();
    QStringList root;
    ASSERT_TRUE(ini->ListSections(root));
    // At the root, listing sections yields nothing even though the file has top-level sections.
    EXPECT_TRUE(root.isEmpty());

    ASSERT_TRUE(ini->OpenSection(QStringLiteral("a"), false));
    QStringList below;
    ASSERT_TRUE(ini->ListSections(below));
    EXPECT_EQ(below, (QStringList{"B", "B\\C", "d"}));

    ASSERT_TRUE(ini->OpenSection(QStringLiteral("B"), false));
    QStringList deeper;
    ASSERT_TRUE(ini->ListSections(deeper));
    // One level deeper, only what lies below A\\B remains.
    EXPECT_EQ(deeper, QStringList{"C"});
}

// Readable says whether ReadBool must succeed; Value is checked only when it does.
struct BoolCase {
    const char* Text;
    bool Readable;
    bool Value;
};

TEST_F(IniStoreTest, BooleansReadOnlyFromExactTrueAndFalse)
{
    // Only the exact words True and False read; other spellings, digits, a leading space and an
    // empty value all fail.
    const BoolCase cases[] = {
        {"True", true, true},   {"False", true, false}, {"true", false, false},
        {"TRUE", false, false}, {"false", false, false}, {"1", false, false},
        {" True", false, false}, {"", false, false},
    };
    QStringList lines{"[]"};
    // Each case gets its own root value named b0, b1 and so on, after its index.
    for (size_t i = 0; i < std::size(cases); ++i)
        lines << QStringLiteral("b%1=%2").arg(i).arg(QLatin1String(cases[i].Text));
    ASSERT_TRUE(WriteFileBytes(file_, IniBytes(lines)));
    auto ini = Open();
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Trying both starting values shows that a failed read leaves the variable as it was
        // instead of setting it to false.
        for (bool initial : {false, true}) {
            bool v = initial;
            EXPECT_EQ(ini->ReadBool(QStringLiteral("b%1").arg(i), v), cases[i].Readable) << cases[i].Text;
            EXPECT_EQ(v, cases[i].Readable ? cases[i].Value : initial) << cases[i].Text;
        }
    }
}

TEST_F(IniStoreTest, IntegersThatAreNoNumberReadAsZero)
{
    // c, d and e exist but hold no whole number; e begins with digits and still reads as zero, so
    // the whole text must parse.
    ASSERT_TRUE(WriteFileBytes(file_, IniBytes({"[]", "a=17", "b=-5", "c=abc", "d=", "e=12x"})));
    auto ini = Open();
    const std::pair<const char*, int> cases[] = {{"a", 17}, {"b", -5}, {"c", 0}, {"d", 0}, {"e", 0}};
    for (auto [name, expected] : cases) {
        int v = 99;
        // Unlike ReadBool, ReadInteger reports success for a present but unparsable value and
        // stores 0.
        EXPECT_TRUE(ini->ReadInteger(QLatin1String(name), v)) << name;
        EXPECT_EQ(v, expected) << name;
    }
    int v = 99;
    // Only a missing name fails, and v keeps 99.
    EXPECT_FALSE(ini->ReadInteger(QStringLiteral("missing"), v));
    EXPECT_EQ(v, 99);
}

// Swaps the process-wide default QLocale for the guard's lifetime and restores the previous
// default when it leaves scope, so one test's locale cannot leak into the next.
class LocaleGuard {
public:
    // QLocale() is evaluated before setDefault, so previous_ holds the old default.
    explicit LocaleGuard(const QLocale& l) : previous_(QLocale()) { QLocale::setDefault(l); }
    ~LocaleGuard() { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

TEST_F(IniStoreTest, FloatsUseTheLocalesGeneralForm)
{
    LocaleGuard french(QLocale(QLocale::French, QLocale::France));
    auto ini = Open();
    ASSERT_TRUE(ini->WriteFloat(QStringLiteral("half"), 1.5));
    ASSERT_TRUE(ini->WriteFloat(QStringLiteral("third"), 1.0 / 3.0));
    ASSERT_TRUE(ini->WriteFloat(QStringLiteral("big"), 1234567.25));
    ASSERT_TRUE(ini->WriteFloat(QStringLiteral("whole"), 25.0));
    // Under French the decimal mark is a comma, 1234567 gets no group separator, a whole number
    // has no fraction, and 1/3 shows 15 significant digits.
    EXPECT_EQ(ini->Lines(), (QStringList{"[]", "half=1,5", "third=0,333333333333333",
                                         "big=1234567,25", "whole=25"}));
    double v = 0;
    ASSERT_TRUE(ini->ReadFloat(QStringLiteral("half"), v));
    EXPECT_EQ(v, 1.5);
    ASSERT_TRUE(ini->ReadFloat(QStringLiteral("big"), v));
    EXPECT_EQ(v, 1234567.25);

    v = 7;
    // A missing name fails and leaves v at 7.
    EXPECT_FALSE(ini->ReadFloat(QStringLiteral("missing"), v));
    EXPECT_EQ(v, 7.0);
}

// A number is read as it was written, whichever decimal separator the writer's
// locale used; group separators and other text read as 0.
TEST_F(IniStoreTest, FloatsReadTheSameUnderEveryLocale)
{
    struct Case {
        const char* Text;
        double Expected;
    };
    // Comma and point both work as the decimal mark, 1,234 reads as 1.234 and not as a thousand,
    // and surrounding spaces are dropped; text with a group separator, a narrow no-break space, an
    // inner space or trailing letters reads as 0.
    const Case cases[] = {
        {"0,125", 0.125},     {"0.125", 0.125},   {"-2,5", -2.5},         {"1234567,25", 1234567.25},
        {"1,5e-05", 1.5e-05}, {"25", 25.0},       {" 3,75 ", 3.75},       {"1,234", 1.234},
        {"1.234,5", 0.0},     {"1,234.5", 0.0},   {"1\u202F234,5", 0.0}, {"1 234", 0.0},
        {"abc", 0.0},         {"", 0.0},          {"2,5x", 0.0},
    };
    // The C locale plus three locales whose decimal and group separators differ.
    const QLocale locales[] = {QLocale::c(), QLocale(QLocale::French, QLocale::France),
                               QLocale(QLocale::English, QLocale::UnitedStates),
                               QLocale(QLocale::German, QLocale::Germany)};
    for (const QLocale& locale : locales) {
        LocaleGuard guard(locale);
        auto ini = Open();
        for (const Case& c : cases) {
            const QString text = QString::fromUtf8(c.Text);
            // The text is stored as a plain string, so ReadFloat parses it exactly as given.
            ASSERT_TRUE(ini->WriteString(QStringLiteral("f"), text));
            double v = 7;
            // ReadFloat returns true even for the cases whose expected result is 0.
            ASSERT_TRUE(ini->ReadFloat(QStringLiteral("f"), v));
            EXPECT_EQ(v, c.Expected) << locale.name().toStdString() << " \"" << c.Text << '"';
        }
    }
}

// A time offset of three hours saved under a French locale and reopened under
// an English one keeps its value, and is saved back as it was read.
TEST_F(IniStoreTest, FloatWrittenUnderOneLocaleSurvivesAnother)
{
    {
        LocaleGuard french(QLocale(QLocale::French, QLocale::France));
        auto ini = Open();
        // 3/24 is exactly 0.125, written under French as 0,125.
        ASSERT_TRUE(ini->WriteFloat(QStringLiteral("DecalageHoraire"), 3.0 / 24.0));
    }
    {
        LocaleGuard english(QLocale(QLocale::English, QLocale::UnitedStates));
        auto ini = Open();
        double v = 0;
        ASSERT_TRUE(ini->ReadFloat(QStringLiteral("DecalageHoraire"), v));
        EXPECT_EQ(v, 0.125);
        // Written back under English, the same value is now saved with a point, as the final
        // string read shows.
        ASSERT_TRUE(ini->WriteFloat(QStringLiteral("DecalageHoraire"), v));
    }
    auto ini = Open();
    QString text;
    ASSERT_TRUE(ini->ReadString(QStringLiteral("DecalageHoraire"), text));
    EXPECT_EQ(text, QStringLiteral("0.125"));
}

TEST_F(IniStoreTest, FloatsInTheCLocale)
{
    LocaleGuard c(QLocale::c());
    auto ini = Open();
    ASSERT_TRUE(ini->WriteFloat(QStringLiteral("f"), -0.125));
    QString text;
    ASSERT_TRUE(ini->ReadString(QStringLiteral("f"), text));
    // The C locale writes a point and a leading minus sign.
    EXPECT_EQ(text, QStringLiteral("-0.125"));
    double v = 0;
    ASSERT_TRUE(ini->ReadFloat(QStringLiteral("f"), v));
    EXPECT_EQ(v, -0.125);
}

struct EncodingCase {
    const char* Label;
    QByteArray Bytes;
};

TEST_F(IniStoreTest, LoadsTheUsualEncodings)
{
    // Every case holds the same text: a root header, a blank line, one section and one value, both
    // with accented letters.
    const QString text = QStringLiteral("[]\r\n\r\n[Fenêtre]\r\nTitre=Été\r\n");
    QStringEncoder be(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
    QStringEncoder u8bom(QStringConverter::Utf8, QStringConverter::Flag::WriteBom);
    // Covers UTF-16 in both byte orders with a byte order mark, UTF-8 with and without one,
    // Latin-1, and files that end lines with LF only or CR only.
    const EncodingCase cases[] = {
        {"utf-16le", Utf16LeWithBom(text)},
        {"utf-16be", be.encode(text)},
        {"utf-8 bom", u8bom.encode(text)},
        {"utf-8", text.toUtf8()},
        {"latin-1", text.toLatin1()},
        {"lf only", QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8()},
        {"cr only", QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\r")).toLatin1()},
    };
    for (const EncodingCase& c : cases) {
        ASSERT_TRUE(WriteFileBytes(file_, c.Bytes));
        {
            auto ini = Open();
            // Section and value are looked up in a different case from the file.
            ASSERT_TRUE(ini->OpenSection(QStringLiteral("fenêtre"), false)) << c.Label;
            QString v;
            EXPECT_TRUE(ini->ReadString(QStringLiteral("titre"), v)) << c.Label;
            EXPECT_EQ(v, QStringLiteral("Été")) << c.Label;
        }
        // Always written back as UTF-16LE with CR LF.
        EXPECT_EQ(ReadFileBytes(file_), Utf16LeWithBom(text)) << c.Label;
    }
}

TEST_F(IniStoreTest, TextsThatWouldNotReadBackAreRefused)
{
    auto ini = Open();
    // A line break inside a value would turn into an extra header line on reload, so the write is
    // refused.
    EXPECT_FALSE(ini->WriteString(QStringLiteral("a"), QStringLiteral("one\r\n[Injected]")));
    // Names holding a line break or '=', or a name starting with '[' paired with a value ending in
    // ']', would not parse back as the same entry.
    EXPECT_FALSE(ini->WriteString(QStringLiteral("a\nb"), QStringLiteral("x")));
    EXPECT_FALSE(ini->WriteString(QStringLiteral("a=b"), QStringLiteral("x")));
    EXPECT_FALSE(ini->WriteString(QStringLiteral("[a"), QStringLiteral("b]")));
    EXPECT_FALSE(ini->OpenSection(QStringLiteral("x\ny"), true));
    // Refused calls leave both the text and the section path unchanged.
    EXPECT_EQ(ini->Lines(), QStringList{"[]"});
    EXPECT_EQ(ini->Path(), QString());
}

TEST_F(IniStoreTest, AbandonedSaveLeavesThePreviousFile)
{
    const QByteArray previous = IniBytes({"[]", "Version=old"});
    ASSERT_TRUE(WriteFileBytes(file_, previous));
    auto ini = Open();
    ASSERT_TRUE(ini->WriteString(QStringLiteral("Version"), QStringLiteral("new")));
    bool reached = false;
    // Save runs the callback during the save, and a false return makes Save fail without touching
    // the file.
    EXPECT_FALSE(ini->Save([&] {
        reached = true;
        return false;
    }));
    EXPECT_TRUE(reached);
    EXPECT_EQ(ReadFileBytes(file_), previous);
    // No temporary file remains beside the ini after the abandoned save.
    EXPECT_EQ(FilesInDir(), QStringList{"Framelift.ini"});
    // The pending change survives the failed save, so a plain Save writes it.
    EXPECT_TRUE(ini->Save());
    EXPECT_EQ(ReadFileBytes(file_), IniBytes({"[]", "Version=new"}));
}

TEST_F(IniStoreTest, ProcessKilledDuringSaveLeavesThePreviousFile)
{
    const QByteArray previous = IniBytes({"[]", "Version=old", "", "[MainForm]", "A=1"});
    ASSERT_TRUE(WriteFileBytes(file_, previous));
    // The extra values make the new content far larger than the old file, so any partial write
    // would show in the byte comparison.
    EXPECT_TRUE(DiesByKill([&] {
        TIniPreferencesMan ini(file_, true);
        ini.WriteString(QStringLiteral("Version"), QStringLiteral("new"));
        for (int i = 0; i < 5000; ++i)
            ini.WriteInteger(QStringLiteral("N%1").arg(i), i);
        // The process is killed from inside Save, through its callback.
        ini.Save([] {
            KillSelf();
            return true;
        });
    }));
    // The original bytes are intact and still load normally.
    EXPECT_EQ(ReadFileBytes(file_), previous);
    auto ini = Open();
    QString v;
    ASSERT_TRUE(ini->ReadString(QStringLiteral("Version"), v));
    EXPECT_EQ(v, QStringLiteral("old"));
}

TEST_F(IniStoreTest, FileThatCannotBeReadIsNeverReplaced)
{
    // A folder stands where the file should be: it exists but cannot be read.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("Framelift.ini")));
    // Open succeeds although the path is a folder; the failure shows only at Save.
    auto ini = Open();
    ASSERT_TRUE(ini->WriteString(QStringLiteral("A"), QStringLiteral("2")));
    EXPECT_FALSE(ini->Save());
    EXPECT_TRUE(QFileInfo(file_).isDir());
}

TEST_F(IniStoreTest, FileTooLargeToReadWholeIsLeftAsItIs)
{
    // A valid file just over the limit: a padding line fills it past 64 MiB.
    QStringList lines{"[]", "Version=old"};
    // The padding holds MaxFileSize/2 characters at two bytes each in UTF-16, so with the other
    // lines and the byte order mark the encoded size passes MaxFileSize, as checked below.
    lines.append(QStringLiteral("Pad=") + QString(int(TIniPreferencesMan::MaxFileSize / 2), QLatin1Char('x')));
    lines.append(QStringLiteral("Last=end"));
    const QByteArray bytes = TIniPreferencesMan::Encode(lines);
    ASSERT_GT(bytes.size(), TIniPreferencesMan::MaxFileSize);
    ASSERT_TRUE(WriteFileBytes(file_, bytes));
    {
        auto ini = Open();
        ASSERT_TRUE(ini->WriteString(QStringLiteral("Version"), QStringLiteral("new")));
        // The file exists but is over the limit, so Save fails and the bytes stay as they were.
        EXPECT_FALSE(ini->Save());
    }
    EXPECT_EQ(ReadFileBytes(file_), bytes);
}

TEST_F(IniStoreTest, FailedWriteIsReportedAsFailure)
{
    // The parent folders do not exist, so writes succeed in memory but Save cannot create the
    // file.
    TIniPreferencesMan ini(dir_.path() + QStringLiteral("/no/such/folder/Framelift.ini"), true);
    ASSERT_TRUE(ini.WriteString(QStringLiteral("A"), QStringLiteral("1")));
    EXPECT_FALSE(ini.Save());
}

TEST_F(IniStoreTest, TruncatedAndGarbageFilesLoadAsFarAsTheyCan)
{
    // UTF-16 cut in the middle of a character of the last line.
    QByteArray cut = IniBytes({"[]", "A=1", "", "[S]", "B=2", "C=333"});
    // Chopping 7 bytes removes the final CR LF (4 bytes), one whole '3' (2 bytes) and half of
    // another, leaving a broken character at the end.
    cut.chop(7);
    ASSERT_TRUE(WriteFileBytes(file_, cut));
    {
        auto ini = Open();
        QString v;
        ASSERT_TRUE(ini->ReadString(QStringLiteral("A"), v));
        EXPECT_EQ(v, QStringLiteral("1"));
        ASSERT_TRUE(ini->OpenSection(QStringLiteral("S"), false));
        ASSERT_TRUE(ini->ReadString(QStringLiteral("B"), v));
        EXPECT_EQ(v, QStringLiteral("2"));
    }

    // The fixed seed makes the random files the same on every run.
    QRandomGenerator rng(4242);
    for (int round = 0; round < 40; ++round) {
        QByteArray bytes(qsizetype(rng.bounded(3000)), '\0');
        for (char& c : bytes)
            c = char(rng.bounded(256));
        // Rounds 0, 3, 6 and so on get the little-endian mark, rounds 1, 4, 7 and so on the
        // big-endian one, and the rest none, so garbage is decoded both as UTF-16 and without a
        // mark.
        if (round % 3 == 0)
            bytes.prepend("\xFF\xFE");
        if (round % 3 == 1)
            bytes.prepend("\xFE\xFF");
        ASSERT_TRUE(WriteFileBytes(file_, bytes));
        auto ini = Open();
        // Whatever the garbage parsed into, a section created now must save and read back with its
        // value.
        ASSERT_TRUE(ini->OpenSection(QStringLiteral("Sane"), true));
        ASSERT_TRUE(ini->WriteInteger(QStringLiteral("N"), round));
        // Destroying the store saves the file before it is reopened.
        ini.reset();
        auto again = Open();
        ASSERT_TRUE(again->OpenSection(QStringLiteral("Sane"), false));
        int n = -1;
        ASSERT_TRUE(again->ReadInteger(QStringLiteral("N"), n)) << round;
        EXPECT_EQ(n, round);
    }
}

}  // namespace
