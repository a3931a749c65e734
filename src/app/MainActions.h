#pragma once
// The main window's own action list: the 71 settings and commands of the
// image-capture application, in list order (which is also the order in which
// they are loaded and applied).
#include "actions/BVActionList.h"
#include "actions/BVActions.h"

#include <QString>

class TMainActionList : public TBVActionList {
    Q_OBJECT
public:
    // The actions' owner is the window that holds the list.
    explicit TMainActionList(QObject* owner = nullptr);

    // The user's pictures folder (documents folder, then home folder, when
    // the platform gives none), without a trailing separator.
    static QString DefaultPicturesFolder();
    // The program's own folder with a trailing separator.
    static QString DefaultPrivateFolder();
    // Default of the second custom overlay line.
    static const QString DefaultPerso2;
    // Default of the second overlay pattern: a blank, then %F in double quotes.
    static const QString DefaultPattern2;

    TCheckAction* caDecalageAvance;
    TDoubleAction* daDecalageHoraire;
    TIntegerAction* iaLeftFrame;
    TBooleanAction* baConfirmerImage;
    TCheckAction* caIntervalloShow;
    TBooleanAction* baImageDeinterlacer;
    TBooleanAction* baSauverQuandClic;
    TIntegerAction* iaDigits;
    TIntegerAction* iaImageExtension;
    TIntegerAction* iaJpegCompressionQuality;
    TIntegerAction* iaImageAjouter;
    TIntegerAction* iaPanneauActif;
    TIntegerAction* iaIntervalloDelai;
    TIntegerAction* iaIntervalloUnit;
    TIntegerAction* iaForcerAspectRatio;
    TWidestringAction* waDossierSave;
    TIntegerAction* iaNomFichierImage;
    TBooleanAction* baLimiterLongueur;
    TIntegerAction* iaRacineLength;
    TWidestringAction* waDefaultRacine;
    TNopeAction* naShowSaveImages;
    TNopeAction* naShowImagette;
    TNopeAction* naShowIncrust;
    TNopeAction* naGrab;
    TIntegerAction* iaNextNum;
    TNopeAction* naJpegExtension;
    TNopeAction* naBmpExtension;
    TNopeAction* naAjouterTimeStamp;
    TNopeAction* naAjouterNumero;
    TNopeAction* naCopy;
    TNopeAction* naInsertTimestamp;
    TNopeAction* naInsertTimecode;
    TNopeAction* naInsertPerso;
    TNopeAction* naInsertNumero;
    TNopeAction* naInsertDatecode;
    TNopeAction* naInsertSysdateTime;
    TBooleanAction* baRAZWhenOpenFile;
    TWidestringAction* waInsertPerso1;
    TWidestringAction* waInsertPerso2;
    TWidestringAction* waFormatDatecode1;
    TWidestringAction* waFormatDatecode2;
    TCheckAction* caSliders;
    TNopeAction* naSoustitres;
    TWidestringAction* waIncrustPattern1;
    TWidestringAction* waIncrustPattern2;
    TNopeAction* naShowDVIncrust;
    TBooleanAction* baInsertAutoSize;
    TNopeAction* naForcerNormal;
    TNopeAction* naForcer4x3;
    TNopeAction* naForcer16x9;
    TNopeAction* naForcerNative;
    TCheckAction* caVideoLeft;
    TNopeAction* naAbort;
    TWidestringAction* waPrivateFolder;
    TWidestringAction* waInsertFontName;
    TBooleanAction* baUsePrivateFilters;
    TColorAction* laInsertFontColor;
    TIntegerAction* iaInsertFontSize;
    TNopeAction* naIntervalloStart;
    TNopeAction* naIntervalloBreak;
    TNopeAction* naExecuteScript;
    TCheckAction* caConserverScript;
    TWidestringAction* waDossierScripts;
    TCheckAction* caIncrustBold;
    TCheckAction* caIncrustItalic;
    TCheckAction* caIncrustUnderline;
    TCheckAction* caIncrustStrikeOut;
    TIntegerAction* iaInsertMode;
    TIntegerAction* iaMaxSynchro;
    TWidestringAction* waImageParentFolder;
    TCheckAction* caSrtSubTitle;

private:
    // Creates an action of kind A owned by the list's window, names it (the
    // name is also its InternalId), gives it its category, ScriptName, switch
    // and storage flags, and appends it to the list.
    template <typename A>
    A* Add(const char* name, const char* category, const char* scriptName, const char* switchText,
           bool persisted, bool applyWhenLoad);
};
