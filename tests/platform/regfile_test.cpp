// ".reg" import, "reg delete" and "reg import" in process, text decoding.
#include "platform/RegFile.h"
#include "support/ConfigFolder.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Each int is cut to one char, so 0xFF stays a single byte.
QByteArray Bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b)
        out.append(char(v));
    return out;
}

// home_ is declared before store_, so the scoped folder exists before TUserStore::Default() runs.
class RegFileTest : public ::testing::Test {
protected:
    ScopedConfigHome home_;
    std::shared_ptr<TUserStore> store_ = TUserStore::Default();

    // A failed write fails the test, but the path is still returned.
    QString WriteReg(const QString& name, const QByteArray& bytes)
    {
        const QString path = home_.Path() + QLatin1Char('/') + name;
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }
    // A missing value fails the test, yet a default TRegValue is returned so the caller can go on.
    TRegValue Value(const QString& key, const QString& name)
    {
        TRegValue v;
        EXPECT_TRUE(store_->QueryValue(key, name, v)) << key.toStdString() << " / "
                                                       << name.toStdString();
        return v;
    }
};

// Covers escaped backslashes and quotes, dword, the default value "@", hex continued onto a second
// line by a trailing backslash, hex(7), empty hex, the short root HKCU, a key removed with
// "[-...]" and a value removed with "=-". The later sections undo Old and Count.
const char* const kSample =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; settings of the pack\r\n"
    "[HKEY_CURRENT_USER\\Software\\DIZ]\r\n"
    "\"Path\"=\"C:\\\\Program Files\\\\DIZ\\\\\"\r\n"
    "\"Quote\"=\"say \\\"hi\\\"\"\r\n"
    "\"Count\"=dword:0000001f\r\n"
    "@=\"default\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\DIZ\\Formats]\r\n"
    "\"Blob\"=hex:01,02,\\\r\n"
    "  03,ff\r\n"
    "\"Multi\"=hex(7):41,00,00,00,00,00\r\n"
    "\"Empty\"=hex:\r\n"
    "\r\n"
    "[HKCU\\Software\\DIZ\\Old]\r\n"
    "\"Gone\"=dword:00000001\r\n"
    "\r\n"
    "[-HKEY_CURRENT_USER\\Software\\DIZ\\Old]\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\DIZ]\r\n"
    "\"Count\"=-\r\n";

