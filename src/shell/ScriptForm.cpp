/*
 * Provides a script window: a Pascal highlighter colours the editor, a read-only memo shows
 * compile and run messages, a side panel holds the run and recording buttons, and two status
 * labels show the file name and a state word. CreateActions builds the actions and the file
 * manager, whose callbacks fill, read and write the editor. Run passes the editor text to script_,
 * so nothing runs until SetScript has given one. Recording points TCustomAbstractAction's global
 * recording target at recordLines_, and a 100 ms timer copies new lines into the editor until
 * StopRecording. loading_ keeps text set by code from marking the file modified. LayoutPage places
 * every part from ComputeScriptLayout after each resize of the window, its central widget or its
 * status bar.
 */
#include "shell/ScriptForm.h"

#include "prefs/BorvelPreferences.h"
#include "shell/MacroText.h"
#include "shell/ScriptLayout.h"
#include "widgets/ImageLists.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMenu>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QSet>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cctype>

namespace {

// Pixel size of the editor font; the tab stop is derived from this same font, as two space widths.
constexpr int kFontPixels = 17;

// Control-flow words, all lowercase. WordClass lowercases a word before looking it up, so "BEGIN"
// and "Begin" match too.
const QSet<QString>& Statements()
{
    // A function-local static, built once on the first call and shared by every later lookup.
    static const QSet<QString> words{
        QStringLiteral("begin"), QStringLiteral("end"),   QStringLiteral("if"),
        QStringLiteral("then"),  QStringLiteral("else"),  QStringLiteral("for"),
        QStringLiteral("to"),    QStringLiteral("downto"), QStringLiteral("do"),
        QStringLiteral("while"), QStringLiteral("repeat"), QStringLiteral("until"),
        QStringLiteral("case"),  QStringLiteral("of"),    QStringLiteral("with"),
        QStringLiteral("try"),   QStringLiteral("except"), QStringLiteral("finally"),
        QStringLiteral("exit"),  QStringLiteral("break"), QStringLiteral("continue"),
    };
    return words;
}

// Other reserved words, nil, true and false among them. WordClass looks here only after
// Statements.
const QSet<QString>& ReservedWords()
{
    static const QSet<QString> words{
        QStringLiteral("and"),       QStringLiteral("array"),     QStringLiteral("as"),
        QStringLiteral("class"),     QStringLiteral("const"),     QStringLiteral("constructor"),
        QStringLiteral("destructor"), QStringLiteral("div"),      QStringLiteral("file"),
        QStringLiteral("function"),  QStringLiteral("goto"),      QStringLiteral("implementation"),
        QStringLiteral("in"),        QStringLiteral("inherited"), QStringLiteral("interface"),
        QStringLiteral("is"),        QStringLiteral("label"),     QStringLiteral("mod"),
        QStringLiteral("nil"),       QStringLiteral("not"),       QStringLiteral("object"),
        QStringLiteral("or"),        QStringLiteral("packed"),    QStringLiteral("procedure"),
        QStringLiteral("program"),   QStringLiteral("property"),  QStringLiteral("raise"),
        QStringLiteral("record"),    QStringLiteral("set"),       QStringLiteral("shl"),
        QStringLiteral("shr"),       QStringLiteral("string"),    QStringLiteral("type"),
        QStringLiteral("unit"),      QStringLiteral("uses"),      QStringLiteral("var"),
        QStringLiteral("xor"),       QStringLiteral("true"),      QStringLiteral("false"),
    };
    return words;
}

// An identifier starts with a letter or underscore, so "2x" is read as a number token, not as an
// identifier.
bool IsIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
bool IsIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Block states of comments that run over line ends.
enum { stNormal = -1, stBrace = 1, stParen = 2 };

// Reads the whole file in one piece. On an open failure *ok is false and the result is empty; ok
// must not be null.
QString ReadMacroFile(const QString& path, bool* ok)
{
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    return *ok ? DecodeMacroText(f.readAll()) : QString();
}

}  // namespace

