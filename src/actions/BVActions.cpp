/*
 * Implements the action types and their text helpers. The base action takes the nearest window as
 * its owner, splits hints into tooltip and status text, merges shortcuts and takes its icon from
 * its list's image list. Command, value and two-state actions each register script procedures, run
 * their handlers in before, internal, after order, and can append a macro line to one shared
 * recording target. A shared guard flag lets only the outermost action in a chain of nested
 * applies record. Value actions take every per-type behaviour, such as argument and text parsing,
 * preference reading and writing and macro text, from the Kind table of their type.
 */
#include "actions/BVActions.h"

#include "actions/BVActionList.h"
#include "actions/ScriptHost.h"

#include <QLocale>
#include <QWidget>
#include <cmath>
#include <exception>

namespace {

// The list that macro lines go to while recording, shared by every action; null when nothing is
// recorded.
QStringList* gRecordingTarget = nullptr;
// Set while an outer action's record scope is active, so that actions applied by its handlers do
// not record lines of their own.
bool gRecordingGuard = false;

QObject* ResolveOwner(QObject* given)
{
    // Returns the first ancestor that is a window, or else the topmost ancestor. A child widget
    // inside a dialog therefore gives the dialog, and only a null argument gives null.
    for (QObject* o = given; o; o = o->parent()) {
        if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
            return o;
        if (!o->parent())
            return o;
    }
    return nullptr;
}

QString BoolText(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// Decimal integer, surrounding spaces allowed; false when not one.
bool ReadDecimal(const QString& text, int& out)
{
    bool ok = false;
    // Base 10 rejects text such as "12abc". On failure `out` keeps its previous value.
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok)
        out = v;
    return ok;
}

int DecimalOrZero(const QString& text)
{
    int v = 0;
    return ReadDecimal(text, v) ? v : 0;
}

// The inside of "(...)" after trimming, or a null string.
QString Bracketed(const QString& text)
{
    const QString t = text.trimmed();
    // Callers test the result with isNull, so text that is not enclosed in brackets, such as
    // "3,4", is told apart from "()".
    if (t.size() < 2 || !t.startsWith(u'(') || !t.endsWith(u')'))
        return {};
    return t.mid(1, t.size() - 2);
}

QLocale ValueLocale()
{
    QLocale loc;
    // Without group separators, "1,234" is not read as 1234 in locales that group with commas, and
    // written numbers never carry a separator.
    loc.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return loc;
}

struct TColorName {
    const char* name;
    TColor color;
};

// The lookup takes the first case-insensitive match. The order also sets the order that
// BVColorNames returns.
constexpr TColorName kColorNames[] = {
    {"clBlack", BVColors::clBlack},
    {"clMaroon", BVColors::clMaroon},
    {"clGreen", BVColors::clGreen},
    {"clOlive", BVColors::clOlive},
    {"clNavy", BVColors::clNavy},
    {"clPurple", BVColors::clPurple},
    {"clTeal", BVColors::clTeal},
    {"clGray", BVColors::clGray},
    {"clSilver", BVColors::clSilver},
    {"clRed", BVColors::clRed},
    {"clLime", BVColors::clLime},
    {"clYellow", BVColors::clYellow},
    {"clBlue", BVColors::clBlue},
    {"clFuchsia", BVColors::clFuchsia},
    {"clAqua", BVColors::clAqua},
    {"clWhite", BVColors::clWhite},
    {"clMoneyGreen", BVColors::clMoneyGreen},
    {"clSkyBlue", BVColors::clSkyBlue},
    {"clCream", BVColors::clCream},
    {"clMedGray", BVColors::clMedGray},
    {"clActiveBorder", BVColors::clActiveBorder},
    {"clActiveCaption", BVColors::clActiveCaption},
    {"clAppWorkSpace", BVColors::clAppWorkSpace},
    {"clBackground", BVColors::clBackground},
    {"clBtnFace", BVColors::clBtnFace},
    {"clBtnHighlight", BVColors::clBtnHighlight},
    {"clBtnShadow", BVColors::clBtnShadow},
    {"clBtnText", BVColors::clBtnText},
    {"clCaptionText", BVColors::clCaptionText},
    {"clDefault", BVColors::clDefault},
    {"clGradientActiveCaption", BVColors::clGradientActiveCaption},
    {"clGradientInactiveCaption", BVColors::clGradientInactiveCaption},
    {"clGrayText", BVColors::clGrayText},
    {"clHighlight", BVColors::clHighlight},
    {"clHighlightText", BVColors::clHighlightText},
    {"clHotLight", BVColors::clHotLight},
    {"clInactiveBorder", BVColors::clInactiveBorder},
    {"clInactiveCaption", BVColors::clInactiveCaption},
    {"clInactiveCaptionText", BVColors::clInactiveCaptionText},
    {"clInfoBk", BVColors::clInfoBk},
    {"clInfoText", BVColors::clInfoText},
    {"clMenu", BVColors::clMenu},
    {"clMenuBar", BVColors::clMenuBar},
    {"clMenuHighlight", BVColors::clMenuHighlight},
    {"clMenuText", BVColors::clMenuText},
    {"clNone", BVColors::clNone},
    {"clScrollBar", BVColors::clScrollBar},
    {"cl3DDkShadow", BVColors::cl3DDkShadow},
    {"cl3DLight", BVColors::cl3DLight},
    {"clWindow", BVColors::clWindow},
    {"clWindowFrame", BVColors::clWindowFrame},
    {"clWindowText", BVColors::clWindowText},
};

// Runs a load or save step; any exception becomes a false result.
template <typename F>
bool Guarded(F&& f)
{
    // Handlers that throw make a load or save report failure instead of leaving the walk over the
    // list.
    try {
        return f();
    } catch (...) {
        return false;
    }
}

}  // namespace

