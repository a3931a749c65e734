#pragma once
// The volume gauge: a text gauge preset as a 48 x 20 needle from 0 to
// 10 000 that prints its percentage and never shows the alert colour.
#include "widgets/TextGauge.h"

class TGaugeVolume : public TTextGauge {
    Q_OBJECT
public:
    explicit TGaugeVolume(QWidget* parent = nullptr);
};
