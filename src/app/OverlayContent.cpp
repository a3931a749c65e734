/*
 * Drives the video overlay's text from the main action list. The pattern, date-format, mode, font
 * and size actions are bound to handlers that update the video manager's Sources or font, then
 * rebuild the overlay or redraw through the Refresh callback. ScanTokens reads both patterns and
 * starts only the feeds they use: date-code notification for %D or %T, a 250 ms timer that sends
 * the real date for %R, and file-name or number messages for %F and %N. A mode fills the two
 * patterns either from the preset table or from the custom lines, and RunMode also switches the
 * overlay on.
 */
#include "app/OverlayContent.h"

#include "app/ActionBindings.h"
#include "app/MainActions.h"
#include "base/DateTimePattern.h"
#include "messaging/BVMessages.h"
#include "video/VideoMan.h"

#include <QDateTime>

namespace {

// One entry per mode, indexed by mode: the codes for the overlay's two lines.
struct TModePreset {
    const char* Pattern1;
    const char* Pattern2;
};

// Mode 4 takes its lines from the custom models instead.
constexpr TModePreset kModes[TOverlayContent::imCount] = {
    {"%S", ""}, {"%N", ""}, {"%T", ""}, {"%D", "%D"}, {"", ""}, {"%R", ""},
};

}  // namespace

TOverlayContent::TOverlayContent(TMainActionList* gpal, TVideoMan* vidman, QObject* parent)
    : QObject(parent), gpal_(gpal), vidman_(vidman)
{
    // The timer's handler runs on this thread, as every handler here.
    timer_.setInterval(250);
    // Each tick sends the current time first and then redraws, so the redraw shows the new time.
    connect(&timer_, &QTimer::timeout, this, [this] {
        SendRealDate();
        DoRefresh();
    });
    BindActions();
}

TNopeAction* TOverlayContent::ModeCommand(int mode) const
{
    switch (mode) {
    case imTimestamp: return gpal_->naInsertTimestamp;
    case imNumero: return gpal_->naInsertNumero;
    case imTimecode: return gpal_->naInsertTimecode;
    case imDatecode: return gpal_->naInsertDatecode;
    case imPerso: return gpal_->naInsertPerso;
    case imSysdate: return gpal_->naInsertSysdateTime;
    // Any other value gives null; BindActions asks only for modes 0 to imCount - 1.
    default: return nullptr;
    }
}

void TOverlayContent::BindActions()
{
    TMainActionList& a = *gpal_;
    TVideoMan& v = *vidman_;

    TWidestringAction* patterns[2] = {a.waIncrustPattern1, a.waIncrustPattern2};
    for (int line = 0; line < 2; ++line) {
        patterns[line]->InternalApply = [this, line](const QString& p) { ApplyPattern(line, p); };
        // The video manager's copy is the one kept.
        patterns[line]->InternalBeforeSave = [this, line](QString& p) {
            // Whatever the action holds, the value saved is the video manager's pattern for this
            // line.
            p = vidman_->Sources.Pattern[size_t(line)];
            return true;
        };
    }
    TWidestringAction* formats[2] = {a.waFormatDatecode1, a.waFormatDatecode2};
    for (int line = 0; line < 2; ++line) {
        formats[line]->InternalApply = [this, line](const QString& f) {
            // The format is stored in Sources before BuildOverlay, so the rebuilt overlay uses it.
            vidman_->Sources.DateFormat[size_t(line)] = f;
            vidman_->BuildOverlay();
            if (OnDateFormatShown)
                OnDateFormatShown(line, f);
            DoRefresh();
        };
    }
    TWidestringAction* persos[2] = {a.waInsertPerso1, a.waInsertPerso2};
    for (int line = 0; line < 2; ++line) {
        persos[line]->InternalApply = [this, line](const QString& t) {
            if (OnPersoShown)
                OnPersoShown(line, t);
        };
    }
    a.iaInsertMode->InternalApply = [this](int mode) { SetMode(mode); };
    a.iaInsertMode->InternalBeforeSave = [this](int& mode) {
        // The mode saved is the one last applied, or -1 when that value was out of range.
        mode = mode_;
        return true;
    };
    for (int mode = 0; mode < imCount; ++mode)
        ModeCommand(mode)->InternalApply = [this, mode] { RunMode(mode); };

    // Overlay on or off: the sources follow; off also hides the sliders.
    if (TCheckAction* on = v.caInsertTextOn) {
        // Any handlers already set are kept and called first, so these run after them instead of
        // replacing them.
        auto trueAfter = on->OnAfterTrueApply;
        on->OnAfterTrueApply = [this, trueAfter] {
            if (trueAfter)
                trueAfter();
            ScanTokens();
            DoRefresh();
        };
        auto falseAfter = on->OnAfterFalseApply;
        on->OnAfterFalseApply = [this, falseAfter] {
            if (falseAfter)
                falseAfter();
            // Switching the overlay off unchecks the sliders, but only when they are checked.
            if (gpal_->caSliders->Checked())
                gpal_->caSliders->SetChecked(false);
            // With the overlay off, ScanTokens clears every flag, stops the timer and turns off
            // date-code notification.
            ScanTokens();
            DoRefresh();
        };
    }

    // The font: the list's parts of it, each applied through the font action.
    a.waInsertFontName->InternalApply = [this](const QString& name) {
        ChangeFont([&](TFontValue& f) {
            // A blank or whitespace-only name keeps the current font name.
            if (!name.trimmed().isEmpty())
                f.Name = name;
        });
    };
    a.laInsertFontColor->InternalApply = [this](const TColor& color) {
        ChangeFont([&](TFontValue& f) { f.Color = color; });
    };
    a.iaInsertFontSize->InternalApply = [this](int size) {
        ChangeFont([&](TFontValue& f) {
            // A size outside 1 to kMaxFontSize falls back to kFallbackFontSize.
            f.Size = size > 0 && size <= kMaxFontSize ? size : kFallbackFontSize;
        });
    };
    a.baInsertAutoSize->InternalApply = [this](bool on) {
        vidman_->SetInsertAutoSize(on);
        if (OnFontShown)
            OnFontShown();
        DoRefresh();
    };
    struct TStyle {
        TCheckAction* Action;
        // A pointer to the flag inside TFontValue, so that a single loop binds all four styles.
        bool TFontValue::*Part;
    };
    for (const TStyle& style : {TStyle{a.caIncrustBold, &TFontValue::Bold},
                                TStyle{a.caIncrustItalic, &TFontValue::Italic},
                                TStyle{a.caIncrustUnderline, &TFontValue::Underline},
                                TStyle{a.caIncrustStrikeOut, &TFontValue::StrikeOut}}) {
        TCheckAction* action = style.Action;
        bool TFontValue::*part = style.Part;
        action->InternalTrueApply = [this, part] { ChangeFont([&](TFontValue& f) { f.*part = true; }); };
        action->InternalFalseApply = [this, part] { ChangeFont([&](TFontValue& f) { f.*part = false; }); };
    }
    // Whatever sets the font action, the font display is told afterwards.
    ChainAfterApply(v.faInsertFont.data(), [this](const TFontValue&) {
        if (OnFontShown)
            OnFontShown();
    });

    a.naSoustitres->InternalApply = [this] { SubtitlePreset(); };
    a.iaMaxSynchro->InternalApply = [this](int ms) {
        vidman_->SetMaxSynchro(ms);
        if (OnMaxSynchroShown)
            OnMaxSynchroShown(ms);
    };
}

