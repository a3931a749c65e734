// The script page: the Pascal highlighting of a sample line, running the
// editor's text against a small action list, recording around setting an
// action, the document states through new, change, save and open, and the
// page shown and hidden by the application manager.
#include "actions/BVActionList.h"
#include "actions/BVActions.h"
#include "actions/ScriptHost.h"
#include "shell/AppliMan.h"
#include "shell/MacroText.h"
#include "shell/ScriptForm.h"
#include "shell_support.h"

#include <QFontInfo>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// The format given to the character at `pos` of `block`.
QTextCharFormat FormatAt(const QTextBlock& block, int pos)
{
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (pos >= r.start && pos < r.start + r.length)
            return r.format;
    return {};
}

// Compares only colour, weight and italics, so the highlighter's formats match a block's formats
// even where other properties differ.
bool SameLook(const QTextCharFormat& a, const QTextCharFormat& b)
{
    return a.foreground() == b.foreground() && a.fontWeight() == b.fontWeight() &&
           a.fontItalic() == b.fontItalic();
}

// A small list with one integer action that scripts and records as "Digits".
struct DigitsList {
    // Declared before `digits` so that the list exists when the action's initializer passes its
    // address.
    TBVActionList list;
    TIntegerAction* digits = new TIntegerAction(QStringLiteral("iaDigits"), &list);
    // The script name is the one both the script source ("Digits(4);") and the recorded line
    // ("Digits(7);") use.
    DigitsList() { digits->ScriptName = QStringLiteral("Digits"); }
};

// Splitting on '\n' turns a trailing line break into a last, empty element.
QStringList Lines(const QPlainTextEdit* edit) { return edit->toPlainText().split(u'\n'); }

}  // namespace

TEST(ScriptForm, HighlightsPascalTokens)
{
    TScriptForm form;
    // One sample covers a doubled quote inside a string, a brace comment that runs onto the second
    // line, and the `(* *)` and `//` comment forms.
    form.Editor->setPlainText(
        QStringLiteral("begin x := Foo('a''b', 12); var y { c1\n c2 } (* c3 *) // c4\nend."));
    const QTextBlock first = form.Editor->document()->firstBlock();
    const QTextBlock second = first.next();
    const QString l1 = first.text();
    const QString l2 = second.text();
    using H = TPascalHighlighter;
    struct Case {
        QTextBlock block;
        int pos;
        H::TTokenClass tc;
    };
    // Each case pairs a character position with the token class whose look it must have;
    // `indexOf("''")` lands on the doubled quote, so the escape must stay inside the string.
    const Case cases[] = {
        {first, 0, H::tcStatement},
        {first, int(l1.indexOf(u':')), H::tcSymbol},
        {first, int(l1.indexOf(QStringLiteral("Foo"))), H::tcFunctionCall},
        {first, int(l1.indexOf(QStringLiteral("''"))), H::tcString},
        {first, int(l1.indexOf(QStringLiteral("12"))), H::tcNumber},
        {first, int(l1.indexOf(QStringLiteral("var"))), H::tcReserved},
        {first, int(l1.indexOf(QStringLiteral("c1"))), H::tcComment},
        {second, 1, H::tcComment},  // the brace comment goes on
        {second, int(l2.indexOf(QStringLiteral("c3"))), H::tcComment},
        {second, int(l2.indexOf(QStringLiteral("c4"))), H::tcComment},
        {second.next(), 0, H::tcStatement},
    };
    for (const Case& c : cases) {
        // Labels a failure with the line's text and the position checked.
        SCOPED_TRACE(c.block.text().toStdString() + " @" + std::to_string(c.pos));
        EXPECT_TRUE(SameLook(FormatAt(c.block, c.pos), form.Highlighter->Format(c.tc)));
    }
    EXPECT_TRUE(form.Highlighter->Format(H::tcReserved).fontWeight() == QFont::Bold);
    EXPECT_TRUE(form.Highlighter->Format(H::tcComment).fontItalic());
    // QFontInfo reads the font actually resolved, not just the one requested, so this checks that
    // the editor really got a fixed-pitch face.
    EXPECT_TRUE(QFontInfo(form.Editor->font()).fixedPitch());
}

