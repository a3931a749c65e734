#include "actions/BVActions.h"

#include "actions/BVActionList.h"
#include "actions/ScriptHost.h"

#include <QLocale>
#include <QWidget>
#include <cmath>
#include <exception>

namespace {

QStringList* gRecordingTarget = nullptr;
bool gRecordingGuard = false;

QObject* ResolveOwner(QObject* given)
{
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
    if (t.size() < 2 || !t.startsWith(u'(') || !t.endsWith(u')'))
        return {};
    return t.mid(1, t.size() - 2);
}

QLocale ValueLocale()
{
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return loc;
}

struct TColorName {
    const char* name;
    TColor color;
};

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
    try {
        return f();
    } catch (...) {
        return false;
    }
}

}  // namespace

bool BVIdentToColor(const QString& name, TColor& color)
{
    for (const TColorName& entry : kColorNames) {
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
    if (BVIdentToColor(t, color))
        return true;
    bool ok = false;
    if (t.startsWith(u'$')) {
        const QString digits = t.mid(1);
        if (digits.isEmpty() || digits.size() > 8)
            return false;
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
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && (c == u'-' || c == u'+')))
            return false;
    }
    const qlonglong v = t.toLongLong(&ok, 10);
    if (!ok || v < INT32_MIN || v > UINT32_MAX)
        return false;
    color = static_cast<TColor>(static_cast<uint32_t>(v));
    return true;
}

QString BVColorToHex(TColor color)
{
    return QStringLiteral("$") + QString::number(color, 16).toUpper().rightJustified(6, u'0');
}

bool BVTextToBool(const QString& text)
{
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
    out.replace(u'\'', QStringLiteral("''"));
    return out;
}

// ---------------------------------------------------------------------------
// TCustomAbstractAction

TCustomAbstractAction::TCustomAbstractAction(QObject* owner)
    : QAction(ResolveOwner(owner))
{
    connect(this, &QAction::triggered, this, [this] { Trigger(); });
}

TCustomAbstractAction::TCustomAbstractAction(const QString& internalId, TCustomBVActionList* list)
    : TCustomAbstractAction(static_cast<QObject*>(list))
{
    InternalId = internalId;
    if (list)
        list->AddAction(this);
    Category = QStringLiteral("internal");
}

TCustomAbstractAction::~TCustomAbstractAction()
{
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
    if (index == imageIndex_)
        return;
    imageIndex_ = index;
    RefreshIcon();
    if (list_ && OnImageChanged)
        OnImageChanged(list_->Images(), index);
}

QIcon TCustomAbstractAction::ImageIcon() const
{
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
    RefreshIcon();
}

void TCustomAbstractAction::ResetBindings()
{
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
    gRecordingTarget->append(line);
    gRecordingGuard = true;
    setHere_ = true;
}

void TCustomAbstractAction::TRecordScope::GuardOnly()
{
    if (!CanRecord())
        return;
    gRecordingGuard = true;
    setHere_ = true;
}

QString TCustomAbstractAction::VariablesOr(const QString& def)
{
    if (Variables.isEmpty())
        Variables = def;
    return Variables;
}

QString TCustomAbstractAction::ValueDeclaration(const QString& typeName, const QString& defVar)
{
    return QStringLiteral("procedure ") + ScriptName + QStringLiteral("(const ") + VariablesOr(defVar)
        + u':' + typeName + QStringLiteral(");");
}

QString TCustomAbstractAction::ValueUsage(const QString& defVar)
{
    return u'/' + Switch + u'=' + VariablesOr(defVar);
}

// ---------------------------------------------------------------------------
// TNopeAction

bool TNopeAction::RegisterInScript(TBVScript* script)
{
    if (!script || ScriptName.isEmpty())
        return false;
    QPointer<TNopeAction> self(this);
    return script->AddProcedure(ScriptDeclaration(), [self](const QVariantList&) {
        if (self)
            self->Apply();
    });
}

void TNopeAction::Trigger()
{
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
}

