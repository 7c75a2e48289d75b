/*
 * Turns the exception a handler let out into a line on standard error, the same line in the
 * installed log, and a message box. The stages run in that order and the later ones are guarded
 * separately, so a log or box that throws cannot stop the rest or reach the caller.
 */
#include "platform/forms/Dispatch.h"

#include <cstdio>
#include <exception>

#include "platform/core/RuntimeError.h"
#include "platform/prompt/Prompter.h"

namespace forms {

namespace {

// Built on first use, so a log can be installed even during static initialisation.
std::function<void(const std::string&)>& failureLog() {
    static std::function<void(const std::string&)> log;
    return log;
}

// Rethrows the exception to learn its type. A RuntimeError numbered 380 gives a text starting
// "Errore 380: ".
std::string detailOf(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const core::RuntimeError& r) {
        return "Errore " + std::to_string(r.number()) + ": " + r.what();
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "eccezione sconosciuta";
    }
}

// A handler that fails while the box of an earlier failure is up gets its log line, not a second box.
bool reporting = false;

}  // namespace

void setFailureLog(std::function<void(const std::string& line)> log) { failureLog() = std::move(log); }

std::string handlerFailureText(const std::string& detail) {
    return "Si \xC3\xA8 verificato un errore imprevisto: l'operazione in corso \xC3\xA8 stata interrotta.\r\r"
           "Dettaglio: " + detail;
}

void reportHandlerFailure() noexcept {
    try {
        const std::string detail = detailOf(std::current_exception());
        const std::string line = "Errore non gestito in un evento: " + detail;
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
        try {
            if (auto& log = failureLog()) log(line);
        } catch (...) {
        }
        // By now the line is already written, so a nested failure loses only its box.
        if (reporting) return;
        reporting = true;
        try {
            prompt::MsgBox(handlerFailureText(detail), prompt::Critical, "Errore");
        } catch (...) {
        }
        reporting = false;
    } catch (...) {
        reporting = false;
    }
}

}  // namespace forms
