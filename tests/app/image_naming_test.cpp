// The next image's name (root, number or timestamp, extension, folder), the
// folder default and its check, the overwrite question with its real buttons
// (also across a restart of the window), and showing an image in the file
// manager through replaced desktop calls.
#include "app_support.h"
#include "app/ImageNaming.h"
#include "app/MainActions.h"
#include "app/MainForm.h"
#include "prefs/BorvelPreferences.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

constexpr TMediaTime kSecond = kMediaTimePerSecond;
// At 25 fps, kSecond is 25 × 400 000 = 10 000 000.
constexpr TMediaTime kFrame25 = kSecond / 25;  // 400 000

// Creates or truncates the file and writes one byte; it returns true only if both the open and the
// write succeed.
bool Touch(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x", 1) == 1;
}

// ---------------------------------------------------------------------------
// Name rules

TEST(ImageNaming, FormatNumberPadsToDigitsAndKeepsLongerNumbers)
{
    // Numbers are left-padded with zeros to `digits` characters, and longer numbers are kept
    // whole. The minus sign counts toward the width, so -5 with 3 digits becomes "0-5".
    const struct {
        int number, digits;
        const char* text;
    } cases[] = {
        {7, 3, "007"}, {42, 3, "042"}, {1234, 3, "1234"}, {1, 1, "1"},
        {5, 0, "5"},   {0, 4, "0000"}, {-5, 3, "0-5"},    {-123, 3, "-123"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatNumber(c.number, c.digits), QString::fromUtf8(c.text)) << c.number << " " << c.digits;
}

// A frame's position at h:m:s plus `frames` frames of 25 fps.
TMediaTime At25(int h, int m, int s, int frames)
{
    // At25(0, 1, 23, 7) is 83 s plus 7 frames: 830 000 000 + 2 800 000 = 832 800 000. Multiplying
    // by the TMediaTime constant keeps 25-hour values from overflowing int.
    return (h * 3600 + m * 60 + s) * kSecond + frames * kFrame25;
}

TEST(ImageNaming, NextImageNameFromTheSettings)
{
    const QString videos = QStringLiteral("/home/u/clips/");
    // Each case changes only the fields it sets on top of the loop's defaults. These defaults give
    // the fixed root Framelift, number 001 and a .bmp extension.
    struct Case {
        const char* what;
        std::function<void(TImageNameInput&)> set;
        const char* root;
        const char* name;
    };
    const Case cases[] = {
        {"fixed root, number", [](TImageNameInput&) {}, "Framelift", "/data/Images/Framelift_001.bmp"},
        {"folder with its trailing slash",
         [](TImageNameInput& in) { in.DossierSave = QStringLiteral("/data/Images/"); }, "Framelift",
         "/data/Images/Framelift_001.bmp"},
        {"fixed root is taken even with a video open",
         [&](TImageNameInput& in) { in.VideoFileName = videos + "vacances.2019.avi"; }, "Framelift",
         "/data/Images/Framelift_001.bmp"},
        {"video name without its extension",
         [&](TImageNameInput& in) {
             // NomFichierImage 1 takes the video's file name and drops only the last extension, so
             // "vacances.2019.avi" gives "vacances.2019".
             in.NomFichierImage = 1;
             in.VideoFileName = videos + "vacances.2019.avi";
         },
         "vacances.2019", "/data/Images/vacances.2019_001.bmp"},
        {"any other NomFichierImage also takes the video name",
         [&](TImageNameInput& in) {
             // The value 7 behaves like 1 here.
             in.NomFichierImage = 7;
             in.VideoFileName = videos + "vacances.2019.avi";
         },
         "vacances.2019", "/data/Images/vacances.2019_001.bmp"},
        {"video name cut to 8",
         [&](TImageNameInput& in) {
             in.NomFichierImage = 1;
             // With LimiterLongueur and the default length, "vacances.2019" is cut to its first 8
             // characters.
             in.LimiterLongueur = true;
             in.VideoFileName = videos + "vacances.2019.avi";
         },
         "vacances", "/data/Images/vacances_001.bmp"},
        {"length not applied without LimiterLongueur",
         [&](TImageNameInput& in) {
             in.NomFichierImage = 1;
             // RacineLength is ignored while LimiterLongueur is off.
             in.RacineLength = 3;
             in.VideoFileName = videos + "vacances.avi";
         },
         "vacances", "/data/Images/vacances_001.bmp"},
        {"RacineLength 0 cuts everything",
         [&](TImageNameInput& in) {
             in.NomFichierImage = 1;
             in.LimiterLongueur = true;
             // A zero length leaves an empty root, so the name starts with "_001".
             in.RacineLength = 0;
             in.VideoFileName = videos + "vacances.avi";
         },
         "", "/data/Images/_001.bmp"},
        {"cut never splits a surrogate pair",
         [&](TImageNameInput& in) {
             in.NomFichierImage = 1;
             in.LimiterLongueur = true;
             in.RacineLength = 2;
             // The character between "a" and "b" takes two UTF-16 units. A cut at 2 would fall
             // between them, so the root keeps only "a".
             in.VideoFileName = videos + QString::fromUtf8("a\xF0\x9F\x8E\xA5" "b.avi");
         },
         "a", "/data/Images/a_001.bmp"},
        {"video name without extension kept whole",
         [&](TImageNameInput& in) {
             in.NomFichierImage = 1;
             // Without a dot, the whole file name is the root.
             in.VideoFileName = videos + "vacances";
         },
         "vacances", "/data/Images/vacances_001.bmp"},
        {"a dot in the folder is not an extension",
         [](TImageNameInput& in) {
             in.NomFichierImage = 1;
             // The dot in the folder "my.clips" is not taken as the start of an extension.
             in.VideoFileName = QStringLiteral("/home/u/my.clips/film");
         },
         "film", "/data/Images/film_001.bmp"},
        {"video named .avi gives an empty root",
         [&](TImageNameInput& in) {
             in.NomFichierImage = 1;
             // A name that is only ".avi" counts as all extension and gives an empty root.
             in.VideoFileName = videos + ".avi";
         },
         "", "/data/Images/_001.bmp"},
        {"no video open gives an empty root",
         [](TImageNameInput& in) { in.NomFichierImage = 1; }, "", "/data/Images/_001.bmp"},
        {"digits and number",
         [](TImageNameInput& in) {
             // 42 is padded to 5 digits: 00042.
             in.NextNum = 42;
             in.Digits = 5;
         },
         "Framelift", "/data/Images/Framelift_00042.bmp"},
        {"timestamp 0:01:23:07 at 25 fps",
         [](TImageNameInput& in) {
             // ImageAjouter 0 puts the position text in place of the number, as h.mm.ss.ff.
             in.ImageAjouter = 0;
             in.PositionText = FormatFrameTime(kFrame25, At25(0, 1, 23, 7));
         },
         "Framelift", "/data/Images/Framelift_0.01.23.07.bmp"},
        {"timestamp less than half a frame before the next second",
         [](TImageNameInput& in) {
             in.ImageAjouter = 0;
             // One tick more than half a frame before 0:01:24 rounds up to frame 0 of that second.
             in.PositionText = FormatFrameTime(kFrame25, At25(0, 1, 24, 0) - kFrame25 / 2 + 1);
         },
         "Framelift", "/data/Images/Framelift_0.01.24.00.bmp"},
        {"timestamp exactly half a frame before the next second (halves to even)",
         [](TImageNameInput& in) {
             in.ImageAjouter = 0;
             // Exactly 83 s plus 24.5 frames rounds half to even, giving frame 24 and not a carry
             // into the next second.
             in.PositionText = FormatFrameTime(kFrame25, At25(0, 1, 24, 0) - kFrame25 / 2);
         },
         "Framelift", "/data/Images/Framelift_0.01.23.24.bmp"},
        {"timestamp hours not wrapped",
         [](TImageNameInput& in) {
             in.ImageAjouter = 0;
             // 25 hours stays 25 and does not wrap to 1.
             in.PositionText = FormatFrameTime(kFrame25, At25(25, 0, 0, 1));
         },
         "Framelift", "/data/Images/Framelift_25.00.00.01.bmp"},
        {"ImageAjouter neither 0 nor 1 keeps the previous name",
         [&](TImageNameInput& in) {
             // ImageAjouter 2 reuses PreviousName as the full name, while Root is still computed
             // from the video ("autre").
             in.ImageAjouter = 2;
             in.NomFichierImage = 1;
             in.VideoFileName = videos + "autre.avi";
             in.PreviousName = QStringLiteral("/old/Framelift_009.jpg");
         },
         "autre", "/old/Framelift_009.jpg"},
        {"jpeg", [](TImageNameInput& in) { in.ImageExtension = 1; }, "Framelift", "/data/Images/Framelift_001.jpg"},
        // Bad input: "/" (and NUL) in the root would leave the folder; they become "_".
        {"slash in the fixed root",
         [](TImageNameInput& in) { in.DefaultRacine = QStringLiteral("../a/b"); }, ".._a_b",
         "/data/Images/.._a_b_001.bmp"},
        {"NUL in the fixed root",
         [](TImageNameInput& in) { in.DefaultRacine = QStringLiteral("a") + QChar(u'\0') + "b"; }, "a_b",
         "/data/Images/a_b_001.bmp"},
        {"other characters are kept",
         [](TImageNameInput& in) { in.DefaultRacine = QStringLiteral("été \\:*?<>|\""); },
         "été \\:*?<>|\"", "/data/Images/été \\:*?<>|\"_001.bmp"},
    };
    for (const Case& c : cases) {
        TImageNameInput in;
        // The folder is given without a trailing slash; the case that adds one must give the same
        // name.
        in.DossierSave = QStringLiteral("/data/Images");
        in.ImageAjouter = 1;
        c.set(in);
        const TImageName n = NextImageName(in);
        EXPECT_EQ(n.Root, QString::fromUtf8(c.root)) << c.what;
        EXPECT_EQ(n.FullName, QString::fromUtf8(c.name)) << c.what;
    }
}

TEST(ImageNaming, ExtensionSwitchChangesOnlyTheExtension)
{
    // The check runs for both a numbered name and a timestamp name.
    for (int ajouter : {0, 1}) {
        TImageNameInput in;
        in.DossierSave = QStringLiteral("/data/Images");
        in.ImageAjouter = ajouter;
        in.PositionText = FormatFrameTime(kFrame25, At25(0, 0, 3, 12));
        in.ImageExtension = 0;
        const QString bmp = NextImageName(in).FullName;
        in.ImageExtension = 1;
        const QString jpg = NextImageName(in).FullName;
        // ImageExtension 2 yields .jpg, the same as 1.
        in.ImageExtension = 2;
        const QString other = NextImageName(in).FullName;
        ASSERT_TRUE(bmp.endsWith(QStringLiteral(".bmp"))) << bmp.toStdString();
        // chopped(4) removes ".bmp", so only the extension may differ.
        EXPECT_EQ(jpg, bmp.chopped(4) + QStringLiteral(".jpg"));
        EXPECT_EQ(other, jpg);
    }
}

TEST(ImageNaming, TooLongRootIsShortenedToAFileNameTheFileSystemTakes)
{
    QTemporaryDir dir;
    // The three units take 1, 2 and 4 UTF-8 bytes. The last is also two UTF-16 units, so 300
    // copies overflow a 255-byte file name in every case.
    for (const QString& unit : {QStringLiteral("a"), QStringLiteral("é"), QString::fromUtf8("\xF0\x9F\x8E\xA5")}) {
        TImageNameInput in;
        in.DossierSave = dir.path();
        in.ImageAjouter = 1;
        in.DefaultRacine = unit.repeated(300);
        const TImageName n = NextImageName(in);
        // This strips the folder and its separator, leaving the file name alone.
        const QString fileName = n.FullName.mid(dir.path().size() + 1);
        EXPECT_LE(fileName.toUtf8().size(), 255) << unit.toStdString();
        // More than 251 bytes means the root was cut by less than the width of the widest unit,
        // not cut short further.
        EXPECT_GT(fileName.toUtf8().size(), 255 - 4) << unit.toStdString();
        EXPECT_TRUE(fileName.endsWith(QStringLiteral("_001.bmp")));
        // The cut must not leave half of a surrogate pair at the end of the root.
        EXPECT_TRUE(n.Root.isValidUtf16());
        // Creating the file proves the file system accepts the shortened name.
        EXPECT_TRUE(Touch(n.FullName)) << n.FullName.toStdString();
    }
}

TEST(ImageNaming, TimestampSuffixFromFrameDurationAndPosition)
{
    // At25(0, 1, 24, 0) - 1 is one tick before the second, which rounds to frame 00 of second 24.
    const struct {
        TMediaTime duration, position;
        const char* text;
    } cases[] = {
        {kFrame25, At25(0, 1, 23, 7), "0.01.23.07"},
        {kFrame25, At25(0, 1, 24, 0) - 1, "0.01.24.00"},
        {kFrame25, 0, "0.00.00.00"},
        // Unknown frame rate: 1 ms frames.
        {0, 83 * kSecond + 500 * kMediaTimePerMillisecond, "0.01.23.500"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimestampSuffix(c.duration, c.position), QString::fromUtf8(c.text)) << c.position;
}

TEST(ImageNaming, LabelColourTellsWhetherTheFileExists)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Framelift_001.bmp"));
    // Dark red (128, 0, 0) means no file is there, and dark green (0, 128, 0) means one exists.
    EXPECT_EQ(ImageNameColor(file), QColor(128, 0, 0));
    ASSERT_TRUE(Touch(file));
    EXPECT_EQ(ImageNameColor(file), QColor(0, 128, 0));
    EXPECT_EQ(ImageNameColor(dir.path()), QColor(128, 0, 0));  // a folder is not a file
}

// ---------------------------------------------------------------------------
// Folder

TEST(ImageFolder, DefaultIsPicturesThenDocumentsThenHome)
{
    const struct {
        const char* pictures;
        const char* documents;
        QString folder;
    } cases[] = {
        {"/p", "/d", QStringLiteral("/p")},
        {"", "/d", QStringLiteral("/d")},
        {"", "", QDir::homePath()},
    };
    for (const auto& c : cases) {
        // The lookup returns "/wrong" for any other location, so asking for one would show up in
        // the result. An empty answer moves on to the next folder.
        const QString folder = DefaultImageFolder([&](QStandardPaths::StandardLocation l) {
            return QString::fromUtf8(l == QStandardPaths::PicturesLocation ? c.pictures
                                     : l == QStandardPaths::DocumentsLocation ? c.documents
                                                                              : "/wrong");
        });
        EXPECT_EQ(folder, c.folder);
    }
}

TEST(ImageFolder, DefaultIsTheDesktopsPicturesFolder)
{
    ScopedConfigHome home;
    QTemporaryDir pictures;
    // An XDG user-dirs.dirs file in the config folder the guard provides points Pictures at the
    // temporary folder.
    ASSERT_TRUE(WriteFileBytes(home.Path() + QStringLiteral("/user-dirs.dirs"),
                               "XDG_PICTURES_DIR=\"" + pictures.path().toUtf8() + "\"\n"));
    EXPECT_EQ(DefaultImageFolder(), pictures.path());
    // The main action list must give the same folder as DefaultImageFolder.
    EXPECT_EQ(TMainActionList::DefaultPicturesFolder(), pictures.path());
}

TEST(ImageFolder, ProblemsAreReported)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.bmp"));
    ASSERT_TRUE(Touch(file));
    const QString missing = dir.filePath(QStringLiteral("absent"));
    // An empty string means the folder is usable, with or without a trailing slash.
    EXPECT_EQ(FolderProblem(dir.path()), QString());
    EXPECT_EQ(FolderProblem(dir.path() + u'/'), QString());
    EXPECT_EQ(FolderProblem(QString()), QStringLiteral("Aucun dossier n'est choisi pour enregistrer les images."));
    EXPECT_EQ(FolderProblem(missing), QStringLiteral("Le dossier \"%1\" n'existe pas.").arg(missing));
    EXPECT_EQ(FolderProblem(file), QStringLiteral("\"%1\" n'est pas un dossier.").arg(file));
}