// ---------------------------------------------------------------------------
// Highlighting

TPascalHighlighter::TPascalHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document)
{
    // Token classes not set here, identifiers and function calls among them, keep a plain format
    // that differs only in the background SetBackground gives it.
    formats_[tcComment].setForeground(QColor(0, 128, 0));
    formats_[tcComment].setFontItalic(true);
    formats_[tcNumber].setForeground(QColor(0, 0, 128));
    formats_[tcString].setForeground(QColor(128, 0, 128));
    formats_[tcSymbol].setForeground(QColor(0, 0, 255));
    formats_[tcReserved].setForeground(QColor(128, 0, 0));
    formats_[tcReserved].setFontWeight(QFont::Bold);
    formats_[tcStatement].setFontWeight(QFont::Bold);
    formats_[tcPreprocessor].setForeground(QColor(0, 128, 128));
}

// Every token class gets the background, then the whole document is formatted again. ResetColours
// gives the editor's Base colour the same value, so text between tokens matches.
void TPascalHighlighter::SetBackground(const QColor& colour)
{
    for (QTextCharFormat& f : formats_)
        f.setBackground(colour);
    rehighlight();
}

// Example: "Begin" becomes "begin", which is found in Statements, so tcStatement; "Foo" is in
// neither set, so tcIdentifier.
TPascalHighlighter::TTokenClass TPascalHighlighter::WordClass(const QString& word)
{
    const QString w = word.toLower();
    if (Statements().contains(w))
        return tcStatement;
    if (ReservedWords().contains(w))
        return tcReserved;
    return tcIdentifier;
}