void TNopeAction::SetValueFromText(const QString&)
{
    Apply();
}

void TNopeAction::Apply()
{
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
    if (IgnoresSameValue() && value == value_)
        return;
    value_ = value;
    TRecordScope scope;
    if (TRecordScope::CanRecord())
        scope.Record(MacroLine());
    Apply();
}

template <typename T>
void TValueAction<T>::Trigger()
{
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
void TValueAction<T>::ResetBindings()
{
    TAbstractAction::ResetBindings();
    InternalPrepare = nullptr;
    InternalDefault = nullptr;
    InternalBeforeSave = nullptr;
    InternalApply = nullptr;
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
        if (OnDefault)
            OnDefault(DefaultValue);
        if (InternalDefault)
            InternalDefault(DefaultValue);
        if (prefs)
            value_ = ReadValue(prefs, DefaultValue);
        else
            value_ = DefaultValue;
        if (ApplyWhenLoad)
            Apply();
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
        return prefs && WriteValue(prefs, value_);
    });
}

template class TValueAction<QString>;
template class TValueAction<int>;
template class TValueAction<TColor>;
template class TValueAction<double>;
template class TValueAction<bool>;
template class TValueAction<QPoint>;
template class TValueAction<TRectValue>;
template class TValueAction<TFontValue>;

// ---------------------------------------------------------------------------
// TWidestringAction

bool TWidestringAction::RegisterInScript(TBVScript* script)
{
    if (!script)
        return false;
    QPointer<TWidestringAction> self(this);
    return script->AddProcedure(ScriptDeclaration(), [self](const QVariantList& args) {
        if (self && args.size() >= 1)
            self->SetValue(args.at(0).toString());
    });
}

QString TWidestringAction::ScriptDeclaration()
{
    return ValueDeclaration(QStringLiteral("widestring"), QStringLiteral("aWidestring"));
}

QString TWidestringAction::SwitchUsage()
{
    return ValueUsage(QStringLiteral("aWidestring"));
}

void TWidestringAction::SetValueFromText(const QString& text)
{
    SetValue(text);
}

QString TWidestringAction::ReadValue(TBorvelPreferences* prefs, const QString& def)
{
    return prefs->ReadString(ScriptName, def);
}

bool TWidestringAction::WriteValue(TBorvelPreferences* prefs, const QString& value)
{
    return prefs->WriteString(ScriptName, value);
}

QString TWidestringAction::MacroLine() const
{
    return MacroPrefix() + QStringLiteral("('") + BVQuotePascal(value_) + QStringLiteral("');");
}

// ---------------------------------------------------------------------------
// TIntegerAction

bool TIntegerAction::RegisterInScript(TBVScript* script)
{
    if (!script)
        return false;
    QPointer<TIntegerAction> self(this);
    return script->AddProcedure(ScriptDeclaration(), [self](const QVariantList& args) {
        if (self && args.size() >= 1)
            self->SetValue(args.at(0).toInt());
    });
}

QString TIntegerAction::ScriptDeclaration()
{
    return ValueDeclaration(QStringLiteral("integer"), QStringLiteral("aInteger"));
}

QString TIntegerAction::SwitchUsage()
{
    return ValueUsage(QStringLiteral("aInteger"));
}

void TIntegerAction::SetValueFromText(const QString& text)
{
    int v = -1;
    if (!ReadDecimal(text, v))
        v = -1;
    SetValue(v);
}

int TIntegerAction::ReadValue(TBorvelPreferences* prefs, const int& def)
{
    return prefs->ReadInteger(ScriptName, def);
}

bool TIntegerAction::WriteValue(TBorvelPreferences* prefs, const int& value)
{
    return prefs->WriteInteger(ScriptName, value);
}

QString TIntegerAction::MacroLine() const
{
    return MacroPrefix() + u'(' + QString::number(value_) + QStringLiteral(");");
}

// ---------------------------------------------------------------------------
// TColorAction

