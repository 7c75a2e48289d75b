/*
 * Brackets row writes between a batch start and end, keeping the client library and the SidSde
 * batch mode in step.
 */
#include "exchange/variants/SidSdeStation.h"

#include "foundation/server/Qlxicli.h"
#include "foundation/server/SidSde.h"
#include "platform/remote/BlockClient.h"

namespace SidSde {

void StartUpdateBatch() {
    remote::DrvSDUpdateBatchStart();
    SetSdeBatchMode(1);
}

std::int32_t EndUpdateBatch(std::uint8_t quiet) {
    const std::int32_t rc = SendUpdateBatch();
    if (rc != 0 && quiet == 0) {
        FetchLastError();
        Qlxicli::WriteHttpLog("Stop Update: ");
        Qlxicli::WriteHttpLog(MaskPasswords(LastServerError()));
    }
    // Mode and count are reset after a failure too, so later writes do not count as batched.
    SetSdeBatchMode(0);
    SetSdeBatchCount(0);
    return rc;
}

std::string PeekLastError() { return LastServerError(); }

}  // namespace SidSde
