// The storage-mode dialog on real widgets: size, texts, hints, the three
// buttons and closing without an answer.
#include "prefs/SavePrefsForm.h"
#include "widgets/LinkEdit.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// One row per dialog button: the object name used to find it, the caption and tooltip it must
// show, and the storage mode a click on it must record.
struct TButtonCase {
    const char* Name;
    const char* Caption;
    const char* Hint;
    TSavePreferences Mode;
};

// The rows are listed left to right as the layout test expects them, and the parameterized click
// tests run once for each row.
const TButtonCase kButtons[] = {
    {"btnNormal", "Normal", "Enregistre les préférences dans le registre.\nSi un fichier ini existait, il est supprimé.",
     spRegistre},
    {"btnPortable", "Portable",
     "Enregistre les préférences dans un fichier ini.\nEfface les valeurs contenues dans le registre.", spPortable},
    {"btnAucun", "Aucun",
     "Quitte sans enregistrer les préférences.\nSi elles existaient dans un fichier ini ou dans le registre,\n"
     "elles sont effacées.",
     spNone},
};

// Searches all descendants of the form by object name and returns null when no QAbstractButton
// carries that name.
QAbstractButton* Button(TSavePrefsForm& form, const char* name)
{
    return form.findChild<QAbstractButton*>(QLatin1String(name));
}

} // namespace

// Equal minimum and maximum sizes of 551x364 mean the dialog cannot be resized; show followed by
// processEvents lets the window settle its geometry before the sizes are compared.
TEST(SavePrefsForm, FixedSizeAndNotAnsweredAtCreation)
{
    TSavePrefsForm form;
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.size(), QSize(551, 364));
    EXPECT_EQ(form.minimumSize(), QSize(551, 364));
    EXPECT_EQ(form.maximumSize(), QSize(551, 364));
    EXPECT_FALSE(form.Answered());
    EXPECT_TRUE(form.windowTitle().isEmpty()); // the caller captions it
}

TEST(SavePrefsForm, NoticeText)
{
    TSavePrefsForm form;
    // With no name given, findChild returns the first TLinkEdit it meets, so the notice is
    // expected to be the form's only one.
    auto* label = form.findChild<TLinkEdit*>();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isReadOnly());
    // RichText returns the markup with its own tags such as <size 10>. VisibleText drops the tags
    // and turns each <br> into a newline, so the leading <br> becomes the "\n" checked just after.
    EXPECT_EQ(label->RichText(),
              QString::fromUtf8(
                  "<br><size 10><i>Voulez-vous enregistrer vos préférences pour pouvoir les retrouver au prochain "
                  "lancement?<br><br>Cliquez sur votre choix:</i><br><br>* soit pour les enregistrer dans le "
                  "registre (mode normal).<br>* soit pour les enregistrer dans un fichier ini (mode portable)."
                  "<br>* soit pour ne pas les enregistrer. Dans ce cas, elles seront perdues et les valeurs par "
                  "défaut seront chargées lors du prochain lancement.<br></size>"));
    const QString text = label->VisibleText();
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("\nVoulez-vous enregistrer vos préférences")));
    // The question and the call to choose are italic, the choices are not;
    // everything is in 10 points.
    const int question = text.indexOf(QStringLiteral("Voulez"));
    const int choose = text.indexOf(QStringLiteral("choix:"));
    const int choices = text.indexOf(QStringLiteral("* soit"));
    EXPECT_TRUE(label->FormatAt(question).fontItalic());
    EXPECT_TRUE(label->FormatAt(choose).fontItalic());
    EXPECT_FALSE(label->FormatAt(choices).fontItalic());
    // size() - 2 lands on the final "." of "lancement.", because the closing <br> becomes the last
    // character; this shows that the 10-point size reaches the end of the notice.
    for (int p : {question, choose, choices, static_cast<int>(text.size()) - 2})
        EXPECT_EQ(label->FormatAt(p).fontPointSize(), 10) << p;
    // The whole notice is visible without scrolling.
    form.show();
    QApplication::processEvents();
    // The viewport only gets its real height once the form is shown and laid out, so the
    // comparison needs the show and processEvents above.
    EXPECT_LE(label->document()->size().height(), label->viewport()->height());
}

