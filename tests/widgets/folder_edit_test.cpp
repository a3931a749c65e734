// The folder edit box on real widgets (offscreen platform): its layout, and
// the folder rules around the picker, with a scripted picker standing in for
// the person and real folders made for each test.
#include "widgets/WideDirectoryEdit.h"

#include "support/qt_print.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// A picker that answers from a script and records what it was asked.
struct TScriptedPicker {
    // When left empty, `value_or` makes the picker return an empty string. The rules cases treat
    // that as a cancel: `OnAbortDialog` fires instead of `OnAfterDialog`.
    std::optional<QString> Answer; // none: the user cancels
    // Every request is kept in call order, so a test can check both how many times `Browse`
    // reached the picker and what each call passed.
    std::vector<TFolderPickerRequest> Requests;

    // The returned callable captures `this`, so it may be called only while this `TScriptedPicker`
    // object is alive.
    TFolderPicker Picker()
    {
        // The parent widget argument is ignored. Each call records the request before answering,
        // so a cancelled browse is still counted.
        return [this](QWidget*, const TFolderPickerRequest& r) {
            Requests.push_back(r);
            return Answer.value_or(QString());
        };
    }
};

// Folders reported by each event, in the order raised. Tests compare whole vectors, so an extra,
// missing or doubled event fails as surely as a wrong folder.
struct TEvents {
    std::vector<QString> After;
    std::vector<QString> Abort;
};

// Both handlers capture the edit and the event log by reference, so both must outlive every
// `Browse` that follows. Each handler also checks that the sender is the edit itself and not some
// inner child widget.
void Watch(TWideDirectoryEdit& edit, TEvents& events)
{
    edit.OnAfterDialog = [&edit, &events](QObject* sender, const QString& folder) {
        EXPECT_EQ(sender, &edit);
        events.After.push_back(folder);
    };
    edit.OnAbortDialog = [&edit, &events](QObject* sender, const QString& folder) {
        EXPECT_EQ(sender, &edit);
        events.Abort.push_back(folder);
    };
}

// "$T" in a case stands for the test's own folder, which holds "Images" and
// "Été 2023 ✓" but no "gone".
struct TPickCase {
    // Printed in failure messages through `PrintTo`, and used by the name generator as the test's
    // own name. It must therefore be unique and made only of letters, digits and underscores.
    const char* Name;
    const char* Folder;      // before
    // Passed to `SetRoot` and expected back unchanged in the request the picker receives.
    const char* Root;
    // `std::nullopt` leaves the scripted answer unset, so the picker cancels.
    std::optional<const char*> Answer;
    const char* Selection;   // what the picker is asked to preselect
    const char* Expected;    // Folder and text after
    bool After;              // OnAfterDialog raised (else OnAbortDialog)
};

// Lets googletest print a case by its name instead of dumping the raw bytes of the struct.
void PrintTo(const TPickCase& c, std::ostream* os) { *os << c.Name; }

class FolderPick : public ::testing::TestWithParam<TPickCase> {
protected:
    // Creates the two subfolders that the "$T" convention promises. "gone" is never created, so
    // cases naming it start from a folder that does not exist. The second name mixes accents, a
    // space and a symbol.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("Images")));
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("Été 2023 ✓")));
    }
    // Replaces every "$T" with the temporary folder. For example, "$T/Images" with a folder
    // "/tmp/a" becomes "/tmp/a/Images". The text is read as UTF-8 so the accented name survives.
    QString Expand(const char* text) const
    {
        return QString::fromUtf8(text).replace(QStringLiteral("$T"), dir_.path());
    }

    // A `QTemporaryDir` removes itself and its contents when the fixture is destroyed, so cases
    // never see each other's folders.
    QTemporaryDir dir_;
};

} // namespace

