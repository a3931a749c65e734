// TLinkEdit on real widgets (offscreen platform): tag parsing, formats at
// their character ranges, links and their colours, hit tests with mouse
// events sent to the viewport, cursor and hints, and malformed input.
#include "widgets/LinkEdit.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A shown control large enough for every text of these tests.
std::unique_ptr<TLinkEdit> MakeEdit(const QString& text = QString())
{
    // Shown and sized before the text is set. `processEvents` finishes layout so cursor rectangles
    // and hit tests are real. A null string skips `SetRichText`, letting a test set options first.
    auto edit = std::make_unique<TLinkEdit>();
    edit->resize(600, 300);
    edit->show();
    if (!text.isNull())
        edit->SetRichText(text);
    QApplication::processEvents();
    return edit;
}

// Centre of the character at `pos`, in viewport coordinates.
QPoint CharCenter(TLinkEdit& edit, int pos)
{
    // The centre is taken from the cursor rectangles at `pos` and `pos + 1`. When both lie on one
    // line with the second to the right, their midpoint is the character's centre; otherwise the
    // point is 2 pixels right of the left edge.
    QTextCursor c(edit.document());
    c.setPosition(pos);
    const QRect left = edit.cursorRect(c);
    // `characterCount` includes the final paragraph separator, so this is the last character. For
    // "ab", the count is 3 and `pos` 2 uses the fallback point.
    if (pos + 1 >= edit.document()->characterCount())
        return {left.x() + 2, left.center().y()};
    c.setPosition(pos + 1);
    const QRect right = edit.cursorRect(c);
    const int x = right.top() == left.top() && right.x() > left.x() ? (left.x() + right.x()) / 2 : left.x() + 2;
    return {x, left.center().y()};
}

void SendMouse(TLinkEdit& edit, QEvent::Type type, const QPoint& pos, Qt::MouseButton button = Qt::NoButton)
{
    // Only a press reports the button as held. A move or a release reports none, as real events do
    // once the button is up.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent event(type, QPointF(pos), QPointF(edit.viewport()->mapToGlobal(pos)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &event);
}

void Click(TLinkEdit& edit, const QPoint& pos)
{
    // The move comes first so the hover state (cursor, hint) is updated before the press.
    SendMouse(edit, QEvent::MouseMove, pos);
    SendMouse(edit, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    SendMouse(edit, QEvent::MouseButtonRelease, pos, Qt::LeftButton);
}

// `>=` lets any weight heavier than bold count as well.
bool IsBold(const QTextCharFormat& f) { return f.fontWeight() >= QFont::Bold; }

QColor Fg(const QTextCharFormat& f)
{
    // An invalid colour means no explicit foreground. This separates "the control's own colour"
    // from any colour a tag set.
    return f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : QColor();
}

struct TStyleCase {
    const char* Text;
    // Predicate that must hold exactly on the styled characters.
    bool (*Has)(const QTextCharFormat&);
};

} // namespace

// ---------------------------------------------------------------- styles

class LinkEditStyle : public ::testing::TestWithParam<TStyleCase> {};

TEST_P(LinkEditStyle, StyleCoversExactlyTheTaggedWord)
{
    // In "ab word cd", positions 0 to 9 are checked: only 3 to 6 ("word") may carry the style, so
    // spaces on either side must stay plain.
    auto edit = MakeEdit(QString::fromUtf8(GetParam().Text));
    ASSERT_EQ(edit->VisibleText(), QStringLiteral("ab word cd"));
    // "word" is characters 3..6.
    for (int p = 0; p < 10; ++p)
        EXPECT_EQ(GetParam().Has(edit->FormatAt(p)), p >= 3 && p <= 6) << "character " << p;
}

