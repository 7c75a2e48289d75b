#include "editor/streets/RegisterWrite.h"

#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/BlockClient.h"
#include "platform/remote/HttpClient.h"

namespace {

constexpr const char* kUnknownTitle = "Esito sconosciuto";

// A result the server itself gave: 0, its failure code, its -10000, an error status.
bool serverAnswered(std::int32_t rc) {
    return !SidSde::LastWriteUnknown() &&
           (rc >= 0 || rc == SidSde::kRepeat || rc == remote::kErrHttpStatus);
}

}  // namespace

RegisterWrite::RegisterWrite(std::vector<forms::Control*> fields, Texts texts)
    : fields_(std::move(fields)), texts_(std::move(texts)) {}

RegisterWrite::Outcome RegisterWrite::send(const std::string& sql) {
    const bool again = pending_.has_value();
    if (!again) pending_ = Pending{remote::NewRequestId(), sql};
    const std::int32_t rc = SidSde::ExecuteSql(CurrentUser, pending_->sql, 0, pending_->id);
    // A first send that reached no server was not applied; a repeat that reached none settles nothing.
    const bool unknown = rc != 0 && (again ? !serverAnswered(rc) : SidSde::LastWriteUnknown());
    if (unknown) {
        lock(true);
        prompt::MsgBox("Il server non ha risposto: " + texts_.mayBeDone + "\r" + texts_.pressAgain,
                       prompt::Exclamation, kUnknownTitle);
        return Outcome::Unknown;
    }
    pending_.reset();
    lock(false);
    if (rc != 0) return Outcome::Refused;
    if (again) prompt::MsgBox(texts_.confirmed, prompt::Information);
    return Outcome::Done;
}

bool RegisterWrite::mayClose() const {
    if (!pending_) return true;
    return prompt::MsgBox("Il server non ha ancora risposto: " + texts_.mayBeDone + "\rChiudere comunque?",
                          prompt::YesNo | prompt::Exclamation, kUnknownTitle) == prompt::Yes;
}

void RegisterWrite::lock(bool locked) {
    for (forms::Control* c : fields_) c->setEnabled(!locked);
}