QList<QPair<QString, TColor>> BVColorNames()
{
    QList<QPair<QString, TColor>> out;
    for (const TColorName& entry : kColorNames)
        out.append({QLatin1String(entry.name), entry.color});
    return out;
}

bool BVIdentToColor(const QString& name, TColor& color)
{
    for (const TColorName& entry : kColorNames) {
        // Names match without regard to case, so "CLRED" gives clRed.
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
            color = entry.color;
            return true;
        }
    }
    return false;
}

bool BVTextToColor(const QString& text, TColor& color)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // Names are tried first, then "$" hexadecimal, then decimal. For example "$FF" gives 255 and
    // "clRed" gives clRed.
    if (BVIdentToColor(t, color))
        return true;
    bool ok = false;
    if (t.startsWith(u'$')) {
        const QString digits = t.mid(1);
        if (digits.isEmpty() || digits.size() > 8)
            return false;
        // Only hexadecimal digits pass, and at most 8 of them, so the value always fits in 32
        // bits.
        for (QChar c : digits) {
            const char16_t u = c.unicode();
            if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
                return false;
        }
        const uint v = digits.toUInt(&ok, 16);
        if (!ok)
            return false;
        color = v;
        return true;
    }
    // Decimal, with an optional sign; negative numbers are the 32-bit pattern.
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        // The ASCII test keeps out digits from other scripts that isDigit accepts. A sign is
        // allowed only as the first character.
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && (c == u'-' || c == u'+')))
            return false;
    }
    const qlonglong v = t.toLongLong(&ok, 10);
    // The accepted range is INT32_MIN to UINT32_MAX. For example "-1" gives the bit pattern
    // 0xFFFFFFFF.
    if (!ok || v < INT32_MIN || v > UINT32_MAX)
        return false;
    color = static_cast<TColor>(static_cast<uint32_t>(v));
    return true;
}

QString BVColorToHex(TColor color)
{
    // Uppercase, padded with zeros to at least six digits. For example 255 gives "$0000FF".
    return QStringLiteral("$") + QString::number(color, 16).toUpper().rightJustified(6, u'0');
}

bool BVTextToBool(const QString& text)
{
    // "true", "vrai", "t" and "v" are accepted in any case, as is any nonzero decimal such as "2".
    // Anything else, including empty text, is false.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("vrai") || t == QLatin1String("t")
        || t == QLatin1String("v"))
        return true;
    int v = 0;
    return ReadDecimal(t, v) && v != 0;
}

QString BVQuotePascal(const QString& text)
{
    QString out = text;
    // Doubles each single quote, so "it's" becomes "it''s". The caller adds the surrounding
    // quotes.
    out.replace(u'\'', QStringLiteral("''"));
    return out;
}

// ---------------------------------------------------------------------------
// TCustomAbstractAction

TCustomAbstractAction::TCustomAbstractAction(QObject* owner)
    : QAction(ResolveOwner(owner))
{
    // A menu or shortcut activation reaches the subclass's own Trigger.
    connect(this, &QAction::triggered, this, [this] { Trigger(); });
}

TCustomAbstractAction::TCustomAbstractAction(const QString& internalId, TCustomBVActionList* list)
    : TCustomAbstractAction(static_cast<QObject*>(list))
{
    // The identifier is set before AddAction, so a list looking the action up meanwhile already
    // finds it. The category "internal" is set last.
    InternalId = internalId;
    if (list)
        list->AddAction(this);
    Category = QStringLiteral("internal");
}

TCustomAbstractAction::~TCustomAbstractAction()
{
    // The list holds only a guarded pointer, but removing the action here also drops the destroyed
    // connection.
    if (list_)
        list_->RemoveAction(this);
}

TCustomBVActionList* TCustomAbstractAction::ActionList() const
{
    return list_.data();
}

