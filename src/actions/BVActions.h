#pragma once
// Typed actions: user-interface actions that carry one value of a fixed kind,
// a default, a persisted name (ScriptName), a command-line switch and a macro
// procedure. Setting a value runs one apply protocol and records a macro line
// while a recording is on.
#include "base/Color.h"
#include "prefs/BorvelPreferences.h"
#include "prefs/FontValue.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <optional>

class TCustomBVActionList;
class TBVScript;

// Every colour name with its colour.
QList<QPair<QString, TColor>> BVColorNames();
// Named colour lookup, case-insensitive ("clRed", "CLBTNFACE").
bool BVIdentToColor(const QString& name, TColor& color);
// A colour name, a decimal number or a hexadecimal number after "$".
bool BVTextToColor(const QString& text, TColor& color);
// Colour as "$" followed by at least six upper-case hexadecimal digits.
QString BVColorToHex(TColor color);
// Boolean reading of a text: trimmed and lower-cased, "true", "vrai", "t",
// "v" or a decimal integer other than 0 read true; anything else false.
bool BVTextToBool(const QString& text);
// A string as a Pascal literal body: single quotes doubled.
QString BVQuotePascal(const QString& text);

class TCustomAbstractAction : public QAction {
    Q_OBJECT
public:
    // The action's QObject owner is the first window met walking up the
    // ownership chain from `owner` (itself included), or the top of the chain.
    explicit TCustomAbstractAction(QObject* owner = nullptr);
    // As above with the list as owner; stores the id, inserts the action into
    // the list and sets Category to "internal".
    TCustomAbstractAction(const QString& internalId, TCustomBVActionList* list);
    ~TCustomAbstractAction() override;

    bool IncludePrefs = true;
    QString InternalId;
    QString Variables;
    QStringList Comments;
    bool ApplyWhenLoad = false;
    QString ScriptName;
    QString Switch;
    // Fired after ImageIndex changed to a different value while the action
    // belongs to a list: the list's images and the new index.
    std::function<void(const QList<QIcon>& images, int index)> OnImageChanged;
    QString Category;

    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    // Tool tip and status tip; a text "short|long" gives the short part to
    // the tool tip and the long part to the status tip.
    QString Hint() const { return hint_; }
    void SetHint(const QString& hint);
    QKeySequence ShortCut() const { return shortCut_; }
    void SetShortCut(const QKeySequence& key);
    // Further key combinations as texts such as "Alt+P".
    QStringList SecondaryShortcuts() const { return secondaryShortcuts_; }
    void SetSecondaryShortcuts(const QStringList& keys);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);
    // The list's image at ImageIndex, or a null icon.
    QIcon ImageIcon() const;
    TCustomBVActionList* ActionList() const;

    // Declares the action's macro procedure(s) to the script host.
    virtual bool RegisterInScript(TBVScript* script) = 0;
    // What a menu item, button or shortcut does (wired to triggered()).
    virtual void Trigger() = 0;
    // Declaration shown on the help page; fills an empty Variables.
    virtual QString ScriptDeclaration() = 0;
    // Usage text of the switch; fills an empty Variables.
    virtual QString SwitchUsage() = 0;
    // Clears Category, ScriptName, shortcuts and every code-assigned handler.
    virtual void ResetBindings();
    // Sets the value from a command-line value text.
    virtual void SetValueFromText(const QString& text) = 0;
    virtual void Apply() = 0;
    virtual bool LoadFromPrefs(TBorvelPreferences* prefs) = 0;
    virtual bool SaveToPrefs(TBorvelPreferences* prefs) = 0;

    // Process-wide macro recording (user-interface thread only). A line is
    // written while a target is set and the guard is clear; an action sets the
    // guard while its own apply runs.
    static void SetRecordingTarget(QStringList* lines);
    static QStringList* RecordingTarget();
    static bool RecordingGuard();
    static void ResetRecordingGuard();

protected:
    // Sets the guard for its lifetime when it wrote a line (or when asked to
    // guard without a line); clears it again when it set it.
    class TRecordScope {
    public:
        TRecordScope() = default;
        ~TRecordScope();
        // True when recording is on and not guarded.
        static bool CanRecord();
        void Record(const QString& line);
        void GuardOnly();
        TRecordScope(const TRecordScope&) = delete;
        TRecordScope& operator=(const TRecordScope&) = delete;

    private:
        bool setHere_ = false;
    };

    // Fills an empty Variables with `def` and returns it.
    QString VariablesOr(const QString& def);
    QString ValueDeclaration(const QString& typeName, const QString& defVar);
    QString ValueUsage(const QString& defVar);
    QString MacroPrefix() const { return QStringLiteral("    ") + ScriptName; }