TEST(ImageFolder, ReadOnlyFolderIsReported)
{
    QTemporaryDir dir;
    const QString locked = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(locked));
    // Owner read and execute without write makes file creation inside the folder fail.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    // Some users, such as root, write regardless of these bits, so the check could not fail for
    // them.
    if (Touch(locked + QStringLiteral("/probe")))
        GTEST_SKIP() << "this user writes into read-only folders";
    EXPECT_EQ(FolderProblem(locked), QStringLiteral("Le dossier \"%1\" n'est pas accessible en écriture.").arg(locked));
    // Write permission is restored so QTemporaryDir can delete the folder.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// ---------------------------------------------------------------------------
// Overwrite question

struct AnswerCase {
    // writes is the expected MayWrite and dialog result, confirmAfter is baConfirmerImage's value
    // afterwards, and aborts tells whether AbortRequested fires.
    TOverwriteDialog::TAnswer answer;
    const char* what;
    bool writes;
    bool confirmAfter;
    bool aborts;
};
// Only "Oui a Tous" turns confirmation off, and only "Annuler" requests an abort.
const AnswerCase kAnswers[] = {
    {TOverwriteDialog::aOui, "Oui", true, true, false},
    {TOverwriteDialog::aNon, "Non", false, true, false},
    {TOverwriteDialog::aAnnuler, "Annuler", false, true, true},
    {TOverwriteDialog::aOuiATous, "Oui a Tous", true, false, false},
};

