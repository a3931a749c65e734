#pragma once
// The naming settings of the main window's list at work: applying any of them
// recomputes the next image name, the number's text follows NextNum and
// Digits, the extension and suffix commands set their values, and the name
// label shows the name in the colour that says whether the file exists.
#include <QObject>
#include <QString>

#include <functional>

class QLabel;
class TMainActionList;

class TNamingSettings : public QObject {
    Q_OBJECT
public:
    explicit TNamingSettings(TMainActionList* gpal, QObject* parent = nullptr);

    // The open video's full name (empty when none) and the position text of
    // the frame on screen.
    std::function<QString()> VideoFileName;
    std::function<QString()> PositionText;
    // The number's text changed.
    std::function<void()> OnNumberChanged;

    // The label that shows the name (may be null).
    void SetLabel(QLabel* label);

    // Recomputes the root and the next name and refreshes the label.
    void updateImageName();
    QString NextImageName() const { return nextImageName_; }
    QString ImageRoot() const { return imageRoot_; }
    QString NumberText() const { return numberText_; }
    // The folder the next image goes to (the default one when none is set).
    QString Folder() const;

    // After a successful save: NextNum + 1, through its action.
    void Advance();
    // A video was opened: the name again, then the number back to 1 when
    // RAZWhenOpenFile is set.
    void VideoOpened();

private:
    void formatNumber(int number, int digits);
    void ShowName();

    TMainActionList* gpal_;
    QLabel* label_ = nullptr;
    QString nextImageName_;
    QString imageRoot_;
    QString numberText_;
};