// Tag names and closing tags ignore case, spaces may sit inside the angle brackets ("< s >", "</S
// >"), and size and color take a parameter after the name.
INSTANTIATE_TEST_SUITE_P(
    Tags, LinkEditStyle,
    ::testing::Values(TStyleCase{"ab <b>word</b> cd", IsBold},
                      TStyleCase{"ab <B>word</B> cd", IsBold},
                      TStyleCase{"ab <i>word</I> cd", [](const QTextCharFormat& f) { return f.fontItalic(); }},
                      TStyleCase{"ab <u>word</u> cd", [](const QTextCharFormat& f) { return f.fontUnderline(); }},
                      TStyleCase{"ab < s >word</S > cd",
                                 [](const QTextCharFormat& f) { return f.fontStrikeOut(); }},
                      TStyleCase{"ab <size 20>word</size> cd",
                                 [](const QTextCharFormat& f) { return f.fontPointSize() == 20; }},
                      TStyleCase{"ab <color red>word</color> cd",
                                 [](const QTextCharFormat& f) { return Fg(f) == QColor(255, 0, 0); }}));

TEST(LinkEdit, NestedStylesAccumulateAndCloseIndependently)
{
    // Closing tags do not nest as a stack: `</b>` ends bold while italic goes on. So x is bold, y
    // is bold and italic, z is italic, and w is neither.
    auto edit = MakeEdit(QStringLiteral("<b>x<i>y</b>z</i>w"));
    ASSERT_EQ(edit->VisibleText(), QStringLiteral("xyzw"));
    EXPECT_TRUE(IsBold(edit->FormatAt(0)));
    EXPECT_FALSE(edit->FormatAt(0).fontItalic());
    EXPECT_TRUE(IsBold(edit->FormatAt(1)));
    EXPECT_TRUE(edit->FormatAt(1).fontItalic());
    EXPECT_FALSE(IsBold(edit->FormatAt(2)));
    EXPECT_TRUE(edit->FormatAt(2).fontItalic());
    EXPECT_FALSE(IsBold(edit->FormatAt(3)));
    EXPECT_FALSE(edit->FormatAt(3).fontItalic());
}

TEST(LinkEdit, ColourNamesIgnoreCaseAndUnknownNameKeepsColour)
{
    // Names ignore case. An unknown name ("nosuch") keeps red in force for e. `</color>` removes
    // the foreground altogether for h.
    auto edit = MakeEdit(QStringLiteral("<color Blue>a<color blue>b<color BLUE>c<color red>d<color nosuch>e"
                                        "<color skyblue>f<color MedGray>g</color>h"));
    ASSERT_EQ(edit->VisibleText(), QStringLiteral("abcdefgh"));
    EXPECT_EQ(Fg(edit->FormatAt(0)), QColor(0, 0, 255));
    EXPECT_EQ(Fg(edit->FormatAt(1)), QColor(0, 0, 255));
    EXPECT_EQ(Fg(edit->FormatAt(2)), QColor(0, 0, 255));
    EXPECT_EQ(Fg(edit->FormatAt(3)), QColor(255, 0, 0));
    EXPECT_EQ(Fg(edit->FormatAt(4)), QColor(255, 0, 0));
    EXPECT_EQ(Fg(edit->FormatAt(5)), QColor(166, 202, 240));
    EXPECT_EQ(Fg(edit->FormatAt(6)), QColor(160, 160, 164));
    // Back to the control's own colour.
    EXPECT_FALSE(edit->FormatAt(7).hasProperty(QTextFormat::ForegroundBrush));
}

TEST(LinkEdit, SystemColourNamesFollowThePalette)
{
    auto edit = MakeEdit();
    QColor c;
    // A system colour name takes its value from the control's palette ("btnface" is the button
    // colour), and its case is ignored.
    ASSERT_TRUE(edit->ColorFromName(QStringLiteral("btnface"), c));
    EXPECT_EQ(c, edit->palette().color(QPalette::Button));
    ASSERT_TRUE(edit->ColorFromName(QStringLiteral("APPWORKSPACE"), c));
    EXPECT_TRUE(c.isValid());
    // A name this lookup does not know returns false.
    EXPECT_FALSE(edit->ColorFromName(QStringLiteral("ORANGE"), c));
}