// QSyntaxHighlighter calls this once per line. The block state carries an unclosed comment into
// the next line: stBrace after an open '{', stParen after an open '(*', stNormal otherwise.
// Resetting to stNormal first means a line that closes its comments ends in the normal state.
void TPascalHighlighter::highlightBlock(const QString& text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    int state = previousBlockState();
    setCurrentBlockState(stNormal);

    // Looks for the closer from `from` onward. If there is none, the rest of the line becomes
    // comment and the line's state becomes `kind`, so the next line continues the comment.
    // Example: "{ a } b" from 0 finds '}' at 4 and formats columns 0 to 4. The result is the index
    // just past the closer.
    auto closeComment = [&](qsizetype from, int kind) {
        const qsizetype end = kind == stBrace ? text.indexOf(u'}', from) : text.indexOf(QStringLiteral("*)"), from);
        if (end < 0) {
            setFormat(from, n - from, formats_[tcComment]);
            setCurrentBlockState(kind);
            return n;
        }
        const qsizetype stop = end + (kind == stBrace ? 1 : 2);
        setFormat(from, stop - from, formats_[tcComment]);
        return stop;
    };

    // A comment left open on the previous line continues from column 0 of this one.
    if (state == stBrace || state == stParen)
        i = closeComment(0, state);

    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'/') {
            setFormat(i, n - i, formats_[tcComment]);
            i = n;
        } else if (c == u'{') {
            // A '{$' directive is coloured up to its first '}' or the line end. An unclosed
            // directive does not carry over to the next line.
            if (i + 1 < n && text[i + 1] == u'$') {
                const qsizetype end = text.indexOf(u'}', i);
                const qsizetype stop = end < 0 ? n : end + 1;
                setFormat(i, stop - i, formats_[tcPreprocessor]);
                i = stop;
            } else {
                i = closeComment(i, stBrace);
            }
        } else if (c == u'(' && i + 1 < n && text[i + 1] == u'*') {
            i = closeComment(i, stParen);
        } else if (c == u'\'') {
            // A doubled quote inside a literal is an escaped quote and does not close it. Example:
            // 'it''s' skips the pair and stops after the last quote, 7 characters. An unterminated
            // literal runs to the end of the line.
            qsizetype j = i + 1;
            while (j < n) {
                if (text[j] == u'\'') {
                    if (j + 1 < n && text[j + 1] == u'\'') {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            setFormat(i, j - i, formats_[tcString]);
            i = j;
        } else if (c == u'#' && i + 1 < n && (text[i + 1].isDigit() || text[i + 1] == u'$')) {
            qsizetype j = i + 1;
            while (j < n && (text[j].isLetterOrNumber() || text[j] == u'$'))
                ++j;
            setFormat(i, j - i, formats_[tcString]);
            i = j;
        } else if (c.isDigit() || (c == u'$' && i + 1 < n && std::isxdigit(text[i + 1].toLatin1()))) {
            qsizetype j = i + 1;
            while (j < n && (text[j].isLetterOrNumber() || text[j] == u'.'))
                ++j;
            setFormat(i, j - i, formats_[tcNumber]);
            i = j;
        } else if (IsIdentStart(c)) {
            qsizetype j = i + 1;
            while (j < n && IsIdentChar(text[j]))
                ++j;
            // An identifier followed, after any spaces, by '(' becomes a function call unless that
            // '(' opens a '(*' comment. Example: "Foo (x)" is a call, "Foo (* c *)" stays an
            // identifier.
            TTokenClass tc = WordClass(text.mid(i, j - i));
            if (tc == tcIdentifier) {
                qsizetype k = j;
                while (k < n && text[k].isSpace())
                    ++k;
                if (k < n && text[k] == u'(' && !(k + 1 < n && text[k + 1] == u'*'))
                    tc = tcFunctionCall;
            }
            setFormat(i, j - i, formats_[tc]);
            i = j;
        } else {
            // Any other character is coloured alone as a symbol.
            setFormat(i, 1, formats_[tcSymbol]);
            ++i;
        }
    }
}

// ---------------------------------------------------------------------------
// The page

const QStringList& TScriptForm::NewScriptTemplate()
{
    // The text of a new script, joined with '\n' by OnNewFile; the empty line between begin and
    // end is the place to write.
    static const QStringList lines{
        QStringLiteral("//Ecrivez un script entre begin et end."),
        QStringLiteral("//N'oubliez pas de finir chaque commande par ;"),
        QStringLiteral("begin"),
        QString(),
        QStringLiteral("end."),
    };
    return lines;
}

// The first line of a recorded macro: a comment holding the date and time, both in the default
// locale's long format.
QString TScriptForm::RecordingHeader(const QDateTime& when)
{
    const QLocale locale;
    return QStringLiteral("//Macro enregistrée le ") + locale.toString(when.date(), QLocale::LongFormat) +
           QStringLiteral(" à ") + locale.toString(when.time(), QLocale::LongFormat);
}

// Order matters here: CreateActions must run before the buttons take their default actions and
// before CreateMenus, since both read its actions and ficman_script. LayoutPage runs after the
// panel is filled, so its sizeHint counts the buttons.
TScriptForm::TScriptForm(QWidget* parent)
    : QMainWindow(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ScriptForm"));
    setWindowTitle(QStringLiteral("Scripts"));
    resize(800, 560);

    // Every part of the client area is placed by LayoutPage.
    auto* central = new QWidget(this);
    // Resizes of the central widget reach eventFilter, which lays the page out again.
    central->installEventFilter(this);

    Editor = new QPlainTextEdit(central);
    Editor->setObjectName(QStringLiteral("Editor"));
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(kFontPixels);
    Editor->setFont(font);
    Editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Two space widths per tab, measured with the editor's own font.
    Editor->setTabStopDistance(QFontMetricsF(font).horizontalAdvance(u' ') * 2);
    Highlighter = new TPascalHighlighter(Editor->document());
    // Focus changes of the editor reach eventFilter, which swaps the Ctrl+V shortcut of the
    // paste-file action.
    Editor->installEventFilter(this);

    Memo = new QPlainTextEdit(central);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);

    // The panel reaches the editor and the window's edge: its margins keep
    // the buttons off both.
    Panel = new QWidget(central);
    Panel->setObjectName(QStringLiteral("Panel"));
    auto* panelLayout = new QVBoxLayout(Panel);
    panelLayout->setContentsMargins(kScriptMargin, 0, kScriptMargin, 0);
    auto* runButton = new QToolButton(Panel);
    runButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    panelLayout->addWidget(runButton);
    auto* group = new QGroupBox(QStringLiteral("Macros"), Panel);
    auto* groupLayout = new QVBoxLayout(group);
    auto* startButton = new QToolButton(group);
    auto* stopButton = new QToolButton(group);
    for (QToolButton* button : {startButton, stopButton})
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    groupLayout->addWidget(startButton);
    groupLayout->addWidget(stopButton);
    panelLayout->addWidget(group);
    setCentralWidget(central);

    // The two status panels are placed by LayoutPage too; the second one
    // reaches the right edge.
    statusBar()->setSizeGripEnabled(false);
    lbFileName = new QLabel(statusBar());
    lbFileName->setMargin(2);
    lbState = new QLabel(statusBar());
    lbState->setMargin(2);
    // The labels are placed by hand rather than by the status bar's layout, so the bar is kept
    // tall enough for them.
    statusBar()->setMinimumHeight(lbState->sizeHint().height());
    statusBar()->installEventFilter(this);

    // Polls the recorded lines every 100 ms while recording, copying them into the editor.
    recordTimer_ = new QTimer(this);
    recordTimer_->setInterval(100);
    connect(recordTimer_, &QTimer::timeout, this, [this] { ShowRecordedLines(); });

    CreateActions();
    runButton->setDefaultAction(naExecuteMacro);
    startButton->setDefaultAction(naStartMacro);
    stopButton->setDefaultAction(naStopMacro);
    CreateMenus();
    LayoutPage();

    // Every edit the user makes marks the file modified. Text set while loading_ is true is
    // ignored, so opening a file or starting a new one does not count as an edit.
    connect(Editor, &QPlainTextEdit::textChanged, this, [this] {
        if (loading_)
            return;
        ficman_script->SetModified();
        SetStatus(QStringLiteral("Modifié"));
    });

    // The client area behind the editor, memo and panel is filled with the palette's Dark colour.
    QPalette p = palette();
    p.setColor(QPalette::Window, WorkspaceColour());
    central->setAutoFillBackground(true);
    central->setPalette(p);

    // The first document comes from the new-file action when the file manager has one, otherwise
    // from NewDocument directly.
    if (ficman_script->naNewFile)
        ficman_script->naNewFile->Trigger();
    else
        ficman_script->NewDocument();
}

