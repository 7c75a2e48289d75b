#pragma once
// What the foundation needs of the program's shell: the three hooks each desktop program supplies
// (show the main window, end the session after a cancelled or failed login, the notice for a
// sheet key the program does not offer), and the launch text kept by its entry procedure.
#include <cstdint>
#include <string>

class ShellHooks {
public:
    virtual ~ShellHooks() = default;
    virtual void ShowMainForm() = 0;
    virtual void EndSession() = 0;
    // The tree key of a sheet, given as in clsListaFogli::GetKey (annex and development may be empty).
    virtual std::string NotImplemented(std::string& codNazionale, std::int32_t& foglio, std::string allegato,
                                       std::string sviluppo) = 0;
};

// The installed hooks (not owned). Without any, the defaults: ShowMainForm and EndSession do
// nothing; NotImplemented shows "Funzione non implementata!" and returns an empty text.
ShellHooks& Shell();
ShellHooks* InstallShell(ShellHooks* hooks);

// The notice of NotImplemented, for shells that keep the default behaviour.
std::string ShowNotImplemented();

// The program's command line as the entry procedure keeps it, read by the login window.
inline std::string CommandLineText;
inline std::uint8_t CommandLineIsFile = 0;
