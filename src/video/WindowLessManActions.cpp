// The presenter's 21 actions, one row each: identifier, properties and the
// code bound to them.
#include "video/WindowLessMan.h"

#include "actions/ActionTable.h"

#include <QKeySequence>

namespace {

// Wraps a modifier-and-key combination such as Qt::ALT | Qt::Key_Return into the one-chord
// QKeySequence that each row's key field takes.
QKeySequence Key(QKeyCombination combination)
{
    return QKeySequence(combination);
}

// The font of the overlay on the main window: Arial, yellow, 33 pixels high
// at 120 pixels per inch, bold.
TFontValue DefaultInsertFont()
{
    TFontValue f;
    f.Name = QStringLiteral("Arial");
    // Size is in points: 20 × 120 / 72 ≈ 33 pixels, the height given above.
    f.Size = 20;
    f.Color = BVColors::clYellow;
    f.Bold = true;
    f.PixelsPerInch = 120;
    return f;
}

// Builds a row's binder for an action whose setter takes its value by copy. The binder points the
// action's InternalApply at that setter on the manager it is given. A is named at the call and M
// is deduced from the member pointer. The inner lambda holds the manager by reference, so it may
// run only while that manager exists.
template <typename A, typename M>
std::function<void(M&, A&)> Applies(void (M::*setter)(typename A::ValueType))
{
    return [setter](M& man, A& action) {
        action.InternalApply = [&man, setter](const typename A::ValueType& value) { (man.*setter)(value); };
    };
}

// Same as Applies, but for setters taking a const reference, as the font and point setters do. A
// separate template is needed because the two member-pointer types differ.
template <typename A, typename M>
std::function<void(M&, A&)> AppliesRef(void (M::*setter)(const typename A::ValueType&))
{
    return [setter](M& man, A& action) {
        action.InternalApply = [&man, setter](const typename A::ValueType& value) { (man.*setter)(value); };
    };
}

}  // namespace

