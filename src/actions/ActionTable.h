#pragma once
// A manager's actions declared once, as a table. Each row names the member
// that holds the action, its identifier (also its Name), the properties
// InitActions gives it and the code BindActions binds to it; the manager's
// CreateActions, FindActions, InitActions and BindActions each walk the rows
// in order, which is also the order of the actions in the list.
#include "actions/BVActionList.h"
#include "actions/BVActions.h"

#include <QKeySequence>
#include <QLatin1String>
#include <QPointer>
#include <QString>

#include <functional>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

// The properties of one action. Texts are UTF-8.
struct TActionLook {
    const char* script = "";  // ScriptName
    QKeySequence key;         // ShortCut
    const char* caption = "";
    const char* hint = "";
    int image = -1;
    // Two-state actions show caption, hint and image above while checked and
    // these while unchecked.
    const char* falseCaption = "";
    const char* falseHint = "";
    int falseImage = -1;
    bool applyWhenLoad = false;
    bool includePrefs = true;
    // Two-state actions: the state of DefaultValue.
    bool defaultChecked = false;
};

template <typename M>
class TActionTable {
public:
    struct TRow {
        std::function<void(M&)> create;
        std::function<void(M&)> find;
        std::function<void(M&)> init;
        std::function<void(M&)> bind;
    };

    TActionTable(std::initializer_list<TRow> rows)
        : rows_(rows)
    {
    }

    // Creates every action in the manager's list (category "internal").
    void Create(M& man) const { Walk(man, &TRow::create); }
    // Looks every action up by its identifier; a missing one is null.
    void Find(M& man) const { Walk(man, &TRow::find); }
    // Gives every present action its properties.
    void Init(M& man) const { Walk(man, &TRow::init); }
    // Binds the manager's code to every present action.
    void Bind(M& man) const { Walk(man, &TRow::bind); }

    // A command; `apply` becomes its InternalApply.
    static TRow Command(QPointer<TNopeAction> M::*member, const char* id, const TActionLook& look,
                        std::function<void(M&)> apply)
    {
        return Command(member, id, look, [apply](M& man, TNopeAction& a) {
            a.InternalApply = [&man, apply] { apply(man); };
        });
    }
    // A command whose handlers `bind` sets.
    static TRow Command(QPointer<TNopeAction> M::*member, const char* id, const TActionLook& look,
                        std::function<void(M&, TNopeAction&)> bind)
    {
        return Row(member, id, look, Face(look), std::move(bind));
    }

    // A two-state action, unchecked by default; the handlers become its
    // InternalTrueApply and InternalFalseApply (none: not bound).
    static TRow Check(QPointer<TCheckAction> M::*member, const char* id, const TActionLook& look,
                      std::function<void(M&)> trueApply = {}, std::function<void(M&)> falseApply = {})
    {
        auto init = [look](TCheckAction& a) {
            a.SetTrueCaption(QString::fromUtf8(look.caption));
            a.SetFalseCaption(QString::fromUtf8(look.falseCaption));
            a.SetTrueHint(QString::fromUtf8(look.hint));
            a.SetFalseHint(QString::fromUtf8(look.falseHint));
            a.SetTrueImageIndex(look.image);
            a.SetFalseImageIndex(look.falseImage);
            a.DefaultValue = look.defaultChecked;
        };
        return Row(member, id, look, init, [trueApply, falseApply](M& man, TCheckAction& a) {
            if (trueApply)
                a.InternalTrueApply = [&man, trueApply] { trueApply(man); };
            if (falseApply)
                a.InternalFalseApply = [&man, falseApply] { falseApply(man); };
        });
    }

    // A value action. `def` is its DefaultValue, or a function computing it
    // when the properties are given; `bind` sets its handlers.
    template <typename A, typename D>
    static TRow Value(QPointer<A> M::*member, const char* id, const TActionLook& look, D def,
                      std::type_identity_t<std::function<void(M&, A&)>> bind = {})
    {
        auto init = [look, def](A& a) {
            Face(look)(a);
            if constexpr (std::is_invocable_v<D>)
                a.DefaultValue = def();
            else
                a.DefaultValue = def;
        };
        return Row(member, id, look, init, std::move(bind));
    }

private:
    // Caption, hint and image of a one-state action.
    static std::function<void(TCustomAbstractAction&)> Face(const TActionLook& look)
    {
        return [look](TCustomAbstractAction& a) {
            a.SetCaption(QString::fromUtf8(look.caption));
            a.SetHint(QString::fromUtf8(look.hint));
            a.SetImageIndex(look.image);
        };
    }

    template <typename A>
    static TRow Row(QPointer<A> M::*member, const char* id, const TActionLook& look,
                    std::type_identity_t<std::function<void(A&)>> init,
                    std::type_identity_t<std::function<void(M&, A&)>> bind)
    {
        TRow row;
        row.create = [member, id](M& man) { man.*member = new A(QLatin1String(id), &man); };
        row.find = [member, id](M& man) { man.*member = man.template Find<A>(QLatin1String(id)); };
        row.init = [member, id, look, init](M& man) {
            A* a = (man.*member).data();
            if (!a)
                return;
            a->SetName(QLatin1String(id));
            a->ScriptName = QString::fromUtf8(look.script);
            a->SetShortCut(look.key);
            init(*a);
            a->IncludePrefs = look.includePrefs;
            a->ApplyWhenLoad = look.applyWhenLoad;
        };
        if (bind)
            row.bind = [member, bind](M& man) {
                if (A* a = (man.*member).data())
                    bind(man, *a);
            };
        return row;
    }

    void Walk(M& man, std::function<void(M&)> TRow::*step) const
    {
        for (const TRow& row : rows_)
            if (row.*step)
                (row.*step)(man);
    }

    std::vector<TRow> rows_;
};