TEST(OverwriteDialog, FourButtonsInOrderWithTheirTexts)
{
    // The <b> tags must stay literal in both texts.
    const QString name = QStringLiteral("/data/Images/<b>Framelift</b>_001.bmp");
    TOverwriteDialog d(name, nullptr);
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Avertissement"));
    // QuestionText joins its lines with "\r\n", while the text the dialog shows uses "\n".
    EXPECT_EQ(TOverwriteDialog::QuestionText(name),
              QStringLiteral("Le fichier /data/Images/<b>Framelift</b>_001.bmp existe déjà. Voulez-vous le "
                             "remplacer?\r\n\r\nCliquez sur \"Oui à Tous\" pour ne plus être interrogé."));
    EXPECT_EQ(d.Text(), QStringLiteral("Le fichier /data/Images/<b>Framelift</b>_001.bmp existe déjà. Voulez-vous "
                                       "le remplacer?\n\nCliquez sur \"Oui à Tous\" pour ne plus être interrogé."));
    const char* texts[] = {"&Oui", "&Non", "Annuler", "Oui à &Tous"};
    int lastX = -1;
    for (int i = 0; i < 4; ++i) {
        // Casting 0 to 3 relies on TAnswer being ordered Oui, Non, Annuler, OuiATous, and the x
        // positions must rise in that order from left to right.
        QPushButton* b = d.Button(TOverwriteDialog::TAnswer(i));
        EXPECT_EQ(b->text(), QString::fromUtf8(texts[i]));
        EXPECT_TRUE(b->isVisible());
        EXPECT_GT(b->x(), lastX) << texts[i];
        lastX = b->x();
    }
}

