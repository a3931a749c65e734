#pragma once
// The name under which the next grabbed image is saved: root, number or
// timestamp, extension and folder; the folder default and its check; the
// question asked before an existing file is overwritten; showing an image in
// the desktop's file manager.
#include "base/MediaTime.h"
#include "shell/FichierMan.h"

#include <QColor>
#include <QDialog>
#include <QStandardPaths>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class TBooleanAction;
class TWidestringAction;

// The settings and state the name is formed from.
struct TImageNameInput {
    QString VideoFileName;      // full path of the open video, empty when none
    int NomFichierImage = 0;    // 0 = the fixed root, other = the video's name
    QString DefaultRacine = QStringLiteral("Framelift");
    bool LimiterLongueur = false;
    int RacineLength = 8;
    int ImageAjouter = 0;       // 0 = timestamp, 1 = number, other = keep the name
    QString PositionText;       // position text of the frame on screen ("H:MM:SS:FF")
    int Digits = 3;
    int NextNum = 1;
    int ImageExtension = 0;     // 0 = ".bmp", other = ".jpg"
    QString DossierSave;        // folder of the images
    QString PreviousName;       // the name kept when ImageAjouter is neither 0 nor 1
};

struct TImageName {
    QString Root;
    QString FullName;
};

// The decimal text of `number`, zeros prepended up to `digits` characters (a
// minus sign counts as a character and the zeros go before it); a longer text
// stays whole.
QString formatNumber(int number, int digits);

// The file-name part of `videoFileName` without its extension (from the last
// "." on); cut to `length` characters (none when length <= 0) when `limit`.
QString VideoNameRoot(const QString& videoFileName, bool limit, int length);

// The root of the input: the video's name or the fixed root, made safe for a
// file name (see SafeRoot).
QString ImageRoot(const TImageNameInput& in);

// A root that the file system takes as part of one file name: every "/" and
// NUL becomes "_" (so the image stays in its folder).
QString SafeRoot(const QString& root);

// The position text used in a name: FormatFrameTime with ":" turned into ".".
QString TimestampSuffix(TMediaTime frameDuration, TMediaTime position);
QString TimestampSuffix(const QString& positionText);

// ".jpg" when `imageExtension` != 0, ".bmp" otherwise.
QString ImageExtensionText(int imageExtension);

// Folder + "/" (when missing) + root + "_" + suffix + extension. When the file
// name would exceed the file system's 255 bytes, the root is shortened.
TImageName NextImageName(const TImageNameInput& in);

// The label's colour: green when a file of that name exists, maroon otherwise.
QColor ImageNameColor(const QString& fullName);

// The default image folder: the first non-empty of pictures, documents (as
// given by `locate`), then the home folder.
using TLocate = std::function<QString(QStandardPaths::StandardLocation)>;
QString DefaultImageFolder(const TLocate& locate = {});

// Why images cannot be saved in `folder`; empty when they can.
QString FolderProblem(const QString& folder);

// The question asked before an existing image is overwritten. Closing the
// dialog answers "Non".
class TOverwriteDialog : public QDialog {
    Q_OBJECT
public:
    enum TAnswer { aOui, aNon, aAnnuler, aOuiATous };

    // "Oui à Tous" clears `confirmer` (through its action) when given.
    TOverwriteDialog(const QString& fileName, TBooleanAction* confirmer, QWidget* parent = nullptr);

    static QString QuestionText(const QString& fileName);

    QPushButton* Button(TAnswer answer) const;
    QString Text() const;
    TAnswer Answer() const { return answer_; }
    // True for "Oui" and "Oui à Tous".
    bool MayWrite() const { return answer_ == aOui || answer_ == aOuiATous; }

signals:
    void AbortRequested();

private:
    void Choose(TAnswer answer);

    TBooleanAction* confirmer_;
    TAnswer answer_ = aNon;
    QLabel* text_ = nullptr;
    QPushButton* buttons_[4] = {};
};

// The check before an image is written: true when `fullName` may be written.
// Asks with TOverwriteDialog (modal) only when a file of that name exists and
// `confirmer` is true; "Annuler" calls `abort`.
bool ConfirmOverwrite(const QString& fullName, TBooleanAction* confirmer,
                      const std::function<void()>& abort, QWidget* parent = nullptr);

// Makes applying `action` (ImageParentFolder) show the file it is set to.
// Makes applying `action` (ImageParentFolder) show the file it is set to in
// the desktop's file manager (the file manager's own routine).
void BindImageParentFolder(TWidestringAction* action, TShowFileCalls calls = DesktopShowFileCalls());
