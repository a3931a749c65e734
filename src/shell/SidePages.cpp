/*
 * Builds one full-size panel per side page over the host widget and keeps each panel's frame
 * centred in it. It also keeps the Options close link at the frame's bottom right. Everything runs
 * through event filters: a host resize resizes all panels, and each panel's resize then re-centres
 * its frame. SetFrame must come before Show, because a page without a frame is never shown.
 * Widgets are held in QPointers, so one deleted elsewhere reads as null.
 */
#include "shell/SidePages.h"

#include "widgets/LinkEdit.h"

#include <QEvent>
#include <QPalette>

TSidePages::TSidePages(QWidget* host, QObject* parent)
    : QObject(parent), host_(host)
{
    if (!host)
        return;
    // The first two pages get a fixed light grey; the About page takes the host palette's Dark
    // colour.
    const QColor colours[pgCount] = {QColor(0xC0, 0xC0, 0xC0), QColor(0xC0, 0xC0, 0xC0),
                                     host->palette().color(QPalette::Dark)};
    static const char* const names[pgCount] = {"OptionsPanel", "CustomPanel", "AboutPanel"};
    for (int i = 0; i < pgCount; ++i) {
        auto* panel = new QWidget(host);
        panel->setObjectName(QString::fromLatin1(names[i]));
        panel->setAutoFillBackground(true);
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, colours[i]);
        panel->setPalette(palette);
        panel->setGeometry(host->rect());
        panel->hide();
        // A panel's own resize is caught so that its frame can be re-centred.
        panel->installEventFilter(this);
        panels_[i] = panel;
    }
    host->installEventFilter(this);
}

TSidePages::~TSidePages() = default;

void TSidePages::SetFrame(TPage page, QWidget* frame)
{
    // Passing the current frame again returns early, so the Options close link is not rebuilt.
    if (frames_[page] == frame)
        return;
    // The old frame is hidden only while it is still inside this panel; one moved elsewhere is
    // left alone.
    if (frames_[page] && frames_[page]->parent() == panels_[page])
        frames_[page]->hide();
    frames_[page] = frame;
    if (!frame || !panels_[page])
        return;
    frame->setParent(panels_[page]);
    frame->show();
    if (page == pgOptions) {
        // The previous link is a child of the previous frame, so it is removed before a new one is
        // made; deleting null does nothing.
        delete optionsClose_.data();
        optionsClose_ = MakeCloseLink(frame, QStringLiteral("F10"), QStringLiteral("closeOptions"));
        // Applying the stored flag keeps a visibility set before the frame existed.
        optionsClose_->setVisible(optionsCloseVisible_);
    }
    Centre(page);
}

void TSidePages::Show(TPage page, bool on)
{
    QWidget* panel = panels_[page];
    if (!panel || !frames_[page])
        return;
    if (on) {
        // If the host is gone, the panel keeps its current geometry.
        panel->setGeometry(host_ ? host_->rect() : panel->geometry());
        Centre(page);
        panel->show();
        panel->raise();
    } else {
        panel->hide();
    }
}

bool TSidePages::Shown(TPage page) const
{
    // Visibility is judged relative to the host, so a shown page counts as shown even while the
    // host itself is hidden.
    return panels_[page] && panels_[page]->isVisibleTo(host_);
}

void TSidePages::SetOptionsCloseVisible(bool visible)
{
    optionsCloseVisible_ = visible;
    if (optionsClose_)
        optionsClose_->setVisible(visible);
}

QString TSidePages::CloseText(const QString& key, const QString& link)
{
    return QStringLiteral("Tapez %1 pour quitter cette page ou <link %2>cliquez ici</link>.").arg(key, link);
}

QString TSidePages::CloseHint()
{
    return QStringLiteral("Cliquez pour fermer cette page\r\net retourner à l'application");
}

void TSidePages::PlaceCloseLink(TLinkEdit* link, QWidget* frame)
{
    // Example: a 400x300 frame and a 180x40 link put the link at (204, 244).
    if (link && frame)
        link->move(frame->width() - link->width() - 16, frame->height() - link->height() - 16);
}

TLinkEdit* TSidePages::MakeCloseLink(QWidget* parent, const QString& key, const QString& link)
{
    auto* label = new TLinkEdit(parent);
    label->setObjectName(QStringLiteral("CloseLink_") + link);
    label->setFrameShape(QFrame::NoFrame);
    label->resize(180, 40);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    font.setBold(true);
    font.setItalic(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Text, QColor(128, 0, 0));
    palette.setColor(QPalette::Base, Qt::transparent);
    label->setPalette(palette);
    label->SetRichText(CloseText(key, link));
    // The clicked target name is handed on unchanged; without an OnCloseLink handler, the click
    // does nothing.
    label->OnCustomLinkClick = [this](QObject*, const QString& target) {
        if (OnCloseLink)
            OnCloseLink(target);
    };
    label->OnCustomLinkHint = [](const QString&, QString& hint) { hint = CloseHint(); };
    PlaceCloseLink(label, parent);
    label->installEventFilter(this);
    // The parent's resizes reach eventFilter, which moves the link again only when the parent is
    // the Options frame.
    parent->installEventFilter(this);
    label->show();
    return label;
}

void TSidePages::Centre(TPage page)
{
    QWidget* panel = panels_[page];
    QWidget* frame = frames_[page];
    // Example: a 400x300 frame in an 800x600 panel goes to (200, 150); a frame larger than its
    // panel gets negative offsets.
    if (panel && frame && frame->parent() == panel)
        frame->move((panel->width() - frame->width()) / 2, (panel->height() - frame->height()) / 2);
}

bool TSidePages::eventFilter(QObject* watched, QEvent* event)
{
    // A host resize sets the panels' geometry, which in turn sends each panel a Resize event and
    // re-centres its frame through the second loop.
    if (event->type() == QEvent::Resize) {
        if (watched == host_) {
            for (int i = 0; i < pgCount; ++i)
                if (panels_[i])
                    panels_[i]->setGeometry(host_->rect());
        }
        for (int i = 0; i < pgCount; ++i) {
            if (watched == panels_[i])
                Centre(TPage(i));
        }
        if (optionsClose_ && watched == frames_[pgOptions])
            PlaceCloseLink(optionsClose_, frames_[pgOptions]);
    }
    // No event is consumed; every event continues to its target.
    return QObject::eventFilter(watched, event);
}