private:
    friend class TCustomBVActionList;
    void AttachToList(TCustomBVActionList* list);
    void RefreshIcon();
    void UpdateShortcuts();

    QPointer<TCustomBVActionList> list_;
    int imageIndex_ = -1;
    QString hint_;
    QKeySequence shortCut_;
    QStringList secondaryShortcuts_;
};

class TAbstractAction : public TCustomAbstractAction {
public:
    using TCustomAbstractAction::TCustomAbstractAction;
};

// A command: no value.
class TNopeAction : public TAbstractAction {
public:
    using TAbstractAction::TAbstractAction;

    std::function<bool()> InternalPrepare;
    std::function<bool()> InternalBeforeSave;
    std::function<void()> InternalApply;
    // Given a value on the command line ("/exec=FILE"), the command runs this
    // with the value instead of Apply when it is set.
    std::function<void(const QString&)> InternalValueApply;

    std::function<bool()> OnPrepare;
    std::function<void()> OnBeforeApply;
    std::function<void()> OnAfterApply;
    std::function<bool()> BeforeSave;

    bool RegisterInScript(TBVScript* script) override;
    void Trigger() override;
    QString ScriptDeclaration() override;
    QString SwitchUsage() override;
    void ResetBindings() override;
    void SetValueFromText(const QString& text) override;
    void Apply() override;
    bool LoadFromPrefs(TBorvelPreferences* prefs) override;
    bool SaveToPrefs(TBorvelPreferences* prefs) override;
};

// What sets one value kind apart from the others. TValueAction<T> does all
// the rest the same way for every kind; the descriptor of each value type is
// defined with it.
template <typename T>
struct TValueKind {
    // Macro declaration "procedure <S>(const <V>:<typeName>);" and switch
    // usage "/<W>=<V>". An empty Variables takes `variables`, or for the usage
    // `usageVariables` when set, from whichever text is built first.
    const char* typeName = nullptr;
    const char* variables = nullptr;
    const char* usageVariables = nullptr;
    // A fixed parameter list: the declaration ignores Variables.
    const char* parameters = nullptr;
    // The macro procedure's argument count and the value they give; the
    // current value supplies what the arguments do not cover.
    int argCount = 1;
    T (*fromArgs)(const QVariantList& args, const T& current) = nullptr;
    // The value a command-line text gives; none leaves the action untouched.
    // No function: the kind cannot be given on the command line.
    std::optional<T> (*fromText)(const QString& text) = nullptr;
    // The preferences' reading and writing operations for the type.
    T (*read)(TBorvelPreferences& prefs, const QString& key, const T& def) = nullptr;
    bool (*write)(TBorvelPreferences& prefs, const QString& key, const T& value) = nullptr;
    // The arguments of the macro line "    <S>(<arguments>);".
    QString (*macroArgs)(const T& value) = nullptr;
    // Setting the current value again does nothing at all.
    bool ignoresSameValue = false;
};

// The value kinds' engine: apply protocol, macro procedure, texts and
// persistence, driven by the kind's descriptor.
template <typename T>
class TValueAction : public TAbstractAction {
public:
    using ValueType = T;
    // OnPrepare, OnDefault, BeforeSave and their code-assigned twins receive
    // the value by reference and return false to stop.
    using TValueEvent = std::function<bool(T&)>;
    using TApplyEvent = std::function<void(const T&)>;

    using TAbstractAction::TAbstractAction;

    TValueEvent InternalPrepare;
    TValueEvent InternalDefault;
    TValueEvent InternalBeforeSave;
    TApplyEvent InternalApply;

    TValueEvent OnPrepare;
    TValueEvent OnDefault;
    TValueEvent BeforeSave;
    TApplyEvent OnBeforeApply;
    TApplyEvent OnAfterApply;

    T DefaultValue{};

    const T& Value() const { return value_; }
    // Stores the value, records the macro line and applies.
    void SetValue(const T& value);