// The recording target is global, so it is cleared when it still points at this window's list;
// otherwise it would point at recordLines_ after the window is destroyed. A target set by someone
// else is left alone.
TScriptForm::~TScriptForm()
{
    if (recording_ && TCustomAbstractAction::RecordingTarget() == &recordLines_)
        TCustomAbstractAction::SetRecordingTarget(nullptr);
}

// The editor's background in the normal state, and the memo's after a run.
QColor TScriptForm::TooltipColour() const { return palette().color(QPalette::ToolTipBase); }
QColor TScriptForm::WorkspaceColour() const { return palette().color(QPalette::Dark); }

void TScriptForm::CreateActions()
{
    al_script = new TBVActionList(this);
    al_script->setObjectName(QStringLiteral("al_script"));
    const QString category = QStringLiteral("Borvel");

    // Keeps the window's frame in the preferences as a rectangle, applied when the preferences
    // load.
    raScriptFormSave = new TRectAction(QStringLiteral("raScriptFormSave"), al_script);
    raScriptFormSave->SetName(QStringLiteral("raScriptFormSave"));
    raScriptFormSave->ScriptName = QStringLiteral("ScriptFormSave");
    raScriptFormSave->SetCaption(QStringLiteral("ScriptFormSave"));
    raScriptFormSave->ApplyWhenLoad = true;
    raScriptFormSave->DefaultValue = TRectValue{300, 300, 1100, 860};
    // Only a rectangle with positive width and height is applied. Example: the default {300, 300,
    // 1100, 860} moves the window to (300, 300) and sizes it 800 by 560.
    raScriptFormSave->InternalApply = [this](const TRectValue& r) {
        if (r.Right > r.Left && r.Bottom > r.Top) {
            move(r.Left, r.Top);
            resize(r.Right - r.Left, r.Bottom - r.Top);
        }
    };
    // Stores the current frame as left, top, right and bottom, with right = x + width.
    raScriptFormSave->InternalBeforeSave = [this](TRectValue& r) {
        r = TRectValue{x(), y(), x() + width(), y() + height()};
        return true;
    };

    // Builds an action in al_script with a single-key shortcut. It is added to the window's
    // actions, as Qt needs for the shortcut to fire in this window.
    auto nope = [&](const char* id, const char* script, Qt::Key key, const QString& caption,
                    const QString& hint, int image) {
        auto* a = new TNopeAction(QLatin1String(id), al_script);
        a->SetName(QLatin1String(id));
        a->ScriptName = QLatin1String(script);
        a->SetShortCut(QKeySequence(key));
        a->SetCaption(caption);
        a->SetHint(hint);
        a->SetImageIndex(image);
        a->Category = category;
        addAction(a);
        return a;
    };
    naExecuteMacro = nope("naExecuteMacro", "ExecuteMacro", Qt::Key_F5, QStringLiteral("Exécuter"),
                          QStringLiteral("Exécuter la macro"), 20);
    // Both recording actions get an empty ScriptName.
    naStartMacro = nope("naStartMacro", "", Qt::Key_F3, QStringLiteral("Démarrer"),
                        QStringLiteral("Commencer à  enregistrer une macro"), 18);
    naStopMacro = nope("naStopMacro", "", Qt::Key_F4, QStringLiteral("Arrêter"),
                       QStringLiteral("Arrêter l'enregistrement de la macro"), 19);
    raScriptFormSave->Category = category;
    // Handlers are wired after all three actions exist, because each one calls a method of this
    // window.
    naExecuteMacro->InternalApply = [this] { Run(); };
    naStartMacro->InternalApply = [this] { StartRecording(); };
    naStopMacro->InternalApply = [this] { StopRecording(); };

    // Asks before overwriting or deleting, offers only .txt files, accepts files dropped on the
    // editor and remembers 50 recent files.
    ficman_script = new TFichierMan(this, TFichierKind::ScriptPage);
    ficman_script->setObjectName(QStringLiteral("ficman_script"));
    ficman_script->DeleteExisting = ctAskif;
    ficman_script->SaveType = ctAskif;
    ficman_script->ExistingOnly = false;
    ficman_script->Filter = QStringLiteral("Fichiers Macro (*.txt)|*.txt");
    ficman_script->DefaultExtension = QStringLiteral(".txt");
    ficman_script->NewFileName = QStringLiteral("script.txt");
    ficman_script->SetDragControl(Editor);
    ficman_script->SetRecentLength(50);

    ficman_script->OnNewFile = [this] {
        SetEditorText(NewScriptTemplate().join(u'\n'));
        SetStatus(QStringLiteral("Nouveau"));
        ResetColours(TooltipColour());
    };
    // On a read failure the editor keeps its previous text, the status still becomes "Ouvert", and
    // false is returned.
    ficman_script->OnOpenFile = [this](const QString& path) {
        bool ok = false;
        const QString text = ReadMacroFile(path, &ok);
        if (ok)
            SetEditorText(text);
        SetStatus(QStringLiteral("Ouvert"));
        ResetColours(TooltipColour());
        return ok;
    };
    // The text always ends with a newline, e.g. "end." is written as "end.\n". Success needs every
    // byte written and the commit to succeed, and only then does the status change.
    ficman_script->OnSaveFile = [this](const QString& path) {
        // Written whole or not at all: the previous file stays until the new one is complete.
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        QString text = Editor->toPlainText();
        if (!text.endsWith(u'\n'))
            text += u'\n';
        const QByteArray bytes = EncodeMacroText(text);
        const bool ok = f.write(bytes) == bytes.size() && f.commit();
        if (ok)
            SetStatus(QStringLiteral("Enregistré"));
        return ok;
    };
    // The file actions join the window too, so their shortcuts fire here.
    for (QAction* a : ficman_script->Actions())
        addAction(a);
}

