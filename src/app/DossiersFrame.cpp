/*
 * Builds the image settings panel and binds each control to its action through the shared binders
 * and two local ones. BindChoice handles a pair of radio buttons over an integer action, and a
 * slider with its label handles the JPEG quality. Each control shows the action's value when it is
 * created and follows later applies through chained after-apply handlers. Signals are blocked
 * during those updates, so the echo does not set the action again. The folder editor differs: it
 * shows the action's folder, but sets the action only from its dialog, adding a trailing slash.
 */
#include "app/DossiersFrame.h"

#include "app/ActionBindings.h"
#include "app/MainActions.h"
#include "widgets/WideDirectoryEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <algorithm>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Two radio buttons standing for the values 0 and 1 of an integer action.
void BindChoice(QRadioButton* zero, QRadioButton* one, TIntegerAction* action)
{
    // Each pair is a group of its own, whatever box the buttons share.
    auto* group = new QButtonGroup(zero->parent());
    // Without a group of their own, radio buttons sharing a parent would be exclusive across
    // pairs.
    group->addButton(zero);
    group->addButton(one);
    // The blocker keeps setChecked from emitting toggled while the buttons follow the action.
    auto show = [zero, one](int value) {
        const QSignalBlocker b0(zero), b1(one);
        zero->setChecked(value == 0);
        one->setChecked(value == 1);
    };
    show(action->Value());
    ChainAfterApply(action, show);
    // clicked fires only on user clicks, not on setChecked, so following the action never sets it
    // back.
    QObject::connect(zero, &QRadioButton::clicked, action, [action] { action->SetValue(0); });
    QObject::connect(one, &QRadioButton::clicked, action, [action] { action->SetValue(1); });
}

QSpinBox* Spin(QWidget* parent, const char* name, int low, int high)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(low, high);
    return box;
}

}  // namespace

