#pragma once
// A station aid that cannot be read (the ledger of returns, a folder of held returns) is set
// aside beside itself rather than deleted or left in the way: renamed to the first free
// "<name>.danneggiato", "<name>.danneggiato2"..., a database with its "-journal", "-wal" and
// "-shm", so that a person can look at it and the station goes on with a fresh one.
//
//     std::error_code ec;
//     const fs::path kept = SetAside::Rename(ledgerPath, ec);   // empty, with ec, when it failed
//     box += SetAside::Notice("Registro dei rientri della postazione", ledgerPath, kept, ec);
#include <filesystem>
#include <string>
#include <system_error>

namespace SetAside {

// Renames `path` beside itself; the new name, or empty with `ec` when it could not.
std::filesystem::path Rename(const std::filesystem::path& path, std::error_code& ec);

// The box's line on `path` set aside as `kept`, or on why it could not be (`ec`); `what` names
// it, as a feminine noun when `feminine` ("Cartella..."), and `state` says what was wrong with it.
std::string Notice(const std::string& what, const std::filesystem::path& path, const std::filesystem::path& kept,
                   const std::error_code& ec, bool feminine = false, const std::string& state = "non leggibile");

}  // namespace SetAside
