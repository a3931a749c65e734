#pragma once
// The script page: a window in which macros are written, recorded, run,
// opened and saved. A Pascal-highlighting editor, a message area for the
// compiler's and the run's reports, a toolbar and menus for script files,
// and the three macro commands (start recording, stop recording, run).
#include "actions/BVActionList.h"
#include "actions/BVActions.h"
#include "actions/ScriptHost.h"
#include "shell/FichierMan.h"
#include "shell/ScriptLayout.h"

#include <QColor>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <array>
#include <functional>

class QDateTime;
class QLabel;
class QPlainTextEdit;
class QTimer;
class QToolBar;
class QToolButton;

// Pascal highlighting of the macro text.
class TPascalHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    enum TTokenClass {
        tcComment,
        tcDeclaration,
        tcFunctionCall,
        tcIdentifier,
        tcNumber,
        tcPlain,
        tcPreprocessor,
        tcReserved,
        tcStatement,
        tcString,
        tcSymbol,
        tcCount
    };

    explicit TPascalHighlighter(QTextDocument* document);

    const QTextCharFormat& Format(TTokenClass tc) const { return formats_[tc]; }
    // Gives every token class the background `colour` and highlights again.
    void SetBackground(const QColor& colour);
    // The class of a word (reserved word, statement or identifier).
    static TTokenClass WordClass(const QString& word);

protected:
    void highlightBlock(const QString& text) override;

private:
    std::array<QTextCharFormat, tcCount> formats_;
};

class TScriptForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TScriptForm(QWidget* parent = nullptr);
    ~TScriptForm() override;

    // The text of a new script.
    static const QStringList& NewScriptTemplate();

    QPlainTextEdit* Editor = nullptr;
    TPascalHighlighter* Highlighter = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QWidget* Panel = nullptr;
    QToolBar* ScriptBar = nullptr;
    QToolButton* HelpButton = nullptr;
    QToolButton* CloseButton = nullptr;
    QAction* miHelp = nullptr;   // "Afficher l'Aide"
    QAction* miClose = nullptr;  // "Fermer"
    QLabel* lbFileName = nullptr;
    QLabel* lbState = nullptr;

    // The script host (not owned). Hands it to the page's action lists.
    TBVScript* BVScript() const { return script_.data(); }
    void SetScript(TBVScript* script);

    TBVActionList* al_script = nullptr;
    TFichierMan* ficman_script = nullptr;
    QPointer<TRectAction> raScriptFormSave;
    QPointer<TNopeAction> naExecuteMacro;
    QPointer<TNopeAction> naStartMacro;
    QPointer<TNopeAction> naStopMacro;

    // Shows the window in front; hides it.
    void ShowPage();
    void HidePage();
    // Called when the window was closed by its own means.
    std::function<void()> OnClosed;

    // The two status panels.
    QString FileNameText() const;
    QString StateText() const;

    // The macro commands.
    void Run();
    void StartRecording();
    void StopRecording();
    bool Recording() const { return recording_; }
    // Empties the message area and gives the editor and every token class
    // the background `colour`.
    void ResetColours(const QColor& colour);
    QColor EditorBackground() const;

    // The page's section "ScriptForm" (opened at the current level): its
    // window rectangle and its script files, the last one reopened.
    bool LoadFromPrefs(TBorvelPreferences* prefs);
    bool SaveToPrefs(TBorvelPreferences* prefs);

    // "//Macro enregistrée le <long date> à <long time>".
    static QString RecordingHeader(const QDateTime& when);

    // The layout for the current size (client coordinates: the area below
    // the menu bar, which starts at ClientTop in the window).
    TScriptLayout PageLayout() const;
    int ClientTop() const;
    // Places the editor, the message area, the panel and the status panels.
    void LayoutPage();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void SetEditorText(const QString& text);
    void SetStatus(const QString& state);
    int ToolbarHeight() const;
    int StatusHeight() const;
    void ShowRecordedLines();
    QColor TooltipColour() const;
    QColor WorkspaceColour() const;

    QPointer<TBVScript> script_;
    bool loading_ = false;
    bool recording_ = false;
    bool laying_ = false;
    QStringList recordLines_;
    qsizetype recordShown_ = 0;
    QTimer* recordTimer_ = nullptr;
};