// One `Browse` per case, after setting folder and root. The test then checks the request the
// picker saw, the stored folder and the displayed text (which must match), and that exactly one of
// the two events fired with that folder.
TEST_P(FolderPick, Rules)
{
    const TPickCase& c = GetParam();
    TWideDirectoryEdit edit;
    TScriptedPicker picker;
    if (c.Answer)
        picker.Answer = Expand(*c.Answer);
    edit.FolderPicker = picker.Picker();
    TEvents events;
    Watch(edit, events);
    edit.SetFolder(Expand(c.Folder));
    edit.SetRoot(Expand(c.Root));

    edit.Browse();

    // `ASSERT` stops the case before `Requests[0]` is read if the picker was not called exactly
    // once.
    ASSERT_EQ(picker.Requests.size(), 1u);
    EXPECT_EQ(picker.Requests[0].Selection, Expand(c.Selection));
    EXPECT_EQ(picker.Requests[0].Root, Expand(c.Root));
    EXPECT_EQ(edit.Folder(), Expand(c.Expected));
    EXPECT_EQ(edit.Edit()->text(), Expand(c.Expected));
    // The event carries the folder as it is after the browse. For example, in
    // `GoneFolderCancelledIsEmptied`, "$T/gone/" does not exist, so nothing is preselected, the
    // cancel empties the box, and `OnAbortDialog` gets "".
    const std::vector<QString> once{Expand(c.Expected)};
    EXPECT_EQ(events.After, c.After ? once : std::vector<QString>{});
    EXPECT_EQ(events.Abort, c.After ? std::vector<QString>{} : once);
}

// Each picked folder comes back with exactly one trailing slash ("$T/Images" and "$T/Images/" both
// give "$T/Images/"), while "/" stays "/". A cancel keeps an existing folder but empties a missing
// one.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderPick,
    ::testing::Values(
        TPickCase{"ChosenFolderGetsATrailingSlash", "", "", "$T/Images", "", "$T/Images/", true},
        TPickCase{"TrailingSlashIsNotDoubled", "", "", "$T/Images/", "", "$T/Images/", true},
        TPickCase{"FileSystemRoot", "", "", "/", "", "/", true},
        TPickCase{"AnyCharacterInTheName", "", "", "$T/Été 2023 ✓", "", "$T/Été 2023 ✓/", true},
        TPickCase{"ExistingFolderIsPreselected", "$T/Images/", "", "$T/Été 2023 ✓", "$T/Images/",
                  "$T/Été 2023 ✓/", true},
        TPickCase{"CancelKeepsFolderAndText", "$T/Images/", "", std::nullopt, "$T/Images/", "$T/Images/", false},
        TPickCase{"CancelWithoutFolder", "", "", std::nullopt, "", "", false},
        TPickCase{"GoneFolderOpensWithoutPreselection", "$T/gone/", "", "$T/Images", "", "$T/Images/", true},
        TPickCase{"GoneFolderCancelledIsEmptied", "$T/gone/", "", std::nullopt, "", "", false},
        TPickCase{"RootIsPassedOn", "", "$T", "$T/Images", "", "$T/Images/", true}),
    [](const ::testing::TestParamInfo<TPickCase>& info) { return std::string(info.param.Name); });

// Unlike a picker answer, a folder given to `SetFolder` is stored and shown exactly as given, with
// no slash added. The inner box is read-only, so the text cannot be typed.
TEST(FolderEdit, SettingFolderShowsItAsGiven)
{
    TWideDirectoryEdit edit;
    edit.SetFolder(QStringLiteral("/no/slash"));
    EXPECT_EQ(edit.Folder(), QStringLiteral("/no/slash"));
    EXPECT_EQ(edit.Edit()->text(), QStringLiteral("/no/slash"));
    EXPECT_TRUE(edit.Edit()->isReadOnly());
}

