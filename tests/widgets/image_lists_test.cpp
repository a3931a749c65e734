// The image lists: every index an action or a status names resolves to a
// real 22 x 22 picture loaded from the library's compiled-in SVG files, and
// no two indexes of one list show the same picture.
#include "widgets/ImageLists.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QSvgRenderer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// An index named for an action (or a status), and the picture it must be.
struct TNamedIndex {
    // Action or status name, used only as the trace label when a check fails.
    const char* User;
    // The number the user refers to the picture by; it must equal `Picture` and lie inside the
    // list.
    int Index;
    int Picture;
};

// One image list: a loader for its icons, a loader for its resource paths, the expected count, and
// the indexes that actions or statuses use.
struct TList {
    const char* Name;
    std::function<QList<QIcon>()> Icons;
    std::function<QStringList()> Files;
    int Count;
    std::vector<TNamedIndex> Named;
};

// Built once on first call as a function-local static. The four entries, in this order, are what
// the `Range(0, 4)` instantiation and its names depend on.
const std::vector<TList>& Lists()
{
    // Several names may share one index (for example `naReculeDebut` and `naReculeTrack` both use
    // 7), and a checked/unchecked pair may share one picture. For "Main", index and picture are
    // the same enum value, so only the range and null checks bite there.
    static const std::vector<TList> lists = {
        {"Pack", PackImages, PackImageFiles, PackImage::Count,
         {
             // Navigation manager.
             {"caPlay checked", 8, PackImage::Pause},
             {"caPlay unchecked", 9, PackImage::Play},
             {"naReculeDebut", 7, PackImage::Start},
             {"naReculeTrack", 7, PackImage::Start},
             {"naReculeMinute", 0, PackImage::MinuteBack},
             {"naReculeHigh", 0, PackImage::MinuteBack},
             {"naReculeSeconde", 1, PackImage::SecondBack},
             {"naReculeMedium", 1, PackImage::SecondBack},
             {"naReculeFrame", 2, PackImage::FrameBack},
             {"naReculeLow", 2, PackImage::FrameBack},
             {"naAvanceFin", 6, PackImage::End},
             {"naAvanceTrack", 6, PackImage::End},
             {"naAvanceMinute", 5, PackImage::MinuteForward},
             {"naAvanceHigh", 5, PackImage::MinuteForward},
             {"naAvanceSeconde", 4, PackImage::SecondForward},
             {"naAvanceMedium", 4, PackImage::SecondForward},
             {"naAvanceFrame", 3, PackImage::FrameForward},
             {"naAvanceLow", 3, PackImage::FrameForward},
             // Presenter (checked / unchecked).
             {"caFullscreen checked", 11, PackImage::FullScreen},
             {"caFullscreen unchecked", 11, PackImage::FullScreen},
             {"caFlipVertical checked", 14, PackImage::FlipVerticalOff},
             {"caFlipVertical unchecked", 15, PackImage::FlipVerticalOn},
             {"caFlipHorizontal checked", 13, PackImage::FlipHorizontalOff},
             {"caFlipHorizontal unchecked", 12, PackImage::FlipHorizontalOn},
             {"caExternalPreview checked", 20, PackImage::ExternalClose},
             {"caExternalPreview unchecked", 19, PackImage::ExternalOpen},
             {"caInsertTextOn checked", 18, PackImage::OverlayOff},
             {"caInsertTextOn unchecked", 17, PackImage::OverlayOn},
             // Audio manager.
             {"caMute checked", 10, PackImage::SoundOn},
             {"caMute unchecked", 16, PackImage::Mute},
         }},
        {"AudioStatus", AudioStatusImages, AudioStatusImageFiles, AudioStatusImage::Count,
         {
             {"asNoAudio", 0, AudioStatusImage::NoAudio},
             {"asBadAudio", 1, AudioStatusImage::BadAudio},
             {"asErrorAudio", 2, AudioStatusImage::ErrorAudio},
             {"asMuted", 3, AudioStatusImage::Muted},
             {"asAudioOn", 4, AudioStatusImage::AudioOn},
         }},
        {"App", AppImages, AppImageFiles, AppImage::Count,
         {
             // Application manager.
             {"caOptions", 0, AppImage::Options},
             {"caAbout", 1, AppImage::About},
             {"caHelp", 2, AppImage::Help},
             {"caScript", 3, AppImage::Scripts},
             {"naQuit", 4, AppImage::Quit},
             // File manager.
             {"naPasteFile", 5, AppImage::Paste},
             {"waSaveFileAs", 6, AppImage::SaveAs},
             {"naParentFolder", 7, AppImage::ParentFolder},
             {"naNewFile", 8, AppImage::New},
             {"naSaveFile", 9, AppImage::Save},
             {"waOpenFile", 10, AppImage::Open},
             {"naCloseFile", 11, AppImage::Close},
             // Script page.
             {"naStartMacro", 18, AppImage::StartMacro},
             {"naStopMacro", 19, AppImage::StopMacro},
             {"naExecuteMacro", 20, AppImage::ExecuteMacro},
         }},
        {"Main", MainImages, MainImageFiles, MainImage::Count,
         {
             // The main window's actions on its toolbar.
             {"naGrab", MainImage::Grab, MainImage::Grab},
             {"naCopy", MainImage::Copy, MainImage::Copy},
             {"caIntervalloShow", MainImage::Intervallo, MainImage::Intervallo},
             {"caVideoLeft checked", MainImage::VideoRight, MainImage::VideoRight},
             {"caVideoLeft unchecked", MainImage::VideoLeft, MainImage::VideoLeft},
             {"naShowImagette", MainImage::Imagette, MainImage::Imagette},
             {"naShowSaveImages", MainImage::SaveSettings, MainImage::SaveSettings},
             {"naShowDVIncrust", MainImage::DVSettings, MainImage::DVSettings},
             {"naShowIncrust", MainImage::OverlaySettings, MainImage::OverlaySettings},
         }},
    };
    return lists;
}

