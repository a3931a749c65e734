/*
 * Forms the file names of grabbed stills and asks before an existing one is overwritten.
 * NextImageName takes a root from the video's name or a fixed root. It adds a number or the frame
 * position as suffix, plus the extension, and shortens the root to keep the name within 255 UTF-8
 * bytes. The rest checks the save folder, picks a default one and colours the name label. It also
 * ties the image-folder action to ShowFileInFolder.
 */
#include "app/ImageNaming.h"

#include "actions/BVActions.h"
#include "base/TextCut.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <unistd.h>

namespace {

// Longest file name (in bytes) that Linux file systems accept.
constexpr qsizetype kMaxFileNameBytes = 255;

// `text` without its last character (a surrogate pair counts as one).
QString DropLast(const QString& text)
{
    // A trailing low surrogate preceded by a high one is dropped together with it, so the loop in
    // NextImageName never leaves half a character.
    qsizetype n = text.size() - 1;
    if (n > 0 && text.at(n).isLowSurrogate() && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

}  // namespace

QString formatNumber(int number, int digits)
{
    // Example: 7 with 3 digits gives "007"; 1234 with 3 digits stays "1234".
    QString text = QString::number(number);
    if (text.size() < digits)
        text.prepend(QString(digits - text.size(), u'0'));
    return text;
}

QString VideoNameRoot(const QString& videoFileName, bool limit, int length)
{
    // With no "/", lastIndexOf returns -1, so mid starts at 0 and keeps the whole text;
    // "/v/clip.part.mp4" gives "clip.part".
    QString name = videoFileName.mid(videoFileName.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (limit)
        name = HeadOfText(name, length);
    return name;
}

QString SafeRoot(const QString& root)
{
    QString safe = root;
    safe.replace(u'/', u'_');
    safe.replace(QChar(u'\0'), u'_');
    return safe;
}

QString ImageRoot(const TImageNameInput& in)
{
    // The video-name branch keeps only the part after the last "/", so no slash can remain in it.
    if (in.NomFichierImage != 0)
        return VideoNameRoot(in.VideoFileName, in.LimiterLongueur, in.RacineLength);
    return SafeRoot(in.DefaultRacine);
}

QString TimestampSuffix(const QString& positionText)
{
    QString suffix = positionText;
    suffix.replace(u':', u'.');
    return suffix;
}

QString TimestampSuffix(TMediaTime frameDuration, TMediaTime position)
{
    return TimestampSuffix(FormatFrameTime(frameDuration, position));
}

QString ImageExtensionText(int imageExtension)
{
    return imageExtension != 0 ? QStringLiteral(".jpg") : QStringLiteral(".bmp");
}

TImageName NextImageName(const TImageNameInput& in)
{
    TImageName result;
    result.Root = ImageRoot(in);
    QString suffix;
    if (in.ImageAjouter == 1) {
        suffix = formatNumber(in.NextNum, in.Digits);
    } else if (in.ImageAjouter == 0) {
        suffix = TimestampSuffix(in.PositionText);
    } else {
        result.FullName = in.PreviousName;
        return result;
    }
    // A suffix the file system refuses is made safe like the root.
    suffix = SafeRoot(suffix);
    const QString tail = u'_' + suffix + ImageExtensionText(in.ImageExtension);
    QString root = result.Root;
    // The limit counts UTF-8 bytes, not characters. With tail "_001.jpg" (8 bytes), the root is
    // cut until it takes at most 247 bytes, and accented letters count twice.
    while (!root.isEmpty() && (root + tail).toUtf8().size() > kMaxFileNameBytes)
        root = DropLast(root);
    result.Root = root;

    QString folder = in.DossierSave;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    result.FullName = folder + root + tail;
    return result;
}

QColor ImageNameColor(const QString& fullName)
{
    const QFileInfo info(fullName);
    // A directory of that name counts as no file.
    return info.exists() && !info.isDir() ? QColor(0, 128, 0) : QColor(128, 0, 0);
}

QString DefaultImageFolder(const TLocate& locate)
{
    for (auto location : {QStandardPaths::PicturesLocation, QStandardPaths::DocumentsLocation}) {
        const QString folder = locate ? locate(location) : QStandardPaths::writableLocation(location);
        if (!folder.isEmpty())
            return folder;
    }
    return QDir::homePath();
}

QString FolderProblem(const QString& folder)
{
    if (folder.isEmpty())
        return QStringLiteral("Aucun dossier n'est choisi pour enregistrer les images.");
    const QFileInfo info(folder);
    if (!info.exists())
        return QStringLiteral("Le dossier \"%1\" n'existe pas.").arg(folder);
    if (!info.isDir())
        return QStringLiteral("\"%1\" n'est pas un dossier.").arg(folder);
    // Creating a file in a directory needs both write and search permission on it, hence W_OK |
    // X_OK. The checks run from the most basic problem, so the message names the first one met.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("Le dossier \"%1\" n'est pas accessible en écriture.").arg(folder);
    return QString();
}

// ---------------------------------------------------------------------------
// Overwrite question

TOverwriteDialog::TOverwriteDialog(const QString& fileName, TBooleanAction* confirmer, QWidget* parent)
    : QDialog(parent), confirmer_(confirmer)
{
    setWindowTitle(QStringLiteral("Avertissement"));
    setModal(true);

    auto* icon = new QLabel(this);
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);

    text_ = new QLabel(this);
    text_->setTextFormat(Qt::PlainText);
    // QuestionText uses CRLF line breaks, and they are turned into plain newlines for the label.
    text_->setText(QuestionText(fileName).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(text_, 1);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    const QString captions[4] = {QStringLiteral("&Oui"), QStringLiteral("&Non"), QStringLiteral("Annuler"),
                                 QStringLiteral("Oui à &Tous")};
    // Button i is answer i: the captions follow the order of TAnswer, so the cast in the lambda
    // gives the matching answer.
    for (int i = 0; i < 4; ++i) {
        buttons_[i] = new QPushButton(captions[i], this);
        row->addWidget(buttons_[i]);
        connect(buttons_[i], &QPushButton::clicked, this, [this, i] { Choose(TAnswer(i)); });
    }
    buttons_[aOui]->setDefault(true);
    row->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(row);

    // Centred on the screen.
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

QString TOverwriteDialog::QuestionText(const QString& fileName)
{
    return QStringLiteral("Le fichier %1 existe déjà. Voulez-vous le remplacer?\r\n\r\n"
                          "Cliquez sur \"Oui à Tous\" pour ne plus être interrogé.")
        .arg(fileName);
}

QPushButton* TOverwriteDialog::Button(TAnswer answer) const { return buttons_[answer]; }

QString TOverwriteDialog::Text() const { return text_->text(); }

void TOverwriteDialog::Choose(TAnswer answer)
{
    answer_ = answer;
    // Clearing the confirmer makes later ConfirmOverwrite calls return true without asking.
    if (answer == aOuiATous && confirmer_)
        confirmer_->SetValue(false);
    // AbortRequested is emitted before done(), while the dialog is still open; "Annuler" then
    // closes it as Rejected.
    if (answer == aAnnuler)
        emit AbortRequested();
    done(MayWrite() ? Accepted : Rejected);
}

bool ConfirmOverwrite(const QString& fullName, TBooleanAction* confirmer, const std::function<void()>& abort,
                      QWidget* parent)
{
    const QFileInfo info(fullName);
    // No question is asked for a missing file or for a directory of that name. A null confirmer
    // means the question is always asked.
    if (!info.exists() || info.isDir())
        return true;
    if (confirmer && !confirmer->Value())
        return true;
    TOverwriteDialog dialog(fullName, confirmer, parent);
    // The abort connection lives only as long as this stack dialog.
    if (abort)
        QObject::connect(&dialog, &TOverwriteDialog::AbortRequested, abort);
    dialog.exec();
    return dialog.MayWrite();
}

// ---------------------------------------------------------------------------
// File manager

void BindImageParentFolder(TWidestringAction* action, TShowFileCalls calls)
{
    // calls is moved into the lambda, which keeps its own copy for every later apply.
    action->InternalApply = [calls = std::move(calls)](const QString& fullName) {
        ShowFileInFolder(fullName, calls);
    };
}
