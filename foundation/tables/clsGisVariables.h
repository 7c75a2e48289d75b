#pragma once
// The server's parameters: name-to-value pairs, names matched exactly.
#include <map>
#include <string>

class clsGisVariables {
public:
    // Adds the pair, or replaces the value of an existing name.
    void AggiungiVariabile(const std::string& Nome, const std::string& Valore);
    // The stored value, else `defvalue`.
    std::string GetVariabile(const std::string& Nome, const std::string& defvalue) const;
    // Adds every "name,value," line of the file; a missing file adds nothing.
    void GetVarsFromFile(const std::string& FileName);

    std::size_t size() const { return vars_.size(); }

private:
    std::map<std::string, std::string> vars_;
};
