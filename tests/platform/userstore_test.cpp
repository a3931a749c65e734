// Per-user store: key tree, values, persistence, atomic saves, damaged files.
#include "platform/UserStore.h"
#include "support/ConfigFolder.h"

#include <QDir>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <thread>

namespace {

class UserStoreTest : public ::testing::Test {
protected:
    ScopedConfigHome home_;
    // Member initializers run in declaration order, so home_ exists before its Path() is used
    // here. The store file then lies in a "store" subfolder of the private config home.
    QString file_ = home_.Path() + QStringLiteral("/store/registry.dat");

    // Open hands out one shared instance per file, as OneInstancePerFile shows, so Fresh may
    // return an instance that already has content.
    std::shared_ptr<TUserStore> Fresh() { return TUserStore::Open(file_); }
    // Saves, forgets the instance and loads the file again.
    std::shared_ptr<TUserStore> Reopened()
    {
        // Unload forgets the instance for this path, so the Open that follows builds a new one
        // from what is on disk.
        TUserStore::Unload(file_);
        return TUserStore::Open(file_);
    }
    // Unloading after each test keeps any instance from carrying over into the next test's folder.
    void TearDown() override { TUserStore::Unload(file_); }
};

// Builds raw bytes from small integers. For example, {1, 0, 0, 0} gives four bytes, used as DWORD
// data throughout.
QByteArray Bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b)
        out.append(char(v));
    return out;
}

TEST_F(UserStoreTest, KeyNamesIgnoreCaseAndKeepTheFirstSpelling)
{
    auto s = Fresh();
    // Keys are backslash-separated paths. Lookup ignores case and accepts a trailing backslash. A
    // CreateKey on an existing path in other casing succeeds and keeps the spelling of the first
    // CreateKey, so the listing shows "Software" under the root.
    ASSERT_TRUE(s->CreateKey(QStringLiteral("Software\\Borvelsoft\\Framelift")));
    EXPECT_TRUE(s->KeyExists(QStringLiteral("SOFTWARE\\borvelsoft\\FRAMELIFT")));
    EXPECT_TRUE(s->KeyExists(QStringLiteral("Software\\Borvelsoft\\")));
    EXPECT_TRUE(s->CreateKey(QStringLiteral("software\\BORVELSOFT\\Other")));
    QStringList top, products;
    ASSERT_TRUE(s->SubKeys(QString(), top));
    ASSERT_TRUE(s->SubKeys(QStringLiteral("SOFTWARE\\BORVELSOFT"), products));
    EXPECT_EQ(top, QStringList{QStringLiteral("Software")});
    EXPECT_EQ(products, (QStringList{QStringLiteral("Framelift"), QStringLiteral("Other")}));
    // A prefix of a key name is not a key: matching is by whole path parts.
    EXPECT_FALSE(s->KeyExists(QStringLiteral("Software\\Borvel")));
}

TEST_F(UserStoreTest, ValuesNeedTheirKeyAndAreReplacedByName)
{
    auto s = Fresh();
    const QString key = QStringLiteral("Software\\A");
    // SetValue fails while its key does not exist.
    EXPECT_FALSE(s->SetValue(key, QStringLiteral("x"), REG_DWORD, Bytes({1, 0, 0, 0})));
    ASSERT_TRUE(s->CreateKey(key));
    ASSERT_TRUE(s->SetValue(key, QStringLiteral("First"), REG_DWORD, Bytes({1, 0, 0, 0})));
    ASSERT_TRUE(s->SetValue(key, QStringLiteral("Second"), REG_SZ, Bytes({'a', 0, 0})));
    // The same name in other casing replaces the value in place. The name list keeps the value's
    // position but takes the new spelling "FIRST", and the type and data become REG_BINARY and
    // {9}.
    ASSERT_TRUE(s->SetValue(key, QStringLiteral("FIRST"), REG_BINARY, Bytes({9})));

    QStringList names;
    ASSERT_TRUE(s->ValueNames(key, names));
    EXPECT_EQ(names, (QStringList{QStringLiteral("FIRST"), QStringLiteral("Second")}));
    TRegValue v;
    ASSERT_TRUE(s->QueryValue(key, QStringLiteral("first"), v));
    EXPECT_EQ(v.Type, uint32_t(REG_BINARY));
    EXPECT_EQ(v.Data, Bytes({9}));

    EXPECT_TRUE(s->DeleteValue(key, QStringLiteral("second")));
    // Once a value is gone, deleting it again returns false.
    EXPECT_FALSE(s->DeleteValue(key, QStringLiteral("second")));
    EXPECT_FALSE(s->QueryValue(key, QStringLiteral("Second"), v));
}

