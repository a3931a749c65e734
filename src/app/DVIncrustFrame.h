#pragma once
// The DV panel: the recording date of the frame on screen ("Date fictive"
// when the video has none), the time offset added to it (whole hours, or any
// duration in advanced mode, with the corrected date and time), the date and
// time code overlay commands, and the date formats of the two overlay lines.
#include "base/DateTimePattern.h"

#include <QFrame>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class TMainActionList;
class TVideoMan;

class TDVIncrustFrame : public QFrame {
    Q_OBJECT
public:
    TDVIncrustFrame(TMainActionList* gpal, TVideoMan* vidman, QWidget* parent = nullptr);

    static const QStringList DateFormats;

    QLabel* labVideodate = nullptr;
    QLabel* labDecalageHoraire = nullptr;
    QCheckBox* cbDecalageAvance = nullptr;
    QWidget* PanelHeures = nullptr;
    QSpinBox* seDecalerHeures = nullptr;
    QWidget* PanelAvance = nullptr;
    QDateEdit* DateEdit1 = nullptr;
    QSpinBox* seHeure = nullptr;
    QSpinBox* seMinute = nullptr;
    QSpinBox* seSeconde = nullptr;
    QPushButton* resetBtn = nullptr;
    QPushButton* InsertDatecodeBtn = nullptr;
    QPushButton* InsertTimecodeBtn = nullptr;
    QComboBox* cbDatecode1 = nullptr;
    QComboBox* cbDatecode2 = nullptr;

    // The frame on screen: whether it carries a recording date, and that
    // date. Updates the label and the editors.
    void ShowFrameDate(bool dateValid, TDateTime recDate);
    // The DV commands are enabled only for a source with a stream notifier.
    void EnableDVCommands(bool on);
    // Shows a date format in line `line`'s box (0 or 1).
    void ShowDateFormat(int line, const QString& format);

    TDateTime VideoDate() const { return videoDate_; }
    TDateTime CorrectedDate() const { return correctedDate_; }

private:
    void ApplyOffset(double days);
    void ShowCorrectedDate();
    void EditorsChanged();

    TMainActionList* gpal_;
    TVideoMan* vidman_;
    TDateTime videoDate_ = 0;
    TDateTime correctedDate_ = 0;
};
