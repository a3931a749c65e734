#pragma once
// The navigation bar: the strip under the video with the position slider,
// the transport buttons, the position box and the duration label, at their
// designed places (394 x 115). The navigation manager binds itself to it
// (TNavMan::SetNavBar).
#include "widgets/BVButtons.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

class TNavBar : public QFrame {
    Q_OBJECT
public:
    explicit TNavBar(QWidget* parent = nullptr);

    QSlider* tb = nullptr;
    QFrame* Panel = nullptr;
    TBVImgSpeedButton* ReculeTrackBtn = nullptr;
    TBVImgSpeedButton* ReculeHighBtn = nullptr;
    TBVImgSpeedButton* ReculeMediumBtn = nullptr;
    TBVImgSpeedButton* ReculeLowBtn = nullptr;
    TBVImgSpeedButton* PlayBtn = nullptr;
    TBVImgSpeedButton* AvanceLowBtn = nullptr;
    TBVImgSpeedButton* AvanceMediumBtn = nullptr;
    TBVImgSpeedButton* AvanceHighBtn = nullptr;
    TBVImgSpeedButton* AvanceTrackBtn = nullptr;
    QLineEdit* CurrentEdit = nullptr;
    QLabel* DureeLab = nullptr;
};
