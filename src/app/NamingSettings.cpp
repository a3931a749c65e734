/*
 * Sets each naming action's InternalApply so that a change recomputes the next image name through
 * ::NextImageName and updates the label if one is set. The root, the full name and the formatted
 * number are cached here. The number text changes only when its formatted form differs, and
 * OnNumberChanged fires only then. Advance and VideoOpened both act through the NextNum action
 * rather than writing the number directly.
 */
#include "app/NamingSettings.h"

#include "app/ActionBindings.h"
#include "app/ImageNaming.h"
#include "app/MainActions.h"

#include <QDir>
#include <QLabel>

TNamingSettings::TNamingSettings(TMainActionList* gpal, QObject* parent)
    : QObject(parent), gpal_(gpal)
{
    TMainActionList& a = *gpal_;
    // Every setting the name is made of recomputes it when applied.
    auto rename = [this](const auto&) { updateImageName(); };
    a.waDossierSave->InternalApply = rename;
    a.waDefaultRacine->InternalApply = rename;
    a.iaNomFichierImage->InternalApply = rename;
    a.baLimiterLongueur->InternalApply = rename;
    a.iaRacineLength->InternalApply = rename;
    a.iaImageAjouter->InternalApply = rename;
    a.iaImageExtension->InternalApply = rename;
    // NextNum and Digits both feed the number text, so each handler passes its new value together
    // with the other's current value.
    a.iaNextNum->InternalApply = [this](int number) {
        formatNumber(number, gpal_->iaDigits->Value());
        updateImageName();
    };
    a.iaDigits->InternalApply = [this](int digits) {
        formatNumber(gpal_->iaNextNum->Value(), digits);
        updateImageName();
    };
    // These commands only set the value action; they don't call updateImageName themselves.
    a.naJpegExtension->InternalApply = [this] { gpal_->iaImageExtension->SetValue(1); };
    a.naBmpExtension->InternalApply = [this] { gpal_->iaImageExtension->SetValue(0); };
    a.naAjouterTimeStamp->InternalApply = [this] { gpal_->iaImageAjouter->SetValue(0); };
    a.naAjouterNumero->InternalApply = [this] { gpal_->iaImageAjouter->SetValue(1); };
    BindImageParentFolder(a.waImageParentFolder);
    // Only the number text is prepared here; no name is computed until an apply, VideoOpened or
    // updateImageName runs.
    formatNumber(a.iaNextNum->Value(), a.iaDigits->Value());
}

void TNamingSettings::SetLabel(QLabel* label)
{
    label_ = label;
    ShowName();
}

QString TNamingSettings::Folder() const
{
    const QString chosen = gpal_->waDossierSave->Value();
    return chosen.isEmpty() ? DefaultImageFolder() : chosen;
}

void TNamingSettings::updateImageName()
{
    TImageNameInput in;
    in.VideoFileName = VideoFileName ? VideoFileName() : QString();
    in.NomFichierImage = gpal_->iaNomFichierImage->Value();
    in.DefaultRacine = gpal_->waDefaultRacine->Value();
    in.LimiterLongueur = gpal_->baLimiterLongueur->Value();
    in.RacineLength = gpal_->iaRacineLength->Value();
    in.ImageAjouter = gpal_->iaImageAjouter->Value();
    in.PositionText = PositionText ? PositionText() : QString();
    in.Digits = gpal_->iaDigits->Value();
    in.NextNum = gpal_->iaNextNum->Value();
    in.ImageExtension = gpal_->iaImageExtension->Value();
    in.DossierSave = Folder();
    // The name shown last is passed in along with the settings.
    in.PreviousName = nextImageName_;
    const TImageName name = ::NextImageName(in);
    imageRoot_ = name.Root;
    nextImageName_ = name.FullName;
    ShowName();
}

void TNamingSettings::formatNumber(int number, int digits)
{
    const QString text = ::formatNumber(number, digits);
    // Equal text returns early, so OnNumberChanged fires only on a real change.
    if (text == numberText_)
        return;
    numberText_ = text;
    if (OnNumberChanged)
        OnNumberChanged();
}

void TNamingSettings::ShowName()
{
    // With no label set yet, the name is still kept, and SetLabel shows it later.
    if (!label_)
        return;
    label_->setText(QDir::toNativeSeparators(nextImageName_));
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, ImageNameColor(nextImageName_));
    label_->setPalette(palette);
}

void TNamingSettings::Advance()
{
    gpal_->iaNextNum->SetValue(gpal_->iaNextNum->Value() + 1);
}

void TNamingSettings::VideoOpened()
{
    updateImageName();
    // The name is recomputed before the number is reset, so the reset reaches NextNum through its
    // action as a separate second step.
    if (gpal_->baRAZWhenOpenFile->Value())
        gpal_->iaNextNum->SetValue(1);
}