    bool RegisterInScript(TBVScript* script) override;
    void Trigger() override;
    QString ScriptDeclaration() override;
    QString SwitchUsage() override;
    void ResetBindings() override;
    void SetValueFromText(const QString& text) override;
    void Apply() override;
    bool LoadFromPrefs(TBorvelPreferences* prefs) override;
    bool SaveToPrefs(TBorvelPreferences* prefs) override;

protected:
    static const TValueKind<T> Kind;

    T value_{};

private:
    QString MacroLine() const;
};

class TWidestringAction : public TValueAction<QString> {
public:
    using TValueAction::TValueAction;
};

class TIntegerAction : public TValueAction<int> {
public:
    using TValueAction::TValueAction;
};

class TColorAction : public TValueAction<TColor> {
public:
    using TValueAction::TValueAction;
};

class TDoubleAction : public TValueAction<double> {
public:
    using TValueAction::TValueAction;
};

class TBooleanAction : public TValueAction<bool> {
public:
    using TValueAction::TValueAction;
};

class TPointAction : public TValueAction<QPoint> {
public:
    using TValueAction::TValueAction;
    using TValueAction::SetValue;
    void SetValue(int x, int y);
};

class TRectAction : public TValueAction<TRectValue> {
public:
    using TValueAction::TValueAction;
    using TValueAction::SetValue;
    // The order of the macro procedure's parameters.
    void SetValue(int left, int right, int top, int bottom);
};

class TFontAction : public TValueAction<TFontValue> {
public:
    using TValueAction::TValueAction;
    using TValueAction::SetValue;
    // Builds the value from the current one with these parts replaced.
    void SetValue(const QString& name, int size, TColor color, bool isBold, bool isItalic,
                  bool isUnderline, bool isStrikeOut);
};

// A two-state action: its value is Checked; caption, hint and image follow
// the state.
class TCheckAction : public TCustomAbstractAction {
public:
    explicit TCheckAction(QObject* owner = nullptr);
    TCheckAction(const QString& internalId, TCustomBVActionList* list);

    bool DefaultValue = false;

    QString TrueCaption() const { return trueCaption_; }
    void SetTrueCaption(const QString& text);
    QString FalseCaption() const { return falseCaption_; }
    void SetFalseCaption(const QString& text);
    int TrueImageIndex() const { return trueImageIndex_; }
    void SetTrueImageIndex(int index);
    int FalseImageIndex() const { return falseImageIndex_; }
    void SetFalseImageIndex(int index);
    QString TrueHint() const { return trueHint_; }
    void SetTrueHint(const QString& text);
    QString FalseHint() const { return falseHint_; }
    void SetFalseHint(const QString& text);

    std::function<void()> InternalTrueApply;
    std::function<void()> InternalFalseApply;
    std::function<bool()> InternalPrepare;
    std::function<bool(bool&)> InternalDefault;
    std::function<bool(bool&)> InternalBeforeSave;

    std::function<void()> OnBeforeTrueApply;
    std::function<void()> OnBeforeFalseApply;
    std::function<void()> OnAfterTrueApply;
    std::function<void()> OnAfterFalseApply;
    std::function<bool()> OnPrepare;
    std::function<bool(bool&)> OnDefault;
    std::function<bool(bool&)> BeforeSave;

    bool Checked() const { return checked_; }
    // Sets the state, records "set<S>(True|False);" and applies. Use this,
    // not QAction::setChecked, which only changes what menus show.
    void SetChecked(bool value);
    void Toggle() { SetChecked(!checked_); }
    // Sets the state and applies without recording and without the guard.
    void SetCheckedSilently(bool value);

    bool RegisterInScript(TBVScript* script) override;
    void Trigger() override;
    QString ScriptDeclaration() override;
    QString SwitchUsage() override;
    void ResetBindings() override;
    void SetValueFromText(const QString& text) override;
    void Apply() override;
    bool LoadFromPrefs(TBorvelPreferences* prefs) override;
    bool SaveToPrefs(TBorvelPreferences* prefs) override;

private:
    void SetBaseChecked(bool value);
    void ShowState();

    bool checked_ = false;
    QString trueCaption_;
    QString falseCaption_;
    int trueImageIndex_ = -1;
    int falseImageIndex_ = -1;
    QString trueHint_;
    QString falseHint_;
};