void TCustomAbstractAction::SetHint(const QString& hint)
{
    hint_ = hint;
    // Splits at the first '|'. For example "Open|Opens a file" gives the tooltip "Open" and the
    // status tip "Opens a file"; without a bar both get the whole text.
    const qsizetype bar = hint.indexOf(u'|');
    if (bar < 0) {
        setToolTip(hint);
        setStatusTip(hint);
    } else {
        setToolTip(hint.left(bar));
        setStatusTip(hint.mid(bar + 1));
    }
}

void TCustomAbstractAction::SetShortCut(const QKeySequence& key)
{
    shortCut_ = key;
    UpdateShortcuts();
}

void TCustomAbstractAction::SetSecondaryShortcuts(const QStringList& keys)
{
    secondaryShortcuts_ = keys;
    UpdateShortcuts();
}

void TCustomAbstractAction::UpdateShortcuts()
{
    // Rebuilds the whole shortcut list each time: the primary shortcut first, then each secondary
    // text read as portable text. Unreadable secondaries are dropped.
    QList<QKeySequence> keys;
    if (!shortCut_.isEmpty())
        keys.append(shortCut_);
    for (const QString& text : secondaryShortcuts_) {
        const QKeySequence k = QKeySequence::fromString(text, QKeySequence::PortableText);
        if (!k.isEmpty())
            keys.append(k);
    }
    setShortcuts(keys);
}

void TCustomAbstractAction::SetImageIndex(int index)
{
    // Setting the same index returns early, so OnImageChanged fires only on a real change and only
    // while the action is in a list.
    if (index == imageIndex_)
        return;
    imageIndex_ = index;
    RefreshIcon();
    if (list_ && OnImageChanged)
        OnImageChanged(list_->Images(), index);
}

QIcon TCustomAbstractAction::ImageIcon() const
{
    // No list, or an index outside the list's images, gives an empty icon.
    if (!list_ || imageIndex_ < 0 || imageIndex_ >= list_->Images().size())
        return {};
    return list_->Images().at(imageIndex_);
}

void TCustomAbstractAction::RefreshIcon()
{
    setIcon(ImageIcon());
}

void TCustomAbstractAction::AttachToList(TCustomBVActionList* list)
{
    list_ = list;
    // The icon depends on the list's images, so it is refreshed whenever the list changes,
    // including on detach.
    RefreshIcon();
}

void TCustomAbstractAction::ResetBindings()
{
    // Clears the category, script name and shortcuts only. Caption, hint and image stay as they
    // are.
    Category.clear();
    ScriptName.clear();
    shortCut_ = QKeySequence();
    secondaryShortcuts_.clear();
    UpdateShortcuts();
}

void TCustomAbstractAction::SetRecordingTarget(QStringList* lines)
{
    gRecordingTarget = lines;
}

QStringList* TCustomAbstractAction::RecordingTarget()
{
    return gRecordingTarget;
}

bool TCustomAbstractAction::RecordingGuard()
{
    return gRecordingGuard;
}

void TCustomAbstractAction::ResetRecordingGuard()
{
    gRecordingGuard = false;
}

TCustomAbstractAction::TRecordScope::~TRecordScope()
{
    // Only the scope that set the guard clears it. An inner scope that found the guard already set
    // leaves it for the outer scope to clear.
    if (setHere_)
        gRecordingGuard = false;
}

bool TCustomAbstractAction::TRecordScope::CanRecord()
{
    return gRecordingTarget && !gRecordingGuard;
}

void TCustomAbstractAction::TRecordScope::Record(const QString& line)
{
    if (!CanRecord())
        return;
    // The guard is set right after the line is written, so actions applied inside this one see
    // CanRecord false.
    gRecordingTarget->append(line);
    gRecordingGuard = true;
    setHere_ = true;
}

void TCustomAbstractAction::TRecordScope::GuardOnly()
{
    // Blocks nested recording without writing a line of its own.
    if (!CanRecord())
        return;
    gRecordingGuard = true;
    setHere_ = true;
}

QString TCustomAbstractAction::VariablesOr(const QString& def)
{
    // The default is stored on first use, so the declaration and the usage text later name the
    // same variable.
    if (Variables.isEmpty())
        Variables = def;
    return Variables;
}

QString TCustomAbstractAction::ValueDeclaration(const QString& typeName, const QString& defVar)
{
    // For example, ScriptName "Zoom" with the default "aInteger" and type "integer" gives
    // "procedure Zoom(const aInteger:integer);".
    return QStringLiteral("procedure ") + ScriptName + QStringLiteral("(const ") + VariablesOr(defVar)
        + u':' + typeName + QStringLiteral(");");
}

QString TCustomAbstractAction::ValueUsage(const QString& defVar)
{
    // For example, Switch "zoom" with the variable "aInteger" gives "/zoom=aInteger".
    return u'/' + Switch + u'=' + VariablesOr(defVar);
}

// ---------------------------------------------------------------------------
// TNopeAction

