/*
 * Builds the DV panel and keeps the offset action, the video manager and the panel's editors in
 * agreement. Every offset change comes from the hour box, the date and time editors, the reset
 * button or elsewhere, and reaches ApplyOffset through the handler chained into the action's
 * OnBeforeApply. ApplyOffset pushes the offset to the video manager, rebuilds the overlay and
 * refreshes the text and the editors of the current mode. The advanced-mode action swaps the two
 * panels and resends the offset, snapped to whole hours when advanced mode ends. ShowFrameDate
 * sets videoDate_, and the editors derive the offset as correctedDate_ minus videoDate_.
 */
#include "app/DVIncrustFrame.h"

#include "app/ActionBindings.h"
#include "app/DateOffset.h"
#include "app/MainActions.h"
#include "video/VideoMan.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

const QStringList TDVIncrustFrame::DateFormats = {
    QStringLiteral("ddddd"),      QStringLiteral("tt"),         QStringLiteral("dddddd"), QStringLiteral("ddddd tt"),
    QStringLiteral("dddddd tt"),  QStringLiteral("d mmm yyyy"), QStringLiteral("dd"),     QStringLiteral("dddd"),
    QStringLiteral("hh:mm"),      QStringLiteral("hh:mm:ss"),
};

namespace {

// The object name lets the box be found by name, and the range bounds both user input and
// setValue, which clamps to it.
QSpinBox* Spin(QWidget* parent, const char* name, int low, int high)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(low, high);
    return box;
}

}  // namespace

