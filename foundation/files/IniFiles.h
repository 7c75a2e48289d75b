#pragma once
// The program's settings files, servers.dat and defaults.ini, read and written through the
// private-profile functions with one shared result buffer.
#include <cstdint>
#include <string>
#include <string_view>

namespace IniFiles {

// Buffer size := `size` characters (a read gives at most size - 1), default file := `defaultFile`.
// Until the first call the size is 0, so every read gives the empty text.
void InitIni(std::int32_t size, const std::string& defaultFile);

// The key's value, or `defaultValue` when the file, the section or the key is missing.
std::string ReadIniString(const std::string& section, const std::string& key, const std::string& defaultValue,
                          const std::string& file);
// ReadIniString on the default file.
std::string ReadDefaultIni(const std::string& section, const std::string& key, const std::string& defaultValue);
// Writes the key, creating the file, the section or the key when missing. A file that cannot be
// written keeps its old contents, without a message.
void WriteIniString(const std::string& section, const std::string& key, const std::string& value,
                    const std::string& file);

// The current buffer size and default file.
std::int32_t BufferSize();
const std::string& DefaultFile();

// The settings files and the keys the programs keep in them, with the default each reader passes.
inline constexpr std::string_view ServersFileName = "servers.dat";
inline constexpr std::string_view DefaultsFileName = "defaults.ini";

struct Setting {
    std::string_view section;
    std::string_view key;
    std::string_view defaultValue;
};

// servers.dat
inline constexpr Setting ServerLocation{"SERVER", "LOCATION", ""};  // prefix of every request address
inline constexpr Setting LastUser{"DEFAULT", "UID", ""};
inline constexpr Setting FrontLavCat{"FRONT", "LAVCAT", ""};      // web front-end, land register
inline constexpr Setting FrontLavCatUi{"FRONT", "LAVCATUI", ""};  // web front-end, urban units

// defaults.ini
inline constexpr Setting ClientVersion{"AGGIO", "VERSION", ""};
inline constexpr Setting TablesDate{"GISPARAMS", "DATATABELLE", ""};
inline constexpr Setting CropsDate{"GISPARAMS", "DATACOLTURE", ""};
inline constexpr Setting CatalogsDate{"GISPARAMS", "DATACATALOGHI", ""};  // written only, never read
inline constexpr Setting LastSeek{"PREFS", "LASTSEEK", ""};
inline constexpr Setting LastSeekSheet{"PREFS", "LASTSEEKF", ""};
inline constexpr Setting Campaign{"CONFIG", "CAMPAGNA", ""};  // read with CurrentYearText() as default
inline constexpr Setting RegionFilter{"REG", "VALUE", "0"};
inline constexpr Setting RegionForChoice{"REG", "ISTAT", "-1"};  // the region choice's default
inline constexpr Setting RegionForTree{"REG", "ISTAT", "3"};     // the navigation tree's default

// The current year in four digits, the default of [CONFIG] CAMPAGNA.
std::string CurrentYearText();

// Reads a listed setting with its default.
std::string Read(const Setting& setting, const std::string& file);

}  // namespace IniFiles
