// Registry store: value layouts, sections as keys, sharing and persistence.
#include "prefs/RegPreferencesMan.h"
#include "support/ConfigFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Exercises TRegPreferencesMan over a user store: how strings, booleans, integers and floats are
// laid out as typed values, how sections map to keys below a base path, and how changes are shared
// between instances and kept across saves. The fixture declares ScopedConfigHome first, so it is
// constructed before the store. UserStore() returns the shared store, which Raw and SetRaw use to
// inspect or plant raw values at the base key directly. Saving happens through Flush or when the
// last owner goes away.
const QString kBase = QStringLiteral("Software\\Borvelsoft\\Framelift");

// Each int is cast to char, keeping its low byte, so tests can spell raw value data literally.
QByteArray Bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b)
        out.append(char(v));
    return out;
}

class RegStoreTest : public ::testing::Test {
protected:
    ScopedConfigHome home_;
    std::unique_ptr<TRegPreferencesMan> reg_ = std::make_unique<TRegPreferencesMan>(kBase, true);
    std::shared_ptr<TUserStore> store_ = reg_->UserStore();

    // A missing value fails the test and returns a default-constructed TRegValue.
    TRegValue Raw(const QString& name, const QString& key = kBase)
    {
        TRegValue v;
        EXPECT_TRUE(store_->QueryValue(key, name, v)) << name.toStdString();
        return v;
    }
    void SetRaw(const QString& name, uint32_t type, const QByteArray& data)
    {
        ASSERT_TRUE(store_->SetValue(kBase, name, type, data));
    }
};

TEST_F(RegStoreTest, StringsAreStoredOneByteShortOfAFullTerminator)
{
    ASSERT_TRUE(reg_->WriteString(QStringLiteral("three"), QStringLiteral("abc")));
    ASSERT_TRUE(reg_->WriteString(QStringLiteral("empty"), QString()));
    TRegValue v = Raw(QStringLiteral("three"));
    EXPECT_EQ(v.Type, uint32_t(REG_SZ));
    // Three UTF-16LE characters plus one zero byte make seven bytes; a full two-byte terminator
    // would make eight.
    EXPECT_EQ(v.Data, Bytes({'a', 0, 'b', 0, 'c', 0, 0}));
    v = Raw(QStringLiteral("empty"));
    // An empty string is stored as a single zero byte.
    EXPECT_EQ(v.Data, Bytes({0}));

    QString s = QStringLiteral("unchanged");
    ASSERT_TRUE(reg_->ReadString(QStringLiteral("three"), s));
    EXPECT_EQ(s, QStringLiteral("abc"));
    ASSERT_TRUE(reg_->ReadString(QStringLiteral("empty"), s));
    EXPECT_EQ(s, QString());
    s = QStringLiteral("unchanged");
    // A missing name fails and leaves s untouched.
    EXPECT_FALSE(reg_->ReadString(QStringLiteral("missing"), s));
    EXPECT_EQ(s, QStringLiteral("unchanged"));
}

struct StringLayoutCase {
    const char* Label;
    QByteArray Data;
    QString Expected;
};

TEST_F(RegStoreTest, StringsWrittenByOthersRead)
{
    // Reads accept a full terminator, no terminator, a lone zero byte or no bytes at all, and the
    // odd-length unicode case still decodes both characters.
    const StringLayoutCase cases[] = {
        {"full terminator", Bytes({'a', 0, 'b', 0, 'c', 0, 0, 0}), QStringLiteral("abc")},
        {"no terminator", Bytes({'a', 0, 'b', 0}), QStringLiteral("ab")},
        {"one byte", Bytes({0}), QString()},
        {"no bytes", QByteArray(), QString()},
        {"only a terminator", Bytes({0, 0}), QString()},
        {"unicode", Bytes({0xE9, 0, 0xAC, 0x20, 0}), QStringLiteral("é€")},
    };
    for (const StringLayoutCase& c : cases) {
        SetRaw(QStringLiteral("s"), REG_SZ, c.Data);
        QString s = QStringLiteral("before");
        EXPECT_TRUE(reg_->ReadString(QStringLiteral("s"), s)) << c.Label;
        EXPECT_EQ(s, c.Expected) << c.Label;
    }
}

struct DwordBoolCase {
    uint32_t Stored;
    bool Initial;
    bool Expected;
};