TEST(OverwriteDialog, EachButtonAnswers)
{
    // Each answer gets a fresh list with confirmation on, so one case cannot affect the next.
    for (const AnswerCase& c : kAnswers) {
        TMainActionList list;
        list.baConfirmerImage->SetValue(true);
        TOverwriteDialog d(QStringLiteral("/x/Framelift_001.bmp"), list.baConfirmerImage);
        int aborts = 0;
        QObject::connect(&d, &TOverwriteDialog::AbortRequested, [&] { ++aborts; });
        d.show();
        ASSERT_TRUE(d.isVisible());
        d.Button(c.answer)->click();
        EXPECT_FALSE(d.isVisible()) << c.what;
        EXPECT_EQ(d.Answer(), c.answer) << c.what;
        EXPECT_EQ(d.MayWrite(), c.writes) << c.what;
        EXPECT_EQ(d.result(), c.writes ? QDialog::Accepted : QDialog::Rejected) << c.what;
        EXPECT_EQ(list.baConfirmerImage->Value(), c.confirmAfter) << c.what;
        EXPECT_EQ(aborts, c.aborts ? 1 : 0) << c.what;
    }
}

TEST(OverwriteDialog, ClosingAnswersNon)
{
    TMainActionList list;
    list.baConfirmerImage->SetValue(true);
    TOverwriteDialog d(QStringLiteral("/x/Framelift_001.bmp"), list.baConfirmerImage);
    int aborts = 0;
    QObject::connect(&d, &TOverwriteDialog::AbortRequested, [&] { ++aborts; });
    d.show();
    // Closing without a button counts as Non: nothing is written, confirmation stays on, and no
    // abort is requested.
    d.close();
    EXPECT_EQ(d.Answer(), TOverwriteDialog::aNon);
    EXPECT_FALSE(d.MayWrite());
    EXPECT_TRUE(list.baConfirmerImage->Value());
    EXPECT_EQ(aborts, 0);
}