TEST_F(UserStoreTest, DeleteKeyRefusesSubKeysAndDeleteTreeTakesThem)
{
    auto s = Fresh();
    ASSERT_TRUE(s->CreateKey(QStringLiteral("A\\B\\C")));
    ASSERT_TRUE(s->CreateKey(QStringLiteral("A\\D")));
    ASSERT_TRUE(s->SetValue(QStringLiteral("A\\B\\C"), QStringLiteral("v"), REG_DWORD,
                            Bytes({1, 0, 0, 0})));
    // DeleteKey refuses A\B because it still has the subkey C. An empty path, the root, is refused
    // by both DeleteKey and DeleteTree.
    EXPECT_FALSE(s->DeleteKey(QStringLiteral("A\\B")));
    EXPECT_FALSE(s->DeleteKey(QString()));
    EXPECT_FALSE(s->DeleteTree(QString()));
    EXPECT_TRUE(s->DeleteTree(QStringLiteral("a\\b")));
    EXPECT_FALSE(s->KeyExists(QStringLiteral("A\\B\\C")));
    EXPECT_TRUE(s->KeyExists(QStringLiteral("A\\D")));
    // DeleteTree on a path that is already gone returns false.
    EXPECT_FALSE(s->DeleteTree(QStringLiteral("A\\B")));
    EXPECT_TRUE(s->DeleteKey(QStringLiteral("A\\D")));
    // A can be deleted once its last subkey D is gone, leaving the root empty.
    EXPECT_TRUE(s->DeleteKey(QStringLiteral("A")));
    QStringList top;
    s->SubKeys(QString(), top);
    EXPECT_TRUE(top.isEmpty());
}

TEST_F(UserStoreTest, OneInstancePerFile)
{
    auto a = TUserStore::Open(file_);
    // The ".." form names the same file, so both opens return the same object. A change made
    // through one handle is seen through the other.
    auto b = TUserStore::Open(home_.Path() + QStringLiteral("/store/../store/registry.dat"));
    EXPECT_EQ(a.get(), b.get());
    ASSERT_TRUE(a->CreateKey(QStringLiteral("K")));
    EXPECT_TRUE(b->KeyExists(QStringLiteral("k")));
}

TEST_F(UserStoreTest, FlushAndReloadKeepExactBytesTypesAndNames)
{
    auto s = Fresh();
    const QString key = QStringLiteral("Software\\Ünïcødé\\Kéy");
    ASSERT_TRUE(s->CreateKey(key));
    ASSERT_TRUE(s->CreateKey(QStringLiteral("Empty\\Leaf")));
    // Odd length and trailing zeros show the data is kept byte for byte, with no string handling
    // even for REG_SZ.
    const QByteArray odd = Bytes({'a', 0, 'b', 0, 'c', 0, 0});  // 7 bytes
    const QByteArray zeros = QByteArray(5, '\0');
    ASSERT_TRUE(s->SetValue(key, QStringLiteral("odd"), REG_SZ, odd));
    ASSERT_TRUE(s->SetValue(key, QStringLiteral("zéros"), REG_BINARY, zeros));
    // An empty value name is allowed and kept as a name of its own.
    ASSERT_TRUE(s->SetValue(key, QString(), REG_DWORD, Bytes({0x1F, 0, 0, 0})));
    // An unknown type number and empty data are both stored as given.
    ASSERT_TRUE(s->SetValue(key, QStringLiteral("custom"), 0x12345678u, QByteArray()));
    ASSERT_TRUE(s->Flush());
    // A successful Flush clears the dirty flag.
    EXPECT_FALSE(s->Dirty());
    s.reset();

    auto r = Reopened();
    EXPECT_TRUE(r->LastLoad().Complete);
    EXPECT_TRUE(r->KeyExists(QStringLiteral("Empty\\Leaf")));
    QStringList names;
    ASSERT_TRUE(r->ValueNames(key, names));
    // Value names come back in creation order, kept across save and load.
    EXPECT_EQ(names, (QStringList{QStringLiteral("odd"), QStringLiteral("zéros"), QString(),
                                  QStringLiteral("custom")}));
    TRegValue v;
    ASSERT_TRUE(r->QueryValue(key, QStringLiteral("ODD"), v));
    EXPECT_EQ(v.Type, uint32_t(REG_SZ));
    EXPECT_EQ(v.Data, odd);
    ASSERT_TRUE(r->QueryValue(key, QStringLiteral("Zéros"), v));
    EXPECT_EQ(v.Data, zeros);
    ASSERT_TRUE(r->QueryValue(key, QString(), v));
    EXPECT_EQ(v.Type, uint32_t(REG_DWORD));
    ASSERT_TRUE(r->QueryValue(key, QStringLiteral("custom"), v));
    EXPECT_EQ(v.Type, 0x12345678u);
    EXPECT_TRUE(v.Data.isEmpty());
}

