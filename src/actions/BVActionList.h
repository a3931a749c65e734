#pragma once
// Action lists (the unit that is loaded, saved, scripted and given switches)
// and the manager base class with its message port.
#include "actions/BVActions.h"
#include "actions/ScriptHost.h"
#include "messaging/MessagePort.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class TBVSwitch;
class TBorvelPreferences;
class TBVActionComponent;

class TCustomBVActionList : public QObject {
    Q_OBJECT
public:
    explicit TCustomBVActionList(QObject* owner = nullptr);
    ~TCustomBVActionList() override;

    std::function<bool(TBorvelPreferences*)> OnLoadFromPrefs;
    std::function<bool(TBorvelPreferences*)> OnSaveToPrefs;

    // The image list: ImageIndex of an action indexes it.
    const QList<QIcon>& Images() const { return images_; }
    void SetImages(const QList<QIcon>& images);

    // Ordered actions; plain QActions may be held and take no part in
    // persistence, switches or scripting. Adding an action that belongs to
    // another list moves it.
    void AddAction(QAction* action);
    void RemoveAction(QAction* action);
    QList<QAction*> Actions() const;
    QList<TCustomAbstractAction*> TypedActions() const;
    int ActionCount() const { return static_cast<int>(actions_.size()); }

    // First typed action, in list order, whose InternalId equals `id`
    // (case-sensitive); null when none.
    TCustomAbstractAction* FindByInternalId(const QString& id) const;
    template <typename A>
    A* Find(const QString& id) const
    {
        return dynamic_cast<A*>(FindByInternalId(id));
    }

    // Loads (saves) every typed action with IncludePrefs, in list order,
    // then OnLoadFromPrefs (OnSaveToPrefs). Works inside the section the
    // caller opened. False when any step failed; the others still run.
    virtual bool LoadFromPrefs(TBorvelPreferences* gp);
    virtual bool SaveToPrefs(TBorvelPreferences* gp);

    // Handing the script host: the list keeps the host's compile handler and
    // installs its own, which calls the kept one first and then registers
    // every typed action in list order. Null gives the kept handler back.
    TBVScript* PascalScript() const { return script_.data(); }
    void SetPascalScript(TBVScript* script);

    // Handing the switch parser: the list's entries leave the old parser and
    // every typed action is added to the new one under its Switch text.
    TBVSwitch* Switch() const;
    void SetSwitch(TBVSwitch* parser);

private:
    void ActionDestroyed();

    QList<QPointer<QAction>> actions_;
    QList<QIcon> images_;
    QPointer<TBVScript> script_;
    TBVScript::TCompileHandler keptCompileHandler_;
    QPointer<TBVSwitch> switch_;
};

class TBVActionList : public TCustomBVActionList {
    Q_OBJECT
public:
    using TCustomBVActionList::TCustomBVActionList;
};

// Base of every manager: an action list that creates or finds its actions,
// binds its code to them, and receives posted and sent messages on the
// user-interface thread through WndProc.
class TBVActionComponent : public TCustomBVActionList, public TBVMessageHandler {
    Q_OBJECT
public:
    // Must be created on the user-interface thread.
    explicit TBVActionComponent(QObject* owner = nullptr);
    ~TBVActionComponent() override;

    // Runs CreateActions, InitActions and BindActions in this order. A derived
    // manager calls it once, at the end of its own construction.
    void Initialize();

    void WndProc(TBVMessage& message) override;
    virtual void BindActions() {}
    virtual void CreateActions() {}
    virtual void FindActions() {}
    virtual void InitActions() {}

    bool PostMessage(int msg, intptr_t wparam = 0, intptr_t lparam = 0)
    {
        return port_->PostMessage(msg, wparam, lparam);
    }
    bool SendMessage(int msg, intptr_t wparam, intptr_t lparam,
                     const std::atomic<bool>* stopping = nullptr, intptr_t* result = nullptr)
    {
        return port_->SendMessage(msg, wparam, lparam, stopping, result);
    }
    // The port, for senders (stream taps) that may outlive the manager.
    std::shared_ptr<TBVMessagePort> MessagePort() const { return port_; }

protected:
    // Stops message delivery: pending sends give up, later posts and sends
    // fail. A derived manager may call it first thing in its destructor so
    // that no message reaches a half-destroyed object.
    void CloseMessagePort();

private:
    std::shared_ptr<TBVMessagePort> port_;
};
