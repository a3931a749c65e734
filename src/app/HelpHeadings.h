#pragma once
// The action lists of the main window as the help page and the printed
// documentation show them.
#include "shell/ActionsDocumentation.h"

class TMainForm;

// "Framelift": the application manager, the window's own list, then the
// video, audio, navigation and file managers; then "Scripts": the script
// page's file manager and its own commands.
QList<THelpHeading> HelpHeadings(const TMainForm& form);