// Clicks `answer` in the overwrite question once it is the modal window;
// records whether a question came.
class Answerer {
public:
    explicit Answerer(TOverwriteDialog::TAnswer answer)
    {
        // A 0 ms timer fires on every pass of the event loop, including the loop of a modal
        // dialog. Each time an overwrite dialog is the active modal window, it is counted and
        // answered.
        QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
            if (auto* d = qobject_cast<TOverwriteDialog*>(QApplication::activeModalWidget())) {
                ++asked_;
                d->Button(answer)->click();
            }
        });
        timer_.start(0);
    }
    int Asked() const { return asked_; }

private:
    QTimer timer_;
    int asked_ = 0;
};

TEST(OverwriteDialog, ConfirmOverwriteAsksOnlyForAnExistingFileWhileConfirming)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("Framelift_001.bmp"));
    ASSERT_TRUE(Touch(existing));
    const QString absent = dir.filePath(QStringLiteral("Framelift_002.bmp"));

    for (const AnswerCase& c : kAnswers) {
        TMainActionList list;
        list.baConfirmerImage->SetValue(true);
        int aborts = 0;
        Answerer answerer(c.answer);
        // The return value is whether the file may be written, so it must match the expected
        // writes.
        EXPECT_EQ(ConfirmOverwrite(existing, list.baConfirmerImage, [&] { ++aborts; }), c.writes) << c.what;
        EXPECT_EQ(answerer.Asked(), 1) << c.what;
        EXPECT_EQ(aborts, c.aborts ? 1 : 0) << c.what;
        EXPECT_EQ(list.baConfirmerImage->Value(), c.confirmAfter) << c.what;
    }

    // No question for a missing file, for a folder, nor when not confirming.
    TMainActionList list;
    // If any question came, this Answerer would count it. Asked() being 0 after the calls shows
    // none was asked.
    Answerer answerer(TOverwriteDialog::aNon);
    list.baConfirmerImage->SetValue(true);
    // An empty abort callback is passed where no abort is expected.
    EXPECT_TRUE(ConfirmOverwrite(absent, list.baConfirmerImage, {}));
    EXPECT_TRUE(ConfirmOverwrite(dir.path(), list.baConfirmerImage, {}));
    list.baConfirmerImage->SetValue(false);
    EXPECT_TRUE(ConfirmOverwrite(existing, list.baConfirmerImage, {}));
    // Pending events are run so the timer gets a chance to fire before the count is checked.
    RunPostedEvents(0);
    EXPECT_EQ(answerer.Asked(), 0);
}