bool TNopeAction::RegisterInScript(TBVScript* script)
{
    // An action without a script name is not registered and reports false.
    if (!script || ScriptName.isEmpty())
        return false;
    QPointer<TNopeAction> self(this);
    // The guarded pointer makes a script call after the action is gone do nothing. Script calls go
    // straight to Apply, bypassing the prepare handlers.
    return script->AddProcedure(ScriptDeclaration(), [self](const QVariantList&) {
        if (self)
            self->Apply();
    });
}

void TNopeAction::Trigger()
{
    // Either prepare handler returning false cancels the trigger. OnPrepare runs before
    // InternalPrepare.
    if (OnPrepare && !OnPrepare())
        return;
    if (InternalPrepare && !InternalPrepare())
        return;
    Apply();
}

QString TNopeAction::ScriptDeclaration()
{
    return QStringLiteral("procedure ") + ScriptName + u';';
}

QString TNopeAction::SwitchUsage()
{
    return u'/' + Switch;
}

void TNopeAction::ResetBindings()
{
    TAbstractAction::ResetBindings();
    InternalPrepare = nullptr;
    InternalBeforeSave = nullptr;
    InternalApply = nullptr;
    InternalValueApply = nullptr;
}

void TNopeAction::SetValueFromText(const QString& text)
{
    // Non-empty text goes to the value handler when there is one. Otherwise the text is ignored
    // and the action is simply applied.
    if (InternalValueApply && !text.isEmpty()) {
        InternalValueApply(text);
        return;
    }
    Apply();
}

void TNopeAction::Apply()
{
    // The scope lives for the whole of Apply, so the guard also covers every handler below and is
    // cleared when Apply returns or unwinds.
    TRecordScope scope;
    if (!ScriptName.isEmpty() && TRecordScope::CanRecord())
        scope.Record(MacroPrefix() + u';');
    if (OnBeforeApply)
        OnBeforeApply();
    if (InternalApply)
        InternalApply();
    if (OnAfterApply)
        OnAfterApply();
}

bool TNopeAction::LoadFromPrefs(TBorvelPreferences*)
{
    return Guarded([this] {
        if (ApplyWhenLoad)
            Apply();
        return true;
    });
}

bool TNopeAction::SaveToPrefs(TBorvelPreferences*)
{
    return Guarded([this] {
        if (BeforeSave)
            BeforeSave();
        if (InternalBeforeSave)
            InternalBeforeSave();
        return true;
    });
}

// ---------------------------------------------------------------------------
// TValueAction<T>

template <typename T>
void TValueAction<T>::SetValue(const T& value)
{
    // Only kinds with ignoresSameValue skip an unchanged value. The value is stored before
    // recording, so MacroLine writes the new value.
    if (Kind.ignoresSameValue && value == value_)
        return;
    value_ = value;
    TRecordScope scope;
    if (TRecordScope::CanRecord())
        scope.Record(MacroLine());
    Apply();
}

template <typename T>
bool TValueAction<T>::RegisterInScript(TBVScript* script)
{
    if (!script)
        return false;
    QPointer<TValueAction> self(this);
    return script->AddProcedure(ScriptDeclaration(), [self](const QVariantList& args) {
        // Calls with fewer arguments than the kind needs are ignored. fromArgs also receives the
        // current value, so a font keeps the fields it is not given.
        if (self && args.size() >= Kind.argCount)
            self->SetValue(Kind.fromArgs(args, self->value_));
    });
}

template <typename T>
void TValueAction<T>::Trigger()
{
    // Without a prepare handler, triggering does nothing. The handlers fill `prepared`, which
    // starts value-initialized.
    if (!OnPrepare && !InternalPrepare)
        return;
    T prepared{};
    if (OnPrepare && !OnPrepare(prepared))
        return;
    if (InternalPrepare && !InternalPrepare(prepared))
        return;
    SetValue(prepared);
}

template <typename T>
QString TValueAction<T>::ScriptDeclaration()
{
    // Kinds with their own parameter list, such as the font kind, declare it whole instead of a
    // single typed variable.
    if (Kind.parameters)
        return QStringLiteral("procedure ") + ScriptName + u'(' + QLatin1String(Kind.parameters)
            + QStringLiteral(");");
    return ValueDeclaration(QLatin1String(Kind.typeName), QLatin1String(Kind.variables));
}

template <typename T>
QString TValueAction<T>::SwitchUsage()
{
    // The rectangle kind, for example, gives "/Switch=aRect", although its procedure takes four
    // variables.
    return ValueUsage(QLatin1String(Kind.usageVariables ? Kind.usageVariables : Kind.variables));
}

template <typename T>
void TValueAction<T>::ResetBindings()
{
    TAbstractAction::ResetBindings();
    InternalPrepare = nullptr;
    InternalDefault = nullptr;
    InternalBeforeSave = nullptr;
    InternalApply = nullptr;
}

