/*
 * Presets a text gauge as the volume gauge: a needle over 0 to 10 000 that prints its percentage,
 * with the alert value 11 000 set above the maximum so it is never reached.
 */
#include "audio/GaugeVolume.h"

#include <QApplication>
#include <QPalette>

TGaugeVolume::TGaugeVolume(QWidget* parent)
    : TTextGauge(parent)
{
    resize(48, 20);
    SetGaugeKind(gkNeedle);
    SetMaxValue(10000);
    SetMinValue(0);
    SetAlertValue(11000);
    SetTextKind(tkPercentDone);
    SetBorderStyle(bsNone);
    SetBackColor(Qt::white);
    SetForeColor(QApplication::palette().color(QPalette::Dark));  // the button shadow
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
}
