#pragma once
// Working folders and shell helpers.
// AppPath is the program folder (ending in "/"); DataPath is the user's documents folder plus the
// edition's product name; TempPath is its "temp" subfolder. They are set by InitCommon at unit
// start (which creates the data and temp folders when missing) and cleared at unit end.
#include <string>

extern std::string AppPath;
extern std::string DataPath;
extern std::string TempPath;

// Unit start and end of the path globals.
void InitCommon(const std::string& productName);
void FinalizeCommon();

// Opens a web address (http or https) or an existing file or folder with the desktop's opener.
// Anything else is refused; the result is not reported, as nobody acts on it.
void ShellOpen(const std::string& target);

// Starts the program file as a new process (never through a shell, so a path with blanks names
// exactly that program). hide has no meaning on this desktop. With wait, returns only after the
// program ended. True when the process was created.
bool RunProcess(const std::string& fileName, bool hide, bool wait);

// Root folder of installed programs, ending in "/" (see plat::core::programsRoot).
std::string GetProgramFilesPath();
// The user's documents folder, without a trailing "/"; never empty.
std::string GetMyDocumentsPath();
