#include "actions/BVSwitch.h"
#include "app/MainForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Before QApplication, which removes the options it knows from argv.
    TBVSwitch::CaptureCommandLine(argc, argv);
    QApplication app(argc, argv);
    TMainForm form;
    form.show();
    return app.exec();
}
