#pragma once
// A write of the street and house-number registers whose answer can be lost. Each batch goes out
// under a request id of its own. When no answer of the server's came back (a cut, a time-out, a
// reset, a gateway's status), the id is kept, the fields the batch was made of are locked, and
// the batch built at the next press goes out under that same id, which the server applies at most
// once: a retry never makes a second row, and a rename's retry is dated by the server then.
//
//     RegisterWrite write_{{&txtPref, &txtDesc}, {"la strada potrebbe ...", ...}};
//     if (write_.send(InsertSql()) == RegisterWrite::Outcome::Done) steps.HighlightStep(4);
#include <optional>
#include <string>
#include <vector>

#include "platform/forms/Control.h"

class RegisterWrite {
public:
    enum class Outcome { Done, Refused, Unknown };
    // The boxes of one dialog: what the unknown outcome may mean, how to settle it, and what a
    // settled retry confirms.
    struct Texts {
        std::string mayBeDone, pressAgain, confirmed;
    };

    RegisterWrite(std::vector<forms::Control*> fields, Texts texts);

    // Sends `sql` as CurrentUser, not quiet; while an earlier batch's outcome is unknown, under
    // that batch's id. Unknown shows its box and locks the fields; Done after an unknown outcome
    // says so; Refused leaves the dialog's own box to the caller.
    Outcome send(const std::string& sql);
    // Whether a batch's outcome is unknown.
    bool unsettled() const { return pending_.has_value(); }
    // Asked at a close: true when nothing is unsettled or the person closes anyway.
    bool mayClose() const;

private:
    void lock(bool locked);

    struct Pending {
        std::string id, sql;
    };
    std::vector<forms::Control*> fields_;
    Texts texts_;
    std::optional<Pending> pending_;
};
