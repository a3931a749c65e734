/*
 * Turns the marked-up text into a QTextDocument and answers mouse hits on it. SplitPieces cuts the
 * text into visible runs and tags, and ParseTag splits each tag into a name and an argument.
 * Rebuild walks the pieces with a running TAttrs, inserts each run with the format ToFormat makes
 * from it, starts a paragraph on BR, and records link ranges from the cursor position. Every
 * setter that changes the display calls Rebuild, which clears the document and links_ first. Mouse
 * moves and releases map a viewport point to a document position through CharacterAt, then to a
 * link through LinkAt, before calling the handlers and emitting the signals.
 */
#include "widgets/LinkEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <vector>

namespace {

// A piece of the marked-up text: visible characters or the inside of a tag.
struct TPiece {
    bool IsTag = false;
    QString Text;
};

// Splits the marked-up text into visible runs and tags. Outside a tag every
// character is visible; "<" opens a tag; inside a tag ">" closes it and a
// further "<" is visible text. An unterminated tag at the end is dropped.
std::vector<TPiece> SplitPieces(const QString& text)
{
    std::vector<TPiece> pieces;
    QString run;
    QString tag;
    bool inTag = false;
    // Only non-empty runs are pushed, and the run is flushed before each tag is pushed, so text
    // and tags keep their order.
    auto flushRun = [&] {
        if (!run.isEmpty()) {
            pieces.push_back({false, run});
            run.clear();
        }
    };
    for (const QChar c : text) {
        if (!inTag) {
            if (c == u'<') {
                flushRun();
                inTag = true;
                tag.clear();
            } else {
                run += c;
            }
        } else if (c == u'>') {
            flushRun();
            pieces.push_back({true, tag});
            inTag = false;
        } else if (c == u'<') {
            run += c;
        } else {
            tag += c;
        }
    }
    // Only the run is flushed here. Tag text collected after an unclosed '<' is never pushed.
    flushRun();
    return pieces;
}

// A tag split into its upper-cased name and its trimmed argument.
struct TTag {
    QString Name;
    QString Arg;
};

// The name runs up to the first blank and the rest is the argument. For example " color  red "
// gives "COLOR" and "red". An empty tag gives an empty name and argument.
TTag ParseTag(const QString& raw)
{
    const QString t = raw.trimmed();
    qsizetype blank = 0;
    while (blank < t.size() && !t.at(blank).isSpace())
        ++blank;
    return {t.left(blank).toUpper(), t.mid(blank).trimmed()};
}

// Character attributes while the text is built. An invalid colour, an empty
// family and a size of -1 stand for the control's own.
struct TAttrs {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strike = false;
    QColor Color;
    QString Family;
    int Size = -1;
};

// Weight, italic, underline and strike-out are always set, so each run overrides the block's
// format for them. Colour and family are set only when the attributes carry them.
QTextCharFormat ToFormat(const TAttrs& a)
{
    QTextCharFormat f;
    f.setFontWeight(a.Bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(a.Italic);
    f.setFontUnderline(a.Underline);
    f.setFontStrikeOut(a.Strike);
    if (a.Color.isValid())
        f.setForeground(a.Color);
    if (!a.Family.isEmpty())
        f.setFontFamilies(QStringList{a.Family});
    // SIZE 5000 stores 5000 in the property and draws at 1638. A size of 0 stores 0 and leaves the
    // point size unset.
    if (a.Size != -1) {
        f.setProperty(TLinkEdit::RequestedSizeProperty, a.Size);
        // A size of 0 or less cannot be drawn: the control's size holds.
        if (a.Size > 0)
            f.setFontPointSize(std::min(a.Size, TLinkEdit::MaxPointSize));
    }
    return f;
}

struct TNamedColor {
    const char* Name;
    QRgb Rgb;
};

constexpr TNamedColor kColors[] = {
    {"RED", qRgb(255, 0, 0)},         {"GREEN", qRgb(0, 128, 0)},
    {"YELLOW", qRgb(255, 255, 0)},    {"BLUE", qRgb(0, 0, 255)},
    {"BLACK", qRgb(0, 0, 0)},         {"WHITE", qRgb(255, 255, 255)},
    {"AQUA", qRgb(0, 255, 255)},      {"DKGRAY", qRgb(128, 128, 128)},
    {"OLIVE", qRgb(128, 128, 0)},     {"PURPLE", qRgb(128, 0, 128)},
    {"FUCHSIA", qRgb(255, 0, 255)},   {"GRAY", qRgb(128, 128, 128)},
    {"LIME", qRgb(0, 255, 0)},        {"MAROON", qRgb(128, 0, 0)},
    {"NAVY", qRgb(0, 0, 128)},        {"LTGRAY", qRgb(192, 192, 192)},
    {"MEDGRAY", qRgb(160, 160, 164)}, {"SILVER", qRgb(192, 192, 192)},
    {"TEAL", qRgb(0, 128, 128)},      {"MONEYGREEN", qRgb(192, 220, 192)},
    {"CREAM", qRgb(255, 251, 240)},   {"SKYBLUE", qRgb(166, 202, 240)},
};

} // namespace

TLinkEdit::TLinkEdit(QWidget* parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setAcceptRichText(false);
    // Tracking lets mouseMoveEvent arrive with no button held, which the hover hints and cursor
    // changes need.
    viewport()->setMouseTracking(true);
    // Kept so that mouseMoveEvent can restore this cursor when the control does not manage its
    // own.
    defaultCursor_ = viewport()->cursor();
}

TLinkEdit::~TLinkEdit() = default;

void TLinkEdit::SetRichText(const QString& text)
{
    richText_ = text;
    Rebuild();
}

void TLinkEdit::SetUrlColor(const QColor& color)
{
    urlColor_ = color;
    Rebuild();
}

void TLinkEdit::SetMailColor(const QColor& color)
{
    mailColor_ = color;
    Rebuild();
}

void TLinkEdit::SetLinkColor(const QColor& color)
{
    linkColor_ = color;
    Rebuild();
}

void TLinkEdit::SetUseInternalCursor(bool value)
{
    // No rebuild is needed, because the cursor is chosen on the next mouse move.
    useInternalCursor_ = value;
}

void TLinkEdit::SetAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    Rebuild();
}