TEST_F(UserStoreTest, FileStartsWithMagicAndVersion)
{
    auto s = Fresh();
    ASSERT_TRUE(s->CreateKey(QStringLiteral("K")));
    ASSERT_TRUE(s->Flush());
    const QByteArray bytes = ReadFileBytes(file_);
    // The file starts with an 8-byte signature followed by the four bytes 1 0 0 0.
    ASSERT_GE(bytes.size(), 12);
    EXPECT_EQ(bytes.left(8), QByteArray("FLREG\r\n\x1A", 8));
    EXPECT_EQ(bytes.mid(8, 4), Bytes({1, 0, 0, 0}));
}

TEST_F(UserStoreTest, AbandonedSaveLeavesThePreviousFile)
{
    auto s = Fresh();
    ASSERT_TRUE(s->CreateKey(QStringLiteral("Old")));
    ASSERT_TRUE(s->Flush());
    const QByteArray before = ReadFileBytes(file_);

    ASSERT_TRUE(s->CreateKey(QStringLiteral("New")));
    bool reached = false;
    // Flush takes a callback; when it returns false the save is abandoned.
    EXPECT_FALSE(s->Flush([&] {
        reached = true;
        return false;
    }));
    EXPECT_TRUE(reached);
    // After the abandoned save the old file is unchanged, the store is still dirty, and no other
    // file is left in the folder.
    EXPECT_EQ(ReadFileBytes(file_), before);
    EXPECT_TRUE(s->Dirty());
    EXPECT_EQ(QDir(home_.Path() + QStringLiteral("/store")).entryList(QDir::Files),
              QStringList{QStringLiteral("registry.dat")});

    // A later plain Flush still writes the pending New key.
    ASSERT_TRUE(s->Flush());
    s.reset();
    EXPECT_TRUE(Reopened()->KeyExists(QStringLiteral("New")));
}

TEST_F(UserStoreTest, ProcessKilledDuringSaveLeavesThePreviousFile)
{
    auto s = Fresh();
    ASSERT_TRUE(s->CreateKey(QStringLiteral("Old")));
    ASSERT_TRUE(s->SetValue(QStringLiteral("Old"), QStringLiteral("v"), REG_DWORD,
                            Bytes({7, 0, 0, 0})));
    ASSERT_TRUE(s->Flush());
    const QByteArray before = ReadFileBytes(file_);

    // DiesByKill runs the body in a forked child. The child deletes Old and adds 2000 keys so the
    // save has real work, then is killed from inside the Flush callback. Its changes exist only in
    // the child; the parent checks only the file.
    EXPECT_TRUE(DiesByKill([&] {
        s->DeleteTree(QStringLiteral("Old"));
        for (int i = 0; i < 2000; ++i)
            s->CreateKey(QStringLiteral("New\\K%1").arg(i));
        s->Flush([] {
            KillSelf();
            return true;
        });
    }));
    EXPECT_EQ(ReadFileBytes(file_), before);
    s.reset();
    // The reloaded store is complete and holds the old value and no New key.
    auto r = Reopened();
    EXPECT_TRUE(r->LastLoad().Complete);
    TRegValue v;
    EXPECT_TRUE(r->QueryValue(QStringLiteral("Old"), QStringLiteral("v"), v));
    EXPECT_FALSE(r->KeyExists(QStringLiteral("New")));
}

