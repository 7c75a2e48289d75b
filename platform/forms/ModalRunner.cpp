/*
 * Runs modal shows either in a local Qt event loop or by calling queued scripts in order, one for
 * each show.
 */
#include "platform/forms/ModalRunner.h"

#include <QEventLoop>
#include <cstdio>

#include "platform/forms/Application.h"
#include "platform/forms/Form.h"

namespace forms {

void EventLoopModalRunner::run(Form& form) {
    QEventLoop loop;
    form.setModalEnd([&loop] { loop.quit(); });
    // A form already hidden or unloaded would never call quit(), and the loop would not end.
    if (form.loaded() && form.visible()) loop.exec();
    // The callback refers to the local loop, so it must not outlive this call.
    form.setModalEnd(nullptr);
}

ScriptedModalRunner::ScriptedModalRunner() : previous_(app().setModalRunner(this)) {}

ScriptedModalRunner::~ScriptedModalRunner() {
    // Puts back the runner replaced at construction, so nested runners must end in reverse order.
    app().setModalRunner(previous_);
    for (const auto& s : scripts_) {
        std::string what = "modal script never used" + (s.formName.empty() ? std::string() : ": " + s.formName);
        if (onUnused)
            onUnused(what);
        else
            std::fprintf(stderr, "%s\n", what.c_str());
    }
}

ScriptedModalRunner& ScriptedModalRunner::add(std::string formName, std::function<void(Form&)> script) {
    scripts_.push_back({std::move(formName), std::move(script)});
    return *this;
}

ScriptedModalRunner& ScriptedModalRunner::expect(const std::string& formName, std::function<void(Form&)> script) {
    return add(formName, std::move(script));
}

void ScriptedModalRunner::run(Form& form) {
    shown.push_back(form.name());
    if (scripts_.empty()) throw ModalScriptError("no script for the modal show of " + form.name());
    // Taken off the queue before it runs, so a modal show inside the script gets the next one.
    Script s = std::move(scripts_.front());
    scripts_.pop_front();
    if (!s.formName.empty() && s.formName != form.name())
        throw ModalScriptError("modal show of " + form.name() + " where the script expects " + s.formName);
    s.run(form);
}

}  // namespace forms
