/*
 * Builds a fixed-width panel of overlay controls and ties each one to the value it edits in the
 * action list, the video manager or the overlay content. The constructor lays out two group boxes,
 * "Incrustation" and "Police". It sends user edits out as SetValue or trigger calls. It also
 * registers callbacks, through ChainAfterApply and content_'s OnModeShown and OnFontShown, that
 * put values changed elsewhere back on the controls. QSignalBlocker guards those write-backs so
 * that showing a value does not send it out again. ShowFont and ShowColor redraw the font combo,
 * the size text and the colour swatches from the values in force.
 */
#include "app/IncrustFrame.h"

#include "app/ActionBindings.h"
#include "app/MainActions.h"
#include "app/OverlayContent.h"
#include "video/Overlay.h"
#include "video/VideoMan.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Packs red into the low byte, green into the next and blue into the third, and drops alpha. For
// example, QColor(255, 128, 0) gives 0x0080FF, which is 33023.
TColor FromQColor(const QColor& c)
{
    return TColor(c.red()) | TColor(c.green()) << 8 | TColor(c.blue()) << 16;
}

// setDefaultAction makes the button take the action's text, checked and enabled state, and trigger
// the action when clicked. The expanding policy lets buttons share their row evenly.
QToolButton* ActionButton(QWidget* parent, QAction* action)
{
    auto* button = new QToolButton(parent);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// A small checkable button for one font flag. The constructor then draws its single letter in the
// style it toggles.
QToolButton* StyleButton(QWidget* parent, const QString& name, const QString& text, const QString& hint)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(hint);
    button->setCheckable(true);
    button->setFixedSize(24, 22);
    return button;
}

}  // namespace