template <typename T>
void TValueAction<T>::SetValueFromText(const QString& text)
{
    // Kinds without a text form, such as the font kind, ignore text altogether.
    if (!Kind.fromText)
        return;
    if (const std::optional<T> value = Kind.fromText(text))
        SetValue(*value);
}

template <typename T>
void TValueAction<T>::Apply()
{
    // Handlers receive a copy so that one of them setting this action again
    // cannot change the value under the others.
    const T value = value_;
    if (OnBeforeApply)
        OnBeforeApply(value);
    if (InternalApply)
        InternalApply(value);
    if (OnAfterApply)
        OnAfterApply(value);
}

template <typename T>
bool TValueAction<T>::LoadFromPrefs(TBorvelPreferences* prefs)
{
    return Guarded([this, prefs] {
        // The default handlers run first and may change DefaultValue before it is used as the
        // fallback for the read.
        if (OnDefault)
            OnDefault(DefaultValue);
        if (InternalDefault)
            InternalDefault(DefaultValue);
        if (prefs)
            value_ = Kind.read(*prefs, ScriptName, DefaultValue);
        else
            value_ = DefaultValue;
        if (ApplyWhenLoad)
            Apply();
        // Without preferences the default is taken and the load reports false.
        return prefs != nullptr;
    });
}

template <typename T>
bool TValueAction<T>::SaveToPrefs(TBorvelPreferences* prefs)
{
    return Guarded([this, prefs] {
        if (BeforeSave)
            BeforeSave(value_);
        if (InternalBeforeSave)
            InternalBeforeSave(value_);
        // The before-save handlers still run when there are no preferences; the save then reports
        // false.
        return prefs && Kind.write(*prefs, ScriptName, value_);
    });
}

template <typename T>
QString TValueAction<T>::MacroLine() const
{
    // For example, an integer value of 5 gives MacroPrefix() followed by "(5);".
    return MacroPrefix() + u'(' + Kind.macroArgs(value_) + QStringLiteral(");");
}

// ---------------------------------------------------------------------------
// The value kinds

namespace {

QPoint PointOf(int x, int y)
{
    return QPoint(x, y);
}

// The macro procedure's order: left, right, top, bottom.
TRectValue RectOf(int left, int right, int top, int bottom)
{
    // Turns the macro procedure's argument order into field order: RectOf(1,2,3,4) gives left 1,
    // right 2, top 3, bottom 4.
    return TRectValue{left, top, right, bottom};
}

TFontValue FontWith(TFontValue f, const QString& name, int size, TColor color, bool isBold,
                    bool isItalic, bool isUnderline, bool isStrikeOut)
{
    f.Name = name;
    f.Size = size;
    f.Color = color;
    f.Bold = isBold;
    f.Italic = isItalic;
    f.Underline = isUnderline;
    f.StrikeOut = isStrikeOut;
    return f;
}

TColor ColorArg(const QVariant& arg)
{
    // Goes through a 64-bit integer before the cast to TColor.
    return static_cast<TColor>(arg.toLongLong());
}

}  // namespace

template <>
const TValueKind<QString> TValueAction<QString>::Kind = {
    .typeName = "widestring",
    .variables = "aWidestring",
    .fromArgs = [](const QVariantList& a, const QString&) { return a.at(0).toString(); },
    // As given.
    .fromText = [](const QString& t) -> std::optional<QString> { return t; },
    .read = [](TBorvelPreferences& p, const QString& k, const QString& d) { return p.ReadString(k, d); },
    .write = [](TBorvelPreferences& p, const QString& k, const QString& v) { return p.WriteString(k, v); },
    .macroArgs = [](const QString& v) { return u'\'' + BVQuotePascal(v) + u'\''; },
};

template <>
const TValueKind<int> TValueAction<int>::Kind = {
    .typeName = "integer",
    .variables = "aInteger",
    .fromArgs = [](const QVariantList& a, const int&) { return a.at(0).toInt(); },
    // A decimal integer; -1 when the text is not one.
    .fromText = [](const QString& t) -> std::optional<int> {
        int v = -1;
        return ReadDecimal(t, v) ? v : -1;
    },
    .read = [](TBorvelPreferences& p, const QString& k, const int& d) { return p.ReadInteger(k, d); },
    .write = [](TBorvelPreferences& p, const QString& k, const int& v) { return p.WriteInteger(k, v); },
    .macroArgs = [](const int& v) { return QString::number(v); },
};

// Stored as the signed integer of its 32 bits.
template <>
const TValueKind<TColor> TValueAction<TColor>::Kind = {
    .typeName = "TColor",
    .variables = "aColor",
    .fromArgs = [](const QVariantList& a, const TColor&) { return ColorArg(a.at(0)); },
    // A colour name or number; anything else is ignored.
    .fromText = [](const QString& t) -> std::optional<TColor> {
        TColor c = 0;
        if (BVTextToColor(t, c))
            return c;
        return std::nullopt;
    },
    .read = [](TBorvelPreferences& p, const QString& k, const TColor& d) {
        // Colours pass through the preferences as int casts of their bits.
        return static_cast<TColor>(p.ReadInteger(k, static_cast<int>(d)));
    },
    .write = [](TBorvelPreferences& p, const QString& k, const TColor& v) {
        return p.WriteInteger(k, static_cast<int>(v));
    },
    .macroArgs = [](const TColor& v) { return BVColorToHex(v); },
};

