#pragma once
// The overlay panel: the six modes (one radio group), the two custom lines,
// the overlay on/off, sliders and subtitle buttons, and the style controls
// (font, size, bold/italic/underline/strike-out, colours, border width,
// alignment, transparency). Every control mirrors its action both ways.
#include <QColor>
#include <QFrame>

#include <array>
#include <functional>

class QButtonGroup;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class TMainActionList;
class TOverlayContent;
class TVideoMan;

class TIncrustFrame : public QFrame {
    Q_OBJECT
public:
    TIncrustFrame(TMainActionList* gpal, TVideoMan* vidman, TOverlayContent* content, QWidget* parent = nullptr);

    // Asks for a colour (the colour dialog unless replaced); an invalid
    // colour means "cancelled".
    std::function<QColor(const QColor& initial, const QString& title)> PickColor;

    std::array<QPushButton*, 6> ModeButtons{};  // InsertTimestampBtn ... InsertSysDatetimeBtn
    QButtonGroup* ModeGroup = nullptr;
    QLineEdit* edPerso1 = nullptr;
    QLineEdit* edPerso2 = nullptr;
    QToolButton* InsertTextOnBtn = nullptr;
    QToolButton* SlidersBtn = nullptr;
    QToolButton* tbSousTitre = nullptr;
    QFontComboBox* cbFont = nullptr;
    QComboBox* cbSize = nullptr;
    QToolButton* BoldBtn = nullptr;
    QToolButton* ItalicBtn = nullptr;
    QToolButton* UnderlineBtn = nullptr;
    QToolButton* StrikeOutBtn = nullptr;
    QToolButton* FontColorBtn = nullptr;
    QToolButton* BorderColorBtn = nullptr;
    QToolButton* BorderWidthBtn = nullptr;  // its menu: "Aucun", 1 .. 5
    std::array<QToolButton*, 3> AlignButtons{};  // left, right, centre
    QSpinBox* seTransparency = nullptr;

    // Shows the font, size and colour in force.
    void ShowFont();

private:
    void ShowColor(QToolButton* button, unsigned color);

    TMainActionList* gpal_;
    TVideoMan* vidman_;
    TOverlayContent* content_;
};