TIncrustFrame::TIncrustFrame(TMainActionList* gpal, TVideoMan* vidman, TOverlayContent* content, QWidget* parent)
    : QFrame(parent), gpal_(gpal), vidman_(vidman), content_(content)
{
    setObjectName(QStringLiteral("IncrustFrame"));
    setFixedWidth(276);
    // The default picker is the standard colour dialog, parented to this frame. It returns an
    // invalid QColor on cancel, and every caller checks for that before writing anything.
    PickColor = [this](const QColor& initial, const QString& title) {
        return QColorDialog::getColor(initial, this, title);
    };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);

    // Modes.
    auto* modes = new QGroupBox(QStringLiteral("Incrustation"), this);
    auto* modeGrid = new QGridLayout(modes);
    ModeGroup = new QButtonGroup(this);
    ModeGroup->setExclusive(true);
    static const char* const names[6] = {"InsertTimestampBtn", "InsertNumeroBtn", "InsertTimecodeBtn",
                                         "InsertDatecodeBtn", "InsertPersoBtn", "InsertSysDatetimeBtn"};
    // One checkable button per mode, two to a row: mode 5 lands at row 2, column 1, which leaves
    // rows 3 and 4 for the custom lines. The mode index is the button's id in ModeGroup, its slot
    // in ModeButtons and its entry in the six-name table.
    for (int mode = 0; mode < TOverlayContent::imCount; ++mode) {
        TNopeAction* command = content_->ModeCommand(mode);
        auto* button = new QPushButton(command->Caption(), modes);
        button->setObjectName(QString::fromLatin1(names[mode]));
        button->setToolTip(command->Hint());
        button->setCheckable(true);
        ModeGroup->addButton(button, mode);
        modeGrid->addWidget(button, mode / 2, mode % 2);
        ModeButtons[size_t(mode)] = button;
        // The exclusive group has already checked the clicked button; the click is passed on to
        // the mode's command.
        connect(button, &QPushButton::clicked, command, [command] { command->trigger(); });
        // The command's enabled state (DV codes only for DV sources) shows.
        connect(command, &QAction::enabledChanged, button, &QWidget::setEnabled);
    }
    edPerso1 = new QLineEdit(modes);
    edPerso1->setObjectName(QStringLiteral("edPerso1"));
    edPerso2 = new QLineEdit(modes);
    edPerso2->setObjectName(QStringLiteral("edPerso2"));
    edPerso1->setToolTip(gpal_->waInsertPerso1->Hint());
    edPerso2->setToolTip(gpal_->waInsertPerso2->Hint());
    modeGrid->addWidget(edPerso1, 3, 0, 1, 2);
    modeGrid->addWidget(edPerso2, 4, 0, 1, 2);
    BindLineEdit(edPerso1, gpal_->waInsertPerso1);
    BindLineEdit(edPerso2, gpal_->waInsertPerso2);
    auto* toggles = new QHBoxLayout;
    // These three take their text, state and triggering from their actions, so no connect calls
    // are needed for them.
    InsertTextOnBtn = ActionButton(modes, vidman_->caInsertTextOn);
    InsertTextOnBtn->setObjectName(QStringLiteral("InsertTextOnBtn"));
    SlidersBtn = ActionButton(modes, gpal_->caSliders);
    SlidersBtn->setObjectName(QStringLiteral("SlidersBtn"));
    tbSousTitre = ActionButton(modes, gpal_->naSoustitres);
    tbSousTitre->setObjectName(QStringLiteral("tbSousTitre"));
    toggles->addWidget(InsertTextOnBtn);
    toggles->addWidget(SlidersBtn);
    modeGrid->addLayout(toggles, 5, 0, 1, 2);
    modeGrid->addWidget(tbSousTitre, 6, 0, 1, 2);
    column->addWidget(modes);

    // Style.
    auto* style = new QGroupBox(QStringLiteral("Police"), this);
    auto* styleGrid = new QGridLayout(style);
    cbFont = new QFontComboBox(style);
    cbFont->setObjectName(QStringLiteral("cbFont"));
    cbSize = new QComboBox(style);
    cbSize->setObjectName(QStringLiteral("cbSize"));
    // Editable so that any size can be typed. NoInsert keeps typed values out of the item list, so
    // the list stays as SizeItems gave it.
    cbSize->setEditable(true);
    cbSize->addItems(TOverlayContent::SizeItems());
    cbSize->setInsertPolicy(QComboBox::NoInsert);
    cbSize->setFixedWidth(64);
    styleGrid->addWidget(cbFont, 0, 0, 1, 4);
    styleGrid->addWidget(cbSize, 0, 4, 1, 2);
    connect(cbFont, &QFontComboBox::activated, this,
            [this](int) { gpal_->waInsertFontName->SetValue(cbFont->currentFont().family()); });
    // Picking from the list sends the text at once.
    connect(cbSize, &QComboBox::activated, this, [this](int) { content_->SetSizeText(cbSize->currentText()); });
    // A finished typed edit is sent only when it differs from the size text in force, so leaving
    // the field unchanged causes no update.
    connect(cbSize->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (cbSize->currentText() != content_->SizeText())
            content_->SetSizeText(cbSize->currentText());
    });

    BoldBtn = StyleButton(style, QStringLiteral("BoldBtn"), QStringLiteral("G"), QStringLiteral("Gras"));
    ItalicBtn = StyleButton(style, QStringLiteral("ItalicBtn"), QStringLiteral("I"), QStringLiteral("Italique"));
    UnderlineBtn = StyleButton(style, QStringLiteral("UnderlineBtn"), QStringLiteral("S"), QStringLiteral("Souligné"));
    StrikeOutBtn = StyleButton(style, QStringLiteral("StrikeOutBtn"), QStringLiteral("B"), QStringLiteral("Barré"));
    // The same QFont variable is reloaded from each button before one flag is set, so each letter
    // shows only its own style.
    QFont f = BoldBtn->font();
    f.setBold(true);
    BoldBtn->setFont(f);
    f = ItalicBtn->font();
    f.setItalic(true);
    ItalicBtn->setFont(f);
    f = UnderlineBtn->font();
    f.setUnderline(true);
    UnderlineBtn->setFont(f);
    f = StrikeOutBtn->font();
    f.setStrikeOut(true);
    StrikeOutBtn->setFont(f);
    BindButton(BoldBtn, gpal_->caIncrustBold);
    BindButton(ItalicBtn, gpal_->caIncrustItalic);
    BindButton(UnderlineBtn, gpal_->caIncrustUnderline);
    BindButton(StrikeOutBtn, gpal_->caIncrustStrikeOut);
    styleGrid->addWidget(BoldBtn, 1, 0);
    styleGrid->addWidget(ItalicBtn, 1, 1);
    styleGrid->addWidget(UnderlineBtn, 1, 2);
    styleGrid->addWidget(StrikeOutBtn, 1, 3);

    FontColorBtn = new QToolButton(style);
    FontColorBtn->setObjectName(QStringLiteral("FontColorBtn"));
    FontColorBtn->setText(QStringLiteral("Couleur"));
    FontColorBtn->setToolTip(QStringLiteral("Couleur du texte"));
    // Opens the picker on the current text colour and, unless it is cancelled, writes the packed
    // colour to laInsertFontColor.
    connect(FontColorBtn, &QToolButton::clicked, this, [this] {
        const QColor chosen = PickColor(ToQColor(vidman_->InsertFont().Color), QStringLiteral("Couleur du texte"));
        if (chosen.isValid())
            gpal_->laInsertFontColor->SetValue(FromQColor(chosen));
    });
    BorderColorBtn = new QToolButton(style);
    BorderColorBtn->setObjectName(QStringLiteral("BorderColorBtn"));
    BorderColorBtn->setText(QStringLiteral("Bordure"));
    BorderColorBtn->setToolTip(QStringLiteral("Couleur de la bordure"));
    // The border colour lives in the video manager rather than the action list. The callback
    // chained just below repaints this button's swatch with each new value.
    connect(BorderColorBtn, &QToolButton::clicked, this, [this] {
        const QColor chosen =
            PickColor(ToQColor(vidman_->InsertBorderColor()), QStringLiteral("Couleur de la bordure"));
        if (chosen.isValid())
            vidman_->iaInsertBorderColor->SetValue(FromQColor(chosen));
    });
    ChainAfterApply(vidman_->iaInsertBorderColor.data(),
                    [this](const TColor& color) { ShowColor(BorderColorBtn, color); });
    BorderWidthBtn = new QToolButton(style);
    BorderWidthBtn->setObjectName(QStringLiteral("BorderWidthBtn"));
    BorderWidthBtn->setToolTip(QStringLiteral("Epaisseur de la bordure"));
    BorderWidthBtn->setPopupMode(QToolButton::InstantPopup);
    auto* widths = new QMenu(BorderWidthBtn);
    // Widths 0 to 5, with 0 listed as "Aucun". Each item captures its own width. The button's face
    // shows the plain number, so a width of 0 reads "0".
    for (int width = 0; width <= 5; ++width) {
        QAction* item = widths->addAction(width == 0 ? QStringLiteral("Aucun") : QString::number(width));
        connect(item, &QAction::triggered, this, [this, width] { vidman_->iaInsertBorderWidth->SetValue(width); });
    }
    BorderWidthBtn->setMenu(widths);
    // Shows the width in force now; after that, the chained callback keeps the text in step.
    BorderWidthBtn->setText(QString::number(vidman_->InsertBorderWidth()));
    ChainAfterApply(vidman_->iaInsertBorderWidth.data(),
                    [this](int width) { BorderWidthBtn->setText(QString::number(width)); });
    styleGrid->addWidget(FontColorBtn, 2, 0, 1, 2);
    styleGrid->addWidget(BorderColorBtn, 2, 2, 1, 2);
    styleGrid->addWidget(BorderWidthBtn, 2, 4);

    static const char* const alignNames[3] = {"AlignLeftBtn", "AlignRightBtn", "AlignCenterBtn"};
    static const char* const alignTexts[3] = {"Gauche", "Droite", "Centre"};
    // QButtonGroup is exclusive by default, so checking one alignment unchecks the others. The id,
    // the AlignButtons slot and the value sent are the same number: 0 left, 1 right, 2 centre,
    // placed in grid columns 0, 2 and 4.
    auto* alignGroup = new QButtonGroup(this);
    for (int align = 0; align < 3; ++align) {
        auto* button = new QToolButton(style);
        button->setObjectName(QString::fromLatin1(alignNames[align]));
        button->setText(QString::fromUtf8(alignTexts[align]));
        button->setCheckable(true);
        alignGroup->addButton(button, align);
        AlignButtons[size_t(align)] = button;
        styleGrid->addWidget(button, 3, align * 2, 1, 2);
        connect(button, &QToolButton::clicked, this, [this, align] { vidman_->iaInsertAlignLines->SetValue(align); });
    }
    // Values outside 0..2 leave the buttons as they are.
    auto showAlign = [this](int align) {
        if (align >= 0 && align < 3)
            AlignButtons[size_t(align)]->setChecked(true);
    };
    showAlign(vidman_->InsertAlignLines());
    ChainAfterApply(vidman_->iaInsertAlignLines.data(), showAlign);

    auto* transparencyLabel = new QLabel(QStringLiteral("Opacité %"), style);
    seTransparency = new QSpinBox(style);
    seTransparency->setObjectName(QStringLiteral("seTransparency"));
    seTransparency->setRange(0, 100);
    // Maps an opacity of 0..1 to a percentage, so 0.456 becomes lround(45.6) = 46. The blocker
    // stops setValue from emitting valueChanged, which would write the rounded value back to the
    // action.
    auto showTransparency = [this](double opacity) {
        const QSignalBlocker blocker(seTransparency);
        seTransparency->setValue(int(std::lround(opacity * 100)));
    };
    showTransparency(vidman_->InsertTransparency());
    ChainAfterApply(vidman_->daInsertTransparency.data(), showTransparency);
    // User edits go the other way: 46 becomes 0.46.
    connect(seTransparency, &QSpinBox::valueChanged, this,
            [this](int value) { vidman_->daInsertTransparency->SetValue(value / 100.0); });
    styleGrid->addWidget(transparencyLabel, 4, 0, 1, 3);
    styleGrid->addWidget(seTransparency, 4, 3, 1, 2);
    column->addWidget(style);
    column->addStretch(1);

    // An exclusive QButtonGroup will not let its checked button be unchecked. So for a negative
    // mode, exclusivity is lifted while all six are cleared and then restored. A non-negative mode
    // indexes ModeButtons directly, and the group unchecks the previous button.
    content_->OnModeShown = [this](int mode) {
        if (mode < 0) {
            ModeGroup->setExclusive(false);
            for (QPushButton* button : ModeButtons)
                button->setChecked(false);
            ModeGroup->setExclusive(true);
        } else {
            ModeButtons[size_t(mode)]->setChecked(true);
        }
    };
    // ShowFont runs once now for the initial state, and again whenever content_ reports a font
    // change.
    content_->OnFontShown = [this] { ShowFont(); };
    ShowFont();
    // The border swatch gets its first paint here; the chained callback only paints later changes.
    ShowColor(BorderColorBtn, vidman_->InsertBorderColor());
}

