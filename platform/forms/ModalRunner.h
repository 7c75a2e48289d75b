#pragma once
// Runs a modal show. The form is already shown and active when run() is called; run() returns once
// the form is hidden or unloaded, after the handler that closed it has returned.
// Production runs a Qt event loop; tests install a ScriptedModalRunner, which never blocks.
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace forms {

class Form;

class ModalRunner {
public:
    virtual ~ModalRunner() = default;
    virtual void run(Form& form) = 0;
};

// A local event loop that ends when the form is hidden or unloaded.
class EventLoopModalRunner : public ModalRunner {
public:
    void run(Form& form) override;
};

// Thrown by a modal show that cannot run: no script for it, the wrong form, or a script that
// returned with the form still shown (the show hides the form first, so nothing hangs).
class ModalScriptError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Modal shows under test: each modal show takes the next script, in order, and calls it with the
// form. The script acts as the person would (types, clicks, closes); when it returns the form must
// be hidden or unloaded. Installs itself for its life.
class ScriptedModalRunner : public ModalRunner {
public:
    ScriptedModalRunner();
    ~ScriptedModalRunner() override;
    ScriptedModalRunner(const ScriptedModalRunner&) = delete;
    ScriptedModalRunner& operator=(const ScriptedModalRunner&) = delete;

    // The next modal show must be of a form named `formName`.
    ScriptedModalRunner& expect(const std::string& formName, std::function<void(Form&)> script);
    // The next modal show must be of a form of class F.
    template <class F>
    ScriptedModalRunner& expect(std::function<void(F&)> script) {
        return add(std::string(), [script = std::move(script)](Form& f) {
            auto* typed = dynamic_cast<F*>(&f);
            if (!typed) throw ModalScriptError("modal show of an unexpected form");
            script(*typed);
        });
    }

    void run(Form& form) override;

    std::size_t pending() const { return scripts_.size(); }
    // Names of the forms shown modally, in order.
    std::vector<std::string> shown;
    // Called at the end of the runner's life for each script never used (a test hooks its
    // failure report here); by default the names go to standard error.
    std::function<void(const std::string&)> onUnused;

private:
    ScriptedModalRunner& add(std::string formName, std::function<void(Form&)> script);
    struct Script {
        std::string formName;
        std::function<void(Form&)> run;
    };
    std::deque<Script> scripts_;
    ModalRunner* previous_;
};

}  // namespace forms