// The rows name members through pointers to members, so this one function-local static, built on
// the first call, serves every TWindowLessMan. The stages below pass in the manager to work on.
const TActionTable<TWindowLessMan>& TWindowLessMan::ActionTable()
{
    using T = TActionTable<TWindowLessMan>;
    using M = TWindowLessMan;
    // Check rows take one lambda for the checked state and one for the unchecked state, with the
    // false-prefixed caption, hint and image used for the unchecked one. Value rows take a
    // default, which may be a function as for the font, and a binder. The Command row takes the
    // lambda to run.
    static const T table{
        T::Check(&M::caFullscreen, "caFullscreen",
                 {.script = "FullScreen", .key = Key(Qt::ALT | Qt::Key_Return),
                  .caption = "Quitter le Plein écran", .hint = "Cliquez pour quitter le plein écran", .image = 11,
                  .falseCaption = "Plein écran",
                  .falseHint = "Cliquez pour voir la vidéo en plein écran\r\n"
                               "Pour quitter le plein écran, tapez à nouveau ALT+Entrée",
                  .falseImage = 11, .includePrefs = false},
                 [](M& m) { m.SetFullScreen(true); }, [](M& m) { m.SetFullScreen(false); }),
        T::Check(&M::caFlipVertical, "caFlipVertical",
                 {.script = "FlipVertical", .key = Key(Qt::CTRL | Qt::ALT | Qt::Key_V), .caption = "Flip Vertical",
                  .hint = "Cliquez pour désactiver le Flip Vertical", .image = 14, .falseCaption = "Flip Vertical",
                  .falseHint = "Cliquez pour activer le Flip Vertical", .falseImage = 15, .includePrefs = false},
                 [](M& m) { m.SetFlipVertical(true); }, [](M& m) { m.SetFlipVertical(false); }),
        T::Check(&M::caFlipHorizontal, "caFlipHorizontal",
                 {.script = "FlipHorizontal", .key = Key(Qt::CTRL | Qt::ALT | Qt::Key_H),
                  .caption = "Flip Horizontal", .hint = "Cliquez pour désactiver le Flip Horizontal", .image = 13,
                  .falseCaption = "Flip Horizontal", .falseHint = "Cliquez pour activer le Flip Horizontal",
                  .falseImage = 12, .includePrefs = false},
                 [](M& m) { m.SetFlipHorizontal(true); }, [](M& m) { m.SetFlipHorizontal(false); }),
        T::Check(&M::caExternalPreview, "caExternalPreview",
                 {.script = "ExternalPreview", .key = Key(Qt::ALT | Qt::Key_Backspace),
                  .caption = "Fermer l'écran séparé",
                  .hint = "Cliquez pour fermer l'écran séparé et revenir à une vidéo intégrée", .image = 20,
                  .falseCaption = "Ouvrir l'écran séparé",
                  .falseHint = "Cliquez pour faire jouer la vidéo dans un écran séparé", .falseImage = 19,
                  .applyWhenLoad = true},
                 [](M& m) { m.SetExternalPreview(true); }, [](M& m) { m.SetExternalPreview(false); }),
        T::Check(&M::caKeepAspectratio, "caKeepAspectratio",
                 {.script = "KeepAspectRatio", .key = Key(Qt::ALT | Qt::Key_R),
                  .caption = "Ajuster l'Aspect Ratio", .hint = "Cliquez pour garder l'Aspect Ratio",
                  .falseCaption = "Garder l'Aspect Ratio", .falseHint = "Cliquez pour ajuster l'Aspect Ratio",
                  .defaultChecked = true},
                 [](M& m) { m.SetKeepAspectratio(true); }, [](M& m) { m.SetKeepAspectratio(false); }),
        T::Value(&M::iaFullBorderWidth, "iaFullBorderWidth", {.script = "FullBorderWidth"}, 0,
                 Applies<TIntegerAction>(&M::SetFullBorderWidth)),
        T::Value(&M::iaInsertAlignLines, "iaInsertAlignLines", {.script = "AlignLines", .applyWhenLoad = true}, 0,
                 [](M& m, TIntegerAction& a) {
                     // This binder is written out instead of using Applies because the action also
                     // needs InternalBeforeSave; applying still sends the value to
                     // SetInsertAlignLines.
                     a.InternalApply = [&m](const int& v) { m.SetInsertAlignLines(v); };
                     // Before a save, v is overwritten with the manager's current
                     // InsertAlignLines() and true is returned each time. The value handed on is
                     // therefore what the manager holds now, not the last one applied.
                     a.InternalBeforeSave = [&m](int& v) {
                         v = m.InsertAlignLines();
                         return true;
                     };
                 }),
        T::Value(&M::iaWinBorderWidth, "iaWinBorderWidth", {.script = "WinBorderWidth"}, 0,
                 Applies<TIntegerAction>(&M::SetWinBorderWidth)),
        T::Value(&M::iaBorderColor, "iaBorderColor", {.script = "BorderColor"}, BVColors::clRed,
                 Applies<TColorAction>(&M::SetBorderColor)),
        T::Value(&M::iaBackColor, "iaBackColor", {.script = "BackColor", .applyWhenLoad = true}, BVColors::clSilver,
                 Applies<TColorAction>(&M::SetBackColor)),
        T::Check(&M::caInsertTextOn, "caInsertTextOn",
                 {.script = "InsertTextOn", .key = Key(Qt::CTRL | Qt::Key_I),
                  .caption = "Désactiver l'incrustation", .hint = "Cliquez pour désactiver l'incrustation",
                  .image = 18, .falseCaption = "Activer l'incrustation",
                  .falseHint = "Cliquez pour activer l'incrustation", .falseImage = 17, .applyWhenLoad = true,
                  .defaultChecked = true},
                 [](M& m) { m.ShowInsert(true); }, [](M& m) { m.ShowInsert(false); }),
        T::Value(&M::iaInsertBorderWidth, "iaInsertBorderWidth",
                 {.script = "InsertBorderWidth", .applyWhenLoad = true}, 2,
                 Applies<TIntegerAction>(&M::SetInsertBorderWidth)),
        T::Value(&M::iaInsertBorderColor, "iaInsertBorderColor",
                 {.script = "InsertBorderColor", .applyWhenLoad = true}, BVColors::clBlack,
                 Applies<TColorAction>(&M::SetInsertBorderColor)),
        T::Value(&M::faInsertFont, "faInsertFont", {.script = "InsertFont", .applyWhenLoad = true},
                 DefaultInsertFont, AppliesRef<TFontAction>(&M::SetInsertFont)),
        T::Value(&M::iaInsertTransparentColor, "iaInsertTransparentColor", {.script = "InsertTransparentColor"},
                 BVColors::clWhite, Applies<TColorAction>(&M::SetInsertTransparentColor)),
        T::Check(&M::caInsertAntiAliasing, "caInsertAntiAliasing",
                 {.script = "InsertAntiAliasing", .key = Key(Qt::CTRL | Qt::Key_N),
                  .caption = "Désactiver l'antialiasing", .hint = "Cliquez pour désactiver l'antialiasing",
                  .falseCaption = "Activer l'antialiasing", .falseHint = "Cliquez pour activer l'antialiasing",
                  .applyWhenLoad = true, .defaultChecked = true},
                 [](M& m) { m.SetInsertAntiAliasing(true); }, [](M& m) { m.SetInsertAntiAliasing(false); }),
        T::Value(&M::daInsertTransparency, "daInsertTransparency", {.script = "InsertTransparency"}, 1.0,
                 Applies<TDoubleAction>(&M::SetInsertTransparency)),
        T::Value(&M::paInsertPosition, "paInsertPosition", {.script = "InsertPosition", .applyWhenLoad = true},
                 QPoint(5000, 8200), AppliesRef<TPointAction>(&M::SetInsertPosition)),
        T::Value(&M::raPreviewSave, "raPreviewSave", {.script = "PreviewSave", .applyWhenLoad = true},
                 TRectValue{0, 0, 640, 480},
                 [](M& m, TRectAction& a) {
                     // TRectValue keeps Right and Bottom one past the last pixel, while
                     // QRect(QPoint, QPoint) takes the last pixel itself, hence the − 1. The
                     // default {0, 0, 640, 480} becomes (0, 0)–(639, 479), which is a 640 × 480
                     // rectangle.
                     a.InternalApply = [&m](const TRectValue& r) {
                         m.SetPreviewBounds(QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)));
                     };
                     a.InternalBeforeSave = [&m](TRectValue& r) {
                         const QRect b = m.PreviewBounds();
                         // Converts back by adding width and height to the left and top edges, so
                         // 640 × 480 bounds at (0, 0) give {0, 0, 640, 480} again and the round
                         // trip loses nothing.
                         r = TRectValue{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
                         return true;
                     };
                 }),
        T::Value(&M::iaTimerInterval, "iaTimerInterval", {.script = "TimerInterval"}, 3000,
                 Applies<TIntegerAction>(&M::SetTimerInterval)),
        T::Command(&M::naNextDecoderVideo, "naNextDecoderVideo",
                   {.script = "NextDecoderVideo", .key = Key(Qt::CTRL | Qt::Key_F8),
                    .caption = "Décodeur Video Suivant", .hint = "Cliquez pour passer au Décodeur Video Suivant"},
                   [](M& m) { m.NextDecoderVideo(); }),
    };
    // The static lives to the end of the program, so callers may keep the returned reference.
    return table;
}

void TWindowLessMan::CreateActions()
{
    // Each of the four stages hands the shared table this manager, which is how the member
    // pointers in the rows resolve to this object's own actions.
    ActionTable().Create(*this);
}

void TWindowLessMan::FindActions()
{
    ActionTable().Find(*this);
}

void TWindowLessMan::InitActions()
{
    ActionTable().Init(*this);
}

void TWindowLessMan::BindActions()
{
    ActionTable().Bind(*this);
}