// Table names match exactly after trimming and upper-casing. The two palette names read the
// palette at call time, so a later palette change shows only after the next Rebuild.
bool TLinkEdit::ColorFromName(const QString& name, QColor& color) const
{
    const QString upper = name.trimmed().toUpper();
    for (const TNamedColor& c : kColors) {
        if (upper == QLatin1String(c.Name)) {
            color = QColor(c.Rgb);
            return true;
        }
    }
    if (upper == QLatin1String("BTNFACE")) {
        color = palette().color(QPalette::Button);
        return true;
    }
    if (upper == QLatin1String("APPWORKSPACE")) {
        // The background Qt gives to a workspace of child windows.
        color = palette().color(QPalette::Dark);
        return true;
    }
    return false;
}

void TLinkEdit::Rebuild()
{
    links_.clear();
    QTextDocument* doc = document();
    doc->clear();

    const QFont base = font();
    // The defaults come from the widget's font, because ToFormat always sets these four flags and
    // would otherwise override the font.
    TAttrs defaults;
    defaults.Bold = base.bold();
    defaults.Italic = base.italic();
    defaults.Underline = base.underline();
    defaults.Strike = base.strikeOut();

    TAttrs cur = defaults;
    // A second link tag opened before the first closes overwrites this slot, so closing restores
    // only the latest saved state.
    TAttrs saved = defaults; // the one save slot of the link tags

    // Holds one pending link. Opening another link replaces its target and start, and the earlier
    // link is never recorded.
    struct {
        bool Open = false;
        TLinkKind Kind = lkUrl;
        QString Target;
        int Start = 0;
    } openLink;

    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    QTextBlockFormat blockFormat;
    blockFormat.setAlignment(alignment_);
    // The first paragraph takes alignment_ and the default character format before any text is
    // inserted.
    cursor.setBlockFormat(blockFormat);
    cursor.setBlockCharFormat(ToFormat(defaults));

    auto linkKindOf = [](const QString& name, TLinkKind& kind) {
        if (name == QLatin1String("URL"))
            kind = lkUrl;
        else if (name == QLatin1String("MAIL"))
            kind = lkMail;
        else if (name == QLatin1String("LINK"))
            kind = lkCustom;
        else
            return false;
        return true;
    };

    for (const TPiece& piece : SplitPieces(richText_)) {
        if (!piece.IsTag) {
            cursor.insertText(piece.Text, ToFormat(cur));
            continue;
        }
        const TTag tag = ParseTag(piece.Text);
        const QString& n = tag.Name;
        // COLOR, SIZE and BR compare the upper-cased argument, while FONT and link targets keep
        // the argument's case.
        const QString argUpper = tag.Arg.toUpper();
        TLinkKind kind;
        if (n == QLatin1String("B")) {
            cur.Bold = true;
        } else if (n == QLatin1String("/B")) {
            cur.Bold = false;
        } else if (n == QLatin1String("I")) {
            cur.Italic = true;
        } else if (n == QLatin1String("/I")) {
            cur.Italic = false;
        } else if (n == QLatin1String("U")) {
            cur.Underline = true;
        } else if (n == QLatin1String("/U")) {
            cur.Underline = false;
        } else if (n == QLatin1String("S")) {
            cur.Strike = true;
        } else if (n == QLatin1String("/S")) {
            cur.Strike = false;
        } else if (n == QLatin1String("COLOR")) {
            QColor c;
            if (ColorFromName(argUpper, c))
                cur.Color = c;
        } else if (n == QLatin1String("/COLOR")) {
            cur.Color = QColor();
        } else if (n == QLatin1String("SIZE")) {
            bool ok = false;
            const int size = argUpper.toInt(&ok);
            // A non-integer argument gives 0, which ToFormat records as a request but does not
            // draw.
            cur.Size = ok ? size : 0;
        } else if (n == QLatin1String("/SIZE")) {
            cur.Size = -1;
        } else if (n == QLatin1String("FONT")) {
            cur.Family = tag.Arg;
        } else if (n == QLatin1String("/FONT")) {
            cur.Family.clear();
        } else if (n == QLatin1String("BR")) {
            Qt::Alignment a = alignment_;
            if (argUpper == QLatin1String("LEFT"))
                a = Qt::AlignLeft;
            else if (argUpper == QLatin1String("RIGHT"))
                a = Qt::AlignRight;
            else if (argUpper == QLatin1String("CENTER"))
                a = Qt::AlignHCenter;
            QTextBlockFormat ended = cursor.blockFormat();
            ended.setAlignment(a);
            cursor.setBlockFormat(ended);
            cursor.insertBlock(blockFormat, ToFormat(cur));
        } else if (linkKindOf(n, kind)) {
            saved = cur;
            // Link runs take the colour for their kind and are underlined until the closing tag.
            cur.Color = kind == lkUrl ? urlColor_ : kind == lkMail ? mailColor_ : linkColor_;
            cur.Underline = true;
            openLink.Open = true;
            openLink.Kind = kind;
            openLink.Target = tag.Arg;
            // Start and End are document positions, so the ranges agree with the hit test in
            // CharacterAt.
            openLink.Start = cursor.position();
        } else if (n.startsWith(u'/') && linkKindOf(n.mid(1), kind)) {
            // Family and Size are not restored, so FONT or SIZE tags inside a link carry on after
            // it. A closing tag of another kind still restores the attributes but leaves the link
            // open.
            cur.Color = saved.Color;
            cur.Bold = saved.Bold;
            cur.Italic = saved.Italic;
            cur.Underline = saved.Underline;
            cur.Strike = saved.Strike;
            if (openLink.Open && openLink.Kind == kind) {
                // An empty link is closed without being recorded.
                if (cursor.position() > openLink.Start)
                    links_.append({kind, openLink.Target, openLink.Start, cursor.position()});
                openLink.Open = false;
            }
        }
        // Any other tag is dropped without effect.
    }
    cursor.endEditBlock();
}

