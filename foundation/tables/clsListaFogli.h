#pragma once
// The sheet-list cache: per municipality, the cadastral sheets read from the server into table
// FOGLI of dichiara.mdb, bounded by dropping whole imports, oldest first.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/localdb/LocalDb.h"

class clsListaFogli {
public:
    // Empties FOGLI (errors reach the caller).
    explicit clsListaFogli(localdb::Database db);
    // Empties FOGLI again.
    ~clsListaFogli();
    clsListaFogli(const clsListaFogli&) = delete;
    clsListaFogli& operator=(const clsListaFogli&) = delete;

    // The new import number, or -1 when the server read failed.
    std::int32_t InitFogliComune(std::string codNazionale);
    std::int32_t GetFoglioFromTavola(std::string codNazionale, std::int32_t tavola);
    // The import number, or -1 when the municipality is not loaded.
    std::int32_t FogliComuneOk(const std::string& codNazionale) const;
    std::string GetKey(const std::string& codNazionale, std::int32_t foglio, std::string allegato, std::string sviluppo);

    std::int32_t rowCount() const { return rowCount_; }
    std::int32_t oldestImport() const { return oldestImport_; }
    std::int32_t nextImport() const { return nextImport_; }

    // Rows above which the next load first drops the oldest import.
    static constexpr std::int32_t kMaxRows = 4000;

private:
    localdb::Database db_;
    std::unordered_map<std::string, std::int32_t> loaded_;
    std::int32_t rowCount_ = 0;
    std::int32_t oldestImport_ = 0;
    std::int32_t nextImport_ = 0;
};
