/*
 * Builds a fixed-size dialog asking where to keep preferences: a rich-text explanation above three
 * tool buttons whose pictures are painted at run time. A click on a button calls Choose with that
 * button's TSavePreferences mode, which records the mode, marks the dialog answered and accepts
 * it. Callers read Choice and Answered once the dialog ends; closing it another way leaves both
 * fields unchanged, so Answered, not Choice, tells whether a button was picked.
 */
#include "prefs/SavePrefsForm.h"

#include "widgets/LinkEdit.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

namespace {

// Side of each square pixmap and the buttons' icon size, so the pictures are shown unscaled.
constexpr int kPictureSize = 64;

// The three button pictures are drawn here rather than loaded from files.

void BeginPicture(QPainter& p, QPixmap& pm)
{
    // Filled transparent first so whatever the shapes leave uncovered shows the button behind.
    pm.fill(Qt::transparent);
    p.begin(&pm);
    p.setRenderHint(QPainter::Antialiasing);
}

// A sheet of paper with a folded corner and a few lines of text.
void DrawSheet(QPainter& p, const QRectF& r)
{
    // The fold is 30% of the width: on the 30-wide sheet in PortablePicture it cuts 9 pixels off
    // the top-right corner.
    const qreal fold = r.width() * 0.3;
    QPainterPath sheet;
    sheet.moveTo(r.topLeft());
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.bottomRight());
    sheet.lineTo(r.bottomLeft());
    sheet.closeSubpath();
    p.setPen(QPen(QColor(90, 90, 90), 1.5));
    p.setBrush(QColor(250, 250, 250));
    p.drawPath(sheet);
    // The triangle is painted over the sheet in a darker grey, with the outline pen still set.
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    p.setBrush(QColor(215, 215, 215));
    p.drawPath(corner);
    p.setPen(QPen(QColor(150, 150, 150), 2));
    // Text lines start below the fold, 6 pixels apart, and stop 4 pixels above the bottom edge.
    for (qreal y = r.top() + fold + 5; y < r.bottom() - 4; y += 6)
        p.drawLine(QPointF(r.left() + 5, y), QPointF(r.right() - 5, y));
}

// "Normal": a stack of three disks, the per-user store.
QIcon NormalPicture()
{
    QPixmap pm(kPictureSize, kPictureSize);
    QPainter p;
    BeginPicture(p, pm);
    const QRectF top(10, 6, 44, 14);
    const QColor side(40, 100, 190);
    const QColor face(110, 165, 235);
    // Bottom disk first (i = 2), so each upper disk, 16 pixels higher, is painted over the one
    // below it.
    for (int i = 2; i >= 0; --i) {
        const qreal y = top.top() + i * 16;
        QPainterPath body;
        body.moveTo(top.left(), y + 7);
        body.lineTo(top.left(), y + 21);
        // The arc traces the lower half of an ellipse the size of the top face, giving the body
        // its rounded bottom.
        body.arcTo(QRectF(top.left(), y + 14, top.width(), 14), 180, 180);
        body.lineTo(top.right(), y + 7);
        body.closeSubpath();
        p.setPen(QPen(side.darker(140), 1.5));
        p.setBrush(side);
        p.drawPath(body);
        p.setBrush(face);
        p.drawEllipse(QRectF(top.left(), y, top.width(), 14));
    }
    p.end();
    return QIcon(pm);
}

// "Portable": a sheet (the ini file) on a removable key.
QIcon PortablePicture()
{
    QPixmap pm(kPictureSize, kPictureSize);
    QPainter p;
    BeginPicture(p, pm);
    // The key: a body and its connector.
    p.setPen(QPen(QColor(30, 110, 50), 1.5));
    p.setBrush(QColor(60, 170, 90));
    // The key's body, then its connector with two dark contacts.
    p.drawRoundedRect(QRectF(30, 22, 28, 38), 5, 5);
    p.setPen(QPen(QColor(110, 110, 110), 1.5));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(36, 8, 16, 14));
    p.setBrush(QColor(90, 90, 90));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(39, 12, 4, 4));
    p.drawRect(QRectF(45, 12, 4, 4));
    // Drawn last so the sheet overlaps the key's left edge.
    DrawSheet(p, QRectF(6, 16, 30, 40));
    p.end();
    return QIcon(pm);
}