QString TLinkEdit::VisibleText() const
{
    return document()->toPlainText();
}

// Scans in closing order and returns the first range holding pos. End is excluded, so the
// character just after a link is not part of it.
std::optional<TLinkEdit::TLinkRange> TLinkEdit::LinkAt(int pos) const
{
    for (const TLinkRange& link : links_) {
        if (link.Start <= pos && pos < link.End)
            return link;
    }
    return std::nullopt;
}

int TLinkEdit::CharacterAt(const QPoint& viewportPos) const
{
    const QScrollBar* h = horizontalScrollBar();
    // Viewport coordinates become document coordinates by adding the scroll offsets. In
    // right-to-left layout the horizontal offset is measured from the maximum.
    const int dx = isRightToLeft() ? h->maximum() - h->value() : h->value();
    const QPointF docPos(viewportPos.x() + dx, viewportPos.y() + verticalScrollBar()->value());
    const int pos = document()->documentLayout()->hitTest(docPos, Qt::ExactHit);
    if (pos < 0)
        return -1;
    const QChar c = document()->characterAt(pos);
    // A paragraph separator or the end of the document is not a character, so a point there hits
    // nothing.
    if (c == QChar::ParagraphSeparator || c.isNull())
        return -1;
    return pos;
}

std::optional<TLinkEdit::TLinkRange> TLinkEdit::LinkAtPoint(const QPoint& viewportPos) const
{
    const int pos = CharacterAt(viewportPos);
    if (pos < 0)
        return std::nullopt;
    return LinkAt(pos);
}

