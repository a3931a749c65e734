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
// by ScriptName without regard to case, an action replacing an earlier one
// with the same name.
QList<TCustomAbstractAction*> ActionsByName(const QList<TCustomBVActionList*>& lists);

// The visible text of a marked-up text (the tag language of TLinkEdit): tags
// removed, line breaks as '\n'.
QString RichTextToPlain(const QString& richText);

// Every action of every heading: ScriptName, shortcut, switch usage (or
// "N/A"), macro declaration, hint and comments.
QString ActionsDocumentation(const QList<THelpHeading>& headings, TDocFormat format);
