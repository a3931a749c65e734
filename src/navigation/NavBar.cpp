/*
 * Builds the navigation bar's child widgets at fixed pixel places: a slider across the top, a
 * frameless panel holding nine image buttons, then a bold position box and a maroon duration label
 * below. The public pointers let the navigation manager bind actions, the slider and the edit to
 * these widgets afterwards.
 */
#include "navigation/NavBar.h"

#include <QFont>

namespace {

// Parents each button to the panel, which then owns it; every button sits 4 pixels down and is 32
// high with 22x22 icons, and only left, width and tag differ.
TBVImgSpeedButton* Button(QWidget* panel, const char* name, int left, int width, int tag)
{
    auto* b = new TBVImgSpeedButton(panel);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(left, 4, width, 32);
    b->setProperty("tag", tag);
    b->setIconSize(QSize(22, 22));
    return b;
}

}  // namespace

TNavBar::TNavBar(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("NavBar"));
    resize(394, 115);
    setMinimumSize(394, 115);

    tb = new QSlider(Qt::Horizontal, this);
    tb->setObjectName(QStringLiteral("tb"));
    tb->setGeometry(0, 0, 394, 30);
    // A page step is one twentieth of this range; the manager replaces the range with its own once
    // the slider is bound.
    tb->setRange(0, 1000000);
    tb->setPageStep(50000);

    Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setGeometry(0, 32, 394, 40);
    Panel->setFrameShape(QFrame::NoFrame);

    ReculeTrackBtn = Button(Panel, "ReculeTrackBtn", 0, 32, 0);
    ReculeHighBtn = Button(Panel, "ReculeHighBtn", 40, 32, 1);
    ReculeMediumBtn = Button(Panel, "ReculeMediumBtn", 80, 32, 2);
    ReculeLowBtn = Button(Panel, "ReculeLowBtn", 120, 32, 4);
    // The play button is 73 wide to fit its caption beside the icon, so the next button starts at
    // 160 + 73 + 8 = 241, keeping the same 8-pixel gap as the others.
    PlayBtn = Button(Panel, "PlayBtn", 160, 73, 3);
    PlayBtn->SetLinkCaption(true);
    PlayBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    AvanceLowBtn = Button(Panel, "AvanceLowBtn", 241, 32, 5);
    AvanceMediumBtn = Button(Panel, "AvanceMediumBtn", 281, 32, 8);
    AvanceHighBtn = Button(Panel, "AvanceHighBtn", 321, 32, 7);
    AvanceTrackBtn = Button(Panel, "AvanceTrackBtn", 361, 32, 6);

    CurrentEdit = new QLineEdit(this);
    CurrentEdit->setObjectName(QStringLiteral("CurrentEdit"));
    CurrentEdit->setGeometry(144, 80, 108, 29);
    CurrentEdit->setFrame(false);
    QFont editFont(QStringLiteral("Arial"));
    editFont.setBold(true);
    editFont.setPixelSize(18);
    CurrentEdit->setFont(editFont);
    QPalette editPalette = CurrentEdit->palette();
    // The frameless edit takes the window's background colour, so it blends into the bar.
    editPalette.setColor(QPalette::Base, palette().color(QPalette::Window));
    editPalette.setColor(QPalette::Text, Qt::black);
    CurrentEdit->setPalette(editPalette);
    CurrentEdit->setText(QStringLiteral("0:00:00:00"));

    DureeLab = new QLabel(this);
    DureeLab->setObjectName(QStringLiteral("DureeLab"));
    DureeLab->setGeometry(278, 82, 67, 16);
    DureeLab->setText(QStringLiteral("durée"));
    DureeLab->setToolTip(QStringLiteral("Durée de la vidéo courante"));
    QFont labelFont(QStringLiteral("Arial"));
    labelFont.setPixelSize(15);
    DureeLab->setFont(labelFont);
    QPalette labelPalette = DureeLab->palette();
    labelPalette.setColor(QPalette::WindowText, QColor(0x80, 0, 0));  // maroon
    DureeLab->setPalette(labelPalette);
}
