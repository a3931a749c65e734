#pragma once
// The pages that cover the main window's client area (Options, Custom,
// About): full-size panels, hidden at first, each holding its frame centred,
// and the close links of the Options and About pages.
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "widgets/LinkEdit.h"

class TSidePages : public QObject {
    Q_OBJECT
public:
    enum TPage { pgOptions = 0, pgCustom = 1, pgAbout = 2, pgCount };

    // The panels cover `host` (the main window's client area) and follow its
    // size.
    explicit TSidePages(QWidget* host, QObject* parent = nullptr);
    ~TSidePages() override;

    QWidget* Panel(TPage page) const { return panels_[page]; }
    // The frame shown on a page (moved into its panel, centred); null clears.
    void SetFrame(TPage page, QWidget* frame);
    QWidget* Frame(TPage page) const { return frames_[page]; }
    // Shows the page in front or hides it (nothing to show without a frame).
    void Show(TPage page, bool on);
    bool Shown(TPage page) const;

    // The Options page's close link (shown when visible is true).
    TLinkEdit* OptionsCloseLink() const { return optionsClose_; }
    void SetOptionsCloseVisible(bool visible);
    // A click on a close link: "closeOptions" or "closeAbout".
    std::function<void(const QString& link)> OnCloseLink;

    // "Tapez <key> pour quitter cette page ou <link ...>cliquez ici</link>."
    static QString CloseText(const QString& key, const QString& link);
    static QString CloseHint();
    // Places `link` 16 pixels from the right and bottom of `frame`.
    static void PlaceCloseLink(TLinkEdit* link, QWidget* frame);
    // A close link label: 180 x 40, Arial 8 points bold italic, maroon.
    TLinkEdit* MakeCloseLink(QWidget* parent, const QString& key, const QString& link);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Centre(TPage page);

    QPointer<QWidget> host_;
    QPointer<QWidget> panels_[pgCount];
    QPointer<QWidget> frames_[pgCount];
    QPointer<TLinkEdit> optionsClose_;
    bool optionsCloseVisible_ = true;
};
