// Every control of every editor dialog lies inside its window, and every label's caption fits
// its label, so a person can reach each control and read each caption.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>

#include "editor/dialogs/frmDataOra.h"
#include "editor/dialogs/frmInput.h"
#include "editor/dialogs/frmSelTem.h"
#include "editor/dialogs/frmStatus.h"
#include "editor/streets/frmFltCivi.h"
#include "editor/streets/frmFltStrada.h"
#include "editor/streets/frmInsCivico.h"
#include "editor/streets/frmInsStrada.h"
#include "editor/streets/frmModiStrada.h"
#include "editor/units/frmFltUIU.h"
#include "editor/units/frmInsUIU.h"
#include "foundation/forms/SessionLogin.h"

namespace {

void expectUsable(forms::Form& form) {
    SCOPED_TRACE(form.name());
    const QWidget& window = form.window();
    // Only direct children are measured, because geometry() is relative to the parent: a control
    // inside a frame has coordinates that can't be compared with the window's rectangle.
    for (const QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // isHidden() asks about the control itself, so it also works on a window that was not
        // shown, where isVisible() would be false for every control.
        if (child->isHidden()) continue;
        SCOPED_TRACE(child->objectName().toStdString());
        QRect at = child->geometry();
        // Moves only the top edge: a frame reaching from -6 to 50 is checked as 0 to 50, while its
        // other sides must still fit.
        if (qobject_cast<const QGroupBox*>(child)) at.setTop(std::max(at.top(), 0));  // a frame may hide its top edge
        EXPECT_TRUE(window.rect().contains(at)) << "outside the window";
        // A wrapped caption runs over several lines, so its one-line width says nothing about
        // whether it fits.
        if (auto* label = qobject_cast<const QLabel*>(child); label && !label->wordWrap()) {
            EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->contentsRect().width())
                << label->text().toStdString();
        }
    }
}

TEST(DialogLayout, ControlsInsideTheWindowAndCaptionsReadable) {
    // The makers capture these three by reference, so they have to outlive the loop at the end.
    frmFltStrada search;
    frmFltCivi numbers(search);
    frmInput input;
    const std::function<std::unique_ptr<forms::Form>()> makers[] = {
        [] { return std::make_unique<frmFltStrada>(); },
        [] { return std::make_unique<frmInsStrada>(); },
        [&] { return std::make_unique<frmModiStrada>(search); },
        [&] { return std::make_unique<frmFltCivi>(search); },
        [&] { return std::make_unique<frmInsCivico>(search); },
        [] { return std::make_unique<frmInput>(); },
        [] { return std::make_unique<frmDataOra>(); },
        [] { return std::make_unique<frmSelTem>(); },
        [] { return std::make_unique<frmStatus>(); },
        [] { return std::make_unique<frmFltUIU>(); },
        [] { return std::make_unique<SessionLogin>(); },
        [&] {
            // With the earlier subalterno a transformation shows beside the proposed one.
            auto f = std::make_unique<frmInsUIU>(search, numbers, input);
            // expectUsable skips hidden controls, so both are made visible to be measured too.
            f->lblSubOld.setVisible(true);
            f->txtSubOld.setVisible(true);
            return f;
        },
    };
    // The temporary pointer keeps each dialog alive until its check returns, then destroys it
    // before the next one is built.
    for (const auto& make : makers) expectUsable(*make());
}

}  // namespace
