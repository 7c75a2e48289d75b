/*
 * Turns launch text or command-line lines into a user and password, starting from the values
 * passed in and replacing those it finds. Both functions use filled to decide whether the login
 * may start by itself.
 */
#include "foundation/forms/LaunchLogin.h"

#include "foundation/files/ModFileSystem.h"

namespace {

bool filled(const LaunchCredentials& c) { return !c.user.empty() && !c.password.empty(); }

}  // namespace

LaunchCredentials CredentialsFromLaunchText(std::string_view text, std::string user, std::string password) {
    LaunchCredentials c{std::move(user), std::move(password)};
    const std::vector<std::string> fields = ModFileSystem::SplitFields(text, kLaunchSeparator);
    // Returns with complete still false, even when both values passed in are non-empty.
    if (fields.size() < 2) return c;
    c.user = fields[0];
    c.password = fields[1];
    c.complete = filled(c);
    return c;
}

LaunchCredentials CredentialsFromLines(const std::vector<std::string>& lines, std::string user, std::string password) {
    LaunchCredentials c{std::move(user), std::move(password)};
    for (std::string_view line : lines) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with("U:")) c.user = line.substr(2);
        else if (line.starts_with("P:")) c.password = line.substr(2);
        // Tested after each line with the passed-in values included, so a lone "U:" line is enough
        // when a password was already there.
        c.complete = c.complete || filled(c);
    }
    return c;
}
