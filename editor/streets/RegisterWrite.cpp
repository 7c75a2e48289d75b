#include "editor/streets/RegisterWrite.h"

#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/BlockClient.h"
#include "platform/remote/HttpClient.h"

namespace {

constexpr const char* kUnknownTitle = "Esito sconosciuto";

}  // namespace

RegisterWrite::RegisterWrite(std::vector<forms::Control*> fields, Texts texts)
    : fields_(std::move(fields)), texts_(std::move(texts)) {}

RegisterWrite::Outcome RegisterWrite::send(const std::string& sql) {
    const bool again = pending_.has_value();
    // The batch as built at this press, under the id of the batch whose outcome is unknown: the
    // server that took that one answers this one without applying it; one that did not applies
    // this one, as built now.
    if (again) pending_->sql = sql;
    else pending_ = Pending{remote::NewRequestId(), sql};
    const std::int32_t rc = SidSde::ExecuteSql(CurrentUser, pending_->sql, 0, pending_->id);
    // A first send that never went out was not applied, nor was one the server refused. A later
    // send is settled only by the server's own result: any refusal before the server read its id
    // (no connection, a 4xx status) says nothing of the sends before it.
    const bool unknown = rc != 0 && (SidSde::LastWriteUnknown() || (again && rc < 0));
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
                          prompt::YesNo | prompt::Exclamation | prompt::DefaultButton2, kUnknownTitle) == prompt::Yes;
}

void RegisterWrite::lock(bool locked) {
    for (forms::Control* c : fields_) c->setEnabled(!locked);
}