TEST(LinkEdit, SizeTags)
{
    // After `</size>`, b has neither a point size nor the requested-size property. "abc" is stored
    // as 0 and draws at the control's size. 99999 is stored as asked but drawn at `MaxPointSize`.
    auto edit = MakeEdit(QStringLiteral("<size 14>a</size>b<size abc>c<size 99999>d"));
    ASSERT_EQ(edit->VisibleText(), QStringLiteral("abcd"));
    EXPECT_EQ(edit->FormatAt(0).fontPointSize(), 14);
    EXPECT_FALSE(edit->FormatAt(1).hasProperty(QTextFormat::FontPointSize));
    EXPECT_FALSE(edit->FormatAt(1).hasProperty(TLinkEdit::RequestedSizeProperty));
    // A non-integer size is 0; a zero size cannot be drawn, so the control's size shows.
    EXPECT_EQ(edit->FormatAt(2).intProperty(TLinkEdit::RequestedSizeProperty), 0);
    EXPECT_FALSE(edit->FormatAt(2).hasProperty(QTextFormat::FontPointSize));
    EXPECT_EQ(edit->FormatAt(3).intProperty(TLinkEdit::RequestedSizeProperty), 99999);
    EXPECT_EQ(edit->FormatAt(3).fontPointSize(), TLinkEdit::MaxPointSize);
}

TEST(LinkEdit, FontTagKeepsTheNameAndClosingTagRestoresTheControlFont)
{
    // The tag name ignores case, and everything after it, spaces included, is kept as one family
    // name. `</font>` removes the family so b uses the control's font.
    auto edit = MakeEdit(QStringLiteral("<FONT Liberation Serif>a</font>b"));
    EXPECT_EQ(edit->FormatAt(0).fontFamilies().toStringList(), QStringList{QStringLiteral("Liberation Serif")});
    EXPECT_FALSE(edit->FormatAt(1).hasProperty(QTextFormat::FontFamilies));
}

TEST(LinkEdit, UnknownTagIsRemovedAndChangesNothing)
{
    // `<p>` and `<p align=center>` are removed without leaving text, formats or paragraphs.
    // Comparing each character and the block count against the text without them proves it.
    auto with = MakeEdit(QStringLiteral("<b>a<p>b</b><p align=center>c<br>d"));
    auto without = MakeEdit(QStringLiteral("<b>ab</b>c<br>d"));
    ASSERT_EQ(with->VisibleText(), without->VisibleText());
    for (int p = 0; p < without->VisibleText().size(); ++p)
        EXPECT_EQ(with->FormatAt(p), without->FormatAt(p)) << "character " << p;
    EXPECT_EQ(with->document()->blockCount(), without->document()->blockCount());
}

TEST(LinkEdit, LineBreaksAndParagraphAlignment)
{
    auto edit = MakeEdit();
    // Set before any text, so every paragraph not given an alignment by its break uses right
    // alignment.
    edit->SetAlignment(Qt::AlignRight);
    // A break's word aligns the paragraph the break ends: "one" is centred, "three" is left. A
    // bare `<BR>` and "justify" leave the control's right alignment, and so does the last
    // paragraph.
    edit->SetRichText(QStringLiteral("one<br center>two<BR>three<br Left>four<br justify>five"));
    EXPECT_EQ(edit->VisibleText(), QStringLiteral("one\ntwo\nthree\nfour\nfive"));
    QTextDocument* doc = edit->document();
    ASSERT_EQ(doc->blockCount(), 5);
    const Qt::Alignment expected[] = {Qt::AlignHCenter, Qt::AlignRight, Qt::AlignLeft, Qt::AlignRight,
                                      Qt::AlignRight};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(doc->findBlockByNumber(i).blockFormat().alignment() & Qt::AlignHorizontal_Mask, expected[i])
            << "paragraph " << i;
}

