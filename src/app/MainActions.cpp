/*
 * Creates the program's main list of settings and commands. Add builds each entry: it names the
 * action, files it under a category with a script name and a switch, and marks whether it is saved
 * with the preferences and applied on load. The constructor then sets captions, hints, shortcuts,
 * defaults and help lines. Other parts of the program reach the entries through the public
 * pointers set here; the overlay panel and the intervallometer, for instance, read and write them.
 */
#include "app/MainActions.h"

#include "app/ImageNaming.h"

#include "platform/ExePath.h"

#include <QDir>
#include <QKeySequence>
#include <QStandardPaths>

// The default text for the second custom line, used as waInsertPerso2's default.
const QString TMainActionList::DefaultPerso2 =
    QStringLiteral("Image extraite avec Framelift de Borvelsoft");
// A space, then %F in double quotes; the token list below gives %F as the video file name.
const QString TMainActionList::DefaultPattern2 = QStringLiteral(" \"%F\"");

namespace {

// Category keys that group the actions; Add stores each one as the action's Category.
const char* const cat_Incruster = "cat_Incruster";
const char* const cat_Borvel = "cat_Borvel";
const char* const cat_Intervallo = "cat_Intervallo";
const char* const cat_ImageName = "cat_ImageName";
const char* const cat_UI = "cat_UI";
const char* const cat_Aspect = "cat_Aspect";
const char* const cat_Actions = "cat_Actions";
const char* const cat_Insert = "cat_Insert";
const char* const cat_Scripts = "cat_Scripts";

// Always sets the caption. The hint is replaced only when a non-empty one is given, so Texts(a,
// caption) leaves any existing hint alone.
void Texts(TCustomAbstractAction* a, const QString& caption, const QString& hint = {})
{
    a->SetCaption(caption);
    if (!hint.isEmpty())
        a->SetHint(hint);
}

// Captions for the checked (true) and unchecked (false) states; empty hints leave the current ones
// in place.
void CheckTexts(TCheckAction* a, const QString& trueCaption, const QString& falseCaption,
                const QString& trueHint = {}, const QString& falseHint = {})
{
    a->SetTrueCaption(trueCaption);
    a->SetFalseCaption(falseCaption);
    if (!trueHint.isEmpty())
        a->SetTrueHint(trueHint);
    if (!falseHint.isEmpty())
        a->SetFalseHint(falseHint);
}

// Wraps a combination such as Qt::CTRL | Qt::Key_S in a QKeySequence. Single keys are passed as
// QKeyCombination(Qt::Key_F5).
QKeySequence Key(QKeyCombination combination) { return QKeySequence(combination); }

// Help lines shared by both custom-line patterns.
const QStringList kModelTokens = {
    QStringLiteral("On peut uiliser les codes suivants:"),
    QStringLiteral("%S est le Timestamp"),
    QStringLiteral("%N est le numéro"),
    QStringLiteral("%T est le timecode (vidéo DV)"),
    QStringLiteral("%D est le datecode (vidéo DV)"),
    QStringLiteral("%R est la date et heure réelle"),
    QStringLiteral("%F est le nom du fichier vidéo"),
    QStringLiteral("%E est l'extension du fichier vidéo"),
    QStringLiteral("%P est le chemin du fichier vidéo"),
};

// Help lines shared by both datecode formats.
const QStringList kDateFormatComments = {
    QStringLiteral("Le format du datecode utilise des caractères d,m,y t ou h,m,s et des "
                   "combinaisons préprogrammées."),
    QStringLiteral("Essayez notamment d, dd, ddd, dddd, ddddd, dddddd "),
    QStringLiteral("ainsi que tt."),
};

// Shared by the four aspect commands.
const QString kAspectComment = QStringLiteral("Les images extraites seront au même format.");
// Help line for values the user does not edit directly: PanneauActif, IncrustPattern1 and
// IncrustPattern2.
const QString kInternalUse = QStringLiteral("Utilisé en interne");

}  // namespace

// Both folder helpers are static, so the OnDefault callback below can call them without an
// instance.
QString TMainActionList::DefaultPicturesFolder()
{ return DefaultImageFolder(); }

QString TMainActionList::DefaultPrivateFolder() { return ExeFolderPath(); }

// Each action is created with this list as its QObject parent and registered through AddAction. It
// gets the same string as object name and InternalId. persisted goes to IncludePrefs and
// applyWhenLoad to ApplyWhenLoad; every TNopeAction below passes false for the latter.
template <typename A>
A* TMainActionList::Add(const char* name, const char* category, const char* scriptName,
                        const char* switchText, bool persisted, bool applyWhenLoad)
{
    auto* a = new A(this);
    a->SetName(QLatin1String(name));
    a->InternalId = QLatin1String(name);
    a->Category = QLatin1String(category);
    a->ScriptName = QLatin1String(scriptName);
    a->Switch = QLatin1String(switchText);
    a->IncludePrefs = persisted;
    a->ApplyWhenLoad = applyWhenLoad;
    AddAction(a);
    return a;
}