TEST(ScriptForm, NewPageShowsTemplateAndRunsIt)
{
    TBVScript script;
    TScriptForm form;
    form.SetScript(&script);
    // A page given a fresh script starts with the template text, in the "Nouveau" state, under the
    // default name.
    EXPECT_EQ(Lines(form.Editor), TScriptForm::NewScriptTemplate());
    EXPECT_EQ(form.StateText(), QStringLiteral("Nouveau"));
    EXPECT_EQ(form.FileNameText(), QStringLiteral("script.txt"));
    // The template must compile and run as it stands; the memo then shows exactly the two success
    // lines.
    form.naExecuteMacro->Apply();
    EXPECT_EQ(Lines(form.Memo),
              (QStringList{QStringLiteral("*** Compilation succeeded ***"), QStringLiteral("*** Exécution réussie ***")}));
}

TEST(ScriptForm, RunSetsActionsAndReportsFailures)
{
    TBVScript script;
    DigitsList dl;
    // Connecting the list to the script is what makes `Digits` callable from the editor text.
    dl.list.SetPascalScript(&script);
    TScriptForm form;
    form.SetScript(&script);

    form.Editor->setPlainText(QStringLiteral("begin\n  Digits(4);\nend."));
    form.naExecuteMacro->Apply();
    EXPECT_EQ(dl.digits->Value(), 4);
    EXPECT_TRUE(form.Memo->toPlainText().contains(QStringLiteral("*** Exécution réussie ***")));

    // A syntax error: compilation fails, so nothing runs, the value keeps its earlier 4 and no
    // success line appears.
    form.Editor->setPlainText(QStringLiteral("begin\n  Digits(;\nend."));
    form.naExecuteMacro->Apply();
    EXPECT_EQ(dl.digits->Value(), 4);
    const QString memo = form.Memo->toPlainText();
    EXPECT_TRUE(memo.contains(QStringLiteral("### Compilation Failed"))) << memo.toStdString();
    EXPECT_FALSE(memo.contains(QStringLiteral("*** Exécution réussie ***"))) << memo.toStdString();
}

TEST(ScriptForm, RecordingWritesTheActionsSet)
{
    TBVScript script;
    DigitsList dl;
    dl.list.SetPascalScript(&script);
    TScriptForm form;
    form.SetScript(&script);

    // Starting a recording turns the editor background white, and stopping it clears the global
    // recording target so later value changes are not written.
    form.naStartMacro->Trigger();
    EXPECT_TRUE(form.Recording());
    EXPECT_EQ(form.EditorBackground(), QColor(Qt::white));
    dl.digits->SetValue(7);
    form.naStopMacro->Trigger();
    EXPECT_FALSE(form.Recording());
    EXPECT_EQ(TCustomAbstractAction::RecordingTarget(), nullptr);

    const QStringList lines = Lines(form.Editor);
    // Five lines: a header comment, a blank line, then begin, one call per action set, and end.
    ASSERT_EQ(lines.size(), 5) << form.Editor->toPlainText().toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("//Macro enregistrée le "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" à ")));
    EXPECT_EQ(lines.mid(1), (QStringList{QString(), QStringLiteral("begin"), QStringLiteral("    Digits(7);"),
                                          QStringLiteral("end.")}));
    EXPECT_EQ(form.StateText(), QStringLiteral("Modifié"));

    // The recording plays back.
    dl.digits->SetValue(1);
    form.naExecuteMacro->Apply();
    EXPECT_EQ(dl.digits->Value(), 7);
}

