/*
 * Builds the options page once, in its constructor: five group boxes in a grid, each control
 * created through the helpers below and bound to its action so that changes flow both ways. Folder
 * edits follow their action through ChainAfterApply and write back with a trailing slash. The
 * three storage-mode radio buttons form one button group. A click sets the preferences' mode, and
 * ShowMode checks a button from code without its own signals firing.
 */
#include "app/OptionsFrame.h"

#include "app/ActionBindings.h"
#include "app/MainActions.h"
#include "navigation/NavMan.h"
#include "prefs/BorvelPreferences.h"
#include "shell/AppliMan.h"
#include "widgets/WideDirectoryEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Gives the box an object name so it can be found by that name; the caller binds it to its action.
QCheckBox* Check(QWidget* parent, const char* name, const QString& text)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// Creates a 24-pixel-high folder edit that starts from the action's current value.
TWideDirectoryEdit* Folder(QWidget* parent, const char* name, TWidestringAction* action, const QString& title)
{
    auto* edit = new TWideDirectoryEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetDialogTitle(title);
    edit->setFixedHeight(24);
    edit->SetFolder(action->Value());
    // Keeps the edit in step whenever the action's value is applied from anywhere else.
    ChainAfterApply(action, [edit](const QString& folder) { edit->SetFolder(folder); });
    edit->OnAfterDialog = [action](QObject*, const QString& chosen) {
        // A folder chosen in the dialog gets a trailing slash before it reaches the action, e.g.
        // "/data/scripts" becomes "/data/scripts/"; one that already ends in a slash is stored
        // unchanged.
        QString folder = chosen;
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        action->SetValue(folder);
    };
    return edit;
}

}  // namespace