TDossiersFrame::TDossiersFrame(TMainActionList* gpal, QWidget* parent)
    : QFrame(parent), gpal_(gpal)
{
    setObjectName(QStringLiteral("SaveImagesFrame"));
    setFixedWidth(276);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    TMainActionList& a = *gpal_;

    auto* folder = new QGroupBox(QStringLiteral("Dossier des images"), this);
    auto* folderColumn = new QVBoxLayout(folder);
    deDossierSave = new TWideDirectoryEdit(folder);
    deDossierSave->setObjectName(QStringLiteral("deDossierSave"));
    deDossierSave->SetDialogTitle(QStringLiteral("Dossier pour enregistrer les images extraites."));
    deDossierSave->SetCanCreateNew(true);
    deDossierSave->setFixedHeight(24);
    folderColumn->addWidget(deDossierSave);
    deDossierSave->SetFolder(a.waDossierSave->Value());
    // Later values of the folder action update the editor.
    ChainAfterApply(a.waDossierSave, [this](const QString& f) { deDossierSave->SetFolder(f); });
    deDossierSave->OnAfterDialog = [this](QObject*, const QString& chosen) {
        QString f = chosen;
        // A folder already ending in '/' is kept as is; otherwise one is appended, so "images" is
        // stored as "images/".
        if (!f.endsWith(QLatin1Char('/')))
            f += QLatin1Char('/');
        gpal_->waDossierSave->SetValue(f);
    };
    column->addWidget(folder);

    auto* root = new QGroupBox(QStringLiteral("Nom des images"), this);
    auto* rootForm = new QFormLayout(root);
    rbRacine = new QRadioButton(QStringLiteral("Racine"), root);
    rbRacine->setObjectName(QStringLiteral("rbRacine"));
    NomRacineEdit = new QLineEdit(root);
    NomRacineEdit->setObjectName(QStringLiteral("NomRacineEdit"));
    NomRacineEdit->setToolTip(a.waDefaultRacine->Hint());
    rootForm->addRow(rbRacine, NomRacineEdit);
    rbNomFichier = new QRadioButton(QStringLiteral("Nom de la vidéo"), root);
    rbNomFichier->setObjectName(QStringLiteral("rbNomFichier"));
    rootForm->addRow(rbNomFichier);
    // Racine stands for 0 and the video's name for 1.
    BindChoice(rbRacine, rbNomFichier, a.iaNomFichierImage);
    BindLineEdit(NomRacineEdit, a.waDefaultRacine);
    cbLimiterLongueur = new QCheckBox(QStringLiteral("Limiter à"), root);
    cbLimiterLongueur->setObjectName(QStringLiteral("cbLimiterLongueur"));
    cbLimiterLongueur->setToolTip(a.baLimiterLongueur->Hint());
    // The root length ranges over 0 to 255.
    seRacineLength = Spin(root, "seRacineLength", 0, 255);
    rootForm->addRow(cbLimiterLongueur, seRacineLength);
    BindButton(cbLimiterLongueur, a.baLimiterLongueur);
    BindSpinBox(seRacineLength, a.iaRacineLength);

    rbTimestamp = new QRadioButton(QStringLiteral("Ajouter le Timestamp"), root);
    rbTimestamp->setObjectName(QStringLiteral("rbTimestamp"));
    rbNumero = new QRadioButton(QStringLiteral("Ajouter un numéro"), root);
    rbNumero->setObjectName(QStringLiteral("rbNumero"));
    rootForm->addRow(rbTimestamp);
    rootForm->addRow(rbNumero);
    BindChoice(rbTimestamp, rbNumero, a.iaImageAjouter);
    // Digits range from 1 to 12, and the next number from -999999999 to 999999999.
    seDigits = Spin(root, "seDigits", 1, 12);
    seDigits->setToolTip(a.iaDigits->Hint());
    seNextNum = Spin(root, "seNextNum", -999999999, 999999999);
    seNextNum->setToolTip(a.iaNextNum->Hint());
    rootForm->addRow(QStringLiteral("Chiffres"), seDigits);
    rootForm->addRow(QStringLiteral("Prochain numéro"), seNextNum);
    BindSpinBox(seDigits, a.iaDigits);
    BindSpinBox(seNextNum, a.iaNextNum);
    column->addWidget(root);

    auto* format = new QGroupBox(QStringLiteral("Format"), this);
    auto* formatForm = new QFormLayout(format);
    rbBmp = new QRadioButton(QStringLiteral("Bmp"), format);
    rbBmp->setObjectName(QStringLiteral("rbBmp"));
    rbJpeg = new QRadioButton(QStringLiteral("Jpeg"), format);
    rbJpeg->setObjectName(QStringLiteral("rbJpeg"));
    auto* formats = new QHBoxLayout;
    formats->addWidget(rbBmp);
    formats->addWidget(rbJpeg);
    formatForm->addRow(formats);
    BindChoice(rbBmp, rbJpeg, a.iaImageExtension);
    tbQualite = new QSlider(Qt::Horizontal, format);
    tbQualite->setObjectName(QStringLiteral("tbQualite"));
    // setValue clamps to this range, so the slider can never show a value outside 1 to 100.
    tbQualite->setRange(kMinQuality, kMaxQuality);
    tbQualite->setToolTip(a.iaJpegCompressionQuality->Hint() +
                          QStringLiteral(" (1 à 100; une valeur hors de ces bornes est ramenée à la plus proche)"));
    labQualite = new QLabel(format);
    labQualite->setObjectName(QStringLiteral("labQualite"));
    labQualite->setMinimumWidth(28);
    auto* quality = new QHBoxLayout;
    quality->addWidget(tbQualite, 1);
    quality->addWidget(labQualite);
    formatForm->addRow(QStringLiteral("Qualité Jpeg"), quality);
    auto showQuality = [this](int value) {
        // An action value outside the bounds shows clamped: 150 shows as 100 while the action
        // keeps 150, because the blocked slider emits nothing.
        const int clamped = std::clamp(value, kMinQuality, kMaxQuality);
        const QSignalBlocker blocker(tbQualite);
        tbQualite->setValue(clamped);
        labQualite->setText(QString::number(clamped));
    };
    showQuality(a.iaJpegCompressionQuality->Value());
    ChainAfterApply(a.iaJpegCompressionQuality, showQuality);
    // The slider emits valueChanged only when its value changes. The resulting apply runs
    // showQuality, whose blocker ends the loop.
    connect(tbQualite, &QSlider::valueChanged, this, [this](int value) {
        labQualite->setText(QString::number(value));
        gpal_->iaJpegCompressionQuality->SetValue(value);
    });
    cbDeinterlace = new QCheckBox(a.baImageDeinterlacer->Caption(), format);
    cbDeinterlace->setObjectName(QStringLiteral("cbDeinterlace"));
    cbDeinterlace->setToolTip(a.baImageDeinterlacer->Hint());
    // The deinterlacer box follows its action both ways, like the length box.
    BindButton(cbDeinterlace, a.baImageDeinterlacer);
    formatForm->addRow(cbDeinterlace);
    column->addWidget(format);
    column->addStretch(1);
}