// Macro files: UTF-8, or Windows-1252 when the bytes are not UTF-8 (an
// 8-bit editor's file); a byte-order mark is dropped.
TEST(MacroText, DecodesUtf8AndFallsBackToWindows1252)
{
    struct TCase {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    // Each case gives raw file bytes and the text expected; the truncated case keeps its last byte
    // as one character instead of dropping it, and empty input gives an empty string.
    const TCase cases[] = {
        {"ascii", QByteArray("begin end."), QStringLiteral("begin end.")},
        {"utf8", QByteArray("'\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xC5\x93'"), QStringLiteral("'été € œ'")},
        {"utf8 with mark", QByteArray("\xEF\xBB\xBF'\xC3\xA9'"), QStringLiteral("'é'")},
        {"windows-1252", QByteArray("'\xE9t\xE9 \x80 \x9C \x93x\x94'"), QStringLiteral("'été € œ “x”'")},
        {"latin-1 byte alone", QByteArray("caf\xE9"), QStringLiteral("café")},
        {"truncated utf8", QByteArray("caf\xC3"), QStringLiteral("caf\u00C3")},
        {"empty", QByteArray(), QString()},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(DecodeMacroText(c.bytes), c.text) << c.name;
    // Encoding writes plain UTF-8 without a byte-order mark, the same bytes as the "utf8" case.
    EXPECT_EQ(EncodeMacroText(QStringLiteral("'été € œ'")), QByteArray("'\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xC5\x93'"));
}

// An 8-bit file opens with its accents; saving writes UTF-8, which opens
// again unchanged, and nothing outside Latin-1 is lost.
TEST(ScriptForm, OpensEightBitFilesAndSavesUtf8)
{
    QTemporaryDir dir;
    TScriptForm form;
    Answers answers;
    // Routes the file manager's dialogs and questions to queued answers; any dialog without one
    // fails the test.
    answers.Wire(*form.ficman_script);
    const QString old = dir.filePath(QStringLiteral("ancien.txt"));
    {
        QFile o(old);
        ASSERT_TRUE(o.open(QIODevice::WriteOnly));
        o.write("begin\n  WriteLn('\xE9t\xE9 \x80');\nend.\n");
    }
    // Queued for the open dialog that the next trigger shows.
    answers.Files.push_back(old);
    form.ficman_script->waOpenFile->Trigger();
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("begin\n  WriteLn('été €');\nend.\n"));

    // The expected file ends with a line break after the appended comment, and reopening it keeps
    // that break.
    form.Editor->appendPlainText(QStringLiteral("// œuvre"));
    const QString saved = dir.filePath(QStringLiteral("nouveau.txt"));
    answers.Files.push_back(saved);
    form.ficman_script->waSaveFileAs->Trigger();
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(QString::fromUtf8(bytes), QStringLiteral("begin\n  WriteLn('été €');\nend.\n\n// œuvre\n"));

    // The document was just saved, so opening asks no save question; a question here would find no
    // queued answer and fail the test.
    answers.Files.push_back(saved);
    form.ficman_script->waOpenFile->Trigger();
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("begin\n  WriteLn('été €');\nend.\n\n// œuvre\n"));
}

// Walks the state text through "Nouveau", "Modifié", "Enregistré", "Modifié" and "Ouvert".
TEST(ScriptForm, DocumentStates)
{
    QTemporaryDir dir;
    TScriptForm form;
    Answers answers;
    answers.Wire(*form.ficman_script);
    EXPECT_EQ(form.StateText(), QStringLiteral("Nouveau"));
    EXPECT_FALSE(form.ficman_script->Modified());

    form.Editor->appendPlainText(QStringLiteral("// more"));
    EXPECT_EQ(form.StateText(), QStringLiteral("Modifié"));
    EXPECT_TRUE(form.ficman_script->Modified());

    const QString saved = dir.filePath(QStringLiteral("mine.txt"));
    answers.Files.push_back(saved);
    // The document has no file yet, so saving goes through the save dialog, which takes the queued
    // path.
    form.ficman_script->naSaveFile->Trigger();
    EXPECT_EQ(form.StateText(), QStringLiteral("Enregistré"));
    EXPECT_EQ(form.FileNameText(), QStringLiteral("mine.txt"));
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("// more"));

    // Changing it again, then opening another script asks to save it first.
    const QString other = dir.filePath(QStringLiteral("other.txt"));
    {
        QFile o(other);
        ASSERT_TRUE(o.open(QIODevice::WriteOnly));
        o.write("begin\n  Digits(2);\nend.\n");
    }
    form.Editor->appendPlainText(QStringLiteral("// again"));
    EXPECT_EQ(form.StateText(), QStringLiteral("Modifié"));
    answers.Files.push_back(other);
    // The "No" answer drops the pending edit; the file opened afterwards replaces it and the
    // document is no longer modified.
    answers.YesNo.push_back(false);
    form.ficman_script->waOpenFile->Trigger();
    EXPECT_EQ(answers.Questions.size(), 1);
    EXPECT_EQ(form.StateText(), QStringLiteral("Ouvert"));
    EXPECT_EQ(form.FileNameText(), QStringLiteral("other.txt"));
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("begin\n  Digits(2);\nend.\n"));
    EXPECT_FALSE(form.ficman_script->Modified());
}