// "Oui à Tous" in one run of the window, then a restart from the same ini file.
TEST(OverwriteDialog, OuiATousLastsAcrossARestartUntilConfirmingAgain)
{
    ScopedConfigHome home;
    QTemporaryDir exeDir;
    QTemporaryDir images;
    const QString existing = images.filePath(QStringLiteral("Framelift_001.bmp"));
    ASSERT_TRUE(Touch(existing));

    // Each run builds a new window with settings kept in Framelift.ini in exeDir. AskMode answers
    // portable, the command line holds only the program name, and the test waits up to 5 s for it
    // to be processed.
    auto run = [&](const std::function<void(TMainForm&)>& during) {
        auto form = std::make_unique<TMainForm>();
        form->gp->SetExeFolder(exeDir.path());
        form->gp->AskMode = [](const QString&) { return std::optional<TSavePreferences>(spPortable); };
        form->am->SwitchParser()->SetArguments({QStringLiteral("framelift")});
        form->show();
        EXPECT_TRUE(WaitUntil([&] { return form->am->SwitchParser()->CommandLineProcessed(); }, 5000));
        during(*form);
        EXPECT_TRUE(form->close());
    };

    run([&](TMainForm& f) {
        ASSERT_TRUE(f.gpal->baConfirmerImage->Value());
        {
            // The braces destroy this Answerer, and its timer with it, before the next one is
            // created.
            Answerer all(TOverwriteDialog::aOuiATous);
            EXPECT_TRUE(ConfirmOverwrite(existing, f.gpal->baConfirmerImage, {}, &f));
            EXPECT_EQ(all.Asked(), 1);
        }
        EXPECT_FALSE(f.gpal->baConfirmerImage->Value());
        Answerer none(TOverwriteDialog::aNon);
        EXPECT_TRUE(ConfirmOverwrite(existing, f.gpal->baConfirmerImage, {}, &f));
        RunPostedEvents(0);
        EXPECT_EQ(none.Asked(), 0);
    });
    // The setting saved by the first run is read back from the ini file.
    EXPECT_EQ(IniFile::Read(exeDir.filePath(QStringLiteral("Framelift.ini"))).Value(QStringLiteral("MainForm"),
                                                                                  QStringLiteral("ConfirmerImage")),
              QStringLiteral("False"));

    run([&](TMainForm& f) {
        // The second run starts with confirmation off, as the ini file says.
        EXPECT_FALSE(f.gpal->baConfirmerImage->Value());
        {
            Answerer none(TOverwriteDialog::aNon);
            EXPECT_TRUE(ConfirmOverwrite(existing, f.gpal->baConfirmerImage, {}, &f));
            RunPostedEvents(0);
            EXPECT_EQ(none.Asked(), 0);
        }
        // Confirming again brings the question back.
        f.gpal->baConfirmerImage->SetValue(true);
        Answerer non(TOverwriteDialog::aNon);
        // With confirmation back on, the question appears once, and answering Non refuses the
        // write.
        EXPECT_FALSE(ConfirmOverwrite(existing, f.gpal->baConfirmerImage, {}, &f));
        EXPECT_EQ(non.Asked(), 1);
    });
}

