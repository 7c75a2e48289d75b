#pragma once
// The remote SQL client: runs SQL on the server. Result codes as in BlockClient.h.
#include <string>

namespace remote {

// Sets the address the requests go to; the function name ("select", "execute") is appended.
int B1_SetHTTPParams(const std::string& url, const std::string& user, const std::string& password);
// 1 silent, 0 normal.
void B1_SetSilentMode(int flag);
bool SqlClientIsSilent();

// The rows of one SELECT into a text file: values separated by ",", no comma after the last.
int B1_SelectToTextFile(const std::string& user, const std::string& sql, int columns, const std::string& file);
// The rows of one SELECT appended to a table of a local database, fields by position.
int B1_SelectToMdbTable(const std::string& user, const std::string& sql, int columns,
                        const std::string& database, const std::string& table, const std::string& extra);
// Statements, each ended by ";", run as one transaction; U+00DE stands for ";" inside one.
int B1_Execute(const std::string& user, const std::string& sql);
// Asks whether `user` has had a batch applied under `requestId`, applying nothing: 0 it has,
// wire::kUnknownRequestId the server holds no such id (never applied, or forgotten).
int B1_Applied(const std::string& user, const std::string& requestId);

}  // namespace remote