TDVIncrustFrame::TDVIncrustFrame(TMainActionList* gpal, TVideoMan* vidman, QWidget* parent)
    : QFrame(parent), gpal_(gpal), vidman_(vidman)
{
    setObjectName(QStringLiteral("DVIncrustFrame"));
    setFixedWidth(276);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);

    auto* dates = new QGroupBox(QStringLiteral("Date DV"), this);
    auto* datesColumn = new QVBoxLayout(dates);
    labVideodate = new QLabel(dates);
    labVideodate->setObjectName(QStringLiteral("labVideodate"));
    labVideodate->setWordWrap(true);
    datesColumn->addWidget(labVideodate);
    auto* offsetRow = new QHBoxLayout;
    offsetRow->addWidget(new QLabel(QStringLiteral("Décalage:"), dates));
    labDecalageHoraire = new QLabel(dates);
    labDecalageHoraire->setObjectName(QStringLiteral("labDecalageHoraire"));
    offsetRow->addWidget(labDecalageHoraire, 1);
    datesColumn->addLayout(offsetRow);

    PanelHeures = new QWidget(dates);
    PanelHeures->setObjectName(QStringLiteral("PanelHeures"));
    auto* hoursRow = new QHBoxLayout(PanelHeures);
    hoursRow->setContentsMargins(0, 0, 0, 0);
    hoursRow->addWidget(new QLabel(QStringLiteral("Heures"), PanelHeures));
    // An offset beyond ±999999 hours shows clamped in this box, because setValue keeps the value
    // within the range.
    seDecalerHeures = Spin(PanelHeures, "seDecalerHeures", -999999, 999999);
    hoursRow->addWidget(seDecalerHeures, 1);
    datesColumn->addWidget(PanelHeures);

    PanelAvance = new QWidget(dates);
    PanelAvance->setObjectName(QStringLiteral("PanelAvance"));
    auto* advanced = new QFormLayout(PanelAvance);
    advanced->setContentsMargins(0, 0, 0, 0);
    DateEdit1 = new QDateEdit(PanelAvance);
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    DateEdit1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    DateEdit1->setMinimumDate(QDate(100, 1, 1));
    DateEdit1->setMaximumDate(QDate(9999, 12, 31));
    advanced->addRow(QStringLiteral("Date"), DateEdit1);
    auto* timeRow = new QHBoxLayout;
    seHeure = Spin(PanelAvance, "seHeure", 0, 23);
    seMinute = Spin(PanelAvance, "seMinute", 0, 59);
    seSeconde = Spin(PanelAvance, "seSeconde", 0, 59);
    timeRow->addWidget(seHeure);
    timeRow->addWidget(seMinute);
    timeRow->addWidget(seSeconde);
    advanced->addRow(QStringLiteral("Heure"), timeRow);
    datesColumn->addWidget(PanelAvance);

    auto* modeRow = new QHBoxLayout;
    // This uses the two-state overload of BindButton, so the box follows both the true and the
    // false apply of the action.
    cbDecalageAvance = new QCheckBox(gpal_->caDecalageAvance->Caption(), dates);
    cbDecalageAvance->setObjectName(QStringLiteral("cbDecalageAvance"));
    BindButton(cbDecalageAvance, gpal_->caDecalageAvance);
    resetBtn = new QPushButton(QStringLiteral("Reset"), dates);
    resetBtn->setObjectName(QStringLiteral("resetBtn"));
    modeRow->addWidget(cbDecalageAvance, 1);
    modeRow->addWidget(resetBtn);
    datesColumn->addLayout(modeRow);
    column->addWidget(dates);

    auto* overlay = new QGroupBox(QStringLiteral("Incrustation DV"), this);
    auto* overlayForm = new QFormLayout(overlay);
    InsertDatecodeBtn = new QPushButton(gpal_->naInsertDatecode->Caption(), overlay);
    InsertDatecodeBtn->setObjectName(QStringLiteral("DVInsertDatecodeBtn"));
    InsertTimecodeBtn = new QPushButton(gpal_->naInsertTimecode->Caption(), overlay);
    InsertTimecodeBtn->setObjectName(QStringLiteral("DVInsertTimecodeBtn"));
    connect(InsertDatecodeBtn, &QPushButton::clicked, gpal_->naInsertDatecode, &QAction::trigger);
    connect(InsertTimecodeBtn, &QPushButton::clicked, gpal_->naInsertTimecode, &QAction::trigger);
    connect(gpal_->naInsertDatecode, &QAction::enabledChanged, InsertDatecodeBtn, &QWidget::setEnabled);
    connect(gpal_->naInsertTimecode, &QAction::enabledChanged, InsertTimecodeBtn, &QWidget::setEnabled);
    auto* commands = new QHBoxLayout;
    commands->addWidget(InsertDatecodeBtn);
    commands->addWidget(InsertTimecodeBtn);
    overlayForm->addRow(commands);
    cbDatecode1 = new QComboBox(overlay);
    cbDatecode1->setObjectName(QStringLiteral("cbDatecode1"));
    cbDatecode1->setEditable(true);
    // NoInsert keeps typed formats out of the list; the typed text still reaches the action
    // through currentTextChanged.
    cbDatecode1->setInsertPolicy(QComboBox::NoInsert);
    cbDatecode1->addItems(DateFormats);
    cbDatecode2 = new QComboBox(overlay);
    cbDatecode2->setObjectName(QStringLiteral("cbDatecode2"));
    cbDatecode2->addItems(DateFormats);
    overlayForm->addRow(QStringLiteral("Ligne 1"), cbDatecode1);
    overlayForm->addRow(QStringLiteral("Ligne 2"), cbDatecode2);
    column->addWidget(overlay);
    column->addStretch(1);

    // The offset: before anything else sees it, the video manager, the
    // texts and the editors follow it.
    auto previousBefore = gpal_->daDecalageHoraire->OnBeforeApply;
    // The earlier handler runs first, then ApplyOffset receives the new offset in days.
    gpal_->daDecalageHoraire->OnBeforeApply = [this, previousBefore](const double& days) {
        if (previousBefore)
            previousBefore(days);
        ApplyOffset(days);
    };
    // Whole hours become days here: 36 hours gives 1.5.
    connect(seDecalerHeures, &QSpinBox::valueChanged, this,
            [this](int hours) { gpal_->daDecalageHoraire->SetValue(hours / 24.0); });
    // Any change to the date or to one of the three time boxes recomputes the offset from the
    // editors.
    connect(DateEdit1, &QDateEdit::dateChanged, this, [this] { EditorsChanged(); });
    for (QSpinBox* box : {seHeure, seMinute, seSeconde})
        connect(box, &QSpinBox::valueChanged, this, [this] { EditorsChanged(); });
    // Reset sends a zero offset down the same path as any other change.
    connect(resetBtn, &QPushButton::clicked, this, [this] { gpal_->daDecalageHoraire->SetValue(0.0); });

    gpal_->caDecalageAvance->InternalTrueApply = [this] {
        PanelAvance->show();
        PanelHeures->hide();
        // The unchanged offset goes back through SetValue, the path that leads to ApplyOffset.
        gpal_->daDecalageHoraire->SetValue(gpal_->daDecalageHoraire->Value());
    };
    gpal_->caDecalageAvance->InternalFalseApply = [this] {
        PanelHeures->show();
        PanelAvance->hide();
        // The hour box holds only whole hours, so leaving advanced mode snaps the offset with
        // halves to even: 2.5 hours (0.104 days) becomes 2 hours (0.083 days).
        gpal_->daDecalageHoraire->SetValue(SnapOffsetToHours(gpal_->daDecalageHoraire->Value()));
    };
    // The apply handlers were only just installed, so the panels take the action's current state
    // directly.
    PanelAvance->setVisible(gpal_->caDecalageAvance->Checked());
    PanelHeures->setVisible(!gpal_->caDecalageAvance->Checked());

    connect(cbDatecode1, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        // This check skips SetValue when the box only shows the value the action already has.
        if (gpal_->waFormatDatecode1->Value() != text)
            gpal_->waFormatDatecode1->SetValue(text);
    });
    // activated fires only on the user's choice, not on setCurrentIndex, so only a user's pick
    // sets the action.
    connect(cbDatecode2, &QComboBox::activated, this,
            [this](int index) { gpal_->waFormatDatecode2->SetValue(cbDatecode2->itemText(index)); });

    // Starts with no recording date, so the label reads "Date fictive" and videoDate_ is zero
    // until a frame is shown; ApplyOffset then fills the hour box or the editors.
    ShowFrameDate(false, 0);
    ApplyOffset(gpal_->daDecalageHoraire->Value());
}

