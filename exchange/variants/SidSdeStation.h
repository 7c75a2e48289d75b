#pragma once
// The exchange station's additions to the remote access layer: the write batch that groups many
// row writes, and the last error text as stored.
#include <cstdint>
#include <string>

namespace SidSde {

// Starts a batch on the server; row writes join it until EndUpdateBatch.
void StartUpdateBatch();
// Ends the batch and returns its result (0 success). A failure, unless quiet, writes
// "Stop Update: " and the error text to the HTTP log; it shows no box.
std::int32_t EndUpdateBatch(std::uint8_t quiet);
// LastServerError without asking the HTTP client again.
std::string PeekLastError();

}  // namespace SidSde