TEST(SavePrefsForm, ButtonsLeftToRightWithCaptionsHintsAndPictures)
{
    TSavePrefsForm form;
    // Starting at -1 lets a first button whose left edge is 0 pass the strict comparison.
    int previousRight = -1;
    for (const TButtonCase& c : kButtons) {
        QAbstractButton* b = Button(form, c.Name);
        ASSERT_NE(b, nullptr) << c.Name;
        EXPECT_EQ(b->text(), QString::fromUtf8(c.Caption));
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(c.Hint));
        EXPECT_FALSE(b->icon().isNull());
        EXPECT_GE(b->iconSize().height(), 48);
        // A strictly greater left edge means the buttons do not overlap and stand in the same
        // order as kButtons.
        EXPECT_GT(b->geometry().left(), previousRight) << c.Name;
        EXPECT_TRUE(QRect(QPoint(0, 0), QSize(551, 364)).contains(b->geometry())) << c.Name;
        previousRight = b->geometry().right();
    }
    // Exactly three buttons, so the form holds no button beyond the rows of kButtons.
    EXPECT_EQ(form.findChildren<QAbstractButton*>().size(), 3);
}

// Instantiated with every row of kButtons, so each test below runs once per button.
class SavePrefsFormButton : public ::testing::TestWithParam<TButtonCase> {};

TEST_P(SavePrefsFormButton, ClickRecordsModeAnswersAndCloses)
{
    TSavePrefsForm form;
    form.show();
    QApplication::processEvents();
    // click() emits its signals synchronously, so the answer and the closed state can be checked
    // without running an event loop.
    Button(form, GetParam().Name)->click();
    EXPECT_TRUE(form.Answered());
    EXPECT_EQ(form.Choice(), GetParam().Mode);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_P(SavePrefsFormButton, MousePressInModalLoop)
{
    TSavePrefsForm form;
    form.setWindowTitle(QString::fromUtf8("Enregistrement des préférences de Framelift"));
    QAbstractButton* b = Button(form, GetParam().Name);
    // A zero-delay timer fires only once exec() has started its loop, so the press and release
    // reach the button while the dialog is modal. Using b as the context drops the call if the
    // button is gone.
    QTimer::singleShot(0, b, [b] {
        const QPoint c = b->rect().center();
        // QAbstractButton clicks on a left-button release inside its rect that follows a press, so
        // both events aim at the button's center.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(c), QPointF(b->mapToGlobal(c)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(c), QPointF(b->mapToGlobal(c)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(b, &release);
    });
    // A safety net so a broken button cannot hang the test.
    QTimer::singleShot(5000, &form, &QDialog::reject);
    // exec() returns when the button ends the dialog, or after five seconds through the reject
    // timer.
    form.exec();
    EXPECT_TRUE(form.Answered());
    EXPECT_EQ(form.Choice(), GetParam().Mode);
    // The form must leave the caption set by the caller unchanged.
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Enregistrement des préférences de Framelift"));
}

INSTANTIATE_TEST_SUITE_P(Buttons, SavePrefsFormButton, ::testing::ValuesIn(kButtons));

TEST(SavePrefsForm, ClosingWithoutAButtonLeavesItUnanswered)
{
    TSavePrefsForm form;
    form.show();
    QApplication::processEvents();
    // close() returns true when the close is accepted; the dialog hides without recording an
    // answer.
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Answered());
    // Without an answer, Choice reports spNone.
    EXPECT_EQ(form.Choice(), spNone);

    // The same through the modal loop, closed by the close box and by Escape.
    QTimer::singleShot(0, &form, [&form] { form.close(); });
    // If close did not end the loop, this fallback would make exec() return Accepted and fail the
    // expectation below instead of hanging.
    QTimer::singleShot(5000, &form, &QDialog::accept);
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    EXPECT_FALSE(form.Answered());

    QTimer::singleShot(0, &form, [&form] {
        // QDialog treats Escape as reject, so exec() returns Rejected and no answer is recorded.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&form, &esc);
    });
    QTimer::singleShot(5000, &form, &QDialog::accept);
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    EXPECT_FALSE(form.Answered());
}

TEST(SavePrefsForm, AnswerIsNeverReset)
{
    TSavePrefsForm form;
    form.show();
    Button(form, "btnPortable")->click();
    ASSERT_TRUE(form.Answered());
    // Showing the form again and closing it without a button must keep the earlier answer and its
    // mode.
    form.show();
    QApplication::processEvents();
    form.close();
    EXPECT_TRUE(form.Answered());
    EXPECT_EQ(form.Choice(), spPortable);
}