TEST(LinkEdit, FormatsAfterLineBreaksLandOnTheirOwnCharacters)
{
    // Each break counts one character in the document: a style after several
    // breaks must cover exactly its word.
    auto edit = MakeEdit(QStringLiteral("<br><br>ab<br><i>cd</i>ef<br center><b>gh</b>"));
    const QString text = edit->VisibleText();
    // Each line break appears as "\n" in the visible text, so "cd" sits at positions 5 and 6, and
    // "gh" at 10 and 11.
    ASSERT_EQ(text, QStringLiteral("\n\nab\ncdef\ngh"));
    for (int p = 0; p < text.size(); ++p) {
        if (text.at(p) == u'\n')
            continue;
        EXPECT_EQ(edit->FormatAt(p).fontItalic(), text.at(p) == u'c' || text.at(p) == u'd') << p;
        EXPECT_EQ(IsBold(edit->FormatAt(p)), text.at(p) == u'g' || text.at(p) == u'h') << p;
    }
}

// ---------------------------------------------------------------- links

TEST(LinkEdit, ThreeLinkKindsWithTheirColoursAndRanges)
{
    auto edit = MakeEdit();
    // All three link kinds start with the same colour. They are changed before `SetRichText` so
    // each kind is told apart.
    EXPECT_EQ(edit->UrlColor(), QColor(0, 0, 128));
    EXPECT_EQ(edit->MailColor(), QColor(0, 0, 128));
    EXPECT_EQ(edit->LinkColor(), QColor(0, 0, 128));
    edit->SetUrlColor(QColor(200, 0, 0));
    edit->SetMailColor(QColor(0, 150, 0));
    edit->SetLinkColor(QColor(0, 0, 210));
    edit->SetRichText(QStringLiteral("<color teal>w <URL https://Example.org/A>site</url> m "
                                     "<mail Someone@Example.org>mail</MAIL><br>c <Link RetOur> back</Link>."));
    const QString text = edit->VisibleText();
    ASSERT_EQ(text, QStringLiteral("w site m mail\nc  back."));
    // Ranges are half-open: "site" is 2 to 6 of "w site m mail\nc  back.". Targets keep their
    // case, and the custom link's range 16 to 21 includes its leading space.
    const QList<TLinkEdit::TLinkRange> expected = {
        {TLinkEdit::lkUrl, QStringLiteral("https://Example.org/A"), 2, 6},
        {TLinkEdit::lkMail, QStringLiteral("Someone@Example.org"), 9, 13},
        {TLinkEdit::lkCustom, QStringLiteral("RetOur"), 16, 21},
    };
    ASSERT_EQ(edit->Links(), expected);
    const QColor colours[] = {QColor(200, 0, 0), QColor(0, 150, 0), QColor(0, 0, 210)};
    for (int p = 0; p < text.size(); ++p) {
        const QTextCharFormat f = edit->FormatAt(p);
        const std::optional<TLinkEdit::TLinkRange> link = edit->LinkAt(p);
        if (link) {
            // Colours are indexed by `Kind`, matching the url, mail and custom colours set above
            // in that order.
            EXPECT_EQ(Fg(f), colours[link->Kind]) << p;
            EXPECT_TRUE(f.fontUnderline()) << p;
        } else if (text.at(p) != u'\n') {
            // The colour in force before each link comes back after it.
            EXPECT_EQ(Fg(f), QColor(0, 128, 128)) << p;
            EXPECT_FALSE(f.fontUnderline()) << p;
        }
    }
    // Position 1 lies before the first link, and 6 and 21 are the end positions of the url and
    // custom links, which ranges exclude.
    EXPECT_FALSE(edit->LinkAt(1));
    EXPECT_FALSE(edit->LinkAt(6));
    EXPECT_FALSE(edit->LinkAt(13)); // the line break after the mail link
    EXPECT_FALSE(edit->LinkAt(21));
}

TEST(LinkEdit, ClosingLinkRestoresTheStyleInForceAtItsOpening)
{
    // `</url>` brings back the style in force at `<url>`. d is bold but no longer italic or
    // underlined. e is bold because `<b>` opened inside the second link. f loses that bold.
    auto edit = MakeEdit(QStringLiteral("<b>a<url x>b<i>c</url>d</b><url y><b>e</url>f"));
    ASSERT_EQ(edit->VisibleText(), QStringLiteral("abcdef"));
    EXPECT_TRUE(IsBold(edit->FormatAt(3)));
    EXPECT_FALSE(edit->FormatAt(3).fontItalic());
    EXPECT_FALSE(edit->FormatAt(3).fontUnderline());
    EXPECT_TRUE(IsBold(edit->FormatAt(4)));
    EXPECT_FALSE(IsBold(edit->FormatAt(5)));
}