template <>
const TValueKind<double> TValueAction<double>::Kind = {
    .typeName = "Double",
    .variables = "aDouble",
    .fromArgs = [](const QVariantList& a, const double&) { return a.at(0).toDouble(); },
    // A decimal number with the locale's separator; -1.0 when the text is not one.
    .fromText = [](const QString& t) -> std::optional<double> {
        bool ok = false;
        const double v = ValueLocale().toDouble(t.trimmed(), &ok);
        // Text such as "inf" that parses but is not finite also gives -1.0.
        return ok && std::isfinite(v) ? v : -1.0;
    },
    .read = [](TBorvelPreferences& p, const QString& k, const double& d) { return p.ReadFloat(k, d); },
    .write = [](TBorvelPreferences& p, const QString& k, const double& v) { return p.WriteFloat(k, v); },
    .macroArgs = [](const double& v) { return ValueLocale().toString(v, 'g', 15); },
};

template <>
const TValueKind<bool> TValueAction<bool>::Kind = {
    .typeName = "Boolean",
    .variables = "aBoolean",
    .fromArgs = [](const QVariantList& a, const bool&) { return a.at(0).toBool(); },
    .fromText = [](const QString& t) -> std::optional<bool> { return BVTextToBool(t); },
    .read = [](TBorvelPreferences& p, const QString& k, const bool& d) { return p.ReadBool(k, d); },
    .write = [](TBorvelPreferences& p, const QString& k, const bool& v) { return p.WriteBool(k, v); },
    .macroArgs = [](const bool& v) { return BoolText(v); },
    .ignoresSameValue = true,
};

template <>
const TValueKind<QPoint> TValueAction<QPoint>::Kind = {
    .typeName = "integer",
    .variables = "x,y",
    .argCount = 2,
    .fromArgs = [](const QVariantList& a, const QPoint&) { return PointOf(a.at(0).toInt(), a.at(1).toInt()); },
    // "(x,y)" after trimming, each number 0 when unreadable; anything else is ignored.
    .fromText = [](const QString& t) -> std::optional<QPoint> {
        const QString inner = Bracketed(t);
        const qsizetype comma = inner.indexOf(u',');
        if (inner.isNull() || comma < 0)
            return std::nullopt;
        // For example "(3,x)" gives (3,0). "3,4" without brackets is ignored.
        return PointOf(DecimalOrZero(inner.left(comma)), DecimalOrZero(inner.mid(comma + 1)));
    },
    .read = [](TBorvelPreferences& p, const QString& k, const QPoint& d) { return p.ReadPoint(k, d); },
    .write = [](TBorvelPreferences& p, const QString& k, const QPoint& v) { return p.WritePoint(k, v); },
    .macroArgs = [](const QPoint& v) { return QString::number(v.x()) + u',' + QString::number(v.y()); },
};

template <>
const TValueKind<TRectValue> TValueAction<TRectValue>::Kind = {
    .typeName = "integer",
    .variables = "left,right,top,bottom",
    .usageVariables = "aRect",
    .argCount = 4,
    .fromArgs = [](const QVariantList& a, const TRectValue&) {
        return RectOf(a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt());
    },
    // "(left,top,right,bottom)" after trimming, each number 0 when unreadable;
    // anything else (fewer than three commas) is ignored. Bottom is what
    // follows the third comma.
    .fromText = [](const QString& t) -> std::optional<TRectValue> {
        const QString inner = Bracketed(t);
        if (inner.isNull() || inner.count(u',') < 3)
            return std::nullopt;
        const qsizetype c1 = inner.indexOf(u',');
        const qsizetype c2 = inner.indexOf(u',', c1 + 1);
        const qsizetype c3 = inner.indexOf(u',', c2 + 1);
        // Everything after the third comma is the bottom: "(1,2,3,4,5)" gives a bottom of
        // DecimalOrZero("4,5"), which is 0.
        return TRectValue{DecimalOrZero(inner.left(c1)), DecimalOrZero(inner.mid(c1 + 1, c2 - c1 - 1)),
                          DecimalOrZero(inner.mid(c2 + 1, c3 - c2 - 1)), DecimalOrZero(inner.mid(c3 + 1))};
    },
    .read = [](TBorvelPreferences& p, const QString& k, const TRectValue& d) { return p.ReadRect(k, d); },
    .write = [](TBorvelPreferences& p, const QString& k, const TRectValue& v) { return p.WriteRect(k, v); },
    .macroArgs = [](const TRectValue& v) {
        return QString::number(v.Left) + u',' + QString::number(v.Right) + u',' + QString::number(v.Top)
            + u',' + QString::number(v.Bottom);
    },
};

