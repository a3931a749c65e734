/*
 * Lays out the About panel as a bold centred title, an information text that takes the spare
 * height, and a warning text that starts hidden. Rebuild refills the title and the information
 * text from a TContent each time it is called. InfoRichText turns that content into the marked-up
 * source that the link text renders.
 */
#include "shell/AboutFrame.h"

#include "widgets/LinkEdit.h"

#include <QLabel>
#include <QVBoxLayout>

TAboutFrame::TAboutFrame(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("AboutFrame"));
    setFrameShape(QFrame::StyledPanel);
    resize(520, 360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 64);
    TitleLabel = new QLabel(this);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    QFont big = TitleLabel->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    TitleLabel->setFont(big);
    TitleLabel->setAlignment(Qt::AlignCenter);
    InfoText = new TLinkEdit(this);
    InfoText->setObjectName(QStringLiteral("InfoText"));
    InfoText->setFrameShape(QFrame::NoFrame);
    WarningText = new TLinkEdit(this);
    WarningText->setObjectName(QStringLiteral("WarningText"));
    WarningText->hide();
    column->addWidget(TitleLabel);
    // The stretch factor of 1 gives all spare height to the information text, so the title and the
    // warning keep their natural height.
    column->addWidget(InfoText, 1);
    column->addWidget(WarningText);
}

QString TAboutFrame::InfoRichText(const TContent& c)
{
    // Product and maker are filled in by one arg call, so a "%1"-like sequence inside the product
    // name is not read again as a placeholder for the maker.
    QString text = QStringLiteral("%1 est un logiciel de <b>%2</b>.<br><br>").arg(c.Product, c.Maker);
    if (!c.TitreUses.isEmpty()) {
        QStringList credits;
        for (qsizetype i = 0; i < c.TitreUses.size(); ++i) {
            // Titles pair with URLs by index. A title whose URL is empty or missing stays plain
            // text; for example, titles [A, B] with URLs [u] give "<url u>A</url>, B". URLs beyond
            // the last title are ignored.
            const QString url = i < c.UrlUses.size() ? c.UrlUses.at(i) : QString();
            credits << (url.isEmpty() ? c.TitreUses.at(i)
                                      : QStringLiteral("<url %1>%2</url>").arg(url, c.TitreUses.at(i)));
        }
        // The whole credit sentence is left out when TitreUses is empty.
        text += QStringLiteral("Il utilise ") + credits.join(QStringLiteral(", ")) + QStringLiteral(".<br><br>");
    }
    text += QStringLiteral("Dernière mise à jour: %1<br><br>").arg(c.LastUpdate);
    text += QStringLiteral("<url %1>Page d'accueil</url><br>").arg(c.HomePage);
    text += QStringLiteral("<url %1>Documentation</url><br>").arg(c.Documentation);
    text += QStringLiteral("<url %1>Forum</url>").arg(c.Forum);
    return text;
}

void TAboutFrame::Rebuild(const TContent& content)
{
    TitleLabel->setText(content.FullTitle);
    InfoText->SetRichText(InfoRichText(content));
}