TEST(ScriptForm, ApplicationManagerShowsAndHidesThePage)
{
    QWidget main;
    TBVAppliMan am(&main);
    TScriptForm* page = am.ScriptForm();
    ASSERT_NE(page, nullptr);
    // The page works on the manager's own script, not on one of its own.
    EXPECT_EQ(page->BVScript(), am.Script());
    EXPECT_FALSE(page->isVisible());
    // An open page does not keep the program running after the main window.
    EXPECT_FALSE(page->testAttribute(Qt::WA_QuitOnClose));
    EXPECT_EQ(page->windowTitle(), QStringLiteral("Scripts pour ") + am.FullTitle());

    am.caScript->SetChecked(true);
    EXPECT_TRUE(page->isVisible());
    am.caScript->SetChecked(false);
    EXPECT_FALSE(page->isVisible());

    am.caScript->SetChecked(true);
    // Closing the page by hand also unchecks the command, so the check mark follows the page's
    // visibility.
    page->close();
    EXPECT_FALSE(page->isVisible());
    EXPECT_FALSE(am.caScript->Checked());

    // Without a value, the command runs the page's script.
    page->Editor->setPlainText(TScriptForm::NewScriptTemplate().join(u'\n'));
    // With no argument the command runs the page's current text, here the template, and reports
    // success.
    EXPECT_TRUE(am.ExecuteCurrentScript());
    EXPECT_TRUE(page->Memo->toPlainText().contains(QStringLiteral("*** Exécution réussie ***")));
}

TEST(ScriptForm, PreferencesPlaceThePageAndReopenTheLastScript)
{
    QTemporaryDir exe;
    QTemporaryDir docs;
    const QString path = docs.filePath(QStringLiteral("kept.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("begin\n  Digits(3);\nend.\n");
    }
    {
        // First start: nothing stored.
        TBorvelPreferences gp;
        gp.SetExeFolder(exe.path());
        // Portable mode with a temporary executable folder keeps the preferences file out of the
        // user's real configuration.
        gp.ApplyMode(spPortable);
        TScriptForm form;
        form.LoadFromPrefs(&gp);
        // With nothing stored, the page takes its default place and size and starts on a new
        // document.
        EXPECT_EQ(form.pos(), QPoint(300, 300));
        EXPECT_EQ(form.size(), QSize(800, 560));
        EXPECT_EQ(form.StateText(), QStringLiteral("Nouveau"));

        form.ficman_script->OpenDocument(path);
        form.move(120, 140);
        form.resize(640, 480);
        form.SaveToPrefs(&gp);
        // Flushing writes the preferences to disk before `gp` is destroyed, so the second session
        // can read them.
        gp.Flush();
    }
    // A second session on the same folder reads back the place, the size and the last opened
    // script.
    TBorvelPreferences gp;
    gp.SetExeFolder(exe.path());
    gp.ApplyMode(spPortable);
    TScriptForm form;
    form.LoadFromPrefs(&gp);
    EXPECT_EQ(form.pos(), QPoint(120, 140));
    EXPECT_EQ(form.size(), QSize(640, 480));
    EXPECT_EQ(form.StateText(), QStringLiteral("Ouvert"));
    EXPECT_EQ(form.FileNameText(), QStringLiteral("kept.txt"));
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("begin\n  Digits(3);\nend.\n"));
}