void TIncrustFrame::ShowFont()
{
    const TFontValue& font = vidman_->InsertFont();
    // Qt::MatchFixedString compares the whole entry without regard to case. A family that is not
    // in the list leaves the combo on its current entry.
    const int index = cbFont->findText(font.Name, Qt::MatchFixedString);
    if (index >= 0) {
        // Signals are blocked so that setting the combo from the value reaches no listener as a
        // change.
        const QSignalBlocker blocker(cbFont);
        cbFont->setCurrentIndex(index);
    }
    {
        // The size text comes from content_ rather than from the font value, and is set as edit
        // text with signals blocked.
        const QSignalBlocker blocker(cbSize);
        cbSize->setEditText(content_->SizeText());
    }
    ShowColor(FontColorBtn, font.Color);
}

void TIncrustFrame::ShowColor(QToolButton* button, unsigned color)
{
    // The text colour depends on lightness, on Qt's 0–255 scale. Above 128 the text is black, so a
    // white swatch (255) gets black text and navy (64) gets white.
    const QColor c = ToQColor(color);
    // A swatch on the button's face, its text readable on it.
    const QString text = c.lightness() > 128 ? QStringLiteral("black") : QStringLiteral("white");
    // The style sheet paints the button's background with the colour's #rrggbb name.
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; }").arg(c.name(), text));
}