TOptionsFrame::TOptionsFrame(TMainActionList* gpal, TBVAppliMan* am, TNavMan* nav, TBorvelPreferences* gp,
                             QWidget* parent)
    : QFrame(parent), gp_(gp)
{
    setObjectName(QStringLiteral("OptionsFrame"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    resize(630, 430);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 64);

    auto* images = new QGroupBox(QStringLiteral("Images"), this);
    auto* imagesColumn = new QVBoxLayout(images);
    cbRAZwhenOpenFile = Check(images, "cbRAZwhenOpenFile",
                              QStringLiteral("Remettre les numéros à 1 quand on ouvre une vidéo"));
    cbSauverQuandClic = Check(images, "cbSauverQuandClic", QStringLiteral("Enregistrer l'image quand  clic sur la vidéo"));
    cbConfirmerImage = Check(images, "cbConfirmerImage", QStringLiteral("Confirmer avant d'écraser une image"));
    BindButton(cbRAZwhenOpenFile, gpal->baRAZWhenOpenFile);
    BindButton(cbSauverQuandClic, gpal->baSauverQuandClic);
    BindButton(cbConfirmerImage, gpal->baConfirmerImage);
    for (QCheckBox* box : {cbRAZwhenOpenFile, cbSauverQuandClic, cbConfirmerImage})
        imagesColumn->addWidget(box);
    grid->addWidget(images, 0, 0);

    auto* scripts = new QGroupBox(QStringLiteral("Scripts"), this);
    auto* scriptsColumn = new QVBoxLayout(scripts);
    deDossierScripts = Folder(scripts, "deDossierScripts", am->waScriptFolder, QStringLiteral("Dossier des scripts"));
    cbConserverScript = Check(scripts, "cbConserverScript", QStringLiteral("Conserver le script en quittant"));
    BindButton(cbConserverScript, am->baConserverScript);
    scriptsColumn->addWidget(new QLabel(QStringLiteral("Dossier des scripts"), scripts));
    scriptsColumn->addWidget(deDossierScripts);
    scriptsColumn->addWidget(cbConserverScript);
    grid->addWidget(scripts, 0, 1);

    auto* decoders = new QGroupBox(QStringLiteral("Décodeurs"), this);
    auto* decodersColumn = new QVBoxLayout(decoders);
    cbUsePrivateFilters = Check(decoders, "cbUsePrivateFilters", QStringLiteral("Utiliser les filtres privés"));
    BindButton(cbUsePrivateFilters, gpal->baUsePrivateFilters);
    dePrivateFolder = Folder(decoders, "dePrivateFolder", gpal->waPrivateFolder,
                             QStringLiteral("Dossier où sont logés les filtres privés"));
    decodersColumn->addWidget(cbUsePrivateFilters);
    decodersColumn->addWidget(dePrivateFolder);
    grid->addWidget(decoders, 1, 0);

    auto* navigation = new QGroupBox(QStringLiteral("Navigation"), this);
    auto* navigationForm = new QFormLayout(navigation);
    cbNavPrecise = Check(navigation, "cbNavPrecise", QStringLiteral("Navigation précise"));
    // The navigation manager or its actions may be absent; the check box and spin box are still
    // created but left unbound.
    if (nav && nav->caSeekPrecision)
        BindButton(cbNavPrecise, nav->caSeekPrecision.data());
    seSeekPrepos = new QSpinBox(navigation);
    seSeekPrepos->setObjectName(QStringLiteral("seSeekPrepos"));
    // Pre-positioning accepts 0 to 600000, and the synchro limit below accepts 0 to 10000 ms.
    seSeekPrepos->setRange(0, 600000);
    if (nav && nav->iaSeekPrepos)
        BindSpinBox(seSeekPrepos, nav->iaSeekPrepos.data());
    seMaxSynchro = new QSpinBox(navigation);
    seMaxSynchro->setObjectName(QStringLiteral("seMaxSynchro"));
    seMaxSynchro->setRange(0, 10000);
    BindSpinBox(seMaxSynchro, gpal->iaMaxSynchro);
    navigationForm->addRow(cbNavPrecise);
    navigationForm->addRow(QStringLiteral("Pré-positionnement"), seSeekPrepos);
    navigationForm->addRow(QStringLiteral("Synchro incrustation (ms)"), seMaxSynchro);
    grid->addWidget(navigation, 1, 1);

    auto* prefs = new QGroupBox(QStringLiteral("Sauver les préférences en quittant"), this);
    prefs->setObjectName(QStringLiteral("rgPrefs"));
    auto* prefsColumn = new QVBoxLayout(prefs);
    // The button ids are the modes 0, 1 and 2, in rgPrefs' order, so idClicked hands over the mode
    // directly.
    auto* group = new QButtonGroup(prefs);
    const QString texts[3] = {QStringLiteral("Mode normal (registre)"), QStringLiteral("Mode portable (clé USB)"),
                              QStringLiteral("Ne pas enregistrer en quittant")};
    for (int mode = 0; mode < 3; ++mode) {
        rgPrefs[mode] = new QRadioButton(texts[mode], prefs);
        group->addButton(rgPrefs[mode], mode);
        prefsColumn->addWidget(rgPrefs[mode]);
    }
    connect(group, &QButtonGroup::idClicked, this, [this](int mode) {
        // SetMode is called only when the mode actually changes, and never when there are no
        // preferences.
        if (gp_ && gp_->Mode() != TSavePreferences(mode))
            gp_->SetMode(TSavePreferences(mode));
    });
    // Without preferences, no button starts checked.
    if (gp_)
        ShowMode(gp_->Mode());
    // Spans both columns of the third row.
    grid->addWidget(prefs, 2, 0, 1, 2);
}

void TOptionsFrame::ShowMode(int mode)
{
    // A mode outside 0 to 2 leaves the buttons as they are.
    if (mode < 0 || mode > 2)
        return;
    // Blocks the button's own signals, such as toggled, while it is checked from code.
    const QSignalBlocker blocker(rgPrefs[mode]);
    rgPrefs[mode]->setChecked(true);
}