// ---------------------------------------------------------------------------
// File manager

TEST(RevealImage, ShowItemsThenTheFolder)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("été 1_001.bmp"));
    ASSERT_TRUE(Touch(file));
    // The folder URL uses the default string form, while the file URI is fully percent-encoded: é
    // becomes %C3%A9 and the space becomes %20.
    const QString folderUrl = QUrl::fromLocalFile(dir.path()).toString();
    const QString fileUri = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    ASSERT_TRUE(fileUri.startsWith(QStringLiteral("file:///")));
    ASSERT_TRUE(fileUri.contains(QStringLiteral("%C3%A9t%C3%A9%201_001.bmp")));

    const struct {
        const char* what;
        QString name;
        bool showItemsAnswers;
        bool openAnswers;
        TShowFileResult result;
        QStringList shown;
        QStringList opened;
    } cases[] = {
        {"file shown", file, true, true, TShowFileResult::Shown, {fileUri}, {}},
        {"no file manager", file, false, true, TShowFileResult::FolderOpened, {fileUri}, {folderUrl}},
        {"nothing answers", file, false, false, TShowFileResult::Failed, {fileUri}, {folderUrl}},
        {"file not there yet", dir.filePath(QStringLiteral("Framelift_009.bmp")), true, true,
         TShowFileResult::FolderOpened, {}, {folderUrl}},
        {"folder gone", dir.filePath(QStringLiteral("gone/Framelift_001.bmp")), true, true, TShowFileResult::Failed,
         {}, {}},
        {"no name", QString(), true, true, TShowFileResult::Failed, {}, {}},
    };
    for (const auto& c : cases) {
        QStringList shown, opened;
        TShowFileCalls calls;
        // Each replaced call records what it was given and returns the answer this case sets.
        calls.ShowItems = [&](const QString& uri) {
            shown.append(uri);
            return c.showItemsAnswers;
        };
        calls.OpenFolder = [&](const QUrl& url) {
            opened.append(url.toString());
            return c.openAnswers;
        };
        EXPECT_EQ(ShowFileInFolder(c.name, calls), c.result) << c.what;
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(opened, c.opened) << c.what;
    }
}

TEST(RevealImage, ImageParentFolderShowsTheFileItIsSetTo)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Framelift_001.bmp"));
    ASSERT_TRUE(Touch(file));
    QStringList shown, opened;
    TShowFileCalls calls;
    calls.ShowItems = [&](const QString& uri) {
        shown.append(uri);
        return true;
    };
    calls.OpenFolder = [&](const QUrl& url) {
        opened.append(url.toString());
        return true;
    };
    TMainActionList list;
    // After binding, setting the action's value shows that file in the file manager.
    BindImageParentFolder(list.waImageParentFolder, calls);
    list.waImageParentFolder->SetValue(file);
    list.waImageParentFolder->SetValue(file);  // every click shows it again
    const QString uri = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    EXPECT_EQ(shown, QStringList({uri, uri}));
    // ShowItems answered true, so the folder was never opened.
    EXPECT_EQ(opened, QStringList());
}

}  // namespace
