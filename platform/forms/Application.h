#pragma once
// The program's forms as a whole: which are loaded, which is active, the modal runner, the clock,
// and the end of the run when the last loaded form unloads.
#include <functional>
#include <string>
#include <vector>

#include "platform/forms/ActivationTracker.h"

class QWidget;

namespace forms {

class Clock;
class Control;
class Form;
class ModalRunner;

class Application {
public:
    ActivationTracker& activation() { return activation_; }

    Clock& clock();
    // Installs a clock (null: the real one) and returns the one it replaces.
    Clock* setClock(Clock* clock);
    ModalRunner& modalRunner();
    // Installs a modal runner (null: the event loop) and returns the one it replaces.
    ModalRunner* setModalRunner(ModalRunner* runner);

    // Loaded forms in load order.
    const std::vector<Form*>& loadedForms() const { return loaded_; }

    // Records life-cycle events as "<form> <event>" ("frmLogin Activate", "frmTrova QueryUnload 0").
    // Null stops recording.
    void setTrace(std::vector<std::string>* trace) { trace_ = trace; }
    void note(const Form& form, const std::string& event);

    // Runs once, in order, when the last loaded form has unloaded and no modal show runs.
    void addEndHook(std::function<void()> hook) { endHooks_.push_back(std::move(hook)); }
    // Production: handles events until the last loaded form unloads; then the end hooks run.
    void run();

private:
    friend class Form;
    friend Application& app();
    Application();
    void formCreated(Form& f);
    void formDestroyed(Form& f);
    void formLoaded(Form& f);
    void formUnloaded(Form& f);
    // Qt's window focus follows our activations; the form asks for it here.
    void requestQtActivation(Form& f);
    void formHidden(Form& f);
    Form* formOfWindow(QWidget* widget) const;

    struct QtInput;
    QtInput* qt_ = nullptr;

    ActivationTracker activation_;
    std::vector<Form*> all_;
    std::vector<Form*> loaded_;
    std::vector<std::string>* trace_ = nullptr;
    std::vector<std::function<void()>> endHooks_;
    std::function<void()> quitRun_;
    Clock* clock_ = nullptr;
    ModalRunner* runner_ = nullptr;
};

// The one Application; created on first use (after the QApplication).
Application& app();

}  // namespace forms
