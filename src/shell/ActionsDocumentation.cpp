#include "shell/ActionsDocumentation.h"

#include "actions/BVActionList.h"
#include "actions/BVActions.h"
#include "shell/ObjetListBox.h"

#include <QStringList>

#include <algorithm>

namespace {

const QString kNotAvailable = QStringLiteral("N/A");

QString Usage(TCustomAbstractAction* action)
{
    return action->Switch.isEmpty() ? kNotAvailable : action->SwitchUsage();
}

QStringList Comments(const TCustomAbstractAction* action)
{
    QStringList lines;
    for (const QString& c : action->Comments)
        lines += RichTextToPlain(c).split(u'\n');
    return lines;
}

// "  label : first line", further lines under the first.
void AppendField(QStringList& out, const QString& label, const QString& text)
{
    const QString head = QStringLiteral("  %1 : ").arg(label, -12);
    const QStringList lines = text.split(u'\n');
    const auto add = [&out](QString line) {
        while (line.endsWith(u' '))
            line.chop(1);
        out.append(line);
    };
    add(head + lines.value(0));
    for (qsizetype i = 1; i < lines.size(); ++i)
        add(QString(head.size(), u' ') + lines[i]);
}

void PlainBlock(QStringList& out, TCustomAbstractAction* action)
{
    out.append(ActionHelpName(action));
    const QString key = ShortcutText(action);
    AppendField(out, QStringLiteral("Shortcut"), key.isEmpty() ? QStringLiteral("none") : key);
    AppendField(out, QStringLiteral("Switch"), Usage(action));
    AppendField(out, QStringLiteral("Declaration"), DeclarationText(action));
    AppendField(out, QStringLiteral("Hint"), RichTextToPlain(action->Hint()));
    const QStringList comments = Comments(action);
    if (!comments.isEmpty())
        AppendField(out, QStringLiteral("Comments"), comments.join(u'\n'));
    out.append(QString());
}

// Characters Markdown would take as markup in running text.
QString MarkdownText(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (QStringLiteral("\\`*_[]#|<>").contains(c))
            out.append(u'\\');
        out.append(c);
    }
    return out;
}

void MarkdownBlock(QStringList& out, TCustomAbstractAction* action)
{
    out.append(QStringLiteral("### ") + MarkdownText(ActionHelpName(action)));
    out.append(QString());
    const QString key = ShortcutText(action);
    out.append(QStringLiteral("- Shortcut: ") + (key.isEmpty() ? QStringLiteral("none") : u'`' + key + u'`'));
    out.append(QStringLiteral("- Switch: ") +
               (action->Switch.isEmpty() ? kNotAvailable : u'`' + action->SwitchUsage() + u'`'));
    const QString hint = RichTextToPlain(action->Hint());
    out.append(QStringLiteral("- Hint: ") + MarkdownText(hint.split(u'\n').join(u' ')).trimmed());
    out.append(QString());
    out.append(QStringLiteral("```pascal"));
    out.append(DeclarationText(action));
    out.append(QStringLiteral("```"));
    out.append(QString());
    const QStringList comments = Comments(action);
    if (!comments.isEmpty()) {
        for (const QString& line : comments)
            out.append(QStringLiteral("> ") + MarkdownText(line).trimmed());
        out.append(QString());
    }
}

}  // namespace

QList<TCustomAbstractAction*> ActionsByName(const QList<TCustomBVActionList*>& lists)
{
    QStringList keys;
    QList<TCustomAbstractAction*> actions;
    const auto less = [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; };
    for (const TCustomBVActionList* list : lists) {
        if (!list)
            continue;
        for (TCustomAbstractAction* action : list->TypedActions()) {
            const QString key = ActionHelpKey(action);
            const auto it = std::lower_bound(keys.begin(), keys.end(), key, less);
            const qsizetype index = it - keys.begin();
            if (it != keys.end() && !less(key, *it)) {
                actions[index] = action;
            } else {
                keys.insert(index, key);
                actions.insert(index, action);
            }
        }
    }
    return actions;
}

QString DeclarationText(TCustomAbstractAction* action)
{
    if (action->ScriptName.isEmpty())
        return QStringLiteral("// Pas de procédure de script");
    QString text = action->ScriptDeclaration();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QString RichTextToPlain(const QString& richText)
{
    QString out;
    QString tag;
    bool inTag = false;
    for (const QChar c : richText) {
        if (!inTag) {
            if (c == u'<') {
                inTag = true;
                tag.clear();
            } else {
                out.append(c);
            }
        } else if (c == u'>') {
            inTag = false;
            const QString name = tag.trimmed().toUpper();
            if (name == QLatin1String("BR") || name.startsWith(QLatin1String("BR ")))
                out.append(u'\n');
        } else if (c == u'<') {
            out.append(c);
        } else {
            tag.append(c);
        }
    }
    return out;
}

QString ActionsDocumentation(const QList<THelpHeading>& headings, TDocFormat format)
{
    QStringList out;
    if (format == TDocFormat::Markdown) {
        out.append(QStringLiteral("# Actions"));
        out.append(QString());
        out.append(QStringLiteral("Every command and setting of the program, as its help page (F1) shows them: "
                                  "the macro name, the shortcut, the command-line switch, the macro "
                                  "procedure, the hint and the comments."));
        out.append(QString());
        out.append(QStringLiteral("Generated by `framelift --help --markdown` "
                                  "(`cmake --build build --target actions_doc`); do not edit by hand."));
        out.append(QString());
    }
    for (const THelpHeading& h : headings) {
        if (format == TDocFormat::Markdown) {
            out.append(QStringLiteral("## ") + MarkdownText(h.Heading));
            out.append(QString());
        } else {
            out.append(QStringLiteral("== %1 ==").arg(h.Heading));
            out.append(QString());
        }
        for (TCustomAbstractAction* action : ActionsByName(h.Lists)) {
            if (format == TDocFormat::Markdown)
                MarkdownBlock(out, action);
            else
                PlainBlock(out, action);
        }
    }
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out.join(u'\n') + u'\n';
}
