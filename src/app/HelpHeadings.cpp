/*
 * Builds the help headings from the main form's managers: one heading under the product name with
 * six action lists, and a "Scripts" heading only when the application manager has a script page.
 */
#include "app/HelpHeadings.h"

#include "app/MainActions.h"
#include "app/MainForm.h"
#include "audio/AudioMan.h"
#include "navigation/NavMan.h"
#include "shell/AppliMan.h"
#include "shell/FichierMan.h"
#include "shell/ScriptForm.h"
#include "video/VideoMan.h"

QList<THelpHeading> HelpHeadings(const TMainForm& form)
{
    QList<THelpHeading> headings{THelpHeading{
        TBVAppliMan::ProductName, {form.am, form.gpal, form.vidman, form.audman, form.NavMan, form.ficman}}};
    if (const TScriptForm* page = form.am->ScriptForm())
        headings.append(THelpHeading{QStringLiteral("Scripts"), {page->ficman_script, page->al_script}});
    return headings;
}