TEST_F(UserStoreTest, ChangesAreSavedAtProcessExit)
{
    // The child creates a key and leaves through std::exit without calling Flush. Finding the key
    // afterwards shows that changes are saved at normal process exit.
    EXPECT_EXIT(
        {
            auto s = TUserStore::Open(file_);
            s->CreateKey(QStringLiteral("AtExit"));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(Fresh()->KeyExists(QStringLiteral("AtExit")));
}

// A file with three keys of one value each, and the file sizes at which each
// value record is complete.
struct SampleFile {
    QByteArray Bytes;
};

// Makes Key0 to Key2, each with a value "v" of four bytes all equal to the key's index. Serialize
// returns the file bytes without writing them.
SampleFile MakeSample(TUserStore& s)
{
    for (int i = 0; i < 3; ++i) {
        const QString key = QStringLiteral("Key%1").arg(i);
        s.CreateKey(key);
        s.SetValue(key, QStringLiteral("v"), REG_DWORD, QByteArray(4, char(i)));
    }
    return {s.Serialize()};
}

TEST_F(UserStoreTest, TruncatedFilesLoadWhatPrecedesTheCut)
{
    auto s = Fresh();
    const QByteArray full = MakeSample(*s).Bytes;
    s.reset();
    TUserStore::Unload(file_);

    int previousValues = 0;
    // Every prefix of the file, from 0 bytes to full length, is written and loaded in turn.
    for (qsizetype len = 0; len <= full.size(); ++len) {
        ASSERT_TRUE(WriteFileBytes(file_, full.left(len)));
        auto r = TUserStore::Open(file_);
        const TUserStoreLoad load = r->LastLoad();
        // The count of loaded values never falls as the cut moves later. Complete is true only at
        // full length.
        EXPECT_GE(load.Values, previousValues) << "length " << len;
        EXPECT_EQ(load.Complete, len == full.size()) << "length " << len;
        // A value is only there with every key record before it.
        for (int i = 0; i < load.Values; ++i) {
            TRegValue v;
            EXPECT_TRUE(r->QueryValue(QStringLiteral("Key%1").arg(i), QStringLiteral("v"), v));
            EXPECT_EQ(v.Data, QByteArray(4, char(i)));
        }
        previousValues = load.Values;
        TUserStore::Unload(file_);
    }
    // At full length all three values load.
    EXPECT_EQ(previousValues, 3);
}

TEST_F(UserStoreTest, DamagedRecordStopsTheLoadAndTheFileIsKeptAside)
{
    auto s = Fresh();
    const QByteArray full = MakeSample(*s).Bytes;
    s.reset();
    TUserStore::Unload(file_);

    // Flip a byte inside the name of Key2: its record fails its check.
    QByteArray damaged = full;
    // The search pattern has a zero byte after each letter, matching how key names are stored. at
    // is where the 'K' of Key2's name begins.
    const qsizetype at = damaged.indexOf(QByteArray("K\0e\0y\0" "2", 7));
    ASSERT_GT(at, 0);
    damaged[at] = 'X';
    ASSERT_TRUE(WriteFileBytes(file_, damaged));

    auto r = TUserStore::Open(file_);
    EXPECT_FALSE(r->LastLoad().Complete);
    EXPECT_TRUE(r->KeyExists(QStringLiteral("Key1")));
    // The load stops at the record that fails its check. Key1 survives, and neither Key2 nor a
    // renamed XKey2 appears.
    EXPECT_FALSE(r->KeyExists(QStringLiteral("Key2")));
    EXPECT_FALSE(r->KeyExists(QStringLiteral("XKey2")));

    ASSERT_TRUE(r->CreateKey(QStringLiteral("After")));
    ASSERT_TRUE(r->Flush());
    // On the next Flush the damaged file is kept, byte for byte, under the ".damaged" name. The
    // new save replaces it and reloads as complete.
    EXPECT_EQ(ReadFileBytes(file_ + QStringLiteral(".damaged")), damaged);
    r.reset();
    auto again = Reopened();
    EXPECT_TRUE(again->LastLoad().Complete);
    EXPECT_TRUE(again->KeyExists(QStringLiteral("After")));
}

TEST_F(UserStoreTest, FileLargerThanIsReadIsKeptAsideWhole)
{
    // A value larger than what is read: the load stops short of the end.
    {
        auto s = Fresh();
        ASSERT_TRUE(s->CreateKey(QStringLiteral("Key1")));
        ASSERT_TRUE(s->CreateKey(QStringLiteral("Key2")));
        // A value of MaxFileSize bytes makes the saved file larger than that limit.
        ASSERT_TRUE(s->SetValue(QStringLiteral("Key2"), QStringLiteral("Big"), REG_BINARY,
                                QByteArray(qsizetype(TUserStore::MaxFileSize), 'x')));
        ASSERT_TRUE(s->Flush());
    }
    TUserStore::Unload(file_);
    const QByteArray big = ReadFileBytes(file_);
    ASSERT_GT(big.size(), TUserStore::MaxFileSize);
    auto r = TUserStore::Open(file_);
    EXPECT_FALSE(r->LastLoad().Complete);
    EXPECT_TRUE(r->KeyExists(QStringLiteral("Key1")));
    ASSERT_TRUE(r->CreateKey(QStringLiteral("After")));
    ASSERT_TRUE(r->Flush());
    // The copy kept aside is the whole file, not just the part that was read.
    EXPECT_TRUE(ReadFileBytes(file_ + QStringLiteral(".damaged")) == big);
    r.reset();
    auto again = Reopened();
    EXPECT_TRUE(again->LastLoad().Complete);
    EXPECT_TRUE(again->KeyExists(QStringLiteral("After")));
}

TEST_F(UserStoreTest, GarbageFilesNeverCrash)
{
    // A fixed seed gives the same garbage on every run.
    QRandomGenerator rng(20240601);
    auto s = Fresh();
    const QByteArray sample = MakeSample(*s).Bytes;
    s.reset();
    TUserStore::Unload(file_);
    // The first 12 bytes are the signature and version.
    const QByteArray header = sample.left(12);

    for (int round = 0; round < 200; ++round) {
        QByteArray bytes(qsizetype(rng.bounded(2000)), '\0');
        for (char& c : bytes)
            c = char(rng.bounded(256));
        // Even rounds keep a valid header, so the record reader itself meets the garbage.
        if (round % 2 == 0)
            bytes = header + bytes;  // sound header, garbage records
        // Every fifth round with more than 20 bytes puts 'V' at offset 12 and 0xFF in bytes 13 to
        // 16.
        if (round % 5 == 0 && bytes.size() > 20) {
            // Lengths that claim far more than the file holds.
            bytes[12] = 'V';
            bytes[13] = bytes[14] = bytes[15] = bytes[16] = char(0xFF);
        }
        ASSERT_TRUE(WriteFileBytes(file_, bytes));
        auto r = TUserStore::Open(file_);
        // No garbage input loads as complete.
        EXPECT_FALSE(r->LastLoad().Complete);
        QStringList names;
        r->SubKeys(QString(), names);
        // Every 20th round makes a change, so the Unload that follows saves over the garbage.
        if (round % 20 == 0)  // saved over the garbage now and then
            EXPECT_TRUE(r->CreateKey(QStringLiteral("Usable")));
        TUserStore::Unload(file_);
    }
    // A store loaded from garbage is usable and saves a sound file.
    TUserStore::Open(file_)->CreateKey(QStringLiteral("Usable"));
    TUserStore::Unload(file_);
    auto r = TUserStore::Open(file_);
    EXPECT_TRUE(r->LastLoad().Complete);
    EXPECT_TRUE(r->KeyExists(QStringLiteral("Usable")));
}

TEST_F(UserStoreTest, ConcurrentWritersThroughSeveralHandles)
{
    auto a = Fresh();
    ASSERT_TRUE(a->CreateKey(QStringLiteral("T")));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // All four threads open the same path and so share one instance. Each writes 250
        // differently named values and touches 10 subkeys, flushing now and then.
        threads.emplace_back([this, t] {
            auto s = TUserStore::Open(file_);
            for (int i = 0; i < 250; ++i) {
                s->SetValue(QStringLiteral("T"), QStringLiteral("t%1_%2").arg(t).arg(i), REG_DWORD,
                            QByteArray(4, char(i)));
                s->CreateKey(QStringLiteral("T\\k%1_%2").arg(t).arg(i % 10));
                if (i % 50 == 0)
                    s->Flush();
            }
        });
    }
    for (auto& th : threads)
        th.join();
    QStringList names, keys;
    ASSERT_TRUE(a->ValueNames(QStringLiteral("T"), names));
    ASSERT_TRUE(a->SubKeys(QStringLiteral("T"), keys));
    // 4 × 250 = 1000 value names. There are 4 × 10 = 40 subkeys, because i % 10 repeats each key
    // name 25 times and CreateKey on an existing key adds no duplicate.
    EXPECT_EQ(names.size(), 1000);
    EXPECT_EQ(keys.size(), 40);
    a.reset();
    QStringList reread;
    // After unloading, the file holds all 1000 values too.
    Reopened()->ValueNames(QStringLiteral("T"), reread);
    EXPECT_EQ(reread.size(), 1000);
}

TEST(UserStorePath, FollowsXdgConfigHomeAndIgnoresRelativeValues)
{
    // The previous value is restored at the end so other tests see the environment unchanged.
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/some/where");
    // An absolute value is used as the base, with the program's folder and file name appended.
    EXPECT_EQ(TUserStore::DefaultPath(), QStringLiteral("/some/where/framelift/registry.dat"));
    // A relative value is ignored, and the path falls back to .config under the home folder, as
    // when the variable is unset.
    qputenv("XDG_CONFIG_HOME", "relative/dir");
    EXPECT_EQ(TUserStore::DefaultPath(),
              QDir::homePath() + QStringLiteral("/.config/framelift/registry.dat"));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(TUserStore::DefaultPath(),
              QDir::homePath() + QStringLiteral("/.config/framelift/registry.dat"));
    qputenv("XDG_CONFIG_HOME", previous);
}

}  // namespace