TEST(LinkEdit, ASecondClosingTagDoesNotExtendTheLink)
{
    // Only the first `</url>` ends the link; the second is dropped, so y is neither a link nor
    // drawn as one.
    auto edit = MakeEdit(QStringLiteral("<url a>x</url>y</url>z"));
    ASSERT_EQ(edit->Links().size(), 1);
    EXPECT_TRUE(edit->LinkAt(0));
    EXPECT_FALSE(edit->LinkAt(1)); // drawn as plain text, so not a link either
    EXPECT_FALSE(edit->FormatAt(1).fontUnderline());
}

TEST(LinkEdit, ClosingTagOfAnotherKindDoesNotEndTheLink)
{
    // A mismatched `</url>` is ignored inside a mail link, so the range runs from 0 to 4 and
    // covers "abcd".
    auto edit = MakeEdit(QStringLiteral("<mail m>ab</url>cd</mail>e"));
    ASSERT_EQ(edit->Links().size(), 1);
    EXPECT_EQ(edit->Links().at(0).Start, 0);
    EXPECT_EQ(edit->Links().at(0).End, 4);
}

TEST(LinkEdit, LinkSpanningALineBreak)
{
    auto edit = MakeEdit(QStringLiteral("<br>a<link t>b<br>c</link>d"));
    ASSERT_EQ(edit->VisibleText(), QStringLiteral("\nab\ncd"));
    // The link is b, the break and c.
    ASSERT_EQ(edit->Links().size(), 1);
    // In "\nab\ncd", b is at 2 and c at 4, so the range 2 to 5 includes the break at 3.
    EXPECT_EQ(edit->Links().at(0).Start, 2);
    EXPECT_EQ(edit->Links().at(0).End, 5);
}

// ------------------------------------------------ hit tests with the mouse

TEST(LinkEdit, ClickOnLinkRaisesEventWithTargetCaseKept)
{
    // The link's text starts with a space and its target keeps the case of "Retour". Clicking
    // therefore has to hit that space and the following characters exactly.
    auto edit = MakeEdit(QStringLiteral("<br><br center>Vidéo dans une fenêtre externe.<br center>"
                                        "Cliquez ici <Link Retour> ALT+BackSpace</Link> pour la ramener"));
    const TLinkEdit::TLinkRange link = edit->Links().value(0);
    ASSERT_EQ(link.Target, QStringLiteral("Retour"));
    ASSERT_EQ(edit->VisibleText().mid(link.Start, link.End - link.Start), QStringLiteral(" ALT+BackSpace"));

    std::vector<QString> custom;
    int others = 0;
    QObject* sender = nullptr;
    // Only the custom-link handler should run. Url and mail clicks bump `others` so a wrong
    // dispatch shows.
    edit->OnCustomLinkClick = [&](QObject* s, const QString& target) {
        sender = s;
        custom.push_back(target);
    };
    edit->OnUrlClick = [&](QObject*, const QString&) { ++others; };
    edit->OnMailClick = [&](QObject*, const QString&) { ++others; };
    QStringList signalled;
    // The Qt signal is checked beside the callback; each click must raise both.
    QObject::connect(edit.get(), &TLinkEdit::CustomLinkClicked, [&](const QString& t) { signalled << t; });

    // On the first, a middle and the last character of the link.
    for (int p : {link.Start, link.Start + 5, link.End - 1}) {
        const QPoint pt = CharCenter(*edit, p);
        // Checking the hit test first shows a miss as a geometry fault rather than a missing
        // event.
        ASSERT_EQ(edit->CharacterAt(pt), p);
        Click(*edit, pt);
    }
    EXPECT_EQ(custom, (std::vector<QString>{QStringLiteral("Retour"), QStringLiteral("Retour"), QStringLiteral("Retour")}));
    EXPECT_EQ(signalled.size(), 3);
    EXPECT_EQ(sender, edit.get());

    // Beside the link: the character before, the one after, the empty area
    // to the right of the line and below the text.
    custom.clear();
    const QPoint before = CharCenter(*edit, link.Start - 1);
    const QPoint after = CharCenter(*edit, link.End);
    ASSERT_EQ(edit->CharacterAt(before), link.Start - 1);
    ASSERT_EQ(edit->CharacterAt(after), link.End);
    Click(*edit, before);
    Click(*edit, after);
    Click(*edit, QPoint(edit->viewport()->width() - 3, before.y()));
    Click(*edit, QPoint(before.x(), edit->viewport()->height() - 3));
    EXPECT_TRUE(custom.empty());
    EXPECT_EQ(others, 0);
}

