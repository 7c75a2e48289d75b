#pragma once
// The one door from Qt into the program's handlers. Every signal, event, filter and timer tick of
// the forms layer runs its handler through dispatch(): an exception from the handler abandons that
// handler's work and is reported (a line in the program's log, then the box "Errore" with a short
// text and the detail), and the program goes on. Qt's own code never sees the exception.
//
//     QObject::connect(button, &QPushButton::clicked, button, [this] { dispatch([&] { raiseClick(); }); });
//
// Calls made by code (a test's click(), a setter that raises Change) are not dispatched: their
// exceptions reach the caller, as a handler's errors reach the code that raised the event.
#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace forms {

// Where a failed handler is written down; the program installs its log here. The line is also
// written to the standard error stream. Null: the standard error stream only.
void setFailureLog(std::function<void(const std::string& line)> log);

// Reports the exception being handled (call only from a catch block). Never throws.
void reportHandlerFailure() noexcept;

// The text of the box for a handler that failed with `detail`.
std::string handlerFailureText(const std::string& detail);

template <class F>
void dispatch(F&& handler) noexcept {
    try {
        handler();
    } catch (...) {
        reportHandlerFailure();
    }
}

// For an event filter or handler that answers whether it took the event: a failed handler
// counts as having taken it, so Qt does not act on an event half handled.
template <class F>
bool dispatchTaken(F&& handler) noexcept {
    try {
        return handler();
    } catch (...) {
        reportHandlerFailure();
        return true;
    }
}

}  // namespace forms

namespace forms {

// A control's calls by code into its widget that make Qt emit at once (a text set, a tab chosen).
// The signal's handler then runs for that code: its exception is kept while Qt finishes, and
// thrown again to the code once Qt has returned, so it never passes through Qt's own frames.
//
//     byCode(calls_, [&] { edit_->setText(q); });       // the textChanged handler:
//     dispatchFor(calls_, [this] { fire(Change); });     // caught here, thrown by byCode
struct CodeCalls {
    int depth = 0;
    std::exception_ptr failure;
};

template <class F>
void byCode(CodeCalls& calls, F&& call) {
    ++calls.depth;
    try {
        call();
    } catch (...) {
        // A widget call that throws leaves no depth or kept failure behind for the next call.
        if (--calls.depth == 0) calls.failure = nullptr;
        throw;
    }
    --calls.depth;
    if (calls.depth == 0 && calls.failure) std::rethrow_exception(std::exchange(calls.failure, nullptr));
}

// A handler that Qt runs for the person's doing (dispatched), or for a call made through byCode.
template <class F>
void dispatchFor(CodeCalls& calls, F&& handler) noexcept {
    if (calls.depth == 0) return dispatch(handler);
    try {
        handler();
    } catch (...) {
        if (!calls.failure) calls.failure = std::current_exception();
    }
}

}  // namespace forms
