#pragma once
// The dialog that asks, when nothing is stored yet, where the preferences
// are to be kept: in the per-user store ("Normal"), in an ini file beside the
// program ("Portable"), or nowhere ("Aucun").
#include "prefs/BorvelPreferences.h"

#include <QDialog>

class TSavePrefsForm : public QDialog {
    Q_OBJECT
public:
    explicit TSavePrefsForm(QWidget* parent = nullptr);
    // The mode of the last button pressed (spNone until one is pressed).
    TSavePreferences Choice() const;
    // True once one of the three buttons has been pressed; never reset.
    bool Answered() const;

private:
    void Choose(TSavePreferences mode);

    TSavePreferences choice_ = spNone;
    bool answered_ = false;
};