QTextCharFormat TLinkEdit::FormatAt(int pos) const
{
    const QTextBlock block = document()->findBlock(pos);
    if (!block.isValid())
        return QTextCharFormat();
    // A fragment holds pos when pos lies in [position, position + length). The separator position
    // at a block's end, and any position in an empty block, fall through to the lines below.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.contains(pos))
            return fragment.charFormat();
    }
    // The paragraph separator ending `block`: its format is the one the
    // next paragraph starts with.
    const QTextBlock next = block.next();
    return next.isValid() ? next.charFormat() : block.charFormat();
}

void TLinkEdit::CenterIn(const QRect& rect)
{
    // Integer halves are used. A control larger than rect gets negative offsets and overhangs it
    // equally on both sides.
    move(rect.left() + (rect.width() - width()) / 2, rect.top() + (rect.height() - height()) / 2);
}

void TLinkEdit::mouseMoveEvent(QMouseEvent* event)
{
    QTextEdit::mouseMoveEvent(event);
    const std::optional<TLinkRange> link = LinkAtPoint(event->position().toPoint());
    const std::function<void(const QString&, QString&)>* hintEvent = nullptr;
    if (link) {
        // An empty std::function counts as no hint handler, which also decides the cursor below.
        hintEvent = link->Kind == lkUrl    ? &OnUrlHint
                    : link->Kind == lkMail ? &OnMailHint
                                           : &OnCustomLinkHint;
        if (!*hintEvent)
            hintEvent = nullptr;
    }
    // The hand shows over a link only when the control manages its cursor or a hint handler
    // exists.
    if (link && (useInternalCursor_ || hintEvent))
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->setCursor(useInternalCursor_ ? QCursor(Qt::ArrowCursor) : defaultCursor_);

    if (!hintEvent) {
        // The tooltip is cleared only after this control showed a hint, so a tooltip set from
        // outside stays while no hint was shown.
        if (hintShown_) {
            hintShown_ = false;
            setToolTip(QString());
            QToolTip::hideText();
        }
        return;
    }
    // The current tooltip is the handler's starting hint. After one hint it holds the previous
    // hint.
    QString hint = toolTip();
    const auto ask = *hintEvent; // the handler may replace itself
    ask(link->Target, hint);
    setToolTip(hint);
    hintShown_ = true;
    QToolTip::showText(event->globalPosition().toPoint(), hint, this);
}

void TLinkEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QTextEdit::mouseReleaseEvent(event);
    // Only the release position is tested, so a press elsewhere followed by a release over a link
    // counts as a click.
    const std::optional<TLinkRange> link = LinkAtPoint(event->position().toPoint());
    if (!link)
        return;
    // A handler may destroy the control: copy what is needed and guard.
    const QString target = link->Target;
    const auto handler = link->Kind == lkUrl    ? OnUrlClick
                         : link->Kind == lkMail ? OnMailClick
                                                : OnCustomLinkClick;
    QPointer<TLinkEdit> alive(this);
    // The handler runs before the signal, with the same target. The signal is skipped when the
    // handler destroyed the control.
    if (handler)
        handler(this, target);
    if (!alive)
        return;
    switch (link->Kind) {
    case lkUrl:
        emit UrlClicked(target);
        break;
    case lkMail:
        emit MailClicked(target);
        break;
    case lkCustom:
        emit CustomLinkClicked(target);
        break;
    }
}