void TDVIncrustFrame::ShowFrameDate(bool dateValid, TDateTime recDate)
{
    // Truncating to whole seconds matters because EditorsChanged composes whole seconds and
    // subtracts videoDate_. Without it the offset would pick up the frame's fraction of a second.
    // An invalid date gives zero.
    videoDate_ = dateValid ? TruncateToSeconds(recDate) : 0;
    const QString prefix = dateValid ? QStringLiteral("Date de la vidéo DV: ") : QStringLiteral("Date fictive: ");
    labVideodate->setText(prefix + FormatDateTime(QStringLiteral("ddddd tt"), videoDate_));
    // The corrected date is the video date plus the offset in days.
    correctedDate_ = videoDate_ + gpal_->daDecalageHoraire->Value();
    ShowCorrectedDate();
}

void TDVIncrustFrame::EnableDVCommands(bool on)
{
    // The buttons are set directly as well, because enabledChanged does not fire when an action
    // already has the requested state.
    gpal_->naInsertDatecode->setEnabled(on);
    gpal_->naInsertTimecode->setEnabled(on);
    InsertDatecodeBtn->setEnabled(on);
    InsertTimecodeBtn->setEnabled(on);
}

void TDVIncrustFrame::ShowDateFormat(int line, const QString& format)
{
    if (line == 0) {
        // Signals are blocked so showing a format does not send it back to the action.
        const QSignalBlocker blocker(cbDatecode1);
        cbDatecode1->setEditText(format);
    } else if (line == 1) {
        const QSignalBlocker blocker(cbDatecode2);
        // A format not in the list makes findText return -1, and setCurrentIndex(-1) leaves no
        // item selected.
        cbDatecode2->setCurrentIndex(cbDatecode2->findText(format, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
}

// Pushes the offset to the video manager, then rebuilds the overlay so it uses the new offset.
void TDVIncrustFrame::ApplyOffset(double days)
{
    vidman_->SetTimeOffset(days);
    vidman_->BuildOverlay();
    labDecalageHoraire->setText(OffsetText(days));
    // In advanced mode the editors show the corrected date. In hours mode only the hour box
    // follows, and the date editors keep their last values.
    if (gpal_->caDecalageAvance->Checked()) {
        correctedDate_ = videoDate_ + days;
        ShowCorrectedDate();
    } else {
        // Without the blocker, setValue would emit valueChanged and send hours/24 back to the
        // action, which would snap a non-whole offset.
        const QSignalBlocker blocker(seDecalerHeures);
        seDecalerHeures->setValue(OffsetHours(days));
    }
}

void TDVIncrustFrame::ShowCorrectedDate()
{
    QDate date;
    QTime time;
    // A value that fails to decode leaves all four editors unchanged.
    if (!DecodeDateTime(correctedDate_, date, time))
        return;
    // All four editors are blocked so filling them does not run EditorsChanged four times on
    // half-updated values.
    const QSignalBlocker b1(DateEdit1), b2(seHeure), b3(seMinute), b4(seSeconde);
    DateEdit1->setDate(date);
    seHeure->setValue(time.hour());
    seMinute->setValue(time.minute());
    seSeconde->setValue(time.second());
}

void TDVIncrustFrame::EditorsChanged()
{
    // For example, a video date of 10:00:00 and editors reading 11:30:00 on the same day give an
    // offset of 1.5/24 = 0.0625 days.
    correctedDate_ = ComposeDateTime(DateEdit1->date(), seHeure->value(), seMinute->value(), seSeconde->value());
    gpal_->daDecalageHoraire->SetValue(correctedDate_ - videoDate_);
}
