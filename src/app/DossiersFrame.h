#pragma once
// The image settings panel: the folder of the images, the root of their
// names (a fixed root, or the video's name cut or not), the suffix (timestamp
// or number, with its digits and the next number), the format (BMP or JPEG,
// with the JPEG quality) and the deinterlacer. Every control mirrors its
// action both ways.
#include <QFrame>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QSpinBox;
class TMainActionList;
class TWideDirectoryEdit;

class TDossiersFrame : public QFrame {
    Q_OBJECT
public:
    explicit TDossiersFrame(TMainActionList* gpal, QWidget* parent = nullptr);

    TWideDirectoryEdit* deDossierSave = nullptr;
    QRadioButton* rbRacine = nullptr;      // NomFichierImage 0
    QRadioButton* rbNomFichier = nullptr;  // NomFichierImage 1
    QLineEdit* NomRacineEdit = nullptr;
    QCheckBox* cbLimiterLongueur = nullptr;
    QSpinBox* seRacineLength = nullptr;
    QRadioButton* rbTimestamp = nullptr;   // ImageAjouter 0
    QRadioButton* rbNumero = nullptr;      // ImageAjouter 1
    QSpinBox* seDigits = nullptr;
    QSpinBox* seNextNum = nullptr;
    QRadioButton* rbBmp = nullptr;         // ImageExtension 0
    QRadioButton* rbJpeg = nullptr;        // ImageExtension 1
    QSlider* tbQualite = nullptr;
    QLabel* labQualite = nullptr;
    QCheckBox* cbDeinterlace = nullptr;

    // Bounds of the JPEG quality; values outside are clamped when saving.
    static constexpr int kMinQuality = 1;
    static constexpr int kMaxQuality = 100;

private:
    TMainActionList* gpal_;
};