TEST(LinkEdit, EachKindRaisesItsOwnEvent)
{
    auto edit = MakeEdit(QStringLiteral("<url http://a.example/X>UUUU</url> <mail Me@Ex.org>MMMM</mail> "
                                        "<link Go>LLLL</link>"));
    QStringList calls;
    edit->OnUrlClick = [&](QObject*, const QString& t) { calls << QStringLiteral("url:") + t; };
    edit->OnMailClick = [&](QObject*, const QString& t) { calls << QStringLiteral("mail:") + t; };
    edit->OnCustomLinkClick = [&](QObject*, const QString& t) { calls << QStringLiteral("link:") + t; };
    // One click on each link's second character. Links come back in text order, so the calls must
    // be url, mail, then link.
    for (const TLinkEdit::TLinkRange& l : edit->Links())
        Click(*edit, CharCenter(*edit, l.Start + 1));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("url:http://a.example/X"), QStringLiteral("mail:Me@Ex.org"),
                                  QStringLiteral("link:Go")}));
}

TEST(LinkEdit, HitTestAgreesWithFormattingOnEveryCharacter)
{
    // Links over a break, inside bold, and after a stray "<" are mixed. The underlined characters
    // are bb, ee, kk and mm, which makes 8. Breaks are skipped since they have no centre to click.
    auto edit = MakeEdit(QStringLiteral("<br>aa<url u>bb</url>cc<br right><b>dd<mail m>ee<br>kk</mail></b>gg"
                                        "<br><<x>hh<link k>mm</link>"));
    const QString text = edit->VisibleText();
    int links = 0;
    for (int p = 0; p < text.size(); ++p) {
        if (text.at(p) == u'\n')
            continue;
        const QPoint pt = CharCenter(*edit, p);
        ASSERT_EQ(edit->CharacterAt(pt), p) << "character " << p;
        const bool drawnAsLink = edit->FormatAt(p).fontUnderline();
        // A point must count as a link exactly where the text is drawn underlined.
        EXPECT_EQ(edit->LinkAtPoint(pt).has_value(), drawnAsLink) << "character " << p;
        links += drawnAsLink;
    }
    EXPECT_EQ(links, 8);
}

// ---------------------------------------------------------- cursor, hints

TEST(LinkEdit, InternalCursorIsHandOverLinkAndArrowElsewhere)
{
    auto edit = MakeEdit(QStringLiteral("plain <url u>link</url> plain"));
    // With the internal cursor on, the hand shows on the link's first through last character and
    // the arrow shows elsewhere, including the character at `End`.
    edit->SetUseInternalCursor(true);
    const TLinkEdit::TLinkRange link = edit->Links().value(0);
    SendMouse(*edit, QEvent::MouseMove, CharCenter(*edit, link.Start + 1));
    EXPECT_EQ(edit->viewport()->cursor().shape(), Qt::PointingHandCursor);
    SendMouse(*edit, QEvent::MouseMove, CharCenter(*edit, 1));
    EXPECT_EQ(edit->viewport()->cursor().shape(), Qt::ArrowCursor);
    SendMouse(*edit, QEvent::MouseMove, CharCenter(*edit, link.End - 1));
    EXPECT_EQ(edit->viewport()->cursor().shape(), Qt::PointingHandCursor);
    SendMouse(*edit, QEvent::MouseMove, CharCenter(*edit, link.End));
    EXPECT_EQ(edit->viewport()->cursor().shape(), Qt::ArrowCursor);
}

