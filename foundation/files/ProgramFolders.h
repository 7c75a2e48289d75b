#pragma once
// The program folder of a desktop program and the working folders under it. The context object
// sets the folder names at its creation; every other module only reads them.
#include <string>

// Program-wide folder names, without a closing separator.
inline std::string DataFolder;
inline std::string TempFolder;
inline std::string DownloadFolder;
inline std::string MapFolder;

// The program folder: $VESTRUM_HOME when set, else $XDG_DATA_HOME/vestrum, else
// ~/.local/share/vestrum; created when missing. Always absolute: a relative setting is taken
// from the current folder. The files a new program folder needs from the installation
// (tabelle.mdb; the station's copy and upload programs) are copied in when missing, from beside
// the executable or from <prefix>/share/<program> and <prefix>/libexec/<program>.
std::string ProgramFolder();
// The environment variable and folder name of the program (VESTRUM_HOME, "vestrum" by default).
void SetProgramName(const std::string& envVariable, const std::string& folderName);