bool TColorAction::RegisterInScript(TBVScript* script)
{
    if (!script)
        return false;
    QPointer<TColorAction> self(this);
    return script->AddProcedure(ScriptDeclaration(), [self](const QVariantList& args) {
        if (self && args.size() >= 1)
            self->SetValue(static_cast<TColor>(args.at(0).toLongLong()));
    });
}

QString TColorAction::ScriptDeclaration()
{
    return ValueDeclaration(QStringLiteral("TColor"), QStringLiteral("aColor"));
}

QString TColorAction::SwitchUsage()
{
    return ValueUsage(QStringLiteral("aColor"));
}

void TColorAction::SetValueFromText(const QString& text)
{
    TColor c = 0;
    if (BVTextToColor(text, c))
        SetValue(c);
}

TColor TColorAction::ReadValue(TBorvelPreferences* prefs, const TColor& def)
{
    return static_cast<TColor>(prefs->ReadInteger(ScriptName, static_cast<int>(def)));
}

bool TColorAction::WriteValue(TBorvelPreferences* prefs, const TColor& value)
{
    return prefs->WriteInteger(ScriptName, static_cast<int>(value));
}

QString TColorAction::MacroLine() const
{
    return MacroPrefix() + u'(' + BVColorToHex(value_) + QStringLiteral(");");
}

// ---------------------------------------------------------------------------
// TDoubleAction

bool TDoubleAction::RegisterInScript(TBVScript* script)
{
    if (!script)
        return false;
    QPointer<TDoubleAction> self(this);
    return script->AddProcedure(ScriptDeclaration(), [self](const QVariantList& args) {
        if (self && args.size() >= 1)
            self->SetValue(args.at(0).toDouble());
    });
}

QString TDoubleAction::ScriptDeclaration()
{
    return ValueDeclaration(QStringLiteral("Double"), QStringLiteral("aDouble"));
}

QString TDoubleAction::SwitchUsage()
{
    return ValueUsage(QStringLiteral("aDouble"));
}

void TDoubleAction::SetValueFromText(const QString& text)
{
    bool ok = false;
    double v = ValueLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        v = -1.0;
    SetValue(v);
}

double TDoubleAction::ReadValue(TBorvelPreferences* prefs, const double& def)
{
    return prefs->ReadFloat(ScriptName, def);
}

bool TDoubleAction::WriteValue(TBorvelPreferences* prefs, const double& value)
{
    return prefs->WriteFloat(ScriptName, value);
}

QString TDoubleAction::MacroLine() const
{
    return MacroPrefix() + u'(' + ValueLocale().toString(value_, 'g', 15) + QStringLiteral(");");
}

// ---------------------------------------------------------------------------
// TBooleanAction

bool TBooleanAction::RegisterInScript(TBVScript* script)
{
    if (!script)
        return false;
    QPointer<TBooleanAction> self(this);
    return script->AddProcedure(ScriptDeclaration(), [self](const QVariantList& args) {
        if (self && args.size() >= 1)
            self->SetValue(args.at(0).toBool());
    });
}

QString TBooleanAction::ScriptDeclaration()
{
    return ValueDeclaration(QStringLiteral("Boolean"), QStringLiteral("aBoolean"));
}

QString TBooleanAction::SwitchUsage()
{
    return ValueUsage(QStringLiteral("aBoolean"));
}

void TBooleanAction::SetValueFromText(const QString& text)
{
    SetValue(BVTextToBool(text));
}

bool TBooleanAction::ReadValue(TBorvelPreferences* prefs, const bool& def)
{
    return prefs->ReadBool(ScriptName, def);
}

bool TBooleanAction::WriteValue(TBorvelPreferences* prefs, const bool& value)
{
    return prefs->WriteBool(ScriptName, value);
}

QString TBooleanAction::MacroLine() const
{
    return MacroPrefix() + u'(' + BoolText(value_) + QStringLiteral(");");
}

// ---------------------------------------------------------------------------
// TPointAction

void TPointAction::SetValue(int x, int y)
{
    SetValue(QPoint(x, y));
}