TEST_F(RegStoreTest, BooleansAreDwordsAndOtherNumbersLeaveTheOutput)
{
    ASSERT_TRUE(reg_->WriteBool(QStringLiteral("t"), true));
    ASSERT_TRUE(reg_->WriteBool(QStringLiteral("f"), false));
    EXPECT_EQ(Raw(QStringLiteral("t")).Type, uint32_t(REG_DWORD));
    EXPECT_EQ(Raw(QStringLiteral("t")).Data, Bytes({1, 0, 0, 0}));
    EXPECT_EQ(Raw(QStringLiteral("f")).Data, Bytes({0, 0, 0, 0}));

    // Only 0 and 1 set the output; the two cases of 2 show that any other number still reads as
    // success but leaves the starting value.
    const DwordBoolCase cases[] = {
        {0, true, false}, {1, false, true}, {2, false, false}, {2, true, true},
        {0xFFFFFFFF, true, true}, {256, false, false},
    };
    for (const DwordBoolCase& c : cases) {
        // The DWORD is split into four bytes, low byte first.
        SetRaw(QStringLiteral("b"), REG_DWORD,
               Bytes({int(c.Stored & 0xFF), int((c.Stored >> 8) & 0xFF),
                      int((c.Stored >> 16) & 0xFF), int(c.Stored >> 24)}));
        bool v = c.Initial;
        EXPECT_TRUE(reg_->ReadBool(QStringLiteral("b"), v)) << c.Stored;
        EXPECT_EQ(v, c.Expected) << c.Stored;
    }
    bool v = true;
    SetRaw(QStringLiteral("short"), REG_BINARY, Bytes({1, 0}));
    // A two-byte binary value is not taken as a boolean, and the missing name fails too; v stays
    // true.
    EXPECT_FALSE(reg_->ReadBool(QStringLiteral("short"), v));
    EXPECT_FALSE(reg_->ReadBool(QStringLiteral("missing"), v));
    EXPECT_TRUE(v);
}

TEST_F(RegStoreTest, IntegersAreLittleEndianDwords)
{
    ASSERT_TRUE(reg_->WriteInteger(QStringLiteral("i"), -2));
    EXPECT_EQ(Raw(QStringLiteral("i")).Type, uint32_t(REG_DWORD));
    // -2 in two's complement, low byte first.
    EXPECT_EQ(Raw(QStringLiteral("i")).Data, Bytes({0xFE, 0xFF, 0xFF, 0xFF}));
    int v = 0;
    ASSERT_TRUE(reg_->ReadInteger(QStringLiteral("i"), v));
    EXPECT_EQ(v, -2);
    // No type check: a 4-byte binary value reads too.
    SetRaw(QStringLiteral("bin"), REG_BINARY, Bytes({0x78, 0x56, 0x34, 0x12}));
    ASSERT_TRUE(reg_->ReadInteger(QStringLiteral("bin"), v));
    EXPECT_EQ(v, 0x12345678);
    // A value of another size does not.
    SetRaw(QStringLiteral("long"), REG_SZ, Bytes({'1', 0, '2', 0, 0}));
    v = 5;
    // A five-byte string is not four bytes, so the read fails and v keeps 5.
    EXPECT_FALSE(reg_->ReadInteger(QStringLiteral("long"), v));
    EXPECT_EQ(v, 5);
}

