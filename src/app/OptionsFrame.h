#pragma once
// The options page: the main window's switches that have no panel of their
// own, the script folder, the private decoders, the navigation precision, the
// overlay's synchronisation limit and the storage mode of the preferences.
// Every control mirrors its action (or the storage mode) both ways.
#include <QFrame>

class QCheckBox;
class QRadioButton;
class QSpinBox;
class TBVAppliMan;
class TBorvelPreferences;
class TMainActionList;
class TNavMan;
class TWideDirectoryEdit;

class TOptionsFrame : public QFrame {
    Q_OBJECT
public:
    TOptionsFrame(TMainActionList* gpal, TBVAppliMan* am, TNavMan* nav, TBorvelPreferences* gp,
                  QWidget* parent = nullptr);

    QCheckBox* cbRAZwhenOpenFile = nullptr;
    QCheckBox* cbSauverQuandClic = nullptr;
    QCheckBox* cbConfirmerImage = nullptr;
    TWideDirectoryEdit* deDossierScripts = nullptr;
    QCheckBox* cbConserverScript = nullptr;
    QCheckBox* cbUsePrivateFilters = nullptr;
    TWideDirectoryEdit* dePrivateFolder = nullptr;
    QCheckBox* cbNavPrecise = nullptr;
    QSpinBox* seSeekPrepos = nullptr;
    QSpinBox* seMaxSynchro = nullptr;
    QRadioButton* rgPrefs[3] = {};  // normal, portable, none

    // Shows the storage mode (0, 1, 2).
    void ShowMode(int mode);

private:
    TBorvelPreferences* gp_;
};