// Opaque pixels of a picture, and whether it holds more than one colour.
struct TInk {
    // Count of pixels whose alpha is above 128 out of 255.
    int Opaque = 0;
    // True as soon as two pixel values differ, transparent ones included. A shape on a transparent
    // background counts as varied; only a completely uniform square does not.
    bool Varied = false;
};

// Scans every pixel once, counting the fairly opaque ones and collecting the distinct ARGB values
// in a set.
TInk InkOf(const QImage& image)
{
    TInk ink;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) > 128)
                ++ink.Opaque;
            colours.insert(p);
        }
    ink.Varied = colours.size() > 1;
    return ink;
}

class ImageList : public ::testing::TestWithParam<size_t> {
protected:
    // `at()` throws on an index outside `Lists()`, rather than reading past it.
    const TList& List() const { return Lists().at(GetParam()); }
};

} // namespace

// For every index, the icon must be non-null, render at exactly the requested square, carry enough
// ink, give a disabled-mode pixmap, and render at twice the size. The last check means it scales
// rather than being capped at a fixed bitmap.
TEST_P(ImageList, EveryIndexIsAVisible22PixelPicture)
{
    const QList<QIcon> icons = List().Icons();
    ASSERT_EQ(icons.size(), List().Count);
    for (int i = 0; i < icons.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "index " << i);
        ASSERT_FALSE(icons[i].isNull());
        const QImage image = icons[i].pixmap(ImageSize, ImageSize).toImage();
        ASSERT_EQ(image.size(), QSize(ImageSize, ImageSize));
        const TInk ink = InkOf(image);
        // At least a tenth of the square is drawn, and not in one flat colour.
        EXPECT_GE(ink.Opaque, ImageSize * ImageSize / 10);
        EXPECT_TRUE(ink.Varied);
        EXPECT_FALSE(icons[i].pixmap(ImageSize, ImageSize, QIcon::Disabled).isNull());
        EXPECT_EQ(icons[i].pixmap(2 * ImageSize, 2 * ImageSize).size(), QSize(2 * ImageSize, 2 * ImageSize));
    }
}