// "Aucun": a sheet crossed out by a red prohibition sign.
QIcon NonePicture()
{
    QPixmap pm(kPictureSize, kPictureSize);
    QPainter p;
    BeginPicture(p, pm);
    DrawSheet(p, QRectF(14, 6, 36, 48));
    const QRectF ring(8, 8, 48, 48);
    p.setPen(QPen(QColor(205, 30, 30), 6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    const QPointF c = ring.center();
    // 0.7071 is about the cosine of 45 degrees, so the bar runs diagonally across the ring from
    // top-left to bottom-right.
    const qreal d = ring.width() / 2 * 0.7071;
    p.drawLine(QPointF(c.x() - d, c.y() - d), QPointF(c.x() + d, c.y() + d));
    p.end();
    return QIcon(pm);
}

} // namespace

TSavePrefsForm::TSavePrefsForm(QWidget* parent)
    : QDialog(parent)
{
    // Fits the absolute geometry below: three 165-wide buttons 18 apart from x = 10 end at 541 and
    // their bottoms at 352, leaving 10 and 12 pixels of margin.
    setFixedSize(551, 364);
    setSizeGripEnabled(false);

    auto* label = new TLinkEdit(this);
    label->setObjectName(QStringLiteral("lblInfo"));
    label->setGeometry(10, 8, 531, 226);
    label->setFrameShape(QFrame::NoFrame);
    label->setFocusPolicy(Qt::NoFocus);
    label->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = label->palette();
    // Base and text take the window colours so the edit widget looks like a plain label.
    pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    pal.setColor(QPalette::Text, pal.color(QPalette::WindowText));
    label->setPalette(pal);
    label->SetRichText(QString::fromUtf8(
        "<br><size 10><i>Voulez-vous enregistrer vos préférences pour pouvoir les retrouver au prochain "
        "lancement?<br><br>Cliquez sur votre choix:</i><br><br>* soit pour les enregistrer dans le registre "
        "(mode normal).<br>* soit pour les enregistrer dans un fichier ini (mode portable).<br>* soit pour ne "
        "pas les enregistrer. Dans ce cas, elles seront perdues et les valeurs par défaut seront chargées lors "
        "du prochain lancement.<br></size>"));

    // Each entry carries an icon painted when the table is built.
    struct TButtonDef {
        const char* Name;
        const char* Caption;
        const char* Hint;
        TSavePreferences Mode;
        QIcon Picture;
    };
    const TButtonDef buttons[] = {
        {"btnNormal", "Normal",
         "Enregistre les préférences dans le registre.\nSi un fichier ini existait, il est supprimé.", spRegistre,
         NormalPicture()},
        {"btnPortable", "Portable",
         "Enregistre les préférences dans un fichier ini.\nEfface les valeurs contenues dans le registre.",
         spPortable, PortablePicture()},
        {"btnAucun", "Aucun",
         "Quitte sans enregistrer les préférences.\nSi elles existaient dans un fichier ini ou dans le "
         "registre,\nelles sont effacées.",
         spNone, NonePicture()},
    };
    int x = 10;
    for (const TButtonDef& def : buttons) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(def.Name));
        button->setText(QString::fromUtf8(def.Caption));
        button->setToolTip(QString::fromUtf8(def.Hint));
        button->setIcon(def.Picture);
        button->setIconSize(QSize(kPictureSize, kPictureSize));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setFocusPolicy(Qt::StrongFocus);
        QFont f = button->font();
        f.setBold(true);
        button->setFont(f);
        button->setGeometry(x, 244, 165, 108);
        // The mode is copied into the lambda, so each button keeps its own value after the loop.
        const TSavePreferences mode = def.Mode;
        connect(button, &QToolButton::clicked, this, [this, mode] { Choose(mode); });
        x += 165 + 18;
    }
}

TSavePreferences TSavePrefsForm::Choice() const
{
    return choice_;
}

bool TSavePrefsForm::Answered() const
{
    return answered_;
}

void TSavePrefsForm::Choose(TSavePreferences mode)
{
    // Both fields are set before accept(), so they are in place when the dialog returns.
    choice_ = mode;
    answered_ = true;
    accept();
}