bool TPointAction::RegisterInScript(TBVScript* script)
{
    if (!script)
        return false;
    QPointer<TPointAction> self(this);
    return script->AddProcedure(ScriptDeclaration(), [self](const QVariantList& args) {
        if (self && args.size() >= 2)
            self->SetValue(args.at(0).toInt(), args.at(1).toInt());
    });
}

QString TPointAction::ScriptDeclaration()
{
    return ValueDeclaration(QStringLiteral("integer"), QStringLiteral("x,y"));
}

QString TPointAction::SwitchUsage()
{
    return ValueUsage(QStringLiteral("x,y"));
}

void TPointAction::SetValueFromText(const QString& text)
{
    const QString inner = Bracketed(text);
    if (inner.isNull())
        return;
    const qsizetype comma = inner.indexOf(u',');
    if (comma < 0)
        return;
    SetValue(DecimalOrZero(inner.left(comma)), DecimalOrZero(inner.mid(comma + 1)));
}

QPoint TPointAction::ReadValue(TBorvelPreferences* prefs, const QPoint& def)
{
    return prefs->ReadPoint(ScriptName, def);
}

bool TPointAction::WriteValue(TBorvelPreferences* prefs, const QPoint& value)
{
    return prefs->WritePoint(ScriptName, value);
}

QString TPointAction::MacroLine() const
{
    return MacroPrefix() + u'(' + QString::number(value_.x()) + u',' + QString::number(value_.y())
        + QStringLiteral(");");
}

// ---------------------------------------------------------------------------
// TRectAction

void TRectAction::SetValue(int left, int right, int top, int bottom)
{
    SetValue(TRectValue{left, top, right, bottom});
}

bool TRectAction::RegisterInScript(TBVScript* script)
{
    if (!script)
        return false;
    QPointer<TRectAction> self(this);
    return script->AddProcedure(ScriptDeclaration(), [self](const QVariantList& args) {
        if (self && args.size() >= 4)
            self->SetValue(args.at(0).toInt(), args.at(1).toInt(), args.at(2).toInt(),
                           args.at(3).toInt());
    });
}

QString TRectAction::ScriptDeclaration()
{
    return ValueDeclaration(QStringLiteral("integer"), QStringLiteral("left,right,top,bottom"));
}

QString TRectAction::SwitchUsage()
{
    return ValueUsage(QStringLiteral("aRect"));
}

void TRectAction::SetValueFromText(const QString& text)
{
    const QString inner = Bracketed(text);
    if (inner.isNull() || inner.count(u',') < 3)
        return;
    // Left, top and right end at the first three commas; bottom is the rest.
    const qsizetype c1 = inner.indexOf(u',');
    const qsizetype c2 = inner.indexOf(u',', c1 + 1);
    const qsizetype c3 = inner.indexOf(u',', c2 + 1);
    const int left = DecimalOrZero(inner.left(c1));
    const int top = DecimalOrZero(inner.mid(c1 + 1, c2 - c1 - 1));
    const int right = DecimalOrZero(inner.mid(c2 + 1, c3 - c2 - 1));
    const int bottom = DecimalOrZero(inner.mid(c3 + 1));
    SetValue(left, right, top, bottom);
}

TRectValue TRectAction::ReadValue(TBorvelPreferences* prefs, const TRectValue& def)
{
    return prefs->ReadRect(ScriptName, def);
}

bool TRectAction::WriteValue(TBorvelPreferences* prefs, const TRectValue& value)
{
    return prefs->WriteRect(ScriptName, value);
}

QString TRectAction::MacroLine() const
{
    return MacroPrefix() + u'(' + QString::number(value_.Left) + u',' + QString::number(value_.Right)
        + u',' + QString::number(value_.Top) + u',' + QString::number(value_.Bottom)
        + QStringLiteral(");");
}

// ---------------------------------------------------------------------------
// TFontAction