// Changing `CanCreateNew` between two browses shows the option is read on each `Browse`. No answer
// is scripted, so both calls cancel.
TEST(FolderEdit, TitleAndNewFolderOptionReachThePicker)
{
    TWideDirectoryEdit edit;
    TScriptedPicker picker;
    edit.FolderPicker = picker.Picker();
    edit.SetDialogTitle(QStringLiteral("Dossier des images"));
    edit.SetCanCreateNew(true);
    edit.Browse();
    edit.SetCanCreateNew(false);
    edit.Browse();
    ASSERT_EQ(picker.Requests.size(), 2u);
    EXPECT_EQ(picker.Requests[0].Title, QStringLiteral("Dossier des images"));
    EXPECT_TRUE(picker.Requests[0].CanCreateNew);
    EXPECT_FALSE(picker.Requests[1].CanCreateNew);
}

// Sends a real press and release to the button instead of calling `Browse`. This checks the click
// path opens the picker exactly once and goes on to raise `OnAfterDialog`.
TEST(FolderEdit, ButtonClickOpensThePickerOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TWideDirectoryEdit edit;
    TScriptedPicker picker;
    picker.Answer = dir.path();
    edit.FolderPicker = picker.Picker();
    TEvents events;
    Watch(edit, events);
    // Showing and processing events first gives the button real geometry, so its centre lies
    // inside it.
    edit.resize(200, 24);
    edit.show();
    QApplication::processEvents();

    QToolButton* button = edit.Button();
    // The position is in button coordinates, and the global point is mapped from it for the event.
    // A `QToolButton` emits `clicked` on a release inside itself.
    const QPointF pos = QRectF(button->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, pos, button->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, button->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);

    EXPECT_EQ(picker.Requests.size(), 1u);
    // `QTemporaryDir::path()` has no trailing slash; the edit adds one to the chosen folder.
    EXPECT_EQ(events.After, std::vector<QString>{dir.path() + u'/'});
    EXPECT_EQ(edit.Edit()->text(), dir.path() + u'/');
}

// With no picker installed, `Browse` still ends the dialog cycle: it raises `OnAbortDialog` once
// and never `OnAfterDialog`.
TEST(FolderEdit, WithoutPickerCancels)
{
    TWideDirectoryEdit edit;
    edit.FolderPicker = nullptr;
    TEvents events;
    Watch(edit, events);
    edit.Browse();
    EXPECT_TRUE(events.After.empty());
    EXPECT_EQ(events.Abort.size(), 1u);
}

// ---------------------------------------------------------------- layout

struct TLayoutCase {
    // Outer size given to `resize`.
    QSize Size;
    // Button width set before the resize.
    int ButtonWidth;
};

class FolderEditLayout : public ::testing::TestWithParam<TLayoutCase> {};

// The edit box starts at the left of the contents rectangle, and the button follows it with a
// 4-pixel margin on the right. For example, with a contents rectangle (2,2,181,17) and a 21-pixel
// button, the edit is (2,3,156,15) and the button (158,3,21,13).
TEST_P(FolderEditLayout, BoxAndButtonInsideTheBorder)
{
    TWideDirectoryEdit edit;
    edit.SetButtonWidth(GetParam().ButtonWidth);
    edit.resize(GetParam().Size);
    edit.show();
    // Lets the show and resize events lay the children out before their geometry is read.
    QApplication::processEvents();
    const QRect c = edit.contentsRect();
    const int w = c.width(), h = c.height(), b = GetParam().ButtonWidth;
    EXPECT_EQ(edit.Edit()->geometry(), QRect(c.x(), c.y() + 1, w - b - 4, h - 2));
    EXPECT_EQ(edit.Button()->geometry(), QRect(c.x() + w - b - 4, c.y() + 1, b, h - 4));
    // This bound matters most for the third case, a 40-pixel button in a 120-pixel box.
    EXPECT_LE(edit.Button()->geometry().right(), edit.rect().right());
}

INSTANTIATE_TEST_SUITE_P(Sizes, FolderEditLayout,
                         ::testing::Values(TLayoutCase{{185, 21}, 21}, TLayoutCase{{300, 30}, 21},
                                           TLayoutCase{{120, 24}, 40}));