void TScriptForm::CreateMenus()
{
    TFichierMan* fm = ficman_script;
    miHelp = new QAction(QStringLiteral("Afficher l'Aide"), this);
    miClose = new QAction(QStringLiteral("Fermer"), this);
    connect(miClose, &QAction::triggered, this, [this] { close(); });

    QMenu* scripts = menuBar()->addMenu(QStringLiteral("Scripts"));
    // Skips null pointers, so a file action that the manager leaves unset is simply left out.
    auto add = [](QMenu* menu, QAction* a) {
        if (a)
            menu->addAction(a);
    };
    add(scripts, fm->naNewFile);
    add(scripts, fm->waOpenFile);
    add(scripts, fm->naPasteFile);
    add(scripts, fm->naSaveFile);
    add(scripts, fm->waSaveFileAs);
    scripts->addSeparator();
    add(scripts, fm->naParentFolder);
    scripts->addSeparator();
    // Only the first five recent-file entries appear in the menu, though the manager remembers 50.
    for (int i = 0; i < 5; ++i)
        add(scripts, fm->naRecent[i]);
    scripts->addSeparator();
    scripts->addAction(miHelp);
    scripts->addAction(miClose);

    QMenu* macros = menuBar()->addMenu(QStringLiteral("Macros"));
    macros->addAction(naStartMacro);
    macros->addAction(naStopMacro);
    macros->addAction(naExecuteMacro);

    // One image list serves the script actions, the file actions and the Help and Close buttons.
    const QList<QIcon> images = AppImages();
    al_script->SetImages(images);
    fm->SetImages(images);
    ScriptBar = addToolBar(QStringLiteral("ScriptBar"));
    ScriptBar->setObjectName(QStringLiteral("ScriptBar"));
    ScriptBar->setMovable(false);
    // The casts give the initializer list a single element type, QAction*.
    for (QAction* a : {static_cast<QAction*>(fm->naNewFile), static_cast<QAction*>(fm->waOpenFile),
                       static_cast<QAction*>(fm->naPasteFile), static_cast<QAction*>(fm->naSaveFile),
                       static_cast<QAction*>(fm->naParentFolder)})
        if (a)
            ScriptBar->addAction(a);
    // The expanding spacer pushes the Help and Close buttons to the right end of the toolbar.
    auto* spacer = new QWidget(ScriptBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ScriptBar->addWidget(spacer);
    HelpButton = new QToolButton(ScriptBar);
    HelpButton->setText(QStringLiteral("Aide"));
    HelpButton->setIcon(images.value(AppImage::Help));
    // The Help button only triggers miHelp; no handler for miHelp is connected here.
    connect(HelpButton, &QToolButton::clicked, miHelp, &QAction::trigger);
    ScriptBar->addWidget(HelpButton);
    CloseButton = new QToolButton(ScriptBar);
    CloseButton->setText(QStringLiteral("Fermer"));
    CloseButton->setIcon(images.value(AppImage::Close));
    CloseButton->setToolTip(QStringLiteral("Fermer la page des scripts"));
    connect(CloseButton, &QToolButton::clicked, this, [this] { close(); });
    ScriptBar->addWidget(CloseButton);
}

// The same script goes to the action list and to the file manager. Run does nothing until this has
// been called with a non-null script.
void TScriptForm::SetScript(TBVScript* script)
{
    script_ = script;
    al_script->SetPascalScript(script);
    ficman_script->SetPascalScript(script);
}

// Reads inside the section named after the window ("ScriptForm"). Each load runs even when the
// other fails, and the section is closed only if it was opened.
bool TScriptForm::LoadFromPrefs(TBorvelPreferences* prefs)
{
    const bool opened = prefs->OpenSection(objectName());
    bool ok = al_script->LoadFromPrefs(prefs);
    // The call comes before "&& ok", so a failed first load cannot short-circuit this one.
    ok = ficman_script->LoadFromPrefs(prefs) && ok;
    if (opened)
        prefs->CloseSection();
    return ok;
}

// Saves in the reverse order of LoadFromPrefs: file manager first, then the actions.
bool TScriptForm::SaveToPrefs(TBorvelPreferences* prefs)
{
    const bool opened = prefs->OpenSection(objectName());
    bool ok = ficman_script->SaveToPrefs(prefs);
    ok = al_script->SaveToPrefs(prefs) && ok;
    if (opened)
        prefs->CloseSection();
    return ok;
}

// Lays out again once the window is shown, when the menu, toolbar and status bar have their real
// heights.
void TScriptForm::ShowPage()
{
    show();
    LayoutPage();
    raise();
    activateWindow();
}

// The first client row below the menu bar; 0 when there is no visible menu bar.
int TScriptForm::ClientTop() const
{
    const QWidget* menu = menuWidget();
    return menu && !menu->isHidden() ? menu->geometry().bottom() + 1 : 0;
}

int TScriptForm::ToolbarHeight() const
{
    return ScriptBar && !ScriptBar->isHidden() ? ScriptBar->height() : 0;
}

int TScriptForm::StatusHeight() const
{
    return statusBar()->isHidden() ? 0 : statusBar()->height();
}

TScriptLayout TScriptForm::PageLayout() const
{
    // The layout gets the window's size less the menu bar, with the toolbar and status heights
    // taken out inside that area.
    return ComputeScriptLayout(QSize(width(), height() - ClientTop()), ToolbarHeight(), StatusHeight(),
                               kScriptMemoHeight, Panel->sizeHint());
}

// laying_ blocks re-entry: setMinimumSize and the setGeometry calls can resize widgets, and those
// resizes come back here through resizeEvent and eventFilter.
void TScriptForm::LayoutPage()
{
    if (laying_)
        return;
    laying_ = true;
    const QSize least = ScriptMinimumClient(ToolbarHeight(), StatusHeight(), kScriptMemoHeight, Panel->sizeHint());
    // The minimum client size, plus the menu bar's height, becomes the window's minimum.
    setMinimumSize(least + QSize(0, ClientTop()));
    // Client coordinates to the central widget's.
    const TScriptLayout l = PageLayout();
    // Example: with ClientTop 22 and the central widget at (0, 60), the offset is (0, -38), so a
    // client rectangle at y 60 lands at y 22 in the central widget.
    const QPoint offset = QPoint(0, ClientTop()) - centralWidget()->pos();
    Editor->setGeometry(l.Editor.translated(offset));
    Memo->setGeometry(l.Memo.translated(offset));
    Panel->setGeometry(l.Panel.translated(offset));
    // The two status labels take their rectangles untranslated, unlike the three widgets above.
    lbFileName->setGeometry(l.FileNamePanel);
    lbState->setGeometry(l.StatePanel);
    laying_ = false;
}

void TScriptForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    LayoutPage();
}