void TFontAction::SetValue(const QString& name, int size, TColor color, bool isBold, bool isItalic,
                           bool isUnderline, bool isStrikeOut)
{
    TFontValue f = value_;
    f.Name = name;
    f.Size = size;
    f.Color = color;
    f.Bold = isBold;
    f.Italic = isItalic;
    f.Underline = isUnderline;
    f.StrikeOut = isStrikeOut;
    SetValue(f);
}

bool TFontAction::RegisterInScript(TBVScript* script)
{
    if (!script)
        return false;
    QPointer<TFontAction> self(this);
    return script->AddProcedure(ScriptDeclaration(), [self](const QVariantList& args) {
        if (self && args.size() >= 7)
            self->SetValue(args.at(0).toString(), args.at(1).toInt(),
                           static_cast<TColor>(args.at(2).toLongLong()), args.at(3).toBool(),
                           args.at(4).toBool(), args.at(5).toBool(), args.at(6).toBool());
    });
}

QString TFontAction::ScriptDeclaration()
{
    return QStringLiteral("procedure ") + ScriptName
        + QStringLiteral("(aName:widestring;aSize:integer;aColor:TColor;isBold:Boolean;"
                         "isItalic:Boolean;isUnderline:Boolean;isStrikeOut:Boolean);");
}

QString TFontAction::SwitchUsage()
{
    return ValueUsage(QStringLiteral("aFont"));
}

void TFontAction::SetValueFromText(const QString&) {}

TFontValue TFontAction::ReadValue(TBorvelPreferences* prefs, const TFontValue& def)
{
    TFontValue f = def;
    prefs->ReadFont(ScriptName, def, f);
    return f;
}

bool TFontAction::WriteValue(TBorvelPreferences* prefs, const TFontValue& value)
{
    return prefs->WriteFont(ScriptName, value);
}

QString TFontAction::MacroLine() const
{
    const QString sep = QStringLiteral(", ");
    return MacroPrefix() + QStringLiteral("('") + BVQuotePascal(value_.Name) + QStringLiteral("', ")
        + QString::number(value_.Size) + sep + BVColorToHex(value_.Color) + sep + BoolText(value_.Bold)
        + sep + BoolText(value_.Italic) + sep + BoolText(value_.Underline) + sep
        + BoolText(value_.StrikeOut) + QStringLiteral(");");
}

// ---------------------------------------------------------------------------
// TCheckAction

TCheckAction::TCheckAction(QObject* owner)
    : TCustomAbstractAction(owner)
{
    // Menus show the state; the action toggles itself in Trigger.
    setCheckable(true);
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
    checked_ = value;
    if (isChecked() != value)
        setChecked(value);
}

void TCheckAction::ShowState()
{
    if (isChecked() != checked_)
        setChecked(checked_);
    setText(checked_ ? trueCaption_ : falseCaption_);
    SetHint(checked_ ? trueHint_ : falseHint_);
    SetImageIndex(checked_ ? trueImageIndex_ : falseImageIndex_);
}

void TCheckAction::SetChecked(bool value)
{
    SetBaseChecked(value);
    TRecordScope scope;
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
    SetBaseChecked(value);
    Apply();
}

bool TCheckAction::RegisterInScript(TBVScript* script)
{
    if (!script)
        return false;
    QPointer<TCheckAction> self(this);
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
    if (OnPrepare && !OnPrepare())
        return;
    if (InternalPrepare && !InternalPrepare())
        return;
    SetChecked(!checked_);
}

QString TCheckAction::ScriptDeclaration()
{
    const QString var = VariablesOr(QStringLiteral("fisTrue"));
    return QStringLiteral("procedure set") + ScriptName + QStringLiteral("(const ") + var
        + QStringLiteral(":Boolean);\r\nprocedure ") + ScriptName + u';';
}

QString TCheckAction::SwitchUsage()
{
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
    SetChecked(BVTextToBool(text));
}

void TCheckAction::Apply()
{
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
        bool value = checked_;
        if (BeforeSave)
            BeforeSave(value);
        if (InternalBeforeSave)
            InternalBeforeSave(value);
        return prefs && prefs->WriteBool(ScriptName, value);
    });
}