// Converting to ARGB32 makes `QImage` equality compare pixels only, not storage formats. Every
// pair is compared once, and a failure names both indexes.
TEST_P(ImageList, NoTwoIndexesShowTheSamePicture)
{
    const QList<QIcon> icons = List().Icons();
    QList<QImage> images;
    for (const QIcon& icon : icons)
        images.append(icon.pixmap(ImageSize, ImageSize).toImage().convertToFormat(QImage::Format_ARGB32));
    for (int i = 0; i < images.size(); ++i)
        for (int j = i + 1; j < images.size(); ++j)
            EXPECT_NE(images[i], images[j]) << "indexes " << i << " and " << j;
}

// Each named index must equal its enum picture, fall inside the list, and resolve to a non-null
// icon. This pins the enum values to the numbers the actions use.
TEST_P(ImageList, CoversEveryNamedIndex)
{
    const QList<QIcon> icons = List().Icons();
    for (const TNamedIndex& n : List().Named) {
        SCOPED_TRACE(n.User);
        EXPECT_EQ(n.Index, n.Picture);
        ASSERT_LT(n.Index, icons.size());
        EXPECT_FALSE(icons[n.Index].isNull());
    }
}

// Paths must start with ":/", meaning compiled-in Qt resources, and must exist. Each must also
// parse as SVG whose view box and default size are both `ImageSize` square.
TEST_P(ImageList, FilesAreCompiledInSvgOf22Pixels)
{
    const QStringList files = List().Files();
    ASSERT_EQ(files.size(), List().Count);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        ASSERT_TRUE(file.startsWith(QStringLiteral(":/")));
        EXPECT_TRUE(QFile::exists(file));
        QSvgRenderer renderer(file);
        ASSERT_TRUE(renderer.isValid());
        EXPECT_EQ(renderer.viewBox(), QRect(0, 0, ImageSize, ImageSize));
        EXPECT_EQ(renderer.defaultSize(), QSize(ImageSize, ImageSize));
    }
}

// `Range` is half-open, so the parameters are 0 to 3. The generator names each instance after its
// list, for example `Pack`.
INSTANTIATE_TEST_SUITE_P(Lists, ImageList, ::testing::Range<size_t>(0, 4),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(Lists().at(info.param).Name);
                         });

// Lists the folder holding the first Pack file and compares by file name only. Any file there that
// no list names fails the test, so unused pictures are caught.
TEST(ImageLists, EveryCompiledInPictureBelongsToAList)
{
    QSet<QString> used;
    for (const TList& list : Lists())
        for (const QString& file : list.Files())
            used.insert(QFileInfo(file).fileName());
    // `entryList(QDir::Files)` leaves out subfolders and the "." and ".." entries.
    const QStringList present = QDir(QFileInfo(PackImageFiles().first()).path()).entryList(QDir::Files);
    ASSERT_FALSE(present.isEmpty());
    for (const QString& name : present)
        EXPECT_TRUE(used.contains(name)) << name.toStdString();
}

TEST(ImageLists, PictureByFileName)
{
    // Takes a bare file name. The result must render pixel for pixel like `AppImage::Open`.
    const QIcon byName = ImageFromFile(QStringLiteral("open.svg"));
    ASSERT_FALSE(byName.isNull());
    EXPECT_EQ(byName.pixmap(ImageSize, ImageSize).toImage(),
              AppImages().at(AppImage::Open).pixmap(ImageSize, ImageSize).toImage());
    EXPECT_TRUE(ImageFromFile(QStringLiteral("no-such-picture.svg")).isNull());
    EXPECT_TRUE(ImageFromFile(QString()).isNull());
    // An unknown name, an empty name and a resource path in another folder all give a null icon,
    // not a fallback picture.
    EXPECT_TRUE(ImageFromFile(QStringLiteral(":/nowhere/open.svg")).isNull());
}