void TScriptForm::HidePage() { hide(); }

// OnClosed runs only when the close was accepted.
void TScriptForm::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && OnClosed)
        OnClosed();
}

bool TScriptForm::eventFilter(QObject* watched, QEvent* event)
{
    // The toolbar and the status bar are placed by the window: the page
    // follows when they move or change height.
    if (event->type() == QEvent::Resize && (watched == centralWidget() || watched == statusBar()))
        LayoutPage();
    // Ctrl+V pastes text while the editor has the focus, a file otherwise.
    if (watched == Editor && ficman_script && ficman_script->naPasteFile) {
        // With the editor focused, the file-paste shortcut is removed so Ctrl+V reaches the
        // editor's own paste. It is restored when the focus leaves.
        if (event->type() == QEvent::FocusIn)
            ficman_script->naPasteFile->SetShortCut(QKeySequence());
        else if (event->type() == QEvent::FocusOut)
            ficman_script->naPasteFile->SetShortCut(QKeySequence(Qt::CTRL | Qt::Key_V));
    }
    // The event is never consumed here: it always continues to its target.
    return QMainWindow::eventFilter(watched, event);
}

QString TScriptForm::FileNameText() const { return lbFileName->text(); }
QString TScriptForm::StateText() const { return lbState->text(); }