TEST(FolderEdit, DesignedDefaults)
{
    TWideDirectoryEdit edit;
    // Both defaults are 21 pixels; the button also carries a non-null icon.
    EXPECT_EQ(edit.height(), 21);
    EXPECT_EQ(edit.ButtonWidth(), 21);
    EXPECT_FALSE(edit.Button()->icon().isNull());
    // A new button width lays the box out again.
    edit.show();
    // The new width is read back right away, with no event processing, so `SetButtonWidth` lays
    // the box out at once.
    edit.SetButtonWidth(30);
    EXPECT_EQ(edit.Button()->width(), 30);
    edit.SetButtonHint(QStringLiteral("Choisir le dossier"));
    EXPECT_EQ(edit.Button()->toolTip(), QStringLiteral("Choisir le dossier"));
    // A tooltip set on the outer widget is what the inner line edit shows.
    edit.setToolTip(QStringLiteral("Dossier des images"));
    EXPECT_EQ(edit.Edit()->toolTip(), QStringLiteral("Dossier des images"));
}

// By default, the inactive highlight equals the inactive base colour, so a selection cannot be
// seen when the box lacks focus. `SetHideSelection(false)` brings back the outer palette's
// highlight.
TEST(FolderEdit, HideSelection)
{
    TWideDirectoryEdit edit;
    const QPalette p = edit.Edit()->palette();
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Highlight), p.color(QPalette::Inactive, QPalette::Base));
    edit.SetHideSelection(false);
    const QPalette q = edit.Edit()->palette();
    EXPECT_EQ(q.color(QPalette::Inactive, QPalette::Highlight), edit.palette().color(QPalette::Inactive, QPalette::Highlight));
}

// ---------------------------------------------------------------- the real dialog

namespace {

// Answers the next folder dialog from inside its own event loop.
void AnswerDialog(bool accept, QString* shownFolder)
{
    // `SystemFolderPicker` blocks in the dialog's own event loop. The zero timer queues this
    // lambda so it runs inside that loop, once the dialog exists. The `shownFolder` pointer is
    // copied, and its target lives on the caller's stack until the blocking call returns.
    QTimer::singleShot(0, [=] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Only a visible `QFileDialog` is answered, so hidden or leftover dialogs are skipped.
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
                *shownFolder = dialog->directory().absolutePath();
                QDialog* d = dialog; // accept() is public on QDialog
                accept ? d->accept() : d->reject();
                return;
            }
        }
        // If no dialog appeared, the test fails and any modal widget is closed so the blocking
        // call returns.
        ADD_FAILURE() << "no folder dialog shown";
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
}

} // namespace

TEST(SystemFolderPicker, ShowsTheRequestedFolderAndReturnsTheChoice)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "another platform may show a native dialog no test can answer";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Images")));
    const QString images = QDir(dir.path()).absoluteFilePath(QStringLiteral("Images"));

    QString shown;
    AnswerDialog(true, &shown);
    // The request fields are, in order: title, root, selection, and the new-folder flag, as the
    // two expectations show. Here the selection is "Images", so the dialog must open on it.
    const QString chosen = TWideDirectoryEdit::SystemFolderPicker(nullptr, {QStringLiteral("Choisir"), QString(), images, false});
    EXPECT_EQ(shown, images);
    // Compared through `absolutePath` so that a trailing slash or another spelling of the same
    // folder still matches.
    EXPECT_EQ(QDir(chosen).absolutePath(), images);

    AnswerDialog(false, &shown);
    // No selection here, so the dialog opens on the root. A rejected dialog returns an empty
    // string.
    EXPECT_TRUE(TWideDirectoryEdit::SystemFolderPicker(nullptr, {QString(), dir.path(), QString(), true}).isEmpty());
    EXPECT_EQ(shown, QDir(dir.path()).absolutePath());
}
