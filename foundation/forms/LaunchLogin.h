#pragma once
// The credentials a program's launch hands to the login window: the launch text
// "user<U+00DE>password" or the lines "U:user" and "P:password" of a command-line file.
// Plain text in, plain text out; the login window fills its boxes from the result.
//
//   LaunchCredentials c = CredentialsFromLaunchText(text, user, password);
//   if (c.complete) ...  // both are set: the login may start by itself
#include <string>
#include <string_view>
#include <vector>

struct LaunchCredentials {
    std::string user, password;
    bool complete = false;  // both were non-empty once the text (or a line) was taken
};

// The field separator of the launch text.
inline constexpr std::string_view kLaunchSeparator = "\xC3\x9E";  // U+00DE

// `user` and `password` are the window's values before; a text with fewer than two fields leaves them.
LaunchCredentials CredentialsFromLaunchText(std::string_view text, std::string user, std::string password);
// Lines as read from the file (a CR before the line end is dropped); a later "U:" or "P:" line wins.
LaunchCredentials CredentialsFromLines(const std::vector<std::string>& lines, std::string user, std::string password);