TEST(LinkEdit, WithoutInternalCursorOrHintTheCursorStaysTheDefault)
{
    auto edit = MakeEdit(QStringLiteral("plain <url u>link</url> plain"));
    const Qt::CursorShape initial = edit->viewport()->cursor().shape();
    // Without an internal cursor or a hint handler, hovering a link changes neither the cursor nor
    // the tooltip.
    SendMouse(*edit, QEvent::MouseMove, CharCenter(*edit, edit->Links().value(0).Start + 1));
    EXPECT_EQ(edit->viewport()->cursor().shape(), initial);
    EXPECT_NE(initial, Qt::PointingHandCursor);
    EXPECT_TRUE(edit->toolTip().isEmpty());
}

TEST(LinkEdit, HintEventGivesHandCursorAndToolTip)
{
    auto edit = MakeEdit(QStringLiteral("plain <mail Me@Ex.org>write</mail> plain <url u>site</url>"));
    const Qt::CursorShape initial = edit->viewport()->cursor().shape();
    QStringList asked;
    // The handler gets the link's target and fills in the hint. A non-empty hint sets the tooltip
    // and the hand cursor even without the internal cursor.
    edit->OnMailHint = [&](const QString& target, QString& hint) {
        asked << target;
        hint = QStringLiteral("Écrire à ") + target;
    };
    const TLinkEdit::TLinkRange mail = edit->Links().value(0);
    SendMouse(*edit, QEvent::MouseMove, CharCenter(*edit, mail.Start + 2));
    EXPECT_EQ(asked, QStringList{QStringLiteral("Me@Ex.org")});
    EXPECT_EQ(edit->toolTip(), QStringLiteral("Écrire à Me@Ex.org"));
    EXPECT_EQ(edit->viewport()->cursor().shape(), Qt::PointingHandCursor);

    // The url link has no hint event: no hint, default cursor.
    SendMouse(*edit, QEvent::MouseMove, CharCenter(*edit, edit->Links().value(1).Start + 1));
    EXPECT_TRUE(edit->toolTip().isEmpty());
    EXPECT_EQ(edit->viewport()->cursor().shape(), initial);

    // Moving back onto the mail link shows the hint again, and plain text at 0 clears it.
    SendMouse(*edit, QEvent::MouseMove, CharCenter(*edit, mail.Start));
    EXPECT_FALSE(edit->toolTip().isEmpty());
    SendMouse(*edit, QEvent::MouseMove, CharCenter(*edit, 0));
    EXPECT_TRUE(edit->toolTip().isEmpty());
    EXPECT_EQ(edit->viewport()->cursor().shape(), initial);
}

TEST(LinkEdit, HandlerMayDestroyTheControl)
{
    auto edit = MakeEdit(QStringLiteral("<link bye>close</link>"));
    // `release()` stops the `unique_ptr` from deleting the control a second time after the handler
    // has done so.
    TLinkEdit* raw = edit.release();
    QString got;
    raw->OnCustomLinkClick = [&](QObject* sender, const QString& target) {
        got = target;
        delete static_cast<TLinkEdit*>(sender);
    };
    const QPoint pt = CharCenter(*raw, 1);
    SendMouse(*raw, QEvent::MouseButtonPress, pt, Qt::LeftButton);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pt), QPointF(raw->viewport()->mapToGlobal(pt)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // Taken before the release is sent. After `sendEvent` returns, neither `raw` nor `viewport` is
    // used again, so only the handler's own work is tested.
    QWidget* viewport = raw->viewport();
    // Deletion from inside the handler must not touch the destroyed control.
    QApplication::sendEvent(viewport, &release);
    EXPECT_EQ(got, QStringLiteral("bye"));
}

// --------------------------------------------------------------- others