// The file name label shows only the last part of the current path, with no folders.
void TScriptForm::SetStatus(const QString& state)
{
    lbFileName->setText(QFileInfo(ficman_script->CurrentPath()).fileName());
    lbState->setText(state);
}

// Sets text without marking the file modified: the textChanged handler returns while loading_ is
// true.
void TScriptForm::SetEditorText(const QString& text)
{
    loading_ = true;
    Editor->setPlainText(text);
    loading_ = false;
}

QColor TScriptForm::EditorBackground() const { return Editor->palette().color(QPalette::Base); }

// Clears the memo back to the workspace colour and gives the editor and every token format the new
// background.
void TScriptForm::ResetColours(const QColor& colour)
{
    Memo->clear();
    QPalette mp = Memo->palette();
    mp.setColor(QPalette::Base, WorkspaceColour());
    Memo->setPalette(mp);
    QPalette ep = Editor->palette();
    ep.setColor(QPalette::Base, colour);
    Editor->setPalette(ep);
    // Highlighting again changes formats only: not an edit of the script.
    const bool wasLoading = loading_;
    loading_ = true;
    Highlighter->SetBackground(colour);
    loading_ = wasLoading;
}

// The memo is cleared even when there is no script or one is running; in those cases nothing else
// happens.
void TScriptForm::Run()
{
    Memo->clear();
    if (!script_ || script_->Running())
        return;
    script_->Script = Editor->toPlainText();
    // Compile messages are shown before Execute runs, then Messages is read again after Execute
    // and appended.
    script_->Compile();
    for (const QString& line : script_->Messages())
        Memo->appendPlainText(line);
    script_->Execute();
    for (const QString& line : script_->Messages())
        Memo->appendPlainText(line);
    // After a run the memo takes the tooltip colour, which sets it apart from its cleared
    // workspace colour.
    QPalette mp = Memo->palette();
    mp.setColor(QPalette::Base, TooltipColour());
    Memo->setPalette(mp);
}