// Not given on the command line.
template <>
const TValueKind<TFontValue> TValueAction<TFontValue>::Kind = {
    .usageVariables = "aFont",
    .parameters = "aName:widestring;aSize:integer;aColor:TColor;isBold:Boolean;isItalic:Boolean;"
                  "isUnderline:Boolean;isStrikeOut:Boolean",
    .argCount = 7,
    .fromArgs = [](const QVariantList& a, const TFontValue& current) {
        // Starts from the current font, so fields other than these seven keep their values.
        return FontWith(current, a.at(0).toString(), a.at(1).toInt(), ColorArg(a.at(2)), a.at(3).toBool(),
                        a.at(4).toBool(), a.at(5).toBool(), a.at(6).toBool());
    },
    .read = [](TBorvelPreferences& p, const QString& k, const TFontValue& d) {
        TFontValue f = d;
        // ReadFont fills `f`, which starts as the default.
        p.ReadFont(k, d, f);
        return f;
    },
    .write = [](TBorvelPreferences& p, const QString& k, const TFontValue& v) { return p.WriteFont(k, v); },
    .macroArgs = [](const TFontValue& v) {
        const QString sep = QStringLiteral(", ");
        // For example Arial, size 10, colour 255, bold only gives "'Arial', 10, $0000FF, True,
        // False, False, False".
        return u'\'' + BVQuotePascal(v.Name) + u'\'' + sep + QString::number(v.Size) + sep + BVColorToHex(v.Color)
            + sep + BoolText(v.Bold) + sep + BoolText(v.Italic) + sep + BoolText(v.Underline) + sep
            + BoolText(v.StrikeOut);
    },
};

// The member definitions exist only in this file, so these eight value types are the only ones
// that link.
template class TValueAction<QString>;
template class TValueAction<int>;
template class TValueAction<TColor>;
template class TValueAction<double>;
template class TValueAction<bool>;
template class TValueAction<QPoint>;
template class TValueAction<TRectValue>;
template class TValueAction<TFontValue>;

void TPointAction::SetValue(int x, int y)
{
    SetValue(PointOf(x, y));
}

void TRectAction::SetValue(int left, int right, int top, int bottom)
{
    SetValue(RectOf(left, right, top, bottom));
}

void TFontAction::SetValue(const QString& name, int size, TColor color, bool isBold, bool isItalic,
                           bool isUnderline, bool isStrikeOut)
{
    // The given fields replace those of the current font; its other fields are kept.
    SetValue(FontWith(value_, name, size, color, isBold, isItalic, isUnderline, isStrikeOut));
}

// ---------------------------------------------------------------------------
// TCheckAction

TCheckAction::TCheckAction(QObject* owner)
    : TCustomAbstractAction(owner)
{
    // Menus show the state; the action toggles itself in Trigger.
    setCheckable(true);
    // Puts the unchecked caption, hint and image on show from the start.
    ShowState();
}

TCheckAction::TCheckAction(const QString& internalId, TCustomBVActionList* list)
    : TCustomAbstractAction(internalId, list)
{
    setCheckable(true);
    ShowState();
}

void TCheckAction::SetTrueCaption(const QString& text)
{
    trueCaption_ = text;
    // A caption is put on show only when it belongs to the current state; otherwise it is just
    // stored until ShowState switches to it.
    if (checked_)
        setText(text);
}

void TCheckAction::SetFalseCaption(const QString& text)
{
    falseCaption_ = text;
    if (!checked_)
        setText(text);
}

void TCheckAction::SetTrueImageIndex(int index)
{
    trueImageIndex_ = index;
    if (checked_)
        SetImageIndex(index);
}

void TCheckAction::SetFalseImageIndex(int index)
{
    falseImageIndex_ = index;
    if (!checked_)
        SetImageIndex(index);
}

void TCheckAction::SetTrueHint(const QString& text)
{
    trueHint_ = text;
    if (checked_)
        SetHint(text);
}

void TCheckAction::SetFalseHint(const QString& text)
{
    falseHint_ = text;
    if (!checked_)
        SetHint(text);
}

void TCheckAction::SetBaseChecked(bool value)
{
    // checked_ holds the state. The QAction check mark is only brought into line with it, and only
    // when it differs.
    checked_ = value;
    if (isChecked() != value)
        setChecked(value);
}

void TCheckAction::ShowState()
{
    if (isChecked() != checked_)
        setChecked(checked_);
    // Caption, hint and image always follow the state, through the true or false set.
    setText(checked_ ? trueCaption_ : falseCaption_);
    SetHint(checked_ ? trueHint_ : falseHint_);
    SetImageIndex(checked_ ? trueImageIndex_ : falseImageIndex_);
}

