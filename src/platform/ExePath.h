#pragma once
// Where the running program lives.
#include <QString>

// Absolute path of the running executable ("" when it cannot be found).
QString ExeFilePath();
// Folder of the running executable, with a trailing "/".
QString ExeFolderPath();
