#pragma once
// The exchange station's additions to UtilityVarie: a day stamp's DD/MM/YYYY text, rounding
// up, the sign-on server of a login reply and running an outside program to its end.
#include <cstdint>
#include <string>
#include <vector>

namespace UtilityVarie {

// Characters 7-8, "/", 5-6, "/", 1-4 of a YYYYMMDD... stamp; a short text gives shorter pieces.
std::string FormatDateDMY(const std::string& stamp);
// The smallest whole number not below the value; an overflow of 32 bits raises.
std::int32_t RoundUp(double value);
// The text between the first "<sso_server>" and the following "</sso_server>", else "".
std::string ExtractSsoServer(const std::string& text);
// The words of a command line: blanks separate them, double quotes group and are dropped.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// Runs the program named by the command line's first word with the other words as its
// arguments (never through a shell), waits without limit and returns its exit status; -1 when
// it could not be started.
int RunAndWait(const std::string& commandLine);

}  // namespace UtilityVarie
