#pragma once
// TLinkEdit: a read-only rich-text label fed with a small tag language
// (bold, italic, underline, strike-out, colours, font and size, line breaks
// with paragraph alignment, and web, mail and custom links that raise events
// when clicked).
//
// Character positions are positions in the control's QTextDocument: every
// visible character counts one and every line break (a BR tag) counts one,
// the paragraph separator. Formats and link ranges are both recorded from the
// document while it is built, so the hit test always agrees with what is drawn.
#include <QColor>
#include <QCursor>
#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTextEdit>
#include <functional>
#include <optional>

class TLinkEdit : public QTextEdit {
    Q_OBJECT
public:
    enum TLinkKind { lkUrl = 0, lkMail = 1, lkCustom = 2 };

    // One link of the visible text: characters [Start, End) of the document.
    struct TLinkRange {
        TLinkKind Kind = lkUrl;
        QString Target; // the tag's trimmed argument, case kept
        int Start = 0;
        int End = 0;
        bool operator==(const TLinkRange&) const = default;
    };

    // Property holding the size asked by a SIZE tag on the runs it covers
    // (0 for a non-integer argument); absent where the control's size holds.
    static constexpr int RequestedSizeProperty = QTextFormat::UserProperty + 1;
    // Largest point size a SIZE tag may give; larger values are clamped.
    static constexpr int MaxPointSize = 1638;

    explicit TLinkEdit(QWidget* parent = nullptr);
    ~TLinkEdit() override;

    // The marked-up text; setting it rebuilds the display.
    QString RichText() const { return richText_; }
    void SetRichText(const QString& text);

    // Link colours (navy by default). Changing one rebuilds the display.
    QColor UrlColor() const { return urlColor_; }
    void SetUrlColor(const QColor& color);
    QColor MailColor() const { return mailColor_; }
    void SetMailColor(const QColor& color);
    QColor LinkColor() const { return linkColor_; }
    void SetLinkColor(const QColor& color);

    // When true the control manages its cursor itself: arrow outside links,
    // pointing hand over links.
    bool UseInternalCursor() const { return useInternalCursor_; }
    void SetUseInternalCursor(bool value);

    // Alignment of paragraphs ended by a plain BR and of the last paragraph.
    Qt::Alignment Alignment() const { return alignment_; }
    void SetAlignment(Qt::Alignment alignment);

    // Click events: sender and the link's target.
    std::function<void(QObject* sender, const QString& target)> OnUrlClick;
    std::function<void(QObject* sender, const QString& target)> OnMailClick;
    std::function<void(QObject* sender, const QString& target)> OnCustomLinkClick;
    // Hint events: the link's target and the hint to show (in/out).
    std::function<void(const QString& target, QString& hint)> OnUrlHint;
    std::function<void(const QString& target, QString& hint)> OnMailHint;
    std::function<void(const QString& target, QString& hint)> OnCustomLinkHint;

    // The visible text as built (a line break is one '\n').
    QString VisibleText() const;
    // Links of the current text, in the order they were closed.
    const QList<TLinkRange>& Links() const { return links_; }
    // The link covering character position `pos`, if any.
    std::optional<TLinkRange> LinkAt(int pos) const;
    // The character under a point of the viewport, or -1 when the point is
    // not on a character.
    int CharacterAt(const QPoint& viewportPos) const;
    // The link under a point of the viewport, if any.
    std::optional<TLinkRange> LinkAtPoint(const QPoint& viewportPos) const;
    // Character format of the character at `pos`.
    QTextCharFormat FormatAt(int pos) const;

    // Moves the control so that it is centred in `rect` (parent coordinates).
    void CenterIn(const QRect& rect);

    // Colour of a colour name of the tag language (any case); false for an
    // unknown name.
    bool ColorFromName(const QString& name, QColor& color) const;

signals:
    void UrlClicked(const QString& target);
    void MailClicked(const QString& target);
    void CustomLinkClicked(const QString& target);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Rebuild();

    QString richText_;
    QColor urlColor_{0, 0, 128};
    QColor mailColor_{0, 0, 128};
    QColor linkColor_{0, 0, 128};
    bool useInternalCursor_ = false;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    QList<TLinkRange> links_;
    QCursor defaultCursor_;
    bool hintShown_ = false;
};
