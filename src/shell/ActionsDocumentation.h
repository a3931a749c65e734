#pragma once
// The documentation of the typed actions outside the program: the texts the
// help page shows, one block per action, grouped under the headings the
// lists are registered with and sorted by name.
#include <QList>
#include <QString>

class TCustomAbstractAction;
class TCustomBVActionList;

// Lists documented together under one heading, in registration order.
struct THelpHeading {
    QString Heading;
    QList<TCustomBVActionList*> Lists;
};

enum class TDocFormat { PlainText, Markdown };

// The typed actions of `lists` as one tab of the help page holds them: sorted
// by help name without regard to case, an action replacing an earlier one
// with the same ScriptName (ActionHelpKey).
QList<TCustomAbstractAction*> ActionsByName(const QList<TCustomBVActionList*>& lists);

// The macro declaration of an action as the help page shows it, lines
// separated by '\n'; for an action without ScriptName, which no macro can
// call, a Pascal comment saying so.
QString DeclarationText(TCustomAbstractAction* action);

// The visible text of a marked-up text (the tag language of TLinkEdit): tags
// removed, line breaks as '\n'.
QString RichTextToPlain(const QString& richText);

// Every action of every heading: help name, shortcut, switch usage (or
// "N/A"), macro declaration, hint and comments.
QString ActionsDocumentation(const QList<THelpHeading>& headings, TDocFormat format);
