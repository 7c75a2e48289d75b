#pragma once
// The remote access layer: every SQL statement, block read and row write between a desktop
// program and the central server. Each wrapper returns the remote result code (0 success,
// -10000 repeat once, any other value failure with its text in LastServerError), shows the
// failure unless told not to, and writes the failed request and its error to the HTTP log.
#include <cstdint>
#include <string>

namespace SidSde {

inline constexpr std::int32_t kRepeat = -10000;

// Error text of the last failed request; empty at start, not cleared by a success.
const std::string& LastServerError();
// 0: each row write has its own batch; 1: writes are grouped, a new batch before every 102nd.
std::uint8_t SdeBatchMode();
void SetSdeBatchMode(std::uint8_t mode);
std::int32_t SdeBatchCount();
// Failed spatial reads and writes since start.
std::int32_t SdeErrorCount();
// Whether a block run answered -10000 is repeated once (on by default).
void SetBlockRunRepeats(bool on);
void SetSdeBatchCount(std::int32_t count);

// Quiet 0 lets the wrapper show its box; any other value keeps it silent.
std::int32_t SelectToTextFile(const std::string& user, const std::string& sql, std::int32_t columns,
                              const std::string& file, std::uint8_t quiet);
std::int32_t SelectToMdbTable(const std::string& user, const std::string& sql, std::int32_t columns,
                              const std::string& database, const std::string& table, const std::string& extra,
                              std::uint8_t quiet);
// A batch that went out and got no answer of the server's own (a reply not whole, a reset, an
// HTTP status other than a 4xx) is sent again, up to twice, under its request id; one that ran
// out of its time-out, or a gateway's (504), is not (its outcome stays unknown: LastWriteUnknown).
std::int32_t ExecuteSql(const std::string& user, const std::string& sql, std::uint8_t quiet);
// As above, sent under `requestId` (remote::NewRequestId): a batch whose outcome stayed unknown
// is sent again under the id it first went with, in this run or a later one, and the server
// answers it without applying it twice.
std::int32_t ExecuteSql(const std::string& user, const std::string& sql, std::uint8_t quiet,
                        const std::string& requestId);
// Whether `user` has had the batch sent under `requestId` applied, asking only (nothing is
// applied): 0 it has; kUnknownRequestId the server holds no such id, which never says that the
// batch did not arrive (the server forgets ids after a while); any other value: no answer.
inline constexpr std::int32_t kUnknownRequestId = 2;
std::int32_t RequestApplied(const std::string& user, const std::string& requestId, std::uint8_t quiet);
// Whether the last ExecuteSql left its batch's outcome unknown: a send of it that went out got no
// answer of the server's own (a reset, a time-out, a reply cut short or not in the protocol, an
// HTTP status other than a 4xx refusal) and no later send one (0: the server holds the batch;
// its failure code: it does not). A send that never went out on a connection leaves it known.
bool LastWriteUnknown();

// Queues one block read; the library's result unchanged.
std::int32_t AppendSdeBlockAdd(std::int32_t mode, const std::string& request, const std::string& destination,
                               const std::string& table, const std::string& text1, const std::string& text2,
                               std::int32_t n1, std::int32_t n2, std::int32_t n3, std::int32_t n4, std::int32_t n5,
                               std::int32_t n6, const std::string& text3);
// Runs the queued block reads.
std::int32_t AppendSdeBlockGo(std::int32_t handle, std::int32_t n1, std::int32_t n2, std::int32_t n3,
                              std::int32_t n4, std::int32_t n5, std::int32_t n6, std::int32_t n7, std::int32_t n8,
                              std::uint8_t quiet);
// One block read straight into its destination.
std::int32_t AppendSde(std::int32_t mode, const std::string& request, std::int32_t n1, std::int32_t n2,
                       std::int32_t n3, std::int32_t n4, std::int32_t n5, std::int32_t n6, std::int32_t n7,
                       std::int32_t n8, const std::string& destination, const std::string& table,
                       const std::string& extra, std::uint8_t quiet);

// One row write. Mode 0 and 1 take an error text holding "ORA-20001" (the row is already
// stored) as success; mode 0 shows the other failures.
std::int32_t UpdateSde(const std::string& table, const std::string& operation, std::int32_t id,
                       const std::string& shapeFile, std::int32_t n, const std::string& attributes,
                       const std::string& where, std::int32_t mode);
// Whether the last UpdateSde took "ORA-20001" as success: the server held the row already.
bool LastWriteStoredBefore();

// Ends the batch of row writes that batch mode 1 opened and sends its writes (the library's
// result). A batch the server refused for want of a session is sent again, whole and with its
// request id, after a new sign-in.
std::int32_t SendUpdateBatch();

// Fetches the error text anew and returns it.
std::string GetLastErrorText();
// Refreshes LastServerError from the HTTP client: LF becomes CR LF, cut before a NUL.
void FetchLastError();

// The text with every literal compared with a password column, and every password value of an
// attribute list, replaced by '***'. Every HTTP-log line goes through it.
std::string MaskPasswords(const std::string& text);

}  // namespace SidSde
