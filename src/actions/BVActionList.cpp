/*
 * Implements the action list, which keeps its actions in order through guarded pointers, tells
 * each typed action which list holds it, and drives icons, preference loading and saving, script
 * registration and switch registration for them. It also implements the manager base, which owns a
 * message port and builds its actions in a fixed order. Destroyed actions drop out through their
 * destroyed signal. An action moves between lists by leaving the old one before it attaches to the
 * new one.
 */
#include "actions/BVActionList.h"

#include "actions/BVSwitch.h"
#include "prefs/BorvelPreferences.h"


// ---------------------------------------------------------------------------
// TCustomBVActionList

TCustomBVActionList::TCustomBVActionList(QObject* owner)
    : QObject(owner)
{
}

TCustomBVActionList::~TCustomBVActionList()
{
    // Leaving the switch parser and detaching every typed action means no action is left pointing
    // at a list that no longer exists.
    if (switch_)
        switch_->RemoveList(this);
    // The host keeps the compile handler installed here; it stops
    // registering once this list is gone (it tests a guarded pointer).
    for (const QPointer<QAction>& a : std::as_const(actions_)) {
        if (auto* typed = qobject_cast<TCustomAbstractAction*>(a.data()))
            typed->AttachToList(nullptr);
    }
}

void TCustomBVActionList::SetImages(const QList<QIcon>& images)
{
    images_ = images;
    for (TCustomAbstractAction* a : TypedActions())
        a->RefreshIcon();
}

void TCustomBVActionList::AddAction(QAction* action)
{
    if (!action)
        return;
    auto* typed = qobject_cast<TCustomAbstractAction*>(action);
    // A typed action is found through its own list pointer rather than by searching actions_. A
    // plain QAction has no such pointer, so it is checked for duplicates by pointer instead.
    if (typed && typed->ActionList() == this)
        return;
    if (!typed && actions_.contains(QPointer<QAction>(action)))
        return;
    // Keeps each typed action in at most one list. The old list's RemoveAction detaches it first,
    // and AttachToList below then sets this list.
    if (typed && typed->ActionList())
        typed->ActionList()->RemoveAction(typed);
    actions_.append(QPointer<QAction>(action));
    // UniqueConnection stops re-adding an action from connecting the slot twice. On destroyed,
    // ActionDestroyed drops every null entry.
    connect(action, &QObject::destroyed, this, &TCustomBVActionList::ActionDestroyed,
            Qt::UniqueConnection);
    if (typed)
        typed->AttachToList(this);
}

void TCustomBVActionList::RemoveAction(QAction* action)
{
    // Walks backwards so that removeAt does not skip the entry after a removed one. Every entry of
    // the action goes, duplicates included.
    for (qsizetype i = actions_.size() - 1; i >= 0; --i) {
        if (actions_.at(i).data() == action)
            actions_.removeAt(i);
    }
    if (action) {
        disconnect(action, &QObject::destroyed, this, &TCustomBVActionList::ActionDestroyed);
        auto* typed = qobject_cast<TCustomAbstractAction*>(action);
        // Detaches only when the action still names this list, so an action already attached
        // elsewhere keeps its list.
        if (typed && typed->ActionList() == this)
            typed->AttachToList(nullptr);
    }
}

void TCustomBVActionList::ActionDestroyed()
{
    actions_.removeIf([](const QPointer<QAction>& p) { return p.isNull(); });
}

QList<QAction*> TCustomBVActionList::Actions() const
{
    QList<QAction*> out;
    out.reserve(actions_.size());
    for (const QPointer<QAction>& a : actions_) {
        if (a)
            out.append(a.data());
    }
    return out;
}

QList<TCustomAbstractAction*> TCustomBVActionList::TypedActions() const
{
    QList<TCustomAbstractAction*> out;
    for (const QPointer<QAction>& a : actions_) {
        if (auto* typed = qobject_cast<TCustomAbstractAction*>(a.data()))
            out.append(typed);
    }
    return out;
}

TCustomAbstractAction* TCustomBVActionList::FindByInternalId(const QString& id) const
{
    for (const QPointer<QAction>& a : actions_) {
        auto* typed = qobject_cast<TCustomAbstractAction*>(a.data());
        if (typed && typed->InternalId == id)
            return typed;
    }
    return nullptr;
}

bool TCustomBVActionList::LoadFromPrefs(TBorvelPreferences* gp)
{
    bool result = true;
    // Walks a copy, so an action whose load adds or removes actions cannot change the list being
    // walked. Entries destroyed meanwhile give null and are skipped.
    const QList<QPointer<QAction>> snapshot = actions_;
    for (const QPointer<QAction>& a : snapshot) {
        auto* typed = qobject_cast<TCustomAbstractAction*>(a.data());
        if (typed && typed->IncludePrefs && !typed->LoadFromPrefs(gp))
            result = false;
    }
    if (OnLoadFromPrefs && !OnLoadFromPrefs(gp))
        result = false;
    return result;
}

bool TCustomBVActionList::SaveToPrefs(TBorvelPreferences* gp)
{
    bool result = true;
    const QList<QPointer<QAction>> snapshot = actions_;
    for (const QPointer<QAction>& a : snapshot) {
        auto* typed = qobject_cast<TCustomAbstractAction*>(a.data());
        if (typed && typed->IncludePrefs && !typed->SaveToPrefs(gp))
            result = false;
    }
    if (OnSaveToPrefs && !OnSaveToPrefs(gp))
        result = false;
    return result;
}

void TCustomBVActionList::SetPascalScript(TBVScript* script)
{
    // Setting the same host again returns here, so the handler is not wrapped twice.
    if (script == script_.data())
        return;
    // The old host gets back the handler it had before this list wrapped it.
    if (script_)
        script_->SetCompileHandler(keptCompileHandler_);
    keptCompileHandler_ = nullptr;
    script_ = script;
    if (!script)
        return;
    keptCompileHandler_ = script->CompileHandler();
    QPointer<TCustomBVActionList> self(this);
    TBVScript::TCompileHandler kept = keptCompileHandler_;
    // The handler holds the kept handler by value and the list only through a guarded pointer, so
    // the host can still run it after the list is gone.
    script->SetCompileHandler([self, kept](TBVScript* host) {
        if (kept)
            kept(host);
        if (!self)
            return;
        for (TCustomAbstractAction* a : self->TypedActions())
            a->RegisterInScript(host);
    });
}

TBVSwitch* TCustomBVActionList::Switch() const
{
    return switch_.data();
}

void TCustomBVActionList::SetSwitch(TBVSwitch* parser)
{
    if (parser == switch_.data())
        return;
    if (switch_)
        switch_->RemoveList(this);
    switch_ = parser;
    if (parser)
        parser->AddList(this);
}

// ---------------------------------------------------------------------------
// TBVActionComponent

TBVActionComponent::TBVActionComponent(QObject* owner)
    : TCustomBVActionList(owner)
    , port_(TBVMessagePort::Open(this))
{
}

TBVActionComponent::~TBVActionComponent()
{
    CloseMessagePort();
}

void TBVActionComponent::CloseMessagePort()
{
    port_->Close();
}

void TBVActionComponent::Initialize()
{
    // The three run in this order. The table-driven InitActions and BindActions skip rows whose
    // action is null, so actions that were never created are left alone.
    CreateActions();
    InitActions();
    BindActions();
}

void TBVActionComponent::WndProc(TBVMessage& message)
{
    // Messages a derived manager does not handle are answered with 0.
    message.Result = 0;
}
