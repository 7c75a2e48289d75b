#pragma once
// The context object of a desktop program: its working folders under the program folder, the
// settings files, the two local databases, the table catalog, the server parameters, the
// sheet-list cache and the server location. One instance, AppContext(), per program.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/tables/clsGisVariables.h"
#include "foundation/tables/clsListaFogli.h"
#include "platform/localdb/LocalDb.h"

class clsKebocli {
public:
    // Creation steps in order: folders, file-system object, settings buffer, log table, working
    // folders, tabelle.mdb, dichiara.mdb, catalog, the sink of remote reads into local tables,
    // HTTP connection, server location.
    clsKebocli();
    // Releases the cache, empties the working folders, closes both databases, disconnects.
    ~clsKebocli();
    clsKebocli(const clsKebocli&) = delete;
    clsKebocli& operator=(const clsKebocli&) = delete;

    std::string ServerKebo;
    localdb::Database DbTabelle;
    localdb::Database DbDichiara;
    std::string FileServerSetting;
    std::string FileTempTransito;
    std::string NomeFileLogQlxicli;
    // Created on first use.
    clsGisVariables& VariabiliGis();
    // None until PreparaKebo.
    clsListaFogli* TabelleListaFogli() const { return listaFogli_.get(); }

    // Deletes the transit file when it exists.
    void ClearTransito();
    // The next value of a server sequence (0 when the read fails) and the last line of a one-column
    // select with the number of lines (0 on failure); defined by the exchange station's build.
    std::int32_t GetSequence(const std::string& nomeseq);
    std::int32_t GetQueryString(const std::string& Qry, std::string& thestring);
    // The exchange station's creation and end of the object (defined by its build, which installs
    // them as Creation and Ending).
    void Class_Initialize();
    void Class_Terminate();

    // A program whose context object has folders and files of its own installs its creation and
    // end here before the first use; without them, the desktop editor's.
    static std::function<void(clsKebocli&)>& Creation();
    static std::function<void(clsKebocli&)>& Ending();
    // A new, empty sheet-list cache in place of any earlier one.
    void PreparaKebo();

private:
    std::unique_ptr<clsGisVariables> gis_;
    std::unique_ptr<clsListaFogli> listaFogli_;
};

// The one context object, created on first use.
clsKebocli& AppContext();
bool AppContextExists();
// Ends the context object (before the last window and the application go).
void EndAppContext();
// One step of a context object's end: whatever it meets stays there, so that the steps after it
// still run (a file that cannot be deleted leaves the databases to be closed all the same).
void EndStep(const std::function<void()>& work);
// Creates the context object; when creation cannot complete (a folder that cannot be made, a
// missing or damaged tabelle.mdb, a broken catalog) shows why and answers false.
bool StartAppContext();