void TOverlayContent::ChangeFont(const std::function<void(TFontValue&)>& change)
{
    // Each font change reads the manager's font action, modifies it and writes it back, so only
    // the part the lambda touches changes; nothing happens when that action is absent.
    TFontAction* font = vidman_->faInsertFont;
    if (!font)
        return;
    TFontValue value = font->Value();
    change(value);
    font->SetValue(value);
    DoRefresh();
}

void TOverlayContent::SetMode(int mode)
{
    if (mode < 0 || mode >= imCount) {
        // A stored value from elsewhere: no preset, no button.
        mode_ = -1;
        if (OnModeShown)
            OnModeShown(-1);
        return;
    }
    mode_ = mode;
    // Perso takes both lines from the custom models; every other mode takes the kModes entry at
    // its index, so an entry of {"%D", "%D"} puts %D on both lines.
    const QString p1 = mode == imPerso ? gpal_->waInsertPerso1->Value() : QString::fromUtf8(kModes[mode].Pattern1);
    const QString p2 = mode == imPerso ? gpal_->waInsertPerso2->Value() : QString::fromUtf8(kModes[mode].Pattern2);
    gpal_->waIncrustPattern1->SetValue(p1);
    gpal_->waIncrustPattern2->SetValue(p2);
    if (OnModeShown)
        OnModeShown(mode);
}

void TOverlayContent::RunMode(int mode)
{
    SetMode(mode);
    // The overlay is switched on only after both patterns have been set.
    if (TCheckAction* on = vidman_->caInsertTextOn)
        on->SetChecked(true);
}

void TOverlayContent::ApplyPattern(int line, const QString& pattern)
{
    if (line < 0 || line > 1)
        return;
    vidman_->Sources.Pattern[size_t(line)] = pattern;
    ScanTokens();
    vidman_->BuildOverlay();
}

