#pragma once
// The block reader and row writer: reads server tables block-wise into local text files or
// tables, and writes server rows, singly or in batches. Result codes: 0 success, -10000
// (repeat once), any other value a failure whose text is the HTTP client's last error.
#include <string>

namespace remote {

inline constexpr int kResultRepeat = -10000;

// Failure codes of the client side (the server's own codes are positive).
inline constexpr int kErrTransport = -1;   // no connection, time-out, reply cut short
inline constexpr int kErrHttpStatus = -2;  // the server answered an HTTP error status
inline constexpr int kErrProtocol = -3;    // the reply is not in the protocol
inline constexpr int kErrLocal = -4;       // a destination file or table could not be written
inline constexpr int kErrRefused = -5;     // a request text was refused before sending
inline constexpr int kErrNoEndpoint = -6;  // no server address set

// Sets the address of the later requests (block reads and row writes); user and password,
// when not empty, go as credentials with every request.
int DrvSDESetHttpParams(const std::string& url, const std::string& user, const std::string& password);

// Queues one block read "table|*order|fields[|condition]" into the text file `destination`,
// or, when `table` is not empty, into that table of the local database `destination`.
int GrAppendSDE_Block_ADD(int mode, const std::string& request, const std::string& destination,
                          const std::string& table, const std::string& text1, const std::string& text2,
                          int n1, int n2, int n3, int n4, int n5, int n6, const std::string& text3);
// Runs every read queued since the last run in one request; the queue is emptied either way.
int GrAppendSDE_Block_GO(int handle, int n1, int n2, int n3, int n4, int n5, int n6, int n7, int n8);
// One block read straight into its destination.
int GrAppendSDE(int handle, const std::string& request, int n1, int n2, int n3, int n4, int n5, int n6,
                int n7, int n8, const std::string& destination, const std::string& table,
                const std::string& extra);

// Row writes. Inside a batch writes are queued and sent by the batch end as one transaction;
// outside one each write is sent at once. A write refused before sending makes its batch fail.
int DrvSDUpdateBatchStart();
int DrvSDEUpdate(const std::string& table, const std::string& operation, int id, const std::string& shapeFile,
                 int n, const std::string& attributes, const std::string& where);
int DrvSDUpdateBatchEnd();

}  // namespace remote