TEST_F(RegStoreTest, FloatsAreEightLittleEndianBytes)
{
    ASSERT_TRUE(reg_->WriteFloat(QStringLiteral("f"), 1.5));
    EXPECT_EQ(Raw(QStringLiteral("f")).Type, uint32_t(REG_BINARY));
    // 1.5 as an IEEE 754 double, low byte first, stored as binary rather than as a DWORD.
    EXPECT_EQ(Raw(QStringLiteral("f")).Data, Bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
    // The smallest subnormal, a huge negative value and 1/3 must all come back bit for bit.
    for (double x : {0.1, -1e300, 5e-324, 1.0 / 3.0}) {
        ASSERT_TRUE(reg_->WriteFloat(QStringLiteral("f"), x));
        double v = 0;
        ASSERT_TRUE(reg_->ReadFloat(QStringLiteral("f"), v));
        EXPECT_EQ(v, x);
    }
    SetRaw(QStringLiteral("four"), REG_BINARY, Bytes({0, 0, 0xC0, 0x3F}));
    double v = 9;
    // Four bytes are too short for a double, so the read fails and leaves v at 9.
    EXPECT_FALSE(reg_->ReadFloat(QStringLiteral("four"), v));
    EXPECT_EQ(v, 9.0);
}

TEST_F(RegStoreTest, SectionsAreKeysBelowTheBase)
{
    int v = 0;
    // Opening a missing section without create fails, keeps the root path and creates no key.
    EXPECT_FALSE(reg_->OpenSection(QStringLiteral("Missing"), false));
    EXPECT_EQ(reg_->Path(), QString());
    EXPECT_EQ(reg_->KeyPath(), kBase);
    EXPECT_FALSE(store_->KeyExists(kBase + QStringLiteral("\\Missing")));

    ASSERT_TRUE(reg_->OpenSection(QStringLiteral("MainForm"), true));
    ASSERT_TRUE(reg_->OpenSection(QStringLiteral("Rect"), true));
    EXPECT_EQ(reg_->Path(), QStringLiteral("MainForm\\Rect"));
    ASSERT_TRUE(reg_->WriteInteger(QStringLiteral("Left"), 4));
    // The key is the base path with the section path appended.
    EXPECT_TRUE(store_->KeyExists(kBase + QStringLiteral("\\MainForm\\Rect")));
    ASSERT_TRUE(reg_->CloseSection());
    EXPECT_EQ(reg_->Path(), QStringLiteral("MainForm"));
    // Back in MainForm, Left is not found, since reads look only at the current key.
    EXPECT_FALSE(reg_->ReadInteger(QStringLiteral("Left"), v));
    ASSERT_TRUE(reg_->WriteInteger(QStringLiteral("Top"), 1));
    ASSERT_TRUE(reg_->OpenSection(QStringLiteral("Font"), true));
    ASSERT_TRUE(reg_->CloseSection());

    QStringList sections, values;
    ASSERT_TRUE(reg_->ListSections(sections));
    ASSERT_TRUE(reg_->ListValues(values));
    // Only direct subkeys are listed, and values belong to the current key alone.
    EXPECT_EQ(sections, (QStringList{"Font", "Rect"}));
    EXPECT_EQ(values, QStringList{"Top"});
    // Deleting matches the name ignoring case; the second call fails because the value is gone.
    ASSERT_TRUE(reg_->DeleteValue(QStringLiteral("top")));
    EXPECT_FALSE(reg_->DeleteValue(QStringLiteral("top")));
    ASSERT_TRUE(reg_->CloseSection());
    EXPECT_EQ(reg_->Path(), QString());
}

TEST_F(RegStoreTest, MissingBaseKeyWithoutCreateWritesNothingAnywhere)
{
    // Shares store_ but passes false while the base key is absent, so the key is not created and
    // every write fails.
    TRegPreferencesMan other(QStringLiteral("Software\\Borvelsoft\\Absent"), false, store_);
    EXPECT_FALSE(store_->KeyExists(QStringLiteral("Software\\Borvelsoft\\Absent")));
    EXPECT_FALSE(other.WriteInteger(QStringLiteral("x"), 1));
    EXPECT_FALSE(other.WriteString(QStringLiteral("x"), QStringLiteral("y")));
    QStringList names;
    // No value names exist at the store's root path either.
    store_->ValueNames(QString(), names);
    EXPECT_TRUE(names.isEmpty());
}

TEST_F(RegStoreTest, StoresInOneProcessSeeEachOthersChanges)
{
    // Built without a store argument, yet it sees reg_'s write, so instances in one process share
    // their data.
    TRegPreferencesMan second(kBase, false);
    ASSERT_TRUE(reg_->WriteInteger(QStringLiteral("shared"), 77));
    int v = 0;
    ASSERT_TRUE(second.ReadInteger(QStringLiteral("shared"), v));
    EXPECT_EQ(v, 77);
}

TEST_F(RegStoreTest, DestroyingTheStoreSavesIt)
{
    ASSERT_TRUE(reg_->WriteString(QStringLiteral("kept"), QStringLiteral("yes")));
    // Both owners are released so the store is saved before it is loaded again from disk.
    reg_.reset();
    store_.reset();
    auto reloaded = ReloadedDefaultStore();
    TRegValue v;
    ASSERT_TRUE(reloaded->QueryValue(kBase, QStringLiteral("kept"), v));
    EXPECT_EQ(v.Data, Bytes({'y', 0, 'e', 0, 's', 0, 0}));
}

TEST_F(RegStoreTest, AbandonedOrKilledSaveLeavesThePreviousFile)
{
    ASSERT_TRUE(reg_->WriteInteger(QStringLiteral("n"), 1));
    // Flush writes the default file, whose bytes serve as the baseline.
    ASSERT_TRUE(reg_->Flush());
    const QByteArray previous = ReadFileBytes(TUserStore::DefaultPath());
    ASSERT_FALSE(previous.isEmpty());

    ASSERT_TRUE(reg_->WriteInteger(QStringLiteral("n"), 2));
    // A callback that returns false makes Flush fail and leaves the file as it was.
    EXPECT_FALSE(reg_->Flush([] { return false; }));
    EXPECT_EQ(ReadFileBytes(TUserStore::DefaultPath()), previous);

    // Killing the process from inside Flush must also leave the baseline bytes in place.
    EXPECT_TRUE(DiesByKill([&] {
        reg_->WriteInteger(QStringLiteral("n"), 3);
        reg_->Flush([] {
            KillSelf();
            return true;
        });
    }));
    EXPECT_EQ(ReadFileBytes(TUserStore::DefaultPath()), previous);
}

}  // namespace