void TOverlayContent::ScanTokens()
{
    // A missing on/off action counts as off.
    const bool on = vidman_->caInsertTextOn && vidman_->caInsertTextOn->Checked();
    if (!on) {
        usesDVCodes_ = false;
        vidman_->SetNotifyDateCode(false);
        timer_.stop();
        usesFileName_ = false;
        usesNumber_ = false;
        return;
    }
    // Both lines are joined and uppercased so that codes are found in either line and in either
    // case, e.g. "%d" counts as %D. The \r stops a "%" at the end of line one and a letter at the
    // start of line two from forming a code.
    const QString codes =
        (vidman_->Sources.Pattern[0] + QLatin1Char('\r') + vidman_->Sources.Pattern[1]).toUpper();
    usesDVCodes_ = codes.contains(QLatin1String("%D")) || codes.contains(QLatin1String("%T"));
    vidman_->SetNotifyDateCode(usesDVCodes_);
    if (codes.contains(QLatin1String("%R"))) {
        // The date is sent as soon as the timer starts, without waiting 250 ms. A timer that is
        // already running is left alone.
        if (!timer_.isActive()) {
            timer_.start();
            SendRealDate();
        }
    } else {
        timer_.stop();
    }
    // The file name and number are sent once here; a later number change goes through
    // NumberChanged.
    usesFileName_ = codes.contains(QLatin1String("%F"));
    if (usesFileName_)
        SendFileName();
    usesNumber_ = codes.contains(QLatin1String("%N"));
    if (usesNumber_)
        SendNumber();
}

void TOverlayContent::NumberChanged()
{
    // Nothing is sent or redrawn when no pattern uses %N.
    if (usesNumber_) {
        SendNumber();
        DoRefresh();
    }
}

void TOverlayContent::VideoOpened()
{
    // Stops the real-date feed, then copies the manager's patterns back into the pattern actions.
    timer_.stop();
    gpal_->waIncrustPattern1->SetValue(vidman_->Sources.Pattern[0]);
    gpal_->waIncrustPattern2->SetValue(vidman_->Sources.Pattern[1]);
}

void TOverlayContent::VideoClosed()
{
    timer_.stop();
}

void TOverlayContent::SendFileName()
{
    const QString name = VideoFileName ? VideoFileName() : QString();
    vidman_->SendMessage(BVM_FileName, reinterpret_cast<intptr_t>(&name), 1);
}

void TOverlayContent::SendNumber()
{
    const QString number = NumberText ? NumberText() : QString();
    vidman_->SendMessage(BVM_ImageNumber, reinterpret_cast<intptr_t>(&number), 1);
}

void TOverlayContent::SendRealDate()
{
    const TDateTime now = DateTimeFromQDateTime(QDateTime::currentDateTime());
    vidman_->SendMessage(BVM_RealDate, reinterpret_cast<intptr_t>(&now), 1);
}

void TOverlayContent::DoRefresh()
{
    if (Refresh)
        Refresh();
}

QStringList TOverlayContent::SizeItems()
{
    // "auto" comes first, followed by the fixed sizes.
    QStringList items{QStringLiteral("auto")};
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        items << QString::number(size);
    return items;
}

void TOverlayContent::SetSizeText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
        gpal_->baInsertAutoSize->SetValue(true);
        return;
    }
    bool ok = false;
    int size = trimmed.toInt(&ok);
    // Text that can't be read or is out of range falls back, e.g. "0" or "abc" gives
    // kFallbackFontSize. Auto size is turned off before the size is set.
    if (!ok || size <= 0 || size > kMaxFontSize)
        size = kFallbackFontSize;
    gpal_->baInsertAutoSize->SetValue(false);
    gpal_->iaInsertFontSize->SetValue(size);
}

QString TOverlayContent::SizeText() const
{
    if (gpal_->baInsertAutoSize->Value())
        return QStringLiteral("auto");
    // Without a font action, the list's own size is shown.
    const int size = vidman_->faInsertFont ? vidman_->faInsertFont->Value().Size : gpal_->iaInsertFontSize->Value();
    return QString::number(size);
}

void TOverlayContent::SubtitlePreset()
{
    TVideoMan& v = *vidman_;
    v.iaInsertAlignLines->SetValue(2);
    // The position is in ten-thousandths of the picture, as in PositionFromClick: 5000 is the
    // middle across and 8200 is 82% of the way down.
    v.paInsertPosition->SetValue(QPoint(5000, 8200));
    const int height = v.NativeSize().height();
    // A video of under 30 lines (or none yet) still gets a readable size.
    const int size = height / 30 > 0 ? height / 30 : kFallbackFontSize;
    TFontValue font = v.faInsertFont->Value();
    font.Size = size;
    font.Color = BVColors::clWhite;
    v.faInsertFont->SetValue(font);
    v.iaInsertBorderWidth->SetValue(2);
    DoRefresh();
}

QPoint TOverlayContent::PositionFromClick(const QPoint& click, const QRect& dest) const
{
    // An empty rectangle would mean dividing by zero, so the current position is returned.
    if (dest.width() <= 0 || dest.height() <= 0)
        return vidman_->InsertPosition();
    // Maps the click to 0 to 10000 across the rectangle, e.g. x = 300 with left 100 and width 800
    // gives (300 - 100) * 10000 / 800 = 2500. A click outside the rectangle falls outside that
    // range.
    return QPoint((click.x() - dest.left()) * 10000 / dest.width(), (click.y() - dest.top()) * 10000 / dest.height());
}