TEST(LinkEdit, CenterInPlacesTheControlInTheMiddle)
{
    QWidget parent;
    parent.resize(800, 600);
    auto* edit = new TLinkEdit(&parent);
    edit->resize(301, 101);
    // (800 − 301) / 2 and (600 − 101) / 2 both give 249 by integer division. In the second
    // rectangle, (400 − 301) / 2 = 49 and (300 − 101) / 2 = 99 are added to its corner (10, 20).
    edit->CenterIn(QRect(0, 0, 800, 600));
    EXPECT_EQ(edit->pos(), QPoint(249, 249));
    edit->CenterIn(QRect(10, 20, 400, 300));
    EXPECT_EQ(edit->pos(), QPoint(10 + 49, 20 + 99));
}

TEST(LinkEdit, LessThanInsideATagIsVisible)
{
    auto edit = MakeEdit(QStringLiteral("a<b<c>d>e<<b>f"));
    // "<b<c>" leaves only a "<", "d>" shows its ">", and in "<<b>" the first "<" stays visible
    // while `<b>` makes f bold. The "<" at position 5 stays plain.
    EXPECT_EQ(edit->VisibleText(), QStringLiteral("a<d>e<f"));
    EXPECT_TRUE(IsBold(edit->FormatAt(6)));
    EXPECT_FALSE(IsBold(edit->FormatAt(5)));
}

TEST(LinkEdit, MalformedTextNeverBreaksTheControl)
{
    // Unclosed tags, missing parameters, negative and overflowing sizes, nested links, stray
    // closing tags and raw line endings. Each must build, answer every query, and give sane link
    // ranges.
    const char* cases[] = {
        "", "<", ">", "<<<", ">>>", "<b", "abc<", "abc<url x", "<url x>abc", "</url></mail></link>abc",
        "<url>empty target</url>", "<url x></url>", "<size>", "<size -5>neg", "<size 2147483648>big",
        "<color>", "<br", "<BR      >", "< >", "<>", "<<>>", "<b><b><b></b>", "<link a><link b>x</link>y</link>z",
        "<font>", "</font></size></color></b></i></u></s>", "\r\n<br>\n\r", "<url a>x\ny</url>",
    };
    for (const char* c : cases) {
        auto edit = MakeEdit(QString::fromUtf8(c));
        // `characterCount` includes the final separator, so `n - 1` is the visible length.
        // `FormatAt` is clamped into range, while `LinkAt` is probed one and two past each end.
        const int n = edit->document()->characterCount();
        for (int p = -1; p <= n + 1; ++p) {
            (void)edit->FormatAt(std::clamp(p, 0, n - 1));
            (void)edit->LinkAt(p);
        }
        for (const TLinkEdit::TLinkRange& l : edit->Links()) {
            EXPECT_LT(l.Start, l.End) << c;
            // A link may end at the visible length but never beyond it, and never be empty.
            EXPECT_LE(l.End, n - 1) << c;
        }
        // A grid of clicks, every 13 pixels across and 7 down, over the top-left 200 by 60 pixels.
        for (int y = 0; y < 60; y += 7)
            for (int x = 0; x < 200; x += 13)
                Click(*edit, QPoint(x, y));
    }
    // Random mixtures of tag characters and tag names.
    QRandomGenerator rng(20240611);
    const QStringList bits = {"<", ">", "/", " ", "b", "url", "link", "mail", "br", "size", "color", "x", "\n",
                              "center", "12", "é"};
    for (int round = 0; round < 200; ++round) {
        QString text;
        // `bounded(1, 40)` gives 1 to 39 pieces, so a text is never empty.
        const int len = rng.bounded(1, 40);
        for (int i = 0; i < len; ++i)
            text += bits.at(rng.bounded(bits.size()));
        auto edit = MakeEdit(text);
        const int n = edit->document()->characterCount();
        for (const TLinkEdit::TLinkRange& l : edit->Links()) {
            ASSERT_LT(l.Start, l.End) << text.toStdString();
            ASSERT_LE(l.End, n - 1) << text.toStdString();
        }
        // Position 0 on a text that may have one character or none takes the fallback path in
        // `CharCenter`.
        Click(*edit, CharCenter(*edit, 0));
    }
}
