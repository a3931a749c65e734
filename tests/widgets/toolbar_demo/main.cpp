// A window of toolbars made of the toolbar controls, bound to QActions that
// show the program's pictures: a transport bar, a main toolbar with stretched
// separators, one bar per image list and a folder edit box. Used by the
// display test and for screenshots. Once the window is on screen it prints
// "button LIST INDEX X Y W H" for every image button (global coordinates)
// and then "ready".
#include "widgets/BVBar.h"
#include "widgets/BVButtons.h"
#include "widgets/ImageLists.h"
#include "widgets/WideDirectoryEdit.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <vector>

namespace {

struct TPlaced {
    const char* List;
    int Index;
    TBVImgSpeedButton* Button;
};

class TDemo : public QWidget {
public:
    TDemo()
    {
        setWindowTitle(QStringLiteral("Framelift toolbar"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->setSpacing(6);

        const QList<QIcon> pack = PackImages();
        const QList<QIcon> app = AppImages();
        const QList<QIcon> main = MainImages();

        // The transport buttons of the navigation bar; Play shows its caption.
        TBVBar* transport = AddBar(layout, QStringLiteral("Navigation"));
        for (const int i : {PackImage::Start, PackImage::MinuteBack, PackImage::SecondBack, PackImage::FrameBack})
            AddButton(transport, "pack", i, pack);
        TBVImgSpeedButton* play = AddButton(transport, "pack", PackImage::Play, pack);
        QAction* playAction = play->Action();
        playAction->setCheckable(true);
        playAction->setText(QStringLiteral("Play"));
        play->SetLinkCaption(true);
        play->resize(73, 28);
        QObject::connect(playAction, &QAction::toggled, playAction, [playAction, pack](bool on) {
            playAction->setText(on ? QStringLiteral("Pause") : QStringLiteral("Play"));
            playAction->setIcon(pack.at(on ? PackImage::Pause : PackImage::Play));
        });
        for (const int i : {PackImage::FrameForward, PackImage::SecondForward, PackImage::MinuteForward, PackImage::End})
            AddButton(transport, "pack", i, pack);

        // A main toolbar: groups kept apart by separators sharing the free width.
        TBVBar* tools = AddBar(layout, QStringLiteral("Barre principale"));
        tools->SetAutoSeparation(true);
        for (const int i : {AppImage::Open, AppImage::Paste, AppImage::Close})
            AddButton(tools, "app", i, app);
        AddSeparator(tools);
        for (const int i : {MainImage::Grab, MainImage::Copy, MainImage::Intervallo})
            AddButton(tools, "main", i, main);
        AddSeparator(tools);
        for (const int i : {PackImage::FullScreen, PackImage::ExternalOpen, PackImage::Mute, PackImage::OverlayOn,
                            PackImage::FlipVerticalOn, PackImage::FlipHorizontalOn})
            AddButton(tools, "pack", i, pack);
        AddSeparator(tools);
        for (const int i : {AppImage::Help, AppImage::Scripts, AppImage::Options, AppImage::About, AppImage::Quit})
            AddButton(tools, "app", i, app);

        // Every picture of every list.
        const struct {
            const char* Name;
            QList<QIcon> Icons;
        } lists[] = {{"pack", pack}, {"audio", AudioStatusImages()}, {"app", app}, {"main", main}};
        for (const auto& list : lists) {
            TBVBar* bar = AddBar(layout, QString::fromLatin1(list.Name));
            for (int i = 0; i < list.Icons.size(); ++i)
                AddButton(bar, list.Name, i, list.Icons);
        }

        auto* folder = new TWideDirectoryEdit(this);
        folder->SetFolder(QStringLiteral("/tmp/Images/"));
        folder->SetButtonHint(QStringLiteral("Choisir le dossier des images"));
        folder->setFixedHeight(24);
        layout->addWidget(folder);

        auto* grab = new TBVButton(this);
        grab->SetAction(new QAction(main.at(MainImage::Grab), QStringLiteral("Grab"), this));
        layout->addWidget(grab, 0, Qt::AlignLeft);
        layout->addStretch(1);
    }

    void Report() const
    {
        for (const TPlaced& p : placed_) {
            const QPoint g = p.Button->mapToGlobal(QPoint(0, 0));
            std::printf("button %s %d %d %d %d %d\n", p.List, p.Index, g.x(), g.y(), p.Button->width(),
                        p.Button->height());
        }
        std::printf("ready\n");
        std::fflush(stdout);
    }

private:
    TBVBar* AddBar(QVBoxLayout* layout, const QString& caption)
    {
        auto* label = new QLabel(caption, this);
        layout->addWidget(label);
        auto* bar = new TBVBar(this);
        bar->SetButtonTop(2);
        bar->setFixedHeight(32);
        layout->addWidget(bar);
        return bar;
    }

    // Children are placed right of the ones made before, so the row keeps
    // the order in which they are made.
    QRect NextPlace()
    {
        nextX_ += 100;
        return {nextX_, 0, 28, 28};
    }

    void AddSeparator(TBVBar* bar) { (new TBVSeparator(bar))->setGeometry(NextPlace()); }

    TBVImgSpeedButton* AddButton(TBVBar* bar, const char* list, int index, const QList<QIcon>& icons)
    {
        auto* action = new QAction(icons.at(index), QString(), this);
        action->setToolTip(QStringLiteral("%1 %2").arg(QLatin1String(list)).arg(index));
        auto* button = new TBVImgSpeedButton(bar);
        button->setGeometry(NextPlace());
        button->SetAction(action);
        placed_.push_back({list, index, button});
        return button;
    }

    std::vector<TPlaced> placed_;
    int nextX_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TDemo demo;
    demo.move(0, 0);
    demo.resize(640, 520);
    demo.show();

    // Reports once the window is on screen and has been painted.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWindow* window = demo.windowHandle();
        if (!window || !window->isExposed())
            return;
        poll.stop();
        demo.repaint();
        demo.Report();
    });
    poll.start(20);
    return app.exec();
}