void TCheckAction::SetChecked(bool value)
{
    SetBaseChecked(value);
    TRecordScope scope;
    // naStopMacro is never recorded, and a ScriptName of "Script" only blocks nested recording.
    // For example ScriptName "Wrap" set to true records "    setWrap(True);".
    if (InternalId != QLatin1String("naStopMacro") && TRecordScope::CanRecord()) {
        if (ScriptName == QLatin1String("Script"))
            scope.GuardOnly();
        else
            scope.Record(QStringLiteral("    set") + ScriptName + u'(' + BoolText(value)
                         + QStringLiteral(");"));
    }
    Apply();
}

void TCheckAction::SetCheckedSilently(bool value)
{
    // Same state change and handlers as SetChecked, but nothing is recorded.
    SetBaseChecked(value);
    Apply();
}

bool TCheckAction::RegisterInScript(TBVScript* script)
{
    if (!script)
        return false;
    QPointer<TCheckAction> self(this);
    // Both procedures are attempted even when the first fails. The result is true only if both
    // were added.
    const bool setter = script->AddProcedure(
        QStringLiteral("procedure set") + ScriptName + QStringLiteral("(const aBoolean:Boolean);"),
        [self](const QVariantList& args) {
            if (self && args.size() >= 1)
                self->SetChecked(args.at(0).toBool());
        });
    const bool toggle = script->AddProcedure(QStringLiteral("procedure ") + ScriptName + u';',
                                             [self](const QVariantList&) {
                                                 if (self)
                                                     self->Toggle();
                                             });
    return setter && toggle;
}

void TCheckAction::Trigger()
{
    // A checkable QAction has already flipped what menus show; the state is
    // ours to change.
    if (isChecked() != checked_)
        setChecked(checked_);
    // The QAction check mark was restored above, so a cancelled trigger leaves the shown state
    // unchanged.
    if (OnPrepare && !OnPrepare())
        return;
    if (InternalPrepare && !InternalPrepare())
        return;
    // SetChecked records the toggle as an explicit set, such as "setWrap(True);".
    SetChecked(!checked_);
}

QString TCheckAction::ScriptDeclaration()
{
    const QString var = VariablesOr(QStringLiteral("fisTrue"));
    // For example ScriptName "Wrap" gives "procedure setWrap(const fisTrue:Boolean);" and
    // "procedure Wrap;", separated by CRLF.
    return QStringLiteral("procedure set") + ScriptName + QStringLiteral("(const ") + var
        + QStringLiteral(":Boolean);\r\nprocedure ") + ScriptName + u';';
}

QString TCheckAction::SwitchUsage()
{
    // For example Switch "wrap" gives "/wrap +wrap -wrap".
    return u'/' + Switch + QStringLiteral(" +") + Switch + QStringLiteral(" -") + Switch;
}

void TCheckAction::ResetBindings()
{
    TCustomAbstractAction::ResetBindings();
    InternalTrueApply = nullptr;
    InternalFalseApply = nullptr;
    InternalPrepare = nullptr;
    InternalDefault = nullptr;
    InternalBeforeSave = nullptr;
}

void TCheckAction::SetValueFromText(const QString& text)
{
    // Unlike a silent set, this goes through SetChecked, so it records when recording is on.
    SetChecked(BVTextToBool(text));
}

void TCheckAction::Apply()
{
    // Only the handlers of the new state run. ShowState then brings the caption, hint and image
    // into line.
    if (checked_) {
        if (OnBeforeTrueApply)
            OnBeforeTrueApply();
        if (InternalTrueApply)
            InternalTrueApply();
        if (OnAfterTrueApply)
            OnAfterTrueApply();
    } else {
        if (OnBeforeFalseApply)
            OnBeforeFalseApply();
        if (InternalFalseApply)
            InternalFalseApply();
        if (OnAfterFalseApply)
            OnAfterFalseApply();
    }
    ShowState();
}

bool TCheckAction::LoadFromPrefs(TBorvelPreferences* prefs)
{
    return Guarded([this, prefs] {
        if (OnDefault)
            OnDefault(DefaultValue);
        if (InternalDefault)
            InternalDefault(DefaultValue);
        // Loading sets and shows the state without recording. The handlers run only when
        // ApplyWhenLoad is set.
        SetBaseChecked(prefs ? prefs->ReadBool(ScriptName, DefaultValue) : DefaultValue);
        ShowState();
        if (ApplyWhenLoad)
            Apply();
        return prefs != nullptr;
    });
}

bool TCheckAction::SaveToPrefs(TBorvelPreferences* prefs)
{
    return Guarded([this, prefs] {
        // The handlers get a local copy of the state, and that copy is what gets written; checked_
        // itself is never changed here.
        bool value = checked_;
        if (BeforeSave)
            BeforeSave(value);
        if (InternalBeforeSave)
            InternalBeforeSave(value);
        return prefs && prefs->WriteBool(ScriptName, value);
    });
}
