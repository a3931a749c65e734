#pragma once
// A small drawn gauge (bar, pie or needle) that prints its value as a number
// or a percentage. The text is combined with the picture by exclusive-or so
// that it stays readable over the bar and the background. The value part
// takes the alert colour past AlertValue (above it for the "done" text
// kinds, below it for the "remaining" ones).
#include <QColor>
#include <QString>
#include <QWidget>

class TTextGauge : public QWidget {
    Q_OBJECT
public:
    enum TGaugeKind { gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle };
    enum TTextKind { tkPercentDone, tkValueDone, tkValueRemaining, tkPercentRemaining };
    enum TBorderStyle { bsNone, bsSingle };

    static const QColor kAlertColor;  // red 238, green 162, blue 162

    explicit TTextGauge(QWidget* parent = nullptr);

    bool CustomText() const { return customText_; }
    void SetCustomText(bool on);
    QColor BackColor() const { return backColor_; }
    void SetBackColor(const QColor& color);
    QColor ForeColor() const { return foreColor_; }
    void SetForeColor(const QColor& color);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);
    TGaugeKind GaugeKind() const { return gaugeKind_; }
    void SetGaugeKind(TGaugeKind kind);
    TTextKind TextKind() const { return textKind_; }
    void SetTextKind(TTextKind kind);
    int AlertValue() const { return alertValue_; }
    void SetAlertValue(int value);
    bool ShowText() const { return showText_; }
    void SetShowText(bool on);
    // A format with one integer ("%d").
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);

    int MinValue() const { return minValue_; }
    int MaxValue() const { return maxValue_; }
    // False, with "La valeur doit être comprise entre %d et %d" in `error`
    // and nothing changed, when the value would cross the other bound
    // (accepted while Loading).
    bool SetMinValue(int value, QString* error = nullptr);
    bool SetMaxValue(int value, QString* error = nullptr);
    bool Loading = false;

    int Progress() const { return progress_; }
    // Clamped into MinValue .. MaxValue; redrawn only when the percentage
    // changes.
    void SetProgress(int value);

    // trunc((Progress - MinValue) * 100 / (MaxValue - MinValue)), 0 for an
    // empty range.
    int Percent() const;
    // The colour of the value part.
    QColor ValueColor() const;
    // The text printed (whether or not ShowText).
    QString Text() const;
    // Redraws asked since creation.
    int RedrawCount() const { return redraws_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Redraw();
    void PaintGauge(QPainter& painter, const QRect& inner) const;

    bool customText_ = false;
    QColor backColor_ = Qt::white;
    QColor foreColor_ = QColor(192, 220, 192);
    TBorderStyle borderStyle_ = bsSingle;
    TGaugeKind gaugeKind_ = gkHorizontalBar;
    TTextKind textKind_ = tkValueDone;
    int minValue_ = 0;
    int maxValue_ = 100;
    int progress_ = 0;
    int alertValue_ = 80;
    bool showText_ = true;
    QString caption_ = QStringLiteral("%d");
    int redraws_ = 0;
};