TEST_F(RegFileTest, ImportsEveryValueForm)
{
    // UTF-16LE with a BOM, as regedit writes it.
    const QString path = WriteReg(QStringLiteral("sample.reg"),
                                  Utf16LeWithBom(QString::fromUtf8(kSample)));
    const TRegImportResult r = RegImportFile(*store_, path);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_TRUE(r.SkippedLines.isEmpty());
    EXPECT_EQ(r.KeysDeleted, 1);
    EXPECT_EQ(r.ValuesDeleted, 1);

    const QString diz = QStringLiteral("Software\\DIZ");
    TRegValue v = Value(diz, QStringLiteral("Path"));
    EXPECT_EQ(v.Type, uint32_t(REG_SZ));
    // "\\\\" in the file unescapes to one backslash. REG_SZ is stored as UTF-16LE, each character
    // followed by a zero byte, then a two-byte terminator.
    const QString text = QStringLiteral("C:\\Program Files\\DIZ\\");
    QByteArray expected;
    for (QChar c : text)
        expected.append(char(c.unicode())).append('\0');
    expected.append('\0').append('\0');
    EXPECT_EQ(v.Data, expected);
    // "say "hi"" has 8 characters: 16 bytes plus a 2-byte terminator makes 18.
    EXPECT_EQ(Value(diz, QStringLiteral("Quote")).Data.size(), 2 * 8 + 2);  // say "hi"
    // The "@" value is stored under an empty name, and its first UTF-16 unit is 'd'.
    EXPECT_EQ(Value(diz, QString()).Data.left(2), QByteArray("d\0", 2));
    TRegValue missing;
    // Count was set to 0x1f, then removed by the later "=-" line.
    EXPECT_FALSE(store_->QueryValue(diz, QStringLiteral("Count"), missing));

    const QString formats = QStringLiteral("Software\\DIZ\\Formats");
    v = Value(formats, QStringLiteral("Blob"));
    EXPECT_EQ(v.Type, uint32_t(REG_BINARY));
    // The continued line is joined onto the first, giving 01 02 03 ff.
    EXPECT_EQ(v.Data, Bytes({1, 2, 3, 0xFF}));
    v = Value(formats, QStringLiteral("Multi"));
    EXPECT_EQ(v.Type, uint32_t(REG_MULTI_SZ));
    EXPECT_EQ(v.Data, Bytes({0x41, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(Value(formats, QStringLiteral("Empty")).Data.isEmpty());
    // Old was created with a value, then deleted by the "[-...]" section.
    EXPECT_FALSE(store_->KeyExists(QStringLiteral("Software\\DIZ\\Old")));

    // The import is on disk.
    store_.reset();
    // Dropping our reference and unloading the cached store makes Default() read the file again,
    // so finding Blob proves the import was written to disk.
    TUserStore::Unload(TUserStore::DefaultPath());
    store_ = TUserStore::Default();
    EXPECT_EQ(Value(formats, QStringLiteral("Blob")).Data, Bytes({1, 2, 3, 0xFF}));
}

TEST_F(RegFileTest, DwordKeepsItsLittleEndianLayout)
{
    const QString path = WriteReg(
        QStringLiteral("d.reg"),
        "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\K]\r\n\"d\"=dword:12345678\r\n");
    ASSERT_TRUE(RegImportFile(*store_, path).Ok);
    const TRegValue v = Value(QStringLiteral("K"), QStringLiteral("d"));
    EXPECT_EQ(v.Type, uint32_t(REG_DWORD));
    // 0x12345678 is stored low byte first: 78 56 34 12.
    EXPECT_EQ(v.Data, Bytes({0x78, 0x56, 0x34, 0x12}));
}

TEST_F(RegFileTest, EightBitAndUtf8FilesImport)
{
    // Byte E9 on its own is not valid UTF-8, so this file decodes as Latin-1. The UTF-8 file
    // spells é as C3 A9. Both must yield the same 10-byte "café" plus its terminator.
    const QString latin1 = WriteReg(
        QStringLiteral("latin1.reg"),
        QByteArray("REGEDIT4\n[HKEY_CURRENT_USER\\L]\n\"n\"=\"caf\xE9\"\n"));
    const QString utf8 = WriteReg(
        QStringLiteral("utf8.reg"),
        QByteArray("Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\U]\n\"n\"=\"caf\xC3\xA9\"\n"));
    ASSERT_TRUE(RegImportFile(*store_, latin1).Ok);
    ASSERT_TRUE(RegImportFile(*store_, utf8).Ok);
    const QByteArray cafe = Bytes({'c', 0, 'a', 0, 'f', 0, 0xE9, 0, 0, 0});
    EXPECT_EQ(Value(QStringLiteral("L"), QStringLiteral("n")).Data, cafe);
    EXPECT_EQ(Value(QStringLiteral("U"), QStringLiteral("n")).Data, cafe);
}

TEST_F(RegFileTest, MalformedLinesAreSkippedAndTheRestImports)
{
    const char* text =
        "Windows Registry Editor Version 5.00\n"        // 1
        "\"orphan\"=dword:00000001\n"                    // 2 before any key
        "[HKEY_CURRENT_USER\\Good]\n"                    // 3
        "\"a\"=dword:xyz\n"                              // 4
        "\"b\"=hex:1,zz\n"                               // 5
        "\"c\"=\"unterminated\n"                         // 6
        "just garbage\n"                                 // 7
        "\"d\"=dword:123456789\n"                        // 8 too many digits
        "\"ok\"=dword:00000002\n"                        // 9
        "[HKEY_LOCAL_MACHINE\\Software\\X]\n"            // 10 other root
        "\"m\"=dword:00000003\n"                         // 11
        "[HKEY_CURRENT_USER\\Good\n"                     // 12 no closing bracket
        "[HKEY_CURRENT_USER\\Good]\n"                    // 13
        "\"after\"=\"yes\"\n";                           // 14
    const QString path = WriteReg(QStringLiteral("bad.reg"), QByteArray(text));
    const TRegImportResult r = RegImportFile(*store_, path);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.SkippedLines, (QList<int>{2, 4, 5, 6, 7, 8, 10, 11, 12}));
    EXPECT_EQ(r.ValuesSet, 2);
    Value(QStringLiteral("Good"), QStringLiteral("ok"));
    Value(QStringLiteral("Good"), QStringLiteral("after"));
    QStringList names;
    store_->ValueNames(QStringLiteral("Good"), names);
    // Names come back in the order they were set.
    EXPECT_EQ(names, (QStringList{QStringLiteral("ok"), QStringLiteral("after")}));
    QStringList top;
    store_->SubKeys(QString(), top);
    // Neither the refused root nor the malformed key line created a key.
    EXPECT_EQ(top, QStringList{QStringLiteral("Good")});
}

TEST_F(RegFileTest, FilesWithoutTheHeaderAreRefused)
{
    // Made first so the test can check that refused and garbage imports leave existing keys alone.
    ASSERT_TRUE(store_->CreateKey(QStringLiteral("Before")));
    const QString noHeader = WriteReg(QStringLiteral("n.reg"),
                                      QByteArray("[HKEY_CURRENT_USER\\X]\n\"a\"=\"b\"\n"));
    TRegImportResult r = RegImportFile(*store_, noHeader);
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(r.Error.isEmpty());
    // Without the header nothing is applied, not even the valid lines.
    EXPECT_FALSE(store_->KeyExists(QStringLiteral("X")));

    r = RegImportFile(*store_, home_.Path() + QStringLiteral("/missing.reg"));
    EXPECT_FALSE(r.Ok);

    // Seed 77 makes the garbage repeat on every run. Odd rounds get a valid header and key, so the
    // parser runs over a garbage body. Results are ignored: only the survival of Before is
    // checked.
    QRandomGenerator rng(77);
    for (int round = 0; round < 50; ++round) {
        QByteArray bytes(qsizetype(rng.bounded(4000)), '\0');
        for (char& c : bytes)
            c = char(rng.bounded(256));
        if (round % 2)
            bytes.prepend("Windows Registry Editor Version 5.00\r\n[HKCU\\G]\r\n");
        RegImportFile(*store_, WriteReg(QStringLiteral("g.reg"), bytes));
    }
    EXPECT_TRUE(store_->KeyExists(QStringLiteral("Before")));
}

TEST_F(RegFileTest, DeleteCommandRemovesTheWholeSubtree)
{
    ASSERT_TRUE(store_->CreateKey(QStringLiteral("Software\\DIZ\\A\\B")));
    ASSERT_TRUE(store_->CreateKey(QStringLiteral("Software\\Keep")));
    EXPECT_TRUE(RunRegCommand(QStringLiteral("delete HKCU\\Software\\DIZ /F")));
    EXPECT_FALSE(store_->KeyExists(QStringLiteral("Software\\DIZ")));
    EXPECT_TRUE(store_->KeyExists(QStringLiteral("Software\\Keep")));
    // Not dirty, so the delete reached the disk and not just the memory copy.
    EXPECT_FALSE(store_->Dirty());  // carried out on disk
    // Deleting a key that is already gone fails, as do the HKLM root, the whole HKCU root, an
    // unknown verb and an empty command. Keep survives all of them.
    EXPECT_FALSE(RunRegCommand(QStringLiteral("delete HKCU\\Software\\DIZ /F")));
    EXPECT_FALSE(RunRegCommand(QStringLiteral("delete HKLM\\Software\\Keep /F")));
    EXPECT_FALSE(RunRegCommand(QStringLiteral("delete HKCU /F")));
    EXPECT_FALSE(RunRegCommand(QStringLiteral("frobnicate HKCU\\Software\\Keep")));
    EXPECT_FALSE(RunRegCommand(QString()));
    EXPECT_TRUE(store_->KeyExists(QStringLiteral("Software\\Keep")));

    ASSERT_TRUE(store_->SetValue(QStringLiteral("Software\\Keep"), QStringLiteral("a b"), REG_DWORD,
                                 QByteArray(4, '\0')));
    // The long root name, a quoted value name with a blank and lowercase /f are all accepted. Only
    // the value goes; the key stays.
    EXPECT_TRUE(RunRegCommand(QStringLiteral("delete HKEY_CURRENT_USER\\Software\\Keep /v \"a b\" /f")));
    TRegValue v;
    EXPECT_FALSE(store_->QueryValue(QStringLiteral("Software\\Keep"), QStringLiteral("a b"), v));
    EXPECT_TRUE(store_->KeyExists(QStringLiteral("Software\\Keep")));
}

TEST_F(RegFileTest, ImportCommandTakesAQuotedPathWithBlanks)
{
    const QString path = WriteReg(
        QStringLiteral("with blank.reg"),
        Utf16LeWithBom(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                      "[HKEY_CURRENT_USER\\Software\\BVF]\r\n\"x\"=dword:00000005\r\n")));
    // Quoted because the path contains a blank.
    EXPECT_TRUE(RunRegCommand(QStringLiteral("import \"%1\"").arg(path)));
    EXPECT_EQ(Value(QStringLiteral("Software\\BVF"), QStringLiteral("x")).Data, Bytes({5, 0, 0, 0}));
    // A file that does not exist makes the command fail.
    EXPECT_FALSE(RunRegCommand(QStringLiteral("import \"%1\"").arg(path + QStringLiteral(".none"))));
}

struct DecodeCase {
    const char* Label;
    QByteArray Bytes;
};

TEST(DecodeTextBytes, RecognisesTheUsualEncodings)
{
    // é and Ü both exist in Latin-1, so the latin-1 case can decode back to the same text. BOM
    // cases are identified by their BOM; bytes without one are tried as UTF-8 first.
    const QString text = QStringLiteral("é=1\r\n[Ü]");
    QStringEncoder u16be(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
    QStringEncoder u32le(QStringConverter::Utf32LE, QStringConverter::Flag::WriteBom);
    QStringEncoder u8bom(QStringConverter::Utf8, QStringConverter::Flag::WriteBom);
    const DecodeCase cases[] = {
        {"utf-16le bom", Utf16LeWithBom(text)},
        {"utf-16be bom", u16be.encode(text)},
        {"utf-32le bom", u32le.encode(text)},
        {"utf-8 bom", u8bom.encode(text)},
        {"utf-8", text.toUtf8()},
        {"latin-1", text.toLatin1()},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(DecodeTextBytes(c.Bytes), text) << c.Label;
}

TEST(SplitTextLines, AcceptsEveryLineEnd)
{
    // "\r\n", "\n" and a lone "\r" each end a line.
    EXPECT_EQ(SplitTextLines(QStringLiteral("a\r\nb\nc\rd")),
              (QStringList{"a", "b", "c", "d"}));
    // A final line end adds no empty last line, but the empty line between two ends is kept.
    EXPECT_EQ(SplitTextLines(QStringLiteral("a\r\n\r\n")), (QStringList{"a", ""}));
    // Empty text gives no lines at all, not one empty line.
    EXPECT_TRUE(SplitTextLines(QString()).isEmpty());
}

}  // namespace