// Actions are added in a fixed order, and AddAction receives them in that order.
TMainActionList::TMainActionList(QObject* owner)
    : TBVActionList(owner)
{
    // The object name matches the gpal_ pointers through which the panels use this list.
    setObjectName(QStringLiteral("gpal"));

    // Both captions read "Avancé", so only the hints tell the two states apart.
    caDecalageAvance = Add<TCheckAction>("caDecalageAvance", cat_Incruster, "DecalageAvance", "da", true, true);
    CheckTexts(caDecalageAvance, QStringLiteral("Avancé"), QStringLiteral("Avancé"),
               QStringLiteral("Désactiver la possibilité de fixer un décalage horaire qui ne soit pas "
                              "un nombre entier d'heures."),
               QStringLiteral("Activer la possibilité de fixer un décalage horaire qui n'est pas un "
                              "nombre entier d'heures"));
    caDecalageAvance->DefaultValue = false;
    caDecalageAvance->Comments = {
        QStringLiteral("Le décalage horaire ne fonctionne que pour les fichiers vidéos DV.")};

    // The value is a fraction of a day: 2:15 gives 2/24 + 15/1440 = 0.083333 + 0.010417 = 0.09375.
    daDecalageHoraire = Add<TDoubleAction>("daDecalageHoraire", cat_Incruster, "DecalageHoraire", "dh", true, true);
    Texts(daDecalageHoraire, QStringLiteral("DecalageHoraire"), QStringLiteral("Fixer le décalage horaire."));
    daDecalageHoraire->DefaultValue = 0.0;
    daDecalageHoraire->Comments = {
        QStringLiteral("Le paramètre est un nombre décimal où 1 représente un jour, 1/24 représente "
                       "une heure, 1/1440 représente une minute et 1/86400 représente une seconde."),
        QStringLiteral("Par exemple pour un décalage de 2:15 mettre x:=2/24+15/1440")};

    // Saved, but not applied on load.
    iaLeftFrame = Add<TIntegerAction>("iaLeftFrame", cat_Borvel, "LeftFrame", "lf", true, false);
    Texts(iaLeftFrame, QStringLiteral("LeftFrame"));
    iaLeftFrame->DefaultValue = 0;
    iaLeftFrame->Comments = {QStringLiteral("Utilisé en interne.")};

    // Defaults to true, so saving over an existing image asks first.
    baConfirmerImage = Add<TBooleanAction>("baConfirmerImage", cat_Borvel, "ConfirmerImage", "ci", true, true);
    Texts(baConfirmerImage, QStringLiteral("ConfirmerImage"),
          QStringLiteral("Demander une confirmation avant d'écraser une image existante lorsqu'on "
                         "enregistre une nouvelle image."));
    baConfirmerImage->DefaultValue = true;

    // Neither saved nor applied on load, so the panel's shown state is not kept in the
    // preferences; Alt+J toggles it.
    caIntervalloShow = Add<TCheckAction>("caIntervalloShow", cat_Intervallo, "IntervalloShow", "si", false, false);
    CheckTexts(caIntervalloShow, QStringLiteral("Masquer l'intervallomètre"),
               QStringLiteral("Afficher l'intervallomètre"));
    caIntervalloShow->SetShortCut(Key(Qt::ALT | Qt::Key_J));
    caIntervalloShow->DefaultValue = false;

    baImageDeinterlacer = Add<TBooleanAction>("baImageDeinterlacer", cat_Borvel, "ImageDeinterlacer", "di", true, true);
    Texts(baImageDeinterlacer, QStringLiteral("Désentrelacer"),
          QStringLiteral("Désentrelacer les images extraites."));
    baImageDeinterlacer->DefaultValue = false;
    baImageDeinterlacer->Comments = {
        QStringLiteral("En général c'est le Décodeur Video qui désentrenlace les videos et donc aussi "
                       "les images extraites. Il est  inutile, sauf cas particuliers, d'activer cette "
                       "fonction.")};

    baSauverQuandClic = Add<TBooleanAction>("baSauverQuandClic", cat_Borvel, "SauverQuandClic", "sq", true, true);
    Texts(baSauverQuandClic, QStringLiteral("SauverQuandClic"),
          QStringLiteral("Enregistrer les images quand on les saisit"));
    baSauverQuandClic->DefaultValue = true;
    baSauverQuandClic->Comments = {
        QStringLiteral("Si on n'enregistre pas les images, elles sont seulement copiées dans le "
                       "presse-papiers. On peut ensuite les enregistrer en cliquant sur leur nom sous "
                       "l'imagette.")};

    iaDigits = Add<TIntegerAction>("iaDigits", cat_ImageName, "Digits", "dig", true, true);
    Texts(iaDigits, QStringLiteral("Digits"), QStringLiteral("Nombre de digits pour numéroter les images."));
    iaDigits->DefaultValue = 3;
    iaDigits->Comments = {QStringLiteral(
        "Par exemple si dig=3, alors les images sont numérotées par 000, 001, 002 ... ")};

    iaImageExtension = Add<TIntegerAction>("iaImageExtension", cat_ImageName, "ImageExtension", "iex", true, true);
    Texts(iaImageExtension, QStringLiteral("ImageExtension"));
    iaImageExtension->DefaultValue = 0;
    iaImageExtension->Comments = {
        QStringLiteral("Utilisé en interne. L'utilisateur dispose de BmpExtension ou JpegExtension "
                       "pour choisir l'extension de l'image, et donc son format.")};

    // Defaults to 50 on a 0–100 scale.
    iaJpegCompressionQuality = Add<TIntegerAction>("iaJpegCompressionQuality", cat_ImageName, "JpegCompressionQuality", "qual", true, true);
    Texts(iaJpegCompressionQuality, QStringLiteral("JpegCompressionQuality"),
          QStringLiteral("Qualité des images Jpeg extraites"));
    iaJpegCompressionQuality->DefaultValue = 50;
    iaJpegCompressionQuality->Comments = {
        QStringLiteral("0     = la pire qualité, mais le maximum de compression"),
        QStringLiteral("100  = la meilleure qualité mais la plus faible compression"),
        QStringLiteral("Une valeur inférieure à 1 est traitée comme 1, une valeur supérieure à 100 comme 100.")};

    iaImageAjouter = Add<TIntegerAction>("iaImageAjouter", cat_ImageName, "ImageAjouter", "addi", true, true);
    Texts(iaImageAjouter, QStringLiteral("ImageAjouter"));
    iaImageAjouter->DefaultValue = 0;
    iaImageAjouter->Comments = {
        QStringLiteral("Utilisé en interne. L'utilisateur dispose de AjouterNumero ou "
                       "AjouterTimestamp pour former le nom des images.")};

    iaPanneauActif = Add<TIntegerAction>("iaPanneauActif", cat_UI, "PanneauActif", "ap", true, true);
    Texts(iaPanneauActif, QStringLiteral("PanneauActif"));
    iaPanneauActif->DefaultValue = 0;
    iaPanneauActif->Comments = {kInternalUse};

    // The delay times the unit gives the intervallometer's step. The default of 0 gives no step,
    // so a series is refused until a delay is set.
    iaIntervalloDelai = Add<TIntegerAction>("iaIntervalloDelai", cat_Intervallo, "IntervalloDelai", "idelai", true, true);
    Texts(iaIntervalloDelai, QStringLiteral("IntervalloDelai"),
          QStringLiteral("Délai entre deux images extraites par l'intervallomètre\r\n(en unités)"));
    iaIntervalloDelai->DefaultValue = 0;
    iaIntervalloDelai->Comments = {
        QStringLiteral("Les unités sont soit des frames, soit de ssecondes, soit des minutes."),
        QStringLiteral("Elles sont fixées par la commande IntervalloUnit.")};

    // The intervallometer reads 0 as frames, 1 as seconds and 2 as minutes; any other value gives
    // no step.
    iaIntervalloUnit = Add<TIntegerAction>("iaIntervalloUnit", cat_Intervallo, "IntervalloUnit", "iunit", true, true);
    Texts(iaIntervalloUnit, QStringLiteral("IntervalloUnit"),
          QStringLiteral("Unité pour préciser le délai entre deux images extraites par "
                         "l'intervallomètre."));
    iaIntervalloUnit->DefaultValue = 0;

    iaForcerAspectRatio = Add<TIntegerAction>("iaForcerAspectRatio", cat_Aspect, "ForcerAspectRatio", "far", true, true);
    Texts(iaForcerAspectRatio, QStringLiteral("ForcerAspectRatio"));
    iaForcerAspectRatio->DefaultValue = 0;
    iaForcerAspectRatio->Comments = {
        QStringLiteral("Forcer l'aspect ratio. Cette commande est utilisée en interne. L'utilisateur "
                       "dispose des commandes ForcerNormal, ForcerNative, Forcer4x3 ou Forcer16x9 "
                       "pour modifier l'aspect ratio de la vidéo et des images qui en sont "
                       "extraites.")};

    // The default is computed once here from DefaultPicturesFolder.
    waDossierSave = Add<TWidestringAction>("waDossierSave", cat_Borvel, "DossierSave", "savfold", true, true);
    Texts(waDossierSave, QStringLiteral("DossierSave"),
          QStringLiteral("Dossier pour enregistrer les images extraites."));
    waDossierSave->DefaultValue = DefaultPicturesFolder();
    // The folder is looked up again each time the preferences are loaded.
    waDossierSave->OnDefault = [](QString& folder) {
        folder = DefaultPicturesFolder();
        return true;
    };

    // 0 or 1, as its help lines list; the default is 0.
    iaNomFichierImage = Add<TIntegerAction>("iaNomFichierImage", cat_ImageName, "NomFichierImage", "fname", true, true);
    Texts(iaNomFichierImage, QStringLiteral("NomFichierImage"),
          QStringLiteral("Utiliser la racine ou le nom du fichier"));
    iaNomFichierImage->DefaultValue = 0;
    iaNomFichierImage->Comments = {QStringLiteral("0 = Utiliser la racine"),
                                   QStringLiteral("1 = Utiliser le nom du fichier")};

    // Off by default, so RacineLength (8) only matters once this is switched on.
    baLimiterLongueur = Add<TBooleanAction>("baLimiterLongueur", cat_ImageName, "LimiterLongueur", "limit", true, true);
    Texts(baLimiterLongueur, QStringLiteral("LimiterLongueur"),
          QStringLiteral("Limiter le nombre de caractères pris dans le nom du fichier vidéo pour "
                         "former le nom des images extraites."));
    baLimiterLongueur->DefaultValue = false;

    iaRacineLength = Add<TIntegerAction>("iaRacineLength", cat_ImageName, "RacineLength", "rootlen", true, true);
    Texts(iaRacineLength, QStringLiteral("RacineLength"),
          QStringLiteral("Nombre de caractères pris sur le nom de la vidéo pour former le nom de "
                         "l'image."));
    iaRacineLength->DefaultValue = 8;
    iaRacineLength->Comments = {QStringLiteral("A utiliser en liaison avec LimiterLongueur")};

    // The default root is a fixed string.
    waDefaultRacine = Add<TWidestringAction>("waDefaultRacine", cat_ImageName, "DefaultRacine", "root", true, true);
    Texts(waDefaultRacine, QStringLiteral("DefaultRacine"),
          QStringLiteral("Indique une racine utilisée pour former le nom des images extraites."));
    waDefaultRacine->DefaultValue = QStringLiteral("Framelift");

    // The page commands share cat_UI and the keys F2, F3, F4 and F6; F5 belongs to Grab.
    naShowSaveImages = Add<TNopeAction>("naShowSaveImages", cat_UI, "ShowSaveImages", "shSav", true, false);
    Texts(naShowSaveImages, QStringLiteral("Réglages de l'image"),
          QStringLiteral("Afficher la page pour modifier l'enregistrement des images"));
    naShowSaveImages->SetShortCut(Key(QKeyCombination(Qt::Key_F3)));

    naShowImagette = Add<TNopeAction>("naShowImagette", cat_UI, "ShowImagette", "shExtr", true, false);
    Texts(naShowImagette, QStringLiteral("Imagette"), QStringLiteral("Afficher  l'imagette capturée"));
    naShowImagette->SetShortCut(Key(QKeyCombination(Qt::Key_F2)));

    naShowIncrust = Add<TNopeAction>("naShowIncrust", cat_UI, "ShowIncrust", "ShIn", true, false);
    Texts(naShowIncrust, QStringLiteral("Réglages de l'incrustation"),
          QStringLiteral("Afficher la page pour modifier l'incrustation"));
    naShowIncrust->SetShortCut(Key(QKeyCombination(Qt::Key_F6)));

    // F5 grabs; Alt+F5 below is a different command, ForcerNormal.
    naGrab = Add<TNopeAction>("naGrab", cat_Actions, "Grab", "g", true, false);
    Texts(naGrab, QStringLiteral("Grab"), QStringLiteral("Saisir une image et l'enregistrer"));
    naGrab->SetShortCut(Key(QKeyCombination(Qt::Key_F5)));

    // Numbering starts at 1 by default.
    iaNextNum = Add<TIntegerAction>("iaNextNum", cat_ImageName, "NextNum", "n", true, true);
    Texts(iaNextNum, QStringLiteral("NextNum"),
          QStringLiteral("Définir le numéro de la prochaine image extraite"));
    iaNextNum->DefaultValue = 1;

    // This and BmpExtension choose the image format; neither has a shortcut.
    naJpegExtension = Add<TNopeAction>("naJpegExtension", cat_ImageName, "JpegExtension", "ej", true, false);
    Texts(naJpegExtension, QStringLiteral("Extension Jpeg"),
          QStringLiteral("Enregistrer les images extraites au format Jpeg"));

    naBmpExtension = Add<TNopeAction>("naBmpExtension", cat_ImageName, "BmpExtension", "eb", true, false);
    Texts(naBmpExtension, QStringLiteral("Extension Bmp"),
          QStringLiteral("Extraire les images au format bmp"));

    // This and AjouterNumero choose the name's suffix, timestamp or number; neither has a
    // shortcut.
    naAjouterTimeStamp = Add<TNopeAction>("naAjouterTimeStamp", cat_ImageName, "AjouterTimeStamp", "as", true, false);
    Texts(naAjouterTimeStamp, QStringLiteral("Ajouter TimeStamp"),
          QStringLiteral("Ajouter un Timestamp au nom de l'image"));

    naAjouterNumero = Add<TNopeAction>("naAjouterNumero", cat_ImageName, "AjouterNumero", "an", true, false);
    Texts(naAjouterNumero, QStringLiteral("Ajouter Numero"),
          QStringLiteral("Ajouter un Numéro au nom de l'image"));

    // Ctrl+C.
    naCopy = Add<TNopeAction>("naCopy", cat_Actions, "Copy", "c", true, false);
    Texts(naCopy, QStringLiteral("Copy"), QStringLiteral("Copier une image dans le presse-papiers"));
    naCopy->SetShortCut(Key(Qt::CTRL | Qt::Key_C));

    // The six insert commands use Ctrl with S, T, P, N, D and R. Five of these match the tokens
    // %S, %T, %N, %D and %R, with P for Perso. Ctrl+S inserts the timestamp here; it does not
    // save.
    naInsertTimestamp = Add<TNopeAction>("naInsertTimestamp", cat_Insert, "InsertTimestamp", "is", true, false);
    Texts(naInsertTimestamp, QStringLiteral("Timestamp"), QStringLiteral("Insérer le Timestamp dans la vidéo"));
    naInsertTimestamp->SetShortCut(Key(Qt::CTRL | Qt::Key_S));

    naInsertTimecode = Add<TNopeAction>("naInsertTimecode", cat_Insert, "InsertTimecode", "it", true, false);
    Texts(naInsertTimecode, QStringLiteral("Timecode"), QStringLiteral("Insérerer le Timecode dans la vidéo"));
    naInsertTimecode->SetShortCut(Key(Qt::CTRL | Qt::Key_T));
    naInsertTimecode->Comments = {QStringLiteral("Valable seulement pour les fichiers DV")};

    naInsertPerso = Add<TNopeAction>("naInsertPerso", cat_Insert, "InsertPerso", "ip", true, false);
    Texts(naInsertPerso, QStringLiteral("Personnalisé"),
          QStringLiteral("Insérer deux lignes de texte personnalisées"));
    naInsertPerso->SetShortCut(Key(Qt::CTRL | Qt::Key_P));

    naInsertNumero = Add<TNopeAction>("naInsertNumero", cat_Insert, "InsertNumero", "in", true, false);
    Texts(naInsertNumero, QStringLiteral("Numéro"), QStringLiteral("Insérer le numéro de la prochaine image"));
    naInsertNumero->SetShortCut(Key(Qt::CTRL | Qt::Key_N));

    naInsertDatecode = Add<TNopeAction>("naInsertDatecode", cat_Insert, "InsertDatecode", "id", true, false);
    Texts(naInsertDatecode, QStringLiteral("Datecode"), QStringLiteral("Insérer le datecode dans la vidéo."));
    naInsertDatecode->SetShortCut(Key(Qt::CTRL | Qt::Key_D));

    naInsertSysdateTime = Add<TNopeAction>("naInsertSysdateTime", cat_Insert, "InsertSysdateTime", "ir", true, false);
    Texts(naInsertSysdateTime, QStringLiteral("Date réelle"),
          QStringLiteral("Insérer la date et heure réelle dans la vidéo"));
    naInsertSysdateTime->SetShortCut(Key(Qt::CTRL | Qt::Key_R));

    // Defaults to true.
    baRAZWhenOpenFile = Add<TBooleanAction>("baRAZWhenOpenFile", cat_Borvel, "RAZWhenOpenFile", "raz", true, true);
    Texts(baRAZWhenOpenFile, QStringLiteral("RAZWhenOpenFile"),
          QStringLiteral("Numéroter les images à partir de 0 chaque fois qu'une nouvelle vidéo est "
                         "chargée."));
    baRAZWhenOpenFile->DefaultValue = true;

    // The default is the same fixed string as DefaultRacine's.
    waInsertPerso1 = Add<TWidestringAction>("waInsertPerso1", cat_Incruster, "InsertPerso1", "p1", true, true);
    Texts(waInsertPerso1, QStringLiteral("InsertPerso1"),
          QStringLiteral("Modèle pour l'insertion de la première ligne"));
    waInsertPerso1->DefaultValue = QStringLiteral("Framelift");
    waInsertPerso1->Comments = kModelTokens;

    waInsertPerso2 = Add<TWidestringAction>("waInsertPerso2", cat_Incruster, "InsertPerso2", "p2", true, true);
    Texts(waInsertPerso2, QStringLiteral("InsertPerso2"),
          QStringLiteral("Modèle pour l'insertion de la deuxième ligne"));
    waInsertPerso2->DefaultValue = DefaultPerso2;
    waInsertPerso2->Comments = kModelTokens;

    waFormatDatecode1 = Add<TWidestringAction>("waFormatDatecode1", cat_Incruster, "FormatDatecode1", "fd1", true, true);
    Texts(waFormatDatecode1, QStringLiteral("FormatDatecode1"),
          QStringLiteral("Format du Datecode sur la 1ère ligne d'insertion"));
    waFormatDatecode1->DefaultValue = QStringLiteral("ddddd");
    waFormatDatecode1->Comments = kDateFormatComments;

    waFormatDatecode2 = Add<TWidestringAction>("waFormatDatecode2", cat_Incruster, "FormatDatecode2", "fd2", true, true);
    Texts(waFormatDatecode2, QStringLiteral("FormatDatecode2"),
          QStringLiteral("Format du Datecode sur la 2ème ligne d'insertion"));
    waFormatDatecode2->DefaultValue = QStringLiteral("tt");
    waFormatDatecode2->Comments = kDateFormatComments;

    // Ctrl+L; saved and applied on load, and hidden by default.
    caSliders = Add<TCheckAction>("caSliders", cat_Incruster, "Sliders", "isl", true, true);
    CheckTexts(caSliders, QStringLiteral("Masquer curseurs"), QStringLiteral("Afficher curseurs"));
    caSliders->SetShortCut(Key(Qt::CTRL | Qt::Key_L));
    caSliders->DefaultValue = false;

    // No shortcut; the overlay panel's subtitle button is bound to it.
    naSoustitres = Add<TNopeAction>("naSoustitres", cat_Borvel, "Soustitres", "sub", true, false);
    Texts(naSoustitres, QStringLiteral("Soustitres"),
          QStringLiteral("Afficher l'incrustation comme un sous-titre"));

    // Internal patterns; the second defaults to DefaultPattern2.
    waIncrustPattern1 = Add<TWidestringAction>("waIncrustPattern1", cat_Incruster, "IncrustPattern1", "ipat1", true, true);
    Texts(waIncrustPattern1, QStringLiteral("IncrustPattern1"));
    waIncrustPattern1->DefaultValue = QStringLiteral("Aucune incrustation n'a été définie.");
    waIncrustPattern1->Comments = {kInternalUse};

    waIncrustPattern2 = Add<TWidestringAction>("waIncrustPattern2", cat_Incruster, "IncrustPattern2", "ipat2", true, true);
    Texts(waIncrustPattern2, QStringLiteral("IncrustPattern2"));
    waIncrustPattern2->DefaultValue = DefaultPattern2;
    waIncrustPattern2->Comments = {kInternalUse};

    naShowDVIncrust = Add<TNopeAction>("naShowDVIncrust", cat_UI, "ShowDVIncrust", "shDV", true, false);
    Texts(naShowDVIncrust, QStringLiteral("Réglages DV"),
          QStringLiteral("Afficher la page pour gérer les vidéos DV"));
    naShowDVIncrust->SetShortCut(Key(QKeyCombination(Qt::Key_F4)));

    // On by default, while InsertFontSize below defaults to 0.
    baInsertAutoSize = Add<TBooleanAction>("baInsertAutoSize", cat_Incruster, "InsertAutoSize", "auto", true, true);
    Texts(baInsertAutoSize, QStringLiteral("InsertAutoSize"),
          QStringLiteral("La taille de la police de l'incrustation est fixée automatiquement en "
                         "fonction de la taille des images de la vidéo."));
    // Ctrl with the key of virtual-key code 0xDC: backslash on a US layout.
    baInsertAutoSize->SetShortCut(Key(Qt::CTRL | Qt::Key_Backslash));
    baInsertAutoSize->DefaultValue = true;

    // Alt+F5 to Alt+F8 pick normal, 4x3, 16x9 and native, in that order.
    naForcerNormal = Add<TNopeAction>("naForcerNormal", cat_Aspect, "ForcerNormal", "arN", true, false);
    Texts(naForcerNormal, QStringLiteral("ForcerNormal"),
          QStringLiteral("Laisser la vidéo au format normal où elle doit être jouée"));
    naForcerNormal->SetShortCut(Key(Qt::ALT | Qt::Key_F5));
    naForcerNormal->Comments = {kAspectComment};

    naForcer4x3 = Add<TNopeAction>("naForcer4x3", cat_Aspect, "Forcer4x3", "ar43", true, false);
    Texts(naForcer4x3, QStringLiteral("Forcer4x3"), QStringLiteral("Forcer la Vidéo au format 4x3"));
    naForcer4x3->SetShortCut(Key(Qt::ALT | Qt::Key_F6));
    naForcer4x3->Comments = {kAspectComment};

    naForcer16x9 = Add<TNopeAction>("naForcer16x9", cat_Aspect, "Forcer16x9", "ar169", true, false);
    Texts(naForcer16x9, QStringLiteral("Forcer16x9"), QStringLiteral("Forcer la vidéo au ratio 16x9"));
    naForcer16x9->SetShortCut(Key(Qt::ALT | Qt::Key_F7));
    naForcer16x9->Comments = {kAspectComment};

    naForcerNative = Add<TNopeAction>("naForcerNative", cat_Aspect, "ForcerNative", "arNat", true, false);
    Texts(naForcerNative, QStringLiteral("ForcerNative"),
          QStringLiteral("Forcer la vidéo de rester au format natif du fichier."));
    naForcerNative->SetShortCut(Key(Qt::ALT | Qt::Key_F8));
    naForcerNative->Comments = {kAspectComment};

    // Alt+W. The captions and hints describe the move that each state offers.
    caVideoLeft = Add<TCheckAction>("caVideoLeft", cat_Borvel, "VideoLeft", "bw", true, true);
    CheckTexts(caVideoLeft, QStringLiteral("Mettre la Vidéo à droite"),
               QStringLiteral("Mettre la Vidéo à Gauche"),
               QStringLiteral("Basculer la Vidéo à Droite et les réglages à Gauche"),
               QStringLiteral("Basculer la Vidéo à Gauche et les réglages à Droite"));
    caVideoLeft->SetShortCut(Key(Qt::ALT | Qt::Key_W));
    caVideoLeft->DefaultValue = false;

    // Escape.
    naAbort = Add<TNopeAction>("naAbort", cat_Borvel, "Abort", "a", true, false);
    Texts(naAbort, QStringLiteral("Interrompre"), QStringLiteral("Interrompre les actions en cours"));
    naAbort->SetShortCut(Key(QKeyCombination(Qt::Key_Escape)));
    naAbort->Comments = {QStringLiteral("Quitte aussi le plein écran.")};

    // The ScriptName keeps the name of the first private pack.
    waPrivateFolder = Add<TWidestringAction>("waPrivateFolder", cat_Borvel, "waLAVFolder", "privf", true, true);
    Texts(waPrivateFolder, QStringLiteral("PrivateFolder"),
          QStringLiteral("Dossier où sont logés les filtres privés"));
    // Defaults to the executable's folder through ExeFolderPath.
    waPrivateFolder->DefaultValue = DefaultPrivateFolder();
    waPrivateFolder->Comments = {
        QStringLiteral("ATTENTION: si vous modifiez cette valeur les filtres privés ne seront sans "
                       "doute plus utilisés par Framelift et son comportement deviendra bancal.")};

    // Empty by default and not applied on load; the overlay panel's font combo writes the chosen
    // family here.
    waInsertFontName = Add<TWidestringAction>("waInsertFontName", cat_Incruster, "InsertFontName", "ifname", true, false);
    Texts(waInsertFontName, QStringLiteral("InsertFontName"), QStringLiteral("Nom de la police d'insertion."));
    waInsertFontName->DefaultValue = QString();

    baUsePrivateFilters = Add<TBooleanAction>("baUsePrivateFilters", cat_Borvel, "UsePrivateFilters", "priv", true, true);
    Texts(baUsePrivateFilters, QStringLiteral("UsePrivateFilters"),
          QStringLiteral("Utiliser les filtres Privés (Recommandé)"));
    baUsePrivateFilters->DefaultValue = true;
    baUsePrivateFilters->Comments = {
        QStringLiteral("Les filtre privés sont fournis avec Framelift mais pas installés sur votre "
                       "système, donc ne polluent en rien vos autres applications utilisant des "
                       "filtres directshow."),
        QStringLiteral("Ces filtres privés sont des versions optimisées des filtres ffdshow et LAV, "
                       "soumis à une licence GNU."),
        QStringLiteral("L'utilisation des ces filtres privés est hautement recommandée,  sinon "
                       "Framelift connaîtrait des perturbations et des blocages.")};

    // The overlay panel's text-colour button writes a packed TColor here; the default is black.
    // Not applied on load.
    laInsertFontColor = Add<TColorAction>("laInsertFontColor", cat_Incruster, "InsertFontColor", "ifCol", true, false);
    Texts(laInsertFontColor, QStringLiteral("InsertFontColor"));
    laInsertFontColor->DefaultValue = BVColors::clBlack;

    // Defaults to 0.
    iaInsertFontSize = Add<TIntegerAction>("iaInsertFontSize", cat_Incruster, "InsertFontSize", "ifSize", true, true);
    Texts(iaInsertFontSize, QStringLiteral("InsertFontSize"), QStringLiteral("Taille de la police d'insertion"));
    iaInsertFontSize->DefaultValue = 0;

    // Neither saved nor applied on load. Ctrl+J starts a series and Ctrl+Shift+J breaks it; the
    // intervallometer sets the InternalApply of both.
    naIntervalloStart = Add<TNopeAction>("naIntervalloStart", cat_Intervallo, "IntervalloStart", "inter", false, false);
    Texts(naIntervalloStart, QStringLiteral("IntervalloStart"), QStringLiteral("Lancer l'intervallomètre"));
    naIntervalloStart->SetShortCut(Key(Qt::CTRL | Qt::Key_J));

    naIntervalloBreak = Add<TNopeAction>("naIntervalloBreak", cat_Intervallo, "IntervalloBreak", "br", false, false);
    Texts(naIntervalloBreak, QStringLiteral("IntervalloBreak"), QStringLiteral("Interrompre l'intervallomètre"));
    naIntervalloBreak->SetShortCut(Key(Qt::CTRL | Qt::SHIFT | Qt::Key_J));

    // Ctrl+F12.
    naExecuteScript = Add<TNopeAction>("naExecuteScript", cat_Borvel, "ExecuteScript", "exec", true, false);
    Texts(naExecuteScript, QStringLiteral("ExecuteScript"), QStringLiteral("Exécuter le script courant"));
    naExecuteScript->SetShortCut(Key(Qt::CTRL | Qt::Key_F12));

    // Shares its key with the application manager's Boolean of the same name.
    caConserverScript = Add<TCheckAction>("caConserverScript", cat_Scripts, "ConserverScript", "", true, true);
    // Like the script folder, it has an empty switch. It also has no Texts call, so no caption is
    // set here.
    caConserverScript->DefaultValue = true;

    waDossierScripts = Add<TWidestringAction>("waDossierScripts", cat_Scripts, "DossierScripts", "", true, true);
    Texts(waDossierScripts, QStringLiteral("DossierScripts"));
    waDossierScripts->DefaultValue = QString();

    // Style flags toggled by the overlay panel's four style buttons; only Bold is applied on load.
    caIncrustBold = Add<TCheckAction>("caIncrustBold", cat_Incruster, "IncrustBold", "", true, true);
    caIncrustBold->DefaultValue = false;
    caIncrustItalic = Add<TCheckAction>("caIncrustItalic", cat_Incruster, "IncrustItalic", "", true, false);
    caIncrustItalic->DefaultValue = false;
    caIncrustUnderline = Add<TCheckAction>("caIncrustUnderline", cat_Incruster, "IncrustUnderline", "", true, false);
    caIncrustUnderline->DefaultValue = false;
    caIncrustStrikeOut = Add<TCheckAction>("caIncrustStrikeOut", cat_Incruster, "IncrustStrikeOut", "", true, false);
    caIncrustStrikeOut->DefaultValue = false;

    // Empty switch; defaults to 0.
    iaInsertMode = Add<TIntegerAction>("iaInsertMode", cat_Insert, "InsertMode", "", true, true);
    Texts(iaInsertMode, QStringLiteral("InsertMode"));
    iaInsertMode->DefaultValue = 0;

    // Defaults to 80.
    iaMaxSynchro = Add<TIntegerAction>("iaMaxSynchro", cat_Incruster, "MaxSynchro", "", true, true);
    Texts(iaMaxSynchro, QStringLiteral("MaxSynchro"));
    iaMaxSynchro->DefaultValue = 80;

    // Neither saved nor applied on load; empty by default.
    waImageParentFolder = Add<TWidestringAction>("waImageParentFolder", cat_Borvel, "ImageParentFolder", "", false, false);
    Texts(waImageParentFolder, QStringLiteral("ImageParentFolder"));
    waImageParentFolder->DefaultValue = QString();

    // Category without the "cat_" prefix.
    caSrtSubTitle = Add<TCheckAction>("caSrtSubTitle", "Borvel", "SrtSubtitle", "", true, true);
    CheckTexts(caSrtSubTitle, QStringLiteral("Sous-titres du fichier Srt"),
               QStringLiteral("Sous-titres du fichier Srt"));
    caSrtSubTitle->DefaultValue = true;
}