void TScriptForm::StartRecording()
{
    // Starts on a white editor, with the three opening lines: header, empty line, "begin". This
    // setPlainText is not guarded by loading_, so it marks the file modified.
    ResetColours(Qt::white);
    recordLines_ = {RecordingHeader(QDateTime::currentDateTime()), QString(), QStringLiteral("begin")};
    Editor->setPlainText(recordLines_.join(u'\n'));
    // Set to 3, so the timer appends only the lines recorded from now on.
    recordShown_ = recordLines_.size();
    recording_ = true;
    TCustomAbstractAction::SetRecordingTarget(&recordLines_);
    recordTimer_->start();
}

void TScriptForm::ShowRecordedLines()
{
    while (recordShown_ < recordLines_.size())
        Editor->appendPlainText(recordLines_[recordShown_++]);
}

// The colours are reset and the timer stopped even when no recording is running; only a running
// recording gets its closing "end.".
void TScriptForm::StopRecording()
{
    ResetColours(TooltipColour());
    recordTimer_->stop();
    if (!recording_)
        return;
    recording_ = false;
    if (TCustomAbstractAction::RecordingTarget() == &recordLines_)
        TCustomAbstractAction::SetRecordingTarget(nullptr);
    // The closing "end." goes into the list, and the flush that follows shows it together with any
    // lines the timer had not yet copied.
    recordLines_.append(QStringLiteral("end."));
    ShowRecordedLines();
}
