#pragma once
// The About page's content: the full title, the information text (product,
// maker, credits, last update, links to the product's pages), a warning text
// kept hidden, and the close link.
#include <QFrame>
#include <QStringList>

class QLabel;
class TLinkEdit;

class TAboutFrame : public QFrame {
    Q_OBJECT
public:
    explicit TAboutFrame(QWidget* parent = nullptr);

    QLabel* TitleLabel = nullptr;
    TLinkEdit* InfoText = nullptr;
    TLinkEdit* WarningText = nullptr;
    TLinkEdit* CloseLabel = nullptr;  // set by the page that shows the frame

    struct TContent {
        QString FullTitle;
        QString Product;
        QString Maker;
        QStringList TitreUses;
        QStringList UrlUses;
        QString LastUpdate;
        QString HomePage;
        QString Documentation;
        QString Forum;
    };
    // The information text's marked-up source for `content`.
    static QString InfoRichText(const TContent& content);
    void Rebuild(const TContent& content);
};
