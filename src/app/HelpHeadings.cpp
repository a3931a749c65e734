#include "app/HelpHeadings.h"

#include "app/MainActions.h"
#include "app/MainForm.h"
#include "audio/AudioMan.h"
#include "navigation/NavMan.h"
#include "shell/AppliMan.h"
#include "shell/FichierMan.h"
#include "video/VideoMan.h"

QList<THelpHeading> HelpHeadings(const TMainForm& form)
{
    return {THelpHeading{TBVAppliMan::ProductName,
                         {form.am, form.gpal, form.vidman, form.audman, form.NavMan, form.ficman}}};
}
