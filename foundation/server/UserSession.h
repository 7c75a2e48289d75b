#pragma once
// The user the login authenticated at the server and what the server's users table says of
// them. The login fills these; the modules that send the user's name with a request read them.
#include <cstdint>
#include <string>
#include <vector>

inline std::string CurrentUser;
inline std::string CurrentPassword;  // held in memory only
inline std::int32_t UserRole = 0;
inline std::int32_t UserSector = 0;
inline std::string UserProvince;
inline std::int32_t UserRowCount = 0;
inline std::vector<std::string> UserProvinces;
inline std::string ClientName;
